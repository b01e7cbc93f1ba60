#include <gtest/gtest.h>

#include "platform/telnet.h"

namespace tallowick {
namespace {

std::string Filter(const std::string& bytes) {
  TelnetFilter filter;
  std::string out;
  filter.Input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  return out;
}

TEST(Telnet, CommandsAreTakenOutOfInput) {
  const std::string IAC = "\xFF";
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"plain", "hello", "hello"},
      {"doubled 255", "a" + IAC + IAC + "b", "a\xFF" "b"},
      {"negotiation", "a" + IAC + "\xFD\x01" + IAC + "\xFB\x03" "b", "ab"},
      {"subnegotiation", "a" + IAC + std::string("\xFA\x18\x00VT100", 8) + IAC + "\xF0" "b", "ab"},
      {"255 inside subnegotiation", IAC + "\xFA\x1F" + IAC + IAC + "\x50" + IAC + "\xF0" "z", "z"},
      {"two-byte commands", IAC + "\xF1" + IAC + "\xF6" "x", "x"},
      {"CR NUL", "a\r" + std::string(1, '\0') + "b", "a\rb"},
      {"CR LF is one CR", "a\r\nb", "a\rb"},
      {"CR CR LF", "\r\r\n", "\r\r"},
      {"LF alone stays", "a\nb\n\r", "a\nb\n\r"},
      {"NUL alone stays", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"all other bytes", "\x01\x1B[A\xFE", "\x01\x1B[A\xFE"},
  };
  for (const Case& c : cases) EXPECT_EQ(Filter(c.in), c.out) << c.what;
}

TEST(Telnet, ACommandSplitAcrossReadsAtAnyByte) {
  const std::string stream = std::string("ab\xFF\xFD\x01" "c\xFF\xFA\x18\x01\xFF\xF0" "d\xFF\xFF" "e\r", 17) +
                             std::string(1, '\0') + "f\r\ng\n";
  const std::string want = "abcd\xFF" "e\rf\rg\n";
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    TelnetFilter filter;
    std::string out;
    filter.Input(reinterpret_cast<const uint8_t*>(stream.data()), cut, out);
    filter.Input(reinterpret_cast<const uint8_t*>(stream.data()) + cut, stream.size() - cut, out);
    EXPECT_EQ(out, want) << "cut at " << cut;
  }
}

TEST(Telnet, EndlessSubnegotiationStoresNothing) {
  TelnetFilter filter;
  std::string out;
  std::string sb = "\xFF\xFA\x18";
  filter.Input(reinterpret_cast<const uint8_t*>(sb.data()), sb.size(), out);
  std::string junk(1 << 20, 'j');
  filter.Input(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), out);
  EXPECT_EQ(out, "");
  std::string end = "\xFF\xF0ok";
  filter.Input(reinterpret_cast<const uint8_t*>(end.data()), end.size(), out);
  EXPECT_EQ(out, "ok");
}

TEST(Telnet, OutputDoubles255) {
  std::string out;
  std::string text = "a\xFF" "b\xFF\xFF";
  TelnetFilter::Output(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
  EXPECT_EQ(out, "a\xFF\xFF" "b\xFF\xFF\xFF\xFF");
}

}  // namespace
}  // namespace tallowick
