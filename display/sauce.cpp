/*
 * Reads the SAUCE record at the end of a file's bytes and separates it, together with any comment
 * block and end-of-file byte, from the picture. FindSauce works on bytes already in memory.
 * TrimmingReader wraps a reader and keeps at least kSauceTailBytes held back until the underlying
 * file ends; only then does it run FindSauce on the held tail to decide how much of it to give
 * out.
 */
#include "display/sauce.h"

#include <algorithm>
#include <cstring>

namespace tallowick {
namespace {

constexpr size_t kRecordBytes = 128;

// A text field: its bytes less the blanks and NULs that pad it.
std::string Field(std::string_view record, size_t at, size_t size) {
  std::string_view text = record.substr(at, size);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return std::string(text);
}

uint32_t Little(std::string_view record, size_t at, size_t size) {
  uint32_t value = 0;
  // The value is little-endian: the loop starts at the last byte, so the bytes 0x10 0x27 give
  // 0x2710, which is 10000.
  for (size_t i = size; i-- > 0;) value = value << 8 | static_cast<uint8_t>(record[at + i]);
  return value;
}

class TrimmingReader : public FileReader {
 public:
  explicit TrimmingReader(std::unique_ptr<FileReader> file) : file_(std::move(file)) {}

  long Read(uint8_t* buffer, size_t size) override {
    // Reads until more than the tail is held, or the file ends.
    while (!ended_ && held_.size() - at_ <= kSauceTailBytes + size) {
      if (at_ > 0) {
        held_.erase(0, at_);
        at_ = 0;
      }
      const size_t old = held_.size();
      held_.resize(old + std::max<size_t>(size, 65536));
      long got = file_->Read(reinterpret_cast<uint8_t*>(held_.data()) + old, held_.size() - old);
      held_.resize(old + static_cast<size_t>(std::max(got, 0L)));
      // A failed read returns -1 at once, and the bytes already held stay for a later call.
      if (got < 0) return -1;
      if (got == 0) {
        ended_ = true;
        size_t content_end;
        // content_end counts from at_, so the resize keeps only the picture's bytes.
        FindSauce(std::string_view(held_).substr(at_), content_end);
        held_.resize(at_ + content_end);
      }
    }
    const size_t ready = ended_ ? held_.size() - at_ : held_.size() - at_ - kSauceTailBytes;
    const size_t n = std::min(size, ready);
    std::memcpy(buffer, held_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }

 private:
  std::unique_ptr<FileReader> file_;
  std::string held_;  // read, not yet given: from at_ on
  size_t at_ = 0;
  bool ended_ = false;
};

}  // namespace

std::optional<SauceRecord> FindSauce(std::string_view bytes, size_t& content_end) {
  content_end = bytes.size();
  if (bytes.size() < kRecordBytes) return std::nullopt;
  const size_t record_at = bytes.size() - kRecordBytes;
  std::string_view record = bytes.substr(record_at);
  if (record.substr(0, 7) != "SAUCE00") return std::nullopt;
  SauceRecord sauce;
  sauce.Title = Field(record, 7, 35);
  sauce.Author = Field(record, 42, 20);
  sauce.Group = Field(record, 62, 20);
  sauce.Date = Field(record, 82, 8);
  sauce.FileSize = Little(record, 90, 4);
  sauce.DataType = static_cast<uint8_t>(record[94]);
  sauce.FileType = static_cast<uint8_t>(record[95]);
  sauce.Width = static_cast<uint16_t>(Little(record, 96, 2));
  sauce.Height = static_cast<uint16_t>(Little(record, 98, 2));
  sauce.Comments = static_cast<uint8_t>(record[104]);
  sauce.IceColours = (static_cast<uint8_t>(record[105]) & 1) != 0;
  size_t end = record_at;
  // With Comments 2 the block is 5 + 128 = 133 bytes and must start with COMNT; without that, only
  // the record is cut.
  const size_t block = 5 + 64 * static_cast<size_t>(sauce.Comments);
  if (sauce.Comments > 0 && end >= block && bytes.substr(end - block, 5) == "COMNT") end -= block;
  // An end-of-file byte (26) right before the cut point is dropped as well.
  if (end > 0 && bytes[end - 1] == 26) --end;
  content_end = end;
  return sauce;
}

std::unique_ptr<FileReader> WithoutSauce(std::unique_ptr<FileReader> file) {
  if (!file) return file;
  return std::make_unique<TrimmingReader>(std::move(file));
}

}  // namespace tallowick
