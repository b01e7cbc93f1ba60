#include "display/probe.h"

#include "comm/serial_kit.h"
#include "input/keys.h"
#include "screen/output.h"
#include "session/door.h"

namespace tallowick {
namespace {

// Form feed; an Avatar/0+ repeat pattern of one blank, twelve times (its
// count is the second form feed, which an ANSI terminal takes as a clear).
const std::string kProbe("\x0C\x16\x19\x01\x20\x0C", 6);
const std::string kPositionQuery = "\x1B[6n";
const std::string kAnsiAnswer = "\x1B[1;1";
const std::string kAvatarAnswer = "\x1B[1;8";

}  // namespace

std::string ReadReply(Door& door, int count) {
  std::string reply;
  WaitTicks(door, 9);
  for (int attempt = 0; attempt < count; ++attempt) {
    if (WaitKeyTicks(door, 9) == 0) break;
    if (CommCharsWaiting(door) != 0) reply += static_cast<char>(CommReadChar(door));
  }
  return reply;
}

void ProbeTerminal(Door& door) {
  SendString(door, kProbe);
  SendBackspaces(door, 5);
  SendString(door, kPositionQuery);
  SendBackspaces(door, 4);
  SendString(door, "\r");
  std::string answer = ReadReply(door, 5);
  if (answer == kAnsiAnswer) {
    SendLine(door, "ANSI");
  } else if (answer == kAvatarAnswer) {
    SendLine(door, "Avatar/0+");
  } else {
    SendLine(door, "Standard TTY");
  }
}

int DetectRip(Door& door) {
  SendString(door, "Press [Enter] to detect 'RIPscrip'");
  while (GetKeyWait(door) != "\r") {
  }
  SendNewlines(door, 1);
  SendString(door, "\x1B[!\x08");
  int result = ReadReply(door, 3) == "RIP" ? 1 : 0;
  FlushInput(door);
  return result;
}

}  // namespace tallowick
