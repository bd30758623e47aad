// What the 3D view's game files cost a user: a level loaded and a sound
// looked up, each as the renderer library does it (the search below the
// Quake directory, then the reader).
//
//   LevelLoad/NAME      a real map of ../shared/quake (BRV_QUAKE_DIR), found
//                       and read into a mesh in a freshly forked child
//   HostileLevel/MB     a level of MB megabytes whose faces all name the
//                       same surfedges, refused in a forked child
//   SoundLookup/cached  one sound out of a PAK of 2000 entries, the
//                       directory kept from the first lookup (as while the
//                       library is loaded)
//   SoundLookup/fresh   the same with the directory read again each time
//   LargestDirectory    the first lookup in a PAK of 65,536 entries of
//                       56-character names (the most a directory may hold),
//                       in a forked child
//
// Counters: peak_MB is the forked child's peak resident set above that of an
// idle child forked just before; peak_per_file_byte that over the file's
// size (for LargestDirectory, over the directory's).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <fstream>

#include "../tests/boxmap.h"
#include "benchproc.h"
#include "view3d/render/bsp.h"
#include "view3d/render/gamefiles.h"

namespace {

using namespace benchproc;
using testdata::TBytes;

struct TSetup {
    fs::path Temp;  // a Quake directory of generated files
} gSetup;

struct TReport {
    double Seconds = -1;
    uint64_t Items = 0;
};

void WriteFile(const fs::path& p, const TBytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The box room whose world is faces each naming all of its 24 surfedges,
// as many as make about mb megabytes.
TBytes HostileLevel(double mb) {
    TBytes b = testdata::MakeBoxRoom();
    const uint32_t copies = uint32_t(mb * 1e6 / 20);
    const auto lumpPos = [&](int lump) {
        const size_t at = 4 + size_t(lump) * 8;
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    testdata::Patch32(b, lumpPos(14) + 60, copies);
    testdata::Patch32(b, 4 + 7 * 8, uint32_t(b.size()));
    testdata::Patch32(b, 4 + 7 * 8 + 4, copies * 20);
    for (uint32_t i = 0; i < copies; ++i) {
        for (uint16_t v : {uint16_t(0), uint16_t(0)}) testdata::Put16(b, v);
        testdata::Put32(b, 0);
        testdata::Put16(b, 24);
        testdata::Put16(b, 0);
        testdata::Put32(b, 0);
        testdata::Put32(b, 0xffffffffu);
    }
    return b;
}

std::string Name(int i, size_t width) {
    std::string n = "sound/s" + std::to_string(i);
    n.resize(std::max(width, n.size() + 4), 'x');
    return n.substr(0, n.size() - 4) + ".wav";
}

TBytes Pak(int entries, size_t width, size_t bytesEach) {
    std::vector<std::pair<std::string, TBytes>> files;
    for (int i = 0; i < entries; ++i) files.push_back({Name(i, width), TBytes(bytesEach, uint8_t(i))});
    return testdata::MakePak(files);
}

// Runs body in forked children, each timed by itself.
template <class TBody>
void Forked(benchmark::State& state, uint64_t fileBytes, TBody body) {
    // Hand back what making the files left free, so that the child's own
    // allocations count, and measure an idle child from the same start.
    malloc_trim(0);
    TReport idle;
    const double idleKiB = double(RunForked([] { return TReport{0, 0}; }, idle).MaxRssKiB);
    long peak = 0;
    for (auto _ : state) {
        TReport report;
        const TRun r = RunForked(body, report);
        if (!r.Error.empty() || report.Seconds < 0) {
            state.SkipWithError(r.Error.empty() ? "the load failed" : r.Error.c_str());
            return;
        }
        state.SetIterationTime(report.Seconds);
        peak = std::max(peak, r.MaxRssKiB);
        state.counters["items"] = double(report.Items);
    }
    const double over = std::max(0.0, (double(peak) - idleKiB) * 1024.0);
    state.counters["peak_MB"] = over / 1e6;
    if (fileBytes) state.counters["peak_per_file_byte"] = over / double(fileBytes);
}

void BM_LevelLoad(benchmark::State& state, const char* map) {
    const fs::path quake(BRV_QUAKE_DIR);
    const fs::path file = quake / "id1" / "maps" / map;
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        state.SkipWithError("no real maps in BRV_QUAKE_DIR");
        return;
    }
    Forked(state, fs::file_size(file), [&] {
        const auto t0 = Clock::now();
        TReport r;
        TMapMesh mesh;
        std::string error;
        const auto bytes = TGameFiles().Load(quake.string(), "", std::string("maps/") + map);
        if (bytes && LoadBsp(*bytes, mesh, error)) r.Items = mesh.Verts.size();
        else return r;
        r.Seconds = Seconds(t0, Clock::now());
        return r;
    });
}
BENCHMARK_CAPTURE(BM_LevelLoad, e1m3, "e1m3.bsp")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelLoad, swampy, "swampy.bsp")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HostileLevel(benchmark::State& state) {
    const double mb = double(state.range(0));
    const fs::path file = gSetup.Temp / "id1" / "maps" / ("hostile" + std::to_string(state.range(0)) + ".bsp");
    if (!fs::exists(file)) WriteFile(file, HostileLevel(mb));
    Forked(state, fs::file_size(file), [&] {
        const auto t0 = Clock::now();
        TReport r;
        TMapMesh mesh;
        std::string error;
        const auto bytes = TGameFiles().Load(gSetup.Temp.string(), "", "maps/" + file.filename().string());
        if (!bytes || LoadBsp(*bytes, mesh, error)) return r;  // it must be refused
        r.Seconds = Seconds(t0, Clock::now());
        return r;
    });
}
BENCHMARK(BM_HostileLevel)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

void SoundLookup(benchmark::State& state, bool cached) {
    const fs::path dir = gSetup.Temp / "sounds";
    if (!fs::exists(dir / "id1" / "pak0.pak")) WriteFile(dir / "id1" / "pak0.pak", Pak(2000, 24, 1024));
    TGameFiles files;
    const std::string quake = dir.string(), name = Name(1234, 24);
    for (auto _ : state) {
        auto bytes = cached ? files.Load(quake, "", name) : LoadGameFile(quake, "", name);
        if (!bytes || bytes->size() != 1024) {
            state.SkipWithError("the sound was not found");
            return;
        }
        benchmark::DoNotOptimize(bytes);
    }
}
void BM_SoundLookup(benchmark::State& state) { SoundLookup(state, state.range(0) != 0); }
BENCHMARK(BM_SoundLookup)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_LargestDirectory(benchmark::State& state) {
    const fs::path dir = gSetup.Temp / "largest";
    const fs::path pak = dir / "id1" / "pak0.pak";
    if (!fs::exists(pak)) WriteFile(pak, Pak(int(kMaxPakEntries), 56, 0));
    Forked(state, kMaxPakDirectory, [&] {
        const auto t0 = Clock::now();
        TReport r;
        TGameFiles files;
        if (files.Load(dir.string(), "", Name(77, 56))) return r;  // an empty entry is no file
        if (files.DirectoryBytesRead() != kMaxPakDirectory) return r;
        r.Items = kMaxPakEntries;
        r.Seconds = Seconds(t0, Clock::now());
        return r;
    });
}
BENCHMARK(BM_LargestDirectory)->UseManualTime()->Unit(benchmark::kMillisecond);

void Prepare() {
    gSetup.Temp = fs::temp_directory_path() / ("brv-bench-view3d-" + std::to_string(getpid()));
    fs::create_directories(gSetup.Temp);
}

}  // namespace

int main(int argc, char** argv) {
    return Main(argc, argv, Prepare, [] {
        std::error_code ec;
        fs::remove_all(gSetup.Temp, ec);
    });
}
