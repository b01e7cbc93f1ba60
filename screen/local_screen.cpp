#include "screen/local_screen.h"

#include <algorithm>
#include <cstring>

#include "session/door.h"

namespace tallowick {
namespace {

constexpr uint8_t kCtrlN = 14, kCtrlV = 22, kCtrlY = 25, kEsc = 27;

// Internal Avatar command codes for the stages of multi-part commands.
constexpr int16_t kRepeatChar = 26, kPatternBytes = 27, kPatternCount = 28;
constexpr int16_t kRepeatPatternCommand = 25;

VideoBuffer& Video(Door& door) { return door.machine.Video(); }

// While a repeat pattern replays, a byte that rewrites a stretch of the screen
// costs the replay's budget one byte for each cell it rewrites: a pattern of
// line feeds at the bottom of the window scrolls the whole window for every
// byte, and its replay must stop as soon as that work adds up.
void ChargeCells(LocalScreen& s, long cells) {
  if (s.ReplayDepth > 0 && cells > 0) s.ReplayBudget -= cells;
}

// Clears the cells from the cursor to the right margin in the current attribute.
void ClearToEndOfLine(Door& door) {
  LocalScreen& s = door.screen;
  ChargeCells(s, s.MaxCol - s.Col + 1);
  for (int col = s.Col; col <= s.MaxCol; ++col) Video(door).Put(s.Row, col, Cell{' ', s.CurrentAttr});
}

// Moves to the next line, scrolling the window at its bottom.
void LineFeed(Door& door) {
  LocalScreen& s = door.screen;
  if (++s.Row > s.MaxRow) {
    s.Row = s.MaxRow;
    ScrollLocalWindow(door);
  }
}

// Past the right margin: the start of the next line.
[[gnu::noinline]] void WrapLine(Door& door) {
  door.screen.Col = door.screen.MinCol;
  LineFeed(door);
}

// Stores a byte at the cursor and advances, wrapping at once past the margin.
inline void PutChar(Door& door, uint8_t code) {
  LocalScreen& s = door.screen;
  // VideoBuffer::Put without its branch: a picture's cells differ from what
  // they cover at random, and a mispredicted branch per byte costs more than
  // the store.
  VideoBuffer& video = Video(door);
  Cell& cell = video.At(s.Row, s.Col);
  const Cell value{code, s.CurrentAttr};
  uint16_t before, after;
  std::memcpy(&before, &cell, sizeof before);
  std::memcpy(&after, &value, sizeof after);
  video.Generation += static_cast<uint64_t>(before != after);
  cell = value;
  if (++s.Col > s.MaxCol) [[unlikely]] WrapLine(door);
}

void Printable(Door& door, uint8_t code) {
  LocalScreen& s = door.screen;
  if (s.InsertMode == 1) {
    VideoBuffer& video = Video(door);
    ChargeCells(s, s.MaxCol - s.Col);
    for (int col = s.MaxCol; col > s.Col; --col) video.Put(s.Row, col, video.At(s.Row, col - 1));
  }
  PutChar(door, code);
}

void NormalByte(Door& door, uint8_t code) {
  LocalScreen& s = door.screen;
  switch (code) {
    case kCtrlV:
      if (s.AvatarLocal) {
        s.AvatarState = -1;
        s.AvatarArgs.clear();
        s.ParseState = 2;
      }
      return;
    case kCtrlY:
      if (s.AvatarLocal) {
        s.AvatarState = 2;
        s.AvatarArgs.clear();
        s.AvatarCommand = kRepeatChar;
        s.ParseState = 2;
      }
      return;
    case 12:  // form feed
      s.CurrentAttr = 3;
      ClearLocalWindow(door);
      return;
    case kEsc:
      s.ParseState = 1;
      s.AvatarState = 0;
      return;
    case 13:
      s.Col = s.MinCol;
      return;
    case 10:
      LineFeed(door);
      return;
    case 8:  // destructive backspace
      if (s.Col > s.MinCol) {
        --s.Col;
        Video(door).Put(s.Row, s.Col, Cell{' ', s.CurrentAttr});
      }
      return;
    case 9:  // tab stops at columns 8, 16, 24 ...
      s.Col = static_cast<int16_t>(std::min<int>((s.Col / 8) * 8 + 8, s.MaxCol));
      return;
    default:
      Printable(door, code);
      return;
  }
}

// Stores the parameter being read, when it has digits and a slot is free.
void StoreParam(LocalScreen& s) {
  if (s.ParamCount < 10 && s.ParamDigits == 1) {
    s.AnsiParams[s.ParamCount++] = s.ParamValue;
    s.ParamValue = 0;
    s.ParamDigits = 0;
  }
}

// A parameter slot with 0 read as 1.
int16_t Param(const LocalScreen& s, int slot) { return s.AnsiParams[slot] == 0 ? 1 : s.AnsiParams[slot]; }

// What an SGR parameter does to the attribute with the standard colour order
// on a colour adapter: a = (a & And) | Or. Reverse (7) is not of that form and
// has a place of its own; parameters from 128 up change nothing.
struct SgrEffect {
  uint8_t And = 0xFF, Or = 0;
};
constexpr std::array<uint8_t, 8> kStandardColours = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<SgrEffect, 128> kSgrEffects = [] {
  std::array<SgrEffect, 128> table{};
  table[0] = {0, 7};
  table[1] = {0xFF, 0x08};
  table[5] = {0xFF, 0x80};
  for (uint8_t i = 0; i < 8; ++i) {
    table[30 + i] = {0xF8, kStandardColours[i]};
    table[40 + i] = {0x8F, static_cast<uint8_t>(kStandardColours[i] << 4)};
  }
  return table;
}();

// Whether the screen keeps the standard colour order: its eight bytes
// compared as one word, as every colour sequence asks.
bool StandardColours(const LocalScreen& s) {
  static_assert(sizeof s.AnsiToPc == sizeof(uint64_t));
  uint64_t mine, standard;
  std::memcpy(&mine, s.AnsiToPc.data(), sizeof mine);
  std::memcpy(&standard, kStandardColours.data(), sizeof standard);
  return mine == standard;
}

uint8_t Reversed(uint8_t a) { return static_cast<uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a & 0x70) >> 4)); }

// SGR: set graphic rendition. Pictures set colours in nearly every sequence,
// with parameters in no order a branch could guess, so the usual case looks
// each one up in a table.
void SetRendition(LocalScreen& s) {
  if (s.ParamCount == 0) s.AnsiParams[s.ParamCount++] = 0;
  uint8_t a = s.CurrentAttr;
  if (!s.MonoAdapter && StandardColours(s)) {
    for (int i = 0; i < s.ParamCount; ++i) {
      const unsigned v = static_cast<uint16_t>(s.AnsiParams[static_cast<size_t>(i)]);
      if (v >= kSgrEffects.size()) continue;
      if (v == 7) {
        a = Reversed(a);
      } else {
        a = static_cast<uint8_t>((a & kSgrEffects[v].And) | kSgrEffects[v].Or);
      }
    }
    s.CurrentAttr = a;
    return;
  }
  for (int i = 0; i < s.ParamCount; ++i) {
    const unsigned v = static_cast<uint16_t>(s.AnsiParams[static_cast<size_t>(i)]);
    if (v - 30 < 8) {
      if (!s.MonoAdapter) a = static_cast<uint8_t>((a & 0xF8) | s.AnsiToPc[v - 30]);
    } else if (v - 40 < 8) {
      if (!s.MonoAdapter) a = static_cast<uint8_t>((a & 0x8F) | (s.AnsiToPc[v - 40] << 4));
    } else if (v == 0) {
      a = 7;
    } else if (v == 1) {
      a |= 0x08;
    } else if (v == 5) {
      a |= 0x80;
    } else if (v == 7) {
      a = Reversed(a);
    }
  }
  s.CurrentAttr = a;
}

[[gnu::noinline]] void AnsiByte(Door& door, uint8_t c) {
  LocalScreen& s = door.screen;
  if (c >= '0' && c <= '9') {
    if (s.ParamValue < 199) {
      s.ParamValue = static_cast<int16_t>(s.ParamValue * 10 + (c - '0'));
      s.ParamDigits = 1;
    } else {
      s.ParseState = 0;
      NormalByte(door, c);
    }
    return;
  }
  switch (c) {
    case 'M':
      s.MusicState = 1;
      return;
    case ';':
      StoreParam(s);
      return;
    case 'H':
    case 'f':  // CUP, HVP - ECMA-48 8.3.21, 8.3.63
      StoreParam(s);
      s.Row = static_cast<int16_t>(std::min<int>(Param(s, 0) + s.MinRow - 1, s.MaxRow));
      s.Col = static_cast<int16_t>(std::min<int>(Param(s, 1) + s.MinCol - 1, s.MaxCol));
      break;
    case 'A':  // CUU
      StoreParam(s);
      s.Row = static_cast<int16_t>(std::max<int>(s.Row - Param(s, 0), s.MinRow));
      break;
    case 'B':  // CUD
      StoreParam(s);
      s.Row = static_cast<int16_t>(std::min<int>(s.Row + Param(s, 0), s.MaxRow));
      break;
    case 'C':  // CUF
      StoreParam(s);
      s.Col = static_cast<int16_t>(std::min<int>(s.Col + Param(s, 0), s.MaxCol));
      break;
    case 'D':  // CUB
      StoreParam(s);
      s.Col = static_cast<int16_t>(std::max<int>(s.Col - Param(s, 0), s.MinCol));
      break;
    case 's':
      s.SaveCol = s.Col;
      s.SaveRow = s.Row;
      break;
    case 'u':
      s.Col = s.SaveCol;
      s.Row = s.SaveRow;
      break;
    case 'J':  // ED, whatever the parameter
      ClearLocalWindow(door);
      break;
    case 'K':  // EL, whatever the parameter
      ClearToEndOfLine(door);
      break;
    case 'm':  // SGR
      StoreParam(s);
      SetRendition(s);
      break;
    case 'n':  // DSR: the caller's terminal answers it, not this screen
      break;
    default:
      s.ParseState = 0;
      NormalByte(door, c);
      return;
  }
  s.ParseState = 0;
}

void MusicByte(Door& door, uint8_t c) {
  LocalScreen& s = door.screen;
  if (s.MusicState == 1) {
    if (c == 'F') {
      s.MusicState = 2;
      return;
    }
    s.MusicState = s.ParseState = 0;
    NormalByte(door, c);
    return;
  }
  if (c == kCtrlN || c == kEsc) {
    s.MusicState = s.ParseState = 0;
    if (c == kEsc) NormalByte(door, c);
  }
}

// The rectangle from the cursor to (Row + lines, Col + columns), that corner
// clamped to the window.
void AreaCorner(const LocalScreen& s, uint8_t lines, uint8_t columns, int16_t& bottom, int16_t& right) {
  bottom = static_cast<int16_t>(s.Row + lines);
  right = static_cast<int16_t>(s.Col + columns);
  ClampToWindow(s, right, bottom);
}

void AvatarCommandByte(Door& door, uint8_t c) {
  LocalScreen& s = door.screen;
  s.AvatarState = 0;
  if ((c >= 1 && c <= 8) || (c >= 10 && c <= 14)) s.InsertMode = 0;
  static constexpr int8_t kArgCount[15] = {0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 5, 5, 3, 4, 0};
  if ((c >= 1 && c <= 14 && kArgCount[c] > 0) || c == kRepeatPatternCommand) {
    s.AvatarState = c == kRepeatPatternCommand ? 1 : kArgCount[c];
    s.AvatarCommand = c;
    s.AvatarArgs.clear();
    return;
  }
  s.ParseState = 0;
  switch (c) {
    case 2:
      s.CurrentAttr |= 0x80;
      break;
    case 3:
      s.Row = std::max<int16_t>(s.Row - 1, s.MinRow);
      break;
    case 4:
      s.Row = std::min<int16_t>(s.Row + 1, s.MaxRow);
      break;
    case 5:
      s.Col = std::max<int16_t>(s.Col - 1, s.MinCol);
      break;
    case 6:
      s.Col = std::min<int16_t>(s.Col + 1, s.MaxCol);
      break;
    case 7:
      ClearToEndOfLine(door);
      break;
    case 9:
      s.InsertMode = 1;
      break;
    case 14: {  // delete character
      VideoBuffer& video = Video(door);
      ChargeCells(s, s.MaxCol - s.Col + 1);
      for (int col = s.Col; col < s.MaxCol; ++col) video.Put(s.Row, col, video.At(s.Row, col + 1));
      video.Put(s.Row, s.MaxCol, Cell{' ', s.CurrentAttr});
      break;
    }
    default:
      NormalByte(door, c);  // not a command: an ordinary byte
      break;
  }
}

void AvatarArgumentByte(Door& door, uint8_t c) {
  LocalScreen& s = door.screen;
  s.AvatarArgs += static_cast<char>(c);
  if (static_cast<int>(s.AvatarArgs.size()) < s.AvatarState) return;
  s.AvatarState = 0;
  const auto arg = [&s](size_t i) { return static_cast<uint8_t>(s.AvatarArgs[i]); };
  switch (s.AvatarCommand) {
    case 1:
      s.CurrentAttr = arg(0);
      break;
    case 8:
      s.Row = arg(0);
      s.Col = arg(1);
      ClampToWindow(s, s.Col, s.Row);
      break;
    case 10:
    case 11: {
      int16_t top = arg(1), left = arg(2), bottom = arg(3), right = arg(4);
      ClampToWindow(s, left, top);
      ClampToWindow(s, right, bottom);
      ScrollLocalArea(door, s.AvatarCommand == 11 ? 1 : 0, top, left, bottom, right, arg(0), s.CurrentAttr);
      break;
    }
    case 12: {
      int16_t bottom, right;
      AreaCorner(s, arg(1), arg(2), bottom, right);
      ScrollLocalArea(door, 0, s.Row, s.Col, bottom, right, 0, arg(0));
      break;
    }
    case 13: {  // initialise area: the same rectangle as clear area, filled
      int16_t bottom, right;
      AreaCorner(s, arg(2), arg(3), bottom, right);
      VideoBuffer& video = Video(door);
      ChargeCells(s, long{bottom - s.Row + 1} * (right - s.Col + 1));
      for (int row = s.Row; row <= bottom; ++row) {
        for (int col = s.Col; col <= right; ++col) video.Put(row, col, Cell{arg(1), arg(0)});
      }
      break;
    }
    case kRepeatChar: {
      s.ParseState = 0;
      uint8_t character = arg(0);
      for (int i = 0, count = arg(1); i < count; ++i) PutChar(door, character);
      return;
    }
    case kRepeatPatternCommand:
      // The pattern's length; a length of 0 collects no bytes and the command
      // then repeats an empty pattern, which shows nothing.
      s.AvatarState = arg(0);
      s.AvatarCommand = arg(0) > 0 ? kPatternBytes : kPatternCount;
      if (arg(0) == 0) s.AvatarState = 1;
      s.AvatarArgs.clear();
      return;
    case kPatternBytes:
      s.PatternText = s.AvatarArgs;
      s.AvatarArgs.clear();
      s.AvatarState = 1;
      s.AvatarCommand = kPatternCount;
      return;
    case kPatternCount: {
      s.ParseState = 0;
      std::string pattern = std::move(s.PatternText);
      s.PatternText.clear();
      RepeatPattern(door, pattern, arg(0));
      return;
    }
    default:
      break;
  }
  s.ParseState = 0;
}

// Expands the repeat-pattern commands nested in a pattern (22, 25, length,
// bytes, count): each becomes its bytes repeated count times, and the bytes
// are expanded the same way, so patterns nest to any depth. A nested command
// that runs past the end of its pattern is dropped. The result stops at
// kMaxExpandedPattern bytes and the work at kMaxExpandSteps steps, so no
// nesting makes it run away.
constexpr long kMaxExpandSteps = 1 << 20;

struct Expansion {
  std::string Text;
  long Steps = 0;
};

void ExpandInto(Expansion& e, std::string_view pattern) {
  // Every expansion is a step, an empty one too: empty patterns nested in
  // patterns repeated 255 times would otherwise take time without counting.
  if (++e.Steps > kMaxExpandSteps) return;
  size_t i = 0;
  while (i < pattern.size()) {
    if (e.Text.size() >= kMaxExpandedPattern || ++e.Steps > kMaxExpandSteps) return;
    bool nested = i + 1 < pattern.size() && static_cast<uint8_t>(pattern[i]) == kCtrlV &&
                  static_cast<uint8_t>(pattern[i + 1]) == kCtrlY;
    if (!nested) {
      e.Text += pattern[i++];
      continue;
    }
    if (i + 2 >= pattern.size()) return;
    size_t length = static_cast<uint8_t>(pattern[i + 2]);
    size_t count_at = i + 3 + length;
    if (count_at >= pattern.size()) return;
    std::string_view bytes = pattern.substr(i + 3, length);
    for (int k = static_cast<uint8_t>(pattern[count_at]); k > 0; --k) ExpandInto(e, bytes);
    i = count_at + 1;
  }
}

std::string ExpandPattern(std::string_view pattern) {
  Expansion e;
  ExpandInto(e, pattern);
  return std::move(e.Text);
}

// Every byte that is not a printable character written in place, or a
// parameter digit or separator: kept out of line, so the common bytes in
// EmulateChar take a short path.
[[gnu::noinline]] void EmulateOtherByte(Door& door, uint8_t code) {
  LocalScreen& s = door.screen;
  switch (s.ParseState) {
    case 0:
      NormalByte(door, code);
      return;
    case 1:
      if (code == '[') {
        s.ParseState = 2;
        s.ParamValue = s.ParamCount = s.ParamDigits = 0;
        s.AnsiParams.fill(1);
      } else {
        s.ParseState = 0;
        NormalByte(door, code);
      }
      return;
    default:
      if (s.MusicState > 0) {
        MusicByte(door, code);
      } else if (s.AvatarState == 0) {
        AnsiByte(door, code);
      } else if (s.AvatarState == -1) {
        AvatarCommandByte(door, code);
      } else {
        AvatarArgumentByte(door, code);
      }
      return;
  }
}

// ESC [ read: a sequence begins, every parameter slot at 1 (set as one block).
void OpenSequence(LocalScreen& s) {
  static constexpr std::array<int16_t, 11> kOnes = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  s.ParseState = 2;
  s.ParamValue = s.ParamCount = s.ParamDigits = 0;
  s.AnsiParams = kOnes;
}

// One byte, with the common bytes on a short path: a character written at
// the cursor; ESC, `[`, digits and `;` of a sequence; its final byte straight
// to the ANSI handler. Everything else goes out of line.
inline void EmulateOne(Door& door, uint8_t code) {
  LocalScreen& s = door.screen;
  if (s.ParseState == 0) {
    // Everything from a blank up is a character for the screen.
    if (code >= 0x20 && s.InsertMode != 1) {
      PutChar(door, code);
      return;
    }
    if (code == kEsc) {
      s.ParseState = 1;
      s.AvatarState = 0;
      return;
    }
  } else if (s.ParseState == 1) {
    if (code == '[') {
      OpenSequence(s);
      return;
    }
  } else if (s.AvatarState == 0 && s.MusicState == 0) {
    // Inside an ANSI sequence: digits and separators only gather parameters.
    if (code >= '0' && code <= '9' && s.ParamValue < 199) {
      s.ParamValue = static_cast<int16_t>(s.ParamValue * 10 + (code - '0'));
      s.ParamDigits = 1;
      return;
    }
    if (code == ';') {
      StoreParam(s);
      return;
    }
    AnsiByte(door, code);  // the sequence's final byte
    return;
  }
  EmulateOtherByte(door, code);
}

// Writes the characters from p on (bytes from a blank up) into the row at the
// cursor, as far as the right margin, the end of the text or the first other
// byte, then wraps when the margin was passed. Returns where it stopped.
const uint8_t* PutRun(Door& door, const uint8_t* p, const uint8_t* end) {
  LocalScreen& s = door.screen;
  VideoBuffer& video = Video(door);
  // Locals, not the screen's fields: the cells are bytes, and a store to them
  // would otherwise make the compiler read the fields again after each.
  const int col = s.Col;
  const uint8_t attr = s.CurrentAttr;
  const ptrdiff_t room = std::min<ptrdiff_t>(s.MaxCol - col + 1, end - p);
  if (room <= 0) {  // a cursor put past the margin from outside: one byte as ever
    PutChar(door, *p);
    return p + 1;
  }
  Cell* cell = &video.At(s.Row, col);
  uint16_t changed = 0;
  ptrdiff_t n = 0;
  for (; n < room && p[n] >= 0x20; ++n) {
    const Cell value{p[n], attr};
    uint16_t before, after;
    std::memcpy(&before, &cell[n], sizeof before);
    std::memcpy(&after, &value, sizeof after);
    changed |= static_cast<uint16_t>(before ^ after);
    cell[n] = value;
  }
  video.Generation += static_cast<uint64_t>(changed != 0);
  s.Col = static_cast<int16_t>(col + n);
  if (s.Col > s.MaxCol) WrapLine(door);
  return p + n;
}

// Inside an ANSI sequence: takes the digits and separators from p on into the
// parameters, as EmulateOne does one by one, and returns where they end.
const uint8_t* GatherParams(LocalScreen& s, const uint8_t* p, const uint8_t* end) {
  int16_t value = s.ParamValue, digits = s.ParamDigits, count = s.ParamCount;
  for (; p < end; ++p) {
    const uint8_t c = *p;
    if (c >= '0' && c <= '9' && value < 199) {
      value = static_cast<int16_t>(value * 10 + (c - '0'));
      digits = 1;
    } else if (c == ';') {
      if (count < 10 && digits == 1) {
        s.AnsiParams[static_cast<size_t>(count++)] = value;
        value = digits = 0;
      }
    } else {
      break;
    }
  }
  s.ParamValue = value;
  s.ParamDigits = digits;
  s.ParamCount = count;
  return p;
}

}  // namespace

void EmulateChar(Door& door, uint8_t code) { EmulateOne(door, code); }

void EmulateText(Door& door, std::string_view text) {
  LocalScreen& s = door.screen;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = p + text.size();
  // The parser's state picks the place to go on from; after that, each place
  // goes straight to the one its byte leads to, as pictures alternate between
  // characters and colour sequences.
dispatch:
  if (s.ParseState == 0) goto ground;
  if (s.ParseState == 1) goto after_escape;
  if (s.AvatarState == 0 && s.MusicState == 0) goto parameters;
  // Avatar commands and ANSI music: byte by byte back to the ground state.
  while (p < end) {
    EmulateOne(door, *p++);
    if (s.ParseState == 0) goto ground;
  }
  return;

ground:
  while (p < end) {
    const uint8_t c = *p;
    if (c >= 0x20 && s.InsertMode != 1) {
      p = PutRun(door, p, end);
    } else if (c == kEsc) {
      ++p;
      s.ParseState = 1;
      s.AvatarState = 0;
      goto after_escape;
    } else {
      EmulateOne(door, c);
      ++p;
      if (s.ParseState != 0) goto dispatch;
    }
  }
  return;

after_escape:
  if (p == end) return;
  if (*p == '[') {  // a sequence opens
    ++p;
    OpenSequence(s);
  } else {
    EmulateOne(door, *p++);
  }
  goto dispatch;

parameters:
  p = GatherParams(s, p, end);
  if (p == end) return;
  if (*p == 'm') {  // SGR, the final byte pictures end most sequences with
    ++p;
    StoreParam(s);
    SetRendition(s);
    s.ParseState = 0;
    goto ground;
  }
  EmulateOne(door, *p++);
  goto dispatch;
}

void RepeatPattern(Door& door, std::string_view pattern, int count) {
  LocalScreen& s = door.screen;
  if (s.ReplayDepth == 0) s.ReplayBudget = kMaxReplayBytes;
  if (s.ReplayDepth >= kMaxReplayDepth || count <= 0) return;
  std::string expanded = ExpandPattern(pattern);
  ++s.ReplayDepth;
  for (int k = 0; k < count && s.ReplayBudget > 0; ++k) {
    for (char c : expanded) {
      if (--s.ReplayBudget < 0) break;
      EmulateChar(door, static_cast<uint8_t>(c));
    }
  }
  --s.ReplayDepth;
}

void InitLocalScreen(Door& door, int rows) {
  LocalScreen& s = door.screen;
  s.CurrentAttr = 7;
  s.ParseState = 0;
  s.MusicState = 0;
  s.AnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};
  SetLocalWindow(door, -1, 1, 1, 80, rows);
}

void SetLocalWindow(Door& door, int, int min_col, int min_row, int max_col, int max_row) {
  LocalScreen& s = door.screen;
  s.MinCol = s.MinRow = 1;
  s.MaxCol = 80;
  s.MaxRow = 25;
  if (min_col >= 1 && min_row >= 1 && min_col <= max_col && min_row <= max_row && max_col <= 80 &&
      max_row <= 25) {
    s.MinCol = static_cast<int16_t>(min_col);
    s.MinRow = static_cast<int16_t>(min_row);
    s.MaxCol = static_cast<int16_t>(max_col);
    s.MaxRow = static_cast<int16_t>(max_row);
  }
  s.Col = s.SaveCol = s.MinCol;
  s.Row = s.SaveRow = s.MinRow;
}

void ClearLocalWindow(Door& door) {
  LocalScreen& s = door.screen;
  ScrollLocalArea(door, 0, s.MinRow, s.MinCol, s.MaxRow, s.MaxCol, 0, s.CurrentAttr);
  s.Col = s.MinCol;
  s.Row = s.MinRow;
}

void ScrollLocalWindow(Door& door) {
  LocalScreen& s = door.screen;
  ScrollLocalArea(door, 0, s.MinRow, s.MinCol, s.MaxRow, s.MaxCol, 1, s.CurrentAttr);
}

void ScrollLocalArea(Door& door, int direction, int top, int left, int bottom, int right, int lines,
                     uint8_t attr) {
  ChargeCells(door.screen, long{std::max(bottom - top + 1, 0)} * std::max(right - left + 1, 0));
  Registers regs;
  regs.SetAH(direction == 1 ? 0x07 : 0x06);
  regs.SetAL(static_cast<uint8_t>(lines));
  regs.SetBH(attr);
  regs.SetCH(static_cast<uint8_t>(top - 1));
  regs.SetCL(static_cast<uint8_t>(left - 1));
  regs.SetDH(static_cast<uint8_t>(bottom - 1));
  regs.SetDL(static_cast<uint8_t>(right - 1));
  door.machine.Interrupt(0x10, regs);
}

void ClampToWindow(const LocalScreen& s, int16_t& column, int16_t& row) {
  column = std::clamp(column, s.MinCol, s.MaxCol);
  row = std::clamp(row, s.MinRow, s.MaxRow);
}

void SetLocalCursor(Door& door, int row, int column) {
  // The BIOS set-cursor service (interrupt 10h, AH 02h, page 0), which the
  // machine answers from its video buffer: asked directly, as every text sent
  // ends here.
  door.machine.Video().SetCursor(static_cast<uint8_t>(row - 1) + 1, static_cast<uint8_t>(column - 1) + 1);
}

}  // namespace tallowick
