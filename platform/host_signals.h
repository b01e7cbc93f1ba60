// Signals on the host. SIGHUP, SIGTERM and SIGINT mean the BBS hung up or is
// shutting the door down: they are noted, a wake-up byte ends any wait, and
// the door leaves through its one exit as on carrier loss. SIGWINCH is noted
// and wakes a wait too, so the sysop's screen is painted again at once. A crash (SIGSEGV,
// SIGABRT ...) puts every terminal the door changed back before the program
// dies, so a node's terminal is never left in raw mode.
#pragma once

#include <signal.h>
#include <termios.h>

namespace tallowick {

// Installs the handlers (once per process).
void InstallSignalHandlers();

// True once SIGHUP, SIGTERM or SIGINT arrived.
bool HangupReceived();

// True when SIGWINCH (the sysop's terminal changed size) arrived since the
// last call; it wakes any wait as the others do.
bool TakeResize();

// The read end of the wake-up pipe, to poll in every wait; -1 before install.
int SignalWakeFd();

// Remembers a terminal's settings to put back if the program crashes, and
// forgets them again. Up to four terminals at a time.
void GuardTerminal(int fd, const struct termios& settings);
void UnguardTerminal(int fd);

// While a child program runs in the foreground, SIGINT and SIGQUIT from the
// terminal are the child's business, not the door's.
class ForegroundChild {
 public:
  ForegroundChild();
  ~ForegroundChild();

 private:
  struct ::sigaction old_int_ {}, old_quit_ {};
};

}  // namespace tallowick
