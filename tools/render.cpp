// tallowick-render: shows what a door's screen looks like after an ANSI or
// Avatar file has been sent to it. The file's bytes go through the same local
// emulator the sysop's screen uses, on a fresh screen, and the 25 rows of the
// result are printed: for an artist checking a picture before putting it in a
// door, or a sysop checking what a caller was shown.
//
//   tallowick-render [--rows N] [--no-avatar] [--format text|attr|ansi] FILE
//   tallowick-render [--rows N] [--no-avatar] --png OUT.png [--font FILE.psf] FILE
//   tallowick-render --info FILE
//
// A picture's SAUCE record (its title, author ... after an end-of-file byte)
// is not shown, as a door does not send it; --info prints its fields.
//
// --rows N      the emulator's window is rows 1 to N (1-25, default 25), as a
//               door with a status bar below its window has it
// --no-avatar   Ctrl-V and Ctrl-Y are plain bytes, not Avatar lead-ins
// --format      text: the characters as UTF-8; attr: each cell's attribute as
//               two hexadecimal digits; ansi: a coloured picture for a modern
//               terminal. Default: ansi on a terminal, text otherwise.
// --png OUT.png instead of printing, writes the screen as a 640 x 400 PNG in
//               the PC's 8 x 16 font and the 16 VGA text colours ("-" writes
//               it to standard output)
// --font FILE   the PSF console font --png draws with; by default the first
//               installed of a few known 8 x 16 code page 437 fonts
// --info        prints the file's SAUCE record instead (or that it has none)
// --help        lists the options
// FILE          the file to show; "-" reads standard input
//
// The emulator works on a video buffer in memory, so the tool never touches
// the terminal it runs on; it only prints, or writes the picture.

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/sauce.h"
#include "platform/cp437.h"
#include "platform/painter.h"
#include "platform/video.h"
#include "screen/emulator.h"
#include "tools/screen_image.h"

using namespace tallowick;

namespace {

constexpr const char* kUsage =
    "usage: tallowick-render [--rows N] [--no-avatar] [--format text|attr|ansi] FILE";

enum class Format { Text, Attr, Ansi };

// The whole list of options, for --help. The usage line above stays the
// short form that errors print.
constexpr const char* kHelp =
    "usage: tallowick-render [--rows N] [--no-avatar] [--format text|attr|ansi] FILE\n"
    "       tallowick-render [--rows N] [--no-avatar] --png OUT.png [--font FILE.psf] FILE\n"
    "       tallowick-render --info FILE\n"
    "\n"
    "Sends FILE, an ANSI or Avatar picture (\"-\" reads standard input), through the\n"
    "door's local screen emulator and shows the 80 x 25 screen it leaves. A SAUCE\n"
    "record at the file's end is left out, as a door leaves it out.\n"
    "\n"
    "  --info           print the file's SAUCE record (title, author, group, date,\n"
    "                   width, height, iCE colours) instead, or say it has none\n"
    "  --rows N         the emulator's window is rows 1 to N (1-25, default 25)\n"
    "  --no-avatar      Ctrl-V and Ctrl-Y are plain bytes, not Avatar lead-ins\n"
    "  --format F       text: the characters as UTF-8; attr: each cell's attribute\n"
    "                   in hexadecimal; ansi: in colour for a modern terminal\n"
    "                   (default: ansi on a terminal, text otherwise)\n"
    "  --png OUT.png    write the screen to OUT.png (\"-\": standard output) as a\n"
    "                   640 x 400 PNG picture instead of printing it, in the PC's\n"
    "                   8 x 16 font and the 16 VGA text colours. Blinking\n"
    "                   characters are drawn in their plain foreground colour (as\n"
    "                   in the blink's visible phase) and the background stays\n"
    "                   dark; the cursor is not drawn.\n"
    "  --font FILE.psf  the 8 x 16 PSF console font for --png, plain or gzipped;\n"
    "                   by default the first of these that is installed:\n";

struct Options {
  int Rows = 25;
  bool Avatar = true;
  Format Output = Format::Text;
  bool FormatGiven = false;
  bool Help = false;
  bool Info = false;  // print the SAUCE record instead of the screen
  std::string Png;   // the picture to write; empty to print instead
  std::string Font;  // the font for the picture; empty for the first known one
  std::string Path;
};

// Prints a bad-arguments error and the usage line; the caller exits with 1.
int BadArguments(const std::string& message) {
  std::fprintf(stderr, "tallowick-render: %s\n%s\n", message.c_str(), kUsage);
  return 1;
}

// A whole decimal number, nothing before or after it.
std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<Format> FormatNamed(std::string_view name) {
  if (name == "text") return Format::Text;
  if (name == "attr") return Format::Attr;
  if (name == "ansi") return Format::Ansi;
  return std::nullopt;
}

// Reads the arguments into options; an error message when they are not valid.
std::optional<std::string> ParseArguments(int argc, char** argv, Options& options) {
  options.Output = isatty(1) ? Format::Ansi : Format::Text;
  bool have_path = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") {
      options.Help = true;
      return std::nullopt;
    }
    if (arg == "--rows" || arg == "--format" || arg == "--png" || arg == "--font") {
      if (i + 1 >= argc) return std::string(arg) + " needs a value";
      std::string_view value = argv[++i];
      if (arg == "--rows") {
        std::optional<int> rows = WholeNumber(value);
        if (!rows || *rows < 1 || *rows > 25) {
          return "--rows takes a number from 1 to 25, not \"" + std::string(value) + "\"";
        }
        options.Rows = *rows;
      } else if (arg == "--png" || arg == "--font") {
        if (value.empty()) return std::string(arg) + " needs a file name";
        (arg == "--png" ? options.Png : options.Font) = value;
      } else {
        std::optional<Format> format = FormatNamed(value);
        if (!format) return "--format takes text, attr or ansi, not \"" + std::string(value) + "\"";
        options.Output = *format;
        options.FormatGiven = true;
      }
    } else if (arg == "--no-avatar") {
      options.Avatar = false;
    } else if (arg == "--info") {
      options.Info = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option " + std::string(arg);
    } else if (have_path) {
      return "only one file can be shown";
    } else {
      options.Path = arg;
      have_path = true;
    }
  }
  if (!options.Png.empty() && options.FormatGiven) {
    return std::string("--png writes a picture; it takes no --format");
  }
  if (!options.Font.empty() && options.Png.empty()) {
    return std::string("--font is for the picture of --png");
  }
  if (!have_path) return std::string("no file given");
  return std::nullopt;
}

// Every byte of a file, or of standard input for "-"; an error message when
// it cannot be read.
std::optional<std::string> ReadAll(const std::string& path, std::string& bytes) {
  bool standard_input = path == "-";
  std::FILE* file = standard_input ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::string(std::strerror(errno));
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  // A directory opens but cannot be read; fread then leaves the error in errno.
  int read_error = std::ferror(file) ? errno : 0;
  if (!standard_input) std::fclose(file);
  if (read_error != 0) return std::string(std::strerror(read_error));
  return std::nullopt;
}

std::string Glyph(const Cell& cell) {
  std::string out;
  AppendUtf8(out, Cp437ToUnicode(cell.Char));
  return out;
}

std::string Picture(const VideoBuffer& video, Format format) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int row = 1; row <= VideoBuffer::Rows; ++row) {
    int shown_attr = -1;  // every row starts from the reset of the row before
    for (int column = 1; column <= VideoBuffer::Columns; ++column) {
      const Cell& cell = video.At(row, column);
      switch (format) {
        case Format::Text:
          out += Glyph(cell);
          break;
        case Format::Attr:
          out += kHex[cell.Attr >> 4];
          out += kHex[cell.Attr & 0x0F];
          break;
        case Format::Ansi:
          if (cell.Attr != shown_attr) {
            shown_attr = cell.Attr;
            out += AttributeSgr(cell.Attr);
          }
          out += Glyph(cell);
          break;
      }
    }
    if (format == Format::Ansi) out += "\x1B[0m";
    out += '\n';
  }
  return out;
}

// Draws the screen in the chosen or the first known font and writes it as a
// PNG; false after printing the error.
bool WritePicture(const VideoBuffer& video, const Options& options) {
  std::string font_path = options.Font;
  if (font_path.empty()) {
    font_path = FirstFontFound(KnownFontPaths());
    if (font_path.empty()) {
      std::fprintf(stderr,
                   "tallowick-render: no 8 x 16 PC font installed (%s, or kbd's "
                   "default8x16); install Debian's console-data or name a PSF font with "
                   "--font FILE.psf\n",
                   KnownFontPaths().front().c_str());
      return false;
    }
  }
  PcFont font;
  std::vector<int> missing;
  if (std::optional<std::string> error = LoadPsf(font_path, font, missing)) {
    std::fprintf(stderr, "tallowick-render: %s: %s\n", font_path.c_str(), error->c_str());
    return false;
  }
  if (!missing.empty()) {
    std::string bytes;
    char hex[8];
    for (int byte : missing) {
      std::snprintf(hex, sizeof hex, " %02Xh", byte);
      bytes += hex;
    }
    std::fprintf(stderr,
                 "tallowick-render: %s: no glyph for %zu code page 437 characters, drawn as "
                 "boxes:%s\n",
                 font_path.c_str(), missing.size(), bytes.c_str());
  }
  Image image = DrawScreen(video, font);
  bool to_output = options.Png == "-";
  std::optional<std::string> error =
      to_output ? WritePng(stdout, image) : WritePng(options.Png, image);
  if (!error && to_output && std::fflush(stdout) != 0) error = std::strerror(errno);
  if (error) {
    std::fprintf(stderr, "tallowick-render: %s: %s\n",
                 to_output ? "standard output" : options.Png.c_str(), error->c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (std::optional<std::string> error = ParseArguments(argc, argv, options)) {
    return BadArguments(*error);
  }
  if (options.Help) {
    std::fputs(kHelp, stdout);
    for (const std::string& path : KnownFontPaths())
      std::printf("                     %s\n", path.c_str());
    std::fputs("  --help           this text\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  std::string bytes;
  if (std::optional<std::string> error = ReadAll(options.Path, bytes)) {
    std::fprintf(stderr, "tallowick-render: %s: %s\n", options.Path.c_str(), error->c_str());
    return 1;
  }

  size_t picture_end;
  std::optional<SauceRecord> sauce = FindSauce(bytes, picture_end);
  if (options.Info) {
    if (!sauce) {
      std::printf("%s: no SAUCE record\n", options.Path.c_str());
    } else {
      std::printf("title:       %s\nauthor:      %s\ngroup:       %s\ndate:        %s\n"
                  "width:       %u\nheight:      %u\niCE colours: %s\ncomments:    %d\n",
                  Cp437ToUtf8(sauce->Title).c_str(), Cp437ToUtf8(sauce->Author).c_str(),
                  Cp437ToUtf8(sauce->Group).c_str(), sauce->Date.c_str(), unsigned{sauce->Width},
                  unsigned{sauce->Height}, sauce->IceColours ? "yes" : "no", sauce->Comments);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  bytes.resize(picture_end);

  // A fresh video buffer is all blanks in attribute 07h.
  VideoBuffer video;
  Emulator screen(video);
  screen.AvatarLocal = options.Avatar;
  screen.Init(options.Rows);
  screen.Feed(bytes);
  screen.PlaceCursor(screen.Row, screen.Col);

  if (!options.Png.empty()) return WritePicture(video, options) ? 0 : 1;

  std::string out = Picture(video, options.Output);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
