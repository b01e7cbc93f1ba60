// The screen as a picture: fonts read from PSF files, cells drawn in the VGA
// text palette, the PNG written by tallowick-render --png and read back here
// through libpng.
//
// Expected colours are written out as the palette's hexadecimal values, not
// taken from VgaColour, and expected pixels come from the test's own glyphs,
// so a wrong palette entry, a swapped attribute nibble or a glyph drawn
// mirrored shows as a difference.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/video.h"
#include "support/program_io.h"
#include "tools/screen_image.h"

namespace tallowick {
namespace {

using Glyph = std::array<uint8_t, 16>;

const std::string kProgram = std::string(TALLOWICK_BIN) + "/tallowick-render";
const std::string kFixtures = std::string(TALLOWICK_FIXTURES) + "/render/";

Rgb Hex(uint32_t rgb) {
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
          static_cast<uint8_t>(rgb)};
}

std::string Show(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c.R, c.G, c.B);
  return text;
}

constexpr Glyph kFull = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Glyph kBlank = {};
// Lopsided on purpose: no two rows are alike and the glyph is not its own
// mirror image, so a glyph drawn flipped or shifted does not match.
constexpr Glyph kMark = {0x80, 0xC0, 0xE0, 0xF0, 0x01, 0x03, 0x07, 0x0F,
                         0x81, 0x42, 0x24, 0x18, 0xF1, 0x8E, 0x70, 0x10};

// A glyph that tells which glyph of a font file it was: its number in the
// first two rows, a fixed pattern under them.
Glyph Numbered(int number) {
  Glyph g{};
  g[0] = static_cast<uint8_t>(number);
  g[1] = static_cast<uint8_t>(number >> 8);
  for (int y = 2; y < 16; ++y) g[y] = static_cast<uint8_t>(0x11 * y);
  return g;
}
int NumberOf(const Glyph& g) {
  return g[0] | g[1] << 8;
}

// --- PSF files built by hand -------------------------------------------------

void AddLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// Version 1: a 4-byte header, glyphs 8 pixels wide, a table of 16-bit units.
std::string Psf1(const std::vector<Glyph>& glyphs, int height = 16, bool table = false) {
  std::string out = "\x36\x04";
  out += static_cast<char>((glyphs.size() == 512 ? 0x01 : 0x00) | (table ? 0x02 : 0x00));
  out += static_cast<char>(height);
  for (const Glyph& g : glyphs) out.append(reinterpret_cast<const char*>(g.data()), height);
  return out;
}

// Version 2 with a 32-byte header; the glyphs as given, then the table.
std::string Psf2(uint32_t count, uint32_t glyph_bytes, uint32_t height, uint32_t width,
                 const std::string& glyph_data, const std::string& table = "") {
  std::string out = "\x72\xB5\x4A\x86";
  AddLe(out, 0, 4);   // version
  AddLe(out, 32, 4);  // header size
  AddLe(out, table.empty() ? 0 : 1, 4);
  AddLe(out, count, 4);
  AddLe(out, glyph_bytes, 4);
  AddLe(out, height, 4);
  AddLe(out, width, 4);
  return out + glyph_data + table;
}

std::string GlyphData(const std::vector<Glyph>& glyphs) {
  std::string out;
  for (const Glyph& g : glyphs) out.append(reinterpret_cast<const char*>(g.data()), 16);
  return out;
}

std::string Utf8(char32_t c) {
  std::string out;
  AppendUtf8(out, c);
  return out;
}

// --- files and the program ---------------------------------------------------

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  std::string path = TempPath(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

using Result = ProgramResult;

// Runs tallowick-render with the arguments, already quoted where needed.
Result Render(const std::string& args) { return RunProgram(kProgram, args); }

// A PNG read back through libpng as 8-bit RGB; Width 0 when it cannot be read.
Image ReadPng(const std::string& bytes) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  Image image;
  if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
    ADD_FAILURE() << "not a PNG: " << png.message;
    return image;
  }
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << "unreadable PNG: " << png.message;
    png_image_free(&png);
    return image;
  }
  image.Width = static_cast<int>(png.width);
  image.Height = static_cast<int>(png.height);
  image.Pixels = std::move(pixels);
  return image;
}

// The colours found in one cell (1-based row and column) of a screen picture,
// with how many pixels each has.
std::map<std::string, int> CellColours(const Image& image, int row, int column) {
  std::map<std::string, int> colours;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) ++colours[Show(image.At((column - 1) * 8 + x, (row - 1) * 16 + y))];
  }
  return colours;
}

// --- the palette and the drawing --------------------------------------------

TEST(RenderPng, PaletteIsTheVgaTextPalette) {
  const uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(Show(VgaColour(colour)), Show(Hex(expected[colour]))) << "colour " << colour;
  }
}

TEST(RenderPng, EachCellInItsGlyphAndColours) {
  PcFont font;
  font.Glyphs[0xDB] = kFull;
  font.Glyphs[' '] = kBlank;
  font.Glyphs['M'] = kMark;
  struct Case {
    int row, column;
    uint8_t ch, attr;
    uint32_t fore, back;  // what the cell must show
    const char* why;
  } cases[] = {
      {1, 1, 'M', 0x07, 0xAAAAAA, 0x000000, "light grey on black, the top-left cell"},
      {1, 80, 0xDB, 0x1E, 0xFFFF55, 0x0000AA, "the full block fills the top-right cell"},
      {25, 1, ' ', 0x1E, 0xFFFF55, 0x0000AA, "a space shows only the background"},
      {25, 80, 'M', 0x4F, 0xFFFFFF, 0xAA0000, "bright white on red, the last cell"},
      {2, 2, 'M', 0x06, 0xAA5500, 0x000000, "colour 6 is brown"},
      {3, 3, 'M', 0x08, 0x555555, 0x000000, "bright black is dark grey"},
      {4, 4, 'M', 0x0E, 0xFFFF55, 0x000000, "bright brown is yellow"},
      {5, 5, 'M', 0x31, 0x0000AA, 0x00AAAA, "dark blue on cyan"},
      {6, 6, 'M', 0x9C, 0xFF5555, 0x0000AA, "blink keeps the bright red, the background blue"},
      {7, 7, 'M', 0xF0, 0x000000, 0xAAAAAA, "blink on light grey is not a white background"},
      {13, 40, 'M', 0x5A, 0x55FF55, 0xAA00AA, "light green on magenta, mid-screen"},
  };
  VideoBuffer video;
  for (const Case& c : cases) video.Put(c.row, c.column, Cell{c.ch, c.attr});
  Image image = DrawScreen(video, font);
  ASSERT_EQ(image.Width, 640);
  ASSERT_EQ(image.Height, 400);
  ASSERT_EQ(image.Pixels.size(), 640u * 400u * 3u);
  for (const Case& c : cases) {
    const Glyph& glyph = c.ch == 0xDB ? kFull : c.ch == ' ' ? kBlank : kMark;
    int wrong = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        Rgb want = Hex((glyph[y] << x & 0x80) ? c.fore : c.back);
        Rgb got = image.At((c.column - 1) * 8 + x, (c.row - 1) * 16 + y);
        if (got != want && wrong++ < 3) {
          ADD_FAILURE() << c.why << ": pixel " << x << "," << y << " is " << Show(got) << ", not "
                        << Show(want);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << c.why;
  }
  // The cells next to the drawn ones are untouched blanks on black.
  EXPECT_EQ(CellColours(image, 1, 2), (std::map<std::string, int>{{"000000", 128}}));
  EXPECT_EQ(CellColours(image, 24, 80), (std::map<std::string, int>{{"000000", 128}}));
  EXPECT_EQ(CellColours(image, 13, 41), (std::map<std::string, int>{{"000000", 128}}));
}

TEST(RenderPng, BlinkChangesNothingDrawn) {
  PcFont font;
  for (auto& glyph : font.Glyphs) glyph = kMark;
  for (int colours = 0; colours < 0x80; colours += 0x13) {
    VideoBuffer steady, blinking;
    steady.Clear(static_cast<uint8_t>(colours));
    blinking.Clear(static_cast<uint8_t>(colours | 0x80));
    EXPECT_EQ(DrawScreen(steady, font).Pixels, DrawScreen(blinking, font).Pixels)
        << "attribute " << colours;
  }
}

// --- reading fonts -----------------------------------------------------------

TEST(RenderPngFont, GlyphsWithoutATableAreInCodePageOrder) {
  std::vector<Glyph> glyphs256, glyphs512;
  for (int i = 0; i < 512; ++i) (i < 256 ? glyphs256 : glyphs512).push_back(Numbered(i));
  glyphs512.insert(glyphs512.begin(), glyphs256.begin(), glyphs256.end());
  struct Case {
    std::string name, bytes;
  } cases[] = {
      {"version 1", Psf1(glyphs256)},
      {"version 1, 512 glyphs", Psf1(glyphs512)},
      {"version 2", Psf2(256, 16, 16, 8, GlyphData(glyphs256))},
      {"version 2, 300 glyphs", Psf2(300, 16, 16, 8, GlyphData(glyphs512).substr(0, 300 * 16))},
  };
  for (const Case& c : cases) {
    PcFont font;
    std::vector<int> missing = {-1};
    ASSERT_EQ(ParsePsf(c.bytes, font, missing), std::nullopt) << c.name;
    EXPECT_TRUE(missing.empty()) << c.name;
    for (int byte = 0; byte < 256; ++byte) {
      ASSERT_EQ(font.Glyphs[byte], Numbered(byte)) << c.name << ", byte " << byte;
    }
  }
}

// Every glyph of a 512-glyph font listed in the table under the character of
// a byte that is not its own position, in both table encodings.
TEST(RenderPngFont, UnicodeTablesPickEachByteItsGlyph) {
  // Glyph (byte * 7 + 100) % 512 carries byte's character; bytes 0 and 32
  // share U+0020, which the table gives to the glyph of byte 32 only.
  auto glyph_for = [](int byte) { return (byte * 7 + 100) % 512; };
  std::vector<std::vector<char32_t>> listed(512);
  for (int byte = 1; byte < 256; ++byte) {
    listed[glyph_for(byte)].push_back(Cp437ToUnicode(static_cast<unsigned char>(byte)));
  }
  std::vector<Glyph> glyphs;
  for (int i = 0; i < 512; ++i) glyphs.push_back(Numbered(i));
  std::string table1, table2;
  for (const auto& characters : listed) {
    for (char32_t c : characters) {
      AddLe(table1, c, 2);
      table2 += Utf8(c);
    }
    AddLe(table1, 0xFFFF, 2);
    table2 += '\xFF';
  }
  struct Case {
    std::string name, bytes;
  } cases[] = {
      {"version 1", Psf1(glyphs, 16, true) + table1},
      {"version 2", Psf2(512, 16, 16, 8, GlyphData(glyphs), table2)},
  };
  for (const Case& c : cases) {
    PcFont font;
    std::vector<int> missing;
    ASSERT_EQ(ParsePsf(c.bytes, font, missing), std::nullopt) << c.name;
    EXPECT_EQ(missing, std::vector<int>()) << c.name;
    EXPECT_EQ(NumberOf(font.Glyphs[0]), glyph_for(32)) << c.name;
    for (int byte = 1; byte < 256; ++byte) {
      ASSERT_EQ(NumberOf(font.Glyphs[byte]), glyph_for(byte)) << c.name << ", byte " << byte;
    }
    // A few bytes checked against their characters written out here.
    EXPECT_EQ(NumberOf(font.Glyphs[0xDB]), glyph_for(0xDB)) << c.name;  // U+2588 full block
    EXPECT_NE(listed[glyph_for(0xDB)], std::vector<char32_t>{}) << c.name;
    EXPECT_EQ(listed[glyph_for(0xDB)].front(), U'\u2588') << c.name;
    EXPECT_EQ(listed[glyph_for(0x01)].front(), U'\u263A') << c.name;
  }
}

TEST(RenderPngFont, CharactersTheTableLacksAreBoxesAndListed) {
  // Four glyphs: the full block; "A" with the Greek capital alpha as a second
  // name; e-acute with a sequence (e and a combining acute) after it, which
  // must not give "e" that glyph; the space, which also lists the full block
  // again: the first glyph that lists a character is the one it gets.
  std::vector<Glyph> glyphs = {Numbered(0), Numbered(1), Numbered(2), Numbered(3)};
  std::string table2 = Utf8(U'\u2588') + "\xFF" + "A" + Utf8(U'\u0391') + "\xFF" + Utf8(U'\u00E9') +
                       "\xFE" + "e" + Utf8(U'\u0301') + "\xFF" + " " + Utf8(U'\u2588') + "\xFF";
  std::string table1;
  for (char32_t c : {0x2588, 0xFFFF, 0x41, 0x391, 0xFFFF, 0xE9, 0xFFFE, 0x65, 0x301, 0xFFFF, 0x20,
                     0x2588, 0xFFFF}) {
    AddLe(table1, c, 2);
  }
  std::vector<Glyph> padded = glyphs;
  padded.resize(256, kBlank);
  struct Case {
    std::string name, bytes;
  } cases[] = {
      {"version 1", Psf1(padded, 16, true) + table1},
      {"version 2", Psf2(4, 16, 16, 8, GlyphData(glyphs), table2)},
  };
  const std::map<int, int> found = {{0xDB, 0}, {'A', 1}, {0x82, 2}, {' ', 3}, {0x00, 3}};
  std::vector<int> lacking;
  for (int byte = 0; byte < 256; ++byte) {
    if (!found.count(byte)) lacking.push_back(byte);
  }
  for (const Case& c : cases) {
    PcFont font;
    std::vector<int> missing;
    ASSERT_EQ(ParsePsf(c.bytes, font, missing), std::nullopt) << c.name;
    EXPECT_EQ(missing, lacking) << c.name;
    for (auto [byte, glyph] : found) EXPECT_EQ(font.Glyphs[byte], Numbered(glyph)) << c.name;
    // A lacking byte is not left blank: it shows an outline, the same for all.
    const Glyph& box = font.Glyphs['e'];
    int lit = 0;
    for (uint8_t row : box) lit += __builtin_popcount(row);
    EXPECT_GT(lit, 16) << c.name;
    EXPECT_EQ(box[0], 0) << c.name;  // a gap above it, so it reads as a box, not a bar
    EXPECT_EQ(font.Glyphs[0xFF], box) << c.name;
    EXPECT_EQ(font.Glyphs['B'], box) << c.name;
  }
}

TEST(RenderPngFont, FilesThatAreNoUsableFont) {
  std::vector<Glyph> glyphs(256, kMark);
  struct Case {
    std::string name, bytes, error;
  } cases[] = {
      {"empty", "", "not a PSF console font"},
      {"text", "hello, this is not a font", "not a PSF console font"},
      {"8 x 14", Psf1(glyphs, 14), "the font is 8 x 14 pixels; an 8 x 16 one is needed"},
      {"9 x 16", Psf2(256, 32, 16, 9, std::string(256 * 32, '\0')),
       "the font is 9 x 16 pixels; an 8 x 16 one is needed"},
      {"8 x 8", Psf2(256, 8, 8, 8, std::string(256 * 8, '\0')), "8 x 8 pixels"},
      {"version 1 cut short", Psf1(glyphs).substr(0, 4 + 255 * 16), "ends inside its glyphs"},
      {"version 2 cut short", Psf2(256, 16, 16, 8, GlyphData(glyphs)).substr(0, 32 + 100),
       "ends inside its glyphs"},
      {"version 2 header cut", Psf2(256, 16, 16, 8, "").substr(0, 20), "header is cut short"},
      {"glyphs smaller than their size", Psf2(256, 8, 16, 8, std::string(256 * 8, '\0')),
       "glyphs are smaller"},
      {"too few glyphs and no table", Psf2(100, 16, 16, 8, std::string(100 * 16, '\0')),
       "the font has 100 glyphs and no Unicode table"},
      {"huge glyph count", Psf2(0xFFFFFFFF, 16, 16, 8, GlyphData(glyphs)),
       "ends inside its glyphs"},
  };
  for (const Case& c : cases) {
    PcFont font;
    std::vector<int> missing;
    std::optional<std::string> error = ParsePsf(c.bytes, font, missing);
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_NE(error->find(c.error), std::string::npos) << c.name << ": " << *error;
  }
}

TEST(RenderPngFont, LoadsPlainAndGzippedFiles) {
  std::vector<Glyph> glyphs;
  for (int i = 0; i < 256; ++i) glyphs.push_back(Numbered(i));
  std::string bytes = Psf1(glyphs);
  std::string plain = WriteTemp("plain.psf", bytes);
  std::string packed = TempPath("packed.psf.gz");
  gzFile out = gzopen(packed.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())),
            static_cast<int>(bytes.size()));
  ASSERT_EQ(gzclose(out), Z_OK);
  ASSERT_NE(Slurp(packed), bytes);  // it really is compressed
  for (const std::string& path : {plain, packed}) {
    PcFont font;
    std::vector<int> missing;
    ASSERT_EQ(LoadPsf(path, font, missing), std::nullopt) << path;
    for (int byte = 0; byte < 256; ++byte) ASSERT_EQ(font.Glyphs[byte], Numbered(byte)) << path;
  }
  struct Case {
    std::string path, error;
  } errors[] = {
      {TempPath("no-such-font.psf"), "No such file or directory"},
      {testing::TempDir(), "Is a directory"},
      {WriteTemp("notfont.psf", "just text"), "not a PSF console font"},
  };
  for (const Case& c : errors) {
    PcFont font;
    std::vector<int> missing;
    std::optional<std::string> error = LoadPsf(c.path, font, missing);
    ASSERT_TRUE(error.has_value()) << c.path;
    EXPECT_EQ(*error, c.error) << c.path;
  }
  // A compressed file damaged inside: zlib's complaint, without the path
  // zlib puts before it (the caller names the file).
  std::string damaged = Slurp(packed);
  damaged.replace(12, 20, std::string(20, '\xFF'));
  std::string broken = WriteTemp("broken.psf.gz", damaged);
  PcFont font;
  std::vector<int> missing;
  std::optional<std::string> error = LoadPsf(broken, font, missing);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(*error, "");
  EXPECT_EQ(error->find(broken), std::string::npos) << *error;
  EXPECT_EQ(error->find("PSF"), std::string::npos) << *error;  // it failed before parsing
  std::remove(broken.c_str());
  std::remove(plain.c_str());
  std::remove(packed.c_str());
}

TEST(RenderPngFont, FirstFontFoundSkipsWhatIsNotThere) {
  std::string a = WriteTemp("a.psf", "a"), b = WriteTemp("b.psf", "b");
  std::string none = TempPath("none.psf");
  EXPECT_EQ(FirstFontFound({none, a, b}), a);
  EXPECT_EQ(FirstFontFound({b, a}), b);
  EXPECT_EQ(FirstFontFound({none, testing::TempDir(), b}), b);  // a directory is no font
  EXPECT_EQ(FirstFontFound({none}), "");
  EXPECT_EQ(FirstFontFound({}), "");
  std::remove(a.c_str());
  std::remove(b.c_str());
}

// The installed font the tool finds by itself. Whatever its origin, a code
// page 437 font has these shapes; a table read wrongly, or glyphs taken in
// the wrong order, breaks them.
TEST(RenderPngFont, TheInstalledFontHasThePcShapes) {
  std::string path = FirstFontFound(KnownFontPaths());
  ASSERT_NE(path, "") << "no 8 x 16 PC font installed; Debian's console-data has one";
  PcFont font;
  std::vector<int> missing;
  ASSERT_EQ(LoadPsf(path, font, missing), std::nullopt) << path;
  EXPECT_EQ(missing, std::vector<int>()) << path;
  auto rows = [](uint8_t top, uint8_t bottom) {
    Glyph g;
    for (int y = 0; y < 16; ++y) g[y] = y < 8 ? top : bottom;
    return g;
  };
  EXPECT_EQ(font.Glyphs[0xDB], kFull);             // full block
  EXPECT_EQ(font.Glyphs[0xDD], rows(0xF0, 0xF0));  // left half
  EXPECT_EQ(font.Glyphs[0xDE], rows(0x0F, 0x0F));  // right half
  // The upper and lower half blocks fill the cell between them, each in
  // solid rows from its edge. Where they meet differs between fonts: the
  // VGA's own gives the lower one 9 of the 16 rows.
  const Glyph& upper = font.Glyphs[0xDF];
  const Glyph& lower = font.Glyphs[0xDC];
  int upper_rows = 0;
  while (upper_rows < 16 && upper[upper_rows] == 0xFF) ++upper_rows;
  EXPECT_GE(upper_rows, 6);
  EXPECT_LE(upper_rows, 9);
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(upper[y], y < upper_rows ? 0xFF : 0x00) << "upper half, row " << y;
    EXPECT_EQ(lower[y], y < upper_rows ? 0x00 : 0xFF) << "lower half, row " << y;
  }
  for (int blank : {0x00, 0x20, 0xFF}) EXPECT_EQ(font.Glyphs[blank], kBlank) << blank;
  // The single horizontal line runs the cell's whole width on one row (so
  // lines join across cells); the vertical one runs its whole height.
  int full_rows = 0, empty_rows = 0;
  for (uint8_t row : font.Glyphs[0xC4]) {
    if (row == 0xFF) ++full_rows;
    if (row == 0x00) ++empty_rows;
  }
  EXPECT_GE(full_rows, 1);
  EXPECT_EQ(full_rows + empty_rows, 16);
  uint8_t column = 0xFF;
  for (uint8_t row : font.Glyphs[0xB3]) column &= row;
  EXPECT_NE(column, 0);
  // The three shades darken in order.
  auto lit = [&](int byte) {
    int n = 0;
    for (uint8_t row : font.Glyphs[byte]) n += __builtin_popcount(row);
    return n;
  };
  EXPECT_LT(0, lit(0xB0));
  EXPECT_LT(lit(0xB0), lit(0xB1));
  EXPECT_LT(lit(0xB1), lit(0xB2));
  EXPECT_LT(lit(0xB2), 128);
  // Letters are drawn and differ from each other.
  EXPECT_GT(lit('A'), 0);
  EXPECT_NE(font.Glyphs['A'], font.Glyphs['B']);
  EXPECT_NE(font.Glyphs['A'], font.Glyphs[0x8E]);  // A and A-umlaut
}

// --- writing the PNG ---------------------------------------------------------

TEST(RenderPng, WrittenPngReadsBackPixelForPixel) {
  PcFont font;
  font.Glyphs['M'] = kMark;
  font.Glyphs[0xDB] = kFull;
  VideoBuffer video;
  for (int column = 1; column <= 80; ++column) {
    video.Put(
        column % 25 + 1, column,
        Cell{static_cast<uint8_t>(column % 2 ? 'M' : 0xDB), static_cast<uint8_t>(column * 3)});
  }
  Image drawn = DrawScreen(video, font);
  std::string path = TempPath("written.png");
  ASSERT_EQ(WritePng(path, drawn), std::nullopt);
  Image read = ReadPng(Slurp(path));
  EXPECT_EQ(read.Width, 640);
  EXPECT_EQ(read.Height, 400);
  EXPECT_TRUE(read.Pixels == drawn.Pixels);
  std::remove(path.c_str());

  std::optional<std::string> error = WritePng(TempPath("no-such-folder") + "/x.png", drawn);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "No such file or directory");
  EXPECT_TRUE(WritePng(path, Image{}).has_value());
  EXPECT_FALSE(Exists(path));
}

// --- the program -------------------------------------------------------------

// tallowick-render --png on the fixtures, in a font of the test's own where
// every character but the space is a full block: each cell is then one colour
// all over, the foreground where something was written and the background
// elsewhere, and the whole screen can be checked cell by cell.
TEST(RenderPngProgram, FixturesCellByCell) {
  std::vector<Glyph> glyphs(256, kFull);
  glyphs[' '] = kBlank;
  glyphs[0] = kBlank;
  std::string font = WriteTemp("blocks.psf", Psf1(glyphs));
  struct Run {
    int row, column, length;
    uint32_t colour;  // every cell of the run is this colour throughout
  };
  struct Case {
    std::string file;
    std::vector<Run> runs;  // every other cell is black
  } cases[] = {
      // Bytes as listed in render_test.cpp: yellow "Tallowick" on blue, a
      // black space, green "door", the cyan box's top and bottom, light
      // magenta "ok".
      {"hello.ans",
       {{1, 1, 9, 0xFFFF55},
        {1, 11, 4, 0x00AA00},
        {4, 10, 3, 0x00AAAA},
        {5, 10, 3, 0x00AAAA},
        {5, 15, 2, 0xFF55FF}}},
      // White "Avatar" on blue, six double lines in yellow on red, green "ok".
      {"hello.avt", {{1, 1, 6, 0xFFFFFF}, {3, 5, 6, 0xFFFF55}, {3, 11, 2, 0x00AA00}}},
  };
  for (const Case& c : cases) {
    std::string png = TempPath(c.file + ".png");
    Result r = Render("--png " + Quoted(png) + " --font " + Quoted(font) + " " +
                      Quoted(kFixtures + c.file));
    EXPECT_EQ(r.Status, 0) << c.file;
    EXPECT_EQ(r.Out, "") << c.file;
    EXPECT_EQ(r.Err, "") << c.file;
    Image image = ReadPng(Slurp(png));
    ASSERT_EQ(image.Width, 640) << c.file;
    ASSERT_EQ(image.Height, 400) << c.file;
    std::vector<std::vector<uint32_t>> expected(26, std::vector<uint32_t>(81, 0x000000));
    for (const Run& run : c.runs) {
      for (int i = 0; i < run.length; ++i) expected[run.row][run.column + i] = run.colour;
    }
    int wrong = 0;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        std::map<std::string, int> want = {{Show(Hex(expected[row][column])), 128}};
        std::map<std::string, int> got = CellColours(image, row, column);
        if (got != want && wrong++ < 5) {
          ADD_FAILURE() << c.file << ": cell " << row << "," << column << " is "
                        << got.begin()->first << " and " << got.size() - 1 << " more colours";
        }
      }
    }
    EXPECT_EQ(wrong, 0) << c.file;
    std::remove(png.c_str());
  }
  std::remove(font.c_str());
}

// The same file in the installed font, as the tool is meant to be used.
TEST(RenderPngProgram, HelloInTheInstalledFont) {
  ASSERT_NE(FirstFontFound(KnownFontPaths()), "")
      << "no 8 x 16 PC font installed; Debian's console-data has one";
  std::string png = TempPath("hello.png");
  Result r = Render("--png " + Quoted(png) + " " + Quoted(kFixtures + "hello.ans"));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "");
  Image image = ReadPng(Slurp(png));
  ASSERT_EQ(image.Width, 640);
  ASSERT_EQ(image.Height, 400);
  // "T" at the top left: yellow strokes on blue, nothing else.
  std::map<std::string, int> t = CellColours(image, 1, 1);
  EXPECT_EQ(t.size(), 2u);
  EXPECT_GT(t["0000AA"], t["FFFF55"]);
  EXPECT_GT(t["FFFF55"], 8);
  // The space after "Tallowick" is all black; "d" is green on black.
  EXPECT_EQ(CellColours(image, 1, 10), (std::map<std::string, int>{{"000000", 128}}));
  std::map<std::string, int> d = CellColours(image, 1, 11);
  EXPECT_EQ(d.size(), 2u);
  EXPECT_GT(d["00AA00"], 8);
  // The top of the box, row 4 column 11: a cyan line across the whole cell.
  int top = 3 * 16, left = 10 * 8;
  int lines = 0;
  for (int y = 0; y < 16; ++y) {
    int cyan = 0;
    for (int x = 0; x < 8; ++x) cyan += image.At(left + x, top + y) == Hex(0x00AAAA);
    EXPECT_TRUE(cyan == 0 || cyan == 8) << "pixel row " << y;
    lines += cyan == 8;
  }
  EXPECT_GE(lines, 1);
  // "ok" in light magenta, and row 25 untouched.
  EXPECT_GT(CellColours(image, 5, 15)["FF55FF"], 8);
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(CellColours(image, 25, column), (std::map<std::string, int>{{"000000", 128}}));
  }

  // Written to standard output, the same picture.
  Result piped = Render("--png - " + Quoted(kFixtures + "hello.ans"));
  EXPECT_EQ(piped.Status, 0);
  EXPECT_EQ(piped.Err, "");
  EXPECT_TRUE(ReadPng(piped.Out).Pixels == image.Pixels);
  std::remove(png.c_str());
}

// colours.ans in the installed font: the colours each attribute gets, worked
// out from the file's bytes. Row 1 is the title, rows 3-10 the chart (one
// background a row, "bgN " then "Ab" and bold "Ab" per foreground), row 12
// the blinking "BlkN" cells and "bright+blink" from column 34, row 13 the
// reverse-video words, row 15 shades and blocks in bold red on blue.
TEST(RenderPngProgram, ColoursFixtureInTheInstalledFont) {
  ASSERT_NE(FirstFontFound(KnownFontPaths()), "")
      << "no 8 x 16 PC font installed; Debian's console-data has one";
  std::string png = TempPath("colours.png");
  Result r = Render("--png " + Quoted(png) + " " + Quoted(kFixtures + "colours.ans"));
  ASSERT_EQ(r.Status, 0) << r.Err;
  Image image = ReadPng(Slurp(png));
  ASSERT_EQ(image.Width, 640);
  ASSERT_EQ(image.Height, 400);
  struct Case {
    int row, column;
    std::vector<std::string> colours;  // the colours found in the cell, foreground first
    const char* why;
  } cases[] = {
      {1, 2, {"FFFFFF", "0000AA"}, "ESC[0;1;37;44m: white on blue"},
      {3, 5, {"000000"}, "ESC[30;40m: black on black shows nothing"},
      {3, 7, {"555555", "000000"}, "bold black is dark grey"},
      {10, 5, {"000000", "AAAAAA"}, "black on light grey"},
      {10, 35, {"FFFFFF", "AAAAAA"}, "bold light grey is white"},
      {12, 5, {"AAAAAA", "AA0000"}, "ESC[5;37;41m: blink keeps grey on a dark red"},
      {12, 29, {"AAAAAA"}, "grey blinking on light grey: one colour, not a white background"},
      {12, 34, {"FFFF55", "AA0000"}, "bold and blink: yellow on dark red"},
      {13, 1, {"AAAAAA", "AA0000"}, "ESC[31;47;7m: reversed, grey on red"},
      {13, 9, {"5555FF", "00AA00"}, "bold blue reversed: the bright bit stays in front"},
      {15, 10, {"FF5555"}, "the full block in bright red fills the cell"},
      {15, 13, {"FF5555", "0000AA"}, "the lower half block"},
  };
  for (const Case& c : cases) {
    std::map<std::string, int> found = CellColours(image, c.row, c.column);
    std::map<std::string, int> expected;
    for (const std::string& colour : c.colours) expected[colour] = 0;
    std::map<std::string, int> got;
    for (const auto& [colour, count] : found) got[colour] = 0;
    EXPECT_EQ(got, expected) << c.why;
  }
  // The lower half block: the bottom pixel row is all foreground, the top
  // one all background.
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(Show(image.At(12 * 8 + x, 14 * 16 + 15)), "FF5555");
    EXPECT_EQ(Show(image.At(12 * 8 + x, 14 * 16)), "0000AA");
  }
  std::remove(png.c_str());
}

TEST(RenderPngProgram, FontsWithGapsAreUsedWithAWarning) {
  // A font whose table names only the space and the letters o and k.
  std::vector<Glyph> glyphs = {kBlank, kMark, kFull};
  std::string table = " \xFFo\xFFk\xFF";
  std::string font = WriteTemp("gaps.psf", Psf2(3, 16, 16, 8, GlyphData(glyphs), table));
  std::string png = TempPath("gaps.png");
  Result r = Render("--png " + Quoted(png) + " --font " + Quoted(font) + " " +
                    Quoted(kFixtures + "hello.ans"));
  EXPECT_EQ(r.Status, 0);
  // One line that names the font and lists every byte but 00h and 20h (the
  // space), 6Bh (k) and 6Fh (o).
  std::string start = "tallowick-render: " + font +
                      ": no glyph for 252 code page 437 characters, drawn as boxes: 01h 02h 03h ";
  EXPECT_EQ(r.Err.substr(0, start.size()), start);
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1);
  std::string listed = r.Err.substr(r.Err.find("boxes:") + 6);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), 'h'), 252);
  for (const char* absent : {" 00h", " 20h", " 6Bh", " 6Fh"}) {
    EXPECT_EQ(r.Err.find(absent), std::string::npos) << absent;
  }
  for (const char* present : {" 1Fh 21h", " 6Ah 6Ch", " 6Eh 70h", " FEh FFh\n"}) {
    EXPECT_NE(r.Err.find(present), std::string::npos) << present;
  }
  Image image = ReadPng(Slurp(png));
  ASSERT_EQ(image.Width, 640);
  EXPECT_EQ(CellColours(image, 5, 16), (std::map<std::string, int>{{"FF55FF", 128}}));  // k
  std::remove(png.c_str());
  std::remove(font.c_str());
}

TEST(RenderPngProgram, HelpNamesTheOptionsAndBlink) {
  Result r = Render("--help");
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  for (const char* word : {"--png OUT.png", "--font FILE.psf", "640 x 400", "Blinking",
                           "plain foreground", "/usr/share/consolefonts/default8x16.psf.gz"}) {
    EXPECT_NE(r.Out.find(word), std::string::npos) << word;
  }
}

TEST(RenderPngProgram, ErrorsExitWithOneAndWriteNothing) {
  std::string picture = Quoted(kFixtures + "hello.ans");
  std::string png = TempPath("never.png");
  std::string narrow = WriteTemp("narrow.psf", Psf1(std::vector<Glyph>(256, kMark), 14));
  std::string missing_font = TempPath("no-such-font.psf");
  struct Case {
    std::string args;
    std::string error;  // the whole first line of standard error
    bool usage;         // whether the usage line follows
  } cases[] = {
      {"--png " + Quoted(png) + " --font " + Quoted(missing_font) + " " + picture,
       "tallowick-render: " + missing_font + ": No such file or directory", false},
      {"--png " + Quoted(png) + " --font " + Quoted(narrow) + " " + picture,
       "tallowick-render: " + narrow + ": the font is 8 x 14 pixels; an 8 x 16 one is needed",
       false},
      {"--png " + Quoted(TempPath("no-such-folder") + "/x.png") + " " + picture,
       "tallowick-render: " + TempPath("no-such-folder") + "/x.png: No such file or directory",
       false},
      {"--font " + Quoted(narrow) + " " + picture,
       "tallowick-render: --font is for the picture of --png", true},
      {"--png " + Quoted(png) + " --format text " + picture,
       "tallowick-render: --png writes a picture; it takes no --format", true},
      {picture + " --png", "tallowick-render: --png needs a value", true},
      {"--png '' " + picture, "tallowick-render: --png needs a file name", true},
  };
  for (const Case& c : cases) {
    Result r = Render(c.args);
    EXPECT_EQ(r.Status, 1) << c.args;
    EXPECT_EQ(r.Out, "") << c.args;
    std::vector<std::string> lines;
    std::istringstream err(r.Err);
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), c.usage ? 2u : 1u) << r.Err;
    EXPECT_EQ(lines[0], c.error);
    if (c.usage) {
      EXPECT_EQ(lines[1].rfind("usage: tallowick-render ", 0), 0u) << lines[1];
    }
    EXPECT_FALSE(Exists(png)) << c.args;
  }
  std::remove(narrow.c_str());
}

}  // namespace
}  // namespace tallowick
