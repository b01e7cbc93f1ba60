// Feeds arbitrary byte streams to the local screen emulator. The first byte
// sets up the screen: the window's rows (values past 25 leave the whole screen),
// whether Avatar codes are understood, and a monochrome adapter. After the
// stream the emulator's state must still make sense: the cursor inside the
// window, the parser in a known state, and no repeat pattern still replaying.
#include <cstddef>
#include <cstdint>

#include "platform/video.h"
#include "screen/emulator.h"

#define FUZZ_CHECK(condition)           \
  do {                                  \
    if (!(condition)) __builtin_trap(); \
  } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tallowick;
  if (size == 0) return 0;
  const uint8_t setup = data[0];
  VideoBuffer video;
  Emulator s(video);
  s.Init(1 + (setup & 0x1F));
  s.AvatarLocal = (setup & 0x80) != 0;
  s.MonoAdapter = (setup & 0x40) != 0;
  for (size_t i = 1; i < size; ++i) s.Feed(data[i]);

  FUZZ_CHECK(s.MinCol >= 1 && s.MinCol <= s.MaxCol && s.MaxCol <= 80);
  FUZZ_CHECK(s.MinRow >= 1 && s.MinRow <= s.MaxRow && s.MaxRow <= 25);
  FUZZ_CHECK(s.Col >= s.MinCol && s.Col <= s.MaxCol);
  FUZZ_CHECK(s.Row >= s.MinRow && s.Row <= s.MaxRow);
  FUZZ_CHECK(s.SaveCol >= s.MinCol && s.SaveCol <= s.MaxCol);
  FUZZ_CHECK(s.SaveRow >= s.MinRow && s.SaveRow <= s.MaxRow);
  FUZZ_CHECK(s.ParseState >= 0 && s.ParseState <= 2);
  FUZZ_CHECK(s.MusicState >= 0 && s.MusicState <= 2);
  FUZZ_CHECK(s.ParamCount >= 0 && s.ParamCount <= static_cast<int>(s.AnsiParams.size()));
  FUZZ_CHECK(s.ReplayDepth == 0);
  // An Avatar command collects at most 255 argument or pattern bytes.
  FUZZ_CHECK(s.AvatarArgs.size() <= 255 && s.PatternText.size() <= 255);
  return 0;
}
