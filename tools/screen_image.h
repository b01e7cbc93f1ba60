// The sysop's text screen as a picture: each of the 80 x 25 cells drawn as its
// code page 437 glyph from an 8 x 16 PC font in the 16 colours of the VGA text
// palette, 640 x 400 pixels in all. The font comes from a Linux console font
// file (PSF); the picture is written as a PNG.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video.h"

namespace tallowick {

// An 8 x 16 font: for each byte of code page 437 its 16 rows of pixels, top
// row first, the leftmost pixel in the highest bit of the row.
struct PcFont {
  static constexpr int Width = 8;
  static constexpr int Height = 16;
  std::array<std::array<uint8_t, Height>, 256> Glyphs{};
};

struct Rgb {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const Rgb&) const = default;
};

// The colour of PC colour number 0-15 in the VGA text palette.
Rgb VgaColour(int colour);

// An RGB picture: three bytes a pixel, row after row from the top.
struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;

  // The pixel at column x, row y (both from 0), which must lie in the picture.
  Rgb At(int x, int y) const {
    const uint8_t* p = &Pixels[(static_cast<size_t>(y) * Width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// The whole screen in the font, VideoBuffer::Columns x 8 by VideoBuffer::Rows
// x 16 pixels. Each cell's attribute gives its colours: bits 0-3 the
// foreground (bit 3 the bright half of the palette), bits 4-6 the background.
// Bit 7 is blink; a still picture cannot blink, so the foreground is drawn
// as it is and the background stays one of the eight dark colours. The
// cursor is not drawn.
Image DrawScreen(const VideoBuffer& video, const PcFont& font);

// Reads a PSF font, version 1 or 2, from the file's bytes into font. The font
// must be 8 pixels wide and 16 high. With a Unicode table each code page 437
// byte gets the glyph the table gives its character (see Cp437ToUnicode);
// bytes the table has no glyph for get a hollow box and are listed in missing.
// Without a table the first 256 glyphs are taken to be in code page 437 order,
// as the PC's own fonts are. An error message when the bytes are no such font.
std::optional<std::string> ParsePsf(std::string_view bytes, PcFont& font,
                                    std::vector<int>& missing);

// Reads the PSF font file at path, plain or gzip-compressed (the console
// fonts of Linux distributions are shipped compressed), as ParsePsf does.
std::optional<std::string> LoadPsf(const std::string& path, PcFont& font,
                                   std::vector<int>& missing);

// Where 8 x 16 code page 437 console fonts are installed: Debian's
// console-data first, then the places other distributions keep kbd's fonts.
const std::vector<std::string>& KnownFontPaths();

// The first of the paths that names a readable file; empty when none does.
std::string FirstFontFound(const std::vector<std::string>& paths);

// Writes the picture to path as an 8-bit RGB PNG; an error message when the
// file cannot be written.
std::optional<std::string> WritePng(const std::string& path, const Image& image);

// The same onto an open file, such as standard output; the file stays open.
std::optional<std::string> WritePng(std::FILE* file, const Image& image);

}  // namespace tallowick
