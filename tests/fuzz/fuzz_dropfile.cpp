// Feeds arbitrary file contents to the drop-file reader of every format. The
// first byte chooses the file name, and with it the format; the rest is the
// file. The reader must never read past what it was given, must close the
// file, and must report a result that agrees with what it stored.
#include <cstddef>
#include <cstdint>
#include <string>

#include "session/dropfile.h"
#include "session/text_helpers.h"
#include "support/sim_door.h"

namespace {

using namespace tallowick;

#define FUZZ_CHECK(condition)           \
  do {                                  \
    if (!(condition)) __builtin_trap(); \
  } while (0)

// One path per format, in BbsType order.
constexpr const char* kPaths[] = {
    "/bbs/dorinfo1.def", "/bbs/door.sys",    "/bbs/info.bbs",
    "/bbs/callinfo.bbs", "/bbs/sfdoors.dat", "/bbs/chain.txt",
    "/bbs/pcboard.sys",  "/bbs/dobbs.bat",   "/bbs/door32.sys",
};
constexpr size_t kPathCount = sizeof kPaths / sizeof kPaths[0];

void ReadOnce(const std::string& path, const std::string& tail, const std::string& contents) {
  SimDoor t;
  t.sim.Disk.AddFile(path, contents);
  t.sim.Tail = tail;
  DropFileResult result = ReadDropFile(t.door);
  const Session& s = t.door.session;
  FUZZ_CHECK(t.sim.Disk.OpenCount() == 0);
  FUZZ_CHECK(result != DropFileResult::Local && result != DropFileResult::NotFound);
  FUZZ_CHECK(s.BbsType == RecognizeDropFile(UpperCase(path)));
  FUZZ_CHECK(s.DropFileRead == (result == DropFileResult::Read ? 1 : 0));
  if (result != DropFileResult::Read) {
    // A file that could not be used leaves no caller text behind.
    FUZZ_CHECK(s.Caller.UserName.empty() && s.Caller.BaudText.empty());
  }
  FUZZ_CHECK(DropFileErrorLine(s, result).starts_with("ERROR: "));
}

void LoadOnce(const std::string& path, const std::string& contents) {
  SimDoor t;
  t.sim.Disk.AddFile(path, contents);
  t.sim.Tail = path;
  int code = t.RunToExit([&] { LoadDropFile(t.door); });
  // The first stage ends the program with 0 when the file cannot be used, and
  // says why on the console; otherwise it returns with the file read.
  if (code == -1) {
    FUZZ_CHECK(t.door.session.DropFileRead == 1);
  } else {
    FUZZ_CHECK(code == 0);
    FUZZ_CHECK(!t.sim.ConsoleLines.empty());
  }
  FUZZ_CHECK(t.sim.Disk.OpenCount() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string path = kPaths[data[0] % kPathCount];
  // Past the formats, the first byte also puts blanks before the name on the
  // command line, which the reader skips.
  const std::string tail = (data[0] / kPathCount) % 2 ? "  " + path : path;
  const std::string contents(reinterpret_cast<const char*>(data + 1), size - 1);
  ReadOnce(path, tail, contents);
  LoadOnce(path, contents);
  return 0;
}
