#include "platform/host_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/machine.h"

namespace tallowick {
namespace {

// A read chunk: what one poll takes from the connection at most.
constexpr size_t kChunk = 4096;
// How long a closing line may take to send what it still holds.
constexpr int kCloseFlushMs = 2000;

// Raw mode for a terminal: bytes pass both ways untouched, no echo, no signals;
// speed and framing (data bits, parity, stop bits) stay as they are.
void MakeRaw(struct termios& t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

bool HasModemLines(int fd) {
  int bits = 0;
  return ioctl(fd, TIOCMGET, &bits) == 0;
}

int ModemBits(int fd) {
  int bits = 0;
  return ioctl(fd, TIOCMGET, &bits) == 0 ? bits : 0;
}

// True when the far end has hung up: the connection reports a hang-up or an
// error without a read.
bool FarEndGone(int fd, bool socket) {
  struct pollfd p = {fd, static_cast<short>(socket ? POLLRDHUP : 0), 0};
  if (poll(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0;
}

bool Broken(int error) { return error != EAGAIN && error != EWOULDBLOCK && error != EINTR; }

// The errors that mean the far end is gone: the caller hung up, the
// connection was reset or timed out, a terminal's modem hung up.
bool HungUp(int error) {
  switch (error) {
    case EPIPE: case ECONNRESET: case ECONNABORTED: case ENOTCONN: case ESHUTDOWN:
    case ETIMEDOUT: case EHOSTUNREACH: case ENETUNREACH: case ENETDOWN: case ENETRESET:
    case EIO:
      return true;
    default:
      return false;
  }
}

// True when a call for events on the descriptor would not block now: poll()
// reports them, or a hang-up or an error, which the call then returns at once.
bool Ready(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  return poll(&p, 1, 0) > 0;
}

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// A descriptor of the door's own for the same file: a new open file
// description where the file can be opened again (a terminal or a pipe), so
// making it non-blocking leaves the BBS's descriptor as it was; a duplicate
// for a socket, which is only ever used with non-blocking calls. Where the
// file cannot be opened again (no /proc, as in a chroot), a duplicate too:
// it shares the BBS's blocking open file description, so shared is set and
// the line asks poll() before every read and write. -1, with the reason in
// problem, when there is no descriptor at all.
int OwnDescriptor(int fd, int flags, bool socket, bool& shared, std::string& problem) {
  shared = false;
  if (!socket) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int own = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) return own;
    shared = true;
  }
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) problem = Reason("cannot duplicate descriptor " + std::to_string(fd));
  return copy;
}

}  // namespace

void HostLine::Broke(const char* what) {
  if (alive_ && !HungUp(errno)) fault_ = Reason(std::string("cannot ") + what + " the caller");
  alive_ = false;
}

std::unique_ptr<HandedOverLine> HandedOverLine::Open(Machine& machine, HostClock& clock, int in_fd,
                                                     int out_fd, bool telnet, std::string& problem) {
  struct stat in_stat, out_stat;
  auto examine = [&problem](int fd, struct stat& st) {
    if (fstat(fd, &st) == 0) return true;
    problem = Reason("descriptor " + std::to_string(fd));
    return false;
  };
  if (!examine(in_fd, in_stat) || !examine(out_fd, out_stat)) return nullptr;
  std::unique_ptr<HandedOverLine> line(new HandedOverLine(machine, clock));
  line->socket_ = S_ISSOCK(in_stat.st_mode);
  line->telnet_ = telnet;
  line->in_ = OwnDescriptor(in_fd, O_RDONLY, line->socket_, line->shared_in_, problem);
  if (line->in_ < 0) return nullptr;
  line->out_ = OwnDescriptor(out_fd, O_WRONLY, S_ISSOCK(out_stat.st_mode), line->shared_out_, problem);
  if (line->out_ < 0) return nullptr;
  if (isatty(line->in_) && tcgetattr(line->in_, &line->saved_) == 0) {
    struct termios raw = line->saved_;
    MakeRaw(raw);
    tcsetattr(line->in_, TCSADRAIN, &raw);
    line->tty_ = line->in_;
    line->modem_lines_ = HasModemLines(line->in_);
  }
  return line;
}

HandedOverLine::~HandedOverLine() {
  // Whatever was gathered, or a short send left behind, still goes out, within a bound.
  WriteGathered();
  for (int waited = 0; alive_ && !outgoing_.empty() && waited < kCloseFlushMs; waited += 10) {
    struct pollfd p = {out_, POLLOUT, 0};
    if (poll(&p, 1, 10) > 0) {
      size_t n = SendRaw(reinterpret_cast<const uint8_t*>(outgoing_.data()), outgoing_.size());
      outgoing_.erase(0, n);
    }
  }
  if (tty_ >= 0) tcsetattr(tty_, TCSADRAIN, &saved_);
  if (in_ >= 0) close(in_);
  if (out_ >= 0 && out_ != in_) close(out_);
}

size_t HandedOverLine::Receive(uint8_t* buffer, size_t size) {
  wants_read_ = size > 0;
  const int64_t now = clock_.Now();
  WriteGatheredIfDue(now);
  if (pending_.empty() && quiet_until_ != 0 && now < quiet_until_) {
    machine_.NoteInputPoll(false);
    return 0;
  }
  quiet_until_ = 0;
  if (pending_.empty() && alive_ && size > 0) {
    uint8_t raw[kChunk];
    size_t want = std::min(size, kChunk);
    ssize_t n = ReadSome(raw, want);
    if (n > 0) {
      if (telnet_) {
        filter_.Input(raw, static_cast<size_t>(n), pending_);
      } else {
        pending_.assign(reinterpret_cast<const char*>(raw), static_cast<size_t>(n));
      }
    } else if (n == 0) {
      alive_ = false;  // the far end closed
    } else if (Broken(errno)) {
      Broke("read from");
    } else {
      quiet_until_ = now + kQuietNs;
    }
  }
  size_t got = std::min(size, pending_.size());
  std::copy_n(pending_.data(), got, buffer);
  pending_.erase(0, got);
  machine_.NoteInputPoll(got > 0);
  return got;
}

ssize_t HandedOverLine::ReadSome(uint8_t* buffer, size_t size) {
  if (socket_) return recv(in_, buffer, size, MSG_DONTWAIT);
  if (shared_in_ && !Ready(in_, POLLIN)) {
    errno = EAGAIN;
    return -1;
  }
  return read(in_, buffer, size);
}

size_t HandedOverLine::SendRaw(const uint8_t* data, size_t size) {
  if (shared_out_) {
    // A blocking descriptor takes no more than it has room for without
    // waiting: poll() tells there is room, and a pipe with room takes
    // PIPE_BUF bytes whole.
    if (!Ready(out_, POLLOUT)) return 0;
    size = std::min<size_t>(size, PIPE_BUF);
  }
  for (;;) {
    ssize_t n = socket_ ? send(out_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) : write(out_, data, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    if (Broken(errno)) {
      Broke("write to");  // bytes sent to a line nobody holds are lost, as on a modem
      return size;
    }
    return 0;
  }
}

size_t HandedOverLine::Send(const uint8_t* data, size_t size) {
  if (!alive_) {
    outgoing_.clear();
    gathered_ = 0;
    return size;
  }
  // A text left over from a short send goes first; nothing new is taken meanwhile.
  if (!outgoing_.empty()) {
    outgoing_.erase(0, SendRaw(reinterpret_cast<const uint8_t*>(outgoing_.data()), outgoing_.size()));
    wants_write_ = !outgoing_.empty();
    machine_.NotePoll(false);
    if (wants_write_) return 0;
  }
  if (!bursting_) {
    // Outside a burst every text goes at once.
    const uint8_t* coded = data;
    size_t length = size;
    if (telnet_ && std::memchr(data, TelnetFilter::IAC, size) != nullptr) {
      TelnetFilter::Output(data, size, outgoing_);
      coded = reinterpret_cast<const uint8_t*>(outgoing_.data());
      length = outgoing_.size();
    }
    size_t sent = SendRaw(coded, length);
    if (!alive_) sent = length;
    if (coded == data) {
      outgoing_.assign(reinterpret_cast<const char*>(data) + sent, length - sent);
    } else {
      outgoing_.erase(0, sent);
    }
    wants_write_ = !outgoing_.empty();
    machine_.NotePoll(true);
    return size;
  }
  // In a burst (a file sent in blocks of a few bytes) texts are gathered and
  // written together: once large, once a moment old, before the machine
  // waits (Flush) and when the burst ends.
  const int64_t now = clock_.Now();
  if (gathered_ == 0) gather_start_ns_ = now;
  if (!GatherSmall(data, size)) Gather(data, size);
  if (gathered_ >= kGatherBytes || now - gather_start_ns_ >= kQuietNs) WriteGathered();
  machine_.NotePoll(true);
  return size;
}

// Gathers a block of 8 to 16 bytes without byte 255 (the size a file is sent
// in) in two overlapping word moves; false, with nothing gathered, for any
// other text or when there is no room.
bool HandedOverLine::GatherSmall(const uint8_t* data, size_t size) {
  if (size < 8 || size > kSpare || gathered_ + kSpare > gather_.size()) return false;
  uint64_t head, tail;
  std::memcpy(&head, data, sizeof head);
  std::memcpy(&tail, data + size - 8, sizeof tail);
  // A word holds byte 255 when its complement holds a zero byte.
  auto has_iac = [](uint64_t word) {
    const uint64_t flipped = ~word;
    return ((flipped - 0x0101010101010101) & ~flipped & 0x8080808080808080) != 0;
  };
  if (telnet_ && (has_iac(head) || has_iac(tail))) return false;
  char* to = gather_.data() + gathered_;
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + size - 8, &tail, sizeof tail);
  gathered_ += size;
  return true;
}

// Gathers any text, telnet-coded (without byte 255 the coding is the text
// itself), making room for it.
void HandedOverLine::Gather(const uint8_t* data, size_t size) {
  std::string coded;
  if (telnet_ && std::memchr(data, TelnetFilter::IAC, size) != nullptr) {
    TelnetFilter::Output(data, size, coded);
    data = reinterpret_cast<const uint8_t*>(coded.data());
    size = coded.size();
  }
  if (gather_.size() < gathered_ + size + kSpare) {
    gather_.resize(std::max(gathered_ + size, kGatherBytes) + kSpare);
  }
  std::memcpy(gather_.data() + gathered_, data, size);
  gathered_ += size;
}

bool HandedOverLine::AskTerminal() {
  if (!telnet_) return false;
  SendCommand(TelnetFilter::AskTerminal());
  return true;
}

void HandedOverLine::AskNextTerminalName() {
  if (telnet_) SendCommand(TelnetFilter::AskNextName());
}

void HandedOverLine::SendCommand(const std::string& command) {
  if (!alive_) return;
  WriteGathered();
  outgoing_ += command;
  outgoing_.erase(0, SendRaw(reinterpret_cast<const uint8_t*>(outgoing_.data()), outgoing_.size()));
  wants_write_ = !outgoing_.empty();
}

void HandedOverLine::Burst(bool on) {
  bursting_ = on;
  if (!on) WriteGathered();
}

// Writes what was gathered; what the line does not take waits as a leftover.
void HandedOverLine::WriteGathered() {
  if (gathered_ == 0) return;
  size_t sent = SendRaw(reinterpret_cast<const uint8_t*>(gather_.data()), gathered_);
  if (!alive_) sent = gathered_;
  outgoing_.assign(gather_.data() + sent, gathered_ - sent);
  gathered_ = 0;
  wants_write_ = !outgoing_.empty();
}

void HandedOverLine::Flush() { WriteGathered(); }

// Writes what was gathered once it has waited its moment.
void HandedOverLine::WriteGatheredIfDue(int64_t now) {
  if (gathered_ != 0 && now - gather_start_ns_ >= kQuietNs) WriteGathered();
}

bool HandedOverLine::CarrierDetect() {
  const int64_t now = clock_.Now();
  WriteGatheredIfDue(now);
  if (modem_lines_) return (ModemBits(in_) & TIOCM_CAR) != 0;
  if (!alive_) return false;
  if (now < carrier_until_) return true;
  if (FarEndGone(in_, socket_)) {
    alive_ = false;
  } else {
    carrier_until_ = now + kQuietNs;
  }
  return alive_;
}

bool HandedOverLine::KnownQuiet() {
  if (modem_lines_ || !alive_ || !pending_.empty()) return false;
  const int64_t now = clock_.Now();
  WriteGatheredIfDue(now);
  if (now >= quiet_until_ || now >= carrier_until_) return false;
  wants_read_ = true;
  return true;
}

void HandedOverLine::AfterWait(short revents) {
  if (revents != 0) {
    // Something happened: the next polls look again.
    quiet_until_ = carrier_until_ = 0;
    return;
  }
  // The wait asked for input and a hang-up and saw neither.
  int64_t until = clock_.Fresh() + kQuietNs;
  quiet_until_ = until;
  if (!modem_lines_) carrier_until_ = until;
}

void HandedOverLine::SetDtr(bool on) {
  if (modem_lines_) {
    int bit = TIOCM_DTR;
    ioctl(in_, on ? TIOCMBIS : TIOCMBIC, &bit);
  } else if (!on && socket_) {
    // Hanging up a socket: what the door sent goes first, then the connection
    // is shut down for the caller.
    WriteGathered();
    shutdown(in_, SHUT_RDWR);
    outgoing_.clear();
    alive_ = false;
  }
}

uint8_t HandedOverLine::ModemStatus() {
  return 0x30 | (CarrierDetect() ? 0x80 : 0);
}

std::unique_ptr<DeviceLine> DeviceLine::Open(Machine& machine, const std::string& path,
                                             int handshake, std::string& problem) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = Reason("cannot open " + path);
    return nullptr;
  }
  struct termios saved;
  if (tcgetattr(fd, &saved) != 0) {
    problem = Reason(path + " is not a serial device");
    close(fd);
    return nullptr;
  }
  std::unique_ptr<DeviceLine> line(new DeviceLine(machine));
  line->fd_ = fd;
  line->saved_ = saved;
  struct termios raw = saved;
  MakeRaw(raw);
  raw.c_cflag |= CLOCAL;   // carrier is watched through the modem lines, not by the driver
  raw.c_cflag &= ~HUPCL;   // the door's close never hangs up the modem
  if (handshake & 2) {
    raw.c_cflag |= CRTSCTS;
  } else {
    raw.c_cflag &= ~CRTSCTS;
  }
  tcsetattr(fd, TCSANOW, &raw);
  line->modem_lines_ = HasModemLines(fd);
  return line;
}

DeviceLine::~DeviceLine() {
  if (fd_ < 0) return;
  // The device's own settings come back, but a close must not drop DTR: the
  // modem stays on line for the BBS unless the door hung up.
  struct termios restore = saved_;
  restore.c_cflag &= ~HUPCL;
  tcsetattr(fd_, TCSADRAIN, &restore);
  close(fd_);
}

size_t DeviceLine::Receive(uint8_t* buffer, size_t size) {
  wants_read_ = size > 0;
  ssize_t n = alive_ && size > 0 ? read(fd_, buffer, size) : 0;
  if (n == 0 && alive_ && size > 0) alive_ = false;  // end of file: the far end closed
  if (n < 0 && Broken(errno)) Broke("read from");
  machine_.NoteInputPoll(n > 0);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t DeviceLine::Send(const uint8_t* data, size_t size) {
  if (!alive_) return size;
  for (;;) {
    ssize_t n = write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && Broken(errno)) {
      Broke("write to");
      return size;
    }
    size_t sent = n > 0 ? static_cast<size_t>(n) : 0;
    wants_write_ = sent < size;
    machine_.NotePoll(sent > 0);
    return sent;
  }
}

bool DeviceLine::CarrierDetect() {
  if (modem_lines_) return (ModemBits(fd_) & TIOCM_CAR) != 0;
  if (alive_ && FarEndGone(fd_, false)) alive_ = false;
  return alive_;
}

bool DeviceLine::ClearToSend() { return !modem_lines_ || (ModemBits(fd_) & TIOCM_CTS) != 0; }

void DeviceLine::SetModemLine(int bit, bool on) {
  if (modem_lines_) ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void DeviceLine::SetDtr(bool on) { SetModemLine(TIOCM_DTR, on); }

void DeviceLine::SetRts(bool on) { SetModemLine(TIOCM_RTS, on); }

void DeviceLine::SetBreak(bool on) { ioctl(fd_, on ? TIOCSBRK : TIOCCBRK, 0); }

uint8_t DeviceLine::ModemStatus() {
  if (!modem_lines_) return 0x30 | (CarrierDetect() ? 0x80 : 0);
  int bits = ModemBits(fd_);
  return ((bits & TIOCM_CTS) ? 0x10 : 0) | ((bits & TIOCM_DSR) ? 0x20 : 0) |
         ((bits & TIOCM_RI) ? 0x40 : 0) | ((bits & TIOCM_CAR) ? 0x80 : 0);
}

}  // namespace tallowick
