// Feeds arbitrary terminal bytes to the sysop's key decoder. The first two
// bytes choose where the rest is cut into two reads; fed in two parts and
// flushed, the decoder must give the same keys as fed whole and flushed.
// Every key comes from at least one byte, and a key is either a character or
// a scan code: the one key with both is the lone ESC (27 and scan code 1).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/terminal_keys.h"

#define FUZZ_CHECK(condition)           \
  do {                                  \
    if (!(condition)) __builtin_trap(); \
  } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tallowick;
  if (size < 2) return 0;
  const uint8_t* input = data + 2;
  const size_t length = size - 2;
  const size_t cut = (data[0] | (size_t{data[1]} << 8)) % (length + 1);

  std::vector<DecodedKey> whole;
  TerminalKeyDecoder one;
  one.Feed(input, length, whole);
  one.Flush(whole);
  FUZZ_CHECK(!one.Pending());

  std::vector<DecodedKey> split;
  TerminalKeyDecoder two;
  two.Feed(input, cut, split);
  two.Feed(input + cut, length - cut, split);
  two.Flush(split);
  FUZZ_CHECK(!two.Pending());

  FUZZ_CHECK(whole == split);
  FUZZ_CHECK(whole.size() <= length);
  for (const DecodedKey& key : whole) {
    FUZZ_CHECK(key.Char != 127);  // DEL is Backspace, 8
    if (key.Scan != 0) FUZZ_CHECK(key.Char == 0 || (key.Char == 27 && key.Scan == 1 && !key.Alt));
  }
  return 0;
}
