// The Timeline on the large demo (e1m4.dem grown to 32,500 blocks by
// make_large_demo; without e1m4.dem every benchmark is skipped): reading the
// timeline from the blocks just loaded, as after an open (a new timeline
// every time), folding it into 1,600 pixel columns, folding the blocks just
// read straight into the columns of a first picture, and, as the user works
// in the window, drawing it 1,600 pixels wide after a change of one block
// (read again, folded, everything drawn) and for the pointer or the
// selection alone (the cached picture and what lies over it): those repeat
// on one view, as they do while the user moves the pointer or selects.
// Runs headless unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <string>

#include "document/reader.h"
#include "platform/host.h"
#include "timeline/timeline.h"
// The notice an edit of one block gives, sent with the tests' key.
#include "../tests/support/testkey.h"
#include "benchproc.h"
#include "timeline/ui/timelineform.h"

namespace {

constexpr int kBlocks = 32500;
constexpr int kWidth = 1600;
TDemoDocument* gDoc = nullptr;

std::string gError;  // set when nothing can be measured; every benchmark skips with it

bool Skipped(benchmark::State& state) {
    if (gError.empty()) return false;
    state.SkipWithError(gError.c_str());
    return true;
}

// As after an open: a timeline of its own each time, nothing of it reused.
void BM_ReadTimeline(benchmark::State& state) {
    if (Skipped(state)) return;
    for (auto _ : state) {
        TTimeline t;
        t.Build(*gDoc);
        benchmark::DoNotOptimize(t.Size());
    }
}

void BM_FoldInto1600Columns(benchmark::State& state) {
    if (Skipped(state)) return;
    TTimeline t;
    t.Build(*gDoc);
    for (auto _ : state) benchmark::DoNotOptimize(FoldTimeline(t, kWidth).Columns.data());
}

// The first picture after an open, folded from the blocks just read (no
// timeline built), 200 columns as a window of the default size has.
void BM_FoldDemoJustRead(benchmark::State& state) {
    if (Skipped(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(FoldDemo(*gDoc, 200).Columns.data());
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
    if (Skipped(state)) return;
    TViewAt1600 v;
    size_t b = 0;
    for (auto _ : state) {
        gDoc->BlocksChanged(TestKey(), b);
        b = (b + 7919) % gDoc->BlockCount();
        v.Draw();
    }
}

void BM_DrawForThePointer(benchmark::State& state) {
    if (Skipped(state)) return;
    TViewAt1600 v;
    for (auto _ : state) v.Draw();
}

void BM_DrawAfterTheSelectionChanged(benchmark::State& state) {
    if (Skipped(state)) return;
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
BENCHMARK(BM_FoldDemoJustRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawAfterABlockChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawForThePointer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawAfterTheSelectionChanged)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TDemoDocument doc;
    return benchproc::Main(
        argc, argv,
        [&] {
            const std::string path = benchproc::LargeDemo(kBlocks, gError);
            if (path.empty()) return;
            TNullHost host;
            ReadDemo(doc, path, host);
            std::printf("%s: %zu blocks, %zu messages\n", path.c_str(), doc.BlockCount(), doc.MessageCount());
            gDoc = &doc;
        },
        [] { gDoc = nullptr; });
}
