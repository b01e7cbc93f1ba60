// SAUCE, the record many ANSI pictures carry after their end: the last 128
// bytes of the file, beginning "SAUCE00", with the picture's title, author,
// group, date and size; before it, when the record counts comment lines, a
// block of "COMNT" and 64 bytes a line; before that, normally, an
// end-of-file byte (26). None of it is picture: a caller's terminal shows
// the record's fields as text, and its bytes can even clear the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tallowick {

struct SauceRecord {
  std::string Title, Author, Group, Date;  // code page 437, trailing blanks and NULs cut
  uint32_t FileSize = 0;
  uint8_t DataType = 0, FileType = 0;
  uint16_t Width = 0, Height = 0;  // TInfo1 and TInfo2: columns and lines for ANSI
  int Comments = 0;                // comment lines the record counts
  bool IceColours = false;         // the blink bit means a bright background
};

// The most bytes at a file's end that are not picture: an end-of-file byte,
// a comment block of 255 lines and the record.
constexpr size_t kSauceTailBytes = 1 + 5 + 255 * 64 + 128;

// The record at the end of bytes that end where the file ends; nothing when
// the last 128 bytes do not begin "SAUCE00". content_end receives how many
// of the bytes are picture: all of them without a record; with one, those
// before the comment block (or the record, when the block is not there),
// less an end-of-file byte right before it.
std::optional<SauceRecord> FindSauce(std::string_view bytes, size_t& content_end);

// A reader of a file's picture alone: it holds back the last
// kSauceTailBytes of what it reads until the file ends, then gives only the
// picture's part of them.
std::unique_ptr<FileReader> WithoutSauce(std::unique_ptr<FileReader> file);

}  // namespace tallowick
