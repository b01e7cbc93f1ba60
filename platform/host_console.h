// The sysop's console on the host: a terminal (normally /dev/tty) in raw
// mode, its keys decoded into a 15-key buffer as the BIOS keeps them, and the
// video buffer painted onto it.
#pragma once

#include <termios.h>

#include <deque>
#include <string>

#include "platform/painter.h"
#include "platform/terminal_keys.h"
#include "platform/video.h"

namespace tallowick {

class HostConsole {
 public:
  explicit HostConsole(std::string tty_path) : path_(std::move(tty_path)) {}
  ~HostConsole() { Close(nullptr); }

  // Opens the terminal (once); false when there is none.
  bool Open() { return fd_ >= 0 || (!tried_ && OpenNow()); }
  // Puts the terminal back as it was found (with a last paint and the cursor
  // shown, given the screen) and closes it.
  void Close(const VideoBuffer* video);
  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

  // Raw mode for the door's keys; off while a shell has the terminal.
  void EnterRaw();
  void LeaveRaw();

  // Reads what the terminal has sent, as far as the key buffer has room;
  // true when a key waits.
  bool Poll();
  // The next key and whether Alt was held; only when Poll said one waits.
  DecodedKey Take();
  const DecodedKey* Peek() const { return keys_.empty() ? nullptr : &keys_.front(); }
  // True while an ESC waits to be told apart from the start of a sequence.
  bool Undecided() const { return decoder_.Pending(); }

  // Paints the screen's changes.
  void Paint(const VideoBuffer& video);
  // The next paint repaints everything (after a shell wrote over it).
  void Invalidate() { painter_.Invalidate(); }
  // Asks the terminal its size again (it changed): the next paint repaints
  // everything for that size.
  void Resize();
  bool Painted() const { return painted_; }

 private:
  static constexpr size_t kKeyBuffer = 15;
  // How long an ESC may stand alone before it is taken as the ESC key.
  static constexpr long kEscWaitMs = 40;

  std::string path_;
  bool OpenNow();
  int fd_ = -1;
  bool tried_ = false;
  bool raw_ = false;
  bool painted_ = false;
  struct termios saved_ {};
  TerminalKeyDecoder decoder_;
  std::deque<DecodedKey> keys_;
  long last_byte_ms_ = 0;
  Painter painter_;
};

}  // namespace tallowick
