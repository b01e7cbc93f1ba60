// The local ANSI/Avatar screen emulator: one byte-driven state machine over
// a screen writer.
//
// Every text sent to the caller is also fed to it, and it draws the text into
// the sysop's video buffer as the caller's terminal draws it. It understands
// the ANSI subset of ANSI.SYS (ECMA-48 cursor moves, erase and SGR, plus ANSI
// music, which it swallows) and the Avatar/0+ commands. It is resumable: a
// sequence split across two texts is completed by the second.
//
// The emulator is the writer (cursor, window, attribute; screen_writer.h)
// with the parser's state beside it, so a screen is one record; it needs a
// video buffer and nothing else:
//
//   VideoBuffer video;
//   Emulator screen(video);
//   screen.Init(25);
//   screen.Feed(bytes);
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/screen_writer.h"

namespace tallowick {

// The most bytes an expanded repeat pattern may hold, and the most bytes one
// repeat command (with everything nested in it) may replay. A pattern nested
// in a pattern could otherwise expand without bound.
constexpr size_t kMaxExpandedPattern = 65536;
constexpr long kMaxReplayBytes = 1 << 20;
constexpr int kMaxReplayDepth = 8;

struct Emulator : ScreenWriter {
  explicit Emulator(VideoBuffer& video) : ScreenWriter(video) {}

  std::array<uint8_t, 8> AnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};
  bool MonoAdapter = false;
  bool AvatarLocal = true;  // door setting 19: Ctrl-V and Ctrl-Y are Avatar lead-ins

  // The parser.
  int16_t ParseState = 0;   // 0 normal, 1 after ESC, 2 inside a sequence
  int16_t AvatarState = 0;  // in state 2: 0 ANSI parameters, -1 command byte, n > 0 argument bytes
  int16_t AvatarCommand = 0;
  std::string AvatarArgs;
  std::string PatternText;
  int16_t MusicState = 0;   // 0 none, 1 after ESC [ M, 2 inside music (its notes are dropped)
  std::array<int16_t, 11> AnsiParams{};
  int16_t ParamValue = 0, ParamCount = 0, ParamDigits = 0;

  // How deep repeat patterns are being replayed, and the bytes the outermost
  // replay may still feed the emulator.
  int ReplayDepth = 0;
  long ReplayBudget = 0;

  // Attribute 7, the parser at rest, the colour table, the window columns
  // 1-80 and rows 1 to rows. Does not clear the screen.
  void Init(int rows);

  // Interprets one byte.
  void Feed(uint8_t code);
  // Interprets the bytes of a text in order, as Feed one by one does; runs of
  // characters are written a row at a time.
  void Feed(std::string_view text);

  // Replays an Avatar repeat pattern count times, expanding the
  // repeat-pattern commands nested in it.
  void RepeatPattern(std::string_view pattern, int count);
};

}  // namespace tallowick
