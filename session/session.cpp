/*
 * Moves drop-file values into the session and derives fields from them: the caller's texts fill
 * DoorText 30-35, a minutes text becomes a tick limit, setting 6 gives the door's rows, and the
 * setters ignore numbers out of range.
 */
#include "session/session.h"

#include <algorithm>
#include <limits>

#include "session/text_to_long.h"

namespace tallowick {

void PlaceCallerTexts(DoorText& texts, const CallerTexts& caller) {
  texts[DoorText::UserName] = caller.UserName;
  texts[DoorText::UserCity] = caller.UserCity;
  texts[DoorText::BaudText] = caller.BaudText;
  texts[DoorText::ComPortText] = caller.ComPortText;
  texts[DoorText::GraphicsText] = caller.GraphicsText;
  texts[DoorText::TimeLeftText] = caller.TimeLeftText;
}

int32_t TimeLimitTicks(const std::string& time_left_text) {
  // Widened to 64 bits before multiplying, then clamped to 32 bits; a text of 0 minutes gives -18
  // ticks.
  int64_t ticks = int64_t{TextToLong(time_left_text)} * 1092 - 18;
  ticks = std::clamp<int64_t>(ticks, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(ticks);
}

void ClampDoorRows(Session& session) {
  session.DoorRows = session.Settings[DoorSetting::DoorRows];
  if (session.DoorRows > 24) {
    // Any value above 24 becomes 25, not the setting itself: a setting of 30 also gives 25 rows.
    session.DoorRows = 25;
    session.Settings[DoorSetting::StatusBarOn] = 0;
  }
}

void SetDoorText(Session& session, int number, const std::string& text) {
  if (DoorText::Valid(number)) session.Texts[number] = text;
}

void SetDoorSetting(Session& session, int number, int16_t value) {
  if (DoorSetting::Valid(number)) session.Settings[number] = value;
}

}  // namespace tallowick
