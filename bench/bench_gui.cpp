// A first open of the 32,500-block generated demo through File > Open of the
// main window, until the Blocks list holds every row and the window has
// painted, against ReadDemo alone on the same file. Each open is the first
// one of a fresh process (this program started again with --child), as a
// user opens a demo after starting the editor: nothing is warm but the file
// in the page cache; the two kinds run in pairs, in turn. The time is that
// of the open alone, measured in the child; the ratio of the median runs
// printed at the end shows what the windows add to a load (the list models,
// painting). Runs headless unless QT_QPA_PLATFORM says otherwise.
// A second benchmark opens the demo through the real file dialog, as a user
// does: from the dialog's Open (with the file chosen in it) to the demo
// painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/ui/mainform.h"
#include "document/demobuilder.h"
#include "document/reader.h"
#include "document/ui/blocks.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/qthost.h"
#include "platform/settings.h"

namespace {

constexpr int kBlocks = 32500;
std::string gSelf;  // this program
std::string gPath;  // the generated demo

class TAnswerDialogs : public IDialogs {
public:
    QString OpenFileName(const QString&, const TFileFilter&) override { return QString::fromStdString(gPath); }
    QStringList OpenFileNames(const QString&, const TFileFilter&) override { return {}; }
    QString SaveFileName(const QString&, const TFileFilter&, const QString&) override { return {}; }
    int RunModal(QDialog&) override { return QDialog::Rejected; }
};

using TClock = std::chrono::steady_clock;

// What each child does for 300 ms before the part it times: poll, and
// nothing else. Both kinds start their part on a processor kept busy alike:
// on a virtual machine a processor that has slept runs the next
// milliseconds slower, more often than not, which would weigh on the one
// kind only if the one child slept and the other did not.
void Settle(const std::function<void()>& poll) {
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) poll();
}

TClock::time_point gOpenClicked;  // when the file dialog's Open was pressed

// Once the file dialog is up and has shown its folder for a while (as a
// user looks at it), chooses the demo in it and presses Open.
void ChooseInFileDialog() {
    QTimer::singleShot(10, [] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return ChooseInFileDialog();
        QTimer::singleShot(300, d, [d] {
            // Typed into the name box, as a user does (the dialog's own
            // selectFile leaves a box that has the focus alone).
            if (auto* box = d->findChild<QLineEdit*>("fileNameEdit"))
                box->setText(QFileInfo(QString::fromStdString(gPath)).fileName());
            gOpenClicked = TClock::now();
            QMetaObject::invokeMethod(d, "accept");
        });
    });
}

// The child: one open, its seconds on standard output, or an error text.
int Child(int argc, char** argv, const std::string& mode) {
    if (mode == "read") {
        TDemoDocument doc;
        TNullHost host;
        Settle([] {});
        const auto t0 = TClock::now();
        ReadDemo(doc, gPath, host);
        const double s = std::chrono::duration<double>(TClock::now() - t0).count();
        if (doc.BlockCount() != size_t(kBlocks)) return std::puts("error: short read"), 1;
        std::printf("%.9f\n", s);
        return 0;
    }
    QTemporaryDir dir;
    // Qt's own settings (the file dialog's) go there too, not to the user's.
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    QApplication app(argc, argv);
    TSettingsStore settings(dir.filePath("settings.reg").toStdString());
    // A work directory, so that no start-up message waits for an answer.
    // (The demo's folder: the file dialog opens there.)
    const bool throughDialog = mode == "dialog";
    settings.WriteString("Config", "WorkDir",
                         throughDialog ? QFileInfo(QString::fromStdString(gPath)).absolutePath().toStdString()
                                       : dir.path().toStdString());
    settings.WriteInteger("MainWindow", "Width", 1000);
    settings.WriteInteger("MainWindow", "Height", 700);
    settings.WriteInteger("BlocksWindow", "Height", 600);
    TQtHost host;
    TAnswerDialogs answers;
    TQtDialogs real;
    TMainForm form(host, throughDialog ? static_cast<IDialogs&>(real) : answers, settings);
    form.show();
    // The editor settles before the user opens a demo: what its start
    // posted (layouts, timers, the first paints) is not counted to the open.
    Settle([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); });
    auto t0 = TClock::now();
    if (throughDialog) {
        ChooseInFileDialog();
        // A dialog that never took the name (a question of its own, no
        // dialog of this kind) ends the child instead of hanging the run.
        QTimer::singleShot(20000, [] {
            std::puts("error: the file dialog did not open the demo");
            std::fflush(stdout);
            std::_Exit(1);
        });
    }
    form.FileOpenItemClick();
    if (throughDialog) t0 = gOpenClicked;
    // Until nothing is left to do: the views' layouts, the scroll bars and
    // the paints they bring (one pass of events can leave the Blocks list
    // unpainted).
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
    const double s = std::chrono::duration<double>(TClock::now() - t0).count();
    if (form.frmBlocks->ListBox1->model()->rowCount() != kBlocks) return std::puts("error: rows missing"), 1;
    std::printf("%.9f\n", s);
    return 0;
}

// Runs the child once; its seconds, or a negative number.
double RunChild(const char* mode) {
    const std::string cmd = "\"" + gSelf + "\" --child " + mode + " \"" + gPath + "\"";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char line[128] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    const int status = pclose(p);
    if (!got || status != 0 || std::strncmp(line, "error", 5) == 0) return -1;
    return std::strtod(line, nullptr);
}

std::map<std::string, std::vector<double>> gRuns;  // mode -> the seconds of each run

// The median run: one that another process on the machine slowed down
// does not move it.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration is a pair of fresh processes, ReadDemo alone and the open
// in the main window, the one or the other first in turn: the load of the
// shared machine, which changes over seconds, weighs on both alike. The
// iteration's time is the open's; ReadDemo's median shows as a counter.
void BM_FirstOpenInMainWindow(benchmark::State& state) {
    for (auto _ : state) {
        const bool readFirst = gRuns["read"].size() % 2 == 0;
        double read = readFirst ? RunChild("read") : 0;
        const double open = RunChild("open");
        if (!readFirst) read = RunChild("read");
        if (read < 0 || open < 0) {
            state.SkipWithError("the child failed");
            return;
        }
        state.SetIterationTime(open);
        gRuns["read"].push_back(read);
        gRuns["open"].push_back(open);
    }
    state.counters["ReadDemo_ms"] = Median(gRuns["read"]) * 1e3;
}

BENCHMARK(BM_FirstOpenInMainWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// File > Open through the real file dialog, each in a fresh process.
void BM_FirstOpenThroughFileDialog(benchmark::State& state) {
    for (auto _ : state) {
        const double open = RunChild("dialog");
        if (open < 0) {
            state.SkipWithError("the child failed");
            return;
        }
        state.SetIterationTime(open);
    }
}

BENCHMARK(BM_FirstOpenThroughFileDialog)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    gSelf = argv[0];
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        gPath = argv[3];
        return Child(argc, argv, argv[2]);
    }
    benchmark::Initialize(&argc, argv);

    QTemporaryDir dir;
    gPath = QDir(dir.path()).filePath("generated.dem").toStdString();
    TSampleOptions options;
    options.blocks = kBlocks;
    SaveBytes(gPath, MakeSampleDemo(options));

    benchmark::RunSpecifiedBenchmarks();
    const double read = Median(gRuns["read"]), open = Median(gRuns["open"]);
    // The two of a pair ran one after the other, on the machine as it was
    // then: their ratio is not moved by a change of its load between pairs,
    // which can move one kind's median and not the other's.
    std::vector<double> ratios;
    for (size_t i = 0; i < gRuns["open"].size() && i < gRuns["read"].size(); ++i)
        ratios.push_back(gRuns["open"][i] / gRuns["read"][i]);
    if (read > 0 && open > 0)
        std::printf(
            "\nMedian first open: through the main window %.1f ms, ReadDemo alone %.1f ms, ratio %.3f"
            " (median of the pairs' ratios %.3f)\n",
            open * 1e3, read * 1e3, open / read, Median(ratios));
    benchmark::Shutdown();
    return 0;
}
