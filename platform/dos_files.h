// The DOS file services the door uses, over a FileSystem.
//
// DOS ignores case and Linux does not: a name that does not exist exactly is
// looked up component by component without regard to case, so an upper-cased
// drop-file path still finds /home/bbs/node1/door.sys, even beside names that
// differ from it only in case. Both "\" and "/" separate directories.
// Find-first and find-next take the DOS wildcards * and ? in the last
// component and report ordinary files only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tallowick {

// True when the name holds a DOS wildcard (* or ?).
bool HasWildcards(const std::string& name);

// Matches a name against a DOS wildcard pattern without regard to case: *
// stands for any run of characters, ? for exactly one; "*.*" matches every name.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// The host path of a DOS path: the path itself when it exists. Otherwise each
// component takes its exact name when that exists, else an entry of its
// directory that equals it without regard to case, the first in name order;
// when a later component is then missing, the search backs up and tries the
// next such name (so /bbs/sf/SFDOORS.DAT is found beside an unrelated
// /bbs/SF). Nothing when no path is found within 64 names tried in all.
std::optional<std::string> ResolvePath(FileSystem& files, const std::string& dos_path);

// The host path for a file a door may be about to create: the file's own
// path when it exists as an ordinary file (found as ResolvePath finds it),
// else its folder found the same way with the last component as given.
// Nothing when the folder is not found or the path names no file (it is
// empty, or ends in a separator, "." or "..").
std::optional<std::string> ResolveNewPath(FileSystem& files, const std::string& dos_path);

// The state of a find-first/find-next search.
struct FindRecord {
  std::vector<std::string> Matches;  // host paths, in name order
  size_t Next = 0;
  std::string Path;  // the host path of the latest match
};

// Starts a search for ordinary files (no directories, devices or hidden dot
// files) matching a DOS path whose last component may hold wildcards. True and
// the first match in record.Path when there is one.
bool FindFirst(FileSystem& files, const std::string& dos_path, FindRecord& record);
// The next match of the same search; false when there is none.
bool FindNext(FindRecord& record);

// Opens a file named by a DOS path for reading, denying nothing to other
// programs (other nodes may read and write it meanwhile).
std::unique_ptr<FileReader> OpenShared(FileSystem& files, const std::string& dos_path);

// Reads a file as text lines. A line ends at CR LF or at a lone LF; a lone CR
// stays in the line. A last line without any line end is still a line. A
// Ctrl-Z byte ends the file, as it did for DOS tools.
class TextFile {
 public:
  // The longest line kept by default: what follows on a longer line is
  // dropped up to its end, so a line of any length costs bounded memory.
  static constexpr size_t kLongestLine = 65536;

  explicit TextFile(std::unique_ptr<FileReader> reader, size_t longest_line = kLongestLine)
      : reader_(std::move(reader)), longest_(longest_line) {}
  // The next line without its line end; false at the end of the file.
  bool ReadLine(std::string& line);
  // True once a read error was met.
  bool Failed() const { return failed_; }

 private:
  bool Fill();
  std::unique_ptr<FileReader> reader_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(4096);
  size_t start_ = 0, end_ = 0;
  size_t longest_;
  bool at_end_ = false, failed_ = false;
};

// Reads up to size bytes from the start of an open file as one record; shorter
// only at the end of the file. Nothing on a read error.
std::optional<std::string> ReadRecord(FileReader& reader, size_t size);

}  // namespace tallowick
