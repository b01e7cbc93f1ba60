/*
 * Plays a whole PC for tests: an in-memory file system whose readers and shared files count
 * themselves open while alive, a line whose far end is the test's SimCaller, a BIOS key queue, and
 * a tick clock that runs scheduled actions. MemorySharedFile works directly on MemoryFileSystem's
 * maps as its friend, so every open of a path sees the same bytes and the same lock table. The
 * door's waits move the clock tick by tick, and a due action (a key, a byte, a hang-up) ends the
 * wait at its tick. Console lines are typed onto the video buffer as a teletype would.
 */
#include "platform/sim_machine.h"

#include <algorithm>
#include <stdexcept>

namespace tallowick {
namespace {

// The BIOS keyboard buffer holds 15 keys; further keys are lost.
constexpr size_t kKeyBufferSize = 15;

// Paths reaching here are normalized and start with '/', so a slash is always found: "/a/b" gives
// "/a", "/a" gives "/", and "/" gives "/" again.
std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

class MemoryReader : public FileReader {
 public:
  // The reader keeps its own copy of the bytes, so later changes to the file do not reach it; the
  // shared counter it bumps here and drops in the destructor is what OpenCount reports.
  MemoryReader(const std::string& contents, std::shared_ptr<int> open_count)
      : contents_(contents), open_count_(std::move(open_count)) {
    ++*open_count_;
  }
  ~MemoryReader() override { --*open_count_; }
  long Read(uint8_t* buffer, size_t size) override {
    // position_ never passes the end, so at end of file n is 0 and Read returns 0.
    size_t n = std::min(size, contents_.size() - position_);
    std::copy_n(contents_.data() + position_, n, buffer);
    position_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string contents_;
  size_t position_ = 0;
  std::shared_ptr<int> open_count_;
};

// The simulated line: the far end is the test's SimCaller.
class SimLine : public Line {
 public:
  // Open and Opens let a test see whether the door holds the line now and how often it opened one;
  // destruction clears Open.
  SimLine(SimCaller& caller, Machine& machine) : caller_(caller), machine_(machine) {
    caller_.Open = true;
    ++caller_.Opens;
  }
  ~SimLine() override { caller_.Open = false; }
  size_t Receive(uint8_t* buffer, size_t size) override {
    size_t n = std::min(size, caller_.ToDoor.size());
    std::copy_n(caller_.ToDoor.begin(), n, buffer);
    caller_.ToDoor.erase(caller_.ToDoor.begin(), caller_.ToDoor.begin() + n);
    machine_.NotePoll(n > 0);
    return n;
  }
  size_t Send(const uint8_t* data, size_t size) override {
    // SendRoom SIZE_MAX means no limit and is never counted down; with room 3 and 5 bytes offered,
    // 3 are sent, room drops to 0 and later sends take nothing.
    size_t n = std::min(size, caller_.SendRoom);
    caller_.FromDoor.append(reinterpret_cast<const char*>(data), n);
    if (caller_.SendRoom != SIZE_MAX) caller_.SendRoom -= n;
    machine_.NotePoll(n > 0);
    return n;
  }
  bool CarrierDetect() override { return caller_.Carrier; }
  bool ClearToSend() override { return caller_.Cts; }
  void SetDtr(bool on) override { caller_.Dtr = on; }
  void SetRts(bool on) override { caller_.Rts = on; }
  void SetBreak(bool on) override { caller_.Break = on; }
  uint8_t ModemStatus() override {
    // Bit 0x20 is always set; 0x10 follows Cts and 0x80 follows Carrier.
    return (caller_.Cts ? 0x10 : 0) | 0x20 | (caller_.Carrier ? 0x80 : 0);
  }
  std::string Fault() const override { return caller_.Fault; }
  bool AskTerminal() override {
    if (!caller_.Telnet) return false;
    // A caller that does not answer leaves the report at its defaults; a type is refused when no
    // names are given.
    if (caller_.TelnetAnswers) {
      report_.Columns = caller_.Columns;
      report_.Rows = caller_.Rows;
      report_.TypeRefused = caller_.TerminalNames.empty();
    }
    AskNextTerminalName();
    return true;
  }
  void AskNextTerminalName() override {
    const std::vector<std::string>& names = caller_.TerminalNames;
    // Every ask is counted, answered or not; the answer is the name at that count, held at the
    // last: with {"ANSI", "VT100"}, asks 0, 1, 2 give ANSI, VT100, VT100.
    int asked = caller_.NamesAsked++;
    if (!caller_.TelnetAnswers || names.empty()) return;
    report_.Names.push_back(names[std::min<size_t>(static_cast<size_t>(asked), names.size() - 1)]);
  }
  const TerminalReport* Terminal() const override { return caller_.Telnet ? &report_ : nullptr; }

 private:
  SimCaller& caller_;
  TerminalReport report_;
  Machine& machine_;
};

}  // namespace

// "a/./b/." becomes "/a/./b/.", then "/a/b/." once "/./" loses its "/.", then "/a/b"; "" and "/."
// become "/", and trailing slashes go.
std::string MemoryFileSystem::Normalize(const std::string& path) {
  std::string out = path.empty() || path[0] != '/' ? "/" + path : path;
  // "/./x" and "x/." name the same place as "/x".
  for (size_t at; (at = out.find("/./")) != std::string::npos;) out.erase(at, 2);
  if (out.size() > 2 && out.ends_with("/.")) out.resize(out.size() - 2);
  if (out == "/.") out = "/";
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

void MemoryFileSystem::AddDirectory(const std::string& path) {
  // Adds each missing directory up the path and stops at the first one already there; "/" is
  // always present, so the loop ends there at the latest.
  for (std::string dir = Normalize(path); directories_.emplace(dir, true).second;) {
    dir = Parent(dir);
  }
}

void MemoryFileSystem::AddFile(const std::string& path, std::string contents) {
  std::string name = Normalize(path);
  AddDirectory(Parent(name));
  // Adding an existing file replaces its bytes.
  files_[name] = std::move(contents);
}

void MemoryFileSystem::MakeUnreadable(const std::string& path) { unreadable_[Normalize(path)] = true; }

EntryKind MemoryFileSystem::Kind(const std::string& path) {
  std::string name = Normalize(path);
  // A path that is both a file and a directory counts as a file.
  if (files_.count(name)) return EntryKind::File;
  if (directories_.count(name)) return EntryKind::Directory;
  return EntryKind::Missing;
}

bool MemoryFileSystem::List(const std::string& directory, std::vector<DirEntry>& entries) {
  std::string dir = Normalize(directory);
  if (!directories_.count(dir)) return false;
  // Entries are appended, not cleared: the files directly under dir first, then its
  // subdirectories, each in path order. Lock files made by OpenSharedFile show up here as files.
  for (const auto& [name, contents] : files_) {
    if (name != "/" && Parent(name) == dir) entries.push_back({name.substr(name.rfind('/') + 1), EntryKind::File});
  }
  for (const auto& [name, present] : directories_) {
    if (name != "/" && Parent(name) == dir) {
      entries.push_back({name.substr(name.rfind('/') + 1), EntryKind::Directory});
    }
  }
  return true;
}

std::unique_ptr<FileReader> MemoryFileSystem::OpenRead(const std::string& path) {
  std::string name = Normalize(path);
  auto file = files_.find(name);
  // A path marked unreadable is only refused when the file exists; a missing file also gives null.
  if (file == files_.end() || unreadable_.count(name)) return nullptr;
  return std::make_unique<MemoryReader>(file->second, open_count_);
}

// A shared file in memory: the data is the file system's entry for it, the
// locks are kept there by lock file, each open with an owner number of its own.
class MemorySharedFile : public SharedFile {
 public:
  // Owners start at 1 and each open takes a new number, so two opens of one path lock as two
  // nodes.
  MemorySharedFile(MemoryFileSystem& files, std::string path, std::shared_ptr<int> open_count)
      : files_(files),
        path_(std::move(path)),
        lock_file_(path_ + ".lock"),
        owner_(++files.next_owner_),
        open_count_(std::move(open_count)) {
    ++*open_count_;
  }
  ~MemorySharedFile() override {
    // Closing releases everything this open holds, from byte 0 to the end.
    files_.DropLocks(lock_file_, owner_, 0, UINT64_MAX);
    --*open_count_;
  }

  LockAttempt TryLock(uint64_t start, uint64_t length, LockMode mode) override {
    // Every try is counted, including ones that fail on a bad range.
    ++files_.lock_tries_;
    uint64_t end = 0;
    if (!End(start, length, end)) return LockAttempt::Failed;
    for (const MemoryFileSystem::HeldLock& held : files_.locks_[lock_file_]) {
      // Ranges are half-open: [0, 10) and [10, 20) do not overlap. Only another open's overlapping
      // lock can block, and two shared locks never do.
      bool overlap = held.Start < end && start < held.End;
      bool shared = mode == LockMode::Shared && held.Mode == LockMode::Shared;
      if (held.Owner != owner_ && overlap && !shared) return LockAttempt::Busy;
    }
    // This open's own locks in the range are replaced, so locking the same bytes again changes
    // their mode.
    files_.DropLocks(lock_file_, owner_, start, end);
    files_.locks_[lock_file_].push_back({owner_, start, end, mode});
    return LockAttempt::Had;
  }

  bool Unlock(uint64_t start, uint64_t length) override {
    uint64_t end = 0;
    if (!End(start, length, end)) return false;
    files_.DropLocks(lock_file_, owner_, start, end);
    return true;
  }

  std::optional<std::string> ReadAll() override {
    // The file is looked up on each call, so one open sees what another open's Replace wrote;
    // problem_ stays at the last failure.
    auto file = files_.files_.find(path_);
    if (file == files_.files_.end()) {
      problem_ = "cannot open it: No such file or directory";
      return std::nullopt;
    }
    if (files_.unreadable_.count(path_)) {
      problem_ = "cannot open it: Permission denied";
      return std::nullopt;
    }
    return file->second;
  }

  bool Replace(std::string_view contents) override {
    // A reason set by FailReplace makes every replacement of that path fail and leaves the old
    // bytes.
    auto failing = files_.failing_replace_.find(path_);
    if (failing != files_.failing_replace_.end()) {
      problem_ = "cannot write the temporary file: " + failing->second;
      return false;
    }
    files_.files_[path_] = std::string(contents);
    return true;
  }

  std::string Problem() const override { return problem_; }

 private:
  // The end of a range, as the host takes it: length 0 has none.
  bool End(uint64_t start, uint64_t length, uint64_t& end) {
    // Length 0 reaches to the last byte; start UINT64_MAX - 1 with length 2 would pass the end and
    // fails with a problem.
    if (length == 0) {
      end = UINT64_MAX;
    } else if (length > UINT64_MAX - start) {
      problem_ = "the lock's range is too large";
      return false;
    } else {
      end = start + length;
    }
    return true;
  }

  MemoryFileSystem& files_;
  std::string path_, lock_file_;
  int owner_;
  std::shared_ptr<int> open_count_;
  std::string problem_;
};

void MemoryFileSystem::FailReplace(const std::string& path, std::string reason) {
  failing_replace_[Normalize(path)] = std::move(reason);
}

void MemoryFileSystem::DropLocks(const std::string& lock_file, int owner, uint64_t start,
                                 uint64_t end) {
  std::vector<HeldLock>& held = locks_[lock_file];
  std::vector<HeldLock> kept;
  for (const HeldLock& lock : held) {
    // Locks of other owners, and this owner's locks outside the range, stay whole.
    if (lock.Owner != owner || lock.End <= start || end <= lock.Start) {
      kept.push_back(lock);
      continue;
    }
    // What lies outside the range stays locked.
    if (lock.Start < start) kept.push_back({owner, lock.Start, start, lock.Mode});
    if (end < lock.End) kept.push_back({owner, end, lock.End, lock.Mode});
  }
  held = std::move(kept);
}

std::unique_ptr<SharedFile> MemoryFileSystem::OpenSharedFile(const std::string& path,
                                                             std::string& problem) {
  std::string name = Normalize(path);
  // A directory, or a path whose parent directory is missing, cannot be opened.
  if (directories_.count(name)) {
    problem = "Is a directory";
    return nullptr;
  }
  if (!directories_.count(Parent(name))) {
    problem = "No such file or directory";
    return nullptr;
  }
  // emplace leaves existing bytes alone; a new file and its lock file start empty.
  files_.emplace(name, std::string());
  files_.emplace(name + ".lock", std::string());
  return std::make_unique<MemorySharedFile>(*this, name, open_count_);
}

SimMachine::SimMachine() = default;

void SimMachine::AdvanceTicks(uint32_t ticks) {
  for (uint32_t i = 0; i < ticks; ++i) AdvanceTick();
}

bool SimMachine::AdvanceTick() {
  // ticks_ wraps at midnight but elapsed_ does not, and actions are due by elapsed_, so a schedule
  // survives the wrap.
  SetTicks(ticks_ + 1);
  ++elapsed_;
  // Actions may schedule more actions: take the due ones out first.
  std::vector<std::function<void()>> due;
  for (auto it = scheduled_.begin(); it != scheduled_.end();) {
    if (it->Due <= elapsed_) {
      due.push_back(std::move(it->Action));
      it = scheduled_.erase(it);
    } else {
      ++it;
    }
  }
  // An action scheduled by another, even with no delay, is not in due and runs at the next tick.
  for (auto& action : due) action();
  return !due.empty();
}

void SimMachine::After(uint32_t ticks, std::function<void()> action) {
  // After(0) is not due until the next tick, since the tick's count is compared after it moves on.
  scheduled_.push_back({elapsed_ + ticks, std::move(action)});
}

void SimMachine::WaitForEvent() {
  ++IdleWaits;
  // As the host waits: a tick; for input, until ticks / 18 moves on, or until
  // the tick before which the door's clock work has nothing due, when it told
  // one. A scheduled action (a key, a byte, a hang-up) ends the wait at its tick.
  const uint32_t start = ticks_;
  uint32_t until = start + 1;
  if (WaitingForInput()) {
    ++InputWaits;
    // Starting at tick 40 the wait for input runs to tick 54, the next multiple of 18; a quiet
    // tick further on stretches it.
    until = (start / 18 + 1) * 18;
    std::optional<uint32_t> quiet = QuietUntilTick();
    if (SleepThroughClockWork && quiet && *quiet > until) until = *quiet;
  }
  do {
    // idle_ticks_ adds up over all waits, so a door that never stops waiting fails the test once
    // the limit is passed.
    if (++idle_ticks_ > IdleTickLimit) throw std::runtime_error("the simulated door waited too long");
    if (AdvanceTick()) break;
  } while (ticks_ > start && ticks_ < until);
}

std::optional<std::string> SimMachine::Environment(const std::string& name) {
  auto found = Env.find(name);
  if (found == Env.end()) return std::nullopt;
  return found->second;
}

void SimMachine::Answer(uint8_t number, Registers& regs) {
  // The registers are logged as they were before the handler answers.
  Interrupts.push_back({number, regs});
  InterruptHandler(number, regs);
}

uint8_t SimMachine::BiosDataByte(uint16_t offset) {
  auto found = BiosData.find(offset);
  // Offsets the test never set read 0.
  return found == BiosData.end() ? 0 : found->second;
}

void SimMachine::PushKey(uint8_t ch, uint8_t scan, bool alt) {
  // Once 15 keys wait, new ones are dropped.
  if (keys_.size() < kKeyBufferSize) keys_.push_back({{ch, scan}, alt});
}

KeyStroke SimMachine::ReadKey() {
  // With no key waiting a default KeyStroke is returned.
  if (keys_.empty()) return {};
  KeyStroke key = keys_.front().Key;
  keys_.pop_front();
  return key;
}

uint8_t SimMachine::ShiftFlags() {
  // Alt is reported for the key at the front, the one ReadKey gives next.
  return !keys_.empty() && keys_.front().Alt ? kAltHeld : 0;
}

std::unique_ptr<Line> SimMachine::OpenLine(const LineRequest& request) {
  LineRequests.push_back(request);
  if (!LineAvailable) return nullptr;
  return std::make_unique<SimLine>(Caller, *this);
}

void SimMachine::RunShell(const std::string& command, bool on_console) {
  Shells.push_back({command, on_console});
  // DuringShell runs before RunShell returns, so whatever it does happens while the door is in its
  // shell.
  if (DuringShell) DuringShell();
}

void SimMachine::ConsoleClear() {
  ++ConsoleClears;
  ConsoleLines.clear();
  video_.Clear(0x07);
  video_.CursorRow = video_.CursorColumn = 1;
}

void SimMachine::ConsoleWriteLine(std::string_view text) {
  ConsoleLines.emplace_back(text);
  // A teletype on the video buffer: the line at the cursor, then a new line.
  if (video_.CursorRow > VideoBuffer::Rows) {
    video_.ScrollUp(1, 1, VideoBuffer::Rows, VideoBuffer::Columns, 1, 0x07);
    video_.CursorRow = VideoBuffer::Rows;
  }
  // Lines longer than 80 columns are cut.
  video_.WriteCells(video_.CursorRow, 1, text.substr(0, VideoBuffer::Columns), 0x07);
  ++video_.CursorRow;
  video_.CursorColumn = 1;
}

// The exit unwinds the door's stack as an exception; the test's catch reads the code.
void SimMachine::EndNow(int code) { throw DoorExit{code}; }

}  // namespace tallowick
