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
//   Split/Splice/CompressProcess/N
//                  a whole "brovanta-cli split|splice|compress" process on
//                  e1m4.dem grown to N blocks (50,000 and 100,000: more than
//                  the reader loads), against cp of the same file: x_cp, and
//                  the process's peak memory (peak_MB), which stays flat as
//                  the file grows
//
// Times are wall-clock (manual time). Counters: MB/s of file; peak_per_file_byte
// is the child's peak resident set over the file size (a forked child starts
// with the resident pages of this program, idle_child_MB); x_cp is the resave
// time over the mean cp time of the same run. The outputs go to a temporary
// folder that is removed at the end. Without e1m4.dem every benchmark is
// skipped.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "clipboard/copybuffer.h"
#include "clipboard/find.h"
#include "document/demo.h"
#include "document/reader.h"
#include "editing/history.h"
#include "platform/host.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kLargeBlocks = "32500";

struct TSetup {
    std::string Error;  // set when nothing can be measured; every benchmark skips with it
    std::string Demo;   // the large demo
    double Size = 0;    // its size in bytes
    fs::path TempDir;
    double IdleChildKiB = 0;
};
TSetup gSetup;
// The demos of the file-tool benchmarks, by block count.
std::map<int64_t, std::string> gToolDemos;

// All cp runs of this program, for the resave's x_cp.
double gCpSeconds = 0;
int gCpRuns = 0;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// One finished child: its wall time, peak resident set and whether it worked.
struct TRun {
    double Seconds = 0;
    long MaxRssKiB = 0;
    std::string Error;  // empty when the child succeeded
};

std::string ExitText(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "stopped";
}

// Waits for pid and fills the peak resident set of exactly that child.
int WaitChild(pid_t pid, TRun& run) {
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            run.Error = std::string("wait4: ") + std::strerror(errno);
            return -1;
        }
    run.MaxRssKiB = usage.ru_maxrss;
    return status;
}

// Runs argv (looked up in PATH) to the end, timed from spawn to reaped.
// With quiet, its standard output and error go to /dev/null.
TRun RunProcess(const std::vector<std::string>& argv, bool quiet = true) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    TRun run;
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        run.Error = "cannot start " + argv[0] + ": " + std::strerror(err);
        return run;
    }
    const int status = WaitChild(pid, run);
    run.Seconds = Seconds(t0, Clock::now());
    if (run.Error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        run.Error = argv[0] + " " + argv[1] + ": " + ExitText(status);
    return run;
}

// What the forked loader sends back.
struct TLoadReport {
    double Seconds = -1;  // below 0: ReadDemo threw
    int32_t Outcome = 0;
    int32_t Blocks = 0;
    int64_t Msgs = 0;
    double Extra = 0;  // a second time some benchmarks report
};

// Forks a child that runs body once and writes its report to the pipe; the
// child leaves with _exit, so nothing it built is torn down.
TRun RunForked(const std::function<TLoadReport()>& body, TLoadReport& report) {
    TRun run;
    int fds[2];
    if (pipe(fds) != 0) {
        run.Error = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const TLoadReport r = body();
        const bool sent = write(fds[1], &r, sizeof r) == ssize_t(sizeof r);
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        run.Error = std::string("fork: ") + std::strerror(errno);
        return run;
    }
    const ssize_t got = read(fds[0], &report, sizeof report);
    close(fds[0]);
    const int status = WaitChild(pid, run);
    if (!run.Error.empty()) return run;
    if (got != ssize_t(sizeof report)) run.Error = "the loading child sent no report (" + ExitText(status) + ")";
    return run;
}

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

// The benchmark loop shared by all three: once is one timed child.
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
    TStats s;
    for (auto _ : state) {
        const TRun r = RunProcess(argv(demo));
        if (!r.Error.empty()) {
            state.SkipWithError(r.Error.c_str());
            break;
        }
        state.SetIterationTime(r.Seconds);
        s.Add(r);
        for (const auto& e : fs::directory_iterator(gSetup.TempDir)) fs::remove(e.path());
    }
    if (s.N == 0) return;
    state.counters["MB/s"] = size / 1e6 / s.Mean();
    state.counters["x_cp"] = s.Mean() / cp.Mean();
    state.counters["peak_MB"] = double(s.PeakKiB) * 1024.0 / 1e6;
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
    TStats s;
    for (auto _ : state) {
        const TRun r = RunProcess(argv);
        if (!r.Error.empty()) {
            state.SkipWithError(r.Error.c_str());
            break;
        }
        state.SetIterationTime(r.Seconds);
        s.Add(r);
    }
    if (s.N == 0) return;
    state.counters["files_per_s"] = 100 / s.Mean();
    state.counters["peak_MB"] = double(s.PeakKiB) * 1024.0 / 1e6;
}

BENCHMARK(BM_FirstLoad)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoJsonProcess)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitProcess)->Arg(50000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpliceProcess)->Arg(50000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressProcess)->Arg(50000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPaste10k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindToEnd)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpProcess)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResaveProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

bool Older(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const auto ta = fs::last_write_time(a, ec);
    if (ec) return true;
    const auto tb = fs::last_write_time(b, ec);
    return !ec && ta < tb;
}

// e1m4.dem grown to blocks, made in the build folder when missing or older
// than its inputs; empty with error set on failure.
std::string LargeDemo(const std::string& blocks, std::string& error) {
    const fs::path source = fs::path(BRV_DEMO_DIR) / "e1m4.dem";
    const fs::path demo = fs::path(BRV_BENCH_DATA_DIR) / ("e1m4_x" + blocks + ".dem");
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        error = "no " + source.string() + " (set BRV_DEMO_DIR)";
        return {};
    }
    if (Older(demo, source) || Older(demo, BRV_MAKE_LARGE_DEMO)) {
        const fs::path part = demo.string() + ".part";
        const TRun r = RunProcess({BRV_MAKE_LARGE_DEMO, source.string(), part.string(), blocks}, false);
        if (!r.Error.empty()) {
            error = "cannot make the large demo: " + r.Error;
            return {};
        }
        fs::rename(part, demo, ec);
        if (ec) {
            error = "cannot rename " + part.string() + ": " + ec.message();
            return {};
        }
    }
    return demo.string();
}

// Finds e1m4.dem, makes the large demos when they are missing or older than
// their inputs, and the temporary folder; on failure leaves the reason in Error.
void Prepare() {
    std::error_code ec;
    const std::string demo = LargeDemo(kLargeBlocks, gSetup.Error);
    if (demo.empty()) return;
    for (int64_t n : {50000, 100000}) {
        const std::string d = LargeDemo(std::to_string(n), gSetup.Error);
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
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!gSetup.TempDir.empty()) fs::remove_all(gSetup.TempDir, ec);
    return 0;
}
