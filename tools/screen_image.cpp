#include "tools/screen_image.h"

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "platform/cp437.h"

namespace tallowick {
namespace {

// The VGA text palette: the eight dark colours, then the bright ones. Colour
// 6 is brown, not dark yellow: the CGA monitor halved its green, and the VGA
// kept that colour.
constexpr std::array<Rgb, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00},  // black
    {0x00, 0x00, 0xAA},  // blue
    {0x00, 0xAA, 0x00},  // green
    {0x00, 0xAA, 0xAA},  // cyan
    {0xAA, 0x00, 0x00},  // red
    {0xAA, 0x00, 0xAA},  // magenta
    {0xAA, 0x55, 0x00},  // brown
    {0xAA, 0xAA, 0xAA},  // light grey
    {0x55, 0x55, 0x55},  // dark grey
    {0x55, 0x55, 0xFF},  // light blue
    {0x55, 0xFF, 0x55},  // light green
    {0x55, 0xFF, 0xFF},  // light cyan
    {0xFF, 0x55, 0x55},  // light red
    {0xFF, 0x55, 0xFF},  // light magenta
    {0xFF, 0xFF, 0x55},  // yellow
    {0xFF, 0xFF, 0xFF},  // white
}};

// What a byte without a glyph in the font shows: a hollow box, so that the
// gap is seen rather than passing for a blank.
constexpr std::array<uint8_t, PcFont::Height> kMissingGlyph = {
    0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00};

// A PSF file is little-endian throughout.
uint32_t Le32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

uint16_t Le16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

// The layout of a font file, as read from its header.
struct PsfLayout {
  uint64_t HeaderSize = 0;
  uint64_t GlyphCount = 0;
  uint64_t GlyphBytes = 0;  // bytes of one glyph
  uint32_t Width = 0, Height = 0;
  bool HasTable = false;
  bool Utf8Table = false;  // version 2 keeps the table in UTF-8, version 1 in 16-bit units
};

std::optional<std::string> ReadLayout(std::string_view bytes, PsfLayout& layout) {
  auto at = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  if (bytes.size() >= 4 && at(0) == 0x36 && at(1) == 0x04) {
    uint8_t mode = at(2);
    layout.HeaderSize = 4;
    layout.GlyphCount = (mode & 0x01) ? 512 : 256;
    layout.Width = 8;
    layout.Height = at(3);
    layout.GlyphBytes = layout.Height;
    layout.HasTable = (mode & 0x06) != 0;  // a table, or a table with sequences
    return std::nullopt;
  }
  if (bytes.size() >= 4 && at(0) == 0x72 && at(1) == 0xB5 && at(2) == 0x4A && at(3) == 0x86) {
    if (bytes.size() < 32) return std::string("the font's header is cut short");
    layout.HeaderSize = Le32(bytes, 8);
    layout.HasTable = (Le32(bytes, 12) & 0x01) != 0;
    layout.GlyphCount = Le32(bytes, 16);
    layout.GlyphBytes = Le32(bytes, 20);
    layout.Height = Le32(bytes, 24);
    layout.Width = Le32(bytes, 28);
    layout.Utf8Table = true;
    if (layout.HeaderSize < 32) return std::string("the font's header is cut short");
    if (layout.GlyphBytes < static_cast<uint64_t>(layout.Height) * ((layout.Width + 7) / 8)) {
      return std::string("the font's glyphs are smaller than its size says");
    }
    return std::nullopt;
  }
  return std::string("not a PSF console font");
}

// The glyph each character of the font's Unicode table is drawn with: the
// first glyph that lists it. Sequences (a character with combining marks)
// are skipped; a single character is all a cell holds.
std::unordered_map<char32_t, int> ReadTable(std::string_view table, const PsfLayout& layout) {
  std::unordered_map<char32_t, int> glyph_of;
  size_t at = 0;
  for (uint64_t glyph = 0; glyph < layout.GlyphCount && at < table.size(); ++glyph) {
    bool in_sequences = false;
    while (at < table.size()) {
      char32_t code_point;
      if (layout.Utf8Table) {
        uint8_t lead = static_cast<uint8_t>(table[at]);
        if (lead == 0xFF) {
          ++at;
          break;
        }
        if (lead == 0xFE) {
          in_sequences = true;
          ++at;
          continue;
        }
        size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 0;
        if (length == 0 || at + length > table.size()) {  // not UTF-8: step over the byte
          ++at;
          continue;
        }
        code_point = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) code_point = code_point << 6 | (table[at + i] & 0x3F);
        at += length;
      } else {
        if (at + 2 > table.size()) {
          at = table.size();
          break;
        }
        code_point = Le16(table, at);
        at += 2;
        if (code_point == 0xFFFF) break;
        if (code_point == 0xFFFE) {
          in_sequences = true;
          continue;
        }
      }
      if (!in_sequences) glyph_of.try_emplace(code_point, static_cast<int>(glyph));
    }
  }
  return glyph_of;
}

}  // namespace

Rgb VgaColour(int colour) {
  return kVgaPalette[colour & 0x0F];
}

Image DrawScreen(const VideoBuffer& video, const PcFont& font) {
  Image image;
  image.Width = VideoBuffer::Columns * PcFont::Width;
  image.Height = VideoBuffer::Rows * PcFont::Height;
  image.Pixels.resize(static_cast<size_t>(image.Width) * image.Height * 3);
  for (int row = 1; row <= VideoBuffer::Rows; ++row) {
    for (int column = 1; column <= VideoBuffer::Columns; ++column) {
      const Cell& cell = video.At(row, column);
      Rgb fore = kVgaPalette[cell.Attr & 0x0F];
      Rgb back = kVgaPalette[(cell.Attr >> 4) & 0x07];
      const auto& glyph = font.Glyphs[cell.Char];
      for (int y = 0; y < PcFont::Height; ++y) {
        int top = (row - 1) * PcFont::Height + y;
        uint8_t* pixel =
            &image.Pixels[(static_cast<size_t>(top) * image.Width + (column - 1) * PcFont::Width) *
                          3];
        for (int x = 0; x < PcFont::Width; ++x) {
          const Rgb& colour = (glyph[y] & (0x80 >> x)) ? fore : back;
          *pixel++ = colour.R;
          *pixel++ = colour.G;
          *pixel++ = colour.B;
        }
      }
    }
  }
  return image;
}

std::optional<std::string> ParsePsf(std::string_view bytes, PcFont& font,
                                    std::vector<int>& missing) {
  missing.clear();
  PsfLayout layout;
  if (std::optional<std::string> error = ReadLayout(bytes, layout)) return error;
  if (layout.Width != 8 || layout.Height != 16) {
    return "the font is " + std::to_string(layout.Width) + " x " + std::to_string(layout.Height) +
           " pixels; an 8 x 16 one is needed";
  }
  uint64_t glyphs_end = layout.HeaderSize + layout.GlyphCount * layout.GlyphBytes;
  if (layout.HeaderSize > bytes.size() || glyphs_end > bytes.size()) {
    return std::string("the font ends inside its glyphs");
  }
  auto glyph_rows = [&](uint64_t glyph) {
    std::array<uint8_t, PcFont::Height> rows;
    size_t start = layout.HeaderSize + glyph * layout.GlyphBytes;
    for (int y = 0; y < PcFont::Height; ++y) rows[y] = static_cast<uint8_t>(bytes[start + y]);
    return rows;
  };

  if (!layout.HasTable) {
    if (layout.GlyphCount < 256) {
      return "the font has " + std::to_string(layout.GlyphCount) +
             " glyphs and no Unicode table; 256 in code page 437 order are needed";
    }
    for (int byte = 0; byte < 256; ++byte) font.Glyphs[byte] = glyph_rows(byte);
    return std::nullopt;
  }

  std::unordered_map<char32_t, int> glyph_of = ReadTable(bytes.substr(glyphs_end), layout);
  for (int byte = 0; byte < 256; ++byte) {
    auto found = glyph_of.find(Cp437ToUnicode(static_cast<unsigned char>(byte)));
    if (found != glyph_of.end()) {
      font.Glyphs[byte] = glyph_rows(found->second);
    } else {
      font.Glyphs[byte] = kMissingGlyph;
      missing.push_back(byte);
    }
  }
  return std::nullopt;
}

std::optional<std::string> LoadPsf(const std::string& path, PcFont& font,
                                   std::vector<int>& missing) {
  // zlib reads a file that is not compressed as it is.
  errno = 0;
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    return std::string(errno != 0 ? std::strerror(errno) : "cannot be opened");
  }
  // Console fonts are a few kilobytes; anything near this size is something else.
  constexpr size_t kLargest = 4 << 20;
  std::string bytes;
  char buffer[16384];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > kLargest) {
      gzclose(file);
      return std::string("too large for a console font");
    }
  }
  if (got < 0) {
    int read_errno = errno;
    int code = Z_OK;
    std::string error = gzerror(file, &code);
    gzclose(file);
    if (code == Z_ERRNO) return std::string(std::strerror(read_errno));
    // zlib puts the path before its message; the caller names the file itself.
    if (error.starts_with(path + ": ")) error.erase(0, path.size() + 2);
    return error;
  }
  gzclose(file);
  return ParsePsf(bytes, font, missing);
}

const std::vector<std::string>& KnownFontPaths() {
  static const std::vector<std::string> kPaths = {
      "/usr/share/consolefonts/default8x16.psf.gz",
      "/usr/share/kbd/consolefonts/default8x16.psfu.gz",
      "/usr/share/kbd/consolefonts/default8x16.psf.gz",
      "/usr/lib/kbd/consolefonts/default8x16.psfu.gz",
  };
  return kPaths;
}

std::string FirstFontFound(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error) && access(path.c_str(), R_OK) == 0) {
      return path;
    }
  }
  return {};
}

namespace {

// Writes through libpng's simplified interface, to a named file or an open
// one; an error message when libpng gives up.
std::optional<std::string> WritePngTo(const std::string* path, std::FILE* file,
                                      const Image& image) {
  if (image.Width <= 0 || image.Height <= 0 ||
      image.Pixels.size() != static_cast<size_t>(image.Width) * image.Height * 3) {
    return std::string("the picture has no pixels to write");
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.Width);
  png.height = static_cast<png_uint_32>(image.Height);
  png.format = PNG_FORMAT_RGB;
  // libpng removes a named file it could not finish.
  int written =
      path != nullptr
          ? png_image_write_to_file(&png, path->c_str(), 0, image.Pixels.data(), image.Width * 3,
                                    nullptr)
          : png_image_write_to_stdio(&png, file, 0, image.Pixels.data(), image.Width * 3, nullptr);
  if (written == 0) {
    std::string error = png.message;
    png_image_free(&png);
    return error;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WritePng(const std::string& path, const Image& image) {
  return WritePngTo(&path, nullptr, image);
}

std::optional<std::string> WritePng(std::FILE* file, const Image& image) {
  return WritePngTo(nullptr, file, image);
}

}  // namespace tallowick
