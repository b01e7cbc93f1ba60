// The training run behind a profile-optimized build of the library: a door on
// the real machine, its caller on a socket in the same process, doing what
// callers mostly do with a door: watch pictures (the demonstration's, in ANSI
// and in Avatar, many times over), read the door's coloured texts and type
// lines into its input fields.
//
//   tallowick-train DEMO_DIR
//
// The door runs without a sysop's console, as a BBS usually starts it. The
// build runs this program compiled with -fprofile-generate and compiles the
// library again with what it recorded; the program checks nothing.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "display/file_display.h"
#include "input/input_field.h"
#include "platform/host_machine.h"
#include "screen/box.h"
#include "screen/output.h"
#include "session/defaults.h"
#include "session/door.h"
#include "session/dropfile.h"
#include "session/startup.h"

using namespace tallowick;

namespace {

// How often each picture is shown, and how many lines the caller types.
constexpr int kPictureCopies = 200;
constexpr int kTypedLines = 100;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The caller: reads everything the door sends; once the door asks for lines
// ("> "), types them one key at a time, then "quit".
void Caller(int fd) {
  std::string seen;
  int typed = 0;
  char buffer[65536];
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    seen.append(buffer, static_cast<size_t>(n));
    if (seen.size() > 4096) seen.erase(0, seen.size() - 64);
    if (seen.find("> ") == std::string::npos) continue;
    seen.clear();
    std::string line = typed < kTypedLines ? "line " + std::to_string(typed) + " of words\r" : "quit\r";
    ++typed;
    for (char c : line) {
      if (write(fd, &c, 1) != 1) return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tallowick-train DEMO_DIR\n");
    return 2;
  }
  const std::string demo = argv[1];
  char dir_name[] = "/tmp/tallowick-train-XXXXXX";
  if (mkdtemp(dir_name) == nullptr) return 1;
  const std::string dir = dir_name;
  std::string ansi, avatar;
  const std::string one_ansi = ReadFile(demo + "/SHUTTLE2.ANS"), one_avatar = ReadFile(demo + "/SHUTTLE2.AVT");
  for (int i = 0; i < kPictureCopies; ++i) ansi += one_ansi, avatar += one_avatar;
  WriteFile(dir + "/PICTURE.ANS", ansi);
  WriteFile(dir + "/PICTURE.AVT", avatar);

  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 1;
  // A DOOR32.SYS for a telnet caller on the door's end of the socket.
  std::ostringstream door32;
  door32 << "2\r\n" << fds[1] << "\r\n38400\r\nTraining BBS\r\n1\r\nann caller\r\n\r\n10\r\n60\r\n1\r\n1\r\n";
  WriteFile(dir + "/door32.sys", door32.str());
  std::thread caller(Caller, fds[0]);
  caller.detach();
  if (chdir(dir.c_str()) != 0) return 1;

  std::string drop = dir + "/door32.sys";
  char* door_argv[] = {argv[0], drop.data(), nullptr};
  HostOptions options;
  options.ConsoleTty = "/nonexistent";
  HostMachine machine(2, door_argv, options);
  Door door(machine);
  LoadDropFile(door);
  Session& s = door.session;
  std::string status = " Tallowick training run";
  status.resize(80, ' ');
  int16_t comm_mode = 0, irq = 0;
  OpenDoor(door, StandardDoorTexts(s.Caller, status), StandardDoorSettings(), comm_mode, 2, irq);

  SendFile(door, "PICTURE.ANS", 0);
  for (int i = 0; i < 200; ++i) {
    SmartColor(door, 1 + i % 15, i % 8);
    AnsiLocate(door, 1 + i % 20, 1 + i % 60);
    SendLine(door, "The door's own texts, in colour, at a place of their own.");
  }
  AnsiBox(door, 20, 10, 60, 15, 2, 1);
  SetEmulation(door, 2);
  SendFile(door, "PICTURE.AVT", 0);
  SetEmulation(door, 1);
  SendLine(door, "Type lines; quit ends.");
  for (;;) {
    std::string line;
    int length = 40;
    InputLine(door, "> ", line, 15, 0, length);
    if (line == "quit") break;
  }
  if (chdir("/") != 0) return 1;
  std::remove((dir + "/PICTURE.ANS").c_str());
  std::remove((dir + "/PICTURE.AVT").c_str());
  std::remove(drop.c_str());
  rmdir(dir.c_str());
  ExitDoor(door);
}
