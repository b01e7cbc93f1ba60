// The local emulator against libvterm, an independent terminal emulator set
// up as a BBS caller's terminal (ANSI-BBS): the same byte stream goes to both
// and all 2,000 cells must show the same character, background and (for
// cells that are not blank) foreground, and the cursor must end in the same
// place.
//
// libvterm is a VT100-style terminal reading UTF-8. A thin filter makes it a
// BBS terminal: code page 437 bytes from 128 up become their glyphs, and a
// form feed or ESC[2J becomes ESC[2J ESC[H, because a BBS terminal homes the
// cursor when it clears. Bold makes colours 0-7 bright (libvterm's bold-is-
// high-bright); libvterm leaves the default foreground alone under bold,
// where a BBS terminal shows it bright white, so the harness reads bold on
// the default foreground as colour 15.
//
// Where the local emulator differs from a VT100-style terminal on purpose,
// the streams compared cell for cell stay clear of it, and the test
// IntendedDifferences pins each difference down on both sides, so a change on
// either side shows. docs/EMULATOR.md lists the same. The differences, and
// why they are intended:
//
// - Immediate wrap. Writing the last column moves the cursor to the next
//   line at once (scrolling at the bottom of the window); there is no
//   pending-wrap state. A line of exactly 80 characters followed by CR LF
//   leaves an empty line, and writing the last cell of the window scrolls it.
//   The PC's own screen output wraps at once, and this is the PC's screen.
// - A form feed sets the attribute to 3 (cyan on black) before it clears the
//   window: the clear-screen of ASCII and Avatar callers leaves a known
//   colour, whatever the colour was.
// - ESC[J and ESC[K ignore their parameter: ESC[J always clears the whole
//   window and homes the cursor, ESC[K always clears from the cursor to the
//   end of the line. That is ANSI.SYS, which BBS art is drawn for.
// - Clearing and scrolling fill with the whole current attribute (foreground,
//   background, blink; after ESC[7m the swapped colours), as the BIOS scroll
//   blanks with one attribute byte. An xterm-style terminal fills with its
//   background colour only; libvterm fills with its whole pen, as we do, so
//   ClearsFillWithTheWholeAttribute holds the two to agreeing.
// - Reverse video (ESC[7m) swaps the attribute's colour bits: the bright and
//   blink bits stay where they are, and a second ESC[7m swaps back. The PC
//   attribute has no reverse flag.
// - A digit that arrives when a parameter has reached 199 ends the sequence;
//   that digit and the rest show as text. Real parameters are small counts,
//   and runaway digits cannot overflow.
// - ESC [ M starts ANSI music (a following F begins a tune that is swallowed
//   up to Ctrl-N) where a VT100 deletes lines. BBS terminals play music.
// - Tab stops are at columns 8, 16, 24 ... (column 8, not 9).
// - Empty parameters are skipped, not read as defaults: ESC[;5H goes to row
//   5, column 1.
// - Only SGR 0, 1, 5, 7, 30-37 and 40-47 are understood, the ANSI.SYS set;
//   every other number (22, 27, 39, 49, 90-97, 100-107, the 38;5;n form ...)
//   is ignored on its own, and at most 10 parameters are kept.
// - A final byte the emulator does not know ends the sequence and shows as
//   text, its parameters dropped; ESC followed by anything but [ shows that
//   byte. So the sysop sees what the door sent that the screen cannot do.
// - Control bytes the emulator does not act on (NUL, bell, Ctrl-N, DEL ...)
//   show as their code page 437 glyphs, as they do written to PC video
//   memory.
// - Backspace is destructive: it moves left and blanks that cell.
// - ESC[s and ESC[u save and restore the cursor (ANSI.SYS). A VT100 has
//   neither; libvterm reads ESC[s as DECSLRM, setting margins and homing the
//   cursor.
#include <gtest/gtest.h>
#include <vterm.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "screen/box.h"
#include "support/bbs_terminal.h"
#include "support/screen_door.h"

namespace tallowick {
namespace {

const std::string ESC = "\x1B";

// A cell of the local screen, read the same way.
Seen Ours(const VideoBuffer& video, int row, int column) {
  const Cell& cell = video.At(row, column);
  Seen seen;
  seen.Char = cell.Char == 0 || cell.Char == ' ' ? U' ' : Cp437ToUnicode(cell.Char);
  seen.Fg = cell.Attr & 0x0F;
  seen.Bg = (cell.Attr >> 4) & 7;
  return seen;
}

std::u32string OurRow(const VideoBuffer& video, int row) {
  std::u32string text;
  for (int column = 1; column <= 80; ++column) text += Ours(video, row, column).Char;
  return text;
}

// Both sides of one stream: a door in ANSI emulation with the whole screen
// as its window and the simulated caller's line open, and the terminal the
// caller would watch.
struct Pair {
  ScreenDoor door{1, 25};
  BbsTerminal terminal;

  Pair() { door.WithCaller(); }

  // Lets the door send what it sends, then shows the terminal every byte
  // that reached the line.
  void Run(const std::function<void(Door&)>& send) {
    send(door.door);
    terminal.Feed(door.Sent());
  }
  // A picture of raw bytes: to the line and onto the local screen.
  void Show(const std::string& bytes) {
    Run([&bytes](Door& d) { SendString(d, bytes); });
  }
  const VideoBuffer& Video() { return door.sim.Video(); }
  std::pair<int, int> OurCursor() const { return {door.CursorRow(), door.CursorCol()}; }
};

// Every cell the same (the foreground only where there is a character), and
// the cursor in the same place.
testing::AssertionResult SameScreen(Pair& p) {
  std::ostringstream out;
  int mismatches = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      Seen ours = Ours(p.Video(), row, column);
      Seen theirs = p.terminal.At(row, column);
      bool same = ours.Char == theirs.Char && ours.Bg == theirs.Bg &&
                  (ours.Char == U' ' || ours.Fg == theirs.Fg);
      if (same) continue;
      if (++mismatches <= 8) {
        out << "\n  row " << row << ", column " << column << ": ours " << Describe(ours)
            << ", libvterm " << Describe(theirs);
      }
    }
  }
  if (mismatches > 8) out << "\n  ... " << mismatches << " cells in all";
  if (p.OurCursor() != p.terminal.Cursor()) {
    ++mismatches;
    out << "\n  cursor: ours row " << p.OurCursor().first << ", column " << p.OurCursor().second
        << "; libvterm row " << p.terminal.Cursor().first << ", column "
        << p.terminal.Cursor().second;
  }
  if (mismatches == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "screens differ:" << out.str();
}

// A repeatable stream of dice for generated pictures.
class Dice {
 public:
  explicit Dice(uint32_t seed) : state_(seed) {}
  int Roll(int sides) {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) % static_cast<uint32_t>(sides));
  }

 private:
  uint32_t state_;
};

std::string Sgr(const std::string& params) {
  return ESC + "[" + params + "m";
}

// Lines of words, each word in colours of its own: resets, bold, blink,
// foregrounds and backgrounds in one or several parameters, and the bare
// ESC[m. Every line ends with CR LF well before column 80.
std::string ColourLines(uint32_t seed) {
  static const char* const kWords[] = {"BBS ",   "door ", "ANSI ", "caller ",
                                       "sysop ", "node ", "at "};
  Dice dice(seed);
  std::string out;
  for (int line = 0; line < 24; ++line) {
    size_t used = 0;
    for (;;) {
      std::string word = kWords[dice.Roll(7)];
      if (used + word.size() > 78) break;
      used += word.size();
      if (dice.Roll(12) == 0) {
        out += ESC + "[m";
      } else {
        std::string params;
        for (int n = 1 + dice.Roll(3); n > 0; --n) {
          if (!params.empty()) params += ';';
          switch (dice.Roll(6)) {
            case 0:
              params += "0";
              break;
            case 1:
              params += "1";
              break;
            case 2:
              params += "5";
              break;
            case 3:
            case 4:
              params += std::to_string(30 + dice.Roll(8));
              break;
            default:
              params += std::to_string(40 + dice.Roll(8));
              break;
          }
        }
        out += Sgr(params);
      }
      out += word;
    }
    out += "\r\n";
  }
  return out + Sgr("0");
}

// Block art placed with cursor moves: ESC[row;colH and ESC[row;colf, bare
// ESC[H, ESC[nC, ESC[nD, ESC[nA, ESC[nB, colour changes and the odd CR LF.
// The generator follows the cursor so that nothing is written in column 80,
// where the immediate wrap would part the two screens.
std::string CursorArt(uint32_t seed) {
  static const std::string kArt = "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF\xC4\xCD\xB3\xBA\xFE*.";
  Dice dice(seed);
  std::string out = ESC + "[2J";
  int row = 1, col = 1;
  for (int step = 0; step < 1500; ++step) {
    switch (dice.Roll(9)) {
      case 0:
        row = 1 + dice.Roll(25);
        col = 1 + dice.Roll(79);
        out += ESC + "[" + std::to_string(row) + ";" + std::to_string(col) +
               (dice.Roll(2) ? "H" : "f");
        break;
      case 1: {
        int n = 1 + dice.Roll(12);
        if (col + n > 79) break;
        col += n;
        out += ESC + "[" + std::to_string(n) + "C";
        break;
      }
      case 2: {
        int n = 1 + dice.Roll(30);
        col = std::max(col - n, 1);
        out += ESC + "[" + std::to_string(n) + "D";
        break;
      }
      case 3: {
        int n = dice.Roll(5);  // ESC[0A moves one row, as ESC[A does
        row = std::max(row - std::max(n, 1), 1);
        out += ESC + "[" + (n == 0 ? "" : std::to_string(n)) + "A";
        break;
      }
      case 4: {
        int n = 1 + dice.Roll(6);
        row = std::min(row + n, 25);
        out += ESC + "[" + std::to_string(n) + "B";
        break;
      }
      case 5:
        out += Sgr(std::to_string(dice.Roll(2)) + ";" + std::to_string(30 + dice.Roll(8)) + ";" +
                   std::to_string(40 + dice.Roll(8)));
        break;
      case 6:
        if (dice.Roll(4) == 0) {
          out += "\r\n";
          row = std::min(row + 1, 25);
          col = 1;
        } else if (dice.Roll(3) == 0) {
          out += ESC + "[H";
          row = col = 1;
        }
        break;
      default: {
        int n = 1 + dice.Roll(8);
        if (col + n - 1 > 79) break;
        for (int i = 0; i < n; ++i) {
          out += kArt[static_cast<size_t>(dice.Roll(static_cast<int>(kArt.size())))];
        }
        col += n;
        break;
      }
    }
  }
  return out + Sgr("0");
}

// Thirty lines of exactly 79 characters with CR LF, each in its own colours:
// the screen scrolls, and new bottom lines take the current background.
std::string FullLines() {
  std::string out;
  for (int line = 0; line < 30; ++line) {
    out += Sgr(std::to_string(line % 2) + ";" + std::to_string(30 + line % 8) + ";" +
               std::to_string(40 + (line / 3) % 8));
    for (int k = 0; k < 79; ++k) {
      int pick = (line * 7 + k) % 100;
      out += pick < 90 ? static_cast<char>('!' + pick) : static_cast<char>(0xB0 + pick - 90);
    }
    out += "\r\n";
  }
  return out;
}

// Plain text with CR LF, a bare LF, a bare CR that writes over a line, and
// blank lines.
std::string CrLfText() {
  return "Welcome to the door.\r\n\r\n"
         "The sysop is away; leave a message after the tone.\r\n"
         "Hello world\rJ\r\n"
         "stairs\ndown\nthe\nscreen\r\n"
         "\r\n\r\n"
         "Last line, and the cursor stays after it.";
}

// Every code page 437 byte from 128 up, in rows of 32 between colours.
std::string GlyphTable() {
  std::string out = Sgr("1;37;44");
  for (int byte = 128; byte < 256; ++byte) {
    out += static_cast<char>(byte);
    if (byte % 32 == 31) out += Sgr(std::to_string(31 + (byte >> 5) % 7)) + "\r\n";
  }
  return out;
}

TEST(VtermDiff, HarnessReportsTheCellsThatDiffer) {
  // A harness that always agreed would prove nothing: a stream shown on one
  // side only must fail, with its row and column.
  Pair p;
  p.door.Feed(ESC + "[3;7H" + Sgr("1;31") + "X");
  p.terminal.Feed(ESC + "[3;7H" + Sgr("1;32") + "X");
  testing::AssertionResult result = SameScreen(p);
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message())
                .find("row 3, column 7: ours 'X' fg 12 bg 0, libvterm 'X' fg 10 bg 0"),
            std::string::npos)
      << result.message();

  // The colour conversion by hand: ANSI red is PC 4, ANSI yellow PC 6 (brown),
  // ANSI blue PC 1; bold brightens; the default foreground bold is white 15.
  BbsTerminal t;
  t.Feed(Sgr("31") + "a" + Sgr("1;33;44") + "b" + Sgr("0;1") + "c" + Sgr("0;36;41") + "d" +
         Sgr("0;7") + "e");
  Seen a = t.At(1, 1), b = t.At(1, 2), c = t.At(1, 3), d = t.At(1, 4), e = t.At(1, 5);
  EXPECT_EQ(a.Fg, 4);
  EXPECT_EQ(b.Fg, 14);
  EXPECT_EQ(b.Bg, 1);
  EXPECT_EQ(c.Fg, 15);
  EXPECT_EQ(d.Fg, 3);
  EXPECT_EQ(d.Bg, 4);
  EXPECT_EQ(e.Fg, 0);
  EXPECT_EQ(e.Bg, 7);
  EXPECT_EQ(t.Row(1).substr(0, 6), U"abcde ");

  // The filter: glyphs for high bytes, clear-and-home for form feed and ESC[2J.
  EXPECT_EQ(ForTerminal("\xC9\xCD"), "\xE2\x95\x94\xE2\x95\x90");
  EXPECT_EQ(ForTerminal("a\fb" + ESC + "[2Jc"),
            "a" + ESC + "[2J" + ESC + "[Hb" + ESC + "[2J" + ESC + "[Hc");
  EXPECT_EQ(ForTerminal(ESC + "[2;5H"), ESC + "[2;5H");

  // A UTF-8 terminal reading its line in pieces: a character cut between two
  // reads shows as it does read whole (libvterm alone shows it as a bad one).
  const std::string utf8 = "a\xE2\x96\x88\xC3\xAB\xF0\x90\x8D\x88" + Sgr("1;33") + "\xE2\x94\x80z";
  BbsTerminal whole(false);
  whole.Feed(utf8);
  for (size_t cut = 1; cut < utf8.size(); ++cut) {
    BbsTerminal pieces(false);
    pieces.Feed(utf8.substr(0, cut));
    pieces.Feed(utf8.substr(cut));
    ASSERT_EQ(pieces.Row(1), whole.Row(1)) << "cut at " << cut;
    EXPECT_EQ(pieces.At(1, 5).Fg, 14) << "cut at " << cut;
  }
  EXPECT_EQ(whole.Row(1).substr(0, 7), U"a\u2588\u00EB\U00010348\u2500z ");
}

TEST(VtermDiff, OutputLayerStreamsAgree) {
  struct Case {
    const char* name;
    std::function<void(Door&)> send;
  } cases[] = {
      {"every colour pair through SmartColor, both ways round",
       [](Door& d) {
         for (int bg = 0; bg < 8; ++bg) {
           for (int fg = 0; fg < 16; ++fg) {
             SmartColor(d, fg, bg);
             SendString(d, std::string(1, static_cast<char>('A' + fg)));
           }
           for (int fg = 15; fg >= 0; --fg) {
             SmartColor(d, fg, 7 - bg);
             SendString(d, std::string(1, static_cast<char>('a' + fg)));
           }
           SmartColor(d, 7, 0);
           SendLine(d, "");
         }
       }},
      {"words placed with AnsiLocate",
       [](Door& d) {
         struct Word {
           int row, column, fg, bg;
           const char* text;
         } words[] = {{1, 1, 15, 1, "top left"},    {25, 1, 14, 0, "bottom left"},
                      {25, 70, 10, 2, "bottom rt"}, {12, 36, 12, 0, "middle"},
                      {1, 75, 7, 4, "edge"},        {5, 5, 3, 0, "five"},
                      {5, 1, 9, 0, "over"},         {20, 79, 11, 5, "!"}};
         for (const Word& w : words) {
           AnsiLocate(d, w.row, w.column);
           SmartColor(d, w.fg, w.bg);
           SendString(d, w.text);
         }
         AnsiLocate(d, 13, 40);
       }},
      {"clear screen between texts",
       [](Door& d) {
         SmartColor(d, 14, 1);
         SendLine(d, "shown first, then cleared");
         ClearScreen(d);
         SmartColor(d, 13, 3);
         SendLine(d, "after the clear");
         SendString(d, "and more");
       }},
      {"ESC[2J in a colour fills with its background",
       [](Door& d) {
         SendString(d, "gone");
         SmartColor(d, 15, 4);
         SendString(d, ESC + "[2J");
         SendString(d, "white on red");
         SmartColor(d, 7, 0);
         SendString(d, " grey" + ESC + "[K");
       }},
      {"boxes in every style, with and without shadows",
       [](Door& d) {
         SmartColor(d, 11, 3);
         AnsiBox(d, 20, 10, 60, 15, 2, 1);
         SmartColor(d, 15, 1);
         AnsiBox(d, 1, 1, 12, 5, 1, 0);
         SmartColor(d, 14, 0);
         AnsiBox(d, 3, 17, 70, 22, 4, 1);
         SmartColor(d, 2, 0);
         AnsiBox(d, 40, 2, 75, 6, 3, 1);
         AnsiLocate(d, 4, 45);
         SendString(d, "inside");
       }},
      {"a shadowed box at the bottom scrolls the screen",
       [](Door& d) {
         SendString(d, "top line");
         SmartColor(d, 15, 6);
         AnsiBox(d, 10, 20, 30, 24, 4, 1);
       }},
      {"backspaces and new lines",
       [](Door& d) {
         SendString(d, "typoo");
         SendBackspaces(d, 2);
         SendString(d, "ed");
         SendNewlines(d, 3);
         SendLine(d, "three lines down");
         SendString(d, CenterText(d, "centred"));
       }},
      {"lines scrolled off the bottom in colour",
       [](Door& d) {
         for (int line = 0; line < 32; ++line) {
           SmartColor(d, 15 - line % 16, line % 8);
           SendLine(d, "line " + std::to_string(line));
         }
       }},
  };
  for (const Case& c : cases) {
    Pair p;
    p.Run(c.send);
    EXPECT_FALSE(p.door.Sent().empty()) << c.name;
    EXPECT_TRUE(SameScreen(p)) << c.name;
  }
}

TEST(VtermDiff, PicturesAgree) {
  struct Case {
    std::string name, bytes;
    int shown;  // at least this many cells must show a character
  } cases[] = {
      {"colour lines 1", ColourLines(1), 1000},
      {"colour lines 2", ColourLines(2), 1000},
      {"colour lines 3", ColourLines(3), 1000},
      {"cursor art 1", CursorArt(1), 500},
      {"cursor art 2", CursorArt(2), 500},
      {"cursor art 3", CursorArt(3), 500},
      {"79-character lines", FullLines(), 24 * 79},  // the last 24 lines above a blank one
      {"text with CR LF", CrLfText(), 100},
      {"the glyph table", GlyphTable(), 128},
      {"large and zero parameters",
       ESC + "[1989;1989H" + ESC + "[1989D" + ESC + "[0B" + "x" + ESC + "[0;0H" + "y" + ESC +
           "[0C" + ESC + "[3;1H" + ESC + "[199C" + ESC + "[5Dz",
       3},
  };
  for (const Case& c : cases) {
    Pair p;
    p.Show(c.bytes);
    EXPECT_TRUE(SameScreen(p)) << c.name;
    int shown = 0;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column)
        shown += Ours(p.Video(), row, column).Char != U' ';
    }
    EXPECT_GE(shown, c.shown) << c.name;
  }
}

TEST(VtermDiff, IntendedDifferences) {
  // Each difference shows on one row: what our screen and libvterm show from
  // a column on, and where each cursor ends (0: not checked).
  struct Text {
    const char* what;
    std::string bytes;
    int row, column;
    std::u32string ours, theirs;
    int our_row = 0, our_column = 0, their_row = 0, their_column = 0;  // the cursors
  } texts[] = {
      {"immediate wrap: 80 characters and CR LF leave an empty line",
       std::string(80, 'A') + "\r\nB", 2, 1, U" ", U"B", 3, 2, 2, 2},
      {"immediate wrap: writing the last cell scrolls", ESC + "[2;1Hup" + ESC + "[25;80HQ", 1, 1,
       U"up", U"  ", 25, 1, 25, 80},
      {"ESC[1J clears the whole window and homes", "ABCDEF\r\nGHIJ" + ESC + "[1;3H" + ESC + "[1JX",
       1, 1, U"X     ", U"  XDEF", 1, 2, 1, 4},
      {"ESC[J homes the cursor", "ABCDEF" + ESC + "[1;3H" + ESC + "[JX", 1, 1, U"X     ", U"ABX   ",
       1, 2, 1, 4},
      {"ESC[1K clears from the cursor to the end of the line",
       "ABCDEF" + ESC + "[1;4H" + ESC + "[1K", 1, 1, U"ABC   ", U"    EF"},
      {"ESC[2K clears from the cursor to the end of the line",
       "ABCDEF" + ESC + "[1;4H" + ESC + "[2K", 1, 1, U"ABC   ", U"      "},
      {"a digit after 199 ends the sequence", ESC + "[2000CX", 1, 1, U"0CX", U"   ", 1, 4, 1, 80},
      {"ESC[M is music, not delete line", "ABC\r\nDEF\r\nGHI" + ESC + "[1;1H" + ESC + "[MX", 1, 1,
       U"XBC", U"XEF"},
      {"a tune is swallowed up to Ctrl-N", ESC + "[MFT120L4CDE\x0EX", 1, 1, U"X   ",
       U"FT120L4CDEX"},
      {"tab stops at 8, 16, 24", "\tX\t\tY", 1, 1, U"       X               Y",
       U"        X               Y"},
      {"empty parameters are skipped", ESC + "[;5HX", 1, 1, U"     ", U"    X", 5, 2, 1, 6},
      {"control bytes show as glyphs", std::string("A\x01\x07\x7F", 4) + std::string(1, '\0') + "B",
       1, 1, U"A☺•⌂ B", U"AB    "},
      {"backspace is destructive", "AB\b", 1, 1, U"A ", U"AB", 1, 2, 1, 2},
      {"an unknown final byte shows, its parameters dropped", "ABC" + ESC + "[1;1H" + ESC + "[2@",
       1, 1, U"@BC  ", U"  ABC"},
      {"a private sequence shows as text", ESC + "[?7hX", 1, 1, U"?7hX", U"X   "},
      {"ESC and a byte other than [ shows the byte", "A" + ESC + "7B" + ESC + "8C", 1, 1, U"A7B8C",
       U"AC   "},
      {"ESC[s and ESC[u save and restore the cursor",
       "AB" + ESC + "[sCD" + ESC + "[2;5HE" + ESC + "[uF", 1, 1, U"ABFD", U"CD  ", 1, 4, 2, 7},
  };
  for (const Text& c : texts) {
    Pair p;
    p.Show(c.bytes);
    EXPECT_EQ(OurRow(p.Video(), c.row).substr(c.column - 1, c.ours.size()), c.ours) << c.what;
    EXPECT_EQ(p.terminal.Row(c.row).substr(c.column - 1, c.theirs.size()), c.theirs) << c.what;
    if (c.our_row != 0) {
      EXPECT_EQ(p.OurCursor(), std::make_pair(c.our_row, c.our_column)) << c.what;
      EXPECT_EQ(p.terminal.Cursor(), std::make_pair(c.their_row, c.their_column)) << c.what;
    }
    EXPECT_FALSE(SameScreen(p)) << c.what;
  }

  // Colour differences, seen in one cell.
  struct Colour {
    const char* what;
    std::string bytes;
    int row, column;
    int our_fg, our_bg, their_fg, their_bg;
  } colours[] = {
      {"a form feed sets cyan on black", Sgr("32") + "A\fB", 1, 1, 3, 0, 2, 0},
      {"a form feed clears in black whatever the background", Sgr("44") + "\f", 5, 5, 3, 0, 7, 1},
      {"reverse leaves the bright bit with the foreground", Sgr("1;31") + Sgr("7") + "X", 1, 1, 8,
       4, 0, 12},
      {"a second reverse swaps back", Sgr("7") + Sgr("7") + "X", 1, 1, 7, 0, 0, 7},
      {"SGR 27 is not understood", Sgr("7") + Sgr("27") + "X", 1, 1, 0, 7, 7, 0},
      {"SGR 22 is not understood", Sgr("1") + Sgr("22") + "X", 1, 1, 15, 0, 7, 0},
      {"SGR 39 and 49 are not understood", Sgr("31;44") + Sgr("39;49") + "X", 1, 1, 4, 1, 7, 0},
      {"bright colours 90-97 are not understood", Sgr("94") + "X", 1, 1, 7, 0, 9, 0},
      {"bright backgrounds 100-107 are not understood", Sgr("104") + "X", 1, 1, 7, 0, 7, 9},
      {"38;5;n is read one number at a time", Sgr("38;5;1") + "X", 1, 1, 15, 0, 4, 0},
      {"at most ten parameters are kept", Sgr("0;0;0;0;0;0;0;0;0;0;31") + "X", 1, 1, 7, 0, 4, 0},
  };
  for (const Colour& c : colours) {
    Pair p;
    p.Show(c.bytes);
    Seen ours = Ours(p.Video(), c.row, c.column);
    Seen theirs = p.terminal.At(c.row, c.column);
    EXPECT_EQ(ours.Fg, c.our_fg) << c.what;
    EXPECT_EQ(ours.Bg, c.our_bg) << c.what;
    EXPECT_EQ(theirs.Fg, c.their_fg) << c.what;
    EXPECT_EQ(theirs.Bg, c.their_bg) << c.what;
  }
}

TEST(VtermDiff, ClearsFillWithTheWholeAttribute) {
  // The local screen clears and scrolls in the whole current attribute,
  // reverse colours and blink included. An xterm-style terminal would fill
  // with its background colour only; libvterm fills with its whole pen, as
  // this screen does, so here the two agree and must go on agreeing.
  struct Case {
    const char* what;
    std::string bytes;
    int row, column;
    int fg, bg;  // of the blank cell the fill left
  } cases[] = {
      {"ESC[2J after reverse", Sgr("7") + ESC + "[2J", 10, 10, 0, 7},
      {"ESC[K after reverse", "ab" + Sgr("7") + ESC + "[K", 1, 5, 0, 7},
      {"a scroll after reverse", ESC + "[25;1H" + Sgr("7") + "\r\n", 25, 1, 0, 7},
      {"ESC[2J in bright yellow on blue, blinking", Sgr("1;5;33;44") + ESC + "[2J", 10, 10, 14, 1},
      {"a scroll in red on cyan", ESC + "[25;1H" + Sgr("31;46") + "\n", 25, 40, 4, 3},
  };
  for (const Case& c : cases) {
    Pair p;
    p.Show(c.bytes);
    EXPECT_TRUE(SameScreen(p)) << c.what;
    Seen ours = Ours(p.Video(), c.row, c.column), theirs = p.terminal.At(c.row, c.column);
    EXPECT_EQ(ours.Char, U' ') << c.what;
    EXPECT_EQ(ours.Fg, c.fg) << c.what;  // the foreground of a blank is not compared above
    EXPECT_EQ(theirs.Fg, c.fg) << c.what;
    EXPECT_EQ(ours.Bg, c.bg) << c.what;
  }
  Pair blink;
  blink.Show(Sgr("1;5;33;44") + ESC + "[2J");
  EXPECT_EQ(blink.Video().At(10, 10).Attr, 0x9E);
  EXPECT_TRUE(blink.terminal.Blinks(10, 10));
}

}  // namespace
}  // namespace tallowick
