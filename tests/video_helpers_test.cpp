/*
 * Checks the direct screen helpers against a scripted SimMachine. Script makes the BIOS data byte,
 * port reads and video interrupt answer as one adapter would. DetectVideoAdapter must turn those
 * answers into a code and keep it, touching no hardware on a second call. WriteDirect puts
 * characters and attributes straight into video memory, picking its segment and a port to poll.
 * ClearStatusRows and ShowBottomMessage draw below the door's rows, using the session's row count
 * and status attribute.
 */
#include <gtest/gtest.h>

#include "screen/video_helpers.h"
#include "support/sim_door.h"

namespace tallowick {
namespace {

// A scripted adapter: what the BIOS and the ports answer.
struct Adapter {
  const char* name;
  uint8_t crt;            // 0040:0063
  bool hercules;          // bit 7 of 3BAh changes
  int dcc;                // display combination code; -1 when the service is absent
  bool ega;               // the EGA information service answers
  uint8_t ega_display;    // BH: 0 colour, 1 monochrome
  uint8_t ega_switches;   // CL
  // The code DetectVideoAdapter must return for these answers.
  int16_t code;
};

void Script(SimMachine& sim, const Adapter& a, int& port_reads) {
  sim.BiosData[0x63] = a.crt;
  // Every port read is counted; with hercules set, port 3BA gives 0x80 on odd reads and 0 on even
  // ones, so that bit keeps changing.
  sim.PortHandler = [&a, &port_reads](uint16_t port) -> uint8_t {
    ++port_reads;
    if (port == 0x3BA && a.hercules) return (port_reads % 2) ? 0x80 : 0x00;
    return 0;
  };
  // Only interrupt 0x10 is answered, and only the requests this adapter supports; anything else
  // leaves the registers as they came.
  sim.InterruptHandler = [a](uint8_t number, Registers& r) {
    if (number != 0x10) return;
    if (r.AX == 0x1A00 && a.dcc >= 0) {
      r.SetAL(0x1A);
      r.BX = static_cast<uint16_t>(a.dcc);
    }
    if (r.AH() == 0x12 && r.BL() == 0x10 && a.ega) {
      r.SetBH(a.ega_display);
      r.SetBL(0x03);
      r.CX = a.ega_switches;
    }
  };
}

TEST(DetectVideoAdapter, EveryAdapter) {
  // Rows differing in one answer show what that answer decides: Hercules and MDA differ only in
  // the changing port bit (2 against 1), and the two EGA mono rows with switches 6 differ only in
  // the BIOS byte (1 against 3).
  const Adapter adapters[] = {
      {"Hercules", 0xB4, true, -1, false, 0, 0, 2},
      {"MDA", 0xB4, false, -1, false, 0, 0, 1},
      {"CGA", 0xD4, false, -1, false, 0, 0, 3},
      {"EGA mono display", 0xB4, false, -1, true, 1, 0x09, 4},
      {"EGA colour display", 0xD4, false, -1, true, 0, 0x09, 5},
      {"EGA colour, switches 6", 0xD4, false, -1, true, 0, 0x06, 10},
      {"EGA mono, switches 6, mono CRT", 0xB4, false, -1, true, 1, 0x06, 1},
      {"EGA mono, switches 6, colour CRT", 0xD4, false, -1, true, 1, 0x06, 3},
      {"VGA colour", 0xD4, false, 8, true, 0, 0x09, 7},
      {"VGA code 8, mono CRT", 0xB4, false, 8, true, 1, 0x09, 6},
      {"VGA mono", 0xB4, false, 7, true, 1, 0x09, 6},
      {"VGA mono display, colour CRT", 0xD4, false, 7, true, 0, 0x09, 11},
      {"MCGA", 0xD4, false, 0x0B, false, 0, 0, 8},
      {"other combination", 0xD4, false, 0x0C, false, 0, 0, 9},
  };
  // A fresh SimDoor for each adapter, since the first result is kept.
  for (const Adapter& a : adapters) {
    SimDoor t;
    int port_reads = 0;
    Script(t.sim, a, port_reads);
    EXPECT_EQ(DetectVideoAdapter(t.door), a.code) << a.name;
    // The second call is the cached first result: no hardware touched.
    size_t calls = t.sim.Interrupts.size();
    int reads = port_reads;
    EXPECT_EQ(DetectVideoAdapter(t.door), a.code) << a.name;
    EXPECT_EQ(t.sim.Interrupts.size(), calls) << a.name;
    EXPECT_EQ(port_reads, reads) << a.name;
  }
}

TEST(DetectVideoAdapter, APlainPcIsVgaColour) {
  SimDoor t;  // the default answers, as the host gives them
  EXPECT_EQ(DetectVideoAdapter(t.door), kVgaColour);
}

TEST(WriteDirect, WritesCellsWithoutTheCursor) {
  SimDoor t;
  SetVideoSegment(t.door, kColourSegment);
  t.sim.Video().CursorRow = 7;
  // Rows and columns count from 1: column 75 is index 74 of the row text, and the six characters
  // reach column 80.
  WriteDirect(t.door, "Status", 24, 75, 0x1B);
  EXPECT_EQ(t.sim.Video().RowText(24).substr(74), "Status");
  EXPECT_EQ(t.sim.Video().At(24, 80).Attr, 0x1B);
  EXPECT_EQ(t.sim.Video().CursorRow, 7);
  WriteDirect(t.door, "ABCDEFGH", 25, 77, 0x70);  // cut at the last cell
  EXPECT_EQ(t.sim.Video().RowText(25).substr(76), "ABCD");
  // Empty text writes nothing, so the first cell keeps attribute 0x07, not 0x70.
  WriteDirect(t.door, "", 1, 1, 0x70);
  EXPECT_EQ(t.sim.Video().At(1, 1).Attr, 0x07);
}

TEST(WriteDirect, ChoosesItsSegmentAndAvoidsSnowOnACga) {
  SimDoor t;
  t.sim.BiosData[0x63] = 0xD4;
  int reads = 0;
  // A CGA: no EGA information service; the status port's retrace bit toggles.
  t.sim.InterruptHandler = [](uint8_t, Registers&) {};
  // A read of any other port fails the test; the values run 0, 1, 1, 0, 0, 1, so bit 0 changes
  // every second read.
  t.sim.PortHandler = [&reads](uint16_t port) -> uint8_t {
    EXPECT_EQ(port, kCgaStatusPort);
    return (++reads / 2) % 2;
  };
  // No segment was set, so this first call picks it from these answers.
  WriteDirect(t.door, "snow", 1, 1, 0x07);
  EXPECT_EQ(t.door.video.Segment, kColourSegment);
  EXPECT_EQ(t.door.video.SnowPort, kCgaStatusPort);
  EXPECT_EQ(t.sim.Video().RowText(1).substr(0, 4), "snow");
  EXPECT_GE(reads, 8);  // a retrace wait for every character

  SimDoor mono;
  mono.sim.BiosData[0x63] = 0xB4;
  WriteDirect(mono.door, "m", 1, 1, 0x07);
  // The other BIOS byte gives the monochrome segment and no port to poll.
  EXPECT_EQ(mono.door.video.Segment, kMonoSegment);
  EXPECT_EQ(mono.door.video.SnowPort, 0);

  SimDoor vga;
  WriteDirect(vga.door, "v", 1, 1, 0x07);
  EXPECT_EQ(vga.door.video.SnowPort, 0);

  SimDoor stuck;  // a status port that never changes cannot hang the door
  stuck.sim.InterruptHandler = [](uint8_t, Registers&) {};
  stuck.sim.PortHandler = [](uint16_t) -> uint8_t { return 1; };
  WriteDirect(stuck.door, "s", 1, 1, 0x07);
  EXPECT_EQ(stuck.sim.Video().At(1, 1).Char, 's');
}

TEST(StatusRows, ClearAndBottomMessage) {
  SimDoor t;
  Session& s = t.door.session;
  s.DoorRows = 23;
  s.Settings[DoorSetting::StatusAttr] = 0x1B;
  s.Settings[DoorSetting::StatusBarOn] = 1;
  t.sim.Video().WriteCells(23, 1, "door", 0x07);
  t.sim.Video().WriteCells(24, 1, "old", 0x07);
  // Clearing blanks row 24, fills row 25 with the status attribute and leaves the door's row 23.
  ClearStatusRows(t.door);
  EXPECT_EQ(t.sim.Video().RowText(24), std::string(80, ' '));
  EXPECT_EQ(t.sim.Video().At(25, 80).Attr, 0x1B);
  EXPECT_EQ(t.sim.Video().RowText(23).substr(0, 4), "door");

  s.Settings[DoorSetting::StatusBarOn] = 0;
  t.sim.Video().WriteCells(24, 1, "kept", 0x07);
  ClearStatusRows(t.door);
  EXPECT_EQ(t.sim.Video().RowText(24).substr(0, 4), "kept");

  ShowBottomMessage(t.door, std::string(20, 'm'));  // it ignores StatusBarOn
  // Centred: 20 characters get 29 blanks before and 31 after.
  EXPECT_EQ(t.sim.Video().RowText(25), std::string(29, ' ') + std::string(20, 'm') + std::string(31, ' '));
  EXPECT_EQ(t.sim.Video().At(25, 1).Attr, 0x1B);

  ShowBottomMessage(t.door, std::string(79, 'z') + "!");  // 80 characters start at column 0
  // The message starts one cell before row 25, so its first z lands in the last cell of row 24 and
  // row 25 ends in a blank.
  EXPECT_EQ(t.sim.Video().At(24, 80).Char, 'z');
  EXPECT_EQ(t.sim.Video().RowText(25), std::string(78, 'z') + "! ");
}

}  // namespace
}  // namespace tallowick
