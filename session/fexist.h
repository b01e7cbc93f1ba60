// File helpers for door programs: whether a file exists, directory names.
#pragma once

#include <cstdint>
#include <string>

#include "session/door.h"

namespace tallowick {

// 1 when the name (wildcards allowed) matches exactly one ordinary file, else
// 0: no match, a directory, or two or more matches.
int16_t FExist(Door& door, const std::string& name);

// Appends "\" to a path that does not already end in a directory separator
// ("\" or "/", both separate directories here), changing the argument too, and
// returns it. An empty path becomes "\".
std::string AddBackslash(std::string& path);

// The directory the running program was loaded from, ending in its separator;
// empty when the program's path names no directory.
std::string ProgramDirectory(Door& door);

}  // namespace tallowick
