// Settings, window placements and the recent-files menu across runs of the
// main window on one settings store.
#include <sys/stat.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <climits>

#include "document/reader.h"
#include "document/ui/blocks.h"
#include "document/ui/msgs.h"
#include "editing/ui/editform.h"
#include "options/ui/config.h"
#include "platform/qt/progressform.h"
#include "scripted.h"
#include "sidewindows/ui/entities.h"
#include "sidewindows/ui/models.h"
#include "sidewindows/ui/sounds.h"
#include "timeline/ui/timelineform.h"
#include "view3d/ui/viewform.h"

namespace {

// One run of the editor on a store kept in a file: created, used, destroyed.
struct TRun {
    TSettingsStore Store;
    TScriptHost Host;
    TScriptDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;
    explicit TRun(const QString& file) : Store(file.toStdString()) {
        Form = std::make_unique<TMainForm>(Host, Dialogs, Store, 0);
        Form->show();
        if (!QTest::qWaitForWindowExposed(Form.get())) qWarning("main window not exposed");
        // the start-up work queued for after the window is up
        QCoreApplication::processEvents();
    }
    void Open(const QString& path) {
        Dialogs.OpenAnswers.push_back(path);
        Form->FileOpenItem->trigger();
    }
    // The texts of the File menu's recent-file items.
    QStringList HistoryItems() const {
        QStringList out;
        const QList<QAction*> items = Form->FileMenu->actions();
        for (int i = Form->FileMenuCount(); i < items.size(); ++i)
            if (!items[i]->isSeparator()) out << items[i]->text();
        return out;
    }
    QAction* HistoryItem(int k) const {
        const QList<QAction*> items = Form->FileMenu->actions();
        return items[Form->FileMenuCount() + 1 + k];
    }
};

QString Demo(const QTemporaryDir& dir, int k) {
    const QString p = dir.filePath(QString("d%1.dem").arg(k));
    if (!QFile::exists(p)) SaveBytes(p.toStdString(), MakeSampleDemo({12, 1}));
    return p;
}

}  // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void firstStart();
    void twoRuns();
    void configurationOkAndCancel();
    void storedHistoryLongerThanTen();
    void windowsStayUsable();
    void extremeStoredNumbers();
    void debugSettingReachesTheReader();
    void aSettingsFileThatIsNoFile();
    void anyLengthSettingLiftsTheBlockLimit();
};

void TestSettings::firstStart() {
    QTemporaryDir dir;
    TRun run(dir.filePath("settings.reg"));
    TMainForm& f = *run.Form;
    // Asked once, once the window is up.
    QCOMPARE(run.Host.Messages, QStringList({kBlankWorkDirText}));
    QCOMPARE(f.frmConfig->Edit2->text(), DefaultQuakeDir());
    QCOMPARE(f.frmConfig->SplitSize(), 32497);
    QVERIFY(!f.frmConfig->Debug());
    QVERIFY(!f.frmConfig->AnyLength());
    QCOMPARE(f.frmConfig->CheckBox2->text(), QString("Load demos of any length"));
    // The frame takes most of the screen; the children share it without
    // covering each other, the 3D view among them (a mode chosen shows
    // at once).
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(f.width() >= std::min(screen.width(), 900));
    QVERIFY(f.height() >= std::min(screen.height(), 600));
    QVERIFY(!f.frmView->isMinimized());
    const QList<QMdiSubWindow*> shown = {f.frmBlocks, f.frmMsgs,   f.frmEdit,     f.frmView,
                                         f.frmSounds, f.frmModels, f.frmEntities, f.frmTimeline};
    const QRect area = f.MdiArea->viewport()->rect();
    for (QMdiSubWindow* w : shown) {
        QVERIFY2(area.contains(w->geometry()), qPrintable(w->windowTitle()));
        QVERIFY2(w->width() >= 120 && w->height() >= 100, qPrintable(w->windowTitle()));
        for (QMdiSubWindow* other : shown)
            if (other != w) QVERIFY2(!w->geometry().intersects(other->geometry()), qPrintable(w->windowTitle()));
    }
    QVERIFY(f.frmMsgs->width() > f.frmBlocks->width());
    QVERIFY(run.HistoryItems().isEmpty());
    QCOMPARE(f.FileMenu->actions().size(), f.FileMenuCount());
}

void TestSettings::twoRuns() {
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.reg");
    {
        TRun run(file);
        TMainForm& f = *run.Form;
        f.setGeometry(30, 40, 900, 640);
        f.frmBlocks->setGeometry(10, 15, 260, 300);
        f.frmMsgs->showMinimized();
        f.frmSounds->showMaximized();
        // Eleven files: the first drops off.
        for (int k = 0; k < 11; ++k) run.Open(Demo(dir, k));
        QCOMPARE(f.FileHistory.size(), 10);
        QCOMPARE(f.FileHistory.first(), Demo(dir, 10));
        QCOMPARE(f.FileHistory.last(), Demo(dir, 1));
        QCOMPARE(run.HistoryItems().first(), "&0 " + Demo(dir, 10));
        QCOMPARE(run.HistoryItems().size(), 10);
        QVERIFY(run.Host.Errors.isEmpty());
    }
    TRun run(file);
    TMainForm& f = *run.Form;
    QCOMPARE(f.size(), QSize(900, 640));
    QCOMPARE(f.frmBlocks->geometry(), QRect(10, 15, 260, 300));
    QVERIFY(f.frmMsgs->isMinimized());
    QVERIFY(f.frmSounds->isMaximized());
    QCOMPARE(run.HistoryItems().size(), 10);
    QCOMPARE(run.HistoryItems()[3], "&3 " + Demo(dir, 7));

    // Item 3 goes to the front; the three before it move down by one.
    run.HistoryItem(3)->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(f.FileName(), Demo(dir, 7));
    QCOMPARE(QString::fromStdString(run.Host.Title), "Brovanta - " + Demo(dir, 7));
    QCOMPARE(f.FileHistory.mid(0, 5),
             QStringList({Demo(dir, 7), Demo(dir, 10), Demo(dir, 9), Demo(dir, 8), Demo(dir, 6)}));
    QCOMPARE(run.HistoryItems()[0], "&0 " + Demo(dir, 7));

    // Opening the same path again keeps one entry; another spelling is another entry.
    run.Open(Demo(dir, 7));
    QCOMPARE(f.FileHistory.count(Demo(dir, 7)), 1);
    const QString upper = dir.filePath("D7.DEM");
    QFile::copy(Demo(dir, 7), upper);
    run.Open(upper);
    QCOMPARE(f.FileHistory.mid(0, 2), QStringList({upper, Demo(dir, 7)}));

    // A file gone since: the reader's error, and it keeps its place.
    const QString gone = Demo(dir, 9);
    QFile::remove(gone);
    const int at = int(f.FileHistory.indexOf(gone));
    run.HistoryItem(at)->trigger();
    QCOMPARE(run.Host.Errors.size(), 1);
    QCOMPARE(f.FileHistory.indexOf(gone), at);
    QCOMPARE(f.Doc.BlockCount(), size_t(0));
}

void TestSettings::configurationOkAndCancel() {
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.reg");
    {
        TSettingsStore s(file.toStdString());
        s.WriteString("Config", "WorkDir", "/old");
        s.WriteString("Config", "SplitSize", "100000");
        s.Flush();
    }
    {
        TRun run(file);
        TfrmConfig& c = *run.Form->frmConfig;
        QVERIFY(run.Host.Messages.isEmpty());
        QCOMPARE(c.SpinEdit1->value(), 32497);
        // Cancel: the typed folder is used for this run only.
        run.Dialogs.OnModal = [](QDialog& d) {
            static_cast<TfrmConfig&>(d).Edit1->setText("/typed");
            return int(QDialog::Rejected);
        };
        run.Form->Options1->trigger();
        QCOMPARE(run.Form->WorkDir(), QString("/typed"));
        run.Open(QString());  // cancelled: only the dialog's folder counts
        QCOMPARE(run.Dialogs.OpenCalls.last().Dir, QString("/typed"));
    }
    {
        TRun run(file);
        TfrmConfig& c = *run.Form->frmConfig;
        QCOMPARE(run.Form->WorkDir(), QString("/old"));
        // OK stores; a split size confirmed with Enter is still kept in range.
        run.Dialogs.OnModal = [](QDialog& d) {
            auto& dlg = static_cast<TfrmConfig&>(d);
            dlg.Edit1->setText("/new");
            dlg.Edit3->setText("id1");
            dlg.SpinEdit1->findChild<QLineEdit*>()->setText("1");
            dlg.CheckBox1->setChecked(true);
            dlg.CheckBox2->setChecked(true);
            dlg.OKBtn->click();
            return d.result();
        };
        run.Form->Options1->trigger();
        QCOMPARE(c.SplitSize(), 4);
    }
    TSettingsStore s(file.toStdString());
    QCOMPARE(s.ReadString("Config", "WorkDir", ""), std::string("/new"));
    QCOMPARE(s.ReadString("Config", "GameDir", ""), std::string("id1"));
    QCOMPARE(s.ReadInteger("Config", "Splitsize", 0), 4);
    QVERIFY(s.ReadBool("Config", "Debug", false));
    QVERIFY(s.ReadBool("Config", "AnyLength", false));
}

void TestSettings::storedHistoryLongerThanTen() {
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.reg");
    {
        TSettingsStore s(file.toStdString());
        s.WriteInteger("FileHistory", "Num", 12);
        for (int i = 0; i < 12; ++i)
            s.WriteString("FileHistory", std::to_string(i), "/demos/" + std::to_string(i) + ".dem");
        s.Flush();
    }
    TRun run(file);
    QCOMPARE(run.Form->FileHistory.size(), 12);
    QCOMPARE(run.HistoryItems().size(), 12);
    run.Open(Demo(dir, 0));
    QCOMPARE(run.Form->FileHistory.size(), 10);
    QCOMPARE(run.Form->FileHistory[1], QString("/demos/0.dem"));
}

void TestSettings::windowsStayUsable() {
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.reg");
    {
        // A placement on a screen that is not there any more.
        TSettingsStore s(file.toStdString());
        s.WritePlacement("MainWindow", TPlacement{-4000, 9000, 700, 500, 0});
        s.WritePlacement("BlocksWindow", TPlacement{0, 0, 100, 100, 0});
        s.Flush();
    }
    TRun run(file);
    TMainForm& f = *run.Form;
    QCOMPARE(f.size(), QSize(700, 500));
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().intersects(f.frameGeometry()));
    // A placement was stored: the children keep theirs.
    QCOMPARE(f.frmBlocks->geometry(), QRect(0, 0, 100, 100));

    const QRect area = f.MdiArea->viewport()->rect();
    f.WindowCascadeItem->trigger();
    for (QMdiSubWindow* w : f.MdiArea->subWindowList()) {
        if (w->isMinimized()) continue;
        QVERIFY2(w->width() >= std::min(area.width(), 400) && w->height() >= std::min(area.height(), 300),
                 qPrintable(w->windowTitle()));
    }
    f.WindowTileItem->trigger();
    // Blocks and Messages in full-height columns above the Timeline, which spans the bottom.
    QCOMPARE(f.frmBlocks->geometry().height() + f.frmTimeline->geometry().height(), area.height());
    QCOMPARE(f.frmMsgs->geometry().height() + f.frmTimeline->geometry().height(), area.height());
    QCOMPARE(f.frmTimeline->geometry(),
             QRect(0, f.frmBlocks->geometry().bottom() + 1, area.width(), f.frmTimeline->geometry().height()));
    QVERIFY(f.frmMsgs->width() >= area.width() / 3);
    QVERIFY(!f.frmMsgs->geometry().intersects(f.frmEdit->geometry()));

    // The Progress dialog has a title and no buttons on it.
    const Qt::WindowFlags flags = f.frmProgress->windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint)));
}

void TestSettings::extremeStoredNumbers() {
    // Numbers no run of the editor writes: the editor starts all the same,
    // in bounded time, with the windows on the screen.
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.reg");
    {
        TSettingsStore s(file.toStdString());
        s.WriteInteger("FileHistory", "Num", INT_MAX);
        s.WriteString("FileHistory", "0", "/demos/a.dem");
        s.WriteString("FileHistory", "1", "/demos/b.dem");
        s.WritePlacement("MainWindow", TPlacement{INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0});
        s.WritePlacement("EditWindow", TPlacement{INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0});
        s.WritePlacement("BlocksWindow", TPlacement{INT_MIN, INT_MAX, INT_MIN, -5, 0});
        s.Flush();
    }
    TRun run(file);
    TMainForm& f = *run.Form;
    const QStringList history = f.FileHistory;
    QVERIFY2(history.size() <= 3, qPrintable(QString::number(history.size())));
    QCOMPARE(history.mid(0, 2), QStringList({"/demos/a.dem", "/demos/b.dem"}));
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().intersects(f.frameGeometry()));
    // (The undefined arithmetic of such numbers is what the sanitizers' run
    // of this test looks for.)
    QVERIFY(f.frmEdit->width() <= QWIDGETSIZE_MAX && f.frmBlocks->height() >= 0);
}

void TestSettings::debugSettingReachesTheReader() {
    // The same demo read with Debug mode off and on: the setting changes
    // captions, so at least one message row must differ.
    QStringList captions[2];
    for (int debug = 0; debug < 2; ++debug) {
        TEditor e([debug](TSettingsStore& s) { s.WriteInteger("Config", "Debug", debug); });
        e.Open(e.Write("s.dem", MakeSampleDemo({30, 3})));
        const TDemoDocument& doc = e.Form->Doc;
        for (size_t b = 0; b < doc.BlockCount(); ++b)
            for (size_t i = 0; i < doc.Block(b).MsgCount(); ++i) {
                const std::string_view c = doc.Block(b).Caption(i);
                captions[debug] << QString::fromUtf8(c.data(), qsizetype(c.size()));
            }
    }
    QCOMPARE(captions[0].size(), captions[1].size());
    QVERIFY(captions[0] != captions[1]);
}

void TestSettings::anyLengthSettingLiftsTheBlockLimit() {
    const TByteVec demo = MakeSampleDemo({40000, 1});
    for (bool any : {false, true}) {
        TEditor e([any](TSettingsStore& s) { s.WriteBool("Config", "AnyLength", any); });
        QCOMPARE(e.Form->frmConfig->AnyLength(), any);
        e.Open(e.Write("long.dem", demo));
        if (any) {
            QVERIFY(e.Host.Messages.isEmpty());
            QCOMPARE(e.Form->Doc.BlockCount(), size_t(40000));
            QCOMPARE(e.Form->frmBlocks->ListBox1->model()->rowCount(), 40000);
        } else {
            // The limit's message, then the line that names the setting.
            QCOMPARE(e.Host.Messages, QStringList({QString(kTooLargeText) + "\n" + kAnyLengthSettingText}));
            QCOMPARE(e.Form->Doc.BlockCount(), size_t(kMaxBlocks));
        }
    }
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"

void TestSettings::aSettingsFileThatIsNoFile() {
    // A FIFO named as the settings file: the start does not wait on it, and
    // says why the settings are the defaults.
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.reg");
    QCOMPARE(mkfifo(file.toLocal8Bit().constData(), 0600), 0);
    {
        TRun run(file);
        QCOMPARE(run.Host.Messages.size(), 2);
        QVERIFY(run.Host.Messages[0].contains("is not a regular file"));
        QCOMPARE(run.Host.Messages[1], QString(kBlankWorkDirText));
        QCOMPARE(run.Form->frmConfig->SplitSize(), 32497);
    }
    QVERIFY(QFileInfo(file).isFile() == false);
}
