/*
 * Builds the door's standard wording and settings as fresh tables that the caller copies into its
 * session. Nothing here reads the drop file or the configuration, so the caller's texts and the
 * status line come in as arguments.
 */
#include "session/defaults.h"

namespace tallowick {

DoorText StandardDoorTexts(const CallerTexts& caller, const std::string& status_line) {
  // Texts are assembled from the CR LF line end and the form-feed byte; the form feed begins the
  // chat start text and both pause hints.
  const std::string crlf = "\r\n", ff = "\x0C";
  DoorText t;
  t[DoorText::ChatStartText] = ff + crlf + crlf + "Sysop Chat Mode Entered...";
  t[DoorText::ChatEscHint] = "\xFE ESC to End Chat Mode" + crlf;
  // The caller's name is copied into this text when the table is built, so a name changed later
  // does not reach it.
  t[DoorText::ChatHelloText] = crlf + "Hello " + caller.UserName + ", this is the Sysop." + crlf;
  t[DoorText::SysopChatColour] = "";
  t[DoorText::UserChatColour] = "";
  t[DoorText::ChatEndText] = crlf + crlf + "Sysop Chat Mode Ended." + crlf;
  t[DoorText::IdleWarnText] = crlf + crlf + "**** Warning - User inactivity timeout in 30 seconds.";
  t[DoorText::IdleHangupText] = crlf + "**** User inactivity timeout, Hanging Up...";
  t[DoorText::ErrorPrefix] = "ERROR: ";
  t[DoorText::StopPauseHint] = ff + "Press S to Stop or P to Pause" + crlf;
  t[DoorText::PauseHint] = ff + "Press P to Pause" + crlf;
  t[DoorText::PauseKey] = "P";
  t[DoorText::StopKey] = "S";
  t[DoorText::HangupStatus] = " Hanging Up...";
  t[DoorText::NoCarrierStatus] = "No Carrier, Communication Lost.";
  t[DoorText::MissingFileText] = crlf + crlf + "Data file not found." + crlf;
  t[DoorText::ReturnStatus] = "  Returning to BBS...";
  t[DoorText::ExceededStatus] = "Exceeded  ";
  t[DoorText::TimeLimitText] =
      crlf + crlf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + crlf + crlf;
  t[DoorText::MorePrompt] = std::string("More ") + "Y" + "/" + "n" + "? ";
  t[DoorText::MoreYesKey] = "Y";
  t[DoorText::MoreNoKey] = "N";
  t[DoorText::MoreErase] = std::string(12, '\b');
  t[DoorText::StatusLine] = status_line;
  t[DoorText::PausedLabel] = " Paused   ";
  t[DoorText::ShellLeaveText] = crlf + "The Sysop has shelled to DOS...";
  t[DoorText::ShellLocalBanner] = "Sysop DOS Shell Function:" + crlf + crlf + "Type EXIT to return to door";
  t[DoorText::ShellBackText] = crlf + "The Sysop has Returned from DOS, Thanks for Waiting!";
  t[DoorText::LowTimeText] = crlf + "**** Warning: Less than 2 minutes remaining this call." + crlf;
  // Called after the entries above and before LocalModeLabel, so its entries (30-35, per the
  // header) are set between those two groups.
  PlaceCallerTexts(t, caller);
  t[DoorText::LocalModeLabel] = "Local Mode";
  t[DoorText::MinutesLabel] = " min. ";
  return t;
}

DoorSetting StandardDoorSettings() {
  DoorSetting s;
  s[DoorSetting::HangupTicks] = 55;
  s[DoorSetting::PauseLimit] = 15;
  s[DoorSetting::IdleSeconds] = 120;
  s[DoorSetting::NoCarrierTicks] = 18;
  s[DoorSetting::MissingFileWait] = 72;
  s[DoorSetting::DoorRows] = 23;
  s[DoorSetting::WatchCarrier] = 1;
  // A text attribute byte, background times 16 plus foreground: background 1 and foreground 11
  // give 27, light cyan on blue as the header states.
  s[DoorSetting::StatusAttr] = 16 * 1 + 11;
  s[DoorSetting::ClockRunning] = 1;
  s[DoorSetting::Unused10] = 0;
  s[DoorSetting::ShellRow] = 5;
  s[DoorSetting::SysopExitAllowed] = 1;
  s[DoorSetting::LowTimeSeconds] = 120;
  s[DoorSetting::TimeAdjustAllowed] = 1;
  s[DoorSetting::ScreenDisturbed] = 0;
  s[DoorSetting::InChat] = 0;
  s[DoorSetting::StatusBarOn] = 1;
  // The connection field runs from this column up to the clock at column 72, so 42 gives the texts
  // shown there 72 - 42 = 30 columns.
  s[DoorSetting::StatusBaudColumn] = 42;
  s[DoorSetting::AvatarLocal] = 1;
  s[DoorSetting::MultitaskerSupport] = 1;
  return s;
}

}  // namespace tallowick
