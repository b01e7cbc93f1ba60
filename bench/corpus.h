// Pictures for the benchmarks, made here from a fixed seed so every run feeds
// the same bytes: colour-heavy block art, cursor-heavy screens drawn with
// moves, and plain text. Each picture is built as a list of drawing steps and
// written either as ANSI or as Avatar/0+, so both forms draw the same thing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tallowick::bench {

enum class PictureKind { Colour, Cursor, Plain };

// One drawing step.
struct Step {
  enum class Kind { Attr, Text, Run, Move, Newline };
  Kind What = Kind::Text;
  uint8_t Attr = 7;     // Attr: a PC attribute
  std::string Bytes;    // Text: bytes shown as they are
  uint8_t Char = ' ';   // Run: a character repeated Count times
  int Count = 0;
  int Row = 1, Col = 1; // Move: a 1-based screen position
};

// The steps of a picture of about target_bytes bytes in its ANSI form.
std::vector<Step> MakePicture(PictureKind kind, size_t target_bytes, uint32_t seed = 1);

// The picture as ANSI (SGR, ESC[r;cH, CR LF; runs written out) and as
// Avatar/0+ (22 1 a, 22 8 r c, 25 ch n for runs of three or more, CR LF).
std::string AsAnsi(const std::vector<Step>& steps);
std::string AsAvatar(const std::vector<Step>& steps);

// A short name for the kind, for benchmark labels.
const char* KindName(PictureKind kind);

}  // namespace tallowick::bench
