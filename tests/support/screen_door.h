// A door whose local screen is ready for output: window rows 1 to 23 (the
// status bar below), Avatar codes understood, and, when asked, a simulated
// caller on port 1 whose received bytes the test reads.
#pragma once

#include <string>

#include "comm/serial_kit.h"
#include "emulator_screen.h"
#include "screen/local_screen.h"
#include "screen/output.h"
#include "sim_door.h"

namespace tallowick {

struct ScreenDoor : SimDoor {
  explicit ScreenDoor(int emulation = 1, int rows = 23) {
    door.session.Emulation = static_cast<int16_t>(emulation);
    door.session.DoorRows = static_cast<int16_t>(rows);
    InitLocalScreen(door, rows);
  }
  // Opens the simulated line so everything sent reaches sim.Caller.FromDoor.
  ScreenDoor& WithCaller() {
    int16_t irq = 0;
    CommOpen(door, 1, irq, 8, 0, 0, 0, 0, false);
    CommSetWatch(door, 1);
    return *this;
  }
  void Feed(const std::string& bytes) { ShowLocal(door, bytes); }
  std::string Row(int row) { return std::string(sim.Video().RowText(row)); }
  // The characters of a row from a column on, as many as asked.
  std::string Text(int row, int column, int count) { return Row(row).substr(column - 1, count); }
  uint8_t Attr(int row, int column) { return sim.Video().At(row, column).Attr; }
  int CursorRow() const { return door.screen.Row; }
  int CursorCol() const { return door.screen.Col; }
  uint8_t CurrentAttr() const { return door.screen.CurrentAttr; }
  std::string Sent() const { return sim.Caller.FromDoor; }
};

}  // namespace tallowick
