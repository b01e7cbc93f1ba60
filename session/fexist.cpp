/*
 * Answers file questions through the machine's file system: FExist counts a name's matches, and
 * the two directory helpers work on path strings.
 */
#include "session/fexist.h"

#include "platform/dos_files.h"

namespace tallowick {

int16_t FExist(Door& door, const std::string& name) {
  FindRecord search;
  if (!FindFirst(door.machine.Files(), name, search)) return 0;
  // A second match makes the name ambiguous, so it reports 0.
  return FindNext(search) ? 0 : 1;
}

std::string AddBackslash(std::string& path) {
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  return path;
}

std::string ProgramDirectory(Door& door) {
  std::string path = door.machine.ProgramPath();
  size_t last = path.find_last_of("\\/");
  if (last == std::string::npos) return {};
  return path.substr(0, last + 1);
}

}  // namespace tallowick
