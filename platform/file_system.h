// The file system beneath the DOS file services: the host's real one, or an
// in-memory one in tests. It knows only exact names and "/" separators; the
// DOS rules (both separators, case-insensitive lookup, wildcards, text lines)
// are built on top of it once, in dos_files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowick {

enum class EntryKind { Missing, File, Directory, Other };

struct DirEntry {
  std::string Name;
  EntryKind Kind = EntryKind::File;
};

// An open file, read from the start. Closed when destroyed, so every way out
// of a routine that opened one closes it.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // Reads up to size bytes; 0 at the end of the file; -1 on a read error.
  virtual long Read(uint8_t* buffer, size_t size) = 0;
};

// A lock that others may share (readers) or one that nobody else may hold
// over the same bytes at the same time (a writer).
enum class LockMode { Shared, Exclusive };

// What one try for a lock found: had, held by someone else, or an error.
enum class LockAttempt { Had, Busy, Failed };

// A data file that several programs (a door's nodes, one per caller) read
// and write at the same time.
//
// Its locks are byte ranges of a companion lock file, "<path>.lock" beside
// the data, never of the data file itself: the data is replaced by a rename,
// which gives it a new file each time, and a lock on the old one would guard
// nothing. The locks belong to this open file, not to the program: two
// opens in one program exclude each other as two programs do, and closing
// one (or the program ending in any way, even killed) releases its locks.
//
// Replace writes the new contents to a temporary file in the same folder,
// makes it durable, renames it over the data file and makes the rename
// durable: a reader sees the old contents or the new, never a mix.
class SharedFile {
 public:
  // Closes the lock file, which releases every lock this open file holds.
  virtual ~SharedFile() = default;
  // Tries once, without waiting, to lock length bytes of the lock file from
  // start (length 0: from start on, without end). A lock this open file
  // already holds over some of those bytes is changed to the new mode.
  virtual LockAttempt TryLock(uint64_t start, uint64_t length, LockMode mode) = 0;
  // Releases whatever this open file holds of those bytes.
  virtual bool Unlock(uint64_t start, uint64_t length) = 0;
  // The whole data file as it is now; nothing when it cannot be read.
  virtual std::optional<std::string> ReadAll() = 0;
  // Replaces the whole data file at once. False when it could not be done,
  // and then the file is as it was; false too when the rename was done but
  // could not be made durable (the new contents are read, but a crash of
  // the machine may yet lose them).
  virtual bool Replace(std::string_view contents) = 0;
  // Why the latest call that failed did, in a few words.
  virtual std::string Problem() const = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // What stands at an exact path ("/" separated, absolute or relative).
  virtual EntryKind Kind(const std::string& path) = 0;
  // The entries of a directory (without "." and ".."), in no fixed order; false
  // when the path is no readable directory.
  virtual bool List(const std::string& directory, std::vector<DirEntry>& entries) = 0;
  // Opens an exact path for reading without denying anyone else any access;
  // nullptr when it cannot be opened.
  virtual std::unique_ptr<FileReader> OpenRead(const std::string& path) = 0;
  // Opens a data file at an exact path for sharing, creating it (empty) and
  // its lock file when they are missing; nullptr when that cannot be done,
  // with the reason in problem. A file system without locks has none.
  virtual std::unique_ptr<SharedFile> OpenSharedFile(const std::string& /*path*/,
                                                     std::string& problem) {
    problem = "this file system cannot share files";
    return nullptr;
  }
};

}  // namespace tallowick
