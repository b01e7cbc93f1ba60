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
};

}  // namespace tallowick
