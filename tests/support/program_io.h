// Running the project's programs from tests and reading what they write: a
// command through the shell with its output and error collected, and a
// descriptor read until a text shows up.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace tallowick {

// A path for the shell, in single quotes.
inline std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The bytes of a file; empty when it cannot be read.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A file of its own for this process and name, under the test's temporary
// directory (tests run in parallel, each in a process of its own).
inline std::string TempPath(const std::string& name) {
  return testing::TempDir() + "tallowick_" + std::to_string(getpid()) + "_" + name;
}

struct ProgramResult {
  std::string Out, Err;
  int Status = -1;  // the exit code; -1 when it did not exit
};

// Runs a program with arguments (already quoted where needed) and, when
// given, the bytes on its standard input.
inline ProgramResult RunProgram(const std::string& program, const std::string& args,
                                const std::string* input = nullptr) {
  std::string err_path = TempPath("stderr");
  std::string in_path = TempPath("stdin");
  std::string command = Quoted(program) + " " + args + " 2>" + Quoted(err_path);
  if (input != nullptr) {
    std::ofstream(in_path, std::ios::binary) << *input;
    command += " <" + Quoted(in_path);
  }
  ProgramResult result;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return result;
  }
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Out.append(buffer, got);
  int status = pclose(pipe);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Err = Slurp(err_path);
  std::remove(err_path.c_str());
  if (input != nullptr) std::remove(in_path.c_str());
  return result;
}

// Reads a descriptor into text until it holds part; false when the far end
// closed or time ran out first.
inline bool ReadUntil(int fd, std::string& text, const std::string& part, int seconds = 10) {
  using Clock = std::chrono::steady_clock;
  auto until = Clock::now() + std::chrono::seconds(seconds);
  while (text.find(part) == std::string::npos) {
    if (Clock::now() > until) return false;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace tallowick
