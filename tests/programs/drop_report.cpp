// A stand-in door for the tests of tallowick-serve: it tells its caller, on
// the connection its DOOR32.SYS names, what it was started with, then answers
// one byte from the caller and ends.
//
// What it sends, line by line (CR LF after each):
//   args N            the number of arguments
//   path PATH         the last argument, the drop file's path
//   folder-mode OCT   the permission bits of the drop file's folder
//   stdin null|other  whether standard input is /dev/null
//   terminal yes|no   whether there is a controlling terminal
//   sigpipe default|other  how SIGPIPE is handled at the start
//   sockets A B ...   every open descriptor that is a socket
//   begin
//   ...               the drop file, byte for byte
//   end
// and "got C" once a byte C arrives. No byte in 15 seconds, or the caller
// hanging up, ends it without an answer.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool SameDevice(int fd, const char* path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(path, &b) == 0 && a.st_rdev == b.st_rdev &&
         S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode);
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string path = argv[argc - 1];
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  std::string text = contents.str();

  // Line 2 of the drop file: the descriptor of the caller's connection.
  size_t first_end = text.find('\n');
  int handle = first_end == std::string::npos ? -1 : std::atoi(text.c_str() + first_end + 1);
  if (handle < 0) return 3;

  std::string report = "args " + std::to_string(argc - 1) + "\r\n";
  report += "path " + path + "\r\n";
  struct stat folder;
  std::string parent = std::filesystem::path(path).parent_path().string();
  char mode[8] = "?";
  if (stat(parent.c_str(), &folder) == 0)
    std::snprintf(mode, sizeof mode, "%o", folder.st_mode & 07777);
  report += std::string("folder-mode ") + mode + "\r\n";
  report += std::string("stdin ") + (SameDevice(0, "/dev/null") ? "null" : "other") + "\r\n";
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  report += std::string("terminal ") + (tty >= 0 ? "yes" : "no") + "\r\n";
  if (tty >= 0) close(tty);
  struct sigaction pipe_action;
  sigaction(SIGPIPE, nullptr, &pipe_action);
  report +=
      std::string("sigpipe ") + (pipe_action.sa_handler == SIG_DFL ? "default" : "other") + "\r\n";
  report += "sockets";
  for (int fd = 0; fd < 1024; ++fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) report += " " + std::to_string(fd);
  }
  report += "\r\nbegin\r\n" + text + "end\r\n";
  WriteAll(handle, report);

  struct pollfd p = {handle, POLLIN, 0};
  char byte;
  if (poll(&p, 1, 15000) == 1 && read(handle, &byte, 1) == 1) {
    WriteAll(handle, std::string("got ") + byte + "\r\n");
  }
  return 0;
}
