/*
 * Keeps a sysop program's connection to a node's Unix socket. Open connects and sends an 'H' hello
 * message. Receive reads whatever bytes are waiting without blocking, then applies each complete
 * message to the kept description, screen, notes and shell state. SendKeys and SendShellInput wrap
 * their bytes as 'K' or 'T' messages. Open must succeed first, as every other call uses fd_, and
 * WaitForDescription repeats poll and Receive until a 'D' message has come or the time is up.
 */
#include "tools/node_connection.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace tallowick {

std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

NodeConnection::~NodeConnection() {
  if (fd_ >= 0) close(fd_);
}

bool NodeConnection::Open(const std::string& path, const std::string& hello) {
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  // A path that fills sun_path would leave no room for its terminating zero, so it is refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd_, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  std::string message;
  AppendMessage(message, 'H', hello);
  return send(fd_, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
}

bool NodeConnection::Receive() {
  char buffer[16384];
  ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0) return false;
  // EAGAIN, EWOULDBLOCK or EINTR only mean nothing is waiting yet, so the connection still counts
  // as alive; zero bytes above means the door closed its end.
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  in_.append(buffer, static_cast<size_t>(n));
  bool broken = false;
  // When broken is set, the messages taken before it are still applied and the result becomes
  // false.
  while (std::optional<MonitorMessage> message = TakeMessage(in_, kDoorMessageLimit, broken)) {
    switch (message->Kind) {
      case 'D':
        description_ = ParseDescription(message->Payload);
        described_ = true;
        break;
      case 'S':
        if (!ApplyScreen(message->Payload, screen_)) return false;
        ++updates_;
        break;
      case 'R':
        if (!ApplyRows(message->Payload, screen_)) return false;
        ++updates_;
        break;
      case 'N':
        notes_.push_back(message->Payload);
        break;
      case 'P':
        in_shell_ = true;
        shell_output_ += message->Payload;
        break;
      case 'E':
        in_shell_ = false;
        break;
      // Any kind not listed here makes Receive return false.
      default:
        return false;
    }
  }
  return !broken;
}

bool NodeConnection::WaitForDescription(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!described_) {
    // The time left is measured again each round, so other messages do not restart the wait: with
    // 500 ms and a screen after 200 ms, the next poll waits about 300 ms.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    if (!Receive()) return false;
  }
  return true;
}

// As in SendKeys, a failed or partial send is not reported.
void NodeConnection::SendShellInput(std::string_view bytes) {
  std::string message;
  AppendMessage(message, 'T', bytes);
  (void)!send(fd_, message.data(), message.size(), MSG_NOSIGNAL);
}

void NodeConnection::SendKeys(const std::vector<MonitorKey>& keys) {
  std::string message;
  AppendMessage(message, 'K', KeysPayload(keys));
  (void)!send(fd_, message.data(), message.size(), MSG_NOSIGNAL);
}

}  // namespace tallowick
