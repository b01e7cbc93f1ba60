#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/dos_files.h"
#include "platform/host_files.h"
#include "platform/sim_machine.h"
#include "session/fexist.h"
#include "support/sim_door.h"

namespace tallowick {
namespace {

namespace fs = std::filesystem;

TEST(WildcardMatch, DosWildcardsWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"DOOR.SYS", "door.sys", true}, {"DOOR.SYS", "door.sy", false},
      {"*.SYS", "door.sys", true},    {"*.SYS", "door.sysx", false},
      {"DOOR?.SYS", "DOOR1.SYS", true}, {"DOOR?.SYS", "DOOR.SYS", false},
      {"DORINFO*.DEF", "dorinfo1.def", true}, {"DORINFO*.DEF", "dorinfo.def", true},
      {"*.*", "README", true},        {"*", "a.b.c", true},
      {"*O*O*", "doorsys", true},     {"a*b", "aXXbYYb", true},
      {"a*b", "aXXbYY", false},       {"", "", true}, {"?", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

class MemoryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    disk.AddFile("/bbs/Node1/door.sys", "x");
    disk.AddFile("/bbs/Node1/DORINFO1.DEF", "x");
    disk.AddFile("/bbs/Node1/dorinfo2.def", "x");
    disk.AddFile("/bbs/Node1/.hidden.def", "x");
    disk.AddDirectory("/bbs/Node1/subdir.def");
    disk.AddFile("/bbs/exact/Door.Sys", "exact");
    disk.AddFile("/bbs/exact/DOOR.SYS", "upper");
  }
  MemoryFileSystem disk;
};

TEST_F(MemoryFiles, NamesThatDoNotExistExactlyAreFoundWithoutRegardToCase) {
  EXPECT_EQ(ResolvePath(disk, "/BBS/NODE1/DOOR.SYS"), "/bbs/Node1/door.sys");
  EXPECT_EQ(ResolvePath(disk, "\\BBS\\NODE1\\DOOR.SYS"), "/bbs/Node1/door.sys");
  EXPECT_EQ(ResolvePath(disk, "/bbs\\node1/Door.sys"), "/bbs/Node1/door.sys");
  EXPECT_EQ(ResolvePath(disk, "/bbs/exact/Door.Sys"), "/bbs/exact/Door.Sys");  // exact first
  EXPECT_EQ(ResolvePath(disk, "/bbs/exact/DOOR.SYS"), "/bbs/exact/DOOR.SYS");
  EXPECT_EQ(ResolvePath(disk, "/bbs/exact/door.sys"), "/bbs/exact/DOOR.SYS");  // first by name
  EXPECT_EQ(ResolvePath(disk, "/BBS/NODE2/DOOR.SYS"), std::nullopt);
  EXPECT_EQ(ResolvePath(disk, ""), std::nullopt);
  EXPECT_EQ(ResolvePath(disk, "bbs/node1/door.sys"), "bbs/Node1/door.sys");
}

TEST_F(MemoryFiles, APathForANewFileHasItsFolderFoundAndItsNameAsGiven) {
  struct Case {
    const char* dos_path;
    std::optional<std::string> path;
  } cases[] = {
      {"/BBS/NODE1/DOOR.SYS", "/bbs/Node1/door.sys"},      // there: found as ever
      {"/BBS/NODE1/SCORES.DAT", "/bbs/Node1/SCORES.DAT"},  // new: the folder found
      {"\\bbs\\node1\\Scores.Dat", "/bbs/Node1/Scores.Dat"},
      {"/BBS/NODE1/SUBDIR.DEF/X.DAT", "/bbs/Node1/subdir.def/X.DAT"},
      {"/SCORES.DAT", "/SCORES.DAT"},
      {"SCORES.DAT", "SCORES.DAT"},
      {"bbs/node1/SCORES.DAT", "bbs/Node1/SCORES.DAT"},
      {"/BBS/NODE2/SCORES.DAT", std::nullopt},      // no such folder
      {"/BBS/NODE1/DOOR.SYS/X.DAT", std::nullopt},  // a file is no folder
      {"/BBS/NODE1/", std::nullopt},
      {"/BBS/NODE1/..", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveNewPath(disk, c.dos_path), c.path) << c.dos_path;
}

TEST_F(MemoryFiles, FindFirstAndNextReportOrdinaryFilesOnly) {
  FindRecord search;
  ASSERT_TRUE(FindFirst(disk, "/BBS/NODE1/*.DEF", search));
  EXPECT_EQ(search.Path, "/bbs/Node1/DORINFO1.DEF");
  ASSERT_TRUE(FindNext(search));
  EXPECT_EQ(search.Path, "/bbs/Node1/dorinfo2.def");
  EXPECT_FALSE(FindNext(search));  // no directory, no hidden file

  EXPECT_TRUE(FindFirst(disk, "/BBS/NODE1/DOOR.SYS", search));
  EXPECT_FALSE(FindNext(search));
  EXPECT_FALSE(FindFirst(disk, "/BBS/NODE1/SUBDIR.DEF", search));  // a directory
  EXPECT_FALSE(FindFirst(disk, "/BBS/NODE1", search));
  EXPECT_FALSE(FindFirst(disk, "/BBS/NODE1/", search));
  EXPECT_FALSE(FindFirst(disk, "/BBS/NOWHERE/*.*", search));
}

TEST(FExist, OneOrdinaryFileExactly) {
  SimDoor t;
  t.sim.Disk.AddFile("/bbs/door.sys", "x");
  t.sim.Disk.AddFile("/bbs/dorinfo1.def", "x");
  t.sim.Disk.AddFile("/bbs/dorinfo2.def", "x");
  t.sim.Disk.AddDirectory("/bbs/chain.txt");
  EXPECT_EQ(FExist(t.door, "/BBS/DOOR.SYS"), 1);
  EXPECT_EQ(FExist(t.door, "/bbs/door.*"), 1);
  EXPECT_EQ(FExist(t.door, "/BBS/DORINFO?.DEF"), 0);  // two matches
  EXPECT_EQ(FExist(t.door, "/BBS/DORINFO1.DEF"), 1);
  EXPECT_EQ(FExist(t.door, "/BBS/CHAIN.TXT"), 0);  // a directory
  EXPECT_EQ(FExist(t.door, "/BBS/DOOR.SYS "), 0);  // a trailing blank is part of the name
  EXPECT_EQ(FExist(t.door, ""), 0);
}

std::vector<std::string> ReadLines(const std::string& bytes) {
  MemoryFileSystem disk;
  disk.AddFile("/f", bytes);
  TextFile file(disk.OpenRead("/f"));
  std::vector<std::string> lines;
  for (std::string line; file.ReadLine(line);) lines.push_back(line);
  return lines;
}

TEST(TextFile, LinesEndAtCrLfOrLoneLf) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\r\ntwo\nthree\r\n", {"one", "two", "three"}},  // mixed in one file
      {"one\rtwo\r\n", {"one\rtwo"}},                      // a lone CR stays
      {"one\r\ntwo", {"one", "two"}},                      // a last line without an end
      {"", {}},
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"one\r\n\x1Atwo\r\n", {"one"}},  // Ctrl-Z ends the file
      {"one\x1Atwo", {"one"}},
      {"\x1A", {}},
      {"a\r\r\n", {"a\r"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadLines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

TEST(TextFile, LineEndSplitAcrossReads) {
  // The reader takes 4096 bytes at a time: put the CR last in the first read.
  std::string first(4095, 'x');
  auto lines = ReadLines(first + "\r\nnext\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "next");
  std::string big(20000, 'y');
  EXPECT_EQ(ReadLines(big), std::vector<std::string>{big});
}

TEST(TextFile, ALongLineIsCutAndItsRestDropped) {
  MemoryFileSystem disk;
  disk.AddFile("/f", std::string(10000, 'a') + "\r\nnext\n");
  TextFile file(disk.OpenRead("/f"), 100);
  std::string line;
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, std::string(100, 'a'));
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, "next");
}

TEST(ReadRecord, ShorterOnlyAtTheEnd) {
  MemoryFileSystem disk;
  disk.AddFile("/r", std::string(200, 'r'));
  EXPECT_EQ(ReadRecord(*disk.OpenRead("/r"), 127)->size(), 127u);
  disk.AddFile("/s", std::string(100, 's'));
  EXPECT_EQ(ReadRecord(*disk.OpenRead("/s"), 127)->size(), 100u);
}

// The same services on the host's case-sensitive file system.
class HostFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tallowick-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    fs::create_directories(root / "Node1" / "Sub.Def");
    Write(root / "Node1" / "door.sys", "COM1:\r\n");
    Write(root / "Node1" / "DORINFO1.DEF", "x");
    Write(root / "Node1" / "dorinfo2.def", "x");
    Write(root / "Node1" / ".x.def", "x");
    fs::create_symlink(root / "Node1" / "door.sys", root / "Node1" / "link.sys");
  }
  void TearDown() override { fs::remove_all(root); }
  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Upper(const fs::path& path) {
    std::string s = path.string();
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
  }
  fs::path root;
  HostFileSystem host;
};

TEST_F(HostFiles, UpperCasedPathIsFoundOnTheCaseSensitiveHost) {
  std::string dos = Upper(root / "NODE1" / "DOOR.SYS");
  EXPECT_EQ(ResolvePath(host, dos), (root / "Node1" / "door.sys").string());
  auto reader = OpenShared(host, dos);
  ASSERT_NE(reader, nullptr);
  TextFile file(std::move(reader));
  std::string line;
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, "COM1:");
}

// Of several names that differ only in case, the first in name order is
// taken, whatever order the directory lists them in; among many other names.
TEST_F(HostFiles, OfNamesDifferingInCaseTheFirstByNameIsFound) {
  fs::path many = root / "Many";
  fs::create_directory(many);
  for (int i = 0; i < 300; ++i) Write(many / ("file" + std::to_string(i) + ".dat"), "x");
  for (const char* name : {"dOOR.sys", "door.SYS", "DOOR.sys", "Door.Sys", "door.sys"}) Write(many / name, name);
  EXPECT_EQ(ResolvePath(host, Upper(root) + "/MANY/DoOr.SyS"), (many / "DOOR.sys").string());
  EXPECT_EQ(ResolvePath(host, (many / "Door.Sys").string()), (many / "Door.Sys").string());  // exact first
  EXPECT_EQ(ResolvePath(host, (many / "FILE299.DAT").string()), (many / "file299.dat").string());
  EXPECT_EQ(ResolvePath(host, (many / "FILE300.DAT").string()), std::nullopt);
}

// The host's file system, counting the directory reads a lookup makes. Past
// a budget of calls it answers nothing more, so a lookup that would search
// without end fails the test instead of hanging it.
class CountingFiles : public FileSystem {
 public:
  static constexpr int kBudget = 10000;
  explicit CountingFiles(FileSystem& inner) : inner_(inner) {}
  EntryKind Kind(const std::string& path) override {
    return ++calls <= kBudget ? inner_.Kind(path) : EntryKind::Missing;
  }
  bool List(const std::string& directory, std::vector<DirEntry>& entries) override {
    ++reads;
    return ++calls <= kBudget && inner_.List(directory, entries);
  }
  std::unique_ptr<FileReader> OpenRead(const std::string& path) override {
    return inner_.OpenRead(path);
  }
  int calls = 0, reads = 0;

 private:
  FileSystem& inner_;
};

// Names that differ only in case may stand side by side (a "case twin"): the
// lookup tries each of them, backing up when a later name is missing below
// the one it took, and gives up after 64 candidates.
TEST_F(HostFiles, PathsThroughCaseTwinsAreFound) {
  fs::path bbs = root / "bbs";
  fs::create_directories(bbs / "SF");
  Write(bbs / "SF" / "other.dat", "x");  // the unrelated twin, tried first
  fs::create_directories(bbs / "sf");
  Write(bbs / "sf" / "SFDOORS.DAT", "SF");
  fs::create_directory_symlink(bbs / "sf", root / "Door");
  fs::path deep = root;  // /tmp, the folder, 37 directories and a file: 40 components
  for (int i = 0; i < 37; ++i) deep /= "level" + std::to_string(i);
  fs::create_directories(deep);
  Write(deep / "deep.dat", "x");
  // A chain of 30 levels, each with an empty D and a d that goes on: asked
  // for D at every level, each level costs two candidates. With /TMP, the
  // folder and CHAIN before them, FILE.DAT at the end is the 64th candidate,
  // END/FILE.DAT the 65th.
  fs::path chain = root / "chain";
  std::string chain_dos = Upper(chain);
  for (int level = 0; level < 30; ++level) {
    fs::create_directories(chain / "D");
    chain /= "d";
    chain_dos += "/D";
  }
  fs::create_directories(chain / "end");
  Write(chain / "file.dat", "x");
  Write(chain / "end" / "file.dat", "x");
  // A directory whose X and x both lead back to itself: every path through
  // it can be spelt 2^n ways.
  fs::create_directory(root / "loop");
  fs::create_directory_symlink(".", root / "loop" / "X");
  fs::create_directory_symlink(".", root / "loop" / "x");
  std::string loop_path = root.string() + "/loop";
  for (int i = 0; i < 30; ++i) loop_path += "/X";

  std::string twin = (bbs / "sf" / "SFDOORS.DAT").string();
  struct Case {
    const char* what;
    std::string asked;
    std::optional<std::string> found;
    int most_reads;  // directory reads (the upper-cased /TMP and its folder among them)
  } cases[] = {
      {"exact path", twin, twin, 0},
      {"exact twin taken first, then the other", Upper(root) + "/BBS/SF/SFDOORS.DAT", twin, 5},
      {"twin first by name, then the other", Upper(root) + "/BBS/Sf/SFDOORS.DAT", twin, 5},
      {"backslashes and dot-dot", Upper(root) + "\\BBS\\SF\\..\\SF\\SFDOORS.DAT",
       (bbs / "SF" / ".." / "sf" / "SFDOORS.DAT").string(), 5},
      {"through a symlink", Upper(root) + "/DOOR/sfdoors.dat",
       (root / "Door" / "SFDOORS.DAT").string(), 4},
      {"40 components", Upper(deep / "DEEP.DAT"), (deep / "deep.dat").string(), 40},
      {"missing file", Upper(root) + "/BBS/SF/MISSING.DAT", std::nullopt, 65},
      {"64 candidates", chain_dos + "/FILE.DAT", (chain / "file.dat").string(), 65},
      {"65 candidates", chain_dos + "/END/FILE.DAT", std::nullopt, 65},
      {"2^30 spellings", loop_path + "/MISSING.DAT", std::nullopt, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingFiles counting(host);
    EXPECT_EQ(ResolvePath(counting, c.asked), c.found);
    EXPECT_LE(counting.reads, c.most_reads);
    EXPECT_LE(counting.calls, CountingFiles::kBudget);
    // The drop-file reader asks whether the file exists, then opens it.
    CountingFiles finding(host);
    FindRecord search;
    EXPECT_EQ(FindFirst(finding, c.asked, search), c.found.has_value());
    EXPECT_EQ(search.Path, c.found.value_or(""));
    EXPECT_LE(finding.calls, CountingFiles::kBudget);
    CountingFiles opening(host);
    EXPECT_EQ(OpenShared(opening, c.asked) != nullptr, c.found.has_value());
    EXPECT_LE(opening.calls, CountingFiles::kBudget);
  }
}

TEST_F(HostFiles, FindFirstOnTheHost) {
  FindRecord search;
  ASSERT_TRUE(FindFirst(host, Upper(root / "NODE1" / "DORINFO?.DEF"), search));
  EXPECT_EQ(search.Path, (root / "Node1" / "DORINFO1.DEF").string());
  ASSERT_TRUE(FindNext(search));
  EXPECT_EQ(search.Path, (root / "Node1" / "dorinfo2.def").string());
  EXPECT_FALSE(FindNext(search));
  EXPECT_TRUE(FindFirst(host, Upper(root / "NODE1" / "LINK.SYS"), search));  // a link to a file
  EXPECT_FALSE(FindFirst(host, Upper(root / "NODE1" / "SUB.DEF"), search));
  EXPECT_EQ(OpenShared(host, (root / "Node1" / "Sub.Def").string()), nullptr);
}

TEST_F(HostFiles, ListTellsEachKindFollowingLinks) {
  fs::path node = root / "Node1";
  fs::create_directory_symlink(node / "Sub.Def", node / "linkdir");
  fs::create_symlink(node / "gone.sys", node / "dangling");
  ASSERT_EQ(mkfifo((node / "pipe").c_str(), 0600), 0);
  std::vector<DirEntry> entries;
  ASSERT_TRUE(host.List(node.string(), entries));
  std::map<std::string, EntryKind> kinds;
  for (const DirEntry& entry : entries) kinds[entry.Name] = entry.Kind;
  const std::map<std::string, EntryKind> expected = {
      {"door.sys", EntryKind::File},      {"DORINFO1.DEF", EntryKind::File}, {"dorinfo2.def", EntryKind::File},
      {".x.def", EntryKind::File},        {"Sub.Def", EntryKind::Directory}, {"link.sys", EntryKind::File},
      {"linkdir", EntryKind::Directory}, {"dangling", EntryKind::Other},    {"pipe", EntryKind::Other},
  };
  EXPECT_EQ(kinds, expected);
  EXPECT_FALSE(host.List((node / "door.sys").string(), entries));
}

TEST_F(HostFiles, OpenFilesAreClosedWithTheirReader) {
  auto count_fds = [] {
    int n = 0;
    for (auto& entry : fs::directory_iterator("/proc/self/fd")) (void)entry, ++n;
    return n;
  };
  int before = count_fds();
  {
    auto reader = OpenShared(host, (root / "Node1" / "door.sys").string());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(count_fds(), before + 1);
  }
  EXPECT_EQ(count_fds(), before);
}

}  // namespace
}  // namespace tallowick
