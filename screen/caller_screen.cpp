/*
 * Paints a UTF-8 caller's terminal from the sysop's video buffer. The screen registers itself as a
 * viewer of the machine while it lives. ScreenChanged, PassThrough, SendOutside and Finish all
 * paint the pending changes first, so the caller gets everything in order. The painting_ flag,
 * raised by Raised while bytes are sent, makes screen changes during a send wait for the next
 * paint.
 */
#include "screen/caller_screen.h"

#include "comm/serial_kit.h"
#include "platform/cp437.h"
#include "screen/output.h"
#include "session/door.h"

namespace tallowick {
namespace {

// Sets a flag for as long as it lives, whichever way the scope is left.
class Raised {
 public:
  explicit Raised(bool& flag) : flag_(flag) { flag_ = true; }
  ~Raised() { flag_ = false; }
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;

 private:
  bool& flag_;
};

// The questions a door asks the caller's terminal, which it answers on the line.
constexpr std::string_view kQuestions[] = {"\x1B[6n", "\x1B[!"};

}  // namespace

CallerScreen::CallerScreen(Door& door) : door_(door) { door_.machine.AddViewer(*this); }

CallerScreen::~CallerScreen() { door_.machine.RemoveViewer(*this); }

uint32_t CallerScreen::ScreenChanged(bool force) {
  if (painting_) return 0;
  // last_paint_ms_ starts far in the past, so the first unforced change paints. If the last paint
  // was at 100 ms, a change at 110 waits and one at 116 paints.
  if (!force && door_.machine.Milliseconds() - last_paint_ms_ < kPaceMs) return 0;
  Paint();
  return 0;
}

void CallerScreen::Paint() {
  if (painting_) return;
  Raised painting(painting_);
  // The shown row count is set again on each paint, so a change to the session's DoorRows applies
  // at the next paint.
  painter_.SetShownRows(door_.session.DoorRows);
  std::string bytes = painter_.Update(door_.machine.Video());
  last_paint_ms_ = door_.machine.Milliseconds();
  if (!bytes.empty()) CommWriteString(door_, bytes);
}

void CallerScreen::PassThrough(std::string_view text) {
  Paint();
  Raised painting(painting_);
  CommWriteString(door_, text);
}

void CallerScreen::SendOutside(std::string_view text) {
  Paint();
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      AppendUtf8(out, Cp437ToUnicode(byte));
    } else if (byte == '\f') {
      out += "\x1B[H\x1B[2J";
    } else {
      out += c;
    }
  }
  Raised painting(painting_);
  // The outside text moves the caller's cursor where the painter cannot follow. The painter
  // forgets the cursor so that it places the cursor again next time.
  painter_.ForgetCursor();
  CommWriteString(door_, out);
}

void CallerScreen::Finish() {
  Paint();
  Raised painting(painting_);
  CommWriteString(door_, painter_.Restore(door_.machine.Video()));
}

void ShowPainted(Door& door, std::string_view text) {
  for (size_t at = 0;;) {
    size_t escape = text.find('\x1B', at);
    std::string_view question;
    // The scan stops at the first ESC that begins a question; other escapes stay in the text for
    // the local emulator.
    while (escape != std::string_view::npos && question.empty()) {
      for (std::string_view q : kQuestions) {
        if (text.substr(escape, q.size()) == q) question = q;
      }
      if (question.empty()) escape = text.find('\x1B', escape + 1);
    }
    if (question.empty()) {
      ShowLocal(door, text.substr(at));
      return;
    }
    const size_t end = escape + question.size();
    // The question reaches the local screen too, and then goes to the caller after a paint. "AB
    // ESC[6n C" shows "AB ESC[6n" locally, passes ESC[6n through, then shows "C".
    ShowLocal(door, text.substr(at, end - at));
    door.caller_screen->PassThrough(question);
    at = end;
  }
}

void UpdateCallerScreen(Door& door) {
  const Session& s = door.session;
  bool painted = s.Family == TerminalFamily::Utf8 && s.LocalMode == 0 && door.kit.Port != 0;
  if (!painted) {
    door.caller_screen.reset();
  } else if (!door.caller_screen) {
    door.caller_screen = std::make_unique<CallerScreen>(door);
  }
}

}  // namespace tallowick
