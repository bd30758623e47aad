// What a user waits for with demos made to be hard, built here in code:
//
//   SceneOfSoundBlock  the 3D view's scene of one 1 MB block of 95,000
//                      sound messages, in a process that has just loaded it
//                      (the block expands in the timed call)
//   DumpFieldsNopBlock a whole "brovanta-cli dump --fields" process on one
//                      block of 1 MiB of nop messages (1,048,576 messages)
//   DumpNopBlocks      a whole "brovanta-cli dump" process on 20 such
//                      blocks (20 MiB): peak_MB stays that of a block or two
//   CompressByName/Stdin
//                      a whole "brovanta-cli compress" process on a 256 MiB
//                      demo given by name, and the same file on standard
//                      input ("-"): peak_MB is alike
//
// Output goes to /dev/null. Times are wall-clock (manual time); peak_MB is
// the child's peak resident set, which starts from that of this program
// (idle_MB: "true" run the same way). The demos are made by a child of
// their own, so that this program stays small.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "document/demobuilder.h"
#include "document/reader.h"
#include "platform/host.h"
#include "view3d/playback.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path gDir;

struct TRun {
    double Seconds = 0;
    double PeakMB = 0;
    bool Ok = false;
};

// argv run to its end with standard input from in (or /dev/null) and its
// output thrown away.
TRun Run(const std::vector<std::string>& argv, const std::string& in = "/dev/null") {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    TRun run;
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int err = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return run;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {}
    run.Seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    run.PeakMB = double(usage.ru_maxrss) * 1024.0 / 1e6;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A demo of n blocks, each one message of kind type repeated to fill 1 MiB.
std::string NopBlocks(int n) {
    const fs::path p = gDir / ("nops" + std::to_string(n) + ".dem");
    if (!fs::exists(p)) {
        TDemoBuilder b("-1");
        const TByteVec nops(size_t(1) << 20, 1);
        for (int k = 0; k < n; ++k) b.RawBlock(int32_t(nops.size()), nops);
        SaveBytes(p.string(), b.Bytes());
    }
    return p.string();
}

// A level, then blocks of a time and a 60 kB lightstyle up to about 256 MiB.
std::string LargeDemo() {
    const fs::path p = gDir / "large.dem";
    if (!fs::exists(p)) {
        TDemoBuilder b("-1");
        b.Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {"a.wav"}), msgs::SignOn(1)});
        b.Block({msgs::SignOn(2)});
        b.Block({msgs::SignOn(3)});
        const TByteVec style = msgs::LightStyle(0, std::string(60000, 'm'));
        for (int k = 0; k < 4400; ++k) b.Block({msgs::Time(float(k) / 10), style});
        SaveBytes(p.string(), b.Bytes());
    }
    return p.string();
}

double gIdleMB = 0;

void Report(benchmark::State& state, const std::vector<std::string>& argv, const std::string& in = "/dev/null") {
    double peak = 0;
    for (auto _ : state) {
        const TRun r = Run(argv, in);
        if (!r.Ok) {
            state.SkipWithError(("failed: " + argv[1]).c_str());
            return;
        }
        state.SetIterationTime(r.Seconds);
        peak = std::max(peak, r.PeakMB);
    }
    state.counters["peak_MB"] = peak;
    state.counters["idle_MB"] = gIdleMB;
}

void BM_SceneOfSoundBlock(benchmark::State& state) {
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {"a.wav", "b.wav"}), msgs::SignOn(1)});
    std::vector<TByteVec> sounds(95000, msgs::Sound(0, 8, 2, {1, 2, 3}));
    b.Block(sounds);
    const TByteVec bytes = b.Bytes();
    for (auto _ : state) {
        TDemoDocument doc;
        TNullHost host;
        ReadDemoBytes(doc, bytes.data(), bytes.size(), "sounds.dem", host);
        const auto t0 = Clock::now();
        const TBlockScene s = SceneOf(doc.Block(1));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        if (s.Events.size() != 95000) state.SkipWithError("wrong scene");
    }
    state.counters["block_MB"] = double(bytes.size()) / 1e6;
}

void BM_DumpFieldsNopBlock(benchmark::State& state) { Report(state, {BRV_CLI, "dump", "--fields", NopBlocks(1)}); }

void BM_DumpNopBlocks(benchmark::State& state) { Report(state, {BRV_CLI, "dump", NopBlocks(20)}); }

void BM_CompressByName(benchmark::State& state) {
    Report(state, {BRV_CLI, "compress", LargeDemo(), (gDir / "out.dem").string()});
}

void BM_CompressStdin(benchmark::State& state) {
    Report(state, {BRV_CLI, "compress", "-", (gDir / "out.dem").string()}, LargeDemo());
}

}  // namespace

BENCHMARK(BM_SceneOfSoundBlock)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpFieldsNopBlock)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpNopBlocks)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressByName)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressStdin)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    gDir = fs::temp_directory_path() / ("brv_bench_hostile_" + std::to_string(getpid()));
    fs::create_directories(gDir);
    const pid_t maker = fork();
    if (maker == 0) {
        NopBlocks(1);
        NopBlocks(20);
        LargeDemo();
        _exit(0);
    }
    int status = 0;
    waitpid(maker, &status, 0);
    gIdleMB = Run({"/bin/true"}).PeakMB;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(gDir, ec);
    return 0;
}
