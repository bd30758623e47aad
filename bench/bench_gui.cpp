// A first open of the 32,500-block generated demo through File > Open of the
// main window, until the Blocks list holds every row and the window has
// painted, against ReadDemo alone on the same file. Each iteration is a
// fresh process (this program started again with --child), as a user opens
// a demo after starting the editor: nothing is warm but the file in the
// page cache. The time is that of the open alone, measured in the child; the
// ratio printed at the end shows what the windows add to a load (the list
// models, painting). Runs headless unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "document/ui/blocks.h"
#include "app/ui/mainform.h"
#include "document/demobuilder.h"
#include "document/reader.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/qthost.h"
#include "platform/settings.h"

namespace {

constexpr int kBlocks = 32500;
std::string gSelf;  // this program
std::string gPath;  // the generated demo

class TAnswerDialogs : public IDialogs {
public:
    QString OpenFileName(const QString&, const TFileFilter&) override {
        return QString::fromStdString(gPath);
    }
    QStringList OpenFileNames(const QString&, const TFileFilter&) override { return {}; }
    QString SaveFileName(const QString&, const TFileFilter&, const QString&) override { return {}; }
    int RunModal(QDialog&) override { return QDialog::Rejected; }
};

using TClock = std::chrono::steady_clock;

// The child: one open, its seconds on standard output, or an error text.
int Child(int argc, char** argv, const std::string& mode) {
    if (mode == "read") {
        TDemoDocument doc;
        TNullHost host;
        const auto t0 = TClock::now();
        TReadOptions o; o.AnyLength = true;
        ReadDemo(doc, gPath, host, o);
        const double s = std::chrono::duration<double>(TClock::now() - t0).count();
        if (!getenv("PHASES") && doc.BlockCount() != size_t(kBlocks)) return std::puts("error: short read"), 1;
        std::printf("%.9f\n", s);
        return 0;
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    TSettingsStore settings(dir.filePath("settings.reg").toStdString());
    // A work directory, so that no start-up message waits for an answer.
    settings.WriteString("Config", "WorkDir", dir.path().toStdString());
    settings.WriteInteger("MainWindow", "Width", 1000);
    if (getenv("PHASES")) settings.WriteBool("Config", "AnyLength", true);
    settings.WriteInteger("MainWindow", "Height", 700);
    settings.WriteInteger("BlocksWindow", "Height", 600);
    TQtHost host;
    TAnswerDialogs dialogs;
    TMainForm form(host, dialogs, settings);
    form.show();
    QCoreApplication::processEvents();
    const auto t0 = TClock::now();
    form.FileOpenItemClick();
    const auto tm = TClock::now();
    QCoreApplication::processEvents();
    if (getenv("PHASES")) fprintf(stderr, "open %.2f ms paint %.2f ms\n", std::chrono::duration<double>(tm - t0).count()*1e3, std::chrono::duration<double>(TClock::now() - tm).count()*1e3);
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

void FirstOpen(benchmark::State& state, const char* mode) {
    for (auto _ : state) {
        const double s = RunChild(mode);
        if (s < 0) {
            state.SkipWithError("the child failed");
            return;
        }
        state.SetIterationTime(s);
    }
}

void BM_FirstReadDemo(benchmark::State& state) { FirstOpen(state, "read"); }
void BM_FirstOpenInMainWindow(benchmark::State& state) { FirstOpen(state, "open"); }

BENCHMARK(BM_FirstReadDemo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_FirstOpenInMainWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) {
                const std::string name = r.benchmark_name();
                Times[name.substr(0, name.find('/'))] = r.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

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

    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto read = reporter.Times.find("BM_FirstReadDemo");
    const auto open = reporter.Times.find("BM_FirstOpenInMainWindow");
    if (read != reporter.Times.end() && open != reporter.Times.end() && read->second > 0)
        std::printf("\nFirst open through the main window / first ReadDemo alone: %.3f\n", open->second / read->second);
    benchmark::Shutdown();
    return 0;
}
