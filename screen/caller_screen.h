// The screen of a caller whose terminal is painted from the sysop's window:
// a UTF-8 terminal of the VT family, which neither shows code page 437 nor
// works as the local emulator does (a form feed is a line feed there, ESC [ 2 J
// leaves the cursor where it was, the wrap at column 80 waits for the next
// character). The door's texts go through the local emulator onto the
// sysop's screen as always; the caller's terminal is then painted from the
// window's changes, as the sysop's own terminal is: only the cells that
// changed, code page 437 as UTF-8, PC colours as SGR colours, the cursor
// where the door put it. So the caller sees the sysop's window cell for cell,
// whatever the door sent. The status rows below the window stay the sysop's.
//
// Painting is paced: a change is painted at once when the last paint is a
// moment old, else with a later one (a picture sent in blocks of a few bytes
// becomes a few paints, not one per block), and always before the door waits,
// so a key's echo reaches the caller as soon as the door is done with it.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/machine.h"
#include "platform/painter.h"

namespace tallowick {

struct Door;

class CallerScreen final : public ScreenViewer {
 public:
  explicit CallerScreen(Door& door);
  ~CallerScreen();
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  uint32_t ScreenChanged(bool force) override;
  // Paints what changed, now.
  void Paint();
  // Sends text meant for the caller's terminal itself (a bell, a question it
  // answers) after what the window shows so far.
  void PassThrough(std::string_view text);
  // Sends a text for the caller alone, which the window does not show:
  // code page 437 as UTF-8, a form feed as a clear and home, every other
  // byte as it is. What it leaves stays until the window's changes cover it.
  void SendOutside(std::string_view text);
  // Paints the last changes and leaves the terminal usable: colours reset,
  // the cursor shown where the door left it.
  void Finish();

  // The shortest time between two paints that are not forced.
  static constexpr int64_t kPaceMs = 16;

 private:
  Door& door_;
  Painter painter_;
  int64_t last_paint_ms_ = std::numeric_limits<int64_t>::min() / 2;
  bool painting_ = false;  // a paint is being sent: changes meanwhile wait for the next
};

// Sends text to a painted caller: onto the local screen, and what is meant
// for the caller's terminal itself (the cursor position question ESC [ 6 n and
// the RIPscrip question ESC [ !) passed through in its place in the text.
void ShowPainted(Door& door, std::string_view text);

// Makes the caller's screen match the session's terminal family: painted
// for a UTF-8 caller on a line, sent as it is otherwise.
void UpdateCallerScreen(Door& door);

}  // namespace tallowick
