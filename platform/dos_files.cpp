#include "platform/dos_files.h"

#include <algorithm>

namespace tallowick {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Splits a DOS path into its components; "\" and "/" both separate them.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

bool IsAbsolute(const std::string& path) {
  return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

std::string Join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory == "/") return "/" + name;
  return directory + "/" + name;
}

// The entries of a directory ("" is the current one) sorted by name.
std::vector<DirEntry> SortedEntries(FileSystem& files, const std::string& directory) {
  std::vector<DirEntry> entries;
  if (!files.List(directory.empty() ? "." : directory, entries)) return {};
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.Name < b.Name; });
  return entries;
}

// Names that differ only in case at every level could make the search below
// grow without end: it gives up after this many candidates (names tried, at
// any level) in all.
constexpr int kMostCandidates = 64;

// Resolves DOS path components below a starting directory, depth first. Each
// component tries its exact name first, when it exists, then the other names
// of its directory that equal it without regard to case, in name order. The
// directory is read in one pass, and only once the exact name is missing or
// led nowhere. "." and ".." are taken as they are. The last component must be
// of the wanted kind, when one is given.
class Resolver {
 public:
  Resolver(FileSystem& files, const std::vector<std::string>& parts, std::optional<EntryKind> want)
      : files_(files), parts_(parts), want_(want) {}

  std::optional<std::string> Resolve(const std::string& start) {
    if (!Search(start, 0)) return std::nullopt;
    return found_;
  }

 private:
  bool Search(const std::string& current, size_t index) {
    const std::string& part = parts_[index];
    std::string exact = Join(current, part);
    bool dots = part == "." || part == "..";
    EntryKind kind = files_.Kind(exact);
    bool exact_tried = dots || kind != EntryKind::Missing;
    if (exact_tried && Try(exact, kind, index)) return true;
    if (dots || tried_ >= kMostCandidates) return false;

    // One pass over the directory, however large; only its matches are sorted.
    std::vector<DirEntry> entries;
    if (!files_.List(current.empty() ? "." : current, entries)) return false;
    std::vector<DirEntry> matches;
    for (DirEntry& entry : entries) {
      if (EqualIgnoringCase(entry.Name, part) && !(exact_tried && entry.Name == part)) {
        matches.push_back(std::move(entry));
      }
    }
    std::sort(matches.begin(), matches.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.Name < b.Name; });
    for (const DirEntry& match : matches) {
      if (Try(Join(current, match.Name), match.Kind, index)) return true;
    }
    return false;
  }

  // Takes one candidate for the component at index: goes on to the next
  // component, or checks the kind of the last one.
  bool Try(const std::string& path, EntryKind kind, size_t index) {
    if (++tried_ > kMostCandidates) return false;
    if (index + 1 < parts_.size()) return Search(path, index + 1);
    if (want_ && kind != *want_) return false;
    found_ = path;
    return true;
  }

  FileSystem& files_;
  const std::vector<std::string>& parts_;
  std::optional<EntryKind> want_;
  int tried_ = 0;
  std::string found_;
};

// The host path of DOS path components below a starting directory: the path
// as given when it exists (and is of the wanted kind), without reading any
// directory; otherwise the first the depth-first search finds.
std::optional<std::string> ResolveComponents(FileSystem& files, const std::string& start,
                                             const std::vector<std::string>& parts,
                                             std::optional<EntryKind> want) {
  if (parts.empty()) return start;
  std::string exact = start;
  for (const std::string& part : parts) exact = Join(exact, part);
  EntryKind kind = files.Kind(exact);
  if (kind != EntryKind::Missing && (!want || kind == *want)) return exact;
  return Resolver(files, parts, want).Resolve(start);
}

// The same for a whole DOS path, absolute or relative.
std::optional<std::string> ResolveDosPath(FileSystem& files, const std::string& dos_path,
                                          std::optional<EntryKind> want) {
  if (dos_path.empty()) return std::nullopt;
  return ResolveComponents(files, IsAbsolute(dos_path) ? "/" : "", Components(dos_path), want);
}

}  // namespace

bool HasWildcards(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;
  // Greedy matching with one backtrack point: the latest star.
  size_t p = 0, n = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::string> ResolvePath(FileSystem& files, const std::string& dos_path) {
  return ResolveDosPath(files, dos_path, std::nullopt);
}

std::optional<std::string> ResolveNewPath(FileSystem& files, const std::string& dos_path) {
  std::vector<std::string> parts = Components(dos_path);
  char last_char = dos_path.empty() ? '/' : dos_path.back();
  if (parts.empty() || last_char == '/' || last_char == '\\') return std::nullopt;
  if (parts.back() == "." || parts.back() == "..") return std::nullopt;
  std::string start = IsAbsolute(dos_path) ? "/" : "";
  if (std::optional<std::string> path = ResolveComponents(files, start, parts, EntryKind::File)) {
    return path;
  }
  std::string name = parts.back();
  parts.pop_back();
  std::optional<std::string> folder = ResolveComponents(files, start, parts, EntryKind::Directory);
  if (!folder) return std::nullopt;
  return Join(*folder, name);
}

bool FindFirst(FileSystem& files, const std::string& dos_path, FindRecord& record) {
  record = FindRecord{};
  std::vector<std::string> parts = Components(dos_path);
  char last_char = dos_path.empty() ? '/' : dos_path.back();
  if (parts.empty() || last_char == '/' || last_char == '\\') return false;
  std::string start = IsAbsolute(dos_path) ? "/" : "";

  if (!HasWildcards(parts.back())) {
    std::optional<std::string> path = ResolveComponents(files, start, parts, EntryKind::File);
    if (path) record.Matches.push_back(*path);
    return FindNext(record);
  }
  std::string pattern = parts.back();
  parts.pop_back();
  std::optional<std::string> directory =
      ResolveComponents(files, start, parts, EntryKind::Directory);
  if (!directory) return false;
  for (const DirEntry& entry : SortedEntries(files, *directory)) {
    if (entry.Kind != EntryKind::File || entry.Name[0] == '.') continue;
    if (WildcardMatch(pattern, entry.Name)) record.Matches.push_back(Join(*directory, entry.Name));
  }
  return FindNext(record);
}

bool FindNext(FindRecord& record) {
  if (record.Next >= record.Matches.size()) return false;
  record.Path = record.Matches[record.Next++];
  return true;
}

std::unique_ptr<FileReader> OpenShared(FileSystem& files, const std::string& dos_path) {
  std::optional<std::string> path = ResolveDosPath(files, dos_path, EntryKind::File);
  if (!path) return nullptr;
  return files.OpenRead(*path);
}

bool TextFile::Fill() {
  if (at_end_) return false;
  long got = reader_->Read(buffer_.data(), buffer_.size());
  if (got <= 0) {
    failed_ = got < 0;
    at_end_ = true;
    return false;
  }
  start_ = 0;
  end_ = static_cast<size_t>(got);
  return true;
}

bool TextFile::ReadLine(std::string& line) {
  constexpr uint8_t kCtrlZ = 26;
  line.clear();
  bool any = false;
  for (;;) {
    if (start_ == end_ && !Fill()) return any;
    const uint8_t* begin = buffer_.data() + start_;
    const uint8_t* stop = buffer_.data() + end_;
    const uint8_t* found = std::find_if(begin, stop, [](uint8_t c) { return c == '\n' || c == kCtrlZ; });
    size_t room = longest_ > line.size() ? longest_ - line.size() : 0;
    line.append(reinterpret_cast<const char*>(begin), std::min<size_t>(found - begin, room));
    any = any || found != begin;
    if (found == stop) {
      start_ = end_;
      continue;
    }
    if (*found == kCtrlZ) {
      start_ = end_ = 0;
      at_end_ = true;
      return any;
    }
    start_ = static_cast<size_t>(found - buffer_.data()) + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
}

std::optional<std::string> ReadRecord(FileReader& reader, size_t size) {
  std::string record(size, '\0');
  size_t have = 0;
  while (have < size) {
    long got = reader.Read(reinterpret_cast<uint8_t*>(record.data()) + have, size - have);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  record.resize(have);
  return record;
}

}  // namespace tallowick
