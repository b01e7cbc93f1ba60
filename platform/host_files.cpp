#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tallowick {
namespace {

EntryKind KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

// What a directory entry is. The directory says so for most entries; a link
// is followed (a link to a file is that file to DOS), and an entry the file
// system does not type is looked at. A door looks names up in directories as
// large as /tmp, so a look per entry would cost a system call each.
EntryKind EntryKindOf(int dir_fd, const struct dirent& entry) {
  switch (entry.d_type) {
    case DT_REG: return EntryKind::File;
    case DT_DIR: return EntryKind::Directory;
    case DT_LNK:
    case DT_UNKNOWN: break;
    default: return EntryKind::Other;
  }
  struct stat st;
  return fstatat(dir_fd, entry.d_name, &st, 0) == 0 ? KindOf(st) : EntryKind::Other;
}

class HostReader : public FileReader {
 public:
  explicit HostReader(int fd) : fd_(fd) {}
  ~HostReader() override { close(fd_); }
  long Read(uint8_t* buffer, size_t size) override {
    for (;;) {
      ssize_t got = read(fd_, buffer, size);
      if (got >= 0) return static_cast<long>(got);
      if (errno != EINTR) return -1;
    }
  }

 private:
  int fd_;
};

}  // namespace

EntryKind HostFileSystem::Kind(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return EntryKind::Missing;
  return KindOf(st);
}

bool HostFileSystem::List(const std::string& directory, std::vector<DirEntry>& entries) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  int dir_fd = dirfd(dir);
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({name, EntryKindOf(dir_fd, *entry)});
  }
  closedir(dir);
  return true;
}

std::unique_ptr<FileReader> HostFileSystem::OpenRead(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  return std::make_unique<HostReader>(fd);
}

}  // namespace tallowick
