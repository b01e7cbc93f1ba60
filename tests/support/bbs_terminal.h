// libvterm set up as a BBS caller's terminal, for tests that need a real
// terminal at the far end of the line.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/cp437.h"

namespace tallowick {

// What a cell shows: its glyph and its PC colours (foreground 0-15,
// background 0-7). -1 is a colour the harness could not read.
struct Seen {
  char32_t Char = U' ';
  int Fg = 7, Bg = 0;
};

inline std::string Describe(const Seen& seen) {
  std::string glyph;
  AppendUtf8(glyph, seen.Char);
  return "'" + glyph + "' fg " + std::to_string(seen.Fg) + " bg " + std::to_string(seen.Bg);
}

// The stream as a UTF-8 ANSI-BBS terminal takes it: code page 437 glyphs
// for bytes from 128 up; form feed and ESC[2J clear and home.
inline std::string ForTerminal(std::string_view bytes) {
  static constexpr std::string_view kClear = "\x1B[2J";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 12 || bytes.substr(i, kClear.size()) == kClear) {
      out += "\x1B[2J\x1B[H";
      if (byte != 12) i += kClear.size() - 1;
    } else if (byte >= 128) {
      AppendUtf8(out, Cp437ToUnicode(byte));
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to PC order (black, blue, green, cyan, red, magenta, brown, white); the
// table is its own inverse. Indexes 8-15 are the bright ones.
inline int PcColour(int ansi_index) {
  static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi_index < 0 || ansi_index > 15) return -1;
  return kAnsiToPc[ansi_index & 7] + (ansi_index & 8);
}

// libvterm as a caller's terminal: 25 x 80, UTF-8, bold is bright. As a BBS
// terminal (the default) its input goes through ForTerminal; as a plain
// VT100 it gets the bytes as they are, so a form feed only moves down a line.
// What it answers (to a position query, say) is kept for the line back.
class BbsTerminal {
 public:
  explicit BbsTerminal(bool bbs = true) : vt_(vterm_new(25, 80)), bbs_(bbs) {
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(
        vt_,
        [](const char* bytes, size_t size, void* self) {
          static_cast<BbsTerminal*>(self)->answers_.append(bytes, size);
        },
        this);
    state_ = vterm_obtain_state(vt_);
    screen_ = vterm_obtain_screen(vt_);
    vterm_state_set_bold_highbright(state_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~BbsTerminal() { vterm_free(vt_); }
  BbsTerminal(const BbsTerminal&) = delete;
  BbsTerminal& operator=(const BbsTerminal&) = delete;

  void Feed(std::string_view bbs_bytes) {
    std::string bytes = std::exchange(unfinished_, {});
    bytes += bbs_ ? ForTerminal(bbs_bytes) : std::string(bbs_bytes);
    // libvterm takes a character cut between two writes for two bad ones:
    // the bytes of a character not yet whole wait for the next feed, as a
    // terminal reading the line would wait for them.
    for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
      auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
      if (byte < 0x80) break;
      if (byte < 0xC0) continue;  // a continuation byte: its lead is further back
      size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      if (back < length) {
        unfinished_ = bytes.substr(bytes.size() - back);
        bytes.resize(bytes.size() - back);
      }
      break;
    }
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }

  // A new size, as a terminal window resized.
  void Resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }

  // What the terminal answered since the last call.
  std::string TakeAnswers() { return std::exchange(answers_, {}); }

  // A cell at a 1-based row and column.
  Seen At(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    Seen seen;
    seen.Char = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
      seen.Fg = cell.attrs.bold ? 15 : 7;
    } else {
      seen.Fg = VTERM_COLOR_IS_INDEXED(&cell.fg) ? PcColour(cell.fg.indexed.idx) : -1;
    }
    if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
      seen.Bg = 0;
    } else {
      seen.Bg = VTERM_COLOR_IS_INDEXED(&cell.bg) ? PcColour(cell.bg.indexed.idx) : -1;
    }
    if (cell.attrs.reverse) std::swap(seen.Fg, seen.Bg);
    return seen;
  }

  bool Blinks(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell.attrs.blink != 0;
  }

  // The text of a row, of its first columns (all 80 unless the terminal is
  // narrower).
  std::u32string Row(int row, int columns = 80) const {
    std::u32string text;
    for (int column = 1; column <= columns; ++column) text += At(row, column).Char;
    return text;
  }

  // The cursor as 1-based (row, column).
  std::pair<int, int> Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return {pos.row + 1, pos.col + 1};
  }

 private:
  VTerm* vt_;
  std::string unfinished_;  // the start of a UTF-8 character cut off by the last feed
  VTermState* state_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool bbs_;
  std::string answers_;
};

}  // namespace tallowick
