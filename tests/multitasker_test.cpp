/*
 * Checks multitasker detection and time-slice release against a simulated machine whose interrupt
 * handler is scripted for each case. Each case sets the answers to the Windows, DESQview and
 * DOS-version queries and calls DetectMultitasker twice. It then clears the interrupt log and
 * checks that ReleaseTimeSlice issues exactly the one expected interrupt, or none. Further tests
 * fix the order of the three probes on a default machine and the registers of the PC-MOS release.
 */
#include <gtest/gtest.h>

#include "comm/multitasker.h"
#include "support/sim_door.h"

namespace tallowick {
namespace {

// The defaults answer as a machine with none of the three: Windows AL 0, DESQview BX 0, DOS major
// 6.
struct Answers {
  uint8_t windows_al = 0x00;
  uint16_t desqview_bx = 0;
  uint8_t dos_major = 6;
};

void Script(SimMachine& sim, Answers a) {
  // The answers are captured by value, so the handler stays valid after Script returns; any other
  // query leaves the registers as they were.
  sim.InterruptHandler = [a](uint8_t number, Registers& r) {
    if (number == 0x2F && r.AX == 0x1600) r.SetAL(a.windows_al);
    if (number == 0x15 && r.AX == 0x1022) r.BX = a.desqview_bx;
    if (number == 0x21 && r.AX == 0x3001) r.SetAL(a.dos_major);
  };
}

// The second and third rows show that Windows is probed before DESQview and that AL 80h counts as
// absent; OS/2 is recognised from DOS major 10 or 20.
TEST(Multitasker, DetectionOrderAndReleaseActions) {
  struct Case {
    const char* what;
    Answers answers;
    int16_t code;
    uint8_t release_interrupt;  // 0: none
    uint16_t release_ax;
  } cases[] = {
      {"plain DOS", {}, kPlainDos, 0, 0},
      {"Windows enhanced", {0x03, 0, 6}, kWindowsEnhanced, 0x2F, 0x1680},
      {"Windows before DESQview", {0x04, 0x0200, 6}, kWindowsEnhanced, 0x2F, 0x1680},
      {"Windows AL 80h is not", {0x80, 0, 6}, kPlainDos, 0, 0},
      {"DESQview", {0x00, 0x0200, 6}, kDesqView, 0x15, 0x1000},
      {"OS/2 2.x", {0x00, 0, 20}, kOs2, 0x28, 0},
      {"OS/2 1.x", {0x00, 0, 10}, kOs2, 0x28, 0},
  };
  for (const Case& c : cases) {
    SimDoor t;
    Script(t.sim, c.answers);
    EXPECT_EQ(DetectMultitasker(t.door), c.code) << c.what;
    EXPECT_EQ(DetectMultitasker(t.door), c.code) << c.what;  // the same again
    // Cleared so that only the interrupts issued by the release are counted, not the detection
    // probes.
    t.sim.Interrupts.clear();
    ReleaseTimeSlice(t.door);
    if (c.release_interrupt == 0) {
      EXPECT_TRUE(t.sim.Interrupts.empty()) << c.what;
    } else {
      ASSERT_EQ(t.sim.Interrupts.size(), 1u) << c.what;
      EXPECT_EQ(t.sim.Interrupts[0].Number, c.release_interrupt) << c.what;
      EXPECT_EQ(t.sim.Interrupts[0].In.AX, c.release_ax) << c.what;
    }
  }
}

TEST(Multitasker, ThePlainPcHasNone) {
  SimDoor t;  // a plain PC answers by default, as the host does
  EXPECT_EQ(DetectMultitasker(t.door), kPlainDos);
  ASSERT_EQ(t.sim.Interrupts.size(), 3u);
  EXPECT_EQ(t.sim.Interrupts[0].Number, 0x2F);
  EXPECT_EQ(t.sim.Interrupts[1].Number, 0x15);
  EXPECT_EQ(t.sim.Interrupts[1].In.BX, 0);
  EXPECT_EQ(t.sim.Interrupts[2].Number, 0x21);
  EXPECT_EQ(t.sim.Interrupts[2].In.AX, 0x3001);
}

TEST(Multitasker, PcMosReleaseRegisters) {
  SimDoor t;
  t.door.release = ReleaseAction::PcMos;
  ReleaseTimeSlice(t.door);
  ASSERT_EQ(t.sim.Interrupts.size(), 1u);
  const Registers& r = t.sim.Interrupts[0].In;
  EXPECT_EQ(t.sim.Interrupts[0].Number, 0x38);
  EXPECT_EQ(r.AX, 0x0703);
  EXPECT_EQ(r.BX, 3);
  EXPECT_EQ(r.CX, 0);
  EXPECT_EQ(r.DX, 0);
}

}  // namespace
}  // namespace tallowick
