// Long demos: every command a user runs on a whole demo, at 100,000 and at
// 1,000,000 blocks (e1m4.dem grown by make_large_demo, about 34 and 345 MB),
// with "Load demos of any length" on. Each benchmark forks a child that
// starts the editor's main window (offscreen), opens the demo through it and
// times one command as the user waits for it, up to the repaint that follows;
// Undo, where there is one, is timed in the same child (counter undo_ms).
// peak_x is the child's peak resident set over the file's size. The growth
// from 100,000 to 1,000,000 blocks is printed at the end: linear work grows
// about 10 times.
//
// Without e1m4.dem every benchmark is skipped.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ui/mainform.h"
#include "benchproc.h"
#include "clipboard/copybuffer.h"
#include "document/history.h"
#include "document/reader.h"
#include "document/ui/blocks.h"
#include "document/writer.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/qthost.h"
#include "platform/settings.h"
#include "search/find.h"
#include "sidewindows/infolines.h"
#include "timeline/ui/timelineform.h"
#include "tools/effects.h"
#include "view3d/playback.h"

namespace {

using namespace benchproc;

std::map<int, std::string> gDemos;  // blocks -> file
std::string gError;

// Questions answered No and messages kept quiet: nothing waits for a person.
class TQuietHost : public TQtHost {
public:
    using TQtHost::TQtHost;
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
    bool AskYesNo(const std::string&) override { return false; }
    void ShowError(const std::string& text) override { Error = text; }
    std::string Error;
};

class TNoDialogs : public IDialogs {
public:
    QString OpenFileName(const QString&, const TFileFilter&) override { return {}; }
    QStringList OpenFileNames(const QString&, const TFileFilter&) override { return {}; }
    QString SaveFileName(const QString&, const TFileFilter&, const QString&) override { return {}; }
    int RunModal(QDialog&) override { return QDialog::Rejected; }
};

struct TReport {
    double Seconds = -1;  // below 0: the command failed
    double UndoSeconds = -1;
};

// The editor as the command finds it: the demo open, nothing selected.
struct TEditor {
    TMainForm& Form;
    TDemoDocument& Doc;
    std::string Demo;
    std::string Scratch;  // a folder of the child's own
    void Settle() { QCoreApplication::processEvents(); }
    int Blocks() const { return int(Doc.BlockCount()); }
    // Every block selected as a Shift+click on the last row after a click
    // on the first does it in the Blocks list.
    void SelectAll() {
        auto* list = Form.frmBlocks->ListBox1;
        QItemSelectionModel* sel = list->selectionModel();
        const QModelIndex first = list->model()->index(0, 0);
        const QModelIndex last = list->model()->index(Blocks() - 1, 0);
        sel->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
        sel->select(QItemSelection(first, last), QItemSelectionModel::Select);
        sel->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
        // The command goes by the focus, as a click on the list gives it.
        Form.activateWindow();
        QApplication::setActiveWindow(&Form);
        list->setFocus(Qt::MouseFocusReason);
        Settle();
        if (!list->hasFocus()) throw std::runtime_error("the Blocks list has no focus");
        if (Doc.Selection().Count() != Blocks()) throw std::runtime_error("not every block is selected");
    }
};

using TCommand = std::function<void(TEditor&)>;

// A command and, when it has one, the Undo that follows it.
struct TTimed {
    TCommand Setup;  // not timed
    TCommand Run;
    bool Undo = false;
};

TReport RunChild(const std::string& demo, const TTimed& timed, bool openOnly) {
    TReport r;
    try {
        int argc = 1;
        static char name[] = "bench_long";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);  // left to the exit
        (void)app;
        // The scratch folder goes when the child returns (a saved demo in
        // it may be as large as the file); the rest is left to the exit.
        QTemporaryDir scratch;
        QTemporaryDir* dir = &scratch;
        auto* settings = new TSettingsStore(dir->filePath("settings.reg").toStdString());
        settings->WriteString("Config", "WorkDir", dir->path().toStdString());
        settings->WriteBool("Config", "AnyLength", true);
        settings->WriteInteger("MainWindow", "Width", 1200);
        settings->WriteInteger("MainWindow", "Height", 800);
        auto* host = new TQuietHost;
        auto* dialogs = new TNoDialogs;
        auto* form = new TMainForm(*host, *dialogs, *settings);
        form->show();
        QCoreApplication::processEvents();
        TEditor e{*form, form->Doc, demo, dir->path().toStdString()};
        const auto t0 = Clock::now();
        if (!form->OpenDemo(QString::fromStdString(demo))) throw std::runtime_error("open");
        e.Settle();
        const auto t1 = Clock::now();
        if (e.Doc.BlockCount() < 4) throw std::runtime_error("short open");
        if (openOnly) {
            r.Seconds = Seconds(t0, t1);
            return r;
        }
        if (timed.Setup) timed.Setup(e);
        const auto t2 = Clock::now();
        timed.Run(e);
        e.Settle();
        r.Seconds = Seconds(t2, Clock::now());
        if (timed.Undo) {
            const auto t3 = Clock::now();
            form->Undo1Click();
            e.Settle();
            r.UndoSeconds = Seconds(t3, Clock::now());
        }
        if (!host->Error.empty()) throw std::runtime_error(host->Error);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "bench_long: %s\n", ex.what());
        r.Seconds = -1;
    }
    return r;
}

std::map<std::string, std::map<int, double>> gTimes;  // command -> blocks -> seconds

// The median of the runs' times: a run that another process on the machine
// slowed down does not move it.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Measure(benchmark::State& state, const char* command, const TTimed& timed, bool openOnly = false) {
    const int blocks = int(state.range(0));
    const auto demo = gDemos.find(blocks);
    if (!gError.empty() || demo == gDemos.end()) {
        state.SkipWithError(gError.empty() ? "no demo" : gError.c_str());
        return;
    }
    TReport report;
    std::vector<double> seconds, undo;
    long peak = 0;
    for (auto _ : state) {
        const TRun run = RunForked([&] { return RunChild(demo->second, timed, openOnly); }, report);
        if (!run.Error.empty() || report.Seconds < 0) {
            state.SkipWithError(run.Error.empty() ? "the command failed" : run.Error.c_str());
            return;
        }
        state.SetIterationTime(report.Seconds);
        seconds.push_back(report.Seconds);
        undo.push_back(report.UndoSeconds);
        peak = std::max(peak, run.MaxRssKiB);
    }
    if (seconds.empty()) return;
    if (timed.Undo) state.counters["undo_ms"] = Median(undo) * 1e3;
    std::error_code ec;
    const auto size = std::filesystem::file_size(demo->second, ec);
    if (!ec && size > 0) state.counters["peak_x"] = double(peak) * 1024.0 / double(size);
    gTimes[command][blocks] = Median(seconds);
}

const TTimed kNothing{};

#define LONG_BENCH(name, ...)                                                       \
    void BM_##name(benchmark::State& state) { Measure(state, #name, __VA_ARGS__); } \
    BENCHMARK(BM_##name)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)

// ReadDemo alone, the core's share of an open.
void BM_ReadDemoAlone(benchmark::State& state) {
    const int blocks = int(state.range(0));
    const auto demo = gDemos.find(blocks);
    if (!gError.empty() || demo == gDemos.end()) {
        state.SkipWithError(gError.empty() ? "no demo" : gError.c_str());
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        TReport report;
        const TRun run = RunForked(
            [&] {
                TReport r;
                auto* doc = new TDemoDocument;  // left to the exit
                TNullHost quiet;
                TReadOptions any;
                any.AnyLength = true;
                const auto t0 = Clock::now();
                const TReadResult res = ReadDemo(*doc, demo->second, quiet, any);
                r.Seconds = res.Outcome == TReadOutcome::Complete ? Seconds(t0, Clock::now()) : -1;
                return r;
            },
            report);
        if (!run.Error.empty() || report.Seconds < 0) {
            state.SkipWithError("the read failed");
            return;
        }
        state.SetIterationTime(report.Seconds);
        times.push_back(report.Seconds);
        gTimes["ReadDemoAlone"][blocks] = Median(times);
        std::error_code ec;
        const auto size = std::filesystem::file_size(demo->second, ec);
        if (!ec && size > 0) state.counters["peak_x"] = double(run.MaxRssKiB) * 1024.0 / double(size);
    }
}
BENCHMARK(BM_ReadDemoAlone)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// Open, through File > Open's own path, until the window has painted.
void BM_Open(benchmark::State& state) { Measure(state, "Open", kNothing, true); }
BENCHMARK(BM_Open)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

LONG_BENCH(SaveAs, {nullptr, [](TEditor& e) {
                        TNullHost quiet;
                        WriteDemo(e.Doc, e.Scratch + "/saved.dem", quiet);
                    }});
LONG_BENCH(BlocksScrollToEnd, {nullptr, [](TEditor& e) { e.Form.frmBlocks->ListBox1->scrollToBottom(); }});
LONG_BENCH(BlocksClickLast, {nullptr, [](TEditor& e) {
                                 auto* list = e.Form.frmBlocks->ListBox1;
                                 list->selectionModel()->setCurrentIndex(list->model()->index(e.Blocks() - 1, 0),
                                                                         QItemSelectionModel::ClearAndSelect);
                             }});
LONG_BENCH(BlocksShiftClickAll, {nullptr, [](TEditor& e) { e.SelectAll(); }});
LONG_BENCH(CutAll, {[](TEditor& e) { e.SelectAll(); }, [](TEditor& e) { e.Form.CutItemClick(); }, true});
LONG_BENCH(CopyAll, {[](TEditor& e) { e.SelectAll(); }, [](TEditor& e) { e.Form.CopyItemClick(); }});
LONG_BENCH(PasteAll, {[](TEditor& e) {
                          e.SelectAll();
                          e.Form.CopyItemClick();
                      },
                      [](TEditor& e) { e.Form.PasteItemClick(); }, true});
LONG_BENCH(DeleteAll, {[](TEditor& e) { e.SelectAll(); }, [](TEditor& e) { e.Form.Delete1Click(); }, true});
// Find from the first block to the end for a text that is nowhere.
LONG_BENCH(FindToTheEnd, {[](TEditor& e) { e.Doc.SetCurrent(0); },
                          [](TEditor& e) {
                              if (FindNext(e.Doc, "no such text anywhere")) throw std::runtime_error("found");
                          }});
LONG_BENCH(FixTimeAll, {nullptr,
                        [](TEditor& e) {
                            TNullHost quiet;
                            FixTime(e.Doc, e.Form.History, quiet, TTimeMethod::Standardize, 0.1f);
                        },
                        true});
LONG_BENCH(SlowMoAll, {[](TEditor& e) {
                           e.SelectAll();
                           e.Doc.Select(e.Blocks() - 1, false);
                       },
                       [](TEditor& e) {
                           TNullHost quiet;
                           if (!ChangeMo(e.Doc, e.Form.History, quiet, 0)) throw std::runtime_error("slow mo");
                       },
                       true});
LONG_BENCH(FadeAll, {[](TEditor& e) { e.SelectAll(); },
                     [](TEditor& e) {
                         TNullHost quiet;
                         if (!DoFade(e.Doc, e.Form.History, quiet, 0, TFadeColour::Black))
                             throw std::runtime_error("fade");
                     },
                     true});
LONG_BENCH(ReCameraAll, {[](TEditor& e) { e.SelectAll(); },
                         [](TEditor& e) {
                             TNullHost quiet;
                             int camera = -1;
                             for (size_t k = 1; k < e.Doc.Entities().size() && camera < 0; ++k)
                                 if (e.Doc.Entities()[k].Pos && int(k) != e.Doc.ViewEntity()) camera = int(k);
                             if (!ReCamera(e.Doc, e.Form.History, quiet, {camera, true, e.Doc.ViewEntity()}))
                                 throw std::runtime_error("recamera");
                         },
                         true});
LONG_BENCH(RemoveTimeAll, {[](TEditor& e) { e.SelectAll(); },
                           [](TEditor& e) {
                               if (RemoveMsgs(e.Doc, e.Form.History, mcTime, -1) == 0)
                                   throw std::runtime_error("nothing removed");
                           },
                           true});
LONG_BENCH(TimelineFirstDrawAndResize, {nullptr, [](TEditor& e) {
                                            QWidget* w = e.Form.frmTimeline;
                                            w->showNormal();
                                            w->raise();
                                            w->resize(1100, 200);
                                            e.Settle();
                                            w->resize(900, 240);
                                        }});
LONG_BENCH(Information, {nullptr, [](TEditor& e) { benchmark::DoNotOptimize(InfoLines(e.Doc)); }});
// One step of 3D playback at the end of the demo: the block's scene.
LONG_BENCH(PlaybackStepAtTheEnd,
           {nullptr, [](TEditor& e) { benchmark::DoNotOptimize(SceneOf(e.Doc.Block(size_t(e.Blocks()) - 1))); }});

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return Main(
        argc, argv,
        [] {
            for (int blocks : {100000, 1000000}) {
                const std::string demo = LargeDemo(blocks, gError);
                if (!gError.empty()) return;
                gDemos[blocks] = demo;
            }
        },
        [] {
            std::printf("\n%-28s %12s %12s %8s\n", "command", "100k ms", "1M ms", "growth");
            const auto open = gTimes.find("Open"), read = gTimes.find("ReadDemoAlone");
            if (open != gTimes.end() && read != gTimes.end())
                for (const auto& [blocks, seconds] : read->second)
                    if (open->second.count(blocks) && seconds > 0)
                        std::printf("open in the main window / ReadDemo alone at %d blocks: %.2f\n", blocks,
                                    open->second.at(blocks) / seconds);
            for (const auto& [command, times] : gTimes) {
                const auto a = times.find(100000), b = times.find(1000000);
                if (a == times.end() || b == times.end()) continue;
                std::printf("%-28s %12.1f %12.1f %8.1f\n", command.c_str(), a->second * 1e3, b->second * 1e3,
                            a->second > 0 ? b->second / a->second : 0.0);
            }
        });
}
