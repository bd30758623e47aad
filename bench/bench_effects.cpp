// The effects as a user waits for them on the large demo (e1m4.dem grown to
// 32,500 blocks by make_large_demo, made in the build folder when missing
// or older than its inputs):
// each benchmark forks a child that loads the demo, selects every block and
// times one whole effect on it, as right after File > Open; undo_ms is the
// Undo of that effect in the same child.
//
//   FixTimeStandardize, FixTimeLinearize   Edit > Fix Time over all blocks
//   SlowMo          every block but the last selected (the last one is
//                   what the stretch is measured against)
//   FadeIn          a fade over every block
//   ReCameraTrack   the view re-aimed in every block at the player
//   RemoveTime      every time message removed
//   RemovePlayer    every update of the player removed
//
// Times are wall-clock (manual time). Without e1m4.dem every benchmark is
// skipped.
#include <benchmark/benchmark.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "benchproc.h"
#include "document/demo.h"
#include "document/history.h"
#include "document/reader.h"
#include "platform/host.h"
#include "tools/effects.h"

namespace {

using namespace benchproc;

std::string gError;  // set when nothing can be measured
std::string gDemo;

struct TReport {
    double Seconds = -1;  // below 0: the effect failed
    double UndoSeconds = 0;
    int64_t Changed = 0;
};

// Loads the demo in a forked child, selects every block, times effect and
// its Undo, and sends the report back.
std::string RunEffect(const std::function<int64_t(TDemoDocument&, TUndoHistory&)>& effect, TReport& report) {
    const TRun run = RunForked(
        [&] {
            TReport r;
            try {
                auto* doc = new TDemoDocument;  // left to the exit
                auto* history = new TUndoHistory;
                TNullHost host;
                if (ReadDemo(*doc, gDemo, host).Outcome != TReadOutcome::Complete) throw std::runtime_error("load");
                doc->SetCurrent(0);
                doc->SelectRange(0, int(doc->BlockCount()) - 1, true);
                const auto t0 = Clock::now();
                r.Changed = effect(*doc, *history);
                const auto t1 = Clock::now();
                if (!history->Undo(*doc)) throw std::runtime_error("nothing to undo");
                r.UndoSeconds = Seconds(t1, Clock::now());
                r.Seconds = Seconds(t0, t1);
            } catch (const std::exception&) {
                r.Seconds = -1;
            }
            return r;
        },
        report);
    if (!run.Error.empty()) return run.Error;
    if (report.Seconds < 0) return "the effect failed on " + gDemo;
    return {};
}

void Measure(benchmark::State& state, const std::function<int64_t(TDemoDocument&, TUndoHistory&)>& effect) {
    if (!gError.empty()) {
        state.SkipWithError(gError.c_str());
        return;
    }
    double undo = 0;
    int64_t n = 0;
    TReport report;
    for (auto _ : state) {
        const std::string error = RunEffect(effect, report);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(report.Seconds);
        undo += report.UndoSeconds;
        ++n;
    }
    if (n == 0) return;
    state.counters["undo_ms"] = undo / double(n) * 1e3;
    state.counters["changed"] = double(report.Changed);
}

void BM_FixTimeStandardize(benchmark::State& state) {
    Measure(state, [](TDemoDocument& doc, TUndoHistory& history) {
        TNullHost host;
        doc.ClearSelection();
        FixTime(doc, history, host, TTimeMethod::Standardize, 0.1f);
        return int64_t(doc.BlockCount());
    });
}

void BM_FixTimeLinearize(benchmark::State& state) {
    Measure(state, [](TDemoDocument& doc, TUndoHistory& history) {
        TNullHost host;
        doc.ClearSelection();
        FixTime(doc, history, host, TTimeMethod::Linearize, 0.1f);
        return int64_t(doc.BlockCount());
    });
}

void BM_SlowMo(benchmark::State& state) {
    Measure(state, [](TDemoDocument& doc, TUndoHistory& history) {
        TNullHost host;
        doc.Select(int(doc.BlockCount()) - 1, false);
        if (!ChangeMo(doc, history, host, 0)) throw std::runtime_error("slow mo");
        return int64_t(2);
    });
}

void BM_FadeIn(benchmark::State& state) {
    Measure(state, [](TDemoDocument& doc, TUndoHistory& history) {
        TNullHost host;
        if (!DoFade(doc, history, host, 0, TFadeColour::Black)) throw std::runtime_error("fade");
        return int64_t(doc.BlockCount());
    });
}

void BM_ReCameraTrack(benchmark::State& state) {
    Measure(state, [](TDemoDocument& doc, TUndoHistory& history) {
        TNullHost host;
        int camera = -1;
        for (size_t e = 1; e < doc.Entities().size() && camera < 0; ++e)
            if (doc.Entities()[e].Pos && int(e) != doc.ViewEntity()) camera = int(e);
        if (!ReCamera(doc, history, host, {camera, true, doc.ViewEntity()})) throw std::runtime_error("recamera");
        return int64_t(doc.BlockCount());
    });
}

void BM_RemoveTime(benchmark::State& state) {
    Measure(state,
            [](TDemoDocument& doc, TUndoHistory& history) { return int64_t(RemoveMsgs(doc, history, mcTime, -1)); });
}

void BM_RemovePlayer(benchmark::State& state) {
    Measure(state, [](TDemoDocument& doc, TUndoHistory& history) {
        return int64_t(RemoveMsgs(doc, history, kRemoveEntityRow, doc.ViewEntity()));
    });
}

BENCHMARK(BM_FixTimeStandardize)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixTimeLinearize)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowMo)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FadeIn)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReCameraTrack)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveTime)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemovePlayer)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return Main(
        argc, argv, [] { gDemo = LargeDemo(32500, gError); }, [] {});
}
