// The examples played end to end as a caller plays them: tallowick-serve
// runs each door for callers who call over TCP, as a telnet client would.
// The first door is walked screen by screen; Deepwell is played on two nodes
// at once, its coins and its table shared by both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/program_io.h"
#include "support/serve_process.h"

namespace tallowick {
namespace {

const std::string kExamples = TALLOWICK_EXAMPLES;

// Reads what the caller is sent until part shows up at from or after it;
// where it starts, or npos when it did not come in time.
size_t WaitFor(Caller& caller, const std::string& part, size_t from = 0, int seconds = 10) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    size_t at = caller.Seen.find(part, from);
    if (at != std::string::npos) return at;
    if (std::chrono::steady_clock::now() > until) return std::string::npos;
    ReadMore(caller.Fd, caller.Seen);
  }
}

// A picture as the caller sees it: what stands before its end-of-file byte
// (a SAUCE record follows that, and is not sent).
std::string PictureBody(const std::string& path) {
  std::string bytes = Slurp(path);
  return bytes.substr(0, bytes.find('\x1A'));
}

TEST(FirstDoor, ACallerWalksThroughEveryScreen) {
  Server server;
  server.Folder = kExamples;  // where its picture is
  server.Env = {"TALLOWICK_TERMINAL=bbs"};
  ASSERT_TRUE(server.Start({"--port", "0", "--name", "FORD PREFECT", "--", TALLOWICK_FIRST_DOOR}))
      << server.Output;
  Caller caller(server.Port);
  ASSERT_GE(caller.Fd, 0);

  // The greeting, with the name from the drop file in capitals and small letters.
  ASSERT_NE(WaitFor(caller, "Welcome, Ford Prefect!"), std::string::npos) << caller.Seen;
  size_t menu = WaitFor(caller, "Your favourite colour: ");
  ASSERT_NE(WaitFor(caller, "Blue", menu), std::string::npos) << caller.Seen;
  Send(caller.Fd, "\x1B[C\r");  // Green
  size_t field = WaitFor(caller, "Leave a short message: ", menu);
  ASSERT_NE(field, std::string::npos) << caller.Seen;
  Send(caller.Fd, "Don't panic\r");
  // The answer, in the colour chosen: light green.
  size_t thanks = WaitFor(caller, "Thank you! You wrote: Don't panic\r\n", field);
  ASSERT_NE(thanks, std::string::npos) << caller.Seen;
  EXPECT_TRUE(caller.Seen.substr(0, thanks).ends_with("\x1B[32m")) << caller.Seen.substr(field);
  size_t first_enter = WaitFor(caller, "Press [Enter] to continue.", thanks);
  ASSERT_NE(first_enter, std::string::npos);
  Send(caller.Fd, "x\r");  // only Enter goes on
  size_t picture = WaitFor(caller, PictureBody(kExamples + "/WELCOME.ANS"), first_enter);
  ASSERT_NE(picture, std::string::npos) << caller.Seen.substr(first_enter);
  ASSERT_NE(WaitFor(caller, "Press [Enter] to continue.", picture), std::string::npos);
  Send(caller.Fd, "\r");
  EXPECT_TRUE(ReadToEnd(caller.Fd, caller.Seen));
  // The door's end: both screens cleared, the caller's colours reset.
  EXPECT_TRUE(caller.Seen.ends_with("\x1B[0m\x1B[2J\x1B[0m"))
      << testing::PrintToString(caller.Seen);
  ASSERT_TRUE(server.WaitForLog("ended with exit status 0 after ")) << server.Log;
}

// A Deepwell caller on one node.
struct Player {
  Caller& Line;
  int Low = 1, High = 100, Guess = 1;
  std::optional<int> Points{};
  size_t Mark = 0;  // where the current coin's screen starts

  // Waits for the next coin's first guess; the coin's number of the day.
  int StartCoin() {
    size_t at = WaitFor(Line, "Coin ", Mark);
    EXPECT_NE(at, std::string::npos) << Line.Seen.substr(Mark);
    if (at == std::string::npos) return 0;
    Mark = at;
    Low = 1;
    High = 100;
    Guess = 1;
    Points.reset();
    return Line.Seen[at + 5] - '0';
  }

  // One guess, halving what is left; true once the coin has splashed.
  bool Step() {
    std::string prompt = "Guess " + std::to_string(Guess) + ": how many fathoms down? ";
    size_t asked = WaitFor(Line, prompt, Mark);
    if (asked == std::string::npos) {
      ADD_FAILURE() << "no " << prompt << " in " << testing::PrintToString(Line.Seen.substr(Mark));
      return true;
    }
    int fathoms = (Low + High) / 2;
    Mark = asked + prompt.size();
    Send(Line.Fd, std::to_string(fathoms) + "\r");
    static const std::regex kAnswer(
        "Deeper than ([0-9]+)|Not as deep as ([0-9]+)|You score ([0-9]+) points");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::smatch match;
    std::string after;
    while (!std::regex_search(after = Line.Seen.substr(Mark), match, kAnswer)) {
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "no answer to " << fathoms << ": " << testing::PrintToString(after);
        return true;
      }
      ReadMore(Line.Fd, Line.Seen);
    }
    Mark += static_cast<size_t>(match.position(0) + match.length(0));
    if (match[3].matched) {
      Points = std::stoi(match[3]);
      // The fewer guesses, the more points.
      EXPECT_EQ(*Points, (8 - Guess) * 100);
      return true;
    }
    if (match[1].matched) {
      EXPECT_EQ(std::stoi(match[1]), fathoms);
      Low = fathoms + 1;
    } else {
      EXPECT_EQ(std::stoi(match[2]), fathoms);
      High = fathoms - 1;
    }
    ++Guess;
    return Guess > 7;
  }
};

// The table's lines as the caller was shown them from from on: points and name.
std::vector<std::pair<int, std::string>> TableShown(const std::string& seen, size_t from) {
  static const std::regex kLine(
      "([0-9]+)\\.  +([0-9]+)  (\\S+(?: \\S+)*) +[0-9]{4}-[0-9]{2}-[0-9]{2}");
  std::vector<std::pair<int, std::string>> table;
  std::string text = seen.substr(from);
  for (std::sregex_iterator it(text.begin(), text.end(), kLine), end; it != end; ++it) {
    EXPECT_EQ(std::stoul((*it)[1]), table.size() + 1) << (*it)[0];
    table.emplace_back(std::stoi((*it)[2]), (*it)[3]);
  }
  return table;
}

TEST(Deepwell, TwoNodesPlayAtOnceAndShareTheCoinsOfTheDayAndTheTable) {
  Server server;
  ASSERT_FALSE(server.Scratch.empty());
  fs::path data = server.Scratch / "deepwell";
  fs::create_directory(data);
  // The table holds a score from before and a line that is no score; the
  // coins file holds another day's coins of the same caller.
  std::ofstream(data / "DEEPSCOR.DAT", std::ios::binary)
      << "650\t2026-01-01\tZaphod Beeblebrox\r\nno score here\r\n";
  std::ofstream(data / "DEEPPLAY.DAT", std::ios::binary) << "2000-01-01\t3\tTest Caller\r\n";
  server.Folder = data;
  server.Env = {"TALLOWICK_TERMINAL=bbs"};
  ASSERT_TRUE(server.Start({"--port", "0", "--", TALLOWICK_DEEPWELL})) << server.Output;

  Caller first(server.Port), second(server.Port);
  ASSERT_GE(first.Fd, 0);
  ASSERT_GE(second.Fd, 0);
  const std::string title = PictureBody(kExamples + "/DEEPWELL.ANS");
  ASSERT_GT(title.size(), 1000u);
  for (Caller* caller : {&first, &second}) {
    ASSERT_NE(WaitFor(*caller, "Press any key to walk up to the well."), std::string::npos)
        << caller->Seen;
    EXPECT_NE(caller->Seen.find(title), std::string::npos);
    EXPECT_EQ(caller->Seen.find("SAUCE00"), std::string::npos);
  }
  ASSERT_TRUE(server.WaitForLog("node 2: door pid")) << server.Log;
  Send(first.Fd, " ");
  Send(second.Fd, " ");

  // Both drop a coin at once: one is the caller's first of the day, the
  // other the second, whichever node came first.
  Player a{first}, b{second};
  int coins = a.StartCoin() * 10 + b.StartCoin();
  EXPECT_TRUE(coins == 12 || coins == 21) << coins;
  bool a_done = false, b_done = false;
  while (!a_done || !b_done) {
    if (!a_done) a_done = a.Step();
    if (!b_done) b_done = b.Step();
  }
  ASSERT_TRUE(a.Points && b.Points);

  // The first node's score goes into the table, then the second's: the
  // second is shown both, and the score from before, best first.
  size_t a_table = WaitFor(first, "Press any key to see the deepest wells.", a.Mark);
  ASSERT_NE(a_table, std::string::npos);
  Send(first.Fd, " ");
  a.Mark = WaitFor(first, "Drop another coin? [Y/N] ", a_table);
  ASSERT_NE(a.Mark, std::string::npos) << first.Seen.substr(a_table);
  size_t b_table = WaitFor(second, "Press any key to see the deepest wells.", b.Mark);
  ASSERT_NE(b_table, std::string::npos);
  Send(second.Fd, " ");
  b.Mark = WaitFor(second, "Drop another coin? [Y/N] ", b_table);
  ASSERT_NE(b.Mark, std::string::npos) << second.Seen.substr(b_table);
  auto shown = TableShown(second.Seen, b_table);
  std::vector<std::pair<int, std::string>> expected = {
      {650, "Zaphod Beeblebrox"}, {*a.Points, "Test Caller"}, {*b.Points, "Test Caller"}};
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& x, const auto& y) { return x.first > y.first; });
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(TableShown(first.Seen, a_table).size(), 2u);

  // The second node's caller leaves; the first drops the day's third coin.
  Send(second.Fd, "n");
  EXPECT_TRUE(ReadToEnd(second.Fd, second.Seen));
  Send(first.Fd, "y");
  EXPECT_EQ(a.StartCoin(), 3);
  while (!a.Step()) {
  }
  ASSERT_TRUE(a.Points);
  size_t last_table = WaitFor(first, "Press any key to see the deepest wells.", a.Mark);
  ASSERT_NE(last_table, std::string::npos);
  Send(first.Fd, " ");
  ASSERT_NE(WaitFor(first, "That was your last coin for today.", last_table), std::string::npos)
      << first.Seen.substr(last_table);
  EXPECT_EQ(TableShown(first.Seen, last_table).size(), 4u);
  ASSERT_NE(WaitFor(first, "Press any key to go back to the board.", last_table),
            std::string::npos);
  Send(first.Fd, " ");
  EXPECT_TRUE(ReadToEnd(first.Fd, first.Seen));

  // A third call the same day finds the coins spent, whichever node it is on.
  Caller third(server.Port);
  ASSERT_GE(third.Fd, 0);
  ASSERT_NE(WaitFor(third, "Press any key to walk up to the well."), std::string::npos);
  Send(third.Fd, " ");
  size_t refused = WaitFor(third, "You have dropped all 3 of today's coins.");
  ASSERT_NE(refused, std::string::npos) << third.Seen;
  EXPECT_EQ(third.Seen.find("Guess 1"), std::string::npos);
  EXPECT_EQ(TableShown(third.Seen, 0).size(), 4u);
  ASSERT_NE(WaitFor(third, "Press any key to go back to the board.", refused), std::string::npos);
  Send(third.Fd, " ");
  EXPECT_TRUE(ReadToEnd(third.Fd, third.Seen));
  ASSERT_TRUE(server.WaitForCount("ended with exit status 0 after ", 3)) << server.Log;

  // What the nodes left in the shared files: today's three coins (the other
  // day's gone), and the four scores best first (the line that was no score
  // gone).
  EXPECT_TRUE(std::regex_match(Slurp((data / "DEEPPLAY.DAT").string()),
                               std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}\t3\tTest Caller\r\n")))
      << Slurp((data / "DEEPPLAY.DAT").string());
  std::string scores = Slurp((data / "DEEPSCOR.DAT").string());
  std::vector<int> points;
  static const std::regex kScore("([0-9]+)\t[0-9-]+\t(Test Caller|Zaphod Beeblebrox)\r\n");
  for (std::sregex_iterator it(scores.begin(), scores.end(), kScore), end; it != end; ++it) {
    points.push_back(std::stoi((*it)[1]));
  }
  ASSERT_EQ(points.size(), 4u) << scores;
  EXPECT_TRUE(std::is_sorted(points.rbegin(), points.rend())) << scores;
  EXPECT_EQ(scores.find("no score here"), std::string::npos);
}

}  // namespace
}  // namespace tallowick
