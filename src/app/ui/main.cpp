// The editor's entry: one main window holding every other window.
#include <QApplication>
#include <QCommandLineParser>

#include "app/ui/icons.h"
#include "app/ui/mainform.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/qthost.h"
#include "platform/settings.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("brovanta");
    QApplication::setApplicationVersion("0.95beta");
    QApplication::setWindowIcon(AppIcon());
    QGuiApplication::setDesktopFileName("brovanta");

    QCommandLineParser args;
    args.setApplicationDescription("Editor for Quake demo files");
    args.addHelpOption();
    args.addVersionOption();
    args.addPositionalArgument("FILE", "A demo file to open at start-up.", "[FILE]");
    args.process(app);

    TSettingsStore settings;
    TQtHost host;
    TQtDialogs dialogs;
    TMainForm form(host, dialogs, settings);
    form.show();
    if (!args.positionalArguments().isEmpty()) form.OpenDemo(args.positionalArguments().first());
    return app.exec();
}
