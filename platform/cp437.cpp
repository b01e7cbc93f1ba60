/*
 * Converts text between code page 437 bytes and Unicode in both directions. Going out, each byte
 * takes its glyph from one of two tables, or stands as itself for ASCII, and AppendUtf8 encodes
 * that glyph. Coming in, Utf8ToCp437 decodes one UTF-8 character at a time with DecodeUtf8 and
 * looks up its byte in Cp437ByteOf's reverse table, which is built from Cp437ToUnicode on first
 * use and then shared by every call.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tallowick {
namespace {

// Glyphs of bytes 0-31 and 127-255; bytes 32-126 are ASCII.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

char32_t Cp437ToUnicode(unsigned char byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return 0x2302;
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

// The branch is picked by the number of bits the code point needs; for example 0x263A needs three
// bytes and becomes E2 98 BA.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::optional<uint8_t> Cp437ByteOf(char32_t c) {
  if (c < 0x80) return static_cast<uint8_t>(c);
  // The glyphs of bytes 1-31 and 127-255, sorted by code point once.
  using Glyph = std::pair<char32_t, uint8_t>;
  // Holds 160 pairs, bytes 1-31 and 127-255. Byte 0 is left out; its glyph, a space, is below 0x80
  // and is answered by the early return above.
  static const std::array<Glyph, 31 + 129> kGlyphs = [] {
    std::array<Glyph, 31 + 129> glyphs{};
    size_t n = 0;
    for (int byte = 1; byte < 256; ++byte) {
      if (byte >= 32 && byte < 127) continue;
      glyphs[n++] = {Cp437ToUnicode(static_cast<unsigned char>(byte)), static_cast<uint8_t>(byte)};
    }
    std::sort(glyphs.begin(), glyphs.end());
    return glyphs;
  }();
  // Searching with byte 0 puts the pair at the first glyph not below c, so a single comparison of
  // first tells whether c has a byte.
  auto at = std::lower_bound(kGlyphs.begin(), kGlyphs.end(), Glyph{c, 0});
  if (at == kGlyphs.end() || at->first != c) return std::nullopt;
  return at->second;
}

std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (at >= text.size()) return std::nullopt;
  unsigned char lead = byte(at);
  // Bytes 0x80-0xC1 are continuation bytes or leads that could only give overlong forms, and leads
  // from 0xF5 up would pass U+10FFFF, so all of them get length 0.
  size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three and 0x07 for four.
  // For E2 94 80, the payload 2 becomes 0x94 and then 0x2500.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(at + k) & 0x3F);
  }
  // The shortest form only, and no surrogates.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) return std::nullopt;
  at += length;
  return c;
}

std::string Utf8ToCp437(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    std::optional<char32_t> c = DecodeUtf8(text, at);
    if (!c) {
      // Steps one byte at a time, so each byte of a broken sequence gets its own replacement.
      ++at;
      out += replacement;
      continue;
    }
    std::optional<uint8_t> byte = Cp437ByteOf(*c);
    out += byte ? static_cast<char>(*byte) : replacement;
  }
  return out;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Byte 0 becomes a space and the other control bytes become symbols, so no control code reaches
  // the output.
  for (char c : text) AppendUtf8(out, Cp437ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace tallowick
