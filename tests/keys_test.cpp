// The key stream from both keyboards, and the host's decoding of terminal keys.
#include <gtest/gtest.h>

#include "platform/terminal_keys.h"
#include "support/open_door.h"

namespace tallowick {
namespace {

const std::string ESC = "\x1B";

std::string Key(uint8_t a, uint8_t b) { return std::string(1, static_cast<char>(a)) + static_cast<char>(b); }

TEST(GetKeyDecoded, TheCallersCursorSequences) {
  struct Case {
    std::string bytes;
    std::string key;
    std::string next;  // what the next RawGetKey returns
  } cases[] = {
      {ESC + "[A", Key(0, 'H'), ""},  {ESC + "[B", Key(0, 'P'), ""}, {ESC + "[C", Key(0, 'M'), ""},
      {ESC + "[D", Key(0, 'K'), ""},  {ESC + "[H", Key(0, 'G'), ""}, {ESC + "[K", Key(0, 'O'), ""},
      {ESC, "", ""},                  // a lone ESC gives no key
      {ESC + "x", "", ""},            // ESC x: empty, and the x is gone
      {ESC + "[5~", "", "~"},         // the 5 is taken as the final byte
      {ESC + "[1;5A", "", ";"},       // parameters are not decoded
      {ESC + "[a", "", ""},           // only capital final letters
      {"q", "q", ""},
  };
  for (const Case& c : cases) {
    OpenSimDoor t;
    ASSERT_EQ(t.Open(), -1);
    t.sim.Caller.Send(c.bytes);
    uint32_t start = t.Now();
    std::string got;
    ASSERT_EQ(t.RunToExit([&] { got = GetKeyDecoded(t.door); }), -1);
    EXPECT_EQ(got, c.key) << testing::PrintToString(c.bytes);
    EXPECT_LE(t.Now() - start, 2u) << "at most a tick of grace";
    EXPECT_EQ(RawGetKey(t.door), c.next) << testing::PrintToString(c.bytes);
  }
}

// The caller's bytes come in two reads of the line, cut at every byte, the
// second coming within the tick or after it. Only a cut right after an ESC
// with the tick passing tells: the ESC stands alone and what follows comes
// as keys of its own. After "[" the rest is awaited however long it takes.
TEST(GetKeyDecoded, ASequenceSplitAcrossTwoReads) {
  struct Case {
    std::string bytes;
    std::vector<std::string> keys;      // what NextDecodedKey gives before the "."
    std::vector<std::string> lone_esc;  // the same when the line is quiet for the tick after the ESC
  } cases[] = {
      {ESC + "[A", {Key(0, 'H')}, {"[", "A"}},
      {"q" + ESC + "[K" + "r", {"q", Key(0, 'O'), "r"}, {"q", "[", "K", "r"}},
      {ESC + "[DD", {Key(0, 'K'), "D"}, {"[", "D", "D"}},
      {ESC + "x", {}, {"x"}},
      {ESC + "[5~", {"~"}, {"[", "5", "~"}},
      {ESC + "[1;5A", {";", "5", "A"}, {"[", "1", ";", "5", "A"}},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.bytes + ".";
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      for (uint32_t delay : {1u, 3u}) {  // within the tick, after it
        OpenSimDoor t;
        ASSERT_EQ(t.Open(), -1);
        t.sim.Caller.Send(bytes.substr(0, cut));
        t.sim.After(delay, [&] { t.sim.Caller.Send(bytes.substr(cut)); });
        std::vector<std::string> got;
        ASSERT_EQ(t.RunToExit([&] {
          for (std::string key; (key = NextDecodedKey(t.door)) != ".";) got.push_back(key);
        }), -1);
        const bool lone = delay > 1 && cut > 0 && bytes[cut - 1] == ESC[0];
        EXPECT_EQ(got, lone ? c.lone_esc : c.keys)
            << testing::PrintToString(bytes) << " cut at " << cut << ", second read after "
            << delay << " ticks";
        EXPECT_EQ(RawGetKey(t.door), "");
      }
    }
  }
}

// A sequence may mix the two keyboards, as the key stream does: the local ESC
// key starts one as the caller's ESC does, and a local key without a
// character, pressed within the tick, cuts one short and is gone with it.
TEST(GetKeyDecoded, BothKeyboardsInOneSequence) {
  using Keys = std::vector<std::pair<uint8_t, uint8_t>>;
  struct Case {
    const char* what;
    Keys local;          // pressed before GetKeyDecoded
    std::string caller;  // sent before GetKeyDecoded
    Keys local_then;     // pressed within the tick after the ESC
    Keys local_later;    // pressed after that tick
    std::string key;
  } cases[] = {
      {"the local ESC, the caller's [A", {{27, 1}}, "[A", {}, {}, Key(0, 'H')},
      {"the caller's ESC, the local [ and A", {}, ESC, {{'[', 0}, {'A', 0}}, {}, Key(0, 'H')},
      {"the caller's ESC, the local Up", {}, ESC, {{0, 0x48}}, {}, ""},
      {"the caller's ESC, the local [, then Up", {}, ESC, {{'[', 0}}, {{0, 0x48}}, ""},
  };
  for (const Case& c : cases) {
    OpenSimDoor t;
    ASSERT_EQ(t.Open(), -1);
    for (auto [ch, scan] : c.local) t.Press(ch, scan);
    t.sim.Caller.Send(c.caller);
    t.sim.After(1, [&] {
      for (auto [ch, scan] : c.local_then) t.Press(ch, scan);
    });
    t.sim.After(3, [&] {
      for (auto [ch, scan] : c.local_later) t.Press(ch, scan);
    });
    std::string got = "unset";
    ASSERT_EQ(t.RunToExit([&] { got = GetKeyDecoded(t.door); }), -1);
    EXPECT_EQ(got, c.key) << c.what;
    EXPECT_EQ(t.sim.KeysWaiting(), 0u) << c.what;
    EXPECT_EQ(RawGetKey(t.door), "") << c.what;
  }
}

TEST(GetKeyDecoded, LocalKeys) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.Press(0, 0x48);  // Up
  EXPECT_EQ(GetKeyDecoded(t.door), t.door.session.KeyUp);
  t.Press(0, 0x53);  // Delete
  EXPECT_EQ(GetKeyDecoded(t.door), t.door.session.KeyDel);
  t.Press(0, 0x3B);  // F1: dropped by GetKeyDecoded
  EXPECT_EQ(GetKeyDecoded(t.door), "");
  t.Press(0, 0x3B);
  EXPECT_EQ(RawGetKey(t.door), Key(0, 59));  // but not by RawGetKey
  t.Press(0, 0x3B);
  EXPECT_EQ(GetKeyWait(t.door), Key(0, 59));
  t.Press(27, 1);  // the local ESC key is no key either
  EXPECT_EQ(GetKeyDecoded(t.door), "");
}

TEST(KeyStream, TheLocalKeyComesFirst) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.sim.Caller.Send("r");
  t.Press('l');
  EXPECT_EQ(KeyWaiting(t.door), 1);
  EXPECT_EQ(RawGetKey(t.door), "l");
  EXPECT_EQ(RawGetKey(t.door), "r");
  t.sim.Caller.Send("r");
  t.Press('l');
  EXPECT_EQ(GetKeyWait(t.door), "l");
  t.Press('m');
  EXPECT_EQ(GetKeyDecoded(t.door), "m");
  EXPECT_EQ(GetKeyWait(t.door), "r");
  EXPECT_EQ(RawGetKey(t.door), "");
}

TEST(KeyStream, LocalModeNeverReadsTheLine) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.door.session.LocalMode = 1;
  t.sim.Caller.Send("r");
  EXPECT_EQ(RawGetKey(t.door), "");
  EXPECT_EQ(t.sim.Caller.ToDoor.size(), 1u);
}

TEST(KeyStream, FlushAndShortWaits) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.sim.Caller.Send("abc");
  t.Press('x');
  t.Press('y');
  FlushInput(t.door);
  EXPECT_EQ(KeyWaiting(t.door), 0);
  EXPECT_EQ(t.sim.KeysWaiting(), 0u);

  uint32_t start = t.Now();
  EXPECT_EQ(WaitKeyTicks(t.door, 0), 0);
  EXPECT_EQ(t.Now(), start);
  EXPECT_EQ(WaitKeyTicks(t.door, 5), 0);
  EXPECT_GE(t.Now() - start, 5u);
  t.sim.After(3, [&] { t.sim.Caller.Send("z"); });
  EXPECT_EQ(WaitKeyTicks(t.door, 50), 1);
  EXPECT_EQ(RawGetKey(t.door), "z");  // the input was not taken

  start = t.Now();
  WaitTicks(t.door, -3);
  EXPECT_GE(t.Now() - start, 3u);
  EXPECT_LE(t.Now() - start, 4u);
  start = t.Now();
  WaitTicks(t.door, 0);
  EXPECT_EQ(t.Now(), start);
}

TEST(KeyServices, ReadLocalKeyAndAltState) {
  SimDoor t;
  EXPECT_EQ(ReadLocalKey(t.door), 0);
  EXPECT_EQ(LocalKeyPending(t.door), 0);
  t.sim.PushKey(0, 0x2E, true);
  EXPECT_EQ(AltState(t.door), 0);
  EXPECT_EQ(LocalKeyPending(t.door), -1);
  EXPECT_EQ(ReadLocalKey(t.door), -46);
  EXPECT_EQ(AltState(t.door), -1);
  t.sim.PushKey('A');
  EXPECT_EQ(ReadLocalKey(t.door), 65);
  t.sim.PushKey(0, 0x4B);
  EXPECT_EQ(LocalKeyText(t.door), Key(0, 'K'));
  EXPECT_EQ(LocalKeyText(t.door), "");
}

TEST(WaitForKeyIdle, ReleasesTimeSlicesOnlyWhenAllowed) {
  for (int support : {1, 0}) {
    OpenSimDoor t;
    t.settings[DoorSetting::MultitaskerSupport] = static_cast<int16_t>(support);
    t.sim.InterruptHandler = [](uint8_t number, Registers& r) {
      if (number == 0x2F && r.AX == 0x1600) r.SetAL(0x03);  // Windows in enhanced mode
      else AnswerAsPlainPc(number, r);
    };
    ASSERT_EQ(t.Open(), -1);
    t.sim.Interrupts.clear();
    t.sim.After(20, [&] { t.sim.Caller.Send("k"); });
    GetKeyWait(t.door);
    int releases = 0;
    for (const auto& call : t.sim.Interrupts) releases += call.Number == 0x2F && call.In.AX == 0x1680;
    if (support) {
      EXPECT_GT(releases, 0);
    } else {
      EXPECT_EQ(releases, 0);
    }
  }
}

// The host's terminal keys.
std::vector<DecodedKey> Decode(const std::string& bytes, bool flush = true) {
  TerminalKeyDecoder decoder;
  std::vector<DecodedKey> keys;
  decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keys);
  if (flush) decoder.Flush(keys);
  return keys;
}

TEST(KeyDecoder, TerminalKeysBecomePcKeys) {
  using K = DecodedKey;
  struct Case {
    std::string bytes;
    std::vector<K> keys;
  } cases[] = {
      {"a", {{'a', 0, false}}},
      {"\r", {{13, 0, false}}},
      {"\x7F", {{8, 0, false}}},                       // Backspace
      {"\x03", {{3, 0, false}}},                       // Ctrl-C is a key
      {ESC + "[A", {{0, 0x48, false}}},
      {ESC + "OB", {{0, 0x50, false}}},
      {ESC + "[C" + ESC + "[D", {{0, 0x4D, false}, {0, 0x4B, false}}},
      {ESC + "[H", {{0, 0x47, false}}},
      {ESC + "[F", {{0, 0x4F, false}}},
      {ESC + "[1~", {{0, 0x47, false}}},
      {ESC + "[4~", {{0, 0x4F, false}}},
      {ESC + "[2~", {{0, 0x52, false}}},
      {ESC + "[3~", {{0, 0x53, false}}},
      {ESC + "[5~", {{0, 0x49, false}}},
      {ESC + "[6~", {{0, 0x51, false}}},
      {ESC + "OP", {{0, 0x3B, false}}},                // F1
      {ESC + "[15~", {{0, 0x3F, false}}},              // F5
      {ESC + "[21~", {{0, 0x44, false}}},              // F10
      {ESC + "[24~", {{0, 0x86, false}}},              // F12
      {ESC + "[1;3A", {{0, 0x48, true}}},              // Alt-Up
      {ESC + "[1;5A", {{0, 0x48, false}}},             // Ctrl-Up: Up
      {ESC + "c", {{0, 0x2E, true}}},                  // Alt-C
      {ESC + "C", {{0, 0x2E, true}}},
      {ESC + "j", {{0, 0x24, true}}},
      {ESC + "h", {{0, 0x23, true}}},
      {ESC + "r", {{0, 0x13, true}}},
      {ESC + "x", {{0, 0x2D, true}}},
      {ESC + "-", {{0, 0x82, true}}},
      {ESC + "=", {{0, 0x83, true}}},
      {ESC + "1", {{0, 0x78, true}}},
      {ESC + "!", {{'!', 0, true}}},
      {ESC, {{27, 1, false}}},                         // a lone ESC
      {ESC + ESC, {{27, 1, false}, {27, 1, false}}},
      {ESC + "[", {{'[', 0, true}}},                   // cut short
      {ESC + "[99~" + "a", {{'a', 0, false}}},         // unknown: dropped whole
      {"\xC3\xA9", {{0x82, 0, false}}},                // e acute in UTF-8 is CP437 82h
      {"\xE2\x96\x88", {{0xDB, 0, false}}},            // a full block
      {"\xE2\x82\xAC", {}},                            // no euro sign in code page 437
      {"\xFF" "a", {{'a', 0, false}}},                 // a stray byte is dropped
      {ESC + "[" + std::string(40, '1') + "Ab", {{'b', 0, false}}},  // too long for a key: dropped
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, SequencesSplitAcrossReads) {
  std::string bytes = ESC + "[A" + ESC + "c" + "\xC3\xA9" + ESC + "[15~";
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    TerminalKeyDecoder decoder;
    std::vector<DecodedKey> keys;
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), cut, keys);
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + cut, bytes.size() - cut, keys);
    EXPECT_FALSE(decoder.Pending());
    EXPECT_EQ(keys, (std::vector<DecodedKey>{{0, 0x48, false}, {0, 0x2E, true}, {0x82, 0, false}, {0, 0x3F, false}}))
        << "cut at " << cut;
  }
  // Until more comes, an ESC waits undecided.
  TerminalKeyDecoder decoder;
  std::vector<DecodedKey> keys;
  decoder.Feed(reinterpret_cast<const uint8_t*>("\x1B"), 1, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
}

}  // namespace
}  // namespace tallowick

namespace tallowick {
namespace {

// A door whose caller has a UTF-8 VT terminal.
struct VtDoor : OpenSimDoor {
  VtDoor() {
    sim.Env["TALLOWICK_TERMINAL"] = "utf8";
    EXPECT_EQ(Open(), -1);
    EXPECT_EQ(GetTerminalFamily(door), TerminalFamily::Utf8);
  }
};

// What a VT terminal sends for its keys, whole or cut across two reads, as
// the door reads them: the cursor and editing keys as the session's key
// texts, Backspace (DEL) as 8, UTF-8 characters as their code page 437 byte;
// everything else dropped whole, no byte of it left behind.
TEST(VtCallerKeys, SequencesAndCharactersBecomeKeys) {
  const Session s;
  const struct {
    std::string bytes;
    std::string key;  // "" when the key is dropped
  } cases[] = {
      {ESC + "[A", s.KeyUp},     {ESC + "OA", s.KeyUp},       {ESC + "[B", s.KeyDown},
      {ESC + "OB", s.KeyDown},   {ESC + "[C", s.KeyRight},    {ESC + "OC", s.KeyRight},
      {ESC + "[D", s.KeyLeft},   {ESC + "OD", s.KeyLeft},     {ESC + "[1;5A", s.KeyUp},
      {ESC + "[H", s.KeyHome},   {ESC + "OH", s.KeyHome},     {ESC + "[1~", s.KeyHome},
      {ESC + "[7~", s.KeyHome},  {ESC + "[F", s.KeyEnd},      {ESC + "OF", s.KeyEnd},
      {ESC + "[4~", s.KeyEnd},   {ESC + "[8~", s.KeyEnd},     {ESC + "[3~", s.KeyDel},
      {"\x7F", "\b"},            {"\b", "\b"},                {"q", "q"},
      {"\xC3\xAB", "\x89"},      // e with diaeresis
      {"\xE2\x96\x92", "\xB1"},  // a medium shade block
      {"\xE2\x82\xAC", ""},      // the euro sign: no code page 437 byte
      {ESC + "OP", ""},          // F1
      {ESC + "[15~", ""},        // F5
      {ESC + "[24~", ""},        // F12
      {ESC + "[2~", ""},         // Insert
      {ESC + "[5~", ""},         // Page Up
      {ESC + "[1;5P", ""},       // Ctrl-F1
      {ESC + "x", ""},           // Alt-x: no Alt key for a caller
  };
  for (const auto& c : cases) {
    const std::string bytes = c.bytes + ".";
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
      VtDoor t;
      t.sim.Caller.Send(bytes.substr(0, cut));
      t.sim.After(1, [&] { t.sim.Caller.Send(bytes.substr(cut)); });
      std::vector<std::string> got;
      ASSERT_EQ(t.RunToExit([&] {
        for (std::string key; (key = NextDecodedKey(t.door)) != ".";) got.push_back(key);
      }), -1);
      std::vector<std::string> want;
      if (!c.key.empty()) want.push_back(c.key);
      EXPECT_EQ(got, want) << testing::PrintToString(bytes) << " cut at " << cut;
      EXPECT_EQ(RawGetKey(t.door), "");
    }
  }
}

// The same keys read raw (as a line field reads them), a lone ESC as the ESC
// key, and a BBS caller's bytes as they come.
TEST(VtCallerKeys, RawKeysAndTheLoneEsc) {
  VtDoor t;
  t.sim.Caller.Send("a" + ESC + "[B\x7F\xC3\xAB" + ESC);
  std::vector<std::string> got;
  ASSERT_EQ(t.RunToExit([&] {
    for (int i = 0; i < 5; ++i) got.push_back(GetKeyWait(t.door));
  }), -1);
  EXPECT_EQ(got, (std::vector<std::string>{"a", t.door.session.KeyDown, "\b", "\x89", ESC}));

  OpenSimDoor bbs;
  ASSERT_EQ(bbs.Open(), -1);
  bbs.sim.Caller.Send("\x7F\xC3\xAB");
  EXPECT_EQ(RawGetKey(bbs.door), "\x7F");
  EXPECT_EQ(RawGetKey(bbs.door), "\xC3");
  EXPECT_EQ(RawGetKey(bbs.door), "\xAB");
}

}  // namespace
}  // namespace tallowick
