/*
 * Drives the sysop's terminal. OpenNow opens it once, non-blocking, and keeps its settings;
 * EnterRaw and LeaveRaw switch between raw and those settings. Poll feeds read bytes through the
 * key decoder into a queue of at most 15 keys, and Take empties it. Paint writes the painter's
 * changes, and Close repaints and restores the screen only if something was painted.
 */
#include "platform/host_console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "platform/host_io.h"
#include "platform/host_signals.h"

namespace tallowick {
namespace {

// Monotonic, so the ESC wait is not thrown off when the wall clock is set.
long MonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool HostConsole::OpenNow() {
  tried_ = true;
  fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return false;
  // Something that is not a terminal is closed again; tried_ stays set, so Open never tries a
  // second time.
  if (!isatty(fd_) || tcgetattr(fd_, &saved_) != 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  GuardTerminal(fd_, saved_);
  Resize();
  return true;
}

void HostConsole::Resize() {
  struct winsize size {};
  if (fd_ >= 0 && ioctl(fd_, TIOCGWINSZ, &size) == 0) {
    painter_.SetSize(size.ws_row, size.ws_col);
  } else {
    painter_.Invalidate();
  }
}

void HostConsole::Close(const VideoBuffer* video) {
  if (fd_ < 0) return;
  if (video != nullptr && painted_) {
    Paint(*video);
    WriteFully(fd_, painter_.Restore(*video));
  }
  LeaveRaw();
  UnguardTerminal(fd_);
  close(fd_);
  fd_ = -1;
}

void HostConsole::EnterRaw() {
  if (fd_ < 0 || raw_) return;
  struct termios raw = saved_;
  // Keys arrive one by one and unechoed; Ctrl-C, Ctrl-S and Ctrl-Q are keys.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &raw);
  raw_ = true;
}

void HostConsole::LeaveRaw() {
  if (fd_ < 0 || !raw_) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  raw_ = false;
}

bool HostConsole::Poll() {
  if (fd_ < 0) return false;
  // Raw mode is entered on every poll, so the first poll after a shell's LeaveRaw makes the
  // terminal raw again.
  EnterRaw();
  std::vector<DecodedKey> decoded;
  while (keys_.size() < kKeyBuffer) {
    uint8_t bytes[64];
    // One byte at a time once the buffer is nearly full: what does not fit
    // stays in the terminal for later, as keys stay on a PC keyboard.
    size_t want = std::min(sizeof bytes, kKeyBuffer - keys_.size());
    ssize_t n = read(fd_, bytes, want);
    // On this non-blocking descriptor, -1 with EAGAIN (nothing waiting) ends the loop just as end
    // of file does.
    if (n <= 0) break;
    last_byte_ms_ = MonotonicMs();
    decoder_.Feed(bytes, static_cast<size_t>(n), decoded);
    for (const DecodedKey& key : decoded) {
      if (keys_.size() < kKeyBuffer) keys_.push_back(key);
    }
    decoded.clear();
  }
  // A lone ESC is decided only after 40 ms without bytes: with the last byte at 100 ms, a poll at
  // 139 ms keeps waiting and one at 140 ms flushes it as the ESC key.
  if (decoder_.Pending() && MonotonicMs() - last_byte_ms_ >= kEscWaitMs) {
    decoder_.Flush(decoded);
    for (const DecodedKey& key : decoded) {
      if (keys_.size() < kKeyBuffer) keys_.push_back(key);
    }
  }
  return !keys_.empty();
}

DecodedKey HostConsole::Take() {
  if (keys_.empty()) return {};
  DecodedKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void HostConsole::Paint(const VideoBuffer& video) {
  if (fd_ < 0) return;
  std::string bytes = painter_.Update(video);
  if (bytes.empty()) return;
  WriteFully(fd_, bytes);
  painted_ = true;
}

}  // namespace tallowick
