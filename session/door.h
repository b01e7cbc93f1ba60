// The door context: everything door-wide, in one place a test can create anew.
//
//   SimMachine sim;
//   Door door(sim);
//
// Each subsystem keeps its door-wide state here; the library's routines take
// the door as their first argument and reach the world only through its machine.
#pragma once

#include <functional>
#include <memory>

#include "comm/multitasker.h"
#include "comm/serial_kit.h"
#include "input/keys.h"
#include "input/sysop.h"
#include "platform/machine.h"
#include "screen/caller_screen.h"
#include "screen/local_screen.h"
#include "screen/video_helpers.h"
#include "session/door_config.h"
#include "session/session.h"
#include "session/termination.h"

namespace tallowick {

struct Door {
  explicit Door(Machine& machine) : machine(machine), screen(machine.Video()) {}
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  Machine& machine;
  Session session;
  // The sysop's configuration file, read on first use.
  DoorConfig config;
  SerialKit kit;
  InputState input;
  LocalScreen screen;
  VideoState video;
  // The status refresh every text ends with: 0 refreshes the clock, 1 draws
  // the whole status bar. Filled in when the door opens; nothing before.
  void (*StatusRefresh)(Door& door, int full) = nullptr;
  StatusClockField status_clock;
  ReleaseAction release = ReleaseAction::None;
  TerminationHandler Termination;
  // The caller's terminal painted from the window, for a UTF-8 caller;
  // nothing while the door's bytes go to the caller as they are.
  std::unique_ptr<CallerScreen> caller_screen;
};

}  // namespace tallowick
