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

// Resolves a list of components below a starting directory.
std::optional<std::string> ResolveComponents(FileSystem& files, std::string current,
                                             const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    std::string exact = Join(current, part);
    if (part == "." || part == ".." || files.Kind(exact) != EntryKind::Missing) {
      current = exact;
      continue;
    }
    // Of the names that differ from it only in case, the first in name
    // order: one pass over the directory, however large, without sorting it.
    std::vector<DirEntry> entries;
    if (!files.List(current.empty() ? "." : current, entries)) return std::nullopt;
    const std::string* found = nullptr;
    for (const DirEntry& entry : entries) {
      if (EqualIgnoringCase(entry.Name, part) && (found == nullptr || entry.Name < *found)) found = &entry.Name;
    }
    if (found == nullptr) return std::nullopt;
    current = Join(current, *found);
  }
  return current;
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
  if (dos_path.empty()) return std::nullopt;
  return ResolveComponents(files, IsAbsolute(dos_path) ? "/" : "", Components(dos_path));
}

bool FindFirst(FileSystem& files, const std::string& dos_path, FindRecord& record) {
  record = FindRecord{};
  std::vector<std::string> parts = Components(dos_path);
  char last_char = dos_path.empty() ? '/' : dos_path.back();
  if (parts.empty() || last_char == '/' || last_char == '\\') return false;
  std::string pattern = parts.back();
  parts.pop_back();
  std::optional<std::string> directory =
      ResolveComponents(files, IsAbsolute(dos_path) ? "/" : "", parts);
  if (!directory) return false;

  if (!HasWildcards(pattern)) {
    std::optional<std::string> path = ResolveComponents(files, *directory, {pattern});
    if (path && files.Kind(*path) == EntryKind::File) record.Matches.push_back(*path);
  } else {
    for (const DirEntry& entry : SortedEntries(files, *directory)) {
      if (entry.Kind != EntryKind::File || entry.Name[0] == '.') continue;
      if (WildcardMatch(pattern, entry.Name)) record.Matches.push_back(Join(*directory, entry.Name));
    }
  }
  return FindNext(record);
}

bool FindNext(FindRecord& record) {
  if (record.Next >= record.Matches.size()) return false;
  record.Path = record.Matches[record.Next++];
  return true;
}

std::unique_ptr<FileReader> OpenShared(FileSystem& files, const std::string& dos_path) {
  std::optional<std::string> path = ResolvePath(files, dos_path);
  if (!path || files.Kind(*path) != EntryKind::File) return nullptr;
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
