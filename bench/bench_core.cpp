// Load and save speed of the core, and the memory a loaded demo takes.
//
// Files: a generated demo of 32,500 blocks (the most a document holds, less
// one) and, when the folder of real demos is there, e1m4.dem. For each:
//   RawRead       ReadWholeFile alone: the floor that loading is held to
//   ReadDemo      open, read and parse into a fresh document (its
//                 destruction is not timed)
//   ReadDemoBytes parsing alone, from bytes already in memory
//   CloseDemo     releasing a loaded document
//   WriteDemoBytes / WriteDemo   the file image, and the same saved to disk
// Counters: x_raw is the ReadDemo time over the RawRead time; peak_B/B is
// the most heap a load holds at once over the file size, kept_B/B what the
// loaded document keeps. A summary table follows the usual output.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#elif defined(_WIN32)
#include <malloc.h>
#elif defined(__APPLE__)
#include <malloc/malloc.h>
#endif

#include "document/demobuilder.h"
#include "document/reader.h"
#include "document/writer.h"
#include "platform/fileio.h"
#include "platform/host.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Heap accounting. Every allocation of the program goes through the operators
// below; while gCounting is set they add up the live bytes as the allocator
// reports them and keep the highest value. Only the main thread counts, and
// only outside the timed loops, so the timings do not pay for it.

namespace {

bool gCounting = false;
long long gLive = 0;
long long gPeak = 0;

size_t UsableSize(void* p) {
#if defined(__GLIBC__)
    return malloc_usable_size(p);
#elif defined(_WIN32)
    return _msize(p);
#elif defined(__APPLE__)
    return malloc_size(p);
#else
    (void)p;
    return 0;
#endif
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* CountedAlloc(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) return nullptr;
    if (gCounting) {
        gLive += (long long)UsableSize(p);
        if (gLive > gPeak) gPeak = gLive;
    }
    return p;
}

void CountedFree(void* p) {
    if (!p) return;
    if (gCounting) gLive -= (long long)UsableSize(p);
    std::free(p);
}

}  // namespace

void* operator new(size_t n) {
    if (void* p = CountedAlloc(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    if (void* p = CountedAlloc(n)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct TMemory {
    double PeakPerByte = 0;
    double KeptPerByte = 0;
};

// One file under test and what its benchmarks found (the last run of each
// benchmark is the one Google Benchmark reports).
struct TSubject {
    std::string Label;
    std::string Path;
    bool Temporary = false;
    size_t Size = 0;
    TMemory Memory;
    std::map<std::string, double> SecondsPerIter;
    double RatioToRaw = 0;
};

std::vector<std::unique_ptr<TSubject>> gSubjects;
std::string gWritePath;

// Messages come from slabs that outlive their document and serve the next
// one, so a load only shows its full cost while no document has been
// released yet: every file is measured before any of them is freed.
void MeasureLoadMemory() {
    TNullHost host;
    std::vector<std::unique_ptr<TDemoDocument>> docs;
    for (auto& s : gSubjects) {
        auto doc = std::make_unique<TDemoDocument>();
        gLive = 0;
        gPeak = 0;
        gCounting = true;
        ReadDemo(*doc, s->Path, host);
        const long long kept = gLive;
        const long long peak = gPeak;
        gCounting = false;
        s->Memory.PeakPerByte = double(peak) / double(s->Size);
        s->Memory.KeptPerByte = double(kept) / double(s->Size);
        docs.push_back(std::move(doc));
    }
}

void SetCommon(benchmark::State& state, TSubject& s, const char* kind, double total, size_t bytesPerIter) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesPerIter));
    // the last run of a benchmark is the one reported, and the one kept here
    if (state.iterations() > 0) s.SecondsPerIter[kind] = total / double(state.iterations());
}

void BM_RawRead(benchmark::State& state, TSubject* s) {
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::vector<uint8_t> bytes = ReadWholeFile(s->Path);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(bytes.data());
        state.SetIterationTime(Seconds(t0, t1));
        total += Seconds(t0, t1);
    }
    SetCommon(state, *s, "RawRead", total, s->Size);
}

// The raw read time that ReadDemo is compared with: the RawRead result when
// that benchmark ran, otherwise a quick measurement of the same.
double RawReadSeconds(TSubject& s) {
    auto it = s.SecondsPerIter.find("RawRead");
    if (it != s.SecondsPerIter.end()) return it->second;
    const int n = 50;
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(ReadWholeFile(s.Path).data());
    return Seconds(t0, Clock::now()) / n;
}

void BM_ReadDemo(benchmark::State& state, TSubject* s) {
    TNullHost host;
    const double raw = RawReadSeconds(*s);
    double total = 0;
    for (auto _ : state) {
        auto doc = std::make_unique<TDemoDocument>();
        auto t0 = Clock::now();
        TReadResult r = ReadDemo(*doc, s->Path, host);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(r);
        state.SetIterationTime(Seconds(t0, t1));
        total += Seconds(t0, t1);
    }
    SetCommon(state, *s, "ReadDemo", total, s->Size);
    if (state.iterations() > 0 && raw > 0) s->RatioToRaw = total / double(state.iterations()) / raw;
    state.counters["x_raw"] = s->RatioToRaw;
    state.counters["peak_B/B"] = s->Memory.PeakPerByte;
    state.counters["kept_B/B"] = s->Memory.KeptPerByte;
}

void BM_CloseDemo(benchmark::State& state, TSubject* s) {
    TNullHost host;
    double total = 0;
    for (auto _ : state) {
        auto doc = std::make_unique<TDemoDocument>();
        ReadDemo(*doc, s->Path, host);
        auto t0 = Clock::now();
        doc.reset();
        auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        total += Seconds(t0, t1);
    }
    SetCommon(state, *s, "CloseDemo", total, s->Size);
}

void BM_ReadDemoBytes(benchmark::State& state, TSubject* s) {
    TNullHost host;
    const std::vector<uint8_t> bytes = ReadWholeFile(s->Path);
    double total = 0;
    for (auto _ : state) {
        auto doc = std::make_unique<TDemoDocument>();
        auto t0 = Clock::now();
        TReadResult r = ReadDemoBytes(*doc, bytes.data(), bytes.size(), s->Label, host);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(r);
        state.SetIterationTime(Seconds(t0, t1));
        total += Seconds(t0, t1);
    }
    SetCommon(state, *s, "ReadDemoBytes", total, s->Size);
}

void BM_WriteDemoBytes(benchmark::State& state, TSubject* s) {
    TNullHost host;
    TDemoDocument doc;
    ReadDemo(doc, s->Path, host);
    size_t outSize = 0;
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::vector<uint8_t> out = WriteDemoBytes(doc, host);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(out.data());
        outSize = out.size();
        state.SetIterationTime(Seconds(t0, t1));
        total += Seconds(t0, t1);
    }
    SetCommon(state, *s, "WriteDemoBytes", total, outSize);
}

void BM_WriteDemo(benchmark::State& state, TSubject* s) {
    TNullHost host;
    TDemoDocument doc;
    ReadDemo(doc, s->Path, host);
    const size_t outSize = WriteDemoBytes(doc, host).size();
    double total = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        WriteDemo(doc, gWritePath, host);
        auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        total += Seconds(t0, t1);
    }
    SetCommon(state, *s, "WriteDemo", total, outSize);
}

void Register(TSubject* s) {
    using Fn = void (*)(benchmark::State&, TSubject*);
    const std::pair<const char*, Fn> kinds[] = {
        {"RawRead", BM_RawRead},
        {"ReadDemo", BM_ReadDemo},
        {"ReadDemoBytes", BM_ReadDemoBytes},
        {"CloseDemo", BM_CloseDemo},
        {"WriteDemoBytes", BM_WriteDemoBytes},
        {"WriteDemo", BM_WriteDemo},
    };
    for (const auto& [name, fn] : kinds) {
        std::string full = std::string(name) + "/" + s->Label;
        benchmark::RegisterBenchmark(full.c_str(), fn, s)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
}

double MBps(const TSubject& s, const std::string& bench, size_t bytes) {
    auto it = s.SecondsPerIter.find(bench);
    if (it == s.SecondsPerIter.end() || it->second <= 0) return 0;
    return double(bytes) / it->second / 1e6;
}

void PrintSummary() {
    std::printf(
        "\nSummary: MB/s are 10^6 bytes of file per second; x raw = ReadDemo time / raw read time;\n"
        "parse = ReadDemoBytes, close = releasing the loaded document, image = WriteDemoBytes,\n"
        "save = WriteDemo; B/B = heap bytes per byte of file, at the peak of a load and kept after it\n");
    std::printf("%-12s %8s %9s %9s %7s %9s %9s %9s %9s %8s %8s\n", "file", "size MB", "raw MB/s", "load MB/s", "x raw",
                "parse", "close", "image", "save", "peak B/B", "kept B/B");
    for (const auto& sp : gSubjects) {
        const TSubject& s = *sp;
        std::printf("%-12s %8.2f %9.0f %9.1f %7.2f %9.1f %9.1f %9.1f %9.1f %8.2f %8.2f\n", s.Label.c_str(),
                    double(s.Size) / 1e6, MBps(s, "RawRead", s.Size), MBps(s, "ReadDemo", s.Size), s.RatioToRaw,
                    MBps(s, "ReadDemoBytes", s.Size), MBps(s, "CloseDemo", s.Size), MBps(s, "WriteDemoBytes", s.Size),
                    MBps(s, "WriteDemo", s.Size), s.Memory.PeakPerByte, s.Memory.KeptPerByte);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const fs::path tmp = fs::temp_directory_path();
    const std::string tag =
        std::to_string(unsigned(std::chrono::system_clock::now().time_since_epoch().count() & 0xFFFFFF));
    gWritePath = (tmp / ("bench_core_save_" + tag + ".dem")).string();

    auto sample = std::make_unique<TSubject>();
    sample->Label = "sample32500";
    sample->Path = (tmp / ("bench_core_sample_" + tag + ".dem")).string();
    sample->Temporary = true;
    SaveBytes(sample->Path, MakeSampleDemo(TSampleOptions{32500}));
    gSubjects.push_back(std::move(sample));

#ifdef BRV_DEMO_DIR
    const fs::path real = fs::path(BRV_DEMO_DIR) / "e1m4.dem";
    std::error_code ec;
    if (fs::is_regular_file(real, ec)) {
        auto s = std::make_unique<TSubject>();
        s->Label = "e1m4";
        s->Path = real.string();
        gSubjects.push_back(std::move(s));
    }
#endif

    for (auto& s : gSubjects) {
        s->Size = size_t(fs::file_size(s->Path));
        Register(s.get());
    }
    MeasureLoadMemory();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();

    std::error_code ec2;
    for (auto& s : gSubjects)
        if (s->Temporary) fs::remove(s->Path, ec2);
    fs::remove(gWritePath, ec2);
    return 0;
}
