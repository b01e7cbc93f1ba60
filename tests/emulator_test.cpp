// The local screen emulator: bytes in, cells, cursor and attribute out.
#include <gtest/gtest.h>

#include <random>

#include "screen/local_screen.h"
#include "support/emulator_screen.h"

namespace tallowick {
namespace {

const std::string ESC = "\x1B";

TEST(Emulator, CursorPositionIsClampedToTheWindow) {
  struct Case {
    std::string bytes;
    int row, col;
  } cases[] = {
      {ESC + "[5;10H", 5, 10},  {ESC + "[H", 1, 1},        {ESC + "[0;0H", 1, 1},
      {ESC + "[99;99H", 23, 80}, {ESC + "[;5H", 5, 1},      {ESC + "[7f", 7, 1},
      {ESC + "[1989H", 23, 1},   {ESC + "[3;4H" + ESC + "[2A", 1, 4},
      {ESC + "[3;4H" + ESC + "[9A", 1, 4},  {ESC + "[3;4H" + ESC + "[B", 4, 4},
      {ESC + "[20;4H" + ESC + "[9B", 23, 4}, {ESC + "[3;4H" + ESC + "[5C", 3, 9},
      {ESC + "[3;78H" + ESC + "[9C", 3, 80}, {ESC + "[3;4H" + ESC + "[9D", 3, 1},
      {ESC + "[3;4H" + ESC + "[0D", 3, 3},  // 0 reads as 1
      {ESC + "[3;4H" + ESC + "[s" + ESC + "[9;9H" + ESC + "[u", 3, 4},
  };
  for (const Case& c : cases) {
    EmulatorScreen t;
    t.Feed(c.bytes);
    EXPECT_EQ(t.CursorRow(), c.row) << testing::PrintToString(c.bytes);
    EXPECT_EQ(t.CursorCol(), c.col) << testing::PrintToString(c.bytes);
    EXPECT_EQ(t.Row(1).find_first_not_of(' '), std::string::npos) << "nothing shown";
    EXPECT_EQ(t.video.CursorRow, c.row) << "the hardware cursor follows";
  }
}

TEST(Emulator, SelectGraphicRendition) {
  struct Case {
    uint8_t before;
    std::string bytes;
    uint8_t after;
    bool mono = false;
  } cases[] = {
      {0x1E, ESC + "[m", 0x07},
      {0x1E, ESC + "[0m", 0x07},
      {0x07, ESC + "[1;33;44m", 0x1E},
      {0x07, ESC + "[1;33;44m", 0x0F, true},  // a monochrome adapter ignores colours
      {0x1E, ESC + "[7m", 0x69},               // colours swap, bright and blink stay
      {0x9C, ESC + "[7m", 0xC9},
      {0x07, ESC + "[5m", 0x87},
      {0x0F, ESC + "[31m", 0x0C},              // the bright bit is kept
      {0x87, ESC + "[42m", 0xA7},              // the blink bit is kept
      {0x07, ESC + "[2;3;4;6;8;22;39m", 0x07},
      {0x07, ESC + "[0;1;5;36;41m", 0xCB},
      {0x07, ESC + "[30;47m", 0x70},           // the ends of both colour ranges
      {0x70, ESC + "[37;40m", 0x07},
      {0x07, ESC + "[29;38;39;48;49m", 0x07},  // just outside them
      {0x07, ESC + "[130;1999;127m", 0x07},    // large numbers change nothing
      {0x1E, ESC + "[7;7m", 0x1E},             // reversed twice
      {0x07, ESC + "[1;7;0m", 0x07},
  };
  for (const Case& c : cases) {
    EmulatorScreen t;
    t.screen.MonoAdapter = c.mono;
    t.screen.CurrentAttr = c.before;
    t.Feed(c.bytes);
    EXPECT_EQ(t.CurrentAttr(), c.after) << testing::PrintToString(c.bytes);
  }
  // A door may set its own colour order; every colour then comes from it.
  EmulatorScreen t;
  t.screen.AnsiToPc = {7, 6, 5, 4, 3, 2, 1, 0};
  t.Feed(ESC + "[31;42;1m");
  EXPECT_EQ(t.CurrentAttr(), 0x5E);
}

TEST(Emulator, ParameterLimitsAndUnknownSequences) {
  EmulatorScreen t;
  t.Feed(ESC + "[2000");  // 200 reached the limit: the last 0 is a character
  EXPECT_EQ(t.Text(1, 1, 2), "0 ");
  EXPECT_EQ(t.CursorCol(), 2);

  EmulatorScreen q;
  q.Feed(ESC + "[?7h");  // a private sequence shows as text
  EXPECT_EQ(q.Text(1, 1, 4), "?7h ");

  EmulatorScreen e;
  e.Feed(ESC + "x");  // ESC without "[" is dropped, the byte shown
  EXPECT_EQ(e.Text(1, 1, 2), "x ");

  EmulatorScreen eleven;  // the 11th parameter is never stored
  eleven.Feed(ESC + "[1;1;1;1;1;1;1;1;1;1;44m");
  EXPECT_EQ(eleven.CurrentAttr(), 0x0F);

  EmulatorScreen dsr;
  dsr.Feed(ESC + "[6nA");  // a status request is the caller's terminal's business
  EXPECT_EQ(dsr.Text(1, 1, 2), "A ");
}

TEST(Emulator, ASequenceSplitAcrossTextsIsCompleted) {
  EmulatorScreen t;
  t.Feed(ESC + "[1;3");
  t.Feed("1mX" + ESC);
  t.Feed("[2;2H");
  t.Feed(Bytes({22}));
  t.Feed(Bytes({1}));
  t.Feed(Bytes({0x1E}) + "Y");
  EXPECT_EQ(t.Text(1, 1, 1), "X");
  EXPECT_EQ(t.Attr(1, 1), 0x0C);
  EXPECT_EQ(t.Text(2, 2, 1), "Y");
  EXPECT_EQ(t.Attr(2, 2), 0x1E);
}

TEST(Emulator, WrapIsImmediateAndTheWindowScrolls) {
  EmulatorScreen t;
  t.Feed(std::string(80, 'a') + "\r\nb");
  EXPECT_EQ(t.Row(1), std::string(80, 'a'));
  EXPECT_EQ(t.Row(2), std::string(80, ' '));  // 80 characters and CR LF leave an empty line
  EXPECT_EQ(t.Text(3, 1, 1), "b");

  EmulatorScreen last;
  last.video.WriteCells(24, 1, "STATUS", 0x1B);
  last.Feed(ESC + "[1;1Htop" + ESC + "[23;1H" + std::string(80, 'z'));
  EXPECT_EQ(last.CursorRow(), 23);
  EXPECT_EQ(last.CursorCol(), 1);
  EXPECT_EQ(last.Row(22), std::string(80, 'z'));  // scrolled up by one
  EXPECT_EQ(last.Row(23), std::string(80, ' '));
  EXPECT_EQ(last.Text(24, 1, 6), "STATUS");  // the status bar is never touched
  EXPECT_EQ(last.Text(1, 1, 3), "   ");

  EmulatorScreen lf;
  lf.Feed(ESC + "[23;5H\n");
  EXPECT_EQ(lf.CursorCol(), 5);  // LF keeps the column
  EXPECT_EQ(lf.CursorRow(), 23);
}

TEST(Emulator, ControlBytes) {
  struct Case {
    std::string bytes;
    int col;
    std::string row1;
  } cases[] = {
      {"\t", 8, ""},
      {ESC + "[1;8H\t", 16, ""},
      {ESC + "[1;79H\t", 80, ""},
      {"abc\b", 3, "ab"},       // destructive backspace
      {"\b", 1, ""},            // nothing at the left margin
      {"abc\rX", 2, "Xbc"},
      {"\x01\x07\x1A\x7F", 5, "\x01\x07\x1A\x7F"},  // other control bytes are printed
  };
  for (const Case& c : cases) {
    EmulatorScreen t;
    t.Feed(c.bytes);
    EXPECT_EQ(t.CursorCol(), c.col) << testing::PrintToString(c.bytes);
    EXPECT_EQ(t.Text(1, 1, c.row1.size() + 1), c.row1 + " ") << testing::PrintToString(c.bytes);
  }
}

TEST(Emulator, FormFeedAndClearsUseTheWindowAndTheAttribute) {
  EmulatorScreen t;
  t.video.WriteCells(24, 1, "STATUS", 0x1B);
  t.Feed(ESC + "[44mtext" + ESC + "[5;5H\x0C");
  EXPECT_EQ(t.CurrentAttr(), 3);
  EXPECT_EQ(t.CursorRow(), 1);
  EXPECT_EQ(t.CursorCol(), 1);
  EXPECT_EQ(t.Row(1), std::string(80, ' '));
  EXPECT_EQ(t.Attr(23, 80), 3);
  EXPECT_EQ(t.Text(24, 1, 6), "STATUS");

  EmulatorScreen j;
  j.Feed("abc" + ESC + "[41m" + ESC + "[1J");  // any parameter clears the window
  EXPECT_EQ(j.Text(1, 1, 3), "   ");
  EXPECT_EQ(j.Attr(10, 10), 0x47);
  EXPECT_EQ(j.CursorCol(), 1);

  EmulatorScreen k;
  k.Feed("abcdef" + ESC + "[1;3H" + ESC + "[46m" + ESC + "[1K");
  EXPECT_EQ(k.Text(1, 1, 6), "ab    ");
  EXPECT_EQ(k.Attr(1, 2), 0x07);
  EXPECT_EQ(k.Attr(1, 3), 0x37);
  EXPECT_EQ(k.Attr(1, 80), 0x37);
  EXPECT_EQ(k.CursorCol(), 3);
}

TEST(Emulator, AnsiMusicIsSwallowed) {
  EmulatorScreen t;
  t.Feed(ESC + "[MFT120 O3 CDE" + Bytes({14}) + "ok");
  EXPECT_EQ(t.Text(1, 1, 3), "ok ");
  EmulatorScreen x;
  x.Feed(ESC + "[Mx");
  EXPECT_EQ(x.Text(1, 1, 2), "x ");
  EmulatorScreen esc;  // ESC ends the music and starts a sequence
  esc.Feed(ESC + "[MFabc" + ESC + "[3;3Hy");
  EXPECT_EQ(esc.Text(3, 3, 1), "y");
  EXPECT_EQ(esc.Row(1), std::string(80, ' '));
}

TEST(Emulator, AvatarCommandsMoveAndColour) {
  struct Case {
    std::string bytes;
    int row, col;
    uint8_t attr;
  } cases[] = {
      {Bytes({22, 8, 30, 90}), 23, 80, 7},     // locate, clamped
      {Bytes({22, 8, 0, 0}), 1, 1, 7},
      {Bytes({22, 8, 5, 5, 22, 3}), 4, 5, 7},  // up
      {Bytes({22, 8, 1, 5, 22, 3}), 1, 5, 7},
      {Bytes({22, 8, 5, 5, 22, 4}), 6, 5, 7},  // down
      {Bytes({22, 8, 23, 5, 22, 4}), 23, 5, 7},
      {Bytes({22, 8, 5, 5, 22, 5}), 5, 4, 7},  // left
      {Bytes({22, 8, 5, 1, 22, 5}), 5, 1, 7},
      {Bytes({22, 8, 5, 5, 22, 6}), 5, 6, 7},  // right
      {Bytes({22, 8, 5, 80, 22, 6}), 5, 80, 7},
      {Bytes({22, 1, 0x9F}), 1, 1, 0x9F},      // all eight bits
      {Bytes({22, 1, 0x1E, 22, 2}), 1, 1, 0x9E},
  };
  for (const Case& c : cases) {
    EmulatorScreen t;
    t.Feed(c.bytes);
    EXPECT_EQ(t.CursorRow(), c.row) << testing::PrintToString(c.bytes);
    EXPECT_EQ(t.CursorCol(), c.col) << testing::PrintToString(c.bytes);
    EXPECT_EQ(t.CurrentAttr(), c.attr) << testing::PrintToString(c.bytes);
  }
}

TEST(Emulator, AvatarLeadInsAreBytesWhenAvatarIsOff) {
  EmulatorScreen t;
  t.screen.AvatarLocal = false;
  t.Feed(Bytes({22, 1, 31}));
  EXPECT_EQ(t.Text(1, 1, 3), std::string("\x01\x1F "));
  EXPECT_EQ(t.CurrentAttr(), 7);
  t.Feed(Bytes({25, 65, 5}));
  EXPECT_EQ(t.Text(1, 3, 3), "A\x05 ");
}

TEST(Emulator, AvatarRepeats) {
  struct Case {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {Bytes({25, 65, 5}), "AAAAA"},
      {Bytes({25, 65, 0}) + "x", "x"},
      {Bytes({22, 25, 2, 45, 61, 3}), "-=-=-="},
      {Bytes({22, 25, 6, 88, 22, 25, 1, 45, 2, 2}), "X--X--"},
      {Bytes({22, 25, 2, 45, 61, 0}) + "x", "x"},           // count 0 shows nothing
      {Bytes({22, 25, 0, 7}) + "x", "x"},                   // an empty pattern
      {Bytes({22, 25, 4, 65, 22, 25, 9, 1}) + "x", "Ax"},   // a nested one runs past the end
      {Bytes({22, 25, 3, 25, 66, 2, 2}), "BBBB"},           // a repeat-character inside
      {Bytes({22, 25, 4, 22, 1, 0x1F, 67, 2}), "CC"},       // commands inside work
      {Bytes({22, 25, 1, 22, 1, 6}) + "Z", " Z"},  // a 22 at the end leads in what follows
  };
  for (const Case& c : cases) {
    EmulatorScreen t;
    t.Feed(c.bytes);
    EXPECT_EQ(t.Text(1, 1, c.shown.size() + 1), c.shown + " ") << testing::PrintToString(c.bytes);
  }
  EmulatorScreen colour;
  colour.Feed(Bytes({22, 25, 4, 22, 1, 0x1F, 67, 2}));
  EXPECT_EQ(colour.Attr(1, 2), 0x1F);
  EmulatorScreen wrap;
  wrap.Feed(Bytes({22, 8, 1, 79, 25, 'w', 3}));
  EXPECT_EQ(wrap.Text(1, 79, 2), "ww");
  EXPECT_EQ(wrap.Text(2, 1, 1), "w");
}

TEST(Emulator, NestedPatternsCannotRunAway) {
  // Patterns nested as deep as 255 bytes allow, each repeated 255 times.
  std::string inner = "x";
  while (inner.size() + 5 <= 255) inner = Bytes({22, 25, static_cast<int>(inner.size())}) + inner + Bytes({255});
  EmulatorScreen t;
  t.Feed(Bytes({22, 25, static_cast<int>(inner.size())}) + inner + Bytes({255}) + "!");
  EXPECT_GE(t.CursorRow(), 1);
  EXPECT_LE(t.CursorRow(), 23);
  EXPECT_EQ(t.screen.ParseState, 0);
  EXPECT_NE(t.Row(23).find('!'), std::string::npos);  // the byte after the command still shows
  // A pattern that ends with 22 re-enters the emulator with the next replay.
  std::string self = Bytes({22, 25, 6, 25, 3, 22, 25, 1, 22, 255});
  EmulatorScreen s;
  s.Feed(self + "?");
  EXPECT_EQ(s.screen.ReplayDepth, 0);
}

TEST(Emulator, InsertModeShiftsTheLineUntilTheNextCommand) {
  EmulatorScreen t;
  t.Feed("ABCDEF" + ESC + "[1;3H" + Bytes({22, 9}) + "X");
  EXPECT_EQ(t.Text(1, 1, 8), "ABXCDEF ");
  t.Feed(Bytes({22, 6}) + "Y");  // a command ends insert mode; Y overwrites
  EXPECT_EQ(t.Text(1, 1, 8), "ABXCYEF ");
  EmulatorScreen edge;
  edge.Feed(ESC + "[1;78H" + "abc" + ESC + "[1;78H" + Bytes({22, 9}) + "Z");
  EXPECT_EQ(edge.Text(1, 78, 3), "Zab");  // the character at the margin is lost
}

TEST(Emulator, AvatarAreaCommands) {
  EmulatorScreen clear;  // clear area: cursor to (row + lines, col + columns), inclusive
  for (int row = 1; row <= 23; ++row) clear.video.WriteCells(row, 1, std::string(80, '#'), 0x07);
  clear.Feed(Bytes({22, 8, 3, 10, 22, 12, 0x30, 2, 5}));
  EXPECT_EQ(clear.CursorRow(), 3);
  EXPECT_EQ(clear.CursorCol(), 10);
  for (int row = 2; row <= 6; ++row) {
    bool inside = row >= 3 && row <= 5;
    EXPECT_EQ(clear.Text(row, 9, 8), inside ? "#      #" : "########") << row;
    EXPECT_EQ(clear.Attr(row, 10), inside ? 0x30 : 0x07) << row;
  }

  EmulatorScreen init;  // initialise area: the same rectangle, filled
  init.Feed(Bytes({22, 8, 2, 2, 22, 13, 0x4E, '*', 1, 2}));
  EXPECT_EQ(init.Text(2, 1, 5), " *** ");
  EXPECT_EQ(init.Text(3, 1, 5), " *** ");
  EXPECT_EQ(init.Text(4, 1, 5), "     ");
  EXPECT_EQ(init.Attr(3, 4), 0x4E);
  EXPECT_EQ(init.CursorRow(), 2);

  EmulatorScreen eol;
  eol.Feed("abcdef" + Bytes({22, 8, 1, 3, 22, 1, 0x20, 22, 7}));
  EXPECT_EQ(eol.Text(1, 1, 4), "ab  ");
  EXPECT_EQ(eol.Attr(1, 80), 0x20);

  EmulatorScreen del;
  del.Feed("abcdef" + Bytes({22, 8, 1, 2, 22, 14}));
  EXPECT_EQ(del.Text(1, 1, 6), "acdef ");

  EmulatorScreen up;  // scroll area up: lines, top, left, bottom, right
  for (int row = 1; row <= 5; ++row) up.video.WriteCells(row, 1, std::string(5, char('0' + row)), 7);
  up.Feed(Bytes({22, 1, 0x10, 22, 10, 1, 2, 2, 4, 3}));
  EXPECT_EQ(up.Text(2, 1, 5), "23322");
  EXPECT_EQ(up.Text(3, 1, 5), "34433");
  EXPECT_EQ(up.Text(4, 1, 5), "4  44");
  EXPECT_EQ(up.Attr(4, 2), 0x10);
  EmulatorScreen down;
  for (int row = 1; row <= 5; ++row) down.video.WriteCells(row, 1, std::string(5, char('0' + row)), 7);
  down.Feed(Bytes({22, 11, 1, 2, 2, 4, 3}));
  EXPECT_EQ(down.Text(2, 1, 5), "2  22");
  EXPECT_EQ(down.Text(3, 1, 5), "32233");
  EXPECT_EQ(down.Text(5, 1, 5), "55555");

  EmulatorScreen unknown;
  unknown.Feed(Bytes({22, 65}));
  EXPECT_EQ(unknown.Text(1, 1, 2), "A ");
}

TEST(Emulator, WindowValidation) {
  struct Case {
    int min_col, min_row, max_col, max_row;
    int16_t want[4];
  } cases[] = {
      {1, 1, 80, 23, {1, 1, 80, 23}},  {5, 3, 40, 10, {5, 3, 40, 10}},
      {1, 1, 81, 23, {1, 1, 80, 25}},  {1, 1, 80, 26, {1, 1, 80, 25}},
      {10, 1, 9, 23, {1, 1, 80, 25}},  {1, 10, 80, 9, {1, 1, 80, 25}},
      {0, 1, 80, 23, {1, 1, 80, 25}},
  };
  for (const Case& c : cases) {
    EmulatorScreen t;
    t.screen.SetWindow(c.min_col, c.min_row, c.max_col, c.max_row);
    const Emulator& s = t.screen;
    EXPECT_EQ((std::array<int16_t, 4>{s.MinCol, s.MinRow, s.MaxCol, s.MaxRow}),
              (std::array<int16_t, 4>{c.want[0], c.want[1], c.want[2], c.want[3]}));
    EXPECT_EQ(s.Col, s.MinCol);
    EXPECT_EQ(s.Row, s.MinRow);
  }
  EmulatorScreen inner;
  inner.screen.SetWindow(11, 6, 20, 8);
  inner.Feed(std::string(25, 'w') + "\x1B[1;1H!");
  EXPECT_EQ(inner.Text(6, 11, 10), "!wwwwwwwww");
  EXPECT_EQ(inner.Text(7, 11, 11), "wwwwwwwwww ");
  EXPECT_EQ(inner.Text(8, 11, 6), "wwwww ");
  EXPECT_EQ(inner.Text(6, 10, 1), " ");
}

TEST(Emulator, ClampToWindowInPlace) {
  EmulatorScreen t;
  int16_t col = 0, row = 40;
  ClampToWindow(t.screen, col, row);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 23);
}

// Random streams of what pictures and doors send (characters, long runs that
// wrap, ANSI sequences with odd parameters, Avatar commands, control bytes)
// drawn once a byte at a time and once as texts cut at random places: the
// screens, cursors and parser states must be the same after every text, and
// the screen must count every change.
TEST(Emulator, TextsDrawAsTheirBytesOneByOne) {
  const std::vector<std::string> pieces = {
      "A",         "hello ",      std::string(100, '#'), "\xDB\xB1",    "\r\n",      "\r",
      "\n",        "\b",          "\t",                  "\f",          ESC,           ESC + "[",
      ESC + "[1;33;44m", ESC + "[0m", ESC + "[m",         ESC + "[7m",   ESC + "[5;10H", ESC + "[99;99H",
      ESC + "[2J", ESC + "[K",    ESC + "[3A",           ESC + "[2C",   ESC + "[s",    ESC + "[u",
      ESC + "[2000", ESC + "[1;1;1;1;1;1;1;1;1;1;1;44m", ESC + "[?7h", ESC + "[6n", ESC + "[MFcde\x0E",
      ESC + "x",   ";",           "12",                  Bytes({22, 1, 0x1E}), Bytes({22, 8, 3, 70}),
      Bytes({22, 9}), Bytes({22, 7}), Bytes({25, 'z', 90}), Bytes({22, 25, 3, 'a', 'b', 'c', 4}),
      Bytes({22, 14}), Bytes({22, 2}), Bytes({22, 12, 0x40, 2, 5}), Bytes({22}),
      // Colour sequences as pictures send them, and odd ones: empty and
      // surplus parameters, reverse video, values past the limit, leading zeros.
      ESC + "[0;37;41m", ESC + "[1;33;42m", ESC + "[30;42m", ESC + "[47m", ESC + "[1;7;44m",
      ESC + "[;;1m", ESC + "[1;m", ESC + "[198;5m", ESC + "[2000;1m", ESC + "[05;031m", "1;", "4",
      ESC + "[1;2;3;4;5;6;7;8m",
  };
  std::mt19937 random(20261212);
  for (int round = 0; round < 300; ++round) {
    std::string stream;
    for (int i = 0; i < 60; ++i) stream += pieces[random() % pieces.size()];
    const int top = 1 + static_cast<int>(random() % 5);
    const bool avatar = random() % 2 == 0;
    EmulatorScreen bytes, texts;
    for (EmulatorScreen* t : {&bytes, &texts}) {
      t->screen.AvatarLocal = avatar;
      if (round % 3 == 0) t->screen.SetWindow(5, top, 70, 20);
      if (round % 5 == 1) t->screen.MonoAdapter = true;
      if (round % 5 == 2) t->screen.AnsiToPc = {7, 6, 5, 4, 3, 2, 1, 0};
    }
    size_t at = 0;
    while (at < stream.size()) {
      size_t size = std::min<size_t>(random() % 20, stream.size() - at);
      std::string_view text = std::string_view(stream).substr(at, size);
      at += size;
      uint64_t bytes_before = bytes.video.Generation, texts_before = texts.video.Generation;
      auto cells_before = texts.video;
      for (char c : text) bytes.screen.Feed(static_cast<uint8_t>(c));
      texts.screen.Feed(text);
      const Emulator& a = bytes.screen;
      const Emulator& b = texts.screen;
      std::string where = "round " + std::to_string(round) + " at " + std::to_string(at);
      for (int row = 1; row <= 25; ++row) {
        ASSERT_EQ(bytes.Row(row), texts.Row(row)) << where << " row " << row;
        for (int col = 1; col <= 80; ++col) ASSERT_EQ(bytes.Attr(row, col), texts.Attr(row, col)) << where;
      }
      ASSERT_EQ(std::tie(a.Row, a.Col, a.CurrentAttr, a.ParseState, a.AvatarState, a.AvatarCommand,
                         a.InsertMode, a.MusicState, a.ParamValue, a.ParamCount, a.ParamDigits),
                std::tie(b.Row, b.Col, b.CurrentAttr, b.ParseState, b.AvatarState, b.AvatarCommand,
                         b.InsertMode, b.MusicState, b.ParamValue, b.ParamCount, b.ParamDigits))
          << where;
      ASSERT_EQ(a.AnsiParams, b.AnsiParams) << where;
      ASSERT_EQ(a.AvatarArgs, b.AvatarArgs) << where;
      bool changed = false;
      for (int row = 1; row <= 25 && !changed; ++row) {
        for (int col = 1; col <= 80; ++col) changed |= !(cells_before.At(row, col) == texts.video.At(row, col));
      }
      // A change is always counted (a cell changed and changed back within
      // the text counts too), by both alike.
      bool texts_counted = texts.video.Generation != texts_before;
      ASSERT_EQ(bytes.video.Generation != bytes_before, texts_counted) << where;
      ASSERT_TRUE(texts_counted || !changed) << where;
    }
  }
}

}  // namespace
}  // namespace tallowick
