// tallowick-render, run as a program: files in, the emulated screen out.
//
// The expected screens are drawn by hand from the pictures' bytes, cell by
// cell, so a wrong emulator step or a wrong print format shows as a
// difference rather than being copied into the expectation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_io.h"

namespace tallowick {
namespace {

const std::string kProgram = std::string(TALLOWICK_BIN) + "/tallowick-render";
const std::string kFixtures = std::string(TALLOWICK_FIXTURES) + "/render/";

using Result = ProgramResult;

// Runs tallowick-render with the arguments and, when given, standard input.
Result Render(const std::string& args, const std::string* input = nullptr) {
  return RunProgram(kProgram, args, input);
}

// Runs the program on a file with its standard output on a pseudo-terminal
// in raw mode (so line ends arrive as written); what it printed.
std::string RenderOnTerminal(const std::string& path) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios mode;
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  pid_t child = fork();
  if (child == 0) {
    dup2(slave, 1);
    close(slave);
    close(master);
    execl(kProgram.c_str(), kProgram.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  std::string out;
  char buffer[4096];
  ssize_t got;
  // The read fails (EIO) once the program has exited and its end is closed.
  while ((got = read(master, buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<size_t>(got));
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return out;
}

// A screen drawn by hand: 25 x 80 cells, each a glyph (in UTF-8) and an
// attribute, all blanks in 07h to begin with.
class Screen {
 public:
  Screen()
      : glyphs_(25, std::vector<std::string>(80, " ")), attrs_(25, std::vector<int>(80, 0x07)) {}

  // Puts glyphs in one attribute from (row, column) rightwards.
  Screen& Put(int row, int column, const std::vector<std::string>& glyphs, int attr) {
    for (const std::string& glyph : glyphs) {
      glyphs_[row - 1][column - 1] = glyph;
      attrs_[row - 1][column - 1] = attr;
      ++column;
    }
    return *this;
  }
  // The same for plain ASCII text.
  Screen& Write(int row, int column, const std::string& text, int attr) {
    std::vector<std::string> glyphs;
    for (char c : text) glyphs.push_back(std::string(1, c));
    return Put(row, column, glyphs, attr);
  }

  std::string Text() const {
    std::string out;
    for (const auto& row : glyphs_) {
      for (const std::string& glyph : row) out += glyph;
      out += '\n';
    }
    return out;
  }

  std::string Attr() const {
    std::string out;
    char hex[3];
    for (const auto& row : attrs_) {
      for (int attr : row) {
        std::snprintf(hex, sizeof hex, "%02X", attr);
        out += hex;
      }
      out += '\n';
    }
    return out;
  }

  // The colour codes worked out by hand: PC colours 0-7 are ANSI 30 + (0, 4,
  // 2, 6, 1, 5, 3, 7), the bright ones 90 + the same, backgrounds 40 + it.
  std::string Ansi() const {
    static const std::map<int, std::string> kSgr = {
        {0x07, "\x1B[0;37;40m"}, {0x02, "\x1B[0;32;40m"}, {0x03, "\x1B[0;36;40m"},
        {0x0D, "\x1B[0;95;40m"}, {0x1E, "\x1B[0;93;44m"}, {0x1F, "\x1B[0;97;44m"},
        {0x4E, "\x1B[0;93;41m"}};
    std::string out;
    for (int row = 0; row < 25; ++row) {
      int shown = -1;
      for (int column = 0; column < 80; ++column) {
        int attr = attrs_[row][column];
        if (attr != shown) {
          auto sgr = kSgr.find(attr);
          if (sgr == kSgr.end()) ADD_FAILURE() << "no hand-made code for attribute " << attr;
          out += sgr == kSgr.end() ? "?" : sgr->second;
          shown = attr;
        }
        out += glyphs_[row][column];
      }
      out += "\x1B[0m\n";
    }
    return out;
  }

 private:
  std::vector<std::vector<std::string>> glyphs_;
  std::vector<std::vector<int>> attrs_;
};

// hello.ans: ESC[1;33;44m "Tallowick" ESC[0m " " ESC[32m "door" CR LF,
// ESC[4;10H ESC[36m, the top of a box (DA C4 BF), ESC[5;10H, its bottom (C0
// C4 D9), ESC[2C, ESC[1;35m "ok" ESC[0m.
Screen AnsiPicture() {
  Screen s;
  s.Write(1, 1, "Tallowick", 0x1E);     // bold yellow on blue: bright brown (E) on blue (1)
  s.Write(1, 10, " ", 0x07);            // ESC[0m: light grey on black again
  s.Write(1, 11, "door", 0x02);         // ESC[32m: green
  s.Put(4, 10, {"┌", "─", "┐"}, 0x03);  // ESC[36m: cyan, PC colour 3
  s.Put(5, 10, {"└", "─", "┘"}, 0x03);
  s.Write(5, 15, "ok", 0x0D);  // after the box's 13th column, two to the right; bright magenta
  return s;
}

// hello.avt: 22 1 1Fh "Avatar", 22 8 3 5 (row 3, column 5), 22 1 4Eh, 25 CDh 6
// (six double lines), 22 1 2 "ok".
Screen AvatarPicture() {
  Screen s;
  s.Write(1, 1, "Avatar", 0x1F);
  s.Put(3, 5, {"═", "═", "═", "═", "═", "═"}, 0x4E);
  s.Write(3, 11, "ok", 0x02);
  return s;
}

TEST(Render, FixturesInEveryFormat) {
  struct Case {
    std::string file;
    Screen screen;
  } cases[] = {{"hello.ans", AnsiPicture()}, {"hello.avt", AvatarPicture()}};
  for (const Case& c : cases) {
    std::string path = Quoted(kFixtures + c.file);
    struct Format {
      std::string name, expected;
    } formats[] = {{"text", c.screen.Text()}, {"attr", c.screen.Attr()}, {"ansi", c.screen.Ansi()}};
    for (const Format& f : formats) {
      Result r = Render("--format " + f.name + " " + path);
      EXPECT_EQ(r.Status, 0) << c.file << " " << f.name;
      EXPECT_EQ(r.Err, "") << c.file << " " << f.name;
      EXPECT_EQ(r.Out, f.expected) << c.file << " " << f.name;
    }
  }
}

// A few lines checked as literal text, apart from the hand-drawn screens.
TEST(Render, SpotChecks) {
  std::vector<std::string> text, attr;
  std::istringstream lines(Render("--format text " + Quoted(kFixtures + "hello.ans")).Out);
  for (std::string line; std::getline(lines, line);) text.push_back(line);
  std::istringstream attr_lines(Render("--format attr " + Quoted(kFixtures + "hello.ans")).Out);
  for (std::string line; std::getline(attr_lines, line);) attr.push_back(line);
  ASSERT_EQ(text.size(), 25u);
  ASSERT_EQ(attr.size(), 25u);
  EXPECT_EQ(text[0], "Tallowick door" + std::string(66, ' '));
  EXPECT_EQ(text[1], std::string(80, ' '));  // CR LF moved on and wrote nothing
  EXPECT_EQ(text[3],
            std::string(9, ' ') + "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90" + std::string(68, ' '));
  EXPECT_EQ(text[4], std::string(9, ' ') + "└─┘  ok" + std::string(64, ' '));
  for (const std::string& line : attr) EXPECT_EQ(line.size(), 160u);
  EXPECT_EQ(attr[0].substr(0, 30), "1E1E1E1E1E1E1E1E1E070202020207");
  EXPECT_EQ(attr[3].substr(16, 10), "0703030307");  // columns 9-13
  EXPECT_EQ(attr[4].substr(24, 8), "07070D0D");     // columns 13-16
  std::string untouched;
  for (int column = 1; column <= 80; ++column) untouched += "07";
  EXPECT_EQ(attr[24], untouched);

  Result ansi = Render("--format ansi " + Quoted(kFixtures + "hello.ans"));
  std::string first = ansi.Out.substr(0, ansi.Out.find('\n'));
  EXPECT_EQ(first, "\x1B[0;93;44mTallowick\x1B[0;37;40m \x1B[0;32;40mdoor\x1B[0;37;40m" +
                       std::string(66, ' ') + "\x1B[0m");
}

TEST(Render, EveryRowIsShownWhateverTheWindow) {
  std::string lines;
  for (int i = 1; i <= 8; ++i) lines += "L" + std::to_string(i) + "\r\n";
  struct Case {
    std::string rows;
    std::vector<std::string> shown;  // rows 1 to 8; the rest stay blank
  } cases[] = {
      {"", {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"}},
      {"--rows 25 ", {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"}},
      // A window of five rows scrolls: after L8's line end the last four lines
      // stand above a blank bottom row, and the rows below the window stay blank.
      {"--rows 5 ", {"L5", "L6", "L7", "L8", "", "", "", ""}},
      {"--rows 1 ", {"", "", "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    Screen s;
    for (int row = 1; row <= 8; ++row) s.Write(row, 1, c.shown[row - 1], 0x07);
    Result r = Render(c.rows + "--format text -", &lines);
    EXPECT_EQ(r.Status, 0) << c.rows;
    EXPECT_EQ(r.Out, s.Text()) << c.rows;
  }
  // Without a line end, the last line stays in the one-row window.
  std::string no_end = "one\r\ntwo";
  Screen s;
  s.Write(1, 1, "two", 0x07);
  EXPECT_EQ(Render("--rows 1 --format text -", &no_end).Out, s.Text());
}

TEST(Render, WithoutAvatarTheCommandBytesAreShown) {
  // The lead-ins 22 and 25 are dropped and what followed them is shown as
  // glyphs: 1 ☺, 1Fh ▼, "Avatar"; 8 is a backspace that takes the "r" back;
  // 3 ♥, 5 ♣, 1 ☺, 4Eh "N", CDh ═, 6 ♠, 1 ☺, 2 ☻, "ok". Nothing changes colour.
  Screen s;
  s.Put(1, 1, {"☺", "▼"}, 0x07).Write(1, 3, "Avata", 0x07);
  s.Put(1, 8, {"♥", "♣", "☺", "N", "═", "♠", "☺", "☻", "o", "k"}, 0x07);
  std::string path = Quoted(kFixtures + "hello.avt");
  EXPECT_EQ(Render("--no-avatar --format text " + path).Out, s.Text());
  EXPECT_EQ(Render("--format attr --no-avatar " + path).Out, s.Attr());
  EXPECT_NE(Render("--format text " + path).Out, s.Text());
}

TEST(Render, StandardInputAndTheDefaultFormat) {
  std::string picture = Slurp(kFixtures + "hello.ans");
  ASSERT_FALSE(picture.empty());
  Screen expected = AnsiPicture();
  Result piped = Render("--format attr -", &picture);
  EXPECT_EQ(piped.Status, 0);
  EXPECT_EQ(piped.Out, expected.Attr());
  // Standard output is a pipe here, not a terminal: plain text by default.
  EXPECT_EQ(Render("-", &picture).Out, expected.Text());
  EXPECT_EQ(Render(Quoted(kFixtures + "hello.ans")).Out, expected.Text());
  std::string empty;
  EXPECT_EQ(Render("-", &empty).Out, Screen().Text());
  // On a terminal the picture comes in colour by default.
  EXPECT_EQ(RenderOnTerminal(kFixtures + "hello.ans"), expected.Ansi());
}

// A picture with a SAUCE record shows as the picture alone in every format,
// and --info prints the record's fields, or says there is none.
TEST(Render, ASauceRecordIsLeftOutAndInfoShowsIt) {
  std::string picture = Slurp(kFixtures + "hello.ans");
  ASSERT_FALSE(picture.empty());
  auto pad = [](std::string text, size_t size) {
    text.resize(size, ' ');
    return text;
  };
  std::string record = "SAUCE00" + pad("Hello", 35) + pad("An Artist", 20) + pad("A Group", 20) + "20261213";
  record += std::string("\0\0\0\0\x01\x01\x50\x00\x19\x00\0\0\0\0\x01\x01", 16) + std::string(22, '\0');
  std::string comments = "COMNT" + pad("drawn for the tests", 64);
  std::string with_sauce = picture + "\x1A" + comments + record;
  for (const char* format : {"text", "attr", "ansi"}) {
    EXPECT_EQ(Render(std::string("--format ") + format + " -", &with_sauce).Out,
              Render(std::string("--format ") + format + " -", &picture).Out)
        << format;
  }
  Result info = Render("--info -", &with_sauce);
  EXPECT_EQ(info.Status, 0);
  EXPECT_EQ(info.Out,
            "title:       Hello\nauthor:      An Artist\ngroup:       A Group\ndate:        20261213\n"
            "width:       80\nheight:      25\niCE colours: yes\ncomments:    1\n");
  EXPECT_EQ(Render("--info -", &picture).Out, "-: no SAUCE record\n");
}

TEST(Render, ErrorsExitWithOne) {
  struct Case {
    std::string args;
    std::string error;  // what the first line of standard error holds
    bool usage;         // whether the usage line follows
  } cases[] = {
      {Quoted(kFixtures + "no-such-picture.ans"), "no-such-picture.ans: No such file or directory",
       false},
      {Quoted(kFixtures), "Is a directory", false},
      {"", "no file given", true},
      {"--rows 0 x", "--rows takes a number from 1 to 25", true},
      {"--rows 26 x", "--rows takes a number from 1 to 25", true},
      {"--rows five x", "--rows takes a number from 1 to 25", true},
      {"--rows 5x x", "--rows takes a number from 1 to 25", true},
      {"x --rows", "--rows needs a value", true},
      {"--format html x", "--format takes text, attr or ansi", true},
      {"--colour x", "unknown option --colour", true},
      {"a b", "only one file can be shown", true},
  };
  for (const Case& c : cases) {
    Result r = Render(c.args);
    EXPECT_EQ(r.Status, 1) << c.args;
    EXPECT_EQ(r.Out, "") << c.args;
    std::vector<std::string> lines;
    std::istringstream err(r.Err);
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty()) << c.args;
    EXPECT_EQ(lines[0].rfind("tallowick-render: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.error), std::string::npos) << lines[0];
    ASSERT_EQ(lines.size(), c.usage ? 2u : 1u) << r.Err;
    if (c.usage) {
      EXPECT_EQ(lines[1],
                "usage: tallowick-render [--rows N] [--no-avatar] [--format text|attr|ansi] FILE");
    }
  }
}

}  // namespace
}  // namespace tallowick
