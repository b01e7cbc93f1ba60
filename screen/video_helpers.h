// The local console beneath the emulator: which display adapter there is,
// where its text memory lies, and the direct writes of the status bar.
#pragma once

#include <cstdint>
#include <string_view>

namespace tallowick {

struct Door;

// Adapter codes of DetectVideoAdapter.
enum : int16_t {
  kMda = 1,
  kHercules = 2,
  kCga = 3,
  kEgaMono = 4,
  kEgaColour = 5,
  kVgaMono = 6,
  kVgaColour = 7,
  kMcgaMono = 8,
  kOtherDcc = 9,
  kEgaColourSwitch6 = 10,
  kVgaMonoOnColour = 11,
};

constexpr uint16_t kMonoSegment = 0xB000, kColourSegment = 0xB800;
constexpr uint16_t kCgaStatusPort = 0x3DA, kMonoStatusPort = 0x3BA;

// The door-wide state of the direct writer and the adapter detection.
struct VideoState {
  uint16_t Segment = 0;   // 0: not chosen yet
  uint16_t SnowPort = 0;  // 0: no snow avoidance, else the CGA status port
  int16_t AdapterCode = 0;  // 0: not detected yet
};

// The display adapter, 1-11, found once and then remembered.
int16_t DetectVideoAdapter(Door& door);

// Sets the text segment the direct writer uses.
void SetVideoSegment(Door& door, uint16_t segment);

// Stores the bytes of text with one attribute in consecutive cells from (row,
// column) on, without the cursor, the emulator or the BIOS. A column of 0
// names the last cell of the row before. A text running past the last cell of
// the screen is cut there.
void WriteDirect(Door& door, std::string_view text, int row, int column, uint8_t attr);

// Blanks the status rows (below the door's window) in the status attribute,
// when the status bar is on.
void ClearStatusRows(Door& door);

// Blanks the bottom row in the status attribute and writes text centred on it.
void ShowBottomMessage(Door& door, std::string_view text);

}  // namespace tallowick
