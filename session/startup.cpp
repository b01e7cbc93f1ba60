/*
 * Brings a door up and takes it down. OpenDoor copies the program's texts and settings into the
 * session, reads the door's config for the sysop's channels and the port's device, picks the local
 * screen memory, decides whether the port goes through a FOSSIL driver, the UART or nowhere, then
 * starts the clock, draws the status bar, probes the terminal and logs the opening. Every way out
 * goes through ExitDoor: it resets colours, raises the termination event, closes any port it
 * opened, logs the time on line and exits with code 0. FatalError shows a message first, and
 * RunWithPortReleased hands the port to a child program and then opens it again as before.
 */
#include "session/startup.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "comm/multitasker.h"
#include "comm/serial_kit.h"
#include "display/terminal.h"
#include "input/keys.h"
#include "input/sysop.h"
#include "input/watchdogs.h"
#include "screen/console.h"
#include "screen/local_screen.h"
#include "screen/output.h"
#include "screen/video_helpers.h"
#include "session/door.h"
#include "session/dropfile.h"
#include "session/door_config.h"
#include "session/termination.h"
#include "session/text_to_long.h"

namespace tallowick {
namespace {

// DESQview answers DOS call 2Bh when CX:DX spell "DESQ".
constexpr uint16_t kDesq1 = 0x4445, kDesq2 = 0x5351;

// Puts the DESQview signature in CX:DX and the function in AX, calls DOS interrupt 21h and returns
// the registers as the call left them.
Registers DesqviewCall(Door& door, uint16_t ax) {
  Registers regs;
  regs.AX = ax;
  regs.CX = kDesq1;
  regs.DX = kDesq2;
  door.machine.Interrupt(0x21, regs);
  return regs;
}

// Chooses the local screen memory: the DESQview virtual screen when DESQview
// runs and the door may use it, else the adapter's own text memory.
void ChooseVideo(Door& door, int16_t multitasker) {
  Session& s = door.session;
  s.MonoAdapter = 0;
  Registers version;
  version.AX = 0x2B01;
  version.BX = 0;
  version.CX = kDesq1;
  version.DX = kDesq2;
  door.machine.Interrupt(0x21, version);
  // The version answer in BX decides whether DESQview is running; with no DESQview the call leaves
  // BX as it was set, 0.
  bool desqview = static_cast<int16_t>(version.BX) >= 0x0200 || version.BX == 0x0002;
  // The virtual screen is used only when DESQview answers, the multitasker detection also named
  // DESQview and the door's multitasker setting is exactly 1.
  if (desqview && multitasker == kDesqView && s.Settings[DoorSetting::MultitaskerSupport] == 1) {
    // Function 2B02h hands back the segment of DESQview's virtual screen in DX; the door then
    // writes there and not to the adapter.
    s.VideoSegment = DesqviewCall(door, 0x2B02).DX;
    s.DvShadowVideo = 1;
  } else if (DetectVideoAdapter(door) <= kHercules) {
    s.VideoSegment = kMonoSegment;
    s.MonoAdapter = 1;
  } else {
    s.VideoSegment = kColourSegment;
  }
  // The output layer and the door's screen are told the choice made above; both must agree before
  // InitLocalScreen draws anything.
  SetVideoSegment(door, s.VideoSegment);
  door.screen.MonoAdapter = s.MonoAdapter != 0;
}

// Emulation 0 is ASCII and 1 is ANSI; any other value, negative ones too, is logged as Avatar/0+.
const char* EmulationName(int emulation) {
  return emulation == 0 ? "ASCII" : emulation == 1 ? "ANSI" : "Avatar/0+";
}

const char* EndName(DoorEnd end) {
  switch (end) {
    case DoorEnd::Normal: return "normal end";
    case DoorEnd::TimeLimit: return "time limit";
    case DoorEnd::Inactivity: return "inactivity";
    case DoorEnd::CarrierLost: return "carrier lost";
    case DoorEnd::SysopHangup: return "sysop hang-up";
    case DoorEnd::SysopExit: return "sysop exit";
    case DoorEnd::FatalError: return "fatal error";
    case DoorEnd::NoLine: return "no line to the caller";
  }
  // Reached only for a value outside the listed ends, which is then logged as a normal end.
  return "normal end";
}

}  // namespace

// Both values are in ticks: the start is the tick count now, and the limit comes from the drop
// file's time-left text.
void StartSessionClock(Door& door) {
  Session& s = door.session;
  s.SessionStartTicks = static_cast<int32_t>(TickCount(door));
  s.SessionLimitTicks = TimeLimitTicks(s.TimeLeftText());
}

void OpenDoor(Door& door, const DoorText& texts, const DoorSetting& settings, int16_t& comm_mode,
              int16_t handshake, int16_t& irq_or_status) {
  Session& s = door.session;
  Machine& machine = door.machine;
  LocalConsoleClear(door);
  s.Texts = texts;
  s.Settings = settings;
  // The door's config is applied before any DoorConfigValue below reads it.
  ApplyDoorConfig(door);
  // Where the sysop's programs find the door, before anything publishes.
  SysopChannels channels;
  // Publishing is on unless the sysop sets Monitor to exactly "0"; a missing entry counts as "1".
  channels.Publish = DoorConfigValue(door, "Monitor").value_or("1") != "0";
  channels.RunDir = DoorConfigValue(door, "RunDir").value_or("");
  channels.LogFile = DoorConfigValue(door, "Log").value_or("");
  machine.SetSysopChannels(channels);
  // From here on a lock wait or key wait refreshes the clock and status through
  // UpdateStatusAndClock.
  door.StatusRefresh = UpdateStatusAndClock;
  // Rows are clamped before InitLocalScreen sizes the local screen with them.
  ClampDoorRows(s);
  int16_t multitasker = DetectMultitasker(door);
  ChooseVideo(door, multitasker);
  InitLocalScreen(door, s.DoorRows);

  s.IdleLimitSeconds = s.Settings[DoorSetting::IdleSeconds];
  s.DisplayKeysEnabled = 1;
  // The drop file's port text becomes the port number; 0, or a text with no number, makes the
  // session local below.
  s.PortNumber = static_cast<int16_t>(TextToLong(s.ComPortText()));
  s.Emulation = static_cast<int16_t>(TextToLong(s.GraphicsText()));
  door.screen.AvatarLocal = s.Settings[DoorSetting::AvatarLocal] != 0;
  s.LowTimeSent = 0;

  s.LocalMode = s.PortNumber == 0 ? 1 : 0;
  s.Node = DoorNode(door);
  // A local session takes comm_mode -1, so neither the FOSSIL probe nor a port open happens,
  // whatever the caller passed.
  if (s.LocalMode) comm_mode = -1;
  // A device the sysop named for the port turns the FOSSIL probe away.
  std::optional<std::string> device;
  if (s.PortNumber != 0) device = DoorConfigValue(door, "Com" + std::to_string(s.PortNumber));
  machine.SetCallerConnection({s.PortNumber, s.Door32Handle, s.Door32CommType, device});

  // The probe asks a FOSSIL driver on the port to start; a driver answers with 1954h in AX, and
  // any other answer switches to driving the UART (comm_mode 1).
  if (comm_mode == 0 && s.LocalMode == 0) {
    Registers probe;
    probe.AX = 0x0400;
    probe.DX = 0xFFFF;
    machine.Interrupt(0x14, probe);
    LocalConsoleClear(door);
    if (probe.AX != 0x1954) comm_mode = 1;
  }

  if (comm_mode == 0 || comm_mode == 1) {
    bool fossil = comm_mode == 0;
    CommOpen(door, s.PortNumber, irq_or_status, 8, 0, 0, 0, handshake, fossil);
    // Port, handshake, FOSSIL choice and the IRQ or status answer are kept so RunWithPortReleased
    // can reopen the port the same way.
    s.SavedOpen = {s.PortNumber, handshake, static_cast<int16_t>(fossil), irq_or_status};
    CommSetWatch(door, 1);
    if (fossil) s.Texts[DoorText::BaudText] += " (Fossil)";
    // CommKind records what was opened: 1 for FOSSIL, 0 for the UART, -1 for no port; ExitDoor and
    // RunWithPortReleased close a port only for 0 or 1.
    s.CommKind = fossil ? 1 : 0;
  } else {
    // No port is opened here; the open of port 0 goes to a throwaway IRQ value so the caller's
    // irq_or_status is left untouched.
    int16_t scratch = 0;
    CommOpen(door, 0, scratch, 8, 0, 0, 0, handshake, false);
    CommSetWatch(door, 1);
    s.CommKind = -1;
  }

  // The session clock starts only after the port is open, so time spent probing and opening is not
  // charged to the caller.
  StartSessionClock(door);
  UpdateStatusAndClock(door, 1);
  // A remote session whose port gave no line cannot reach its caller: it
  // says why and ends, whatever the carrier watch is set to.
  if (s.CommKind != -1 && !door.kit.line) OnNoLine(door);
  CheckSysopKeysAndCarrier(door);
  DetectTerminal(door);
  ClearScreen(door);
  PublishNode(door);
  // OpenedTicks measures the time on line for the exit log, and OpenLogged makes ExitDoor log a
  // leaving only for a door that logged its opening.
  s.OpenedTicks = static_cast<int32_t>(TickCount(door));
  s.OpenLogged = true;
  door.machine.LogLine("node " + std::to_string(s.Node) + ": " + s.UserName() + " opened the door, " +
                       EmulationName(s.Emulation) + ", " + std::to_string(MinutesLeft(door)) + " minutes left");
  // The sysop's bottom row last: what the sysop must read stays there.
  NoteSmallScreen(door);
  ShowDoorConfigProblems(door);
}

void ExitDoor(Door& door) {
  Session& s = door.session;
  // A painted caller's screen is finished through its own object; otherwise the ANSI reset goes to
  // the port and the local screen, and only for a non-ASCII caller.
  if (door.caller_screen) {
    // A painted caller's terminal is left as the door leaves the window.
    if (s.Emulation != 0) ShowLocal(door, s.AnsiReset);
    door.caller_screen->Finish();
  } else if (s.Emulation != 0) {
    CommWriteString(door, s.AnsiReset);
    ShowLocal(door, s.AnsiReset);
  }
  // Undoes the DESQview virtual screen only when ChooseVideo chose it.
  if (s.DvShadowVideo == 1) DesqviewCall(door, 0x2B05);
  // A local session leaves the cursor home on a cleared console; a remote one shows either the
  // line fault or the return message on the bottom row.
  if (s.LocalMode == 1) {
    SetLocalCursor(door, 1, 1);
    LocalConsoleClear(door);
  } else if (!TellLineFault(door)) {
    // A line that failed says why in place of the return message.
    ShowBottomMessage(door, s.Texts[DoorText::ReturnStatus]);
  }
  // The handler runs while the port is still open, so whatever it writes can still reach the
  // caller.
  RaiseTermination(door);
  if (s.CommKind == 0 || s.CommKind == 1) CommClose(door);
  if (s.OpenLogged) {
    uint32_t now = TickCount(door);
    // The tick count starts again at midnight, so a smaller now means a day passed; opened at
    // kTicksPerDay - 100 and now 50 gives 150 ticks.
    uint32_t ticks = now >= static_cast<uint32_t>(s.OpenedTicks) ? now - s.OpenedTicks
                                                                   : now + kTicksPerDay - s.OpenedTicks;
    door.machine.LogLine("node " + std::to_string(s.Node) + ": " + s.UserName() + " left the door: " +
                         EndName(s.EndedBy) + " after " + std::to_string(ticks / kTicksPerMinute) +
                         " minutes on line");
  }
  // The machine's exit is expected not to come back; abort below stops the program if it does.
  door.machine.Exit(0);
  std::abort();  // a machine's exit never returns
}

// EndedBy is set first so that ExitDoor's log line names a fatal error as the end.
void FatalError(Door& door, const std::string& message) {
  door.session.EndedBy = DoorEnd::FatalError;
  LocalConsoleClear(door);
  LocalConsoleWriteLine(door, "");
  LocalConsoleWriteLine(door, door.session.Texts[DoorText::ErrorPrefix] + message);
  LocalConsoleWriteLine(door, "");
  ClearStatusRows(door);
  ExitDoor(door);
}

void RunWithPortReleased(Door& door, const std::string& command) {
  Session& s = door.session;
  // Only a port this door opened itself (CommKind 0 or 1) is closed and reopened.
  bool port = s.CommKind == 0 || s.CommKind == 1;
  // The painted caller's screen is finished before the child program draws on the terminal.
  if (door.caller_screen) door.caller_screen->Finish();
  if (port) CommClose(door);
  door.machine.RunShell(command, false);
  if (port) {
    SavedOpenParams& saved = s.SavedOpen;
    // Reopened with the saved parameters; the IRQ or status answer goes back into SavedOpen.
    CommOpen(door, saved.Port, saved.IrqOrStatus, 8, 0, 0, 0, saved.Handshake, saved.Fossil != 0);
  }
  // The program drew on a painted caller's screen: it is painted whole again.
  door.caller_screen.reset();
  UpdateCallerScreen(door);
}

}  // namespace tallowick
