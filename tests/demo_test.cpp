// ZUVODUD on the simulated machine: the whole door, screen by screen.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "demo/zuvodud.h"
#include "support/open_door.h"

namespace tallowick {
namespace {

// Reads the file as raw bytes in binary mode, so a picture's code-page bytes can be matched
// exactly against what the door sends to the caller.
std::string DemoFile(const std::string& name) {
  std::ifstream in(std::string(TALLOWICK_DEMO_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The door with a DOOR32.SYS drop file, its pictures beside it, and a caller
// who presses Enter whenever the door asks and picks what the script says.
struct Demo : SimDoor {
  explicit Demo(const std::string& emulation = "1", bool pictures = true) {
    // The emulation argument becomes the tenth line of the drop file. The tests pass "1" for the
    // normal walk, "2" to get the Avatar picture, and "0" for a caller who is refused.
    sim.Disk.AddFile("/bbs/door32.sys", "2\r\n3\r\n38400\r\nTest BBS\r\n1\r\nfenchurch DENT\r\n\r\n"
                                        "10\r\n30\r\n" + emulation + "\r\n1\r\n");
    if (pictures) {
      sim.Disk.AddFile("/SHUTTLE2.ANS", DemoFile("SHUTTLE2.ANS"));
      sim.Disk.AddFile("/SHUTTLE2.AVT", DemoFile("SHUTTLE2.AVT"));
    }
    sim.Tail = "/bbs/door32.sys";
    sim.SetTicks(36000);
  }
  // Answers each "Press [Enter] to continue." (and the menus) with the next key.
  void Caller(std::vector<std::string> keys) {
    // The callbacks are copied into the simulator's schedule and run after Caller returns. Shared
    // pointers let every scheduled check see the same queue of keys and the same prompt count.
    auto pending = std::make_shared<std::vector<std::string>>(std::move(keys));
    auto asked = std::make_shared<size_t>(0);
    // Schedules 6667 checks, one every 3 ticks from tick 1 through tick 19999. Any key still
    // pending after that is never sent.
    for (uint32_t tick = 1; tick < 20000; tick += 3) {
      sim.After(tick, [this, pending, asked] {
        const std::string& sent = sim.Caller.FromDoor;
        size_t prompts = Count(sent, "Press [Enter] to continue.") + Count(sent, "to see: ") +
                         Count(sent, "Main menu") + Count(sent, "then press [Enter].") +
                         Count(sent, "ANSI or AVATAR capabilities");
        // Sends the next key only when a new prompt has appeared and the previous key has been
        // read. For example, the first "Press [Enter]" makes prompts 1 while asked is 0, so "x\r"
        // goes out and asked becomes 1. The next key then waits for a second prompt.
        if (prompts > *asked && !pending->empty() && sim.Caller.ToDoor.empty()) {
          *asked = prompts;
          sim.Caller.Send(pending->front());
          pending->erase(pending->begin());
        }
      });
    }
  }
  // Counts occurrences that do not overlap, because the search resumes after each match: "aaaa"
  // holds "aa" twice.
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
  }
  // Runs the door until it exits and returns its exit code.
  int Run() { return RunToExit([&] { RunZuvodud(door); }); }
  std::string Sent() const { return sim.Caller.FromDoor; }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Zuvodud, EveryScreenInOrder) {
  Demo t;
  // Enter at screens 1 and 2; the ANSI picture; Enter at 4; the status bar
  // (two Enters); the lightbar by its letter; Enter at 6, 7 and 8.
  t.Caller({"x\r", "\r", "\r", "\r", "\r", "\r", "c", "\r", "\r", "\r"});
  EXPECT_EQ(t.Run(), 0);
  const std::string sent = t.Sent();
  const char* texts[] = {
      "Standard TTY\r\n",  // nobody answers the probe here
      "This is the SmartColor and the AnsiLocate routine...",
      "* Tallowick *",
      "You can use the AnsiBox routine to\r\n",
      "make pretty box like this one!\r\n",
      "Tallowick has nice simple menu routines.\r\n",
      "It also has built-in support for ANSI and\r\n",
      "Avatar/0+ control codes.\r\n",
      "The SendFile routine let you send ANSI or AVATAR files.\r\n\r\n\r\n",
      "Use cursor keys or press space to toggle between choice. Press Enter to select.\r\n\r\n",
      "Wich file type you want to see: ",
      "\x0CPress S to Stop or P to Pause\r\n\r\n",
      "That was a fast display!\r\n",
      "\r\nNow look at the first line of the status bar and then press [Enter].",
      "\r\n\r\nNow look at it again.\r\n",
      "\r\nHas you can see Tallowick is fully customizable.\r\n\r\n",
      "Tallowick can also be translated to another language like French or Spanish\r\nwithout pain.\r\n\r\n",
      "Main menu",
      "You have selected option #2\r\n\r\n",
      "Tallowick supports various multitaskers:\r\n",
      "   - Windows\r\n",
      "   - OS/2\r\n",
      "   - DESQview\r\n",
      "   - DoubleDOS\r\n",
      "   - PC-MOS\r\n\r\n",
      "With the Tallowick library your application will have:\r\n",
      "   - Automatic time slicing\r\n",
      "   - DESQview virtual screen support\r\n\r\n",
      " \xFE Your system is running under DOS or an unknown operating system.\r\n\r\n",
      "Thanks for watching the Tallowick Library demo\r\n",
      "\r\n\r\n\r\n\r\n",
  };
  // Each text is searched for from where the previous one was found, which enforces their order. A
  // missing text leaves the position unchanged, so the texts after it are still checked.
  size_t at = 0;
  for (const char* text : texts) {
    size_t found = sent.find(text, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << testing::PrintToString(text);
    if (found != std::string::npos) at = found;
  }
  // Seven "Press [Enter]" prompts are expected in the whole walk.
  EXPECT_EQ(Demo::Count(sent, "Press [Enter] to continue."), 7u);
  EXPECT_EQ(Demo::Count(sent, "* Tallowick *"), 200u);
  EXPECT_TRUE(Has(sent, DemoFile("SHUTTLE2.ANS")));
  // The door's end: cleared, then the reset.
  EXPECT_TRUE(sent.ends_with("\x1B[0m\x1B[2J\x1B[0m")) << testing::PrintToString(sent.substr(sent.size() - 20));
  // After the door ends, the start of the local status row has been cleared to blanks.
  EXPECT_EQ(t.sim.Video().RowText(25).substr(0, 30), std::string(30, ' '));
}

TEST(Zuvodud, StartUpFromTheDropFile) {
  Demo t;
  t.Caller({});
  std::string status, name_row;
  // Captures the status rows at tick 40, while the first screen is waiting and before the door's
  // exit clears them.
  t.sim.After(40, [&] {
    status = std::string(t.sim.Video().RowText(24));
    name_row = std::string(t.sim.Video().RowText(25));
  });
  t.sim.IdleTickLimit = 5000;
  EXPECT_EQ(t.Run(), 0);  // nobody presses Enter: the inactivity limit ends it
  // The substrings sit at fixed columns of the 80-column status rows, so a change in the layout
  // shows up here.
  EXPECT_EQ(status.substr(0, 60), " ZUVODUD 1.0  Tallowick door library demonstration  (c) 2026");
  EXPECT_EQ(status.substr(65, 14), " (ANSI)  (DOS)");
  EXPECT_EQ(name_row.substr(1, 14), "Fenchurch Dent");  // the name capitalised
  EXPECT_EQ(name_row.substr(41, 10), "38400 Baud");
  EXPECT_EQ(t.door.session.Texts[DoorText::ChatHelloText], "\r\nHello Fenchurch Dent, this is the Sysop.\r\n");
  EXPECT_EQ(t.door.session.Settings[DoorSetting::MultitaskerSupport], 1);
}

TEST(Zuvodud, AvatarPictureAndSkipping) {
  Demo avatar("2");
  // The test expects the arrow key plus Enter at the file-type prompt to bring the Avatar picture,
  // and "q" at the main menu to select option #4.
  avatar.Caller({"\r", "\r", "\x1B[C\r", "\r", "\r", "\r", "q", "\r", "\r", "\r"});
  EXPECT_EQ(avatar.Run(), 0);
  EXPECT_TRUE(Has(avatar.Sent(), DemoFile("SHUTTLE2.AVT")));
  EXPECT_TRUE(Has(avatar.Sent(), "You have selected option #4"));

  Demo skip;
  // With this answer at the file-type prompt the door must send no picture, yet it must still
  // reach the next screen.
  skip.Caller({"\r", "\r", "\x1B[K\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r"});
  EXPECT_EQ(skip.Run(), 0);
  EXPECT_FALSE(Has(skip.Sent(), "Press S to Stop"));
  EXPECT_TRUE(Has(skip.Sent(), "That was a fast display!"));
}

TEST(Zuvodud, AMissingPictureIsReportedAndTheDoorGoesOn) {
  Demo t("1", false);
  // Extra Enters cost nothing, because a key is sent only when a new prompt appears.
  t.Caller({"\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r"});
  EXPECT_EQ(t.Run(), 0);
  EXPECT_TRUE(Has(t.Sent(), "\r\n\r\nData file not found.\r\n\r\n"));
  EXPECT_TRUE(Has(t.Sent(), "That was a fast display!"));
  EXPECT_TRUE(Has(t.Sent(), "Thanks for watching"));
}

TEST(Zuvodud, AnAsciiCallerIsRefused) {
  Demo t("0");
  t.Caller({"x\r"});
  EXPECT_EQ(t.Run(), 0);
  const std::string sent = t.Sent();
  // The probe's verdict must come before the refusal, and the refusal must start with a form feed.
  size_t verdict = sent.find("Standard TTY\r\n");
  size_t refusal = sent.find("\x0CSorry, you need ANSI or AVATAR capabilities to run this door.\r\n");
  EXPECT_NE(verdict, std::string::npos);
  EXPECT_NE(refusal, std::string::npos);
  EXPECT_LT(verdict, refusal);
  EXPECT_FALSE(Has(sent, "SmartColor"));
  EXPECT_EQ(t.sim.Video().RowText(1).substr(0, 15), "Door terminated");
}

TEST(Zuvodud, TheCallerHangingUpEndsTheDoor) {
  Demo t;
  t.Caller({"\r", "\r"});
  // Dropping carrier at tick 400 must end the door with code 0 before its last screen. The local
  // screen must then show "Door terminated".
  t.sim.After(400, [&] { t.sim.Caller.Carrier = false; });
  EXPECT_EQ(t.Run(), 0);
  EXPECT_FALSE(Has(t.Sent(), "Thanks for watching"));
  EXPECT_EQ(t.sim.Video().RowText(1).substr(0, 15), "Door terminated");
}

}  // namespace
}  // namespace tallowick
