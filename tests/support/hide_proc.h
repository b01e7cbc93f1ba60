// Runs part of a test as in a chroot without /proc: /proc hidden from one
// process (a child the test forked), whatever the host's own file system.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace tallowick {

// Hides /proc from this process: a mount namespace of its own (inside a user
// namespace where plain ones are not allowed) with an empty file system over
// /proc. False when the host allows neither.
inline bool HideProc() {
  if (unshare(CLONE_NEWNS) != 0) {
    std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount("none", "/proc", "tmpfs", 0, nullptr) != 0) return false;
  return access("/proc/self/fd", F_OK) != 0;
}

}  // namespace tallowick
