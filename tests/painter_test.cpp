// Painting the sysop's screen onto a modern terminal.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "platform/cp437.h"
#include "platform/painter.h"

namespace tallowick {
namespace {

TEST(Painter, AttributesAsTheSixteenAnsiColours) {
  EXPECT_EQ(AttributeSgr(0x07), "\x1B[0;37;40m");
  EXPECT_EQ(AttributeSgr(0x1E), "\x1B[0;93;44m");  // bright yellow on blue
  EXPECT_EQ(AttributeSgr(0x4F), "\x1B[0;97;41m");
  EXPECT_EQ(AttributeSgr(0x08), "\x1B[0;90;40m");  // dark grey
  EXPECT_EQ(AttributeSgr(0x9C), "\x1B[0;91;44;5m");  // blinking
  EXPECT_EQ(AttributeSgr(0x63), "\x1B[0;36;43m");  // cyan on brown
}

TEST(Painter, FirstPaintIsWholeThenOnlyChanges) {
  VideoBuffer video;
  video.WriteCells(1, 1, "Hi\xB3", 0x1E);
  Painter painter;
  std::string first = painter.Update(video);
  EXPECT_EQ(first.rfind("\x1B[?25l\x1B[0m\x1B[H\x1B[2J", 0), 0u);
  EXPECT_NE(first.find("\x1B[1;1H\x1B[0;93;44mHi\u2502"), std::string::npos);
  EXPECT_NE(first.find("\x1B[2;1H"), std::string::npos);  // each row placed explicitly
  EXPECT_NE(first.find("\x1B[25;1H"), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 6), "\x1B[?25h");

  EXPECT_EQ(painter.Update(video), "");  // nothing changed

  video.WriteCells(3, 10, "ab", 0x07);
  EXPECT_EQ(painter.Update(video), "\x1B[?25l\x1B[3;10H\x1B[0;37;40mab\x1B[0m\x1B[1;1H\x1B[?25h");

  video.CursorRow = 5;
  video.CursorColumn = 6;
  EXPECT_EQ(painter.Update(video), "\x1B[5;6H");  // only the cursor moved

  video.WriteCells(2, 80, "xy", 0x07);  // across the end of a row: an explicit move
  std::string wrap = painter.Update(video);
  EXPECT_NE(wrap.find("\x1B[2;80H\x1B[0;37;40mx\x1B[3;1Hy"), std::string::npos) << wrap;

  painter.Invalidate();
  EXPECT_NE(painter.Update(video).find("\x1B[2J"), std::string::npos);
  EXPECT_EQ(painter.Restore(video), "\x1B[0m\x1B[5;6H\x1B[?25h");
}

TEST(Painter, NulShowsAsABlank) {
  VideoBuffer video;
  video.WriteCells(1, 1, std::string("\0", 1), 0x07);
  Painter painter;
  std::string out = painter.Update(video);
  EXPECT_EQ(out.find('\0'), std::string::npos);
}

// A terminal of a given size (libvterm), to read back what was painted.
class SizedTerminal {
 public:
  SizedTerminal(int rows, int columns) : vt_(vterm_new(rows, columns)), columns_(columns) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~SizedTerminal() { vterm_free(vt_); }
  void Resize(int rows, int columns) {
    vterm_set_size(vt_, rows, columns);
    columns_ = columns;
  }
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  std::string Row(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
      text += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
    }
    return text;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  int columns_;
};

// A screen whose every row is told apart: its letter and the column's digit.
VideoBuffer PatternScreen() {
  VideoBuffer video;
  for (int row = 1; row <= VideoBuffer::Rows; ++row) {
    std::string text;
    for (int column = 1; column <= VideoBuffer::Columns; ++column) {
      text += column % 10 == 0 ? static_cast<char>('a' + row - 1) : static_cast<char>('0' + column % 10);
    }
    video.WriteCells(row, 1, text, 0x07);
  }
  return video;
}

std::string ScreenRow(const VideoBuffer& video, int row, int columns) {
  return std::string(video.RowText(row)).substr(0, static_cast<size_t>(columns));
}

// A terminal smaller than the screen shows what fits: the note on its first
// row, the status bar's two rows on its last two (with three rows or more)
// and the window's top left between; made large again it shows the whole
// screen cell for cell.
TEST(Painter, ASmallTerminalShowsWhatFitsAndAResizeRepaintsAll) {
  struct Size {
    int rows, columns;
  } sizes[] = {{25, 80}, {30, 100}, {15, 60}, {24, 80}, {25, 79}, {3, 40}, {2, 30}, {1, 20}};
  const VideoBuffer video = PatternScreen();
  for (const Size& size : sizes) {
    const std::string what = std::to_string(size.columns) + " x " + std::to_string(size.rows);
    Painter painter;
    painter.SetSize(size.rows, size.columns);
    SizedTerminal terminal(size.rows, size.columns);
    terminal.Feed(painter.Update(video));
    const int shown_columns = std::min(size.columns, VideoBuffer::Columns);
    auto expect_row = [&](int terminal_row, int screen_row) {
      EXPECT_EQ(terminal.Row(terminal_row).substr(0, shown_columns), ScreenRow(video, screen_row, shown_columns))
          << what << ", terminal row " << terminal_row;
    };
    if (size.rows >= VideoBuffer::Rows && size.columns >= VideoBuffer::Columns) {
      for (int row = 1; row <= VideoBuffer::Rows; ++row) expect_row(row, row);
    } else {
      std::string note = Painter::SmallNote(size.rows, size.columns).substr(0, size.columns);
      EXPECT_EQ(terminal.Row(1).substr(0, note.size()), note) << what;
      int window_rows = size.rows >= 3 ? size.rows - 3 : size.rows - 1;
      for (int row = 1; row <= window_rows; ++row) expect_row(row + 1, row);
      if (size.rows >= 3) {
        expect_row(size.rows - 1, 24);
        expect_row(size.rows, 25);
      }
    }
    // Back to 80 x 25: the whole screen again.
    painter.SetSize(25, 80);
    terminal.Resize(25, 80);
    terminal.Feed(painter.Update(video));
    for (int row = 1; row <= VideoBuffer::Rows; ++row) {
      EXPECT_EQ(terminal.Row(row), ScreenRow(video, row, 80)) << what << " and back, row " << row;
    }
  }
}

}  // namespace
}  // namespace tallowick
