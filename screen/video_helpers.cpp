#include "screen/video_helpers.h"

#include <string>

#include "session/door.h"

namespace tallowick {
namespace {

// The CRT controller's low port byte in the BIOS data area: B4h monochrome.
constexpr uint16_t kCrtPortByte = 0x63;
constexpr uint8_t kMonoCrt = 0xB4;
// How many status-port reads a wait for a retrace may take at the most.
constexpr int kRetraceReads = 65536;

bool MonoController(Door& door) { return door.machine.BiosDataByte(kCrtPortByte) == kMonoCrt; }

// The display-combination service (10h, AX = 1A00h): the active display code,
// or -1 when the service is not there.
int DisplayCombination(Door& door) {
  Registers regs;
  regs.AX = 0x1A00;
  door.machine.Interrupt(0x10, regs);
  return regs.AL() == 0x1A ? regs.BL() : -1;
}

// The EGA information service (10h, AH = 12h, BL = 10h). False when BL comes
// back unchanged: no EGA.
bool EgaInformation(Door& door, Registers& regs) {
  regs = Registers{};
  regs.SetAH(0x12);
  regs.SetBL(0x10);
  door.machine.Interrupt(0x10, regs);
  return regs.BL() != 0x10;
}

int16_t Detect(Door& door) {
  Machine& machine = door.machine;
  bool mono = MonoController(door);
  if (mono) {
    uint8_t first = machine.PortRead(kMonoStatusPort) & 0x80;
    for (int i = 0; i < 32768; ++i) {
      if ((machine.PortRead(kMonoStatusPort) & 0x80) != first) return kHercules;
    }
  }
  int code = DisplayCombination(door);
  if (code == 7) return mono ? kVgaMono : kVgaMonoOnColour;
  if (code == 8) return mono ? kVgaMono : kVgaColour;
  Registers ega;
  if (EgaInformation(door, ega)) {
    bool colour_display = ega.BH() == 0;
    bool switches6 = (ega.CL() & 6) == 6;
    if (switches6 && colour_display) return kEgaColourSwitch6;
    if (!switches6) return colour_display ? kEgaColour : kEgaMono;
  }
  if (mono) return kMda;
  code = DisplayCombination(door);
  if (code < 0) return kCga;
  return code == 0x0B ? kMcgaMono : kOtherDcc;
}

// Waits while the status port's bit 0 reads as the given value, within a bound.
void WaitWhileRetrace(Door& door, uint16_t port, int value) {
  for (int i = 0; i < kRetraceReads && (door.machine.PortRead(port) & 1) == value; ++i) {
  }
}

}  // namespace

int16_t DetectVideoAdapter(Door& door) {
  if (door.video.AdapterCode == 0) door.video.AdapterCode = Detect(door);
  return door.video.AdapterCode;
}

void SetVideoSegment(Door& door, uint16_t segment) { door.video.Segment = segment; }

void WriteDirect(Door& door, std::string_view text, int row, int column, uint8_t attr) {
  VideoState& v = door.video;
  if (v.Segment == 0) {
    if (MonoController(door)) {
      v.Segment = kMonoSegment;
    } else {
      v.Segment = kColourSegment;
      Registers ega;
      if (!EgaInformation(door, ega)) v.SnowPort = kCgaStatusPort;
    }
  }
  int index = (row - 1) * VideoBuffer::Columns + (column - 1);
  VideoBuffer& video = door.machine.Video();
  if (v.SnowPort == 0) {
    video.WriteLinear(index, text, attr);
    return;
  }
  // A CGA shows snow when its memory is written during the display: each
  // store waits for the start of a horizontal retrace.
  for (size_t i = 0; i < text.size(); ++i) {
    WaitWhileRetrace(door, v.SnowPort, 1);
    WaitWhileRetrace(door, v.SnowPort, 0);
    video.WriteLinear(index + static_cast<int>(i), text.substr(i, 1), attr);
  }
}

void ClearStatusRows(Door& door) {
  const Session& s = door.session;
  if (s.Settings[DoorSetting::StatusBarOn] == 0) return;
  const std::string blanks(80, ' ');
  for (int row = s.DoorRows + 1; row <= 25; ++row) {
    WriteDirect(door, blanks, row, 1, static_cast<uint8_t>(s.Settings[DoorSetting::StatusAttr]));
  }
}

void ShowBottomMessage(Door& door, std::string_view text) {
  uint8_t attr = static_cast<uint8_t>(door.session.Settings[DoorSetting::StatusAttr]);
  WriteDirect(door, std::string(80, ' '), 25, 1, attr);
  WriteDirect(door, text, 25, (80 - static_cast<int>(text.size())) / 2, attr);
}

}  // namespace tallowick
