// Shared data files on the real machine: many nodes (processes of their
// own) at once on one file, and a node killed in the middle of a write.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_files.h"
#include "support/program_io.h"

namespace tallowick {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kRecord = 16;

class HostSharedData : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeFolder("/tmp"); }

  // Many nodes write thousands of times, and a disk would take seconds for
  // their flushes: those tests run in a folder in memory (tmpfs), where the
  // locks and renames work the same.
  void UseFolderInMemory() {
    std::filesystem::remove_all(dir_);
    struct stat shm;
    bool in_memory =
        stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0;
    dir_ = MakeFolder(in_memory ? "/dev/shm" : "/tmp");
  }

  static std::string MakeFolder(const std::string& base) {
    std::string tmpl = base + "/tallowick-shared-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "cannot make a folder in " << base;
    return tmpl;
  }

  void TearDown() override {
    for (pid_t pid : running_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }

  // Starts a node: the shared_scores program with these arguments.
  pid_t Start(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> argv{const_cast<char*>("shared_scores")};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(TALLOWICK_SHARED_SCORES, argv.data());
      _exit(127);
    }
    if (pid > 0) running_.insert(pid);
    return pid;
  }

  // Waits for a node to end: its exit code, or -1 when it did not end in
  // time (it is killed then) or was killed.
  int Finish(pid_t pid, int seconds = 120) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > until) return -1;  // TearDown kills it
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    running_.erase(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::set<std::string> Entries() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string dir_;
  std::set<pid_t> running_;
};

TEST_F(HostSharedData, TwoOpensInOneProgramLockAsTwoNodesDo) {
  HostFileSystem files;
  std::string problem;
  std::string path = dir_ + "/PLAYERS.DAT";
  std::unique_ptr<SharedFile> a = files.OpenSharedFile(path, problem);
  std::unique_ptr<SharedFile> b = files.OpenSharedFile(path, problem);
  ASSERT_TRUE(a && b) << problem;
  EXPECT_EQ(Entries(), (std::set<std::string>{"PLAYERS.DAT", "PLAYERS.DAT.lock"}));
  struct stat lock_file;
  ASSERT_EQ(stat((path + ".lock").c_str(), &lock_file), 0);
  EXPECT_EQ(lock_file.st_mode & 0600, 0600u);

  EXPECT_EQ(a->TryLock(1, 16, LockMode::Exclusive), LockAttempt::Had);
  EXPECT_EQ(b->TryLock(17, 16, LockMode::Exclusive), LockAttempt::Had);  // the next record
  EXPECT_EQ(b->TryLock(1, 16, LockMode::Shared), LockAttempt::Busy);     // the same record
  EXPECT_EQ(b->TryLock(0, 0, LockMode::Shared), LockAttempt::Busy);      // the whole file
  EXPECT_TRUE(a->Unlock(1, 16));
  EXPECT_EQ(b->TryLock(1, 16, LockMode::Shared), LockAttempt::Had);
  EXPECT_EQ(a->TryLock(1, 16, LockMode::Shared), LockAttempt::Had);  // readers share
  EXPECT_EQ(a->TryLock(0, 0, LockMode::Exclusive), LockAttempt::Busy);
  b.reset();  // closing drops every lock of that open
  EXPECT_EQ(a->TryLock(0, 0, LockMode::Exclusive), LockAttempt::Had);

  EXPECT_EQ(files.OpenSharedFile(dir_ + "/nowhere/X.DAT", problem), nullptr);
  EXPECT_EQ(problem, "No such file or directory");
  EXPECT_EQ(files.OpenSharedFile(dir_, problem), nullptr);
  EXPECT_FALSE(problem.empty());
}

TEST_F(HostSharedData, AReplacementKeepsTheFilesPermissionsAndGoesWhereALinkLeads) {
  std::filesystem::create_directory(dir_ + "/data");
  std::string real = dir_ + "/data/SCORES.DAT";
  std::ofstream(real) << "old";
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  std::filesystem::create_symlink(real, dir_ + "/SCORES.DAT");

  HostFileSystem files;
  std::string problem;
  std::unique_ptr<SharedFile> file = files.OpenSharedFile(dir_ + "/SCORES.DAT", problem);
  ASSERT_NE(file, nullptr) << problem;
  ASSERT_EQ(file->ReadAll(), "old");
  ASSERT_TRUE(file->Replace("new")) << file->Problem();
  EXPECT_EQ(Slurp(real), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "/SCORES.DAT"));
  struct stat st;
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The lock file is the real file's, which nodes reaching it by either name share.
  EXPECT_TRUE(std::filesystem::exists(real + ".lock"));
  std::unique_ptr<SharedFile> direct = files.OpenSharedFile(real, problem);
  ASSERT_NE(direct, nullptr) << problem;
  ASSERT_EQ(file->TryLock(0, 0, LockMode::Exclusive), LockAttempt::Had);
  EXPECT_EQ(direct->TryLock(0, 0, LockMode::Shared), LockAttempt::Busy);
}

// The records of a file, each exactly kRecord bytes; false when it is not a
// whole number of them.
bool Records(const std::string& data, std::vector<std::string>& records) {
  if (data.size() % kRecord != 0) return false;
  for (size_t at = 0; at < data.size(); at += kRecord) records.push_back(data.substr(at, kRecord));
  return true;
}

TEST_F(HostSharedData, EightNodesAddingFiveHundredScoresEachLoseNone) {
  constexpr int kNodes = 8, kScores = 500;
  UseFolderInMemory();
  std::string path = dir_ + "/SCORES.DAT";
  std::vector<pid_t> nodes;
  for (int node = 0; node < kNodes; ++node) {
    nodes.push_back(Start({"add", path, std::to_string(node), std::to_string(kScores)}));
    ASSERT_GT(nodes.back(), 0);
  }
  for (pid_t pid : nodes) EXPECT_EQ(Finish(pid), 0);

  std::vector<std::string> records;
  ASSERT_TRUE(Records(Slurp(path), records));
  ASSERT_EQ(records.size(), size_t{kNodes * kScores});
  // Every score is there once, well formed, and each node's in the order it
  // added them.
  std::map<int, int> next;  // by node: the score expected next
  for (const std::string& record : records) {
    int node = -1, seq = -1;
    ASSERT_EQ(std::sscanf(record.c_str(), "N%3d S%9d", &node, &seq), 2) << record;
    char expected[kRecord + 1];
    std::snprintf(expected, sizeof expected, "N%03d S%09d\n", node, seq);
    ASSERT_EQ(record, expected);
    ASSERT_TRUE(node >= 0 && node < kNodes) << record;
    EXPECT_EQ(seq, next[node]) << record;
    next[node] = seq + 1;
  }
  for (int node = 0; node < kNodes; ++node) EXPECT_EQ(next[node], kScores) << node;
  // Every temporary file was renamed over the data: only it and its lock
  // file are left.
  EXPECT_EQ(Entries(), (std::set<std::string>{"SCORES.DAT", "SCORES.DAT.lock"}));
}

TEST_F(HostSharedData, NodesWritingTheirOwnRecordsAtOnceLoseNoneOfEachOthersChanges) {
  constexpr int kNodes = 4, kCounts = 100;
  UseFolderInMemory();
  std::string path = dir_ + "/COUNTERS.DAT";
  std::vector<pid_t> nodes;
  for (int node = 0; node < kNodes; ++node) {
    nodes.push_back(Start({"count", path, std::to_string(node), std::to_string(kCounts)}));
    ASSERT_GT(nodes.back(), 0);
  }
  for (pid_t pid : nodes) EXPECT_EQ(Finish(pid), 0);

  std::vector<std::string> records;
  ASSERT_TRUE(Records(Slurp(path), records));
  ASSERT_EQ(records.size(), size_t{kNodes});
  for (int node = 0; node < kNodes; ++node) {
    char expected[kRecord + 1];
    std::snprintf(expected, sizeof expected, "C%03d %010d\n", node, kCounts);
    EXPECT_EQ(records[node], expected);
  }
}

// The generation of a file the churning node wrote: every record the same
// "G<generation>" line; false when the file is anything else.
bool OneGeneration(const std::string& data, size_t count, unsigned long long& generation) {
  std::vector<std::string> records;
  if (!Records(data, records) || records.size() != count) return false;
  if (std::sscanf(records[0].c_str(), "G%14llu", &generation) != 1) return false;
  char expected[kRecord + 1];
  std::snprintf(expected, sizeof expected, "G%014llu\n", generation);
  for (const std::string& record : records) {
    if (record != expected) return false;
  }
  return true;
}

TEST_F(HostSharedData, ANodeKilledWhileWritingLeavesTheFileWholeAndItsLockFree) {
  constexpr size_t kRecords = 131072;  // 2 MB: a write takes a while
  std::string path = dir_ + "/WORLD.DAT";
  HostFileSystem files;
  std::string problem;
  std::unique_ptr<SharedFile> ours = files.OpenSharedFile(path, problem);
  ASSERT_NE(ours, nullptr) << problem;
  // Generation 0, written as any node writes.
  std::string first;
  for (size_t i = 0; i < kRecords; ++i) first += "G00000000000000\n";
  ASSERT_EQ(ours->TryLock(0, 0, LockMode::Exclusive), LockAttempt::Had);
  ASSERT_TRUE(ours->Replace(first)) << ours->Problem();
  ASSERT_TRUE(ours->Unlock(0, 0));

  unsigned long long generation = 0;
  for (int round = 0; round < 3; ++round) {
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    pid_t pid = Start({"churn", path, std::to_string(kRecords)});
    ASSERT_GT(pid, 0);
    // Once the node has replaced the file at least once (a new file stands
    // under the name), it is caught while a temporary file of its stands
    // beside the data: in the middle of its next write.
    std::string prefix = ".WORLD.DAT." + std::to_string(pid) + ".";
    bool replaced = false, writing = false;
    for (auto until = Clock::now() + std::chrono::seconds(30); !writing && Clock::now() < until;) {
      struct stat now;
      if (!replaced) replaced = stat(path.c_str(), &now) == 0 && now.st_ino != before.st_ino;
      if (replaced) {
        for (const std::string& name : Entries()) writing = writing || name.starts_with(prefix);
      }
      if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(writing) << "round " << round;
    EXPECT_EQ(ours->TryLock(0, 0, LockMode::Exclusive), LockAttempt::Busy) << "round " << round;
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    running_.erase(pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The kernel released the dead node's lock.
    EXPECT_EQ(ours->TryLock(0, 0, LockMode::Exclusive), LockAttempt::Had) << "round " << round;
    EXPECT_TRUE(ours->Unlock(0, 0));
    // The file holds one whole generation: one the node finished writing,
    // later than the last round's.
    unsigned long long now = 0;
    std::optional<std::string> data = ours->ReadAll();
    ASSERT_TRUE(data) << ours->Problem();
    ASSERT_TRUE(OneGeneration(*data, kRecords, now)) << "round " << round << ": a torn file";
    EXPECT_GT(now, generation) << "round " << round;
    generation = now;
    // All the dead node left is its hidden temporary file, which the next
    // round does not need.
    for (const std::string& name : Entries()) {
      if (name == "WORLD.DAT" || name == "WORLD.DAT.lock") continue;
      EXPECT_TRUE(name.starts_with(prefix) && name.ends_with(".tmp")) << name;
      std::filesystem::remove(dir_ + "/" + name);
    }
  }
}

}  // namespace
}  // namespace tallowick
