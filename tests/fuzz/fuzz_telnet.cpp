// Feeds arbitrary bytes from the caller through the telnet filter. The first
// two bytes choose where the rest is cut into two reads; the filter must give
// the same data as from one read, never more bytes than came in, and only the
// data bytes 255 that were sent doubled. Doubling on the way out and filtering
// on the way in must give back the data, with CR NUL read as CR.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/telnet.h"

#define FUZZ_CHECK(condition)           \
  do {                                  \
    if (!(condition)) __builtin_trap(); \
  } while (0)

namespace {

const uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

// The data as it arrives after a round trip: one NUL after each CR is taken
// away, as the network virtual terminal sends a bare CR.
std::string WithoutNulAfterCr(const std::string& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    out += data[i];
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\0') ++i;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tallowick::TelnetFilter;
  if (size < 2) return 0;
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t cut = (data[0] | (size_t{data[1]} << 8)) % (input.size() + 1);

  std::string whole;
  TelnetFilter one;
  one.Input(Bytes(input), input.size(), whole);

  std::string split;
  TelnetFilter two;
  two.Input(Bytes(input), cut, split);
  two.Input(Bytes(input) + cut, input.size() - cut, split);

  FUZZ_CHECK(whole == split);
  FUZZ_CHECK(whole.size() <= input.size());
  const auto iacs = [](const std::string& text) {
    return std::count(text.begin(), text.end(), static_cast<char>(TelnetFilter::IAC));
  };
  FUZZ_CHECK(2 * iacs(whole) <= iacs(input));
  if (iacs(input) == 0) FUZZ_CHECK(whole == WithoutNulAfterCr(input));

  std::string sent;
  TelnetFilter::Output(Bytes(input), input.size(), sent);
  FUZZ_CHECK(sent.size() == input.size() + static_cast<size_t>(iacs(input)));
  std::string received;
  TelnetFilter back;
  back.Input(Bytes(sent), sent.size(), received);
  FUZZ_CHECK(received == WithoutNulAfterCr(input));
  return 0;
}
