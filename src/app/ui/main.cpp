// The editor's entry: one main window holding every other window.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "app/ui/icons.h"
#include "app/ui/mainform.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/qthost.h"
#include "platform/settings.h"
#include "platform/tempfiles.h"
#include "platform/version.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Ended from its terminal while it saves, the editor leaves no
    // half-written temporary file behind.
    RemoveTempFilesOnSignals();
    QApplication::setApplicationName("brovanta");
    QApplication::setApplicationVersion(kProgramVersion);
    QApplication::setWindowIcon(AppIcon());
    QGuiApplication::setDesktopFileName("brovanta");

    QCommandLineParser args;
    args.setApplicationDescription("Editor for Quake demo files");
    args.addHelpOption();
    // The version with the licence, as the command-line tool gives it.
    const QCommandLineOption version(QStringList{"v", "version"}, "Displays the version and the licence.");
    args.addOption(version);
    args.addPositionalArgument("FILE", "A demo file to open at start-up.", "[FILE]");
    args.process(app);
    if (args.isSet(version)) {
        std::printf("brovanta %s\n%s", kProgramVersion, kLicenceNotice);
        return 0;
    }

    TSettingsStore settings;
    TQtHost host;
    TQtDialogs dialogs;
    TMainForm form(host, dialogs, settings);
    form.show();
    if (!args.positionalArguments().isEmpty()) form.OpenDemo(args.positionalArguments().first());
    return app.exec();
}
