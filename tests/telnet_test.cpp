/*
 * Checks the telnet filter between the caller's socket and the door. Input strips commands and
 * subnegotiations, turns CR LF and CR NUL into a lone CR, and keeps the terminal's reported type
 * names and window size in Report(). The static Output, AskTerminal and AskNextName build the
 * bytes to send. Input keeps its state from one call to the next, so streams are cut at every byte
 * into two calls, with a fresh filter wherever no state may leak.
 */
#include <gtest/gtest.h>

#include "display/terminal.h"
#include "platform/telnet.h"

namespace tallowick {
namespace {

// A fresh filter for each call, so a half-read command of one case never reaches the next.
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
  // Only a LF right after a CR is dropped, so CR CR LF keeps both CRs; a LF or NUL with no CR
  // before it passes, and IAC IAC gives one 255 byte.
  for (const Case& c : cases) EXPECT_EQ(Filter(c.in), c.out) << c.what;
}

TEST(Telnet, ACommandSplitAcrossReadsAtAnyByte) {
  const std::string stream = std::string("ab\xFF\xFD\x01" "c\xFF\xFA\x18\x01\xFF\xF0" "d\xFF\xFF" "e\r", 17) +
                             std::string(1, '\0') + "f\r\ng\n";
  const std::string want = "abcd\xFF" "e\rf\rg\n";
  // cut runs up to stream.size() inclusive, so an empty first or second read is tried too.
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
  // A megabyte inside an unfinished subnegotiation gives no output, and IAC SE still ends it so
  // later data comes through.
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
  // Output is static and appends: each 255 of the text becomes two, so the pair at the end becomes
  // four.
  TelnetFilter::Output(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
  EXPECT_EQ(out, "a\xFF\xFF" "b\xFF\xFF\xFF\xFF");
}

// What a terminal tells of itself: its type names (TTYPE IS) and window
// (NAWS), also split at any byte, a 255 inside doubled; refusals; and other
// subnegotiations and data untouched.
TEST(Telnet, TheTerminalsTypesAndSizeAreTakenIn) {
  const std::string IAC = "\xFF", SB = IAC + "\xFA", SE = IAC + "\xF0";
  // The NAWS bytes 00 50 00 19 are read as two big-endian 16-bit numbers, 80 columns and 25 rows.
  const std::string stream = "a" + SB + std::string("\x18\x00xterm-256color", 16) + SE + "b" +
                             SB + std::string("\x1F\x00\x50\x00\x19", 5) + SE +
                             SB + std::string("\x18\x00", 2) + "MTTS 137" + SE +
                             SB + "\x27" + "ignored" + SE + "c" +
                             SB + std::string("\x18\x01", 2) + SE;  // a SEND is no name
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    TelnetFilter filter;
    std::string out;
    filter.Input(reinterpret_cast<const uint8_t*>(stream.data()), cut, out);
    filter.Input(reinterpret_cast<const uint8_t*>(stream.data()) + cut, stream.size() - cut, out);
    EXPECT_EQ(out, "abc") << cut;
    // Names are kept in the order they arrive, without the IS byte before each.
    EXPECT_EQ(filter.Report().Names, (std::vector<std::string>{"xterm-256color", "MTTS 137"})) << cut;
    EXPECT_EQ(filter.Report().Columns, 80) << cut;
    EXPECT_EQ(filter.Report().Rows, 25) << cut;
    EXPECT_FALSE(filter.Report().TypeRefused);
  }

  TelnetFilter wide;
  std::string out;
  // Inside a subnegotiation IAC IAC is one data byte, so the width bytes are 01 FF and the height
  // bytes 00 30, that is 48 rows.
  const std::string naws = SB + "\x1F\x01" + IAC + IAC + std::string("\x00\x30", 2) + SE;
  wide.Input(reinterpret_cast<const uint8_t*>(naws.data()), naws.size(), out);
  EXPECT_EQ(wide.Report().Columns, 511);  // 01 FF: the 255 doubled
  EXPECT_EQ(wide.Report().Rows, 48);

  TelnetFilter refusing;
  // Both options are refused; the type's refusal still stands after the later offer of it, and no
  // names are recorded.
  const std::string wont = IAC + "\xFC\x18" + IAC + "\xFC\x1F" + IAC + "\xFB\x18";
  refusing.Input(reinterpret_cast<const uint8_t*>(wont.data()), wont.size(), out);
  EXPECT_TRUE(refusing.Report().TypeRefused);
  EXPECT_TRUE(refusing.Report().SizeRefused);
  EXPECT_TRUE(refusing.Report().Names.empty());

  // What the door sends to ask: DO TTYPE, SEND, DO NAWS.
  EXPECT_EQ(TelnetFilter::AskTerminal(), IAC + "\xFD\x18" + SB + "\x18\x01" + SE + IAC + "\xFD\x1F");
  // Only the SEND subnegotiation, without the DO requests that AskTerminal puts around it.
  EXPECT_EQ(TelnetFilter::AskNextName(), SB + "\x18\x01" + SE);
}

TEST(Telnet, TheFamilyFromTheTerminalsNames) {
  // none is an empty optional: names that tell nothing give no family, not a default.
  const std::optional<TerminalFamily> vt = TerminalFamily::Utf8, bbs = TerminalFamily::Bbs, none;
  const struct {
    std::vector<std::string> names;
    std::optional<TerminalFamily> family;
  } cases[] = {
      {{"xterm-256color"}, vt},   {{"XTERM"}, vt},         {{"vt100"}, vt},
      {{"VT220"}, vt},            {{"linux"}, vt},         {{"screen-256color"}, vt},
      {{"tmux-256color"}, vt},    {{"PuTTY"}, vt},         {{"rxvt-unicode"}, vt},
      {{"alacritty"}, vt},        {{"foot"}, vt},          {{"xterm-kitty"}, vt},
      {{"syncterm"}, bbs},        {{"SyncTERM"}, bbs},     {{"ANSI-BBS"}, bbs},
      {{"PCANSI"}, bbs},          {{"NetRunner"}, bbs},    {{"MagiTerm"}, bbs},
      {{"IcyTerm"}, bbs},         {{"ansi"}, none},        {{"ANSI"}, none},
      {{"dumb"}, none},           {{}, none},
      {{"ANSI", "xterm"}, vt},                       // the first name that tells
      {{"SyncTERM", "ansi", "MTTS 13"}, bbs},        // MTTS 13 has no UTF-8 bit
      {{"mudlet", "ANSI-256COLOR", "MTTS 2317"}, vt},  // 2317 has the UTF-8 bit (4)
      {{"unknown", "ansi", "MTTS 9"}, none},
  };
  // Matching ignores case (XTERM, SyncTERM); a plain ansi name or an empty list gives no family,
  // and in a list the names that tell nothing are passed over.
  for (const auto& c : cases) {
    EXPECT_EQ(FamilyFromNames(c.names), c.family) << testing::PrintToString(c.names);
  }
}

}  // namespace
}  // namespace tallowick
