#include "platform/terminal_keys.h"

#include "platform/cp437.h"

namespace tallowick {
namespace {

// Arrows, Home and End, and F1-F4 (ESC O P ... as most terminals send them).
constexpr FinalKey kFinals[] = {
    {'A', kScanUp},   {'B', kScanDown},          {'C', kScanRight},         {'D', kScanLeft},
    {'H', kScanHome}, {'F', kScanEnd},           {'P', FunctionKeyScan(1)}, {'Q', FunctionKeyScan(2)},
    {'R', FunctionKeyScan(3)}, {'S', FunctionKeyScan(4)},
};

// ESC [ n ~: the editing keys (VT220 and xterm; rxvt's 7 and 8 for Home and
// End) and F1-F12.
constexpr NumberKey kNumbers[] = {
    {1, kScanHome},  {2, kScanInsert},          {3, kScanDelete},          {4, kScanEnd},
    {5, kScanPageUp}, {6, kScanPageDown},       {7, kScanHome},            {8, kScanEnd},
    {11, FunctionKeyScan(1)},  {12, FunctionKeyScan(2)},  {13, FunctionKeyScan(3)},
    {14, FunctionKeyScan(4)},  {15, FunctionKeyScan(5)},  {17, FunctionKeyScan(6)},
    {18, FunctionKeyScan(7)},  {19, FunctionKeyScan(8)},  {20, FunctionKeyScan(9)},
    {21, FunctionKeyScan(10)}, {23, FunctionKeyScan(11)}, {24, FunctionKeyScan(12)},
};

constexpr KeyTable kTerminalKeys{
    .Introducers = "[O",
    .Parameters = true,
    .Finals = kFinals,
    .Numbers = kNumbers,
    .EscIsAlt = true,
    .LoneEscIsKey = true,
    .DelIsBackspace = true,
    .FromUnicode = UnicodeToCp437,
};

constexpr KeyTable kVtCallerKeys{
    .Introducers = "[O",
    .Parameters = true,
    .Finals = kFinals,
    .Numbers = kNumbers,
    .EscIsAlt = false,
    .LoneEscIsKey = true,
    .DelIsBackspace = true,
    .FromUnicode = UnicodeToCp437,
};

}  // namespace

const KeyTable& TerminalKeys() { return kTerminalKeys; }

const KeyTable& VtCallerKeys() { return kVtCallerKeys; }

uint8_t UnicodeToCp437(char32_t c) {
  // A key is a printable character: the glyphs of the control bytes (1-31,
  // 127) are no keys.
  if (c >= 32 && c < 127) return static_cast<uint8_t>(c);
  std::optional<uint8_t> byte = Cp437ByteOf(c);
  return byte && *byte >= 128 ? *byte : 0;
}

}  // namespace tallowick
