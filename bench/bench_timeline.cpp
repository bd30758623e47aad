// The Timeline on the large demo (e1m4.dem grown to 32,500 blocks by
// make_large_demo; the generated sample of as many blocks when e1m4.dem is
// not there): reading the timeline from the blocks, folding it into 1,600
// pixel columns, and drawing the window 1,600 pixels wide, after a change
// of one block (read again, folded, everything drawn) and for the pointer
// or the selection alone (the cached picture and what lies over it).
// Runs headless unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/demobuilder.h"
#include "document/reader.h"
#include "platform/host.h"
#include "timeline/timeline.h"
#include "timeline/ui/timelineform.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBlocks = 32500;
constexpr int kWidth = 1600;
TDemoDocument* gDoc = nullptr;

// The large demo of bench_open when it can be made, else the sample.
std::string LargeDemo() {
    const fs::path source = fs::path(BRV_DEMO_DIR) / "e1m4.dem";
    const fs::path demo = fs::path(BRV_BENCH_DATA_DIR) / ("e1m4_x" + std::to_string(kBlocks) + ".dem");
    std::error_code ec;
    if (fs::is_regular_file(demo, ec)) return demo.string();
    if (fs::is_regular_file(source, ec)) {
        const std::string cmd = std::string("\"") + BRV_MAKE_LARGE_DEMO + "\" \"" + source.string() + "\" \"" +
                                demo.string() + "\" " + std::to_string(kBlocks) + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0 && fs::is_regular_file(demo, ec)) return demo.string();
    }
    const fs::path sample = fs::temp_directory_path() / "bench_timeline_sample.dem";
    TSampleOptions options;
    options.blocks = kBlocks;
    SaveBytes(sample.string(), MakeSampleDemo(options));
    return sample.string();
}

void BM_ReadTimeline(benchmark::State& state) {
    TTimeline t;
    for (auto _ : state) {
        t.Build(*gDoc);
        benchmark::DoNotOptimize(t.Size());
    }
}

void BM_FoldInto1600Columns(benchmark::State& state) {
    TTimeline t;
    t.Build(*gDoc);
    for (auto _ : state) benchmark::DoNotOptimize(FoldTimeline(t, kWidth).Columns.data());
}

// A view 1,600 pixels wide, drawn into an image as a paint event draws it.
struct TViewAt1600 {
    TTimelineView View;
    QImage Image;
    TViewAt1600() : View(*gDoc), Image(kWidth, 300, QImage::Format_RGB32) {
        View.resize(kWidth, 300);
        gDoc->SelectOnly(3000);
        gDoc->SelectRange(3000, 9000, true);
        Draw();
    }
    void Draw() {
        QPainter p(&Image);
        View.Paint(p);
    }
};

void BM_DrawAfterABlockChanged(benchmark::State& state) {
    TViewAt1600 v;
    size_t b = 0;
    for (auto _ : state) {
        gDoc->BlocksChanged(b);
        b = (b + 7919) % gDoc->BlockCount();
        v.Draw();
    }
}

void BM_DrawForThePointer(benchmark::State& state) {
    TViewAt1600 v;
    for (auto _ : state) v.Draw();
}

void BM_DrawAfterTheSelectionChanged(benchmark::State& state) {
    TViewAt1600 v;
    int first = 0;
    for (auto _ : state) {
        gDoc->SelectRange(first, first + 5000, true);
        first = (first + 977) % (kBlocks - 5000);
        v.Draw();
    }
}

BENCHMARK(BM_ReadTimeline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldInto1600Columns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawAfterABlockChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawForThePointer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawAfterTheSelectionChanged)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::string path = LargeDemo();
    TDemoDocument doc;
    TNullHost host;
    ReadDemo(doc, path, host);
    std::printf("%s: %zu blocks, %zu messages\n", path.c_str(), doc.BlockCount(), doc.MessageCount());
    gDoc = &doc;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gDoc = nullptr;
    return 0;
}
