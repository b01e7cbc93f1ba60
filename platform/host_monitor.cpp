#include "platform/host_monitor.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tallowick {
namespace {

// How often the viewers get the screen's changes: about 60 times a second.
constexpr int64_t kPaceMs = 16;

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// Whether a socket path has a door listening on it now.
bool Listening(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  bool live = connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return live;
}

}  // namespace

HostMonitor::~HostMonitor() {
  if (!viewers_.empty()) machine_.RemoveViewer(*this);
  for (Viewer& viewer : viewers_) close(viewer.Fd);
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(path_.c_str());
  }
}

bool HostMonitor::Listen(const std::string& run_dir, int node, std::string& problem) {
  if (mkdir(run_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = Reason("cannot make " + run_dir);
    return false;
  }
  struct stat dir {};
  if (lstat(run_dir.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) || dir.st_uid != geteuid()) {
    problem = run_dir + " is not a directory of this user";
    return false;
  }
  if ((dir.st_mode & 077) != 0) chmod(run_dir.c_str(), 0700);
  path_ = NodeSocketPath(run_dir, node);
  struct sockaddr_un address {};
  if (path_.size() >= sizeof address.sun_path) {
    problem = "the socket path " + path_ + " is too long";
    return false;
  }
  // A socket nobody listens on was left by a door that was killed: it goes.
  // One a door listens on belongs to a node that runs: this door does not
  // take it over.
  if (Listening(path_)) {
    problem = "node " + std::to_string(node) + " is published by another door already (" + path_ + ")";
    return false;
  }
  unlink(path_.c_str());
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    problem = Reason("socket");
    return false;
  }
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  mode_t mask = umask(0177);
  int bound = bind(listen_fd_, reinterpret_cast<struct sockaddr*>(&address), sizeof address);
  umask(mask);
  if (bound != 0 || listen(listen_fd_, 16) != 0) {
    problem = Reason("cannot listen on " + path_);
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  return true;
}

void HostMonitor::Describe(const NodeDescription& description) {
  if (description == description_) return;
  description_ = description;
  std::string payload = DescriptionPayload(description_);
  for (Viewer& viewer : viewers_) {
    if (viewer.Fd < 0) continue;
    Queue(viewer, 'D', payload);
    Flush(viewer);
  }
}

void HostMonitor::AddPollFds(std::vector<struct pollfd>& fds) {
  Prune();
  if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
  for (const Viewer& viewer : viewers_) {
    fds.push_back({viewer.Fd, static_cast<short>(POLLIN | (viewer.Out.empty() ? 0 : POLLOUT)), 0});
  }
}

void HostMonitor::AfterPoll(const struct pollfd* fds, size_t count) {
  size_t at = 0;
  size_t polled = viewers_.size();  // viewers accepted now were not in the wait
  if (listen_fd_ >= 0 && at < count) {
    if (fds[at].revents & POLLIN) Accept();
    ++at;
  }
  for (size_t i = 0; i < polled && at < count; ++i, ++at) {
    Viewer& viewer = viewers_[i];
    if (fds[at].fd != viewer.Fd) continue;
    short revents = fds[at].revents;
    if (revents & (POLLIN | POLLHUP | POLLERR)) Read(viewer);
    if (viewer.Fd >= 0 && (revents & POLLOUT)) Flush(viewer);
  }
  Prune();
}

void HostMonitor::Accept() {
  for (;;) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        (peer.uid != geteuid() && peer.uid != 0)) {
      close(fd);  // another user's program: not served
      continue;
    }
    if (viewers_.empty()) machine_.AddViewer(*this);
    Viewer viewer;
    viewer.Fd = fd;
    viewer.Seen.Generation = machine_.Video().Generation;
    viewers_.push_back(std::move(viewer));
    Viewer& added = viewers_.back();
    Queue(added, 'D', DescriptionPayload(description_));
    Update(added);
    Flush(added);
  }
}

void HostMonitor::Read(Viewer& viewer) {
  char buffer[2048];
  for (;;) {
    ssize_t n = recv(viewer.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      viewer.In.append(buffer, static_cast<size_t>(n));
      if (viewer.In.size() > 4 * kViewerMessageLimit) break;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      close(viewer.Fd);
      viewer.Fd = -1;
      return;
    }
    if (errno != EINTR) break;
  }
  bool broken = false;
  while (std::optional<MonitorMessage> message = TakeMessage(viewer.In, kViewerMessageLimit, broken)) {
    if (message->Kind == 'H' && !viewer.Hello) {
      viewer.Hello = true;
      if (message->Payload == "control") {
        bool taken = false;
        for (const Viewer& other : viewers_) taken = taken || (other.Control && &other != &viewer);
        viewer.Control = !taken;
        if (taken) Queue(viewer, 'N', "Another console has the keys of this node: this one watches.");
      } else if (message->Payload != "watch") {
        broken = true;
      }
    } else if (message->Kind == 'K' && viewer.Control) {
      std::optional<std::vector<MonitorKey>> keys = ParseKeys(message->Payload);
      if (!keys) {
        broken = true;
      } else {
        keys_.insert(keys_.end(), keys->begin(), keys->end());
      }
    } else if (message->Kind == 'K' && viewer.Hello) {
      // A watching console's keys are not the sysop's: dropped.
    } else if (message->Kind == 'T' && viewer.Hello) {
      // What the console types into the sysop's shell; typed late, or by a
      // watching console, it is dropped.
      if (shell_ && viewer.Control) shell_input_ += message->Payload;
    } else {
      broken = true;
    }
    if (broken) break;
  }
  if (broken) {
    close(viewer.Fd);
    viewer.Fd = -1;
  }
}

void HostMonitor::Queue(Viewer& viewer, char kind, std::string_view payload) {
  if (viewer.Out.size() > kQueueLimit && (kind == 'R' || kind == 'S')) {
    viewer.FullScreenDue = true;  // behind: the whole screen later instead
    return;
  }
  AppendMessage(viewer.Out, kind, payload);
}

void HostMonitor::Update(Viewer& viewer, SharedRows* shared) {
  const VideoBuffer& video = machine_.Video();
  if (viewer.FullScreenDue) {
    if (viewer.Out.size() > kQueueLimit) return;
    viewer.FullScreenDue = false;
    video.TakeDamage(viewer.Seen);
    AppendMessage(viewer.Out, 'S', ScreenPayload(video));
  } else {
    const uint64_t from = viewer.Seen.Generation;
    RowSet rows = video.TakeDamage(viewer.Seen);
    if (rows == 0 && video.CursorRow == viewer.CursorRow && video.CursorColumn == viewer.CursorColumn) return;
    if (shared == nullptr) {
      Queue(viewer, 'R', RowsPayload(video, rows));
    } else {
      if (!shared->From || *shared->From != from) {
        shared->From = from;
        shared->Payload = RowsPayload(video, rows);
      }
      Queue(viewer, 'R', shared->Payload);
    }
  }
  viewer.CursorRow = video.CursorRow;
  viewer.CursorColumn = video.CursorColumn;
}

void HostMonitor::Flush(Viewer& viewer) {
  while (!viewer.Out.empty()) {
    ssize_t n = send(viewer.Fd, viewer.Out.data(), viewer.Out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      viewer.Out.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    close(viewer.Fd);
    viewer.Fd = -1;
    return;
  }
  if (viewer.Out.empty() && viewer.FullScreenDue) {
    Update(viewer);
    Flush(viewer);
  }
}

void HostMonitor::Prune() {
  if (viewers_.empty()) return;
  std::erase_if(viewers_, [](const Viewer& viewer) { return viewer.Fd < 0; });
  if (viewers_.empty()) machine_.RemoveViewer(*this);
}

bool HostMonitor::HasController() const {
  return std::any_of(viewers_.begin(), viewers_.end(),
                     [](const Viewer& viewer) { return viewer.Fd >= 0 && viewer.Control; });
}

int HostMonitor::ControllerFd() const {
  for (const Viewer& viewer : viewers_) {
    if (viewer.Fd >= 0 && viewer.Control) return viewer.Fd;
  }
  return -1;
}

void HostMonitor::BeginShell() {
  shell_ = true;
  shell_input_.clear();
}

void HostMonitor::ShellOutput(std::string_view bytes) {
  for (Viewer& viewer : viewers_) {
    if (viewer.Fd < 0 || !viewer.Control) continue;
    // The shell's output is not dropped like screen changes: it is what the
    // sysop is typing into, and the shell waits while it is not read.
    AppendMessage(viewer.Out, 'P', bytes);
    Flush(viewer);
  }
}

void HostMonitor::EndShell() {
  shell_ = false;
  for (Viewer& viewer : viewers_) {
    if (viewer.Fd < 0) continue;
    if (viewer.Control) AppendMessage(viewer.Out, 'E', "");
    viewer.FullScreenDue = true;
    Flush(viewer);
  }
}

int HostMonitor::PendingMs() const {
  if (!pending_ || viewers_.empty()) return -1;
  int64_t left = kPaceMs - (machine_.Milliseconds() - last_update_ms_);
  return left > 0 ? static_cast<int>(left) : 0;
}

MonitorKey HostMonitor::TakeKey() {
  MonitorKey key = keys_.front();
  keys_.pop_front();
  return key;
}

uint32_t HostMonitor::ScreenChanged(bool force) {
  // Viewers get the screen at most every kPaceMs, also when the door is
  // about to wait (which a door sending a picture does whenever its line is
  // full): a change within the moment is due at its end, and the machine's
  // wait ends then (PendingMs). A door sending a picture tells of a change
  // after every few bytes: while changes are held back anyway, the monitor
  // asks to hear only of every so many, and of every one before a wait.
  if (pending_ && !force && ++held_ < kHeldBeforeClock) return kHeldBeforeClock - held_;
  held_ = 0;
  int64_t now = machine_.Milliseconds();
  if (now - last_update_ms_ < kPaceMs) {
    pending_ = true;
    return kHeldBeforeClock;
  }
  pending_ = false;
  last_update_ms_ = now;
  // A viewer that went away is taken out after the wait, not here: the
  // machine is going through its viewers. Viewers that had seen the screen
  // up to the same change get the same rows: they are gathered once.
  SharedRows shared;
  for (Viewer& viewer : viewers_) {
    if (viewer.Fd < 0) continue;
    Update(viewer, &shared);
    Flush(viewer);
  }
  return 0;
}

}  // namespace tallowick
