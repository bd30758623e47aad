// What a user waits for with a large demo: e1m4.dem grown to 32,500 blocks by
// make_large_demo (about 11 MB, 1.7 million messages), generated into the
// build folder on the first run.
//
//   FirstLoad      ReadDemo in a freshly forked process that has never loaded
//                  a demo (no message slabs left over from an earlier load);
//                  the child times the call and reports through a pipe
//   CpProcess      a whole "cp IN OUT" process, the floor for a resave
//   ResaveProcess  a whole "brovanta-cli resave IN OUT" process
//   CopyPaste10k   in a fresh process that has just loaded the demo: Copy of
//                  10,000 selected blocks and their Paste further on, as one
//                  timed command pair (undo_ms: the Undo of that paste)
//   FindToEnd      in a fresh process that has just loaded the demo: a Find
//                  whose text no caption holds, so it runs through every
//                  message to the end
//   InfoJsonProcess/J
//                  "brovanta-cli info --json" over 100 links to e1m3.dem, read
//                  with J jobs at once (0: one per core) against one at a time
//   DumpSourceProcess/F, BuildProcess/F
//                  a whole "brovanta-cli dump --source" process writing the
//                  text (F 0) or JSON lines (F 1) of the large demo to a file,
//                  and a whole "brovanta-cli build" process reading it back,
//                  against resave of the same demo: x_resave
//   Split/Splice/CompressProcess/N
//                  a whole "brovanta-cli split|splice|compress" process on
//                  e1m4.dem grown to N blocks (50,000 and 100,000: more than
//                  the reader loads), against cp of the same file: x_cp, and
//                  the process's peak memory (peak_MB), which stays flat as
//                  the file grows
//   CheckProcess/K a whole "brovanta-cli check" process on e1m4.dem spliced
//                  with itself K times (6: 50,566 blocks; 12: 101,128), which
//                  plays to its end, so every message is walked
//
// Times are wall-clock (manual time). Counters: MB/s of file; peak_per_file_byte
// is the child's peak resident set over the file size (a forked child starts
// with the resident pages of this program, idle_child_MB); peak_MB of a
// whole process counts from the peak of this program (idle_spawn_MB, the
// peak of "true" started the same way); x_cp is the resave
// time over the mean cp time of the same run. The outputs go to a temporary
// folder that is removed at the end. Without e1m4.dem every benchmark is
// skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "benchproc.h"
#include "clipboard/copybuffer.h"
#include "document/demo.h"
#include "document/history.h"
#include "document/reader.h"
#include "platform/host.h"
#include "search/find.h"

namespace {

using namespace benchproc;

constexpr int kLargeBlocks = 32500;

struct TSetup {
    std::string Error;  // set when nothing can be measured; every benchmark skips with it
    std::string Demo;   // the large demo
    double Size = 0;    // its size in bytes
    fs::path TempDir;
    double IdleChildKiB = 0;
    double IdleSpawnKiB = 0;
};
TSetup gSetup;
// The demos of the file-tool benchmarks, by block count.
std::map<int64_t, std::string> gToolDemos;

// All cp runs of this program, for the resave's x_cp.
double gCpSeconds = 0;
int gCpRuns = 0;

// What the forked loader sends back.
struct TLoadReport {
    double Seconds = -1;  // below 0: ReadDemo threw
    int32_t Outcome = 0;
    int32_t Blocks = 0;
    int64_t Msgs = 0;
    double Extra = 0;  // a second time some benchmarks report
};

TLoadReport LoadOnce() {
    TLoadReport r;
    try {
        auto* doc = new TDemoDocument;  // left to the exit
        TNullHost host;
        const auto t0 = Clock::now();
        const TReadResult res = ReadDemo(*doc, gSetup.Demo, host);
        r.Seconds = Seconds(t0, Clock::now());
        r.Outcome = int32_t(res.Outcome);
        r.Blocks = res.Blocks;
        r.Msgs = res.Msgs;
    } catch (const std::exception&) {
        r.Seconds = -1;
    }
    return r;
}

// Loads the large demo in the child, then times command on it.
TLoadReport CommandOnce(const std::function<double(TDemoDocument&)>& command) {
    TLoadReport r;
    try {
        auto* doc = new TDemoDocument;  // left to the exit
        TNullHost host;
        const TReadResult res = ReadDemo(*doc, gSetup.Demo, host);
        r.Outcome = int32_t(res.Outcome);
        r.Blocks = res.Blocks;
        r.Msgs = res.Msgs;
        const auto t0 = Clock::now();
        r.Extra = command(*doc);
        r.Seconds = Seconds(t0, Clock::now());
    } catch (const std::exception&) {
        r.Seconds = -1;
    }
    return r;
}

// Per-iteration results of one benchmark run.
struct TStats {
    double Total = 0;
    long PeakKiB = 0;
    int64_t N = 0;
    void Add(const TRun& r) {
        Total += r.Seconds;
        PeakKiB = std::max(PeakKiB, r.MaxRssKiB);
        ++N;
    }
    double Mean() const { return N ? Total / double(N) : 0; }
};

// The benchmark loop of them all: once is one timed child.
TStats Measure(benchmark::State& state, const std::function<TRun()>& once) {
    TStats stats;
    if (!gSetup.Error.empty()) {
        state.SkipWithError(gSetup.Error.c_str());
        return stats;
    }
    for (auto _ : state) {
        const TRun r = once();
        if (!r.Error.empty()) {
            state.SkipWithError(r.Error.c_str());
            break;
        }
        state.SetIterationTime(r.Seconds);
        stats.Add(r);
    }
    return stats;
}

void SetFileCounters(benchmark::State& state, const TStats& s) {
    if (s.N == 0) return;
    state.counters["MB/s"] = gSetup.Size / 1e6 / s.Mean();
    state.counters["peak_per_file_byte"] = double(s.PeakKiB) * 1024.0 / gSetup.Size;
}

void BM_FirstLoad(benchmark::State& state) {
    TLoadReport report;
    const TStats s = Measure(state, [&] {
        TRun r = RunForked(LoadOnce, report);
        if (r.Error.empty() && report.Seconds < 0) r.Error = "ReadDemo failed on " + gSetup.Demo;
        else if (r.Error.empty() && report.Outcome != int32_t(TReadOutcome::Complete))
            r.Error = "ReadDemo stopped early on " + gSetup.Demo;
        r.Seconds = report.Seconds;
        return r;
    });
    SetFileCounters(state, s);
    if (s.N == 0) return;
    state.counters["blocks"] = report.Blocks;
    state.counters["msgs"] = double(report.Msgs);
    state.counters["idle_child_MB"] = gSetup.IdleChildKiB * 1024.0 / 1e6;
}

// One process writing the large demo to a fresh file in the temporary folder.
TRun RunToFresh(const std::vector<std::string>& argv, const fs::path& out) {
    std::error_code ec;
    fs::remove(out, ec);
    return RunProcess(argv);
}

TRun RunCp() {
    const fs::path out = gSetup.TempDir / "cp.dem";
    return RunToFresh({"cp", gSetup.Demo, out.string()}, out);
}

void BM_CpProcess(benchmark::State& state) {
    const TStats s = Measure(state, RunCp);
    gCpSeconds += s.Total;
    gCpRuns += int(s.N);
    SetFileCounters(state, s);
}

void BM_ResaveProcess(benchmark::State& state) {
    const fs::path out = gSetup.TempDir / "resave.dem";
    const TStats s = Measure(state, [&] { return RunToFresh({BRV_CLI, "resave", gSetup.Demo, out.string()}, out); });
    SetFileCounters(state, s);
    if (s.N == 0) return;
    // cp was filtered out of this run: time it here
    if (gCpRuns == 0) {
        TStats cp;
        for (int i = 0; i < 5; ++i) {
            const TRun r = RunCp();
            if (!r.Error.empty()) break;
            cp.Add(r);
        }
        gCpSeconds = cp.Total;
        gCpRuns = int(cp.N);
    }
    if (gCpRuns > 0) state.counters["x_cp"] = s.Mean() / (gCpSeconds / gCpRuns);
}

// A command timed in a child that has just loaded the demo; the child's
// Extra goes into the named counter (in ms) when there is one.
void MeasureCommand(benchmark::State& state, const std::function<double(TDemoDocument&)>& command,
                    const char* extra = nullptr) {
    TLoadReport report;
    double extraTotal = 0;
    const TStats s = Measure(state, [&] {
        TRun r = RunForked([&] { return CommandOnce(command); }, report);
        if (r.Error.empty() && report.Seconds < 0) r.Error = "the command failed on " + gSetup.Demo;
        r.Seconds = report.Seconds;
        extraTotal += report.Extra;
        return r;
    });
    if (s.N == 0) return;
    state.counters["blocks"] = report.Blocks;
    if (extra) state.counters[extra] = extraTotal / double(s.N) * 1e3;
}

void BM_CopyPaste10k(benchmark::State& state) {
    MeasureCommand(
        state,
        [](TDemoDocument& doc) {
            TCopyBuffer buffer;
            TUndoHistory history;
            doc.SetCurrent(1000);
            doc.SelectRange(1000, 10999, true);
            if (CopyBlocks(doc, buffer) != 10000) throw std::runtime_error("copy");
            TPasteOptions o;
            o.Pos = 20000;
            if (DoPaste(doc, history, buffer, o) != TPasteResult::Pasted) throw std::runtime_error("paste");
            // the undo is timed apart: Extra
            const auto t0 = Clock::now();
            history.Undo(doc);
            return Seconds(t0, Clock::now());
        },
        "undo_ms");
}

void BM_FindToEnd(benchmark::State& state) {
    MeasureCommand(state, [](TDemoDocument& doc) {
        if (FindNext(doc, "no caption holds this")) throw std::runtime_error("found");
        return 0.0;
    });
}

// A whole brovanta-cli process running a file tool on the demo of
// state.range(0) blocks, against cp of that file.
void MeasureTool(benchmark::State& state, const std::function<std::vector<std::string>(const std::string&)>& argv) {
    if (!gSetup.Error.empty()) {
        state.SkipWithError(gSetup.Error.c_str());
        return;
    }
    const std::string demo = gToolDemos[state.range(0)];
    const double size = double(fs::file_size(demo));
    TStats cp;
    for (int k = 0; k < 3; ++k) {
        const fs::path out = gSetup.TempDir / "cp.dem";
        cp.Add(RunToFresh({"cp", demo, out.string()}, out));
    }
    const TStats s = Measure(state, [&] {
        const TRun r = RunProcess(argv(demo));
        for (const auto& e : fs::directory_iterator(gSetup.TempDir)) fs::remove_all(e.path());
        return r;
    });
    if (s.N == 0) return;
    state.counters["MB/s"] = size / 1e6 / s.Mean();
    state.counters["x_cp"] = s.Mean() / cp.Mean();
    state.counters["peak_MB"] = double(s.PeakKiB) * 1024.0 / 1e6;
    state.counters["idle_spawn_MB"] = gSetup.IdleSpawnKiB * 1024.0 / 1e6;
    state.counters["file_MB"] = size / 1e6;
}

void BM_SplitProcess(benchmark::State& state) {
    MeasureTool(state, [](const std::string& demo) {
        // The pieces go to the temporary folder: split a link to the demo there.
        const fs::path link = gSetup.TempDir / "large.dem";
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(demo, link, ec);
        return std::vector<std::string>{BRV_CLI, "split", link.string()};
    });
}

void BM_SpliceProcess(benchmark::State& state) {
    MeasureTool(state, [](const std::string& demo) {
        return std::vector<std::string>{BRV_CLI, "splice", (gSetup.TempDir / "spliced.dem").string(), demo, demo};
    });
}

void BM_CompressProcess(benchmark::State& state) {
    MeasureTool(state, [](const std::string& demo) {
        return std::vector<std::string>{BRV_CLI, "compress", demo, (gSetup.TempDir / "short.dem").string()};
    });
}

// check walks every message of a demo that plays to its end: e1m4.dem
// spliced with itself range(0) times (6: 50,566 blocks, 12: 101,128), made
// once beside the large demos.
void BM_CheckProcess(benchmark::State& state) {
    const int64_t copies = state.range(0);
    if (gSetup.Error.empty() && !gToolDemos.count(copies)) {
        const fs::path out =
            fs::path(gToolDemos.begin()->second).parent_path() / ("e1m4-spliced-" + std::to_string(copies) + ".dem");
        std::error_code ec;
        if (!fs::exists(out, ec)) {
            std::vector<std::string> argv = {BRV_CLI, "splice", out.string()};
            for (int64_t k = 0; k < copies; ++k) argv.push_back((fs::path(BRV_DEMO_DIR) / "e1m4.dem").string());
            const TRun r = RunProcess(argv);
            if (!r.Error.empty()) {
                state.SkipWithError(r.Error.c_str());
                return;
            }
        }
        gToolDemos[copies] = out.string();
    }
    MeasureTool(state, [](const std::string& demo) { return std::vector<std::string>{BRV_CLI, "check", demo}; });
}

void BM_InfoJsonProcess(benchmark::State& state) {
    const fs::path source = fs::path(BRV_DEMO_DIR) / "e1m3.dem";
    if (!gSetup.Error.empty() || !fs::exists(source)) {
        state.SkipWithError("no real demos");
        return;
    }
    const fs::path dir = gSetup.TempDir / "many";
    fs::create_directories(dir);
    std::vector<std::string> argv = {BRV_CLI, "info", "--json"};
    if (state.range(0) > 0) {
        argv.push_back("--jobs");
        argv.push_back(std::to_string(state.range(0)));
    }
    for (int k = 0; k < 100; ++k) {
        std::string name = "d";  // (not "d" + ...: GCC 12 warns wrongly about that form)
        name += std::to_string(k);
        name += ".dem";
        const fs::path link = dir / name;
        std::error_code ec;
        if (!fs::exists(link)) fs::create_symlink(source, link, ec);
        argv.push_back(link.string());
    }
    const TStats s = Measure(state, [&] { return RunProcess(argv); });
    if (s.N == 0) return;
    state.counters["files_per_s"] = 100 / s.Mean();
    state.counters["peak_MB"] = double(s.PeakKiB) * 1024.0 / 1e6;
    state.counters["idle_spawn_MB"] = gSetup.IdleSpawnKiB * 1024.0 / 1e6;
}

// The mean of a few resaves of the large demo, for x_resave.
double ResaveMean() {
    static double mean = -1;
    if (mean >= 0) return mean;
    const fs::path out = gSetup.TempDir / "resave-ref.dem";
    TStats s;
    for (int i = 0; i < 3; ++i) {
        const TRun r = RunToFresh({BRV_CLI, "resave", gSetup.Demo, out.string()}, out);
        if (!r.Error.empty()) break;
        s.Add(r);
    }
    mean = s.Mean();
    return mean;
}

fs::path SourcePath(int64_t json) { return gSetup.TempDir / (json ? "large.jsonl" : "large.txt"); }

TRun DumpSource(int64_t json) {
    const fs::path out = SourcePath(json);
    // The shell only points standard output at the file.
    return RunToFresh({"/bin/sh", "-c", "exec \"$0\" dump --source $1 \"$2\" > \"$3\"", BRV_CLI, json ? "--json" : "",
                       gSetup.Demo, out.string()},
                      out);
}

void SetSourceCounters(benchmark::State& state, const TStats& s, const fs::path& text) {
    if (s.N == 0) return;
    std::error_code ec;
    state.counters["text_MB"] = double(fs::file_size(text, ec)) / 1e6;
    state.counters["peak_MB"] = double(s.PeakKiB) * 1024.0 / 1e6;
    if (const double r = ResaveMean(); r > 0) state.counters["x_resave"] = s.Mean() / r;
}

void BM_DumpSourceProcess(benchmark::State& state) {
    const TStats s = Measure(state, [&] { return DumpSource(state.range(0)); });
    SetSourceCounters(state, s, SourcePath(state.range(0)));
}

void BM_BuildProcess(benchmark::State& state) {
    const fs::path text = SourcePath(state.range(0)), out = gSetup.TempDir / "built.dem";
    if (gSetup.Error.empty() && !fs::exists(text)) {
        const TRun r = DumpSource(state.range(0));
        if (!r.Error.empty()) {
            state.SkipWithError(r.Error.c_str());
            return;
        }
    }
    const TStats s = Measure(state, [&] { return RunToFresh({BRV_CLI, "build", text.string(), out.string()}, out); });
    SetSourceCounters(state, s, text);
}

BENCHMARK(BM_FirstLoad)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoJsonProcess)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitProcess)->Arg(50000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpliceProcess)->Arg(50000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressProcess)->Arg(50000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckProcess)->Arg(6)->Arg(12)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPaste10k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindToEnd)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpProcess)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResaveProcess)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpSourceProcess)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildProcess)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Finds e1m4.dem, makes the large demos when they are missing or older than
// their inputs, and the temporary folder; on failure leaves the reason in Error.
void Prepare() {
    std::error_code ec;
    const std::string demo = LargeDemo(kLargeBlocks, gSetup.Error);
    if (demo.empty()) return;
    for (int64_t n : {50000, 100000}) {
        const std::string d = LargeDemo(int(n), gSetup.Error);
        if (d.empty()) return;
        gToolDemos[n] = d;
    }
    gSetup.Demo = demo;
    gSetup.Size = double(fs::file_size(demo, ec));

    std::string dir = (fs::temp_directory_path(ec) / "bench_open_XXXXXX").string();
    if (ec || !mkdtemp(dir.data())) {
        gSetup.Error = "cannot make a temporary folder";
        return;
    }
    gSetup.TempDir = dir;

    TLoadReport idle;
    gSetup.IdleChildKiB = double(RunForked([] { return TLoadReport{0, 0, 0, 0}; }, idle).MaxRssKiB);
    gSetup.IdleSpawnKiB = double(RunProcess({"true"}).MaxRssKiB);
}

}  // namespace

int main(int argc, char** argv) {
    return Main(argc, argv, Prepare, [] {
        std::error_code ec;
        if (!gSetup.TempDir.empty()) fs::remove_all(gSetup.TempDir, ec);
    });
}
