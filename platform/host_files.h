// The host's own file system, through POSIX calls.
#pragma once

#include "platform/file_system.h"

namespace tallowick {

class HostFileSystem : public FileSystem {
 public:
  EntryKind Kind(const std::string& path) override;
  bool List(const std::string& directory, std::vector<DirEntry>& entries) override;
  // Opens without any lock, so other nodes may read and write the file too.
  std::unique_ptr<FileReader> OpenRead(const std::string& path) override;
  // Open-file-description locks (F_OFD_SETLK) on "<path>.lock", where path is
  // the data file's real path (links followed), so nodes that reach it by
  // different names share one lock file; the kernel releases them when the
  // file is closed or the program ends, however it ends. Replace writes a
  // hidden temporary file (".<name>.<pid>.<count>.tmp") beside the data,
  // with the data file's permissions, fsyncs it, renames it over the data
  // and fsyncs the folder. A program killed while writing one leaves that
  // temporary file behind, never a damaged data file.
  std::unique_ptr<SharedFile> OpenSharedFile(const std::string& path,
                                             std::string& problem) override;
};

}  // namespace tallowick
