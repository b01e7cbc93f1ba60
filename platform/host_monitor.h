// A running door's node, published for the sysop on a Unix-domain socket:
// tallowick-sysop lists the nodes, attaches a console to one, or shows them
// all in a browser.
//
// The socket is the node's (run directory/nodeN.sock, the directory 0700, the
// socket 0600), made when the door opens and removed when it ends; a stale
// one, left by a door that was killed, is replaced. Only a peer with the
// door's own user id, or root, is served (SO_PEERCRED). A viewer gets the
// node's description, the whole screen, then the rows that change as they
// change (taken from the screen's damage record); the first viewer that asks
// for the keys may type as the sysop, others watch.
//
// A viewer never slows the door: what it has not read waits in a queue of its
// own up to kQueueLimit bytes; beyond that its changes are dropped and it gets
// the whole screen again once it has read what waits. Without a viewer the
// monitor is not told of changes at all, and its listening socket wakes the
// door only when someone connects.
#pragma once

#include <poll.h>

#include <deque>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/machine.h"
#include "platform/monitor_protocol.h"

namespace tallowick {

class HostMonitor final : public ScreenViewer {
 public:
  explicit HostMonitor(Machine& machine) : machine_(machine) {}
  ~HostMonitor();
  HostMonitor(const HostMonitor&) = delete;
  HostMonitor& operator=(const HostMonitor&) = delete;

  // Listens on the node's socket in the run directory; false, with why in
  // problem, when it cannot.
  bool Listen(const std::string& run_dir, int node, std::string& problem);
  // The node's description; viewers are told when it changes.
  void Describe(const NodeDescription& description);

  // The descriptors a wait watches, appended to fds, and what the wait saw
  // on them (the same entries, from first on).
  void AddPollFds(std::vector<struct pollfd>& fds);
  void AfterPoll(const struct pollfd* fds, size_t count);

  // Keys the controlling viewer typed, in order.
  bool HasKey() const { return !keys_.empty(); }
  const MonitorKey& PeekKey() const { return keys_.front(); }
  MonitorKey TakeKey();

  uint32_t ScreenChanged(bool force) override;
  // Milliseconds until changes held back for the pace are due; -1 when none are.
  int PendingMs() const;

  // The sysop's shell relayed to the console that has the keys: what the
  // shell writes goes to it ('P'), what it types comes back ('T') instead of
  // keys, until EndShell ('E'); then every viewer gets the whole screen.
  bool HasController() const;
  int ControllerFd() const;
  void BeginShell();
  void ShellOutput(std::string_view bytes);
  std::string TakeShellInput() { return std::exchange(shell_input_, {}); }
  void EndShell();

  // A viewer's unread output beyond which it gets the whole screen later.
  static constexpr size_t kQueueLimit = 64 * 1024;

  size_t ViewerCount() const { return viewers_.size(); }

 private:
  struct Viewer {
    int Fd = -1;
    std::string In, Out;
    bool Control = false;
    bool Hello = false;
    bool FullScreenDue = true;  // a whole screen goes when the queue is empty
    VideoBuffer::Seen Seen;
    int CursorRow = 0, CursorColumn = 0;
  };

  void Accept();
  void Read(Viewer& viewer);
  void Flush(Viewer& viewer);
  void Queue(Viewer& viewer, char kind, std::string_view payload);
  // The rows told to the viewers that had seen the screen up to the same
  // change (From), in one telling.
  struct SharedRows {
    std::optional<uint64_t> From;
    std::string Payload;
  };
  void Update(Viewer& viewer, SharedRows* shared = nullptr);
  // Takes out the viewers that went away.
  void Prune();

  Machine& machine_;
  int listen_fd_ = -1;
  std::string path_;
  NodeDescription description_;
  std::vector<Viewer> viewers_;
  std::deque<MonitorKey> keys_;
  bool shell_ = false;
  bool pending_ = false;  // changes held back for the pace
  static constexpr int kHeldBeforeClock = 64;
  int held_ = 0;  // changes told since the clock was last read for them
  std::string shell_input_;
  int64_t last_update_ms_ = INT64_MIN / 2;
};

}  // namespace tallowick
