// The settings store on a large file: what the editor waits for at start
// (the store opened from its file) and at exit (one value written and the
// file flushed, which reads it again and replaces it).
//   Open/N    TSettingsStore opened on a file of N string values
//   Flush/N   the same, one value changed, then Flush
// The file holds N values in N/100 sections, as window placements and
// recent files would, with comments and a multi-line value in each section.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {

std::string MakeFile(int64_t values) {
    const fs::path path = fs::temp_directory_path() /
                          ("brv_bench_settings_" + std::to_string(getpid()) + "_" + std::to_string(values) + ".reg");
    if (fs::exists(path)) return path.string();
    std::ofstream out(path, std::ios::binary);
    out << "Windows Registry Editor Version 5.00\r\n";
    for (int64_t i = 0; i < values; ++i) {
        if (i % 100 == 0) {
            out << "\r\n; section " << i / 100 << "\r\n[HKEY_CURRENT_USER\\Software\\Brovanta\\Window" << i / 100
                << "]\r\n\"Bin\"=hex:01,02,03,\\\r\n  04,05\r\n";
        }
        out << "\"Value" << i << "\"=\"some text " << i << "\"\r\n";
    }
    return path.string();
}

void BM_Open(benchmark::State& state) {
    const std::string path = MakeFile(state.range(0));
    for (auto _ : state) {
        TSettingsStore store(path);
        benchmark::DoNotOptimize(store.ReadInteger("Window0", "Value0", 0));
    }
    state.counters["values"] = double(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Flush(benchmark::State& state) {
    const std::string path = MakeFile(state.range(0));
    int k = 0;
    for (auto _ : state) {
        TSettingsStore store(path);
        store.WriteInteger("Window0", "Top", ++k);
        store.Flush();
    }
    state.counters["values"] = double(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_Open)->Name("Open")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flush)->Name("Flush")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int64_t n : {10000, 100000, 1000000}) {
        std::error_code ec;
        fs::remove(fs::temp_directory_path() /
                       ("brv_bench_settings_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".reg"),
                   ec);
    }
    return 0;
}
