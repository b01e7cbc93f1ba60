// A fresh door on a fresh simulated machine, in one line: SimDoor t;
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "platform/sim_machine.h"
#include "session/door.h"

namespace tallowick {

struct SimDoor {
  SimMachine sim;
  Door door{sim};

  // Runs a part of the door that may end the program; the exit code when it
  // did, -1 when it returned.
  template <typename Fn>
  int RunToExit(Fn&& fn) {
    try {
      fn();
    } catch (const SimExit& exit) {
      return exit.Code;
    }
    return -1;
  }
};

// The bytes of a file under tests/fixtures.
inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TALLOWICK_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace tallowick
