// Ready-made menus the caller works with the cursor keys, on both screens.
#pragma once

#include <string>
#include <vector>

namespace tallowick {

struct Door;

// A one-line bar of up to ten choices (given as one text with ";" between
// them) from the cursor's column on; the current choice is shown in brackets.
// The cursor keys, the space bar or keypad digits move, Enter selects.
// result receives the chosen entry's number (1 for the first).
void MenuChoice(Door& door, const std::string& choices, int first, int& result);

// A vertical menu in a framed box centred on the screen, its title on the
// frame at row top, the first letter of each choice in letter_colour and ">"
// "<" beside the current choice. Up and Down (or keypad 8 and 2) move, Enter
// or a choice's first letter selects. choices holds the n choices in order.
void LightbarMenu(Door& door, const std::string& title, const std::vector<std::string>& choices,
                  int n, int& result, int text_colour, int letter_colour, int background, int top,
                  int style, int shadow);

}  // namespace tallowick
