/*
 * Hangup and resize handlers only set a flag and write one byte into a nonblocking pipe, whose
 * read end every wait polls, so the main loop acts on the signal outside the handler. Crash
 * handlers put back each guarded terminal's saved settings, reset colours and the cursor, then die
 * by the same signal. ForegroundChild ignores SIGINT and SIGQUIT for as long as it lives.
 */
#include "platform/host_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace tallowick {
namespace {

volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_resized = 0;
int g_wake[2] = {-1, -1};

struct Guarded {
  volatile sig_atomic_t Fd = -1;
  struct termios Settings {};
};
Guarded g_terminals[4];

// A nonblocking pipe that is full drops the byte instead of blocking the handler; the unread bytes
// already wake the wait.
void Wake() {
  if (g_wake[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(g_wake[1], &byte, 1);
    (void)ignored;
  }
}

void OnHangup(int) {
  g_hangup = 1;
  Wake();
}

void OnResize(int) {
  g_resized = 1;
  Wake();
}

void OnCrash(int number) {
  for (Guarded& t : g_terminals) {
    if (t.Fd >= 0) tcsetattr(t.Fd, TCSANOW, &t.Settings);
  }
  static const char kReset[] = "\x1B[0m\x1B[?25h\r\n";
  for (Guarded& t : g_terminals) {
    if (t.Fd >= 0) {
      ssize_t ignored = write(t.Fd, kReset, sizeof kReset - 1);
      (void)ignored;
    }
  }
  // Restoring the default action and raising again ends the process with the signal's usual status
  // and core dump.
  signal(number, SIG_DFL);
  raise(number);
}

}  // namespace

void InstallSignalHandlers() {
  if (g_wake[0] >= 0) return;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction hangup {};
  hangup.sa_handler = OnHangup;
  sigemptyset(&hangup.sa_mask);
  for (int number : {SIGHUP, SIGTERM, SIGINT}) sigaction(number, &hangup, nullptr);
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  // Only resize restarts interrupted calls; without SA_RESTART a hangup makes a blocked call fail
  // with EINTR.
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  sigemptyset(&crash.sa_mask);
  for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) sigaction(number, &crash, nullptr);
}

bool HangupReceived() { return g_hangup != 0; }

bool TakeResize() {
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}

int SignalWakeFd() { return g_wake[0]; }

void GuardTerminal(int fd, const struct termios& settings) {
  for (Guarded& t : g_terminals) {
    if (t.Fd == -1 || t.Fd == fd) {
      // Fd is cleared before Settings changes and set last, so a crash meanwhile never restores
      // half-written settings. With all four slots taken, the terminal goes unguarded.
      t.Fd = -1;
      t.Settings = settings;
      t.Fd = fd;
      return;
    }
  }
}

void UnguardTerminal(int fd) {
  for (Guarded& t : g_terminals) {
    if (t.Fd == fd) t.Fd = -1;
  }
}

ForegroundChild::ForegroundChild() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int_);
  sigaction(SIGQUIT, &ignore, &old_quit_);
}

ForegroundChild::~ForegroundChild() {
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGQUIT, &old_quit_, nullptr);
}

}  // namespace tallowick
