// Data files that every node of a door (every running copy, one per caller)
// reads and writes at once: a score list, a game's shared world.
//
//   SharedData scores(door, "SCORES.DAT");          // opens or creates
//   {
//     SharedLock lock = scores.LockAll(door, LockMode::Exclusive);
//     std::string all = scores.Read();
//     scores.Replace(all + entry);                  // at once, never torn
//   }                                               // unlocked here
//
//   SharedData players(door, "PLAYERS.DAT", 64);    // records of 64 bytes
//   SharedLock mine = players.LockRecord(door, 7, LockMode::Exclusive);
//   std::optional<std::string> me = players.ReadRecord(7);
//   players.WriteRecord(door, 7, changed);
//
// Locks. A lock is a byte range of a companion lock file, "<name>.lock"
// beside the data (created 0644 with it), never of the data file: every
// write replaces the data file by a rename, so the data's file changes with
// each write and a lock on it would guard nothing. The whole-file lock covers
// every record's bytes; a record's lock covers that record only, so two
// nodes lock different records at once. Locks belong to the SharedData that
// took them (two in one program exclude each other as two nodes do) and end
// with their SharedLock, or with the program however it ends: the operating
// system drops them even when a node is killed.
//
// Waiting. A lock that another node holds is tried again every tick until
// the time-out (ten seconds unless told otherwise). Between tries the door
// stays alive as in a wait for a key: the sysop's hot keys and the carrier
// are watched (CheckSysopKeysAndCarrier) and, once the door is open, the
// status clock and the time limit (its status refresh). So a wait for a lock
// may run chat or a shell, or end the door; its locks are then released as
// the stack unwinds.
//
// Writing. Replace and WriteRecord write the whole new contents to a
// temporary file beside the data and rename it over the data file: a reader
// sees the old contents or the new, never a mix, and a node killed while
// writing leaves the old contents. Replace needs this SharedData's exclusive
// whole-file lock; WriteRecord needs an exclusive lock over its record (the
// record's, or the whole file's) and holds a short lock of its own while it
// puts the file together, so that nodes writing different records at once
// lose none of each other's changes.
//
// Errors. Everything that goes wrong throws SharedDataError, whose message
// names the file and what is wrong: the file cannot be opened, read or
// written; a lock was not had within its time-out; the file is damaged (not
// a whole number of records); or the program asked for something the locks
// it holds do not allow. Nothing fails silently. A door that does not catch
// it should: FatalError(door, error.what()) tells the sysop and ends the door.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tallowick {

struct Door;

// Ten seconds, the time-out of a lock wait unless the door gives one.
constexpr int32_t kDefaultLockTicks = 182;

// A number of seconds in ticks (18.2 a second), for a lock's time-out.
constexpr int32_t SecondsToTicks(int32_t seconds) {
  return seconds * 182 / 10;
}

class SharedDataError : public std::runtime_error {
 public:
  enum class Reason {
    CannotOpen,  // the file or its lock file cannot be opened or created
    TimedOut,    // another node held the lock for the whole time-out
    LockFailed,  // the system refused the lock (not because someone holds it)
    ReadFailed,
    WriteFailed,
    Damaged,     // the file is not a whole number of records
    NotAllowed,  // a write without the lock it needs, a lock over one held ...
  };
  SharedDataError(Reason reason, const std::string& path, const std::string& what);
  Reason Why() const { return reason_; }
  // The data file's path on the host; the path as the door gave it when no
  // folder was found for it.
  const std::string& Path() const { return path_; }

 private:
  Reason reason_;
  std::string path_;
};

struct SharedDataState;

// A lock held on a shared data file; released when it is destroyed, or
// earlier by Release. It keeps the file open while it lives.
class SharedLock {
 public:
  SharedLock() = default;
  SharedLock(SharedLock&& other) noexcept;
  SharedLock& operator=(SharedLock&& other) noexcept;
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;
  ~SharedLock() { Release(); }

  void Release();
  bool Held() const { return state_ != nullptr; }
  LockMode Mode() const { return mode_; }

 private:
  friend struct SharedDataState;
  SharedLock(std::shared_ptr<SharedDataState> state, uint64_t start, uint64_t length, LockMode mode)
      : state_(std::move(state)), start_(start), length_(length), mode_(mode) {}
  std::shared_ptr<SharedDataState> state_;
  uint64_t start_ = 0, length_ = 0;
  LockMode mode_ = LockMode::Shared;
};

class SharedData {
 public:
  // Opens a data file named by a DOS path (found as the door's other files
  // are: either separator, any case), creating it empty, and its lock file,
  // when missing. With a record size, the file is a row of records of that
  // many bytes: record locks and reads become possible, and a file of any
  // other length is reported damaged. Throws SharedDataError (CannotOpen).
  SharedData(Door& door, const std::string& dos_path, size_t record_size = 0);
  // One SharedData is one node's open of the file: it moves, it is not copied.
  SharedData(SharedData&&) noexcept = default;
  SharedData& operator=(SharedData&&) noexcept = default;
  SharedData(const SharedData&) = delete;
  SharedData& operator=(const SharedData&) = delete;

  // The data file's path on the host.
  const std::string& Path() const;
  size_t RecordSize() const;

  // Waits for the whole-file lock; throws SharedDataError (TimedOut) when
  // another node held it for the whole time-out, in ticks (0: one try).
  [[nodiscard]] SharedLock LockAll(Door& door, LockMode mode,
                                   int32_t timeout_ticks = kDefaultLockTicks);
  // The same for one record, numbered from 0; needs a record size.
  [[nodiscard]] SharedLock LockRecord(Door& door, uint64_t index, LockMode mode,
                                      int32_t timeout_ticks = kDefaultLockTicks);

  // The whole file as it is now: after the last replacement by any node.
  std::string Read();
  // Replaces the whole file at once; needs this SharedData's exclusive
  // whole-file lock, and whole records when there is a record size.
  void Replace(std::string_view contents);

  // The number of records in the file.
  uint64_t RecordCount();
  // A record's bytes; nothing when the file is shorter.
  std::optional<std::string> ReadRecord(uint64_t index);
  // Writes one record (exactly a record's size), at the end or past it too
  // (the records between are filled with zero bytes); needs an exclusive
  // lock over it. Waits for other nodes' writes in progress as a lock does.
  void WriteRecord(Door& door, uint64_t index, std::string_view record,
                   int32_t timeout_ticks = kDefaultLockTicks);

 private:
  std::shared_ptr<SharedDataState> state_;
};

}  // namespace tallowick
