// The drop-file reader: the command line names the drop file a BBS wrote, and
// the reader recognises its format and takes the caller's six texts from it.
#pragma once

#include <cstdint>
#include <string>

#include "session/door.h"

namespace tallowick {

// BbsType codes: -1 nothing recognised, 0 local mode, 1-9 the formats.
enum BbsFormat : int16_t {
  kNoFormat = -1,
  kLocalMode = 0,
  kDorinfo = 1,
  kDoorSys = 2,
  kInfoBbs = 3,
  kCallinfo = 4,
  kSfDoorsDat = 5,
  kChainTxt = 6,
  kPcboardSys = 7,
  kDobbsBat = 8,
  kDoor32Sys = 9,
};

// The name of a BbsType, as a sysop knows the format ("DOOR.SYS").
const char* BbsTypeName(int bbs_type);

// The format a drop-file path names. The tests run in order and the last that
// succeeds wins, so C:\WC\CALLINFO.BBS is CALLINFO although it also ends in
// INFO.BBS. kNoFormat when none succeeds.
int16_t RecognizeDropFile(const std::string& path);

// The node the door runs on: the drop file's (DOOR32.SYS line 11, DOOR.SYS
// line 4, the number in DORINFOn.DEF's name), else TALLOWICK_NODE, else 1.
int DoorNode(Door& door);

enum class DropFileResult {
  Local,       // empty command line: local mode
  Read,        // a drop file was read and closed
  NotFound,    // no single file by that name, or no format recognised
  TooShort,    // fewer lines (or bytes) than the format reads
  Unreadable,  // there, but it could not be opened or read
};

// Reads the command line and the drop file it names into the session's
// main-program fields (DropFilePath, BbsType, DropFileRead, the caller's texts
// and, for DOOR32.SYS, the connection). Ends nothing and shows nothing.
DropFileResult ReadDropFile(Door& door);

// The line that tells the sysop why the drop file could not be used.
std::string DropFileErrorLine(const Session& session, DropFileResult result);

// The first stage of a door's main program: reads the command line and the
// drop file; when that fails, shows the error line on the sysop's console and
// ends the program with exit code 0 before anything is opened.
void LoadDropFile(Door& door);

}  // namespace tallowick
