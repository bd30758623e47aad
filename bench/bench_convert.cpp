// Protocol conversion of the large demo (e1m4.dem grown to 32,500 blocks by
// make_large_demo, about 11 MB and 1.7 million messages) as whole processes:
//
//   ResaveProcess     "brovanta-cli resave IN OUT", the yardstick
//   ConvertProcess/666  "brovanta-cli convert --protocol 666 IN OUT"
//   ConvertProcess/15   the 666 file converted back to 15
//   ConvertRoundTrip  both, one after the other
//
// Times are wall-clock (manual time). x_resave is a time over the mean
// resave time of the same run; peak_MB the process's peak resident set.
// Without e1m4.dem every benchmark is skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "benchproc.h"

namespace {

using namespace benchproc;

struct TSetup {
    std::string Error;
    std::string Demo;
    fs::path TempDir;
    fs::path Wide;  // the large demo in protocol 666
    double Size = 0;
};
TSetup gSetup;
double gResaveSeconds = 0;
int gResaveRuns = 0;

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

TRun Cli(const std::vector<std::string>& args, const fs::path& out) {
    std::error_code ec;
    fs::remove(out, ec);
    std::vector<std::string> argv = {BRV_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

TRun Resave() {
    const fs::path out = gSetup.TempDir / "resave.dem";
    return Cli({"resave", gSetup.Demo, out.string()}, out);
}
TRun To666() {
    const fs::path out = gSetup.TempDir / "to666.dem";
    return Cli({"convert", "--protocol", "666", gSetup.Demo, out.string()}, out);
}
TRun To15() {
    const fs::path out = gSetup.TempDir / "to15.dem";
    return Cli({"convert", "--protocol", "15", gSetup.Wide.string(), out.string()}, out);
}

// Sets the counters; against resave when it ran (else it is timed here).
void Report(benchmark::State& state, const TStats& s) {
    if (s.N == 0) return;
    state.counters["MB/s"] = gSetup.Size / 1e6 / s.Mean();
    state.counters["peak_MB"] = double(s.PeakKiB) * 1024.0 / 1e6;
    if (gResaveRuns == 0) {
        for (int i = 0; i < 5; ++i) {
            const TRun r = Resave();
            if (!r.Error.empty()) return;
            gResaveSeconds += r.Seconds;
            ++gResaveRuns;
        }
    }
    state.counters["x_resave"] = s.Mean() / (gResaveSeconds / gResaveRuns);
}

void BM_ResaveProcess(benchmark::State& state) {
    const TStats s = Measure(state, Resave);
    gResaveSeconds += s.Total;
    gResaveRuns += int(s.N);
    Report(state, s);
}

void BM_ConvertProcess(benchmark::State& state) {
    const TStats s = Measure(state, state.range(0) == 666 ? To666 : To15);
    Report(state, s);
}

void BM_ConvertRoundTrip(benchmark::State& state) {
    const TStats s = Measure(state, [] {
        TRun a = To666();
        if (!a.Error.empty()) return a;
        const TRun b = To15();
        if (!b.Error.empty()) return b;
        a.Seconds += b.Seconds;
        a.MaxRssKiB = std::max(a.MaxRssKiB, b.MaxRssKiB);
        return a;
    });
    Report(state, s);
}

BENCHMARK(BM_ResaveProcess)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertProcess)->Arg(666)->Arg(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond);

void Prepare() {
    const std::string demo = LargeDemo(32500, gSetup.Error);
    if (demo.empty()) return;
    gSetup.Demo = demo;
    std::error_code ec;
    gSetup.Size = double(fs::file_size(demo, ec));
    std::string dir = (fs::temp_directory_path(ec) / "bench_convert_XXXXXX").string();
    if (ec || !mkdtemp(dir.data())) {
        gSetup.Error = "cannot make a temporary folder";
        return;
    }
    gSetup.TempDir = dir;
    gSetup.Wide = gSetup.TempDir / "wide666.dem";
    const TRun r = Cli({"convert", "--protocol", "666", gSetup.Demo, gSetup.Wide.string()}, gSetup.Wide);
    if (!r.Error.empty()) gSetup.Error = "cannot convert the large demo: " + r.Error;
}

}  // namespace

int main(int argc, char** argv) {
    return Main(argc, argv, Prepare, [] {
        std::error_code ec;
        if (!gSetup.TempDir.empty()) fs::remove_all(gSetup.TempDir, ec);
    });
}
