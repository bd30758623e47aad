// Opening the 32,500-block generated demo through File > Open of the main
// window until the Blocks list holds every row and the window has painted,
// against ReadDemo alone on the same file. Both runs release the previous
// document inside the timed part (Open empties it first; the reader's
// document goes out of scope), so the ratio printed at the end shows what
// the windows add to a load: the Progress dialog, the list models, painting.
// Runs headless unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/ui/blocks.h"
#include "app/ui/mainform.h"
#include "document/demobuilder.h"
#include "document/reader.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/qthost.h"
#include "platform/qt/settings.h"

namespace {

constexpr int kBlocks = 32500;
std::string gPath;

class TAnswerDialogs : public IDialogs {
public:
    QString OpenFileName(const QString&, const TFileFilter&, const QString&) override {
        return QString::fromStdString(gPath);
    }
    QString SaveFileName(const QString&, const TFileFilter&, const QString&) override { return {}; }
    int RunModal(QDialog&) override { return QDialog::Rejected; }
};

void BM_ReadDemoAlone(benchmark::State& state) {
    for (auto _ : state) {
        TDemoDocument doc;
        TNullHost host;
        ReadDemo(doc, gPath, host);
        if (doc.BlockCount() != size_t(kBlocks)) state.SkipWithError("short read");
        benchmark::DoNotOptimize(doc.Blocks().data());
    }
}

void BM_OpenInMainWindow(benchmark::State& state) {
    QTemporaryDir dir;
    TSettingsStore settings(dir.filePath("brovanta.ini"));
    settings.WriteInteger("MainWindow", "Width", 1000);
    settings.WriteInteger("MainWindow", "Height", 700);
    settings.WriteInteger("BlocksWindow", "Height", 600);
    TQtHost host;
    TAnswerDialogs dialogs;
    TMainForm form(host, dialogs, settings);
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        form.FileOpenItemClick();
        QCoreApplication::processEvents();
        if (form.frmBlocks->ListBox1->model()->rowCount() != kBlocks) state.SkipWithError("rows missing");
    }
}

BENCHMARK(BM_ReadDemoAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenInMainWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir dir;
    gPath = QDir(dir.path()).filePath("generated.dem").toStdString();
    TSampleOptions options;
    options.blocks = kBlocks;
    SaveBytes(gPath, MakeSampleDemo(options));

    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto read = reporter.Times.find("BM_ReadDemoAlone");
    const auto open = reporter.Times.find("BM_OpenInMainWindow");
    if (read != reporter.Times.end() && open != reporter.Times.end() && read->second > 0)
        std::printf("\nOpen through the main window / ReadDemo alone: %.3f\n", open->second / read->second);
    benchmark::Shutdown();
    return 0;
}
