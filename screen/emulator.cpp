#include "screen/emulator.h"

#include <algorithm>
#include <cstring>

namespace tallowick {
namespace {

constexpr uint8_t kCtrlN = 14, kCtrlV = 22, kCtrlY = 25, kEsc = 27;

// Internal Avatar command codes for the stages of multi-part commands.
constexpr int16_t kRepeatChar = 26, kPatternBytes = 27, kPatternCount = 28;
constexpr int16_t kRepeatPatternCommand = 25;

void NormalByte(Emulator& s, uint8_t code) {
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
      s.SetAttribute(3);
      s.ClearWindow();
      return;
    case kEsc:
      s.ParseState = 1;
      s.AvatarState = 0;
      return;
    case 13:
      s.CarriageReturn();
      return;
    case 10:
      s.LineFeed();
      return;
    case 8:  // destructive backspace
      s.Backspace();
      return;
    case 9:  // tab stops at columns 8, 16, 24 ...
      s.Tab();
      return;
    default:
      s.PutCharacter(code);
      return;
  }
}

// Stores the parameter being read, when it has digits and a slot is free.
void StoreParam(Emulator& s) {
  if (s.ParamCount < 10 && s.ParamDigits == 1) {
    s.AnsiParams[s.ParamCount++] = s.ParamValue;
    s.ParamValue = 0;
    s.ParamDigits = 0;
  }
}

// A parameter slot with 0 read as 1.
int16_t Param(const Emulator& s, int slot) { return s.AnsiParams[slot] == 0 ? 1 : s.AnsiParams[slot]; }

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
bool StandardColours(const Emulator& s) {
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
void SetRendition(Emulator& s) {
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
    s.SetAttribute(a);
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
  s.SetAttribute(a);
}

// A digit inside an ANSI sequence: gathered into the parameter being read,
// until the value reaches 199; the digit after that ends the sequence and
// shows.
inline bool GatherDigit(Emulator& s, uint8_t c) {
  if (s.ParamValue >= 199) return false;
  s.ParamValue = static_cast<int16_t>(s.ParamValue * 10 + (c - '0'));
  s.ParamDigits = 1;
  return true;
}

[[gnu::noinline]] void AnsiByte(Emulator& s, uint8_t c) {
  if (c >= '0' && c <= '9') {
    if (!GatherDigit(s, c)) {
      s.ParseState = 0;
      NormalByte(s, c);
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
      s.MoveInWindow(Param(s, 0), Param(s, 1));
      break;
    case 'A':  // CUU
      StoreParam(s);
      s.MoveBy(-Param(s, 0), 0);
      break;
    case 'B':  // CUD
      StoreParam(s);
      s.MoveBy(Param(s, 0), 0);
      break;
    case 'C':  // CUF
      StoreParam(s);
      s.MoveBy(0, Param(s, 0));
      break;
    case 'D':  // CUB
      StoreParam(s);
      s.MoveBy(0, -Param(s, 0));
      break;
    case 's':
      s.SaveCursor();
      break;
    case 'u':
      s.RestoreCursor();
      break;
    case 'J':  // ED, whatever the parameter
      s.ClearWindow();
      break;
    case 'K':  // EL, whatever the parameter
      s.ClearToEndOfLine();
      break;
    case 'm':  // SGR
      StoreParam(s);
      SetRendition(s);
      break;
    case 'n':  // DSR: the caller's terminal answers it, not this screen
      break;
    default:
      s.ParseState = 0;
      NormalByte(s, c);
      return;
  }
  s.ParseState = 0;
}

void MusicByte(Emulator& s, uint8_t c) {
  if (s.MusicState == 1) {
    if (c == 'F') {
      s.MusicState = 2;
      return;
    }
    s.MusicState = s.ParseState = 0;
    NormalByte(s, c);
    return;
  }
  if (c == kCtrlN || c == kEsc) {
    s.MusicState = s.ParseState = 0;
    if (c == kEsc) NormalByte(s, c);
  }
}

// The corner (Row + lines, Col + columns) of an area from the cursor,
// clamped to the window.
void AreaCorner(const Emulator& s, uint8_t lines, uint8_t columns, int& bottom, int& right) {
  bottom = std::clamp<int>(s.Row + lines, s.MinRow, s.MaxRow);
  right = std::clamp<int>(s.Col + columns, s.MinCol, s.MaxCol);
}

void AvatarCommandByte(Emulator& s, uint8_t c) {
  s.AvatarState = 0;
  if ((c >= 1 && c <= 8) || (c >= 10 && c <= 14)) s.SetInsertMode(false);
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
      s.SetAttribute(static_cast<uint8_t>(s.CurrentAttr | 0x80));
      break;
    case 3:
      s.MoveBy(-1, 0);
      break;
    case 4:
      s.MoveBy(1, 0);
      break;
    case 5:
      s.MoveBy(0, -1);
      break;
    case 6:
      s.MoveBy(0, 1);
      break;
    case 7:
      s.ClearToEndOfLine();
      break;
    case 9:
      s.SetInsertMode(true);
      break;
    case 14:
      s.DeleteCharacter();
      break;
    default:
      NormalByte(s, c);  // not a command: an ordinary byte
      break;
  }
}

void AvatarArgumentByte(Emulator& s, uint8_t c) {
  s.AvatarArgs += static_cast<char>(c);
  if (static_cast<int>(s.AvatarArgs.size()) < s.AvatarState) return;
  s.AvatarState = 0;
  const auto arg = [&s](size_t i) { return static_cast<uint8_t>(s.AvatarArgs[i]); };
  switch (s.AvatarCommand) {
    case 1:
      s.SetAttribute(arg(0));
      break;
    case 8:
      s.MoveTo(arg(0), arg(1));
      break;
    case 10:
    case 11: {
      // The corners clamped into the window.
      const int top = std::clamp<int>(arg(1), s.MinRow, s.MaxRow);
      const int left = std::clamp<int>(arg(2), s.MinCol, s.MaxCol);
      const int bottom = std::clamp<int>(arg(3), s.MinRow, s.MaxRow);
      const int right = std::clamp<int>(arg(4), s.MinCol, s.MaxCol);
      s.ScrollArea(s.AvatarCommand == 11, top, left, bottom, right, arg(0), s.CurrentAttr);
      break;
    }
    case 12: {
      int bottom, right;
      AreaCorner(s, arg(1), arg(2), bottom, right);
      s.ScrollArea(false, s.Row, s.Col, bottom, right, 0, arg(0));
      break;
    }
    case 13: {  // initialise area: the same rectangle as clear area, filled
      int bottom, right;
      AreaCorner(s, arg(2), arg(3), bottom, right);
      s.FillArea(bottom, right, Cell{arg(1), arg(0)});
      break;
    }
    case kRepeatChar: {
      s.ParseState = 0;
      uint8_t character = arg(0);
      for (int i = 0, count = arg(1); i < count; ++i) s.Put(character);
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
      s.RepeatPattern(pattern, arg(0));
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

// ESC [ read: a sequence begins, every parameter slot at 1 (set as one block).
void OpenSequence(Emulator& s) {
  static constexpr std::array<int16_t, 11> kOnes = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  s.ParseState = 2;
  s.ParamValue = s.ParamCount = s.ParamDigits = 0;
  s.AnsiParams = kOnes;
}

// Every byte that is not a printable character written in place, or a
// parameter digit or separator: kept out of line, so the common bytes in
// EmulateOne take a short path.
[[gnu::noinline]] void OtherByte(Emulator& s, uint8_t code) {
  switch (s.ParseState) {
    case 0:
      NormalByte(s, code);
      return;
    case 1:
      if (code == '[') {
        OpenSequence(s);
      } else {
        s.ParseState = 0;
        NormalByte(s, code);
      }
      return;
    default:
      if (s.MusicState > 0) {
        MusicByte(s, code);
      } else if (s.AvatarState == 0) {
        AnsiByte(s, code);
      } else if (s.AvatarState == -1) {
        AvatarCommandByte(s, code);
      } else {
        AvatarArgumentByte(s, code);
      }
      return;
  }
}

// One byte, with the common bytes on a short path: a character written at
// the cursor; ESC, `[`, digits and `;` of a sequence; its final byte straight
// to the ANSI handler. Everything else goes out of line.
inline void EmulateOne(Emulator& s, uint8_t code) {
  if (s.ParseState == 0) {
    // Everything from a blank up is a character for the screen.
    if (code >= 0x20 && s.InsertMode != 1) {
      s.Put(code);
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
      GatherDigit(s, code);
      return;
    }
    if (code == ';') {
      StoreParam(s);
      return;
    }
    AnsiByte(s, code);  // the sequence's final byte
    return;
  }
  OtherByte(s, code);
}

// Inside an ANSI sequence: takes the digits and separators from p on into the
// parameters, as EmulateOne does one by one, and returns where they end.
const uint8_t* GatherParams(Emulator& s, const uint8_t* p, const uint8_t* end) {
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

void Emulator::Feed(uint8_t code) { EmulateOne(*this, code); }

void Emulator::Feed(std::string_view text) {
  Emulator& s = *this;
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
    EmulateOne(s, *p++);
    if (s.ParseState == 0) goto ground;
  }
  return;

ground:
  while (p < end) {
    const uint8_t c = *p;
    if (c >= 0x20 && s.InsertMode != 1) {
      p = s.PutRun(p, end);
    } else if (c == '\r') {  // the ends of lines, as NormalByte takes them
      s.CarriageReturn();
      ++p;
    } else if (c == '\n') {
      s.LineFeed();
      ++p;
    } else if (c == kEsc) {
      ++p;
      s.ParseState = 1;
      s.AvatarState = 0;
      goto after_escape;
    } else {
      EmulateOne(s, c);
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
    EmulateOne(s, *p++);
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
  EmulateOne(s, *p++);
  goto dispatch;
}

void Emulator::RepeatPattern(std::string_view pattern, int count) {
  if (ReplayDepth == 0) ReplayBudget = kMaxReplayBytes;
  if (ReplayDepth >= kMaxReplayDepth || count <= 0) return;
  std::string expanded = ExpandPattern(pattern);
  // The bulk operations of the replayed bytes count against the budget too.
  long* const outer_meter = Meter;
  Meter = &ReplayBudget;
  ++ReplayDepth;
  for (int k = 0; k < count && ReplayBudget > 0; ++k) {
    for (char c : expanded) {
      if (--ReplayBudget < 0) break;
      Feed(static_cast<uint8_t>(c));
    }
  }
  --ReplayDepth;
  Meter = outer_meter;
}

void Emulator::Init(int rows) {
  SetAttribute(7);
  ParseState = 0;
  MusicState = 0;
  AnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};
  SetWindow(1, 1, 80, rows);
}

}  // namespace tallowick
