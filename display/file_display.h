// Sending prepared material to the caller: pictures byte for byte, text
// files with More prompts, screen files chosen by the caller's emulation,
// prompts that wait for one of a list of keys. Everything goes through the
// output layer, so the sysop sees the same; the keyboards are watched between
// blocks of 12 bytes for the pause, stop and hot keys.
#pragma once

#include <string>

namespace tallowick {

struct Door;

// Display modes of SendContent.
enum : int {
  kTextOnly = 0,         // the text itself, sent
  kTextThenWait = 1,     // the text, then a wait for one of the keys
  kTextPlain2 = 2,       // the text, sent
  kTextPausable = 3,     // the text, sent
  kFileWaitHotKey = 4,   // a file; hot keys end it; then a wait for one
  kFileHotKeys = 5,      // a file; hot keys end it
  kFileStopPause = 6,    // a file, with the stop and pause keys
  kFilePause = 7,        // a file, with the pause key
  kTextFileStopPause = 8,  // a text file with More prompts, stop and pause keys
  kTextFilePause = 9,      // a text file with More prompts, pause key
};

// The engine. source is a file name for modes 4-9, else the text itself. keys
// is turned to upper case; when a hot key ends a display or a wait, it becomes
// that one key. Modes 8 and 9 change mode to 6 and 7.
void SendContent(Door& door, const std::string& source, int& mode, std::string& keys);

// A picture byte for byte, with stop and pause keys (pause only when
// pause_only is 1).
void SendFile(Door& door, const std::string& name, int pause_only);
// A text file with More prompts, stop and pause keys (pause only when
// pause_only is not 0).
void SendTextFile(Door& door, const std::string& name, int pause_only);
// base.ANS for an ANSI or Avatar caller when it exists, else base.ASC. The
// hot keys end the display; with no_wait 0 or less the routine then waits
// for one of them. result receives the hot key pressed, or the whole list in
// upper case when none was; it is left alone when the file is missing.
void SendScreenFile(Door& door, const std::string& base, const std::string& keys,
                    std::string& result, int no_wait);
// Sends a prompt; with style 0 then waits for one of the keys. keys comes back
// in upper case, or as the key pressed; result receives the same.
void PromptKeys(Door& door, const std::string& text, std::string& keys, std::string& result,
                int style);
// A text file for the caller's eyes only: no local display, no keys.
void SendFileRemote(Door& door, const std::string& name);
// Tells the caller a file is missing, then waits a moment.
void ReportMissingFile(Door& door);
// 1 lets the keyboards steer file display; any other value stops that.
void SetDisplayKeys(Door& door, int value);

}  // namespace tallowick
