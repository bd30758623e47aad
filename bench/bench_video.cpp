// What a user waits for with brovanta-cli render: one minute of e1m4 drawn
// at 1280x720 Textured under Mesa's software OpenGL (llvmpipe, offscreen
// through EGL) and encoded by ffmpeg, as a whole process. Counters: frames
// drawn and encoded a second, and the video's seconds per second of waiting
// (x_realtime, 1 when the video is made as fast as it plays).
#include <cstdlib>

#include "benchproc.h"

namespace {

using namespace benchproc;

constexpr double kFrom = 30, kTo = 90;  // one minute of the level
constexpr int kFps = 30;

void BM_RenderProcess(benchmark::State& state) {
    const fs::path demo = fs::path(BRV_DEMO_DIR) / "e1m4.dem";
    std::error_code ec;
    if (!fs::is_regular_file(demo, ec) || !fs::is_directory(fs::path(BRV_QUAKE_DIR) / "id1", ec)) {
        state.SkipWithError("no e1m4.dem or no game data");
        return;
    }
    if (RunProcess({"sh", "-c", "command -v ffmpeg"}).Error.size()) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    const fs::path out = fs::temp_directory_path() / ("brv-bench-video-" + std::to_string(getpid()) + ".mp4");
    const std::string size = std::to_string(state.range(0)) + "x" + std::to_string(state.range(1));
    double seconds = 0;
    int runs = 0;
    for (auto _ : state) {
        const TRun r =
            RunProcess({BRV_CLI, "render", "--from", "30", "--to", "90", "--size", size, "--fps", std::to_string(kFps),
                        "--mode", "textured", "--quake-dir", BRV_QUAKE_DIR, demo.string(), out.string()});
        if (!r.Error.empty()) {
            state.SkipWithError(r.Error.c_str());
            break;
        }
        state.SetIterationTime(r.Seconds);
        seconds += r.Seconds;
        ++runs;
    }
    fs::remove(out, ec);
    if (runs == 0) return;
    const double frames = (kTo - kFrom) * kFps;
    state.counters["frames"] = frames;
    state.counters["fps"] = frames * runs / seconds;
    state.counters["x_realtime"] = (kTo - kFrom) * runs / seconds;
}

}  // namespace

BENCHMARK(BM_RenderProcess)->Args({1280, 720})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    // Mesa's software OpenGL whatever graphics the machine has
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
