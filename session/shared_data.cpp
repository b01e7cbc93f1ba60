#include "session/shared_data.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "input/clock.h"
#include "input/watchdogs.h"
#include "platform/dos_files.h"
#include "session/door.h"

namespace tallowick {

// The lock file's bytes: byte 0 is held by a node while it puts the file
// together for WriteRecord; record n is the record size's bytes from
// 1 + n x size. The whole-file lock is every byte from 0 on, so it excludes
// every record's lock and every write.
namespace {

constexpr uint64_t kWritingByte = 0;
constexpr uint64_t kFirstRecordByte = 1;

struct Range {
  uint64_t Start = 0, Length = 0;  // length 0: without end

  uint64_t End() const { return Length == 0 ? UINT64_MAX : Start + Length; }
  bool Overlaps(const Range& other) const { return Start < other.End() && other.Start < End(); }
  bool Covers(const Range& other) const { return Start <= other.Start && other.End() <= End(); }
};

constexpr Range kWholeFile{0, 0};

}  // namespace

struct SharedDataState {
  struct Held {
    Range Bytes;
    LockMode Mode;
  };
  std::unique_ptr<SharedFile> File;
  std::string Path;
  size_t RecordSize = 0;
  std::vector<Held> Locks;  // what this SharedData holds, none overlapping

  [[noreturn]] void Fail(SharedDataError::Reason reason, const std::string& what) const {
    throw SharedDataError(reason, Path, what);
  }

  bool HoldsExclusive(const Range& bytes) const {
    return std::any_of(Locks.begin(), Locks.end(), [&](const Held& held) {
      return held.Mode == LockMode::Exclusive && held.Bytes.Covers(bytes);
    });
  }

  // The lock file's bytes of a record.
  Range RecordBytes(uint64_t index) const {
    if (RecordSize == 0) {
      Fail(SharedDataError::Reason::NotAllowed, "it was opened without a record size");
    }
    // Every byte of the record must lie within a file offset of the host.
    if (index >= (uint64_t{INT64_MAX} - kFirstRecordByte) / RecordSize) {
      Fail(SharedDataError::Reason::NotAllowed,
           "record " + std::to_string(index) + " is out of range");
    }
    return {kFirstRecordByte + index * RecordSize, RecordSize};
  }

  // Tries for a lock every tick until had or the time-out has passed. Each
  // pass keeps the door alive as a key wait does: the sysop's keys and the
  // carrier, then the status clock and the time limit once the door is open.
  void Wait(Door& door, const Range& bytes, LockMode mode, int32_t timeout_ticks,
            const std::string& what) {
    const int64_t timeout = std::max<int32_t>(timeout_ticks, 0);
    int64_t waited = 0;
    // The clock is read only once a try failed: a lock had at once is no
    // poll of the clock for the machine, which waits for the next tick after
    // a run of polls that found nothing new.
    std::optional<uint32_t> last;
    for (;;) {
      switch (File->TryLock(bytes.Start, bytes.Length, mode)) {
        case LockAttempt::Had:
          return;
        case LockAttempt::Failed:
          Fail(SharedDataError::Reason::LockFailed, "cannot lock " + what + ": " + File->Problem());
        case LockAttempt::Busy:
          break;
      }
      if (!last) last = TickCount(door);
      if (waited >= timeout) {
        Fail(SharedDataError::Reason::TimedOut,
             "could not lock " + what + ": another node held it for " + std::to_string(waited) +
                 " ticks (" + std::to_string((waited * 10 + 91) / 182) + " seconds)");
      }
      CheckSysopKeysAndCarrier(door);
      if (door.StatusRefresh != nullptr) door.StatusRefresh(door, 0);
      WaitTicks(door, 1);
      // Counted on the clock, so a chat or a shell during the wait counts
      // too; the counter starts again at midnight.
      uint32_t now = TickCount(door);
      waited += (now + kTicksPerDay - *last) % kTicksPerDay;
      last = now;
    }
  }

  // Waits for a lock (Wait) and keeps it in a SharedLock. A lock of this
  // open over bytes it already holds would change that lock instead of
  // waiting for it, and releasing either would release both: refused.
  static SharedLock Take(Door& door, const std::shared_ptr<SharedDataState>& state, Range bytes,
                         LockMode mode, int32_t timeout_ticks, const std::string& what) {
    for (const Held& held : state->Locks) {
      if (held.Bytes.Overlaps(bytes)) {
        state->Fail(SharedDataError::Reason::NotAllowed,
                    "this SharedData already holds a lock over " + what);
      }
    }
    state->Wait(door, bytes, mode, timeout_ticks, what);
    state->Locks.push_back({bytes, mode});
    return SharedLock(state, bytes.Start, bytes.Length, mode);
  }
};

SharedDataError::SharedDataError(Reason reason, const std::string& path, const std::string& what)
    : std::runtime_error(path + ": " + what), reason_(reason), path_(path) {}

SharedLock::SharedLock(SharedLock&& other) noexcept
    : state_(std::move(other.state_)),
      start_(other.start_),
      length_(other.length_),
      mode_(other.mode_) {}

SharedLock& SharedLock::operator=(SharedLock&& other) noexcept {
  if (this != &other) {
    Release();
    state_ = std::move(other.state_);
    start_ = other.start_;
    length_ = other.length_;
    mode_ = other.mode_;
  }
  return *this;
}

void SharedLock::Release() {
  if (state_ == nullptr) return;
  // Releasing a lock the open file holds cannot fail but for a file that
  // is no longer open, whose locks are gone anyway.
  state_->File->Unlock(start_, length_);
  auto& locks = state_->Locks;
  auto held = std::find_if(locks.begin(), locks.end(), [&](const SharedDataState::Held& lock) {
    return lock.Bytes.Start == start_ && lock.Bytes.Length == length_;
  });
  if (held != locks.end()) locks.erase(held);
  state_.reset();
}

SharedData::SharedData(Door& door, const std::string& dos_path, size_t record_size) {
  FileSystem& files = door.machine.Files();
  std::optional<std::string> path = ResolveNewPath(files, dos_path);
  if (!path) {
    throw SharedDataError(SharedDataError::Reason::CannotOpen, dos_path,
                          "no folder found for it, or it names no file");
  }
  std::string problem;
  std::unique_ptr<SharedFile> file = files.OpenSharedFile(*path, problem);
  if (file == nullptr) {
    throw SharedDataError(SharedDataError::Reason::CannotOpen, *path,
                          "cannot open or create it: " + problem);
  }
  state_ = std::make_shared<SharedDataState>();
  state_->File = std::move(file);
  state_->Path = *path;
  state_->RecordSize = record_size;
}

const std::string& SharedData::Path() const {
  return state_->Path;
}

size_t SharedData::RecordSize() const {
  return state_->RecordSize;
}

SharedLock SharedData::LockAll(Door& door, LockMode mode, int32_t timeout_ticks) {
  return SharedDataState::Take(door, state_, kWholeFile, mode, timeout_ticks, "the whole file");
}

SharedLock SharedData::LockRecord(Door& door, uint64_t index, LockMode mode,
                                  int32_t timeout_ticks) {
  return SharedDataState::Take(door, state_, state_->RecordBytes(index), mode, timeout_ticks,
                               "record " + std::to_string(index));
}

std::string SharedData::Read() {
  SharedDataState& s = *state_;
  std::optional<std::string> contents = s.File->ReadAll();
  if (!contents) s.Fail(SharedDataError::Reason::ReadFailed, s.File->Problem());
  if (s.RecordSize != 0 && contents->size() % s.RecordSize != 0) {
    s.Fail(SharedDataError::Reason::Damaged, "damaged: " + std::to_string(contents->size()) +
                                                 " bytes are not a whole number of " +
                                                 std::to_string(s.RecordSize) + "-byte records");
  }
  return std::move(*contents);
}

void SharedData::Replace(std::string_view contents) {
  SharedDataState& s = *state_;
  if (!s.HoldsExclusive(kWholeFile)) {
    s.Fail(SharedDataError::Reason::NotAllowed,
           "replacing it needs this SharedData's exclusive lock on the whole file");
  }
  if (s.RecordSize != 0 && contents.size() % s.RecordSize != 0) {
    s.Fail(SharedDataError::Reason::NotAllowed,
           "new contents of " + std::to_string(contents.size()) + " bytes are not whole " +
               std::to_string(s.RecordSize) + "-byte records");
  }
  if (!s.File->Replace(contents)) s.Fail(SharedDataError::Reason::WriteFailed, s.File->Problem());
}

uint64_t SharedData::RecordCount() {
  if (state_->RecordSize == 0) {
    state_->Fail(SharedDataError::Reason::NotAllowed, "it was opened without a record size");
  }
  return Read().size() / state_->RecordSize;
}

std::optional<std::string> SharedData::ReadRecord(uint64_t index) {
  state_->RecordBytes(index);  // a record size, and a record number in range
  std::string contents = Read();
  size_t size = state_->RecordSize;
  if (index >= contents.size() / size) return std::nullopt;
  return contents.substr(index * size, size);
}

void SharedData::WriteRecord(Door& door, uint64_t index, std::string_view record,
                             int32_t timeout_ticks) {
  SharedDataState& s = *state_;
  Range bytes = s.RecordBytes(index);
  std::string name = "record " + std::to_string(index);
  if (record.size() != s.RecordSize) {
    s.Fail(SharedDataError::Reason::NotAllowed, name + " of " + std::to_string(record.size()) +
                                                    " bytes written as a " +
                                                    std::to_string(s.RecordSize) + "-byte record");
  }
  if (!s.HoldsExclusive(bytes)) {
    s.Fail(SharedDataError::Reason::NotAllowed,
           "writing " + name + " needs an exclusive lock over it");
  }
  // Nodes that hold different records may write at once; each puts the whole
  // file together from the latest contents, so they take turns for that.
  // The whole-file lock already keeps every other writer out.
  SharedLock writing;
  if (!s.HoldsExclusive(kWholeFile)) {
    writing = SharedDataState::Take(door, state_, {kWritingByte, 1}, LockMode::Exclusive,
                                    timeout_ticks, "the file for a write");
  }
  std::string contents = Read();
  size_t at = index * s.RecordSize;
  if (contents.size() < at + s.RecordSize) contents.resize(at + s.RecordSize, '\0');
  contents.replace(at, s.RecordSize, record);
  if (!s.File->Replace(contents)) s.Fail(SharedDataError::Reason::WriteFailed, s.File->Problem());
}

}  // namespace tallowick
