// A door opened on a simulated machine as a door program opens it: the
// standard texts and settings, a caller on COM1 (ANSI, 2400 Baud, 20 minutes)
// or in local mode, and a termination handler that counts its runs.
#pragma once

#include <string>

#include "input/keys.h"
#include "input/sysop.h"
#include "input/sysop.h"
#include "input/watchdogs.h"
#include "screen_door.h"
#include "session/defaults.h"
#include "session/startup.h"
#include "session/termination.h"

namespace tallowick {

struct OpenSimDoor : SimDoor {
  CallerTexts caller{"Arthur Dent", "", "2400 Baud", "1", "1", "20"};
  DoorText texts;
  DoorSetting settings = StandardDoorSettings();
  int16_t comm_mode = 0, irq = 0;
  int terminations = 0;
  bool fossil = false;  // whether a FOSSIL driver answers the probe

  // The caller's terminal is set as a BBS terminal, so opening sends no
  // probe; the tests of the family's detection set it otherwise.
  explicit OpenSimDoor(uint32_t start_tick = 18000) {
    sim.SetTicks(start_tick);
    sim.Env["TALLOWICK_TERMINAL"] = "bbs";
  }

  OpenSimDoor& Local() {
    caller = {"Sysop", "Nowhere", "0 BAUD,N,8,1", "0", "1", "20"};
    return *this;
  }

  // Opens the door; the exit code when opening already ended it, else -1.
  int Open() {
    if (fossil) {
      sim.InterruptHandler = [](uint8_t number, Registers& r) {
        if (number == 0x14 && r.AX == 0x0400) r.AX = 0x1954;
        else AnswerAsPlainPc(number, r);
      };
    }
    texts = StandardDoorTexts(caller, "Tallowick test door" + std::string(61, ' '));
    ArmTermination(door, [this](Door&) { ++terminations; });
    return RunToExit([&] { OpenDoor(door, texts, settings, comm_mode, 2, irq); });
  }

  std::string Sent() const { return sim.Caller.FromDoor; }
  std::string Row(int row) { return std::string(sim.Video().RowText(row)); }
  uint32_t Now() { return sim.TickCount(); }
  // Moves the clock to a number of ticks after the session started.
  void AtElapsed(uint32_t ticks) { sim.SetTicks(door.session.SessionStartTicks + ticks); }
  // Presses a key on the sysop's keyboard: a character, or 0 and a scan code.
  void Press(uint8_t ch, uint8_t scan = 0, bool alt = false) { sim.PushKey(ch, scan, alt); }
  void PressAlt(uint8_t scan) { sim.PushKey(0, scan, true); }
};

}  // namespace tallowick
