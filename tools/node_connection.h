// A sysop's program's end of a node's socket: connects, says hello, keeps the
// node's description and screen as the door sends them, sends keys.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/monitor_protocol.h"
#include "platform/video.h"

namespace tallowick {

// A text as a JSON string, quotes and escapes included.
std::string JsonText(std::string_view text);

class NodeConnection {
 public:
  NodeConnection() = default;
  ~NodeConnection();
  NodeConnection(const NodeConnection&) = delete;
  NodeConnection& operator=(const NodeConnection&) = delete;

  // Connects to a node's socket and says hello ("watch" or "control");
  // false when no door listens there.
  bool Open(const std::string& path, const std::string& hello);
  int Fd() const { return fd_; }
  // Reads what the door sent and takes it in; false once the door is gone
  // or sent something that is not a message.
  bool Receive();
  // Receives until the description came, at most ms milliseconds.
  bool WaitForDescription(int ms);
  void SendKeys(const std::vector<MonitorKey>& keys);
  // Bytes typed into the sysop's shell while it runs on this console.
  void SendShellInput(std::string_view bytes);
  // What the sysop's shell wrote since the last call, while it runs here.
  std::string TakeShellOutput() { return std::exchange(shell_output_, {}); }
  bool InShell() const { return in_shell_; }

  const NodeDescription& Description() const { return description_; }
  const VideoBuffer& Screen() const { return screen_; }
  // Screens and changes taken in so far.
  uint64_t Updates() const { return updates_; }
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  int fd_ = -1;
  std::string in_;
  NodeDescription description_;
  bool described_ = false;
  VideoBuffer screen_;
  uint64_t updates_ = 0;
  std::vector<std::string> notes_;
  std::string shell_output_;
  bool in_shell_ = false;
};

}  // namespace tallowick
