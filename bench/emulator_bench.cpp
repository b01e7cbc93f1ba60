// The local screen emulator's throughput, against libvterm drawing the same
// bytes into an 80 x 25 screen in the same run.
//
// Each benchmark draws a whole picture per iteration and reports bytes per
// second. Our side is the emulator on a video buffer in memory: fed one byte
// at a time (as EmulateChar does), and on texts as SendString feeds it (12
// bytes at a time as SendFile sends, or the whole picture as one text). libvterm gets the same bytes in
// one vterm_input_write, with its screen layer on, reading bytes as 8-bit
// characters (UTF-8 off), so no side decodes more than the other.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <string>

#include "bench/corpus.h"
#include "platform/video.h"
#include "screen/emulator.h"

namespace tallowick::bench {
namespace {

constexpr size_t kPictureBytes = 300 * 1024;

const std::string& Picture(PictureKind kind, bool avatar) {
  static std::string pictures[3][2];
  std::string& picture = pictures[static_cast<int>(kind)][avatar ? 1 : 0];
  if (picture.empty()) {
    std::vector<Step> steps = MakePicture(kind, kPictureBytes);
    picture = avatar ? AsAvatar(steps) : AsAnsi(steps);
  }
  return picture;
}

void Emulate(benchmark::State& state, PictureKind kind, bool avatar) {
  const std::string& picture = Picture(kind, avatar);
  VideoBuffer video;
  Emulator screen(video);
  screen.Init(25);
  for (auto _ : state) {
    for (char c : picture) screen.Feed(static_cast<uint8_t>(c));
    benchmark::DoNotOptimize(video.At(1, 1));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(picture.size()));
  state.counters["picture_bytes"] = static_cast<double>(picture.size());
  state.counters["pictures_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The same picture fed as SendFile feeds it: texts of block bytes.
void EmulateBlocks(benchmark::State& state, PictureKind kind, bool avatar, size_t block) {
  const std::string& picture = Picture(kind, avatar);
  VideoBuffer video;
  Emulator screen(video);
  screen.Init(25);
  std::string_view all(picture);
  for (auto _ : state) {
    for (size_t at = 0; at < all.size(); at += block) screen.Feed(all.substr(at, block));
    benchmark::DoNotOptimize(video.At(1, 1));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(picture.size()));
  state.counters["picture_bytes"] = static_cast<double>(picture.size());
  state.counters["pictures_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Vterm(benchmark::State& state, PictureKind kind) {
  const std::string& picture = Picture(kind, false);
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    vterm_input_write(vt, picture.data(), picture.size());
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
    benchmark::DoNotOptimize(cell);
  }
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(picture.size()));
  state.counters["picture_bytes"] = static_cast<double>(picture.size());
  state.counters["pictures_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Register() {
  for (PictureKind kind : {PictureKind::Colour, PictureKind::Cursor, PictureKind::Plain}) {
    std::string name = KindName(kind);
    benchmark::RegisterBenchmark(("Emulate/ansi/" + name).c_str(), Emulate, kind, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Text12/ansi/" + name).c_str(), EmulateBlocks, kind, false, size_t{12})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Text/ansi/" + name).c_str(), EmulateBlocks, kind, false, size_t{1} << 30)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Vterm/ansi/" + name).c_str(), Vterm, kind)
        ->Unit(benchmark::kMillisecond);
  }
  // The Avatar path: the colour and cursor pictures in Avatar form.
  for (PictureKind kind : {PictureKind::Colour, PictureKind::Cursor}) {
    std::string name = KindName(kind);
    benchmark::RegisterBenchmark(("Emulate/avatar/" + name).c_str(), Emulate, kind, true)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace tallowick::bench

int main(int argc, char** argv) {
  tallowick::bench::Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
