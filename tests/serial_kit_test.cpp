// The serial kit on the simulated line: the test is the caller.
#include <gtest/gtest.h>

#include "comm/serial_kit.h"
#include "session/termination.h"
#include "support/sim_door.h"

namespace tallowick {
namespace {

// Fixture over a simulated door: irq takes the answer CommOpen writes back, and events counts each
// termination raise.
struct Kit : SimDoor {
  int16_t irq = 0;
  int events = 0;
  Kit() {
    ArmTermination(door, [this](Door&) { ++events; });
  }
  void Open(int handshake = 0, bool fossil = false, int port = 1) {
    // Handshake bit 1 selects XON/XOFF and bit 2 RTS/CTS, so 3 selects both, as the flow-control
    // cases show.
    CommOpen(door, port, irq, 8, 0, 0, 0, handshake, fossil);
  }
  // CommCharsWaiting answers 1 or 0 rather than a count, and calling it refills the 2,048-byte
  // queue from the line, so this loop drains all 3,000 bytes of the order test though only 2,048
  // fit at once.
  std::string ReadAll() {
    std::string got;
    while (CommCharsWaiting(door)) got += static_cast<char>(CommReadChar(door));
    return got;
  }
};

// Port 0 opens nothing and writes no answer, and every later call does nothing or returns 0, even
// with carrier gone and a fossil asked for.
TEST(SerialKit, PortZeroDoesNothing) {
  Kit t;
  t.sim.Caller.Send("hello");
  t.sim.Caller.Carrier = false;
  t.Open(2, true, 0);
  EXPECT_EQ(t.sim.Caller.Opens, 0);
  EXPECT_EQ(t.irq, 0);
  EXPECT_EQ(CommCharsWaiting(t.door), 0);
  EXPECT_EQ(CommReadChar(t.door), 0);
  EXPECT_EQ(CommCarrierLost(t.door), 0);
  EXPECT_EQ(CommModemStatus(t.door), 0);
  CommWriteString(t.door, "nobody");
  CommSetDtr(t.door, 0);
  CommFlushInput(t.door);
  EXPECT_EQ(t.sim.Caller.FromDoor, "");
  EXPECT_EQ(t.events, 0);
}

TEST(SerialKit, OpenRaisesDtrAndRtsAndAFossilAnswers) {
  Kit t;
  t.Open(2, true);
  EXPECT_TRUE(t.sim.Caller.Open);
  EXPECT_TRUE(t.sim.Caller.Dtr);
  EXPECT_TRUE(t.sim.Caller.Rts);
  EXPECT_EQ(t.irq, 0x1954);
  // A fresh open starts in watch mode 2, the mode that raises the termination event on carrier
  // loss.
  EXPECT_EQ(t.door.kit.Watch, 2);
  Kit uart;
  uart.irq = 0;
  uart.Open(2, false);
  EXPECT_EQ(uart.irq, 0);  // the UART path writes no driver answer
}

TEST(SerialKit, BytesArriveInOrderThroughTheQueueAndNoneIsLost) {
  Kit t;
  t.Open();
  std::string sent;
  // Each byte is i * 7 cut to eight bits, so a byte out of order shows as a wrong value.
  for (int i = 0; i < 3000; ++i) sent += static_cast<char>(i * 7);
  t.sim.Caller.Send(sent);
  // 1 means bytes wait, not how many.
  EXPECT_EQ(CommCharsWaiting(t.door), 1);
  EXPECT_EQ(t.door.kit.Queue.Count(), 2048u);  // the queue holds 2,048 bytes
  EXPECT_EQ(t.sim.Caller.ToDoor.size(), 952u);  // the rest waits in the line
  EXPECT_EQ(t.ReadAll(), sent);
  EXPECT_EQ(CommReadChar(t.door), 0);
}

// Receiving stops once more than 1,536 bytes wait and resumes once fewer than 512 wait: XOFF 13h
// and XON 11h under bit 1, RTS dropped and raised under bit 2.
TEST(SerialKit, FlowControlThresholds) {
  struct Case {
    int handshake;
    bool xon_xoff, rts;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
  for (const Case& c : cases) {
    Kit t;
    t.Open(c.handshake);
    t.sim.Caller.Send(std::string(1536, 'a'));
    // This call moves the line's bytes into the queue, which is when the threshold is checked.
    CommCharsWaiting(t.door);
    EXPECT_EQ(t.sim.Caller.FromDoor, "") << c.handshake;  // 1,536 waiting: not above
    EXPECT_TRUE(t.sim.Caller.Rts) << c.handshake;
    t.sim.Caller.Send("b");
    CommCharsWaiting(t.door);
    EXPECT_EQ(t.sim.Caller.FromDoor, c.xon_xoff ? "\x13" : "") << c.handshake;
    EXPECT_EQ(t.sim.Caller.Rts, !c.rts) << c.handshake;
    for (int i = 0; i < 1025; ++i) CommReadChar(t.door);  // 512 left: not below
    EXPECT_EQ(t.sim.Caller.FromDoor, c.xon_xoff ? "\x13" : "") << c.handshake;
    EXPECT_EQ(t.sim.Caller.Rts, !c.rts) << c.handshake;
    CommReadChar(t.door);  // 511 left
    EXPECT_EQ(t.sim.Caller.FromDoor, c.xon_xoff ? "\x13\x11" : "") << c.handshake;
    EXPECT_TRUE(t.sim.Caller.Rts) << c.handshake;
  }
}

TEST(SerialKit, XonAndXoffSteerSendingUnderXonXoffOnly) {
  Kit t;
  t.Open(1);
  // Split after \x13 so the escape does not take the b as a hex digit; under XON/XOFF the 13h byte
  // is consumed and holds sending.
  t.sim.Caller.Send("a\x13" "b");
  EXPECT_EQ(t.ReadAll(), "ab");  // not stored
  EXPECT_TRUE(t.door.kit.SendHeld);
  // The simulator delivers XON at tick 3, and CommWriteString has to wait for it while the clock
  // advances.
  t.sim.After(3, [&] { t.sim.Caller.Send("\x11"); });
  uint32_t start = t.sim.TickCount();
  CommWriteString(t.door, "held");
  EXPECT_EQ(t.sim.Caller.FromDoor, "held");
  EXPECT_GE(t.sim.TickCount() - start, 3u);  // it waited for XON

  Kit plain;
  plain.Open(2);
  plain.sim.Caller.Send("a\x13\x11" "b");
  EXPECT_EQ(plain.ReadAll(), "a\x13\x11" "b");  // ordinary bytes without XON/XOFF
}

TEST(SerialKit, SendingWaitsForCtsAndForTheLine) {
  Kit t;
  t.Open(2);
  t.sim.Caller.Cts = false;
  t.sim.After(5, [&] { t.sim.Caller.Cts = true; });
  CommWriteString(t.door, "cts");
  EXPECT_EQ(t.sim.Caller.FromDoor, "cts");
  EXPECT_GE(t.sim.TickCount(), 5u);

  // A line that takes part of the text, then nothing for a while: the rest
  // follows once, in every watch mode.
  for (int watch : {0, 1, 2}) {
    Kit full;
    full.Open(0);
    CommSetWatch(full.door, watch);
    // The line takes two bytes, then none until tick 4; comparing the whole text catches bytes
    // lost or sent twice across the stall.
    full.sim.Caller.SendRoom = 2;
    full.sim.After(4, [&] { full.sim.Caller.SendRoom = SIZE_MAX; });
    CommWriteString(full.door, "transmitter");
    EXPECT_EQ(full.sim.Caller.FromDoor, "transmitter") << "watch mode " << watch;
    EXPECT_GE(full.sim.TickCount(), 4u);
  }
}

TEST(SerialKit, WatchModesOnCarrierLoss) {
  // Mode 2: the event is raised and the rest of the text is dropped.
  Kit two;
  // Default handshake and watch mode 2: the lost carrier drops the write and raises one event, and
  // the next CommCharsWaiting raises another.
  two.Open();
  two.sim.Caller.Send("xyz");
  two.sim.Caller.Carrier = false;
  CommWriteString(two.door, "lost");
  EXPECT_EQ(two.sim.Caller.FromDoor, "");
  EXPECT_EQ(two.events, 1);
  EXPECT_EQ(CommCharsWaiting(two.door), 0);  // although bytes wait
  EXPECT_EQ(two.events, 2);

  // Mode 1: a byte whose send waits is given up; no event.
  Kit one;
  one.Open(2);
  // Handshake 2 makes the send wait on CTS; with carrier also gone, mode 1 abandons that send, yet
  // input already waiting stays readable.
  CommSetWatch(one.door, 1);
  one.sim.Caller.Send("k");
  one.sim.Caller.Carrier = false;
  one.sim.Caller.Cts = false;
  CommWriteString(one.door, "given up");
  EXPECT_EQ(one.sim.Caller.FromDoor, "");
  EXPECT_EQ(CommCharsWaiting(one.door), 1);
  EXPECT_EQ(one.events, 0);
  one.sim.Caller.Cts = true;
  CommWriteString(one.door, "sent");  // nothing waits: it goes out
  EXPECT_EQ(one.sim.Caller.FromDoor, "sent");

  // Mode 0: carrier is ignored; the send waits for CTS however long.
  Kit zero;
  zero.Open(2);
  // Mode 0 keeps waiting 30 ticks for CTS and raises no event, while CommCarrierLost still reports
  // the lost carrier.
  CommSetWatch(zero.door, 0);
  zero.sim.Caller.Carrier = false;
  zero.sim.Caller.Cts = false;
  zero.sim.After(30, [&] { zero.sim.Caller.Cts = true; });
  CommWriteString(zero.door, "late");
  EXPECT_EQ(zero.sim.Caller.FromDoor, "late");
  EXPECT_EQ(zero.events, 0);
  EXPECT_EQ(CommCarrierLost(zero.door), 1);
}

TEST(SerialKit, DtrIsKeptThroughCloseAndReopenStartsAfresh) {
  Kit t;
  t.Open();
  CommSetWatch(t.door, 1);
  t.sim.Caller.Send("old");
  // Pulls "old" into the queue so that the close has something to discard.
  CommCharsWaiting(t.door);
  CommSetDtr(t.door, 0);
  EXPECT_FALSE(t.sim.Caller.Dtr);
  CommClose(t.door);
  EXPECT_FALSE(t.sim.Caller.Open);
  EXPECT_FALSE(t.sim.Caller.Dtr);  // closing does not touch DTR
  EXPECT_EQ(CommCharsWaiting(t.door), 0);
  t.Open();
  // Reopening resets the watch mode from 1 back to 2.
  EXPECT_EQ(t.door.kit.Watch, 2);
  EXPECT_EQ(t.ReadAll(), "");  // the old queue is gone
  EXPECT_EQ(t.sim.Caller.Opens, 2);
}

TEST(SerialKit, FlushDiscardsQueueAndLineAndResumes) {
  Kit t;
  t.Open(1);
  // 2,500 bytes pass the 1,536 threshold, so XOFF goes out and ReceiveStopped is set; the flush
  // empties queue and line, then sends XON.
  t.sim.Caller.Send(std::string(2500, 'f'));
  CommCharsWaiting(t.door);
  EXPECT_TRUE(t.door.kit.ReceiveStopped);
  CommFlushInput(t.door);
  EXPECT_EQ(CommCharsWaiting(t.door), 0);
  EXPECT_TRUE(t.sim.Caller.ToDoor.empty());
  EXPECT_FALSE(t.door.kit.ReceiveStopped);
  EXPECT_EQ(t.sim.Caller.FromDoor, "\x13\x11");
}

TEST(SerialKit, APortThatCannotBeOpenedHasNoCarrier) {
  Kit t;
  // With the line unavailable the open fails, and the port then reports carrier lost; writes in
  // mode 1 reach nobody.
  t.sim.LineAvailable = false;
  t.Open();
  EXPECT_EQ(CommCarrierLost(t.door), 1);
  CommSetWatch(t.door, 1);
  CommWriteString(t.door, "nowhere");
  EXPECT_EQ(CommCharsWaiting(t.door), 0);
  EXPECT_EQ(t.sim.Caller.FromDoor, "");
}

TEST(SerialKit, ModemStatusAndBreak) {
  Kit t;
  t.Open();
  // The status is B0h with carrier and CTS present and 20h with both gone.
  EXPECT_EQ(CommModemStatus(t.door), 0xB0);
  t.sim.Caller.Carrier = false;
  t.sim.Caller.Cts = false;
  EXPECT_EQ(CommModemStatus(t.door), 0x20);
  CommSetBreak(t.door, 1);
  EXPECT_TRUE(t.sim.Caller.Break);
  CommSetRts(t.door, 0);
  EXPECT_FALSE(t.sim.Caller.Rts);
  // SetDtr, not CommSetDtr, also lowers DTR on the same line.
  SetDtr(t.door, 0);
  EXPECT_FALSE(t.sim.Caller.Dtr);
}

TEST(Termination, TheArmedHandlerRunsAtEachRaise) {
  SimDoor t;
  // Raising before anything is armed must not fail; once armed, the handler runs once per raise
  // and receives the same Door.
  RaiseTermination(t.door);  // nothing armed: nothing happens
  int runs = 0;
  ArmTermination(t.door, [&](Door& d) {
    EXPECT_EQ(&d, &t.door);
    ++runs;
  });
  RaiseTermination(t.door);
  RaiseTermination(t.door);
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace tallowick
