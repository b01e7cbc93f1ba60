/*
 * Encodes and decodes the messages between the door and the sysop's viewers. Each message is a
 * kind byte, a four-byte little-endian payload size and the payload: AppendMessage builds one, and
 * TakeMessage cuts one from a receive buffer. A payload is one of four things: the whole screen
 * (each row's cells, then the cursor), chosen rows (the cursor, then each row's number and cells),
 * a node description as name=value lines, or keys at three bytes each. Each Apply or Parse
 * function reads what the matching Payload function writes.
 */
#include "platform/monitor_protocol.h"

#include <bit>
#include <charconv>
#include <cstring>

#include "platform/cp437.h"

namespace tallowick {
namespace {

// A row's cells as they lie in the video buffer: character, attribute.
void PutCells(std::string& out, const VideoBuffer& video, int row) {
  // Copies the row's Cell structs as raw bytes; GetCells reads them back two bytes per cell,
  // character first.
  out.append(reinterpret_cast<const char*>(&video.At(row, 1)), VideoBuffer::Columns * sizeof(Cell));
}

void GetCells(const char* data, VideoBuffer& video, int row) {
  for (int column = 1; column <= VideoBuffer::Columns; ++column) {
    Cell cell{static_cast<uint8_t>(data[0]), static_cast<uint8_t>(data[1])};
    video.Put(row, column, cell);
    data += 2;
  }
}

// A cursor outside the buffer makes the whole payload fail, though the cells read before it are
// already written.
bool SetCursor(uint8_t row, uint8_t column, VideoBuffer& video) {
  if (row < 1 || row > VideoBuffer::Rows || column < 1 || column > VideoBuffer::Columns) return false;
  video.SetCursor(row, column);
  return true;
}

// Text that is not a number gives 0, since from_chars leaves value untouched when it fails.
int Number(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

void AppendMessage(std::string& out, char kind, std::string_view payload) {
  const uint32_t size = static_cast<uint32_t>(payload.size());
  out += kind;
  // Least significant byte first: a size of 300 is written as 2Ch 01h 00h 00h.
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((size >> shift) & 0xFF);
  out.append(payload);
}

std::optional<MonitorMessage> TakeMessage(std::string& buffer, size_t limit, bool& broken) {
  if (buffer.size() < kMessageHeader) return std::nullopt;
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(static_cast<uint8_t>(buffer[1 + i])) << (8 * i);
  // A stated size above limit marks the stream broken and takes nothing, leaving the buffer as it
  // was.
  if (size > limit) {
    broken = true;
    return std::nullopt;
  }
  if (buffer.size() < kMessageHeader + size) return std::nullopt;
  MonitorMessage message{buffer[0], buffer.substr(kMessageHeader, size)};
  // Removes the message so that the next call starts at the following one.
  buffer.erase(0, kMessageHeader + size);
  return message;
}

std::string ScreenPayload(const VideoBuffer& video) {
  std::string out;
  out.reserve(kScreenPayload);
  for (int row = 1; row <= VideoBuffer::Rows; ++row) PutCells(out, video, row);
  out += static_cast<char>(video.CursorRow);
  out += static_cast<char>(video.CursorColumn);
  return out;
}

bool ApplyScreen(std::string_view payload, VideoBuffer& video) {
  // Only the exact size is accepted: two bytes for each cell of every row, plus the two cursor
  // bytes.
  if (payload.size() != kScreenPayload) return false;
  for (int row = 1; row <= VideoBuffer::Rows; ++row) {
    GetCells(payload.data() + (row - 1) * VideoBuffer::Columns * 2, video, row);
  }
  return SetCursor(static_cast<uint8_t>(payload[kScreenPayload - 2]),
                   static_cast<uint8_t>(payload[kScreenPayload - 1]), video);
}

std::string RowsPayload(const VideoBuffer& video, RowSet rows) {
  std::string out;
  out.reserve(2 + static_cast<size_t>(std::popcount(rows)) * (1 + VideoBuffer::Columns * sizeof(Cell)));
  out += static_cast<char>(video.CursorRow);
  out += static_cast<char>(video.CursorColumn);
  for (int row = 1; row <= VideoBuffer::Rows; ++row) {
    // Bit row-1 selects the row: a RowSet of 5 sends rows 1 and 3.
    if ((rows >> (row - 1) & 1) == 0) continue;
    out += static_cast<char>(row);
    PutCells(out, video, row);
  }
  return out;
}

bool ApplyRows(std::string_view payload, VideoBuffer& video) {
  constexpr size_t kRow = 1 + VideoBuffer::Columns * 2;
  // After the two cursor bytes, only whole records (a row number and its cells) may follow. Rows
  // before a bad row number are already written.
  if (payload.size() < 2 || (payload.size() - 2) % kRow != 0) return false;
  for (size_t at = 2; at < payload.size(); at += kRow) {
    auto row = static_cast<uint8_t>(payload[at]);
    if (row < 1 || row > VideoBuffer::Rows) return false;
    GetCells(payload.data() + at + 1, video, row);
  }
  return SetCursor(static_cast<uint8_t>(payload[0]), static_cast<uint8_t>(payload[1]), video);
}

std::string DescriptionPayload(const NodeDescription& d) {
  return "node=" + std::to_string(d.Node) + "\ncaller=" + Cp437ToUtf8(d.Caller) + "\ndoor=" + d.Door +
         "\nemulation=" + std::to_string(d.Emulation) + "\nminutes=" + std::to_string(d.MinutesLeft) +
         "\nidle=" + std::to_string(d.IdleSeconds) + "\nstarted=" + std::to_string(d.Started) +
         "\npid=" + std::to_string(d.Pid) + "\n";
}

NodeDescription ParseDescription(std::string_view payload) {
  NodeDescription d;
  while (!payload.empty()) {
    size_t end = payload.find('\n');
    std::string_view line = payload.substr(0, end);
    // A last line without a newline is still read, and then the loop ends.
    payload = end == std::string_view::npos ? std::string_view() : payload.substr(end + 1);
    size_t equals = line.find('=');
    // Lines without '=' and unknown names are skipped. For a repeated name, the last value wins.
    if (equals == std::string_view::npos) continue;
    std::string_view name = line.substr(0, equals), value = line.substr(equals + 1);
    if (name == "node") d.Node = Number(value);
    if (name == "caller") d.Caller = std::string(value);  // kept as UTF-8
    if (name == "door") d.Door = std::string(value);
    if (name == "emulation") d.Emulation = Number(value);
    if (name == "minutes") d.MinutesLeft = Number(value);
    if (name == "idle") d.IdleSeconds = Number(value);
    if (name == "started") {
      int64_t started = 0;
      // Started is read as a 64-bit value, not through Number's int.
      std::from_chars(value.data(), value.data() + value.size(), started);
      d.Started = started;
    }
    if (name == "pid") d.Pid = Number(value);
  }
  return d;
}

std::string KeysPayload(const std::vector<MonitorKey>& keys) {
  std::string out;
  for (const MonitorKey& key : keys) {
    out += static_cast<char>(key.Char);
    out += static_cast<char>(key.Scan);
    out += static_cast<char>(key.Alt ? 1 : 0);
  }
  return out;
}

std::optional<std::vector<MonitorKey>> ParseKeys(std::string_view payload) {
  // Keys are three bytes each: character, scan code, and Alt as nonzero.
  if (payload.size() % 3 != 0) return std::nullopt;
  std::vector<MonitorKey> keys;
  for (size_t at = 0; at < payload.size(); at += 3) {
    keys.push_back({static_cast<uint8_t>(payload[at]), static_cast<uint8_t>(payload[at + 1]),
                    payload[at + 2] != 0});
  }
  return keys;
}

std::string MonitorRunDir(const std::optional<std::string>& run_dir,
                          const std::optional<std::string>& xdg_runtime_dir, unsigned uid) {
  // A non-empty run_dir wins, then XDG_RUNTIME_DIR/tallowick, then a per-user directory under
  // /tmp.
  if (run_dir && !run_dir->empty()) return *run_dir;
  if (xdg_runtime_dir && !xdg_runtime_dir->empty()) return *xdg_runtime_dir + "/tallowick";
  return "/tmp/tallowick-" + std::to_string(uid);
}

std::string NodeSocketPath(const std::string& run_dir, int node) {
  // For run_dir "/run/t" and node 3: "/run/t/node3.sock".
  return run_dir + "/node" + std::to_string(node) + ".sock";
}

}  // namespace tallowick
