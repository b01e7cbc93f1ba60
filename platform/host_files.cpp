#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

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

std::string ErrorText(int error) {
  return std::generic_category().message(error);
}

// The folder a path is in, for the temporary file beside it and the fsync
// that makes a rename in it durable.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(wrote));
  }
  return true;
}

// Temporary files of this program are told apart by a count; the process
// id tells them from other programs'.
std::atomic<uint64_t> g_temp_count{0};

class HostSharedFile : public SharedFile {
 public:
  HostSharedFile(std::string path, int lock_fd) : path_(std::move(path)), lock_fd_(lock_fd) {}
  ~HostSharedFile() override { close(lock_fd_); }

  LockAttempt TryLock(uint64_t start, uint64_t length, LockMode mode) override {
    return SetLock(start, length, mode == LockMode::Shared ? F_RDLCK : F_WRLCK);
  }

  bool Unlock(uint64_t start, uint64_t length) override {
    return SetLock(start, length, F_UNLCK) == LockAttempt::Had;
  }

  std::optional<std::string> ReadAll() override {
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      Fail(errno, "cannot open it");
      return std::nullopt;
    }
    std::string contents;
    char buffer[65536];
    for (;;) {
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) {
        contents.append(buffer, static_cast<size_t>(got));
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        Fail(errno, "cannot read it");
        close(fd);
        return std::nullopt;
      }
    }
    close(fd);
    return contents;
  }

  bool Replace(std::string_view contents) override {
    std::string temp;
    int fd = -1;
    // A name left behind by a program that was killed (or one of another
    // process with the same id, in another namespace) is passed over.
    for (int tries = 0; fd < 0; ++tries) {
      temp = FolderOf(path_) + "/." + NameOf(path_) + "." + std::to_string(getpid()) + "." +
             std::to_string(g_temp_count++) + ".tmp";
      fd =
          open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
      if (fd < 0 && (errno != EEXIST || tries == 100)) {
        return Fail(errno, "cannot create the temporary file " + temp);
      }
    }
    // The new file keeps the permissions the sysop gave the data file.
    struct stat st;
    if (stat(path_.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    bool written = WriteAll(fd, contents) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && written) {
      written = false;
      error = errno;
    }
    if (!written) {
      unlink(temp.c_str());
      return Fail(error, "cannot write the temporary file " + temp);
    }
    if (rename(temp.c_str(), path_.c_str()) != 0) {
      error = errno;
      unlink(temp.c_str());
      return Fail(error, "cannot rename " + temp + " over it");
    }
    // The rename itself lives in the folder: only the folder's fsync makes it
    // survive a crash.
    int folder = open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return Fail(errno, "replaced, but cannot open its folder to sync it");
    bool synced = fsync(folder) == 0;
    error = errno;
    close(folder);
    if (!synced) return Fail(error, "replaced, but its folder cannot be synced");
    return true;
  }

  std::string Problem() const override { return problem_; }

 private:
  LockAttempt SetLock(uint64_t start, uint64_t length, short type) {
    constexpr uint64_t kLargest = static_cast<uint64_t>(LLONG_MAX);
    if (start > kLargest || length > kLargest - start) {
      problem_ = "the lock's range is too large";
      return LockAttempt::Failed;
    }
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(start);
    lock.l_len = static_cast<off_t>(length);
    if (fcntl(lock_fd_, F_OFD_SETLK, &lock) == 0) return LockAttempt::Had;
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) return LockAttempt::Busy;
    problem_ = "the lock file: " + ErrorText(errno);
    return LockAttempt::Failed;
  }

  bool Fail(int error, const std::string& what) {
    problem_ = what + ": " + ErrorText(error);
    return false;
  }

  std::string path_;
  int lock_fd_;
  std::string problem_;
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

std::unique_ptr<SharedFile> HostFileSystem::OpenSharedFile(const std::string& path,
                                                           std::string& problem) {
  // Created when missing; never truncated, so nodes opening it at once
  // leave whatever one of them wrote first.
  int data = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (data < 0) {
    problem = ErrorText(errno);
    return nullptr;
  }
  struct stat st;
  bool ordinary = fstat(data, &st) == 0 && S_ISREG(st.st_mode);
  close(data);
  if (!ordinary) {
    problem = "not an ordinary file";
    return nullptr;
  }
  // Through a link, the data and its lock file are those the link leads to.
  std::string real = path;
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    real = resolved;
    std::free(resolved);
  }
  std::string lock_path = real + ".lock";
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (lock_fd < 0) {
    problem = "cannot open the lock file " + lock_path + ": " + ErrorText(errno);
    return nullptr;
  }
  return std::make_unique<HostSharedFile>(real, lock_fd);
}

}  // namespace tallowick
