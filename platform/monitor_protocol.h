// What a running door and a sysop's viewer (tallowick-sysop) say to each
// other over the node's Unix-domain socket.
//
// Every message is one byte naming it, its payload's size as four bytes
// (little-endian), and the payload. The door sends:
//   'D' the node's description: "name=value" lines (node, caller, door,
//       emulation, minutes, idle, started, pid), UTF-8;
//   'S' the whole screen: 25 x 80 cells of character and attribute, row by
//       row, then the cursor's row and column (4,002 bytes);
//   'R' changed rows: the cursor's row and column, then for each row its
//       number and its 80 cells;
//   'N' a note for the sysop, UTF-8 ("another console has the keys");
//   'P' what the sysop's shell wrote, to the console that has the keys,
//       while the shell runs there; 'E' when it ended.
// A viewer sends:
//   'H' hello: "watch", or "control" to type as the sysop;
//   'K' keys: three bytes each, the PC key's character, scan code, and 1
//       when Alt was held;
//   'T' bytes typed into the sysop's shell while it runs on this console.
// A viewer's message larger than kViewerMessageLimit, or of a kind it may not
// send, ends its connection; so does a door's larger than kDoorMessageLimit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video.h"

namespace tallowick {

constexpr size_t kMessageHeader = 5;
constexpr size_t kViewerMessageLimit = 1024;
constexpr size_t kDoorMessageLimit = 8192;
constexpr size_t kScreenPayload = VideoBuffer::CellCount * 2 + 2;

struct MonitorMessage {
  char Kind = 0;
  std::string Payload;
};

// Appends a message to out.
void AppendMessage(std::string& out, char kind, std::string_view payload);

// Takes the first whole message off the front of buffer; nothing while it
// holds less than one. A message larger than limit sets broken.
std::optional<MonitorMessage> TakeMessage(std::string& buffer, size_t limit, bool& broken);

// The payload of 'S' for a video buffer, and the buffer it describes.
std::string ScreenPayload(const VideoBuffer& video);
bool ApplyScreen(std::string_view payload, VideoBuffer& video);
// The payload of 'R' for the given rows, and the rows applied to a buffer.
std::string RowsPayload(const VideoBuffer& video, RowSet rows);
bool ApplyRows(std::string_view payload, VideoBuffer& video);

// A node's description as 'D' carries it.
struct NodeDescription {
  int Node = 0;
  std::string Caller;   // code page 437, as the door has it
  std::string Door;     // the door program's name
  int Emulation = 0;
  int MinutesLeft = 0;
  int IdleSeconds = 0;
  int64_t Started = 0;  // seconds since 1970
  int Pid = 0;
  bool operator==(const NodeDescription&) const = default;
};
std::string DescriptionPayload(const NodeDescription& description);
NodeDescription ParseDescription(std::string_view payload);

// A key as 'K' carries it.
struct MonitorKey {
  uint8_t Char = 0;
  uint8_t Scan = 0;
  bool Alt = false;
};
std::string KeysPayload(const std::vector<MonitorKey>& keys);
// The keys of a payload; nothing when its size is not a whole number of keys.
std::optional<std::vector<MonitorKey>> ParseKeys(std::string_view payload);

// The run directory: TALLOWICK_RUN_DIR, else $XDG_RUNTIME_DIR/tallowick, else
// /tmp/tallowick-<uid>; and a node's socket in it.
std::string MonitorRunDir(const std::optional<std::string>& run_dir,
                          const std::optional<std::string>& xdg_runtime_dir, unsigned uid);
std::string NodeSocketPath(const std::string& run_dir, int node);

}  // namespace tallowick
