// tallowick-serve on the real machine: the tests start the server on a free
// port, call it over TCP as a telnet client would, and look at what the door
// was given and what the caller sees.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/program_io.h"
#include "support/serve_process.h"

namespace {

using tallowick::Caller;
using tallowick::Connect;
using tallowick::kServe;
using tallowick::ReadMore;
using tallowick::ReadToEnd;
using tallowick::ReadUntil;
using tallowick::Send;
using tallowick::Server;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kDropReport = TALLOWICK_DROP_REPORT;
const std::string kMiniDoor = TALLOWICK_MINI_DOOR;

// IAC WILL ECHO, IAC WILL SGA, IAC DO SGA, IAC WILL BINARY, IAC DO BINARY.
const std::string kNegotiation("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00", 15);

// The lines of a text split at CR LF; a text not ending in CR LF leaves its
// last part out.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// What drop_report told its caller, by key ("path", "sockets" ...), and the
// drop file's bytes under "file".
std::map<std::string, std::string> ReadReport(Caller& caller) {
  std::map<std::string, std::string> report;
  if (!ReadUntil(caller.Fd, caller.Seen, "\r\nend\r\n")) return report;
  size_t begin = caller.Seen.find("begin\r\n");
  size_t end = caller.Seen.find("\r\nend\r\n");
  // The telnet negotiation comes first, then what the door sent.
  if (caller.Seen.compare(0, kNegotiation.size(), kNegotiation) != 0) return report;
  size_t head = kNegotiation.size();
  for (const std::string& line : CrLfLines(caller.Seen.substr(head, begin - head))) {
    size_t blank = line.find(' ');
    report[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  report["file"] = caller.Seen.substr(begin + 7, end + 2 - (begin + 7));
  return report;
}

// One line of the server's log.
struct LogLine {
  time_t When = -1;    // the instant its time stands for
  std::string Offset;  // the offset from UTC it was written with, "+05:30"
  std::string Text;    // what follows "tallowick-serve: "
};

// The lines of a log. A line that does not begin with a well-formed local
// time and offset (ISO 8601, "2026-12-13T05:30:12+01:00") fails the test.
std::vector<LogLine> LogLines(const std::string& log) {
  static const std::regex kLine(
      "([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})([+-])([0-9]{2}):([0-9]{2})"
      " tallowick-serve: (.*)");
  std::vector<LogLine> lines;
  size_t start = 0;
  for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = log.substr(start, end - start);
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) {
      ADD_FAILURE() << "not a log line: " << line;
      continue;
    }
    struct tm fields {};
    fields.tm_year = std::stoi(m[1]) - 1900;
    fields.tm_mon = std::stoi(m[2]) - 1;
    fields.tm_mday = std::stoi(m[3]);
    fields.tm_hour = std::stoi(m[4]);
    fields.tm_min = std::stoi(m[5]);
    fields.tm_sec = std::stoi(m[6]);
    time_t as_utc = timegm(&fields);
    // timegm moves fields that are out of range (month 13, hour 24): a date
    // and time that come back changed were not well formed.
    struct tm back {};
    gmtime_r(&as_utc, &back);
    EXPECT_TRUE(back.tm_year == fields.tm_year && back.tm_mon == std::stoi(m[2]) - 1 &&
                back.tm_mday == std::stoi(m[3]) && back.tm_hour == std::stoi(m[4]) &&
                back.tm_min == std::stoi(m[5]) && back.tm_sec == std::stoi(m[6]))
        << line;
    int offset = (std::stoi(m[8]) * 60 + std::stoi(m[9])) * 60 * (m[7] == "-" ? -1 : 1);
    EXPECT_LT(std::stoi(m[9]), 60) << line;
    lines.push_back({as_utc - offset, m[7].str() + m[8].str() + ":" + m[9].str(), m[10]});
  }
  return lines;
}

// The lines of a log about one node, their texts without the "node N: ".
std::vector<std::string> NodeLines(const std::string& log, int node) {
  std::string head = "node " + std::to_string(node) + ": ";
  std::vector<std::string> texts;
  for (const LogLine& line : LogLines(log)) {
    if (line.Text.starts_with(head)) texts.push_back(line.Text.substr(head.size()));
  }
  return texts;
}

// The caller's end of a connection as the server sees it: "127.0.0.1:PORT".
std::string AddressOf(const Caller& caller) {
  struct sockaddr_in address {};
  socklen_t size = sizeof address;
  getsockname(caller.Fd, reinterpret_cast<sockaddr*>(&address), &size);
  char host[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

struct DropFileCase {
  const char* Name;
  std::vector<std::string> Options;
  std::vector<std::string> DoorArgs;  // before the drop file's path
  std::vector<std::string> Lines;     // the DOOR32.SYS, line by line
};

TEST(ServeDropFile, TheDoorGetsADoor32SysForItsCallerAndTheConnectionOnItsHandle) {
  const std::vector<DropFileCase> cases = {
      {"defaults",
       {},
       {},
       {"2", "3", "38400", "Tallowick serve", "1", "Test Caller", "Test Caller", "10", "60", "1",
        "1"}},
      {"ascii caller",
       {"--emulation", "0", "--minutes", "5", "--name", "Ada Lovelace"},
       {},
       {"2", "3", "38400", "Tallowick serve", "1", "Ada Lovelace", "Ada Lovelace", "10", "5", "0",
        "1"}},
      {"avatar caller, no time left, door arguments",
       {"--emulation=2", "--minutes=0", "--name=Sysop"},
       {"--door-flag", "two words"},
       {"2", "3", "38400", "Tallowick serve", "1", "Sysop", "Sysop", "10", "0", "2", "1"}},
  };
  for (const DropFileCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Server server;
    std::vector<std::string> args = c.Options;
    args.push_back("--port");
    args.push_back("0");
    args.push_back("--");
    args.push_back(kDropReport);
    args.insert(args.end(), c.DoorArgs.begin(), c.DoorArgs.end());
    ASSERT_TRUE(server.Start(args)) << server.Output;
    Caller caller(server.Port);
    ASSERT_GE(caller.Fd, 0);
    std::map<std::string, std::string> report = ReadReport(caller);
    ASSERT_TRUE(report.count("file")) << caller.Seen;

    // The drop file: eleven lines with DOS line ends, nothing else.
    std::string expected;
    for (const std::string& line : c.Lines) expected += line + "\r\n";
    EXPECT_EQ(report["file"], expected);

    // Its path is the last argument, in a private folder of its own under TMPDIR.
    EXPECT_EQ(report["args"], std::to_string(c.DoorArgs.size() + 1));
    fs::path path = report["path"];
    EXPECT_EQ(path.filename(), "DOOR32.SYS");
    EXPECT_EQ(path.parent_path().parent_path(), server.Scratch);
    EXPECT_EQ(report["folder-mode"], "700");
    // Standard input is /dev/null, not the server's terminal; the door has
    // no terminal at all; the caller's socket is the only socket it has (the
    // listener and the server's stray inherited socket stay behind).
    EXPECT_EQ(report["stdin"], "null");
    EXPECT_EQ(report["terminal"], "no");
    EXPECT_EQ(report["sockets"], "3");
    // The server ignores SIGPIPE; the door starts with it as any program does.
    EXPECT_EQ(report["sigpipe"], "default");

    // The handle works both ways.
    Send(caller.Fd, "x");
    EXPECT_TRUE(ReadUntil(caller.Fd, caller.Seen, "got x\r\n"));
    EXPECT_TRUE(ReadToEnd(caller.Fd, caller.Seen));
    ASSERT_TRUE(server.WaitForLog("node 1: door pid")) << server.Log;
    ASSERT_TRUE(server.WaitForLog("ended with exit status 0 after ")) << server.Log;
    EXPECT_EQ(server.DropFileOf(1), path.string());
    EXPECT_FALSE(fs::exists(path.parent_path()));
  }
}

TEST(ServeDropFile, CallersAtTheSameTimeGetNodesAndFoldersOfTheirOwn) {
  Server server;
  ASSERT_TRUE(server.Start({"--port", "0", "--", kDropReport})) << server.Output;
  std::vector<std::unique_ptr<Caller>> callers;
  std::set<std::string> nodes, paths;
  for (int i = 0; i < 3; ++i) {
    callers.push_back(std::make_unique<Caller>(server.Port));
    ASSERT_GE(callers.back()->Fd, 0);
    std::map<std::string, std::string> report = ReadReport(*callers.back());
    std::vector<std::string> lines = CrLfLines(report["file"]);
    ASSERT_EQ(lines.size(), 11u) << callers.back()->Seen;
    EXPECT_EQ(lines[10], std::to_string(i + 1));
    nodes.insert(lines[10]);
    paths.insert(report["path"]);
  }
  EXPECT_EQ(nodes.size(), 3u);
  EXPECT_EQ(paths.size(), 3u);
  // All three doors are still running, each on its own connection: every
  // caller gets the answer to its own byte.
  const std::string keys = "abc";
  for (int i = 2; i >= 0; --i) Send(callers[i]->Fd, std::string(1, keys[i]));
  for (int i = 0; i < 3; ++i) {
    std::string answer = "got " + std::string(1, keys[i]) + "\r\n";
    EXPECT_TRUE(ReadUntil(callers[i]->Fd, callers[i]->Seen, answer)) << i;
    EXPECT_TRUE(ReadToEnd(callers[i]->Fd, callers[i]->Seen)) << i;
  }
  for (int node = 1; node <= 3; ++node) {
    ASSERT_TRUE(server.WaitForLog("node " + std::to_string(node) + ": door pid")) << server.Log;
  }
  ASSERT_TRUE(server.WaitForCount("ended with exit status 0 after ", 3)) << server.Log;
  EXPECT_TRUE(server.ScratchEmpty());
}

TEST(ServeMiniDoor, TheCallerTypesSeesTheEchoQuitsAndTheFolderIsGone) {
  Server server;
  ASSERT_TRUE(server.Start({"--port", "0", "--", kMiniDoor})) << server.Output;
  Caller caller(server.Port);
  ASSERT_GE(caller.Fd, 0);
  ASSERT_TRUE(ReadUntil(caller.Fd, caller.Seen, "Hello from the mini door.")) << caller.Seen;
  ASSERT_TRUE(server.WaitForLog("node 1: door pid")) << server.Log;
  fs::path drop_file = server.DropFileOf(1);
  ASSERT_FALSE(drop_file.empty()) << server.Log;
  EXPECT_TRUE(fs::exists(drop_file));

  // A telnet client's answers to the negotiation come before its first keys;
  // the door takes them out and echoes the keys alone.
  size_t before = caller.Seen.size();
  Send(caller.Fd,
       std::string("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00", 15) + "hi!");
  ASSERT_TRUE(ReadUntil(caller.Fd, caller.Seen, "hi!")) << caller.Seen;
  EXPECT_EQ(caller.Seen.substr(before), "hi!");
  // Byte 255 is data when doubled, and comes back doubled.
  before = caller.Seen.size();
  Send(caller.Fd, "\xFF\xFFz");
  ASSERT_TRUE(ReadUntil(caller.Fd, caller.Seen, "z")) << caller.Seen;
  EXPECT_EQ(caller.Seen.substr(before), "\xFF\xFFz");

  Send(caller.Fd, "q");
  EXPECT_TRUE(ReadToEnd(caller.Fd, caller.Seen));
  ASSERT_TRUE(server.WaitForLog("node 1: door pid")) << server.Log;
  ASSERT_TRUE(server.WaitForLog("ended with exit status 0 after ")) << server.Log;
  EXPECT_FALSE(fs::exists(drop_file.parent_path()));
  EXPECT_TRUE(server.ScratchEmpty());
}

TEST(ServeMiniDoor, TwoCallersEachTalkToADoorOfTheirOwn) {
  Server server;
  ASSERT_TRUE(server.Start({"--port", "0", "--", kMiniDoor})) << server.Output;
  Caller first(server.Port), second(server.Port);
  ASSERT_GE(first.Fd, 0);
  ASSERT_GE(second.Fd, 0);
  ASSERT_TRUE(ReadUntil(first.Fd, first.Seen, "Hello from the mini door."));
  ASSERT_TRUE(ReadUntil(second.Fd, second.Seen, "Hello from the mini door."));
  size_t first_before = first.Seen.size(), second_before = second.Seen.size();
  Send(first.Fd, "one");
  Send(second.Fd, "two");
  ASSERT_TRUE(ReadUntil(first.Fd, first.Seen, "one"));
  ASSERT_TRUE(ReadUntil(second.Fd, second.Seen, "two"));
  EXPECT_EQ(first.Seen.substr(first_before), "one");
  EXPECT_EQ(second.Seen.substr(second_before), "two");

  ASSERT_TRUE(server.WaitForLog("node 2: door pid")) << server.Log;
  ASSERT_TRUE(server.WaitForLog("node 1: door pid")) << server.Log;
  std::string first_file = server.DropFileOf(1), second_file = server.DropFileOf(2);
  ASSERT_FALSE(first_file.empty());
  ASSERT_FALSE(second_file.empty());
  EXPECT_NE(fs::path(first_file).parent_path(), fs::path(second_file).parent_path());

  // One caller leaving ends that caller's door only.
  Send(second.Fd, "q");
  EXPECT_TRUE(ReadToEnd(second.Fd, second.Seen));
  ASSERT_TRUE(server.WaitForLog("ended with exit status 0 after ")) << server.Log;
  EXPECT_FALSE(fs::exists(fs::path(second_file).parent_path()));
  EXPECT_TRUE(fs::exists(first_file));
  Send(first.Fd, "!");
  EXPECT_TRUE(ReadUntil(first.Fd, first.Seen, "one!"));
  Send(first.Fd, "q");
  EXPECT_TRUE(ReadToEnd(first.Fd, first.Seen));
}

TEST(ServeLog, ACallTheDoorsStartAndItsEndAreLoggedWithTheLocalTime) {
  const struct {
    const char* Name;
    std::vector<std::string> Env;
    std::string Offset;  // empty: whatever the machine's zone gives
    double Hold;         // seconds the caller stays before the door ends
    // Ends the door (pid), and says how the end is logged.
    std::function<std::string(Caller&, pid_t)> End;
  } cases[] = {
      {"the machine's own zone; the caller answers and the door ends",
       {},
       "",
       1.2,
       [](Caller& caller, pid_t) {
         Send(caller.Fd, "x");
         return "exit status 0";
       }},
      {"five and a half hours east of UTC; the door is killed",
       {"TZ=XST-5:30"},
       "+05:30",
       0,
       [](Caller&, pid_t door) {
         kill(door, SIGKILL);
         return "signal 9 (SIGKILL)";
       }},
      {"eight hours west of UTC; the door ends on a signal it does not catch",
       {"TZ=YST8"},
       "-08:00",
       0,
       [](Caller&, pid_t door) {
         kill(door, SIGUSR1);
         return "signal 10 (SIGUSR1)";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    time_t began = time(nullptr);
    auto clock_began = Clock::now();
    Server server;
    server.Env = c.Env;
    ASSERT_TRUE(server.Start({"--port", "0", "--", kDropReport})) << server.Output;
    Caller caller(server.Port);
    ASSERT_GE(caller.Fd, 0);
    std::map<std::string, std::string> report = ReadReport(caller);
    ASSERT_TRUE(report.count("path")) << caller.Seen;
    ASSERT_TRUE(server.WaitForLog(" started, drop file ")) << server.Log;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(server.Log, match, std::regex("door pid ([0-9]+) started")));
    pid_t door = std::stoi(match[1]);
    usleep(static_cast<useconds_t>(c.Hold * 1e6));
    std::string how = c.End(caller, door);
    EXPECT_TRUE(ReadToEnd(caller.Fd, caller.Seen));
    ASSERT_TRUE(server.WaitForLog(" s on line\n")) << server.Log;
    double took = std::chrono::duration<double>(Clock::now() - clock_began).count();
    time_t ended = time(nullptr);

    std::vector<std::string> lines = NodeLines(server.Log, 1);
    ASSERT_EQ(lines.size(), 3u) << server.Log;
    EXPECT_EQ(lines[0], "call from " + AddressOf(caller));
    EXPECT_EQ(lines[1], "door pid " + match[1].str() + " started, drop file " + report["path"]);
    std::smatch end;
    ASSERT_TRUE(std::regex_match(
        lines[2], end, std::regex("door pid ([0-9]+) ended with (.*) after ([0-9]+) s on line")))
        << lines[2];
    EXPECT_EQ(end[1], match[1].str());
    EXPECT_EQ(end[2], how);
    // The time on line counts from the call to the door's end: at least
    // what the caller stayed, at most what the whole test took.
    EXPECT_GE(std::stoi(end[3]), static_cast<int>(c.Hold));
    EXPECT_LE(std::stoi(end[3]), static_cast<int>(took) + 1);

    // Each line's time, read with its offset, is the moment it was written.
    time_t previous = began;
    for (const LogLine& line : LogLines(server.Log)) {
      if (!c.Offset.empty()) {
        EXPECT_EQ(line.Offset, c.Offset) << line.Text;
      }
      EXPECT_GE(line.When, previous) << line.Text;
      EXPECT_LE(line.When, ended) << line.Text;
      previous = line.When;
    }
  }
}

TEST(ServeLog, ACallerGetsTheLowestNodeNotInUse) {
  Server server;
  ASSERT_TRUE(server.Start({"--port", "0", "--", kDropReport})) << server.Output;
  // The node a caller got, from its drop file; the log's call line for that
  // node names this caller.
  auto node_of = [&server](Caller& caller) {
    std::map<std::string, std::string> report = ReadReport(caller);
    std::vector<std::string> lines = CrLfLines(report["file"]);
    if (lines.size() != 11u) {
      ADD_FAILURE() << caller.Seen;
      return 0;
    }
    int node = std::stoi(lines[10]);
    std::string call = "node " + lines[10] + ": call from " + AddressOf(caller) + "\n";
    EXPECT_TRUE(server.WaitForLog(call)) << server.Log;
    return node;
  };
  Caller first(server.Port), second(server.Port);
  ASSERT_GE(first.Fd, 0);
  ASSERT_GE(second.Fd, 0);
  EXPECT_EQ(node_of(first), 1);
  EXPECT_EQ(node_of(second), 2);

  // The first caller leaves; once the log says so, node 1 is free again.
  Send(first.Fd, "x");
  EXPECT_TRUE(ReadToEnd(first.Fd, first.Seen));
  ASSERT_TRUE(server.WaitForCount(" s on line\n", 1)) << server.Log;
  ASSERT_EQ(NodeLines(server.Log, 1).size(), 3u) << server.Log;
  Caller third(server.Port);
  ASSERT_GE(third.Fd, 0);
  EXPECT_EQ(node_of(third), 1);
  // With 1 and 2 taken, the next caller gets 3.
  Caller fourth(server.Port);
  ASSERT_GE(fourth.Fd, 0);
  EXPECT_EQ(node_of(fourth), 3);

  for (Caller* caller : {&second, &third, &fourth}) {
    Send(caller->Fd, "x");
    EXPECT_TRUE(ReadToEnd(caller->Fd, caller->Seen));
  }
  ASSERT_TRUE(server.WaitForCount("ended with exit status 0 after ", 4)) << server.Log;
  EXPECT_TRUE(server.ScratchEmpty());
}

TEST(ServeLog, TheLogFileGetsTheSameLinesMadePrivateAndIsAddedToOnTheNextRun) {
  fs::path folder = tallowick::TempPath("serve_log");
  fs::remove_all(folder);
  fs::create_directory(folder);
  std::string path = (folder / "serve.log").string();
  std::string written;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Server server;
    ASSERT_TRUE(server.Start({"--port", "0", "--log", path, "--", kDropReport})) << server.Output;
    Caller caller(server.Port);
    ASSERT_GE(caller.Fd, 0);
    ASSERT_TRUE(ReadReport(caller).count("file")) << caller.Seen;
    Send(caller.Fd, "x");
    EXPECT_TRUE(ReadToEnd(caller.Fd, caller.Seen));
    ASSERT_TRUE(server.WaitForLog(" s on line\n")) << server.Log;
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Finish(), 0);
    EXPECT_EQ(NodeLines(server.Log, 1).size(), 3u) << server.Log;
    EXPECT_NE(server.Log.find("stopped by"), std::string::npos) << server.Log;

    // Every line on standard error, and nothing else, is added to the file.
    written += server.Log;
    EXPECT_EQ(tallowick::Slurp(path), written);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
  fs::remove_all(folder);
}

TEST(ServeLog, ALogFileThatCannotBeOpenedIsAnError) {
  Server server;
  ASSERT_TRUE(server.Spawn({"--port", "0", "--log", "/nonexistent/serve.log", "--", kDropReport}));
  EXPECT_EQ(server.Finish(), 1);
  EXPECT_EQ(server.Output, "");
  EXPECT_NE(
      server.Log.find("cannot open the log /nonexistent/serve.log: No such file or directory"),
      std::string::npos)
      << server.Log;
}

TEST(ServeTelnet, TheNegotiationArrivesBeforeAnythingTheDoorSends) {
  Server server;
  ASSERT_TRUE(server.Start({"--port", "0", "--", kMiniDoor})) << server.Output;
  Caller caller(server.Port);
  ASSERT_GE(caller.Fd, 0);
  ASSERT_TRUE(ReadUntil(caller.Fd, caller.Seen, "Hello from the mini door.")) << caller.Seen;
  ASSERT_GE(caller.Seen.size(), kNegotiation.size());
  EXPECT_EQ(caller.Seen.substr(0, kNegotiation.size()), kNegotiation);
  // Then the door's own question for the terminal's type and size, and no
  // other telnet command: the door sent no other byte 255.
  const std::string ask = "\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0\xFF\xFD\x1F";
  EXPECT_EQ(caller.Seen.substr(kNegotiation.size(), ask.size()), ask);
  EXPECT_EQ(caller.Seen.find('\xFF', kNegotiation.size() + ask.size()), std::string::npos);
}

TEST(ServeStop, StoppingTheServerLeavesTheDoorsThatRun) {
  const struct {
    const char* Name;
    std::function<void(Server&)> Stop;
  } ways[] = {
      {"SIGINT", [](Server& server) { server.Signal(SIGINT); }},
      {"SIGTERM", [](Server& server) { server.Signal(SIGTERM); }},
      // Ctrl-C at the server's terminal: the door, in a session of its own,
      // does not get the SIGINT the terminal sends.
      {"Ctrl-C", [](Server& server) { server.Type("\x03"); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    Server server;
    ASSERT_TRUE(server.Start({"--port", "0", "--", kMiniDoor})) << server.Output;
    Caller caller(server.Port);
    ASSERT_GE(caller.Fd, 0);
    ASSERT_TRUE(ReadUntil(caller.Fd, caller.Seen, "Hello from the mini door."));
    ASSERT_TRUE(server.WaitForLog("node 1: door pid")) << server.Log;
    std::string drop_file = server.DropFileOf(1);

    way.Stop(server);
    EXPECT_EQ(server.Wait(), 0);
    ASSERT_TRUE(server.WaitForLog("stopped by")) << server.Log;
    EXPECT_EQ(Connect(server.Port), -1);
    EXPECT_EQ(errno, ECONNREFUSED);

    // The caller is still in the door, and the door still ends well.
    size_t before = caller.Seen.size();
    Send(caller.Fd, "still here");
    ASSERT_TRUE(ReadUntil(caller.Fd, caller.Seen, "still here"));
    EXPECT_EQ(caller.Seen.substr(before), "still here");
    Send(caller.Fd, "q");
    EXPECT_TRUE(ReadToEnd(caller.Fd, caller.Seen));
    ASSERT_TRUE(server.WaitForLog("ended with exit status 0 after ")) << server.Log;
    EXPECT_FALSE(fs::exists(fs::path(drop_file).parent_path()));
    EXPECT_TRUE(server.ScratchEmpty());
  }
}

TEST(ServeCommand, ADoorThatCannotStartIsToldToTheCallerAndTheLog) {
  Server server;
  std::string log_file = (server.Scratch / "serve.log").string();
  ASSERT_TRUE(server.Start({"--port", "0", "--log", log_file, "--", "/nonexistent/door", "arg"}))
      << server.Output;
  Caller caller(server.Port);
  ASSERT_GE(caller.Fd, 0);
  EXPECT_TRUE(ReadToEnd(caller.Fd, caller.Seen));
  EXPECT_NE(caller.Seen.find("could not start the door: No such file or directory"),
            std::string::npos)
      << caller.Seen;
  ASSERT_TRUE(server.WaitForLog("ended with exit status 127 after ")) << server.Log;
  ASSERT_TRUE(server.WaitForLog(" s on line\n")) << server.Log;
  EXPECT_NE(server.Log.find("cannot run /nonexistent/door"), std::string::npos) << server.Log;
  // The door's own child says it could not run into the log file too.
  EXPECT_EQ(tallowick::Slurp(log_file), server.Log);
  fs::remove(log_file);
  EXPECT_TRUE(server.ScratchEmpty());
}

TEST(ServeListen, OnlyTheLoopbackAddressIsListenedOn) {
  Server server;
  ASSERT_TRUE(server.Start({"--port", "0", "--", kDropReport})) << server.Output;
  // 127.0.0.2 reaches this machine too, but the server is not bound to it.
  EXPECT_EQ(Connect(server.Port, "127.0.0.2"), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  Caller caller(server.Port);
  EXPECT_GE(caller.Fd, 0);
  EXPECT_TRUE(ReadUntil(caller.Fd, caller.Seen, "\r\nend\r\n"));
}

TEST(ServeListen, ABurstOfCallersIsServedWhole) {
  // A hundred calls at once, none waiting for the one before to be taken:
  // more than a short queue of calls not yet taken holds. A call the queue
  // has no room for is not refused but left hanging, its handshake done
  // and nothing ever sent, as a caller waiting for a BBS to speak first
  // would never notice. Every one of them must get a door.
  Server server;
  ASSERT_TRUE(server.Start({"--port", "0", "--", kDropReport})) << server.Output;
  std::vector<std::unique_ptr<Caller>> callers;
  for (int i = 0; i < 100; ++i) {
    callers.push_back(std::make_unique<Caller>());
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.Port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ASSERT_TRUE(result == 0 || errno == EINPROGRESS) << i << ": " << std::strerror(errno);
    callers.back()->Fd = fd;
  }
  std::set<std::string> nodes;
  for (auto& caller : callers) {
    std::vector<std::string> lines = CrLfLines(ReadReport(*caller)["file"]);
    ASSERT_EQ(lines.size(), 11u) << caller->Seen;
    nodes.insert(lines[10]);
  }
  EXPECT_EQ(nodes.size(), 100u);
  for (auto& caller : callers) {
    Send(caller->Fd, "x");
    EXPECT_TRUE(ReadToEnd(caller->Fd, caller->Seen));
  }
  ASSERT_TRUE(server.WaitForCount("ended with exit status 0 after ", 100)) << server.Log;
  EXPECT_TRUE(server.ScratchEmpty());
}

TEST(ServeListen, ATakenPortIsAnError) {
  int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size), 0);
  std::string port = std::to_string(ntohs(address.sin_port));

  Server server;
  ASSERT_TRUE(server.Spawn({"--port", port, "--", kDropReport}));
  EXPECT_EQ(server.Finish(), 1);
  EXPECT_EQ(server.Output, "");
  EXPECT_NE(server.Log.find("cannot listen on 127.0.0.1:" + port), std::string::npos) << server.Log;
  close(taken);
}

TEST(ServeOptions, CommandLinesThatCannotWorkAreRefused) {
  const struct {
    std::vector<std::string> Args;
    std::string Error;
  } cases[] = {
      {{}, "the door's command follows --"},
      {{"--port", "0"}, "the door's command follows --"},
      {{"--port", "0", "--"}, "the door's command follows --"},
      {{"--port", "0", kMiniDoor}, "unknown option " + kMiniDoor},
      {{"--port", "65536", "--", kMiniDoor}, "--port takes 0 to 65535"},
      {{"--port", "23x", "--", kMiniDoor}, "--port takes 0 to 65535"},
      {{"--port", "--", kMiniDoor}, "--port takes 0 to 65535"},
      {{"--emulation", "3", "--", kMiniDoor}, "--emulation takes 0, 1 or 2"},
      {{"--emulation=-1", "--", kMiniDoor}, "--emulation takes 0, 1 or 2"},
      {{"--minutes", "-5", "--", kMiniDoor}, "--minutes takes 0 to 32767"},
      {{"--minutes", "40000", "--", kMiniDoor}, "--minutes takes 0 to 32767"},
      {{"--name", "two\nlines", "--", kMiniDoor}, "--name must not hold control characters"},
      {{"--name=", "--", kMiniDoor}, "--name must not be empty"},
      {{"--name"}, "--name needs a value"},
      {{"--log"}, "--log needs a value"},
      {{"--log=", "--", kMiniDoor}, "--log needs a file name"},
      {{"--bogus", "--", kMiniDoor}, "unknown option --bogus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    Server server;
    ASSERT_TRUE(server.Spawn(c.Args));
    EXPECT_EQ(server.Finish(), 2);
    EXPECT_EQ(server.Output, "");
    EXPECT_TRUE(server.Log.starts_with("tallowick-serve: " + c.Error + "\nUsage: ")) << server.Log;
  }
}

TEST(ServeOptions, HelpTellsThatRunningDoorsAreNotKilled) {
  Server server;
  ASSERT_TRUE(server.Spawn({"--help"}));
  EXPECT_EQ(server.Finish(), 0);
  EXPECT_TRUE(server.Output.starts_with("Usage: tallowick-serve [--port N]")) << server.Output;
  EXPECT_NE(server.Output.find("Running doors are not killed"), std::string::npos) << server.Output;
  EXPECT_EQ(server.Log, "");
}

}  // namespace
