#include "display/file_display.h"

#include <algorithm>
#include <memory>

#include "comm/serial_kit.h"
#include "display/sauce.h"
#include "input/keys.h"
#include "input/sysop.h"
#include "platform/dos_files.h"
#include "screen/output.h"
#include "session/door.h"
#include "session/fexist.h"
#include "session/text_helpers.h"

namespace tallowick {
namespace {

// A file is sent in blocks of 12 bytes, the keyboards looked at after each.
constexpr size_t kBlock = 12;
// The file is read in pieces of this size: a few reads for a large picture.
constexpr size_t kReadPiece = 65536;
// The seconds of a day as the pause counts them (ticks divided by 18).
constexpr int32_t kSecondsPerDay = 1573032 / 18;

// The blocks of one text or file, sent as a burst: the line may write them
// together instead of a dozen bytes at a time.
struct BurstScope {
  explicit BurstScope(Door& door) : door(door) { CommBeginBurst(door); }
  ~BurstScope() { CommEndBurst(door); }
  BurstScope(const BurstScope&) = delete;
  BurstScope& operator=(const BurstScope&) = delete;
  Door& door;
};

// One display: its mode, keys and flags.
struct Display {
  Door& door;
  int& mode;
  std::string& keys;
  bool stopped = false;
  bool armed = false;

  const std::string& Text(int number) const { return door.session.Texts[number]; }
  bool KeysEnabled() const { return door.session.DisplayKeysEnabled == 1; }

  // Holds the display until a key comes or the pause limit passes; the key
  // that ended it is dropped.
  void Pause() {
    int32_t start = static_cast<int32_t>(TickCount(door) / 18);
    FlushInput(door);
    for (;;) {
      int32_t held = static_cast<int32_t>(TickCount(door) / 18) - start;
      if (held < 0) held += kSecondsPerDay;  // midnight passed
      int waiting = KeyWaiting(door);
      if (held >= door.session.Settings[DoorSetting::PauseLimit] || waiting != 0) break;
    }
    FlushInput(door);
  }

  // Acts on a waiting key: pause, stop, or a hot key that ends the display.
  void KeyCheck() {
    if (!armed) return;
    std::string key = UpperCase(GetKeyWait(door));
    if (key == Text(DoorText::PauseKey) && (mode == 3 || mode == 6 || mode == 7)) {
      Pause();
      return;
    }
    if (key == Text(DoorText::StopKey) && (mode == 3 || mode == 6)) stopped = true;
    if (mode == 6 || mode == 7) return;
    // With no keys to wait for, any key ends the wait (a "press any key").
    size_t at = keys.empty() ? std::string::npos : keys.find(key);
    if (at != std::string::npos) {
      stopped = true;
      keys = keys.substr(at, 1);
    } else if (keys.empty() && mode == 4) {
      stopped = true;
      keys = key;
    }
  }

  void HotKeyWait() {
    while (!stopped) {
      WaitForKeyIdle(door);
      KeyCheck();
    }
  }

  void AfterBlock() {
    if (KeyWaiting(door) != 0 && KeysEnabled()) KeyCheck();
  }

  void SendText(const std::string& text) {
    {
      BurstScope burst(door);
      for (size_t at = 0; at < text.size(); at += kBlock) SendString(door, text.substr(at, kBlock));
    }
    if (mode == 1 && !keys.empty()) {
      armed = true;
      HotKeyWait();
    }
  }

  void SendBytes(FileReader& file) {
    // The file is read in large pieces and sent in blocks. Until it ends,
    // its last kSauceTailBytes are held back: they may be a SAUCE record and
    // what goes with it, which is not sent (it reads the raw file itself, so
    // the picture is copied once, not through WithoutSauce).
    BurstScope burst(door);
    std::string buffer;
    size_t at = 0, limit = 0;  // sent up to at; sendable up to limit
    bool ended = false;
    while (!stopped) {
      if (at >= limit) {
        if (ended) break;
        buffer.erase(0, at);
        at = 0;
        const size_t held = buffer.size();
        buffer.resize(held + kReadPiece);
        long got = file.Read(reinterpret_cast<uint8_t*>(buffer.data()) + held, kReadPiece);
        buffer.resize(held + static_cast<size_t>(std::max(got, 0L)));
        if (got <= 0) {
          ended = true;
          FindSauce(buffer, limit);
        } else {
          limit = buffer.size() > kSauceTailBytes ? buffer.size() - kSauceTailBytes : 0;
        }
        continue;
      }
      size_t size = std::min(kBlock, limit - at);
      SendString(door, std::string_view(buffer).substr(at, size));
      at += size;
      AfterBlock();
    }
  }

  void SendLines(std::unique_ptr<FileReader> reader) {
    const Session& s = door.session;
    TextFile file(std::move(reader));
    int counter = 2;
    std::string line;
    BurstScope burst(door);
    while (!stopped && file.ReadLine(line)) {
      if (++counter == s.DoorRows) {
        counter = 1;
        std::string answer_keys = Text(DoorText::MoreYesKey) + Text(DoorText::MoreNoKey) + "\r";
        std::string answer;
        PromptKeys(door, Text(DoorText::MorePrompt), answer_keys, answer, 0);
        if (answer != "\r") SendString(door, UpperCase(answer));
        SendString(door, Text(DoorText::MoreErase));
        if (answer == Text(DoorText::MoreNoKey)) return;
      }
      SendLine(door, line);
      AfterBlock();
    }
  }
};

}  // namespace

void SendContent(Door& door, const std::string& source, int& mode, std::string& keys) {
  keys = UpperCase(keys);
  UpdateStatusAndClock(door, 0);
  Display display{door, mode, keys};
  if (mode <= 3) {
    display.SendText(source);
    return;
  }
  if (FExist(door, source) == 0) {
    ReportMissingFile(door);
    return;
  }
  std::unique_ptr<FileReader> file = OpenShared(door.machine.Files(), source);
  if (!file) {
    ReportMissingFile(door);
    return;
  }
  display.armed = display.KeysEnabled();
  if (mode == 6 || mode == 8) SendLine(door, display.Text(DoorText::StopPauseHint));
  if (mode == 7 || mode == 9) SendLine(door, display.Text(DoorText::PauseHint));
  if (mode == 8 || mode == 9) {
    mode -= 2;
    // A SAUCE record (and what goes with it) is no text to show.
    display.SendLines(WithoutSauce(std::move(file)));
    return;
  }
  display.SendBytes(*file);
  file.reset();  // closed before any wait
  if (!display.stopped && mode == 4) {
    display.armed = true;
    display.HotKeyWait();
  }
}

void SendFile(Door& door, const std::string& name, int pause_only) {
  int mode = pause_only == 1 ? kFilePause : kFileStopPause;
  std::string keys;
  SendContent(door, name, mode, keys);
}

void SendTextFile(Door& door, const std::string& name, int pause_only) {
  int mode = pause_only == 0 ? kTextFileStopPause : kTextFilePause;
  std::string keys;
  SendContent(door, name, mode, keys);
}

void SendScreenFile(Door& door, const std::string& base, const std::string& keys,
                    std::string& result, int no_wait) {
  std::string name = base + ".ASC";
  if (GetEmulation(door) != 0 && FExist(door, base + ".ANS") != 0) name = base + ".ANS";
  if (FExist(door, name) == 0) {
    ReportMissingFile(door);
    return;
  }
  // A no-wait flag of 1 or more sends without the wait.
  int mode = no_wait <= 0 ? kFileWaitHotKey : kFileHotKeys;
  std::string copy = keys;
  SendContent(door, name, mode, copy);
  result = copy;
}

void PromptKeys(Door& door, const std::string& text, std::string& keys, std::string& result,
                int style) {
  int mode = style == 0 ? kTextThenWait : style == 1 ? kTextPlain2 : style == 2 ? kTextPausable : kTextOnly;
  SendContent(door, text, mode, keys);
  result = keys;
}

void SendFileRemote(Door& door, const std::string& name) {
  if (FExist(door, name) == 0) {
    ReportMissingFile(door);
    return;
  }
  std::unique_ptr<FileReader> reader = WithoutSauce(OpenShared(door.machine.Files(), name));
  if (!reader) {
    ReportMissingFile(door);
    return;
  }
  TextFile file(std::move(reader));
  for (std::string line; file.ReadLine(line);) SendRemote(door, line + door.session.CrLfText);
}

void ReportMissingFile(Door& door) {
  SendLine(door, door.session.Texts[DoorText::MissingFileText]);
  WaitTicks(door, door.session.Settings[DoorSetting::MissingFileWait]);
}

void SetDisplayKeys(Door& door, int value) { door.session.DisplayKeysEnabled = static_cast<int16_t>(value); }

}  // namespace tallowick
