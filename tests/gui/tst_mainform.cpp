// The main window: its menus, tool bar and enabled rules, and the File and
// Window commands with every question and dialog answered here.
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>

#include <QProgressBar>
#include <QPushButton>
#include "app/ui/about.h"
#include "document/ui/blocks.h"
#include "document/ui/msgs.h"
#include "editing/commands.h"
#include "editing/ui/editform.h"
#include "platform/qt/progressform.h"
#include "scripted.h"
#include "sidewindows/infolines.h"
#include "sidewindows/ui/entities.h"
#include "sidewindows/ui/info.h"
#include "sidewindows/ui/models.h"
#include "sidewindows/ui/sounds.h"
#include "support/testkey.h"
#include "tools/ui/fade.h"
#include "tools/ui/spltsplc.h"
#include "view3d/ui/viewform.h"

namespace {

// Compares the caption as written, with its "&", and gives null when no menu has it.
QMenu* TopMenu(TMainForm& f, const QString& caption) {
    for (QAction* a : f.menuBar()->actions())
        if (a->text() == caption) return a->menu();
    return nullptr;
}

// Looks through the menu's direct entries and does not go down into submenus. A missing menu and a
// missing item both give null, so the caller must test the result before using it.
QAction* MenuItem(TMainForm& f, const QString& menu, const QString& item) {
    QMenu* m = TopMenu(f, menu);
    if (!m) return nullptr;
    for (QAction* a : m->actions())
        if (a->text() == item) return a;
    return nullptr;
}

// Separators become "-", so a comparison with the result also fixes where the groups of a menu
// begin and end.
QStringList Captions(QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions()) out << (a->isSeparator() ? QString("-") : a->text());
    return out;
}

// Compared in full with the recorded questions, so a change to the wording in the program has to
// be made here as well.
const char* const kModified = "This file was modified. Save it?";

}  // namespace

class TestMainForm : public QObject {
    Q_OBJECT
private slots:
    void startUpCreatesEveryWindowOnce();
    void menuItems_data();
    void menuItems();
    void menuOrder();
    void toolBarButtons();
    void updateMenuItemsRules();
    void menuHintsGoToTheStatusLine();
    void openRealDemoThroughFileOpen();
    void openCancelledChangesNothing();
    void openFailureShowsTheErrorAndKeepsTheTitle();
    void failedOpenLeavesAnEmptyUnmodifiedDocument_data();
    void failedOpenLeavesAnEmptyUnmodifiedDocument();
    void unsavedChanges_data();
    void unsavedChanges();
    void saveWritesTheDocumentBack();
    void saveAsksBeforeReplacing();
    void saveFailureKeepsModified();
    void modifiedAndTheHistoryDriveTheMenus();
    void windowMenu();
    void closingAChildMinimisesIt();
    void aboutAndInformation();
    void everyDialogIsWideEnoughForItsTitle();
};

void TestMainForm::startUpCreatesEveryWindowOnce() {
    TEditor e;
    TMainForm& f = *e.Form;
    QCOMPARE(f.windowTitle(), QString("Brovanta"));
    QStringList children;
    // Creation order is asked for by name because the numbered list in the Window menu shows the
    // windows in this same order.
    for (QMdiSubWindow* w : f.MdiArea->subWindowList(QMdiArea::CreationOrder)) children << w->windowTitle();
    QCOMPARE(children, QStringList({"Edit Message", "Messages", "Blocks", "3D View", "Sounds", "Models", "Entities",
                                    "Timeline"}));
    for (QMdiSubWindow* w : f.MdiArea->subWindowList()) QVERIFY(w->isVisible());
    QCOMPARE(f.AboutBox->windowTitle(), QString("About"));
    QCOMPARE(f.frmProgress->windowTitle(), QString("Progress"));
    QCOMPARE(f.frmInfo->windowTitle(), QString("Information"));
    // The casts give the list one element type; three different dialog pointers would not form an
    // initializer list.
    for (QWidget* hidden :
         {static_cast<QWidget*>(f.AboutBox), static_cast<QWidget*>(f.frmProgress), static_cast<QWidget*>(f.frmInfo)})
        QVERIFY(!hidden->isVisible());
    QCOMPARE(f.frmProgress->ProgressBar1->minimum(), 0);
    QCOMPARE(f.frmProgress->ProgressBar1->maximum(), 100);
    QCOMPARE(f.StatusText(), QString());
    QVERIFY(!f.Doc.Modified());
    QCOMPARE(f.Doc.CurBlock(), 0);
    QCOMPARE(f.Doc.CurMsg(), 0);
}

void TestMainForm::menuItems_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("hint");
    // The caption pair names the data row, for example "&File &Open", so a failure tells which
    // item was wrong. An empty shortcut or hint is compared like any other value: an item that
    // gains one makes its row fail.
    auto row = [](const char* m, const char* i, const char* s, const char* h) {
        QTest::addRow("%s %s", m, i) << QString(m) << QString(i) << QString(s) << QString(h);
    };
    row("&File", "&Open", "", "Open an existing file");
    row("&File", "&Save", "", "Save current file");
    row("&File", "I&nformation", "Ctrl+I", "");
    row("&File", "E&xit", "", "Exit the application");
    row("&Edit", "Cu&t", "Ctrl+X", "Cut to clipboard");
    row("&Edit", "&Copy", "Ctrl+C", "Copy to clipboard");
    row("&Edit", "&Paste", "Ctrl+V", "Paste from clipboard");
    row("&Edit", "&Insert", "Ins", "");
    row("&Edit", "&Delete", "Del", "");
    row("&Edit", "&Find", "Ctrl+F", "");
    row("&Edit", "Fix &Time", "Ctrl+T", "");
    row("&Window", "&Cascade", "", "Arrange windows to overlap");
    row("&Window", "&Tile", "", "Arrange windows without overlap");
    row("&Window", "&Arrange Icons", "", "Arrange window icons at bottom of main window");
    row("&Window", "&Minimize All", "", "Minimize all windows");
}

void TestMainForm::menuItems() {
    QFETCH(QString, menu);
    QFETCH(QString, item);
    QFETCH(QString, shortcut);
    QFETCH(QString, hint);
    TEditor e;
    QAction* a = MenuItem(*e.Form, menu, item);
    // Stops here when the item is gone or renamed; the next line would use a null pointer.
    QVERIFY(a);
    // toString() gives the portable form by default, so "Ctrl+I" matches on every platform.
    QCOMPARE(a->shortcut().toString(), shortcut);
    QCOMPARE(a->statusTip(), hint);
}

void TestMainForm::menuOrder() {
    TEditor e;
    TMainForm& f = *e.Form;
    QStringList bar;
    for (QAction* a : f.menuBar()->actions()) bar << a->text();
    QCOMPARE(bar, QStringList({"&File", "&Edit", "E&ffects", "3D &View", "&Window", "&Help"}));
    QCOMPARE(Captions(f.FileMenu),
             QStringList({"&Open", "&Save", "-", "S&plit", "Sp&lice", "&Compress", "Con&vert Protocol...", "C&heck",
                          "Export &Video...", "-", "&Options", "I&nformation", "-", "E&xit"}));
    QCOMPARE(Captions(f.EditMenu), QStringList({"&Undo", "&Redo", "-", "Cu&t", "&Copy", "&Paste", "Paste &Special",
                                                "&Insert", "&Delete", "&Remove", "-", "&Find", "Fix &Time"}));
    QCOMPARE(Captions(f.EffectsMenu), QStringList({"&ReCamera", "F&ade...", "&Slow Mo", "&Fast Mo"}));
    QCOMPARE(Captions(f.ViewMenu), QStringList({"&Off", "&Wireframe", "&Solid", "Te&xtured", "-", "&Playback", "-",
                                                "Serve from &Here", "&End Game"}));
    // Position 5 comes after the four view modes and a separator. The comparison above has just
    // settled that order.
    QMenu* playback = f.ViewMenu->actions()[5]->menu();
    QVERIFY(playback);
    // The speed captions hold characters outside ASCII, so their encoding is stated explicitly.
    QCOMPARE(Captions(playback), QStringList({"&Play", "P&ause", "S&top", "Step &Back", "Step &Forward", "-",
                                              QString::fromUtf8("¼×"), QString::fromUtf8("½×"), QString::fromUtf8("1×"),
                                              QString::fromUtf8("2×"), QString::fromUtf8("4×")}));
    QVERIFY(f.Off1->isChecked());
    QVERIFY(f.Textured1->isEnabled());
    QCOMPARE(Captions(f.HelpMenu), QStringList({"&About"}));
    QCOMPARE(f.FileMenu->menuAction()->statusTip(), QString("File related commands"));
    QCOMPARE(f.WindowMenu->menuAction()->statusTip(), QString("Window related commands such as Tile and Cascade"));
    QCOMPARE(f.HelpMenu->menuAction()->statusTip(), QString("Help topics"));
}

void TestMainForm::toolBarButtons() {
    TEditor e;
    TMainForm& f = *e.Form;
    const QList<QToolButton*> buttons = {f.OpenBtn,   f.SaveBtn,   f.CutBtn,     f.CopyBtn, f.PasteBtn,
                                         f.InsertBtn, f.DeleteBtn, f.FixTimeBtn, f.ExitBtn};
    QStringList tips;
    // Starts below 0 so that a first button at x = 0 passes. After that each button must lie
    // strictly to the right of the one before it, which proves the order on screen and not just
    // that of the list.
    int lastX = -1;
    for (QToolButton* b : buttons) {
        tips << b->toolTip();
        QCOMPARE(b->size(), QSize(25, 25));
        QVERIFY(!b->icon().isNull());
        QVERIFY(b->x() > lastX);
        lastX = b->x();
    }
    QCOMPARE(tips, QStringList({"Open", "Save", "Cut", "Copy", "Paste", "Insert", "Delete", "Fix Time", "Exit"}));
    // Exit stands apart at the right.
    QVERIFY(f.ExitBtn->x() - f.FixTimeBtn->x() > 100);
    QCOMPARE(f.ExitBtn->parentWidget()->height(), 30);

    // A button runs the command of its menu item.
    e.Dialogs.OpenAnswers.push_back(QString());
    QTest::mouseClick(f.OpenBtn, Qt::LeftButton);
    QCOMPARE(e.Dialogs.OpenCalls.size(), 1);
}

void TestMainForm::updateMenuItemsRules() {
    TEditor e;
    TMainForm& f = *e.Form;
    // Before the active window changes the buttons keep their start state.
    f.MdiArea->setActiveSubWindow(nullptr);
    // These three are first put in the state opposite to the one expected. The checks below can
    // then pass only if activating the Blocks window really refreshes them.
    f.SaveBtn->setEnabled(false);
    f.PasteBtn->setEnabled(false);
    f.PasteItem->setEnabled(true);
    f.MdiArea->setActiveSubWindow(f.frmBlocks);
    for (QToolButton* b : {f.SaveBtn, f.CutBtn, f.CopyBtn, f.PasteBtn}) QVERIFY(b->isEnabled());
    for (QAction* a : {f.FileSaveItem, f.CutItem, f.CopyItem, f.WindowCascadeItem, f.WindowTileItem,
                       f.WindowArrangeItem, f.WindowMinimizeItem})
        QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    // The copy buffer is empty: Paste and Paste Special menu items are off
    // while the Paste button is on.
    QVERIFY(!f.PasteItem->isEnabled());
    QVERIFY(!f.PasteSpecial1->isEnabled());
    QVERIFY(f.PasteBtn->isEnabled());
}

void TestMainForm::menuHintsGoToTheStatusLine() {
    TEditor e;
    TMainForm& f = *e.Form;
    f.menuBar()->setActiveAction(f.FileMenu->menuAction());
    // The menu opens and sends its hint through the event loop, so the test waits for the text and
    // then for the popup. An entry is made active only once the menu is visible.
    QTRY_COMPARE(f.StatusText(), QString("File related commands"));
    QTRY_VERIFY(f.FileMenu->isVisible());
    f.FileMenu->setActiveAction(f.FileOpenItem);
    QCOMPARE(f.StatusText(), QString("Open an existing file"));
    f.FileMenu->setActiveAction(f.FileExitItem);
    QCOMPARE(f.StatusText(), QString("Exit the application"));
    // Closes the popup before the editor is destroyed at the end of the test.
    f.FileMenu->close();
}

void TestMainForm::openRealDemoThroughFileOpen() {
    REQUIRE_DEMO(path, "e1m3.dem");
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(path);
    QVERIFY2(e.Host.Errors.isEmpty(), qPrintable(e.Host.Errors.join('\n')));
    QVERIFY(e.Host.Messages.isEmpty());
    QVERIFY(e.Host.Questions.isEmpty());
    QCOMPARE(e.Dialogs.OpenCalls.size(), 1);
    const auto& call = e.Dialogs.OpenCalls.first();
    QCOMPARE(call.Dir, e.Dir.path());
    QCOMPARE(call.Filter.Filter, QString("All files (*.*)|*.*|Quake Demo Files (*.dem)|*.dem"));
    // The filter index counts from 1, so 2 is the second pair, the demo files, and not the one for
    // all files.
    QCOMPARE(call.Filter.Index, 2);

    QCOMPARE(f.windowTitle(), "Brovanta - " + path);
    QCOMPARE(f.StatusText(), path + " loaded, 4598 blocks, 99843 msgs");
    QVERIFY(!f.Doc.Modified());
    // The model is fetched once and read again after the second demo is opened. The list must
    // therefore keep its model across loads and refill it; a new model for each load would break
    // this test.
    QAbstractItemModel* rows = f.frmBlocks->ListBox1->model();
    QCOMPARE(rows->rowCount(), 4598);
    QCOMPARE(rows->index(0, 0).data().toString(), QString("block 0"));
    // Rows count from 0, so 4598 blocks end at "block 4597".
    QCOMPARE(rows->index(4597, 0).data().toString(), QString("block 4597"));
    QVERIFY(f.frmBlocks->ListBox1->isEnabled());
    // Loading selects no block, so the Messages window has nothing to show yet.
    QCOMPARE(f.frmMsgs->ListBox1->model()->rowCount(), 0);
    QCOMPARE(f.frmModels->ListBox1->model()->rowCount(), 109);
    QCOMPARE(f.frmSounds->ListBox1->model()->rowCount(), 118);
    QCOMPARE(f.frmEntities->ListBox1->model()->rowCount(), 161);
    QCOMPARE(f.frmModels->ListBox1->model()->index(0, 0).data().toString(), QString("maps/e1m3.bsp"));
    QVERIFY(!f.frmProgress->isVisible());

    // Opening a second demo replaces the first one entirely.
    REQUIRE_DEMO(second, "e1m6.dem");
    e.Open(second);
    QCOMPARE(rows->rowCount(), 5685);
    QCOMPARE(f.frmModels->ListBox1->model()->rowCount(), 130);
    QCOMPARE(f.windowTitle(), "Brovanta - " + second);
}

void TestMainForm::openCancelledChangesNothing() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("a.dem", MakeSampleDemo({40, 2})));
    const QString title = f.windowTitle();
    f.Doc.SetModified(TestKey(), true);
    // No to the save question lets the command go on to the file dialog, where the empty name
    // cancels it. Answering No must not clear the modified flag by itself, as the changes are
    // still in the document.
    e.Host.Answers = {false};
    e.Dialogs.OpenAnswers.push_back(QString());
    f.FileOpenItemClick();
    QCOMPARE(e.Host.Questions, QStringList({kModified}));
    QCOMPARE(f.windowTitle(), title);
    QVERIFY(f.Doc.Modified());
    QCOMPARE(f.frmBlocks->ListBox1->model()->rowCount(), 40);
}

void TestMainForm::openFailureShowsTheErrorAndKeepsTheTitle() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Path("missing.dem"));
    QCOMPARE(e.Host.Errors.size(), 1);
    QVERIFY2(e.Host.Errors.first().contains("missing.dem"), qPrintable(e.Host.Errors.first()));
    // With nothing loaded before, the title must stay the bare program name and not take that of
    // the file that failed.
    QCOMPARE(f.windowTitle(), QString("Brovanta"));
    // A failed load has to end the busy state too, or the opens that follow would be held up.
    QVERIFY(!f.Busy());

    // A header line that is not a number: the conversion error, and the
    // next open works as usual.
    e.Open(e.Write("bad.dem", TDemoBuilder("x1").Block({msgs::Nop()}).Bytes()));
    // The total is 2 because the error for the missing file is still in the list.
    QCOMPARE(e.Host.Errors.size(), 2);
    QCOMPARE(f.frmBlocks->ListBox1->model()->rowCount(), 0);
    e.Open(e.Write("good.dem", MakeSampleDemo({30, 1})));
    QCOMPARE(f.frmBlocks->ListBox1->model()->rowCount(), 30);
}

void TestMainForm::failedOpenLeavesAnEmptyUnmodifiedDocument_data() {
    QTest::addColumn<QString>("file");
    // The first two files are written at the start of the test; the third never is, so opening it
    // fails before there is any content to read.
    QTest::newRow("header is no number") << "bad.dem";
    QTest::newRow("header is no number, only a line") << "line.dem";
    QTest::newRow("no such file") << "missing.dem";
}

void TestMainForm::failedOpenLeavesAnEmptyUnmodifiedDocument() {
    QFETCH(QString, file);
    TEditor e;
    TMainForm& f = *e.Form;
    e.Write("bad.dem", TDemoBuilder("x1").Block({msgs::Nop()}).Bytes());
    e.Write("line.dem", {'x', '\n'});
    // A good demo is loaded and a block clicked first, so that the document and its views hold
    // something. Without that the checks for emptiness would pass even if the failed open cleared
    // nothing.
    e.Open(e.Write("good.dem", MakeSampleDemo({40, 2})));
    QVERIFY(f.Doc.Models().size() > 0);
    QTest::mouseClick(f.frmBlocks->ListBox1->viewport(), Qt::LeftButton, Qt::NoModifier,
                      f.frmBlocks->ListBox1->visualRect(f.frmBlocks->ListBox1->model()->index(5, 0)).center());
    QCOMPARE(f.frmMsgs->Block(), 5);
    f.Doc.SetModified(TestKey(), true);
    // No to the save question: the changes are given up, so the failed open may leave the document
    // empty and unmodified.
    e.Host.Answers = {false};

    e.Open(e.Path(file));
    QCOMPARE(e.Host.Questions, QStringList({kModified}));
    QCOMPARE(e.Host.Errors.size(), 1);
    QVERIFY(!f.Doc.Modified());
    // The document is empty, so the title names no file, and every view is empty.
    QCOMPARE(f.windowTitle(), QString("Brovanta"));
    QCOMPARE(f.frmBlocks->ListBox1->model()->rowCount(), 0);
    QCOMPARE(f.frmBlocks->ListBox1->ItemIndex(), -1);
    QCOMPARE(f.frmMsgs->Block(), -1);
    QCOMPARE(f.frmMsgs->ListBox1->model()->rowCount(), 0);
    QCOMPARE(f.frmEdit->HeaderBlock(), -1);
    QCOMPARE(f.frmView->ShownBlock(), -1);
    // Each side window is held to the document's own count for its list, not to a fixed 0. What
    // matters is that view and document agree after the failure.
    for (TfrmSideList* w : {static_cast<TfrmSideList*>(f.frmModels), static_cast<TfrmSideList*>(f.frmSounds),
                            static_cast<TfrmSideList*>(f.frmEntities)})
        QCOMPARE(w->ListBox1->model()->rowCount(), int(f.Doc.ListCount(w->List())));
    QVERIFY(!f.Busy());
    // Nothing to lose: the next open asks nothing.
    e.Open(e.Path("good.dem"));
    // Still 1, the question asked before the failed open. A second one would mean that the emptied
    // document counted as modified.
    QCOMPARE(e.Host.Questions.size(), 1);
    QCOMPARE(f.frmBlocks->ListBox1->model()->rowCount(), 40);
}

// Five ways to leave the open demo, each with five cases, give 25 rows. In "open, modified, yes,
// save cancelled", for example, one question and one save dialog are expected, and then the
// command stops with the demo still open.
void TestMainForm::unsavedChanges_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");       // a TAnswer
    QTest::addColumn<bool>("saveChosen");  // the Save As dialog names a file (else it is cancelled)
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("saveDialogs");
    QTest::addColumn<bool>("goesOn");
    // The answers travel as plain ints, a type that test columns take without registration; the
    // test casts them back to TAnswer.
    const int yes = int(TAnswer::Yes), no = int(TAnswer::No), cancel = int(TAnswer::Cancel);
    for (const char* command : {"open", "recent", "drop", "exit", "close"}) {
        const QString c = command;
        // Yes runs Save; cancelling its dialog calls the command off, so the
        // changes are never lost.
        QTest::newRow(qPrintable(c + ", modified, yes, saved")) << c << true << yes << true << 1 << 1 << true;
        QTest::newRow(qPrintable(c + ", modified, yes, save cancelled"))
            << c << true << yes << false << 1 << 1 << false;
        QTest::newRow(qPrintable(c + ", modified, no")) << c << true << no << false << 1 << 0 << true;
        QTest::newRow(qPrintable(c + ", modified, cancel")) << c << true << cancel << false << 1 << 0 << false;
        // The answer queued here is Cancel on purpose. If an unmodified document did raise the
        // question, the command would be called off and the row would fail.
        QTest::newRow(qPrintable(c + ", unmodified")) << c << false << cancel << false << 0 << 0 << true;
    }
}

void TestMainForm::unsavedChanges() {
    QFETCH(QString, command);
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(bool, saveChosen);
    QFETCH(int, questions);
    QFETCH(int, saveDialogs);
    QFETCH(bool, goesOn);
    TEditor e;
    TMainForm& f = *e.Form;
    const QString first = e.Write("first.dem", MakeSampleDemo({20, 1}));
    e.Open(first);
    const QString next = e.Write("next.dem", MakeSampleDemo({60, 1}));
    // The name has to be in the history before the entry is chosen from it.
    if (command == "recent") f.AddToFileHistory(next);
    f.Doc.SetModified(TestKey(), modified);
    e.Host.Choices = {TAnswer(answer)};
    // Queued in each case, also where no dialog should appear. The number of recorded save
    // dialogs, not a missing answer, then shows whether Save was run.
    e.Dialogs.SaveAnswers.push_back(saveChosen ? e.Path("saved.dem") : QString());

    if (command == "open") {
        e.Open(next);
    } else if (command == "recent") {
        f.FileHistoryClick(next);
    } else if (command == "drop") {
        // Plays a file drop as its two events. The drag must be accepted whatever the state of the
        // document, since the question comes with the drop. sendEvent returns after the handler
        // has run, so the question is answered by the time the drop's acceptance is read: accepted
        // if the command went on, refused if it was called off.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(next)});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f, &drop);
        QCOMPARE(drop.isAccepted(), goesOn);
    } else if (command == "exit") {
        f.FileExitItem->trigger();
    } else {
        f.close();
    }
    QCOMPARE(e.Host.Questions.size(), questions);
    if (questions) QCOMPARE(e.Host.Questions.first(), QString(kModified));
    QCOMPARE(e.Dialogs.SaveCalls.size(), saveDialogs);
    // One case per command names a file to save to. In the others saved.dem must not exist, so
    // nothing was written without being asked for.
    QCOMPARE(QFile::exists(e.Path("saved.dem")), saveChosen);
    if (command == "exit" || command == "close") {
        // A window that is still visible means the exit was called off, and then the changes must
        // be there as well.
        QCOMPARE(f.isVisible(), !goesOn);
        if (!goesOn) QVERIFY(f.Doc.Modified());
    } else if (goesOn) {
        QCOMPARE(f.windowTitle(), "Brovanta - " + next);
        QCOMPARE(f.frmBlocks->ListBox1->model()->rowCount(), 60);
        QVERIFY(!f.Doc.Modified());
    } else {
        // Called off: the demo and its changes are still there.
        QCOMPARE(f.windowTitle(), "Brovanta - " + first);
        QCOMPARE(f.frmBlocks->ListBox1->model()->rowCount(), 20);
        QVERIFY(f.Doc.Modified());
    }
}

// An edit made by a window (no command around it), Undo to the save point,
// Save and Redo: the flag is the document's, and Undo's and Redo's items
// follow the history's notices with no refresh called by hand.
void TestMainForm::modifiedAndTheHistoryDriveTheMenus() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("sample.dem", MakeSampleDemo({40, 3})));
    QVERIFY(!f.Doc.Modified());
    QVERIFY(!f.Undo1->isEnabled());
    QVERIFY(!f.Redo1->isEnabled());

    // The 1 picks the second view angle and 90 is its new value, in block 2. The text names the
    // step and comes back in the hints of Undo and Redo.
    SetBlocksViewAngle(f.Doc, f.History, {2}, 1, 90, "edit Camera Y");
    QVERIFY(f.Doc.Modified());
    QVERIFY(f.Undo1->isEnabled());
    QCOMPARE(f.Undo1->statusTip(), QString("Undo edit Camera Y"));
    QVERIFY(!f.Redo1->isEnabled());

    f.Undo1->trigger();  // back at the load
    QVERIFY(!f.Doc.Modified());
    QVERIFY(!f.Undo1->isEnabled());
    QCOMPARE(f.Redo1->statusTip(), QString("Redo edit Camera Y"));
    f.History.Redo(f.Doc);  // not through the menu: the items follow all the same
    QVERIFY(f.Doc.Modified());
    QVERIFY(f.Undo1->isEnabled());
    QVERIFY(!f.Redo1->isEnabled());

    // Saving moves the save point to the state after the edit. From here on Undo leads away from
    // what is on disk and sets the flag, while Redo returns to it and clears the flag, the reverse
    // of how it was after the load.
    e.Dialogs.SaveAnswers.push_back(e.Path("saved.dem"));
    f.FileSaveItem->trigger();
    QVERIFY(!f.Doc.Modified());
    f.History.Undo(f.Doc);  // before the save point
    QVERIFY(f.Doc.Modified());
    QVERIFY(f.Redo1->isEnabled());
    f.Redo1->trigger();  // the save point again
    QVERIFY(!f.Doc.Modified());
    SetBlocksViewAngle(f.Doc, f.History, {3}, 1, 45, "edit Camera Y");
    QVERIFY(f.Doc.Modified());

    // A new demo forgets the steps: the items say so at once.
    e.Host.Answers = {false};
    e.Open(e.Write("other.dem", MakeSampleDemo({20, 2})));
    QCOMPARE(e.Host.Questions, QStringList({kModified}));
    QVERIFY(!f.Doc.Modified());
    QVERIFY(!f.Undo1->isEnabled());
    QVERIFY(!f.Redo1->isEnabled());
    // The title shows the path with the platform's own separators, so the expected path is
    // converted the same way.
    QCOMPARE(f.windowTitle(), "Brovanta - " + QDir::toNativeSeparators(e.Path("other.dem")));
}

void TestMainForm::saveWritesTheDocumentBack() {
    TEditor e;
    TMainForm& f = *e.Form;
    const QString source = e.Write("sample.dem", MakeSampleDemo({120, 3}));
    e.Open(source);
    // Sets the flag without an edit. The content stays equal to the source, and the saved copy can
    // be compared with it byte by byte.
    f.Doc.SetModified(TestKey(), true);
    // A name without any dot gets ".dem".
    e.Dialogs.SaveAnswers.push_back(e.Path("copy"));
    f.FileSaveItem->trigger();
    QVERIFY2(e.Host.Errors.isEmpty(), qPrintable(e.Host.Errors.join('\n')));
    QCOMPARE(e.Dialogs.SaveCalls.size(), 1);
    QCOMPARE(e.Dialogs.SaveCalls.first().Filter.Filter, QString("Quake Demo Files (*.dem)|*.dem"));
    // The dialog offers the open demo's own name and folder.
    QCOMPARE(e.Dialogs.SaveCalls.first().Dir, source);
    QVERIFY(QFile::exists(e.Path("copy.dem")));
    // Reading a demo and writing it out must give back the same bytes, header line included.
    QCOMPARE(FileBytes(e.Path("copy.dem")), FileBytes(source));
    QVERIFY(!f.Doc.Modified());
    // Save changes neither the title nor the loaded document.
    QCOMPARE(f.windowTitle(), "Brovanta - " + source);
    QCOMPARE(f.frmBlocks->ListBox1->model()->rowCount(), 120);
    QVERIFY(!f.frmProgress->isVisible());

    REQUIRE_DEMO(real, "e1m4.dem");
    e.Open(real);
    e.Dialogs.SaveAnswers.push_back(e.Path("e1m4-copy.dem"));
    f.FileSaveItemClick();
    QCOMPARE(FileBytes(e.Path("e1m4-copy.dem")), FileBytes(real));
}

void TestMainForm::saveAsksBeforeReplacing() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("sample.dem", MakeSampleDemo({30, 1})));
    const QString target = e.Write("old.dem", {'7', '\n'});
    f.Doc.SetModified(TestKey(), true);
    // No to the replace question brings the dialog back; Cancel there ends the save.
    e.Host.Answers = {false};
    // Two answers because the dialog comes up twice: the first names the existing file, the second
    // cancels.
    e.Dialogs.SaveAnswers = {target, QString()};
    f.FileSaveItemClick();
    QCOMPARE(e.Host.Questions.size(), 1);
    QVERIFY(e.Host.Questions.first().startsWith(QDir::toNativeSeparators(target)));
    QCOMPARE(e.Dialogs.SaveCalls.size(), 2);
    // The old two bytes prove that the file was not opened for writing before the question was
    // answered.
    QCOMPARE(FileBytes(target), QByteArray("7\n"));
    QVERIFY(f.Doc.Modified());
    // Yes replaces it.
    e.Host.Answers = {true};
    e.Dialogs.SaveAnswers = {target};
    f.FileSaveItemClick();
    QCOMPARE(FileBytes(target), FileBytes(e.Path("sample.dem")));
    QVERIFY(!f.Doc.Modified());
}

void TestMainForm::saveFailureKeepsModified() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("sample.dem", MakeSampleDemo({30, 1})));
    f.Doc.SetModified(TestKey(), true);
    // The folder does not exist, so the file cannot be created. The changes must still count as
    // unsaved afterwards, and the progress window and the busy state must be ended on this path as
    // on a good save.
    e.Dialogs.SaveAnswers.push_back(e.Path("no/such/folder/x.dem"));
    f.FileSaveItemClick();
    QCOMPARE(e.Host.Errors.size(), 1);
    QVERIFY(f.Doc.Modified());
    QVERIFY(!f.frmProgress->isVisible());
    QVERIFY(!f.Busy());
}

void TestMainForm::windowMenu() {
    TEditor e;
    TMainForm& f = *e.Form;
    // Raises the menu's signal without opening a popup; the window list is filled in response to
    // it.
    QMetaObject::invokeMethod(f.WindowMenu, "aboutToShow");
    // Skips the four fixed entries: Cascade, Tile, Arrange Icons and Minimize All.
    QStringList list = Captions(f.WindowMenu).mid(4);
    QCOMPARE(list, QStringList({"-", "&1 Edit Message", "&2 Messages", "&3 Blocks", "&4 3D View", "&5 Sounds",
                                "&6 Models", "&7 Entities", "&8 Timeline"}));
    // Showing the menu again does not repeat the list.
    QMetaObject::invokeMethod(f.WindowMenu, "aboutToShow");
    // Four fixed entries, one separator and eight windows. A list added twice would give 22.
    QCOMPARE(f.WindowMenu->actions().size(), 4 + 9);

    f.WindowMinimizeItem->trigger();
    for (QMdiSubWindow* w : f.MdiArea->subWindowList()) QVERIFY2(w->isMinimized(), qPrintable(w->windowTitle()));
    // Arrange Icons lines the minimised windows up along the bottom.
    f.WindowArrangeItem->trigger();
    const int bottom = f.MdiArea->viewport()->height();
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, so 1 is
    // added before comparing with the area's height.
    for (QMdiSubWindow* w : f.MdiArea->subWindowList()) QCOMPARE(w->geometry().bottom() + 1, bottom);

    // Choosing a window from the list brings it back and activates it.
    QAction* blocks = f.WindowMenu->actions().at(4 + 3);
    blocks->trigger();
    QVERIFY(!f.frmBlocks->isMinimized());
    QCOMPARE(f.MdiArea->activeSubWindow(), f.frmBlocks);

    // Tile puts the open windows side by side; Cascade lets them overlap.
    const QList<QMdiSubWindow*> all = f.MdiArea->subWindowList();
    // The windows are restored first, since all but Blocks are still minimised and the layout
    // commands are to be checked on open windows.
    for (QMdiSubWindow* w : all) w->showNormal();
    f.WindowTileItem->trigger();
    for (QMdiSubWindow* a : all)
        for (QMdiSubWindow* b : all)
            if (a != b) QVERIFY(!a->geometry().intersects(b->geometry()));
    f.WindowCascadeItem->trigger();
    // One overlapping pair is enough to tell Cascade from Tile, after which no two windows
    // touched.
    QVERIFY(all[0]->geometry().intersects(all[1]->geometry()));
    QCOMPARE(f.MdiArea->subWindowList().size(), 8);
}

void TestMainForm::closingAChildMinimisesIt() {
    TEditor e;
    TMainForm& f = *e.Form;
    for (QMdiSubWindow* w : f.MdiArea->subWindowList()) {
        // Closing must not destroy the window. The main form goes on using its pointers to these
        // windows, and the Window menu must still be able to bring them back, so the count stays
        // at eight.
        w->close();
        QVERIFY(w->isMinimized());
    }
    QCOMPARE(f.MdiArea->subWindowList().size(), 8);
}

void TestMainForm::aboutAndInformation() {
    TEditor e;
    TMainForm& f = *e.Form;
    f.HelpAboutItem->trigger();
    QVERIFY(f.AboutBox->isVisible());
    // About is not modal: the command returns while the window is open, and OK can be clicked from
    // here. Information is modal and has to be read inside the handler below.
    QVERIFY(!f.AboutBox->isModal());
    QCOMPARE(f.AboutBox->ProductName->text(), QString("Brovanta"));
    QCOMPARE(f.AboutBox->Version->text(), QString("Version 0.95beta"));
    QVERIFY(f.AboutBox->Licence->text().contains("GPL-2.0-or-later"));
    QTest::mouseClick(f.AboutBox->OKButton, Qt::LeftButton);
    QVERIFY(!f.AboutBox->isVisible());

    // Information with nothing loaded, then after a load and after blocks went.
    QStringList shown;
    // Reads the labels while the dialog is up. The list is cleared on each call, so it holds the
    // lines of the latest showing.
    e.Dialogs.OnModal = [&](QDialog& d) {
        d.show();
        shown.clear();
        for (QLabel* l : f.frmInfo->Lines) shown << l->text();
        d.hide();
        return int(QDialog::Accepted);
    };
    f.Information1->trigger();
    QCOMPARE(e.Dialogs.Modals.size(), 1);
    // The dialog shown is the one created at start-up, not a new one for each call.
    QCOMPARE(e.Dialogs.Modals.first(), f.frmInfo);
    QCOMPARE(shown.mid(0, 4),
             QStringList({"Number of blocks: 0", "Number of messages: 0", "Map: ", "Length (est): 0"}));

    e.Open(e.Write("sample.dem", MakeSampleDemo({100, 2})));
    f.Information1->trigger();
    // The expected lines come from InfoLines on the same document, so this checks that the dialog
    // shows them in full and in order; the block count is checked on its own as well.
    QStringList expected;
    for (const std::string& s : InfoLines(f.Doc)) expected << QString::fromStdString(s);
    QCOMPARE(shown, expected);
    QCOMPARE(shown.first(), QString("Number of blocks: 100"));

    // Removes 90 of the 100 blocks, from block 10 to the end, and keeps blocks 0 to 9. The Blocks
    // list has to follow at once, with no refresh called here.
    f.Doc.RemoveBlocks(TestKey(), 10, f.Doc.BlockCount() - 10);
    QCOMPARE(f.frmBlocks->ListBox1->model()->rowCount(), 10);
    f.Information1->trigger();
    QCOMPARE(shown.first(), QString("Number of blocks: 10"));
    // The block count follows the removal, but the length line must read the same as before it.
    QCOMPARE(shown.at(3), expected.at(3));
}

// This can stand before the last test's definition because the class already declares that slot.
QTEST_MAIN(TestMainForm)
void TestMainForm::everyDialogIsWideEnoughForItsTitle() {
    TEditor e;
    TMainForm& f = *e.Form;
    // Built here and added to the list by hand. It is declared after the editor, so it is
    // destroyed first, while the main form it was given still exists.
    TfrmInsert insert(&f);
    QList<QDialog*> dialogs = f.findChildren<QDialog*>();
    // Guards the loop below: if the search found few dialogs or none, the width checks would pass
    // without proving much.
    QVERIFY(dialogs.size() >= 12);
    dialogs << &insert;
    auto check = [](QDialog* d) {
        d->show();
        // Lets the events that follow showing be handled, so that the width measured is the
        // settled one.
        QCoreApplication::processEvents();
        QVERIFY2(d->width() >= TitleWidth(*d), qPrintable(d->windowTitle()));
        d->hide();
    };
    for (QDialog* d : dialogs) check(d);
    // The title Fade Options shows whole, with room for the icon and the buttons.
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    QVERIFY(f.frmFade->width() > metrics.horizontalAdvance("Fade Options") + 80);
    // A title set later widens the dialog too.
    f.frmSplitSplice->setWindowTitle("These files were created, and a title much longer than the list");
    // The same check runs again on a dialog that already passed it with its shorter title, so the
    // width must be worked out anew and not just once at creation.
    check(f.frmSplitSplice);
}

#include "tst_mainform.moc"
