// Paints the video buffer onto a modern terminal: code page 437 as UTF-8, PC
// attributes as the 16 ANSI colours, only the cells that changed since the
// last paint, the cursor where the door put it.
#pragma once

#include <array>
#include <string>

#include "platform/video.h"

namespace tallowick {

// The SGR sequence that shows a PC attribute: bright foregrounds as the bright
// ANSI colours (90-97), the background's three colour bits, blink as blink.
std::string AttributeSgr(uint8_t attr);

class Painter {
 public:
  // The bytes that turn the terminal from the last painted screen into this
  // one; the first paint clears the terminal and paints every cell. Empty
  // when nothing changed.
  std::string Update(const VideoBuffer& video);
  // The bytes that leave the terminal usable: colours reset, cursor shown,
  // at the door's cursor.
  std::string Restore(const VideoBuffer& video) const;
  // Forgets what was painted, so the next paint is a full one.
  void Invalidate() { valid_ = false; }

 private:
  std::array<Cell, VideoBuffer::CellCount> shown_{};
  bool valid_ = false;
  int cursor_row_ = 0, cursor_column_ = 0;
};

}  // namespace tallowick
