#pragma once

// What the benchmarks share to time what a user waits for: a child process
// (another program, or a fork of this one that runs a body once and sends
// its report back through a pipe), its wall time and peak memory, and the
// large demo they run on.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

extern char** environ;

namespace benchproc {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// One finished child: its wall time, peak resident set and whether it worked.
// The peak is that of the child as the kernel counts it, which starts from
// the resident set of the process it was forked or spawned from.
struct TRun {
    double Seconds = 0;
    long MaxRssKiB = 0;
    std::string Error;  // empty when the child succeeded
};

inline std::string ExitText(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "stopped";
}

// Waits for pid and fills the peak resident set of exactly that child.
inline int WaitChild(pid_t pid, TRun& run) {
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
inline TRun RunProcess(const std::vector<std::string>& argv, bool quiet = true) {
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
        run.Error = argv[0] + (argv.size() > 1 ? " " + argv[1] : "") + ": " + ExitText(status);
    return run;
}

// Forks a child that runs body once and writes the report it returns to the
// pipe; the child leaves with _exit, so nothing it built is torn down. The
// report is a plain struct copied byte for byte.
template <class TReport, class TBody>
TRun RunForked(const TBody& body, TReport& report) {
    static_assert(std::is_trivially_copyable_v<TReport>);
    TRun run;
    int fds[2];
    if (pipe(fds) != 0) {
        run.Error = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const TReport r = body();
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
    if (got != ssize_t(sizeof report)) run.Error = "the child sent no report (" + ExitText(status) + ")";
    return run;
}

inline bool Older(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const auto ta = fs::last_write_time(a, ec);
    if (ec) return true;
    const auto tb = fs::last_write_time(b, ec);
    return !ec && ta < tb;
}

// e1m4.dem of the demo folder grown to blocks by make_large_demo, made in
// the build folder when missing or older than its inputs (make_large_demo
// replaces its output only once it is whole); empty with error set when it
// cannot be had.
inline std::string LargeDemo(int blocks, std::string& error) {
    const fs::path source = fs::path(BRV_DEMO_DIR) / "e1m4.dem";
    const std::string count = std::to_string(blocks);
    const fs::path demo = fs::path(BRV_BENCH_DATA_DIR) / ("e1m4_x" + count + ".dem");
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        error = "no " + source.string() + " (set BRV_DEMO_DIR)";
        return {};
    }
    if (Older(demo, source) || Older(demo, BRV_MAKE_LARGE_DEMO)) {
        const TRun r = RunProcess({BRV_MAKE_LARGE_DEMO, source.string(), demo.string(), count}, false);
        if (!r.Error.empty()) {
            error = "cannot make the large demo: " + r.Error;
            return {};
        }
    }
    return demo.string();
}

// The main of a benchmark program: prepare runs after the arguments were
// read, finish after the benchmarks.
template <class TPrepare, class TFinish>
int Main(int argc, char** argv, TPrepare prepare, TFinish finish) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    finish();
    return 0;
}

}  // namespace benchproc
