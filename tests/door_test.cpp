// Opening and leaving a door on the simulated machine.
#include <gtest/gtest.h>

#include "comm/serial_kit.h"
#include "screen/console.h"
#include "session/run_door.h"
#include "support/open_door.h"

namespace tallowick {
namespace {

const std::string ESC = "\x1B";

// Local mode is chosen before Open, so no caller port opens and no FOSSIL probe is made. Open
// returns -1 when the door goes on running, and 0 when it ended through its exit during opening.
TEST(OpenDoor, LocalModeTouchesNoPort) {
  OpenSimDoor t;
  t.Local();
  ASSERT_EQ(t.Open(), -1);
  const Session& s = t.door.session;
  EXPECT_EQ(s.LocalMode, 1);
  EXPECT_EQ(t.comm_mode, -1);
  EXPECT_EQ(s.CommKind, -1);
  EXPECT_EQ(t.sim.Caller.Opens, 0);
  // No FOSSIL probe in local mode.
  for (const auto& call : t.sim.Interrupts) EXPECT_NE(call.Number, 0x14);
  // Row 25 is the status bar: a name field from column 1, the connection text from column 41 and
  // the time left from column 71; row 24 holds the status line text.
  EXPECT_EQ(t.Row(25).substr(1, 5), "Sysop");
  EXPECT_EQ(t.Row(25).substr(41, 10), "Local Mode");
  EXPECT_EQ(t.Row(25).substr(71, 9), " 20 min. ");
  EXPECT_EQ(t.Row(24).substr(0, 19), "Tallowick test door");
  // The status bar cells take the status attribute, which StandardDoorSettings sets to 27.
  EXPECT_EQ(t.sim.Video().At(25, 1).Attr, 27);
  // Row 1 is blank because opening cleared the local screen before drawing the bars.
  EXPECT_EQ(t.Row(1), std::string(80, ' '));
  EXPECT_EQ(t.door.screen.CurrentAttr, 7);  // ANSI clear: ESC[0m ESC[2J
  // The limit and start ticks, the idle limit and the emulation are pinned here exactly as Open
  // sets them from the default settings and the simulated clock.
  EXPECT_EQ(s.SessionLimitTicks, 21822);
  EXPECT_EQ(s.SessionStartTicks, 18000);
  EXPECT_EQ(s.IdleLimitSeconds, 120);
  EXPECT_EQ(s.Emulation, 1);

  // Leaving: cursor home, screen cleared, then the handler; exit code 0.
  t.door.Termination = [](Door& d) { LocalConsoleWriteLine(d, "Door terminated"); };
  EXPECT_EQ(t.RunToExit([&] { ExitDoor(t.door); }), 0);
  EXPECT_EQ(t.Row(1).substr(0, 15), "Door terminated");
  // Row 25 is blank, so the status bar was cleared too, and nothing went to the caller because no
  // port was open.
  EXPECT_EQ(t.Row(25), std::string(80, ' '));
  EXPECT_EQ(t.Sent(), "");
}

// With FOSSIL chosen, comm_mode comes back 0 and CommKind 1. irq receives the driver's answer, and
// SavedOpen keeps the port, handshake, FOSSIL flag and that answer for a later reopen.
TEST(OpenDoor, FossilConnection) {
  OpenSimDoor t;
  t.fossil = true;
  ASSERT_EQ(t.Open(), -1);
  const Session& s = t.door.session;
  EXPECT_EQ(s.CommKind, 1);
  EXPECT_EQ(t.comm_mode, 0);
  EXPECT_EQ(t.irq, 0x1954);
  EXPECT_EQ(s.BaudText(), "2400 Baud (Fossil)");
  EXPECT_EQ(t.Row(25).substr(41, 18), "2400 Baud (Fossil)");
  EXPECT_EQ(s.SavedOpen.Port, 1);
  EXPECT_EQ(s.SavedOpen.Handshake, 2);
  EXPECT_EQ(s.SavedOpen.Fossil, 1);
  EXPECT_EQ(s.SavedOpen.IrqOrStatus, 0x1954);
  // Open leaves the carrier watch at 1; compare the kit's default of 2 seen after the reopen in
  // RunWithPortReleased.
  EXPECT_EQ(t.door.kit.Watch, 1);
  EXPECT_TRUE(t.sim.Caller.Open);
  EXPECT_EQ(t.sim.Connection.Port, 1);
  // Both screens cleared at the end: the caller got ESC[0m ESC[2J.
  EXPECT_EQ(t.Sent(), ESC + "[0m" + ESC + "[2J");
}

// With the defaults the UART is driven directly: comm_mode comes back 1, CommKind 0, the baud text
// has no FOSSIL suffix and irq stays 0.
TEST(OpenDoor, WithoutFossilTheUartIsDriven) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  EXPECT_EQ(t.comm_mode, 1);
  EXPECT_EQ(t.door.session.CommKind, 0);
  EXPECT_EQ(t.door.session.BaudText(), "2400 Baud");
  EXPECT_EQ(t.door.session.SavedOpen.Fossil, 0);
  EXPECT_EQ(t.irq, 0);
  EXPECT_TRUE(t.sim.Caller.Open);
}

TEST(OpenDoor, OtherCommModesOpenNoPort) {
  OpenSimDoor t;
  // Comm mode 2 takes neither serial path: no port opens, yet the session is not marked local
  // either.
  t.comm_mode = 2;
  ASSERT_EQ(t.Open(), -1);
  EXPECT_EQ(t.door.session.CommKind, -1);
  EXPECT_EQ(t.door.session.LocalMode, 0);
  EXPECT_EQ(t.sim.Caller.Opens, 0);
}

TEST(OpenDoor, DesqviewVirtualScreen) {
  // Runs with multitasker support on and off against a handler that answers three register
  // patterns. The segment it reports, 0xC100, becomes the video segment only when support is on.
  for (int support : {1, 0}) {
    OpenSimDoor t;
    t.settings[DoorSetting::MultitaskerSupport] = static_cast<int16_t>(support);
    t.Local();
    t.sim.InterruptHandler = [](uint8_t number, Registers& r) {
      if (number == 0x15 && r.AX == 0x1022) r.BX = 0x0200;
      if (number == 0x21 && r.AX == 0x2B01 && r.CX == 0x4445 && r.DX == 0x5351) r.BX = 0x0200;
      if (number == 0x21 && r.AX == 0x2B02) r.DX = 0xC100;
      // Video BIOS calls get plain-PC answers, so the adapter still reads as colour.
      if (number == 0x10) AnswerAsPlainPc(number, r);
    };
    ASSERT_EQ(t.Open(), -1);
    const Session& s = t.door.session;
    EXPECT_EQ(s.VideoSegment, support ? 0xC100 : 0xB800) << support;
    EXPECT_EQ(s.DvShadowVideo, support) << support;
    EXPECT_EQ(s.MonoAdapter, 0);
    // Cleared so that the scan below sees only the calls made while leaving; the release call is
    // expected only when support was on.
    t.sim.Interrupts.clear();
    t.RunToExit([&] { ExitDoor(t.door); });
    bool released = false;
    for (const auto& call : t.sim.Interrupts) released |= call.Number == 0x21 && call.In.AX == 0x2B05;
    EXPECT_EQ(released, support == 1) << support;
  }
}

TEST(OpenDoor, MonochromeAdapter) {
  OpenSimDoor t;
  t.Local();
  // This BIOS data byte, together with a handler that answers nothing, makes Open take the
  // monochrome adapter at segment 0xB000.
  t.sim.BiosData[0x63] = 0xB4;
  t.sim.InterruptHandler = [](uint8_t, Registers&) {};  // an MDA answers nothing
  ASSERT_EQ(t.Open(), -1);
  EXPECT_EQ(t.door.session.MonoAdapter, 1);
  EXPECT_EQ(t.door.session.VideoSegment, 0xB000);
  // A bold red-on-blue sequence lands as attribute 0x0F, showing that colours are dropped while
  // bold stays.
  ShowLocal(t.door, ESC + "[1;31;44mX");
  EXPECT_EQ(t.sim.Video().At(1, 1).Attr, 0x0F);  // colours ignored, bold kept
}

TEST(OpenDoor, TwentyFiveRowsLeaveNoStatusBar) {
  OpenSimDoor t;
  // Asking for 30 rows leaves DoorRows at 25. With every row used by the door, the status bar is
  // switched off, MaxRow is 25 and row 25 stays blank in attribute 7.
  t.settings[DoorSetting::DoorRows] = 30;
  ASSERT_EQ(t.Open(), -1);
  EXPECT_EQ(t.door.session.DoorRows, 25);
  EXPECT_EQ(t.door.session.Settings[DoorSetting::StatusBarOn], 0);
  EXPECT_EQ(t.door.screen.MaxRow, 25);
  EXPECT_EQ(t.Row(25), std::string(80, ' '));
  EXPECT_EQ(t.sim.Video().At(25, 1).Attr, 7);
}

// A door that cannot reach its caller says why, on the bottom row and to
// whoever runs it, and ends through its one exit; also when it does not
// watch the carrier, which once let it run on without a line.
TEST(OpenDoor, APortThatCannotBeOpenedEndsTheDoorAtOnceSayingWhy) {
  for (int16_t watch : {1, 0}) {
    OpenSimDoor t;
    t.sim.LineAvailable = false;
    t.sim.NoLineReason = "cannot open /dev/ttyS0: No such file or directory";
    t.settings[DoorSetting::WatchCarrier] = watch;
    std::string row25;
    // Row 25 is captured by a callback the simulation runs after one step, while the door is still
    // up, because leaving clears the screen.
    t.sim.After(1, [&] { row25 = t.Row(25); });
    EXPECT_EQ(t.Open(), 0) << watch;
    // The termination handler runs exactly once whether or not the carrier is watched.
    EXPECT_EQ(t.terminations, 1) << watch;
    // The problem is the prefix "No line to the caller: " followed by the simulator's reason, and
    // it must be reported exactly once.
    const std::string problem = "No line to the caller: cannot open /dev/ttyS0: No such file or directory";
    EXPECT_EQ(t.sim.Problems, std::vector<std::string>{problem}) << watch;
    EXPECT_NE(row25.find(problem), std::string::npos) << "bottom row: " << row25;
  }
}

TEST(ExitDoor, RemoteCallerGetsTheResetAndTheLineStaysUp) {
  struct Case {
    const char* graphics;
    std::string reset;
  } cases[] = {{"1", ESC + "[0m"}, {"2", ESC + "[0m"}, {"0", ""}};
  for (const Case& c : cases) {
    OpenSimDoor t;
    t.caller.GraphicsText = c.graphics;
    ASSERT_EQ(t.Open(), -1);
    // Only the bytes sent after Open are compared, so the clear sent while opening does not count.
    size_t before = t.Sent().size();
    bool open_in_handler = false;
    std::string row25;
    t.door.Termination = [&](Door&) {
      open_in_handler = t.sim.Caller.Open;
      row25 = t.Row(25);
    };
    EXPECT_EQ(t.RunToExit([&] { ExitDoor(t.door); }), 0);
    EXPECT_EQ(t.Sent().substr(before), c.reset) << c.graphics;
    EXPECT_TRUE(open_in_handler);  // the handler runs before the port closes
    // While the handler runs, the bottom row shows the leaving notice starting at column 28.
    EXPECT_EQ(row25.substr(28, 21), "  Returning to BBS...");
    EXPECT_FALSE(t.sim.Caller.Open);
    EXPECT_TRUE(t.sim.Caller.Dtr);  // DTR untouched: the modem stays on line
  }
}

// FatalError puts "ERROR: " and the message on row 2 before the handler runs, clears the row 24
// text written here, and sends the caller nothing beyond the reset.
TEST(FatalError, ShowsTheMessageAndLeaves) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.sim.Video().WriteCells(24, 1, "status", 27);
  size_t before = t.Sent().size();
  std::string row2;
  t.door.Termination = [&](Door&) { row2 = t.Row(2); };
  EXPECT_EQ(t.RunToExit([&] { FatalError(t.door, "Disk full"); }), 0);
  EXPECT_EQ(row2.substr(0, 16), "ERROR: Disk full");
  EXPECT_EQ(t.Row(24), std::string(80, ' '));
  EXPECT_EQ(t.Sent().substr(before), ESC + "[0m");  // only what ExitDoor sends
}

// The shell runs with the port closed and not on the console. Afterwards the port is reopened with
// the saved FOSSIL and handshake values, which makes two opens in all.
TEST(RunWithPortReleased, ClosesAndReopensThePort) {
  OpenSimDoor t;
  t.fossil = true;
  ASSERT_EQ(t.Open(), -1);
  bool open_during = true;
  t.sim.DuringShell = [&] { open_during = t.sim.Caller.Open; };
  RunWithPortReleased(t.door, "dsz sz file.zip");
  EXPECT_FALSE(open_during);
  ASSERT_EQ(t.sim.Shells.size(), 1u);
  EXPECT_EQ(t.sim.Shells[0].Command, "dsz sz file.zip");
  EXPECT_FALSE(t.sim.Shells[0].OnConsole);
  EXPECT_TRUE(t.sim.Caller.Open);
  EXPECT_EQ(t.sim.Caller.Opens, 2);
  EXPECT_TRUE(t.door.kit.Fossil);
  EXPECT_EQ(t.door.kit.Handshake, 2);
  EXPECT_EQ(t.door.kit.Watch, 2);  // the kit's default after an open

  // In local mode there is no port to release: the shell still runs, even with an empty command,
  // and no open is made.
  OpenSimDoor local;
  local.Local();
  ASSERT_EQ(local.Open(), -1);
  RunWithPortReleased(local.door, "");
  EXPECT_EQ(local.sim.Caller.Opens, 0);
  EXPECT_EQ(local.sim.Shells.at(0).Command, "");
}

TEST(StandardTexts, TheWordingAndSettingsAPlainDoorGets) {
  // StandardDoorTexts builds the chat greeting from the caller's name and copies the name, the
  // time left and the given status line; StandardDoorSettings gives the defaults pinned here.
  CallerTexts caller{"Ford Prefect", "", "9600 Baud", "2", "1", "30"};
  DoorText t = StandardDoorTexts(caller, "line");
  EXPECT_EQ(t[DoorText::ChatHelloText], "\r\nHello Ford Prefect, this is the Sysop.\r\n");
  EXPECT_EQ(t[DoorText::ChatEscHint], "\xFE ESC to End Chat Mode\r\n");
  EXPECT_EQ(t[DoorText::MorePrompt], "More Y/n? ");
  EXPECT_EQ(t[DoorText::MoreErase], std::string(12, '\b'));
  EXPECT_EQ(t[DoorText::UserName], "Ford Prefect");
  EXPECT_EQ(t[DoorText::TimeLeftText], "30");
  EXPECT_EQ(t[DoorText::StatusLine], "line");
  DoorSetting s = StandardDoorSettings();
  EXPECT_EQ(s[DoorSetting::StatusAttr], 27);
  EXPECT_EQ(s[DoorSetting::DoorRows], 23);
  EXPECT_EQ(s[DoorSetting::Unused10], 0);
}

// RunDoor on the simulated machine: however the body ends, RunDoor returns
// the exit code, and the body's objects are destroyed on the way; a body
// that returns from an opened door leaves through ExitDoor.
TEST(RunDoor, EveryWayOutComesBackWithTheBodysObjectsDestroyed) {
  struct Case {
    const char* what;
    bool open;
    bool drop_carrier;  // while the body waits for a key
    int terminations;
  } cases[] = {
      {"a body that returns without opening the door", false, false, 0},
      {"a body that returns from an opened door", true, false, 1},
      {"the carrier drops while the body waits", true, true, 1},
  };
  for (const Case& c : cases) {
    OpenSimDoor t;  // its machine and texts; RunDoor makes a door of its own
    int terminations = 0;
    bool destroyed = false;
    // Its destructor records that the body's locals were unwound, which must happen even when a
    // dropped carrier ends the door inside GetKeyWait.
    struct Guard {
      bool& destroyed;
      ~Guard() { destroyed = true; }
    };
    // The carrier goes down after 40 simulated steps, while the body is blocked in GetKeyWait.
    if (c.drop_carrier) t.sim.After(40, [&] { t.sim.Caller.Carrier = false; });
    int code = RunDoor(t.sim, [&](Door& door) {
      Guard guard{destroyed};
      if (!c.open) return;
      // Armed before OpenDoor, so the count covers both a normal return and a dropped carrier; the
      // body that never opens expects zero terminations.
      ArmTermination(door, [&](Door&) { ++terminations; });
      int16_t comm_mode = 0, irq = 0;
      OpenDoor(door, StandardDoorTexts(t.caller, ""), StandardDoorSettings(), comm_mode, 2, irq);
      if (c.drop_carrier) GetKeyWait(door);
    });
    // Every case must come back with exit code 0, the guard destroyed and the expected number of
    // terminations.
    EXPECT_EQ(code, 0) << c.what;
    EXPECT_TRUE(destroyed) << c.what;
    EXPECT_EQ(terminations, c.terminations) << c.what;
  }
}

}  // namespace
}  // namespace tallowick
