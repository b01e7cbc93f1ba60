// The file system beneath the DOS file services: the host's real one, or an
// in-memory one in tests. It knows only exact names and "/" separators; the
// DOS rules (both separators, case-insensitive lookup, wildcards, text lines)
// are built on top of it once, in dos_files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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
};

}  // namespace tallowick
