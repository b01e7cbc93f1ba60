// Deepwell: a guessing game for a board with several nodes. The caller drops
// a coin into the old well and guesses how many fathoms down it splashes,
// told "deeper" or "not so deep" after each guess: the fewer guesses, the
// more points. Every caller has three coins a day, counted across all the
// nodes, and the deepest wells (the ten best scores of every caller) are one
// table that all the nodes share.
//
// Its files: the title picture DEEPWELL.ANS (DEEPWELL.ASC for plain-text
// callers) beside the program; the coins of the day, DEEPPLAY.DAT, and the
// table, DEEPSCOR.DAT, in the folder the BBS starts the door in, where every
// node finds them.
//
//   deepwell /bbs/node1/door32.sys
#include <time.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tallowick/door.hpp>
#include <vector>

using namespace tallowick;

namespace {

constexpr int kCoinsPerDay = 3;
constexpr int kDeepest = 100;  // the well is 1 to 100 fathoms deep
constexpr int kGuesses = 7;    // enough for a caller who halves what is left each time
constexpr size_t kTableSize = 10;
constexpr const char* kCoinsFile = "DEEPPLAY.DAT";
constexpr const char* kTableFile = "DEEPSCOR.DAT";

struct Score {
  int Points = 0;
  std::string Date, Name;
};

// Today's date by the machine's clock (the day the coins count for).
std::string Today() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[16];
  strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// The lines of a data file, each split at its tabs. A name never holds a
// tab: Field makes sure.
std::vector<std::vector<std::string>> Records(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2) {
    std::vector<std::string> fields(1);
    for (char c : text.substr(start, end - start)) {
      if (c == '\t') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    records.push_back(std::move(fields));
  }
  return records;
}

std::string Field(std::string text) {
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text;
}

// A whole number, or nothing when the text is not one.
std::optional<int> Number(const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Counts one of today's coins for the caller, on whichever node: how many
// the caller had dropped before this one, or nothing when they are all gone.
// Other days' coins are forgotten as the file is written again.
std::optional<int> TakeCoin(DoorProgram& door, const std::string& name, const std::string& today) {
  std::optional<int> before;
  door.Shared(kCoinsFile).Update([&](std::string text) {
    std::string kept;
    int dropped = 0;
    for (const auto& record : Records(text)) {
      std::optional<int> coins = record.size() == 3 ? Number(record[1]) : std::nullopt;
      if (!coins || record[0] != today) continue;
      if (record[2] == name) {
        dropped = *coins;
      } else {
        kept += record[0] + "\t" + record[1] + "\t" + record[2] + "\r\n";
      }
    }
    if (dropped >= kCoinsPerDay) return text;
    before = dropped;
    return kept + today + "\t" + std::to_string(dropped + 1) + "\t" + name + "\r\n";
  });
  return before;
}

std::vector<Score> ParseTable(const std::string& text) {
  std::vector<Score> table;
  for (const auto& record : Records(text)) {
    std::optional<int> points = record.size() == 3 ? Number(record[0]) : std::nullopt;
    if (points) table.push_back({*points, record[1], record[2]});
  }
  return table;
}

// Puts a score (of a coin that found the water) into the table of every
// node, below the scores already there that are as good; the table as it
// then stands.
std::vector<Score> RecordScore(DoorProgram& door, const Score& score) {
  std::vector<Score> table;
  door.Shared(kTableFile).Update([&](std::string text) {
    table = ParseTable(text);
    if (score.Points > 0) {
      auto below = std::find_if(table.begin(), table.end(),
                                [&](const Score& other) { return other.Points < score.Points; });
      table.insert(below, score);
    }
    if (table.size() > kTableSize) table.resize(kTableSize);
    std::string written;
    for (const Score& s : table) {
      written += std::to_string(s.Points) + "\t" + s.Date + "\t" + s.Name + "\r\n";
    }
    return written;
  });
  return table;
}

void WaitForAnyKey(DoorProgram& door, Position at, std::string_view what) {
  door.SetColour(Colour::LightGrey);
  door.PrintAt(at, what);
  door.WaitKey();
}

void ShowTitle(DoorProgram& door) {
  door.ClearScreen();
  door.ShowScreen(door.ProgramFolder() / "DEEPWELL");
  WaitForAnyKey(door, {22, 22}, "Press any key to walk up to the well.");
}

// One coin: guesses until it splashes or they run out; the points.
int DropCoin(DoorProgram& door, std::mt19937& random, int coin) {
  int depth = std::uniform_int_distribution<int>(1, kDeepest)(random);
  door.ClearScreen();
  door.SetColour(Colour::LightCyan);
  door.PrintLine("Coin " + std::to_string(coin) + " of " + std::to_string(kCoinsPerDay) +
                 " today slips from your fingers and falls into the dark...");
  door.SetColour(Colour::LightGrey);
  door.PrintLine("The well is 1 to " + std::to_string(kDeepest) + " fathoms deep. You have " +
                 std::to_string(kGuesses) + " guesses.");
  door.PrintLine();
  for (int guess = 1; guess <= kGuesses;) {
    door.SetColour(Colour::White);
    std::optional<int> fathoms = door.InputNumber(
        "Guess " + std::to_string(guess) + ": how many fathoms down? ", 1, kDeepest);
    if (!fathoms) {
      door.SetColour(Colour::LightGrey);
      door.PrintLine("   A number from 1 to " + std::to_string(kDeepest) + ", please.");
      continue;
    }
    if (*fathoms == depth) {
      int points = (kGuesses + 1 - guess) * 100;
      door.SetColour(Colour::Yellow);
      door.PrintLine("SPLASH! The coin hit the water " + std::to_string(depth) + " fathoms down.");
      door.PrintLine("You score " + std::to_string(points) + " points.");
      return points;
    }
    door.SetColour(Colour::LightGrey);
    door.PrintLine(*fathoms < depth ? "   Deeper than " + std::to_string(*fathoms) + "..."
                                    : "   Not as deep as " + std::to_string(*fathoms) + "...");
    ++guess;
  }
  door.SetColour(Colour::LightRed);
  door.PrintLine("The coin is lost in the dark. It was " + std::to_string(depth) +
                 " fathoms down.");
  return 0;
}

// The table in a box; the caller's new score, when it made the table, in yellow.
void ShowTable(DoorProgram& door, const std::vector<Score>& table, const Score* mine) {
  door.ClearScreen();
  door.SetColour(Colour::LightBlue, Colour::Black);
  door.Box({2, 14}, {15, 66}, BoxStyle::DoubleAcross, true);
  door.SetColour(Colour::White);
  door.PrintAt({2, 31}, " The Deepest Wells ");
  bool marked = false;
  for (size_t rank = 0; rank < table.size(); ++rank) {
    const Score& s = table[rank];
    bool this_one = mine != nullptr && !marked && s.Points == mine->Points &&
                    s.Name == mine->Name && s.Date == mine->Date;
    marked = marked || this_one;
    door.SetColour(this_one ? Colour::Yellow : Colour::LightGrey);
    std::string line = std::to_string(rank + 1) + ".";
    line.resize(4, ' ');
    std::string points = std::to_string(s.Points);
    line += std::string(5 - std::min<size_t>(points.size(), 5), ' ') + points + "  " + s.Name;
    line.resize(36, ' ');
    door.PrintAt({4 + static_cast<int>(rank), 17}, line + s.Date);
  }
  if (table.empty()) door.PrintAt({4, 17}, "Nobody has found the water yet.");
}

void Deepwell(DoorProgram& door) {
  const std::string name = Field(door.Caller().Name), today = Today();
  std::mt19937 random(std::random_device{}());
  ShowTitle(door);
  for (;;) {
    std::optional<int> dropped = TakeCoin(door, name, today);
    if (!dropped) {
      ShowTable(door, ParseTable(door.Shared(kTableFile).Read()), nullptr);
      door.SetColour(Colour::LightCyan);
      door.PrintAt({18, 10}, "You have dropped all " + std::to_string(kCoinsPerDay) +
                                 " of today's coins. The well will be here tomorrow.");
      WaitForAnyKey(door, {20, 22}, "Press any key to go back to the board.");
      return;
    }
    int coin = *dropped + 1;
    Score score{DropCoin(door, random, coin), today, name};
    door.PrintLine();
    WaitForAnyKey(door, {23, 1}, "Press any key to see the deepest wells.");
    std::vector<Score> table = RecordScore(door, score);
    ShowTable(door, table, score.Points > 0 ? &score : nullptr);
    if (coin >= kCoinsPerDay) {
      door.SetColour(Colour::LightCyan);
      door.PrintAt({18, 10}, "That was your last coin for today. The well will be here tomorrow.");
      WaitForAnyKey(door, {20, 22}, "Press any key to go back to the board.");
      return;
    }
    door.SetColour(Colour::LightCyan);
    door.MoveTo({18, 22});
    if (!door.AskYesNo("Drop another coin? [Y/N] ")) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  DoorProgram door(argc, argv,
                   {.Name = "Deepwell", .StatusLine = " Deepwell 1.0: how deep is the old well?"});
  return door.Run(Deepwell);
}
