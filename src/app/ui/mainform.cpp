/*
 * Builds the main window, creates the child windows and dialogs around one shared editor context,
 * and turns menus, buttons and drops into work on the document. Editing commands run inside
 * RunCommand, which refuses them while busy_ is set and shows exceptions in an error box. Jobs
 * such as reading and saving set busy_ through TBusy. Changes come back through subscriptions to
 * the document, the history and the copy buffer, which refresh the caption and the enabled items.
 * Placements and recent files are read in FormCreate and written in FormDestroy.
 */
#include "app/ui/mainform.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <exception>

#include "app/ui/about.h"
#include "app/ui/icons.h"
#include "clipboard/ui/pastespecial.h"
#include "document/reader.h"
#include "document/ui/blocks.h"
#include "document/ui/msgs.h"
#include "document/writer.h"
#include "editing/commands.h"
#include "editing/ui/editform.h"
#include "options/ui/config.h"
#include "platform/errors.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/progressform.h"
#include "platform/qt/qthost.h"
#include "platform/settings.h"
#include "search/find.h"
#include "search/ui/finddialog.h"
#include "server/ui/qserv.h"
#include "sidewindows/ui/entities.h"
#include "sidewindows/ui/info.h"
#include "sidewindows/ui/models.h"
#include "sidewindows/ui/sidelist.h"
#include "sidewindows/ui/sounds.h"
#include "timeline/ui/timelineform.h"
#include "tools/check.h"
#include "tools/convert.h"
#include "tools/effects.h"
#include "tools/ui/camera.h"
#include "tools/ui/compress.h"
#include "tools/ui/convertdialog.h"
#include "tools/ui/fade.h"
#include "tools/ui/remove.h"
#include "tools/ui/spltsplc.h"
#include "tools/ui/timebase.h"
#include "video/ui/videoform.h"
#include "view3d/ui/viewform.h"

const char* const kModifiedText = "This file was modified. Save it?";
const char* const kTextNotFound = "Text not found";

std::string ServerOffText(unsigned port) {
    return "The local game server is off: port " + std::to_string(port) +
           " is taken by another program. Open a demo to try again.";
}

namespace {

const char* const kOpenFilter = "All files (*.*)|*.*|Quake Demo Files (*.dem)|*.dem";
const char* const kSaveFilter = "Quake Demo Files (*.dem)|*.dem";
// The dialogs append it to a name typed without an extension.
const char* const kDefaultExt = "dem";

// Marks a command that must not be entered again while it runs.
class TBusy {
public:
    // The destructor clears the flag on every way out, by return or by exception. It sets false
    // rather than the former value, so two of these must not be nested on one flag: the inner one
    // would end the busy state for both.
    explicit TBusy(bool& flag) : flag_(flag) { flag_ = true; }
    ~TBusy() { flag_ = false; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    bool& flag_;
};

class TWaitCursor {
public:
    // Qt keeps override cursors on a stack, so these objects may nest. Each restore takes off just
    // the cursor set by its own constructor.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The action belongs to the menu, so callers keep only a plain pointer. Without a hint or a
// shortcut the action's defaults stay as they are.
QAction* Item(QMenu* menu, const char* caption, const char* hint = nullptr,
              const QKeySequence& shortcut = QKeySequence()) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    if (hint) a->setStatusTip(QString::fromUtf8(hint));
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    return a;
}

}  // namespace

// The order of construction matters throughout: menus before the recent files that are appended to
// one of them, the settings dialog before the context that refers to it, and the context before
// the windows that take it. Notices are subscribed to after the windows exist.
TMainForm::TMainForm(TQtHost& host, IDialogs& dialogs, TSettingsStore& settings, uint16_t gamePort, QWidget* parent)
    : QMainWindow(parent), host_(host), dialogs_(dialogs), settings_(settings) {
    setWindowTitle("Brovanta");
    setWindowIcon(AppIcon());
    setAcceptDrops(true);
    History.OnRollbackFailed = [this](const std::string& text) { host_.ShowError(text); };
    MdiArea = new QMdiArea(this);
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(MdiArea);
    CreateMenus();
    CreateToolBar();
    statusBar()->setSizeGripEnabled(true);
    // The settings first: every other part reads them from this dialog.
    frmConfig = new TfrmConfig(settings_, this);
    frmConfig->SayError = [this](const std::string& text) { host_.ShowError(text); };
    // frmConfig is dereferenced here, so the settings dialog must have been created by now.
    context_ = std::unique_ptr<TEditorContext>(
        new TEditorContext{Doc, History, CopyBuffer, host_, dialogs_, settings_, *frmConfig, signals_});
    // Runs while the area has no children. It connects the activation handlers, which therefore
    // fire already while the windows below are being added; ShowCommandState returns at once until
    // frmEntities is set. WorkDir also needs frmConfig, which exists by now.
    FormCreate();

    // The windows of the program, in the order in which they come to life.
    TEditorContext& context = *context_;
    frmEdit = new TfrmEdit(context);
    AddChild(frmEdit);
    frmMsgs = new TfrmMsgs(context);
    AddChild(frmMsgs);
    frmBlocks = new TfrmBlocks(context);
    AddChild(frmBlocks);
    AboutBox = new TAboutBox(VersionText, this);
    frmProgress = new TfrmProgress(this);
    frmView = new TfrmView(context);
    AddChild(frmView);
    frmInfo = new TfrmInfo(Doc, this);
    frmSounds = new TfrmSounds(context);
    AddChild(frmSounds);
    frmModels = new TfrmModels(context);
    AddChild(frmModels);
    frmEntities = new TfrmEntities(context);
    AddChild(frmEntities);
    frmTimeline = new TfrmTimeline(context);
    AddChild(frmTimeline);
    // A maximised child last: showing another one after it would restore it.
    for (QMdiSubWindow* w : MdiArea->subWindowList())
        if (auto* f = qobject_cast<TMdiForm*>(w); f && f->RestoredState() == 2) f->showMaximized();
    frmPasteSpecial = new TfrmPasteSpecial(this);
    frmSplitSplice = new TfrmSplitSplice(dialogs_, this);
    frmCompress = new TfrmCompress(this);
    FindDialog1 = new TFindDialog(this);
    connect(FindDialog1, &TFindDialog::Find, this, &TMainForm::FindDialog1Find);
    frmRemove = new TfrmRemove(Doc, this);
    frmCamera = new TfrmCamera(Doc, this);
    frmTimeBase = new TfrmTimeBase(Doc, this);
    frmFade = new TfrmFade(this);
    frmConvert = new TfrmConvert(this);
    frmExportVideo = new TfrmExportVideo(this);

    // host_ is not owned here, and these callbacks capture this window. The destructor sets them
    // back to null so that the host cannot call into a window that is gone.
    host_.Progress = frmProgress;
    host_.OnStatus = [this](const std::string& text) { statusBar()->showMessage(QString::fromStdString(text)); };
    host_.OnBlocksEnabled = [this](bool enabled) { frmBlocks->ListBox1->setEnabled(enabled); };
    host_.Title = "Brovanta";
    // Undo and Redo follow the history, Paste the copy buffer; the caption
    // follows the document read (a load's Reset) and its name, and whatever
    // may depend on unsaved changes their flag.
    historyNotices_ = History.Subscribe([this](const TChange&) { ShowCommandState(); });
    copyNotices_ = CopyBuffer.Subscribe([this](const TChange&) { ShowCommandState(); });
    // Other kinds of change leave the caption and the enabled items as they are, so they cost no
    // refresh.
    docNotices_ = Doc.Subscribe([this](const TChange& c) {
        if (c.Kind == TChangeKind::Reset || c.Kind == TChangeKind::Modified) ShowCommandState();
    });

    // The last window: the local game server, which answers between the
    // user's own commands.
    Form1 = new TForm1(
        Doc, [this] { return busy_; }, gamePort, this);
    Form1->OnStatus = [this](const QString& text) { statusBar()->showMessage(text); };
    // A missing port does not stop the start: the editor works on without the server and only the
    // status line tells.
    if (!Form1->Port()) host_.SetStatus(ServerOffText(Form1->WantedPort()));
    // Playback's steering, with the view's shortcuts.
    ViewMenu->addSeparator();
    QMenu* playback = ViewMenu->addMenu("&Playback");
    playback->addActions(frmView->PlaybackActions());
    playback->insertSeparator(frmView->SpeedItems[0]);
    connect(&signals_, &TEditorSignals::ViewSwitchedOff, this, [this] {
        // The view has gone off by itself, so only the menu mark has to follow. setChecked does
        // not emit triggered, so SetRenderMode is not called a second time.
        viewModeItem_ = Off1;
        Off1->setChecked(true);
    });
    // Watching the demo in a game engine is another view of it.
    ViewMenu->addSeparator();
    ViewMenu->addAction(Form1->ServeFromHereItem);
    ViewMenu->addAction(Form1->EndGameItem);
}

// Subscriptions go first, so that no change notice reaches windows that are being taken down.
// FormDestroy needs the child windows for their placements and the host for its error box, so it
// runs before the host's callbacks are cleared.
TMainForm::~TMainForm() {
    historyNotices_ = {};
    docNotices_ = {};
    copyNotices_ = {};
    // The server stops before the document it serves goes.
    delete Form1;
    Form1 = nullptr;
    FormDestroy();
    host_.Progress = nullptr;
    host_.OnStatus = nullptr;
    host_.OnBlocksEnabled = nullptr;
}

IHost& TMainForm::Host() { return host_; }

namespace {

// The placement subkeys of the main window's children.
const char* const kChildKeys[] = {"BlocksWindow", "MsgsWindow",     "EditWindow", "SoundWindow",
                                  "ModelsWindow", "EntitiesWindow", "ViewWindow", "TimelineWindow"};

// AddToFileHistory cuts the list to this length. Ten entries are numbered 0 to 9 in the File menu,
// so each has a mnemonic of a single digit.
constexpr int kHistoryMax = 10;

// True when r shows on no screen at all.
bool OffEveryScreen(const QRect& r) {
    // Touching one screen's usable area anywhere is enough to count as visible, so a window that
    // is partly outside stays where it was.
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(r)) return false;
    // With no screen at all nothing can be said about visibility, and the answer is false so that
    // the placement is left alone.
    return !QGuiApplication::screens().isEmpty();
}

}  // namespace

// Places the main window from its stored values, or from the screen size when there are none, and
// then prepares what later steps use: the layout flag, the activation handlers, the start folders
// and the recent files.
void TMainForm::FormCreate() {
    if (settings_.HasValues("MainWindow")) {
        const TPlacement p = settings_.ReadPlacement("MainWindow");
        QRect r = PlacementRect(p);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            // A size from another set of screens stays as it was; one beyond
            // twice all the screens together comes from no set-up (and would
            // ask for a picture of that size to paint the window in).
            const QSize most = screen->virtualGeometry().size() * 2;
            // With one screen of 1920 x 1080 the limit is 3840 x 2160, so a stored 5000 x 900
            // becomes 3840 x 900. The lower bound of 1 x 1 keeps the limit positive even if the
            // screen reports an empty size.
            r.setSize(r.size().boundedTo(most.expandedTo(QSize(1, 1))));
            // A placement for a screen that is no longer there comes back into view.
            if (OffEveryScreen(r)) r.moveTopLeft(screen->availableGeometry().topLeft());
        }
        // The stored rectangle is the normal one, so it is applied before the state. Leaving the
        // maximised state then brings the window back to it.
        move(r.topLeft());
        resize(r.size());
        switch (p.WindowState) {
        case 1: setWindowState(Qt::WindowMinimized); break;
        case 2: setWindowState(Qt::WindowMaximized); break;
        default: break;
        }
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // First start: most of the screen, in its middle.
        const QRect avail = screen->availableGeometry();
        // Four fifths of the screen, but at least 960 x 640 and never more than the screen itself.
        // A usable width of 1920 gives 1536, 1024 gives 960 because 819 is too small, and 800
        // gives 800.
        const QSize size(std::min(avail.width(), std::max(960, avail.width() * 4 / 5)),
                         std::min(avail.height(), std::max(640, avail.height() * 4 / 5)));
        resize(size);
        move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    // The built-in arrangement is used only when none of the children has stored values. One
    // stored key is enough to turn it off, so that a user's own arrangement is not overwritten.
    // showEvent acts on the flag later.
    layOutChildren_ = true;
    for (const char* key : kChildKeys)
        if (settings_.HasValues(key)) layOutChildren_ = false;
    // The status line follows the hint of whatever is highlighted (QMainWindow
    // shows status tips in the status bar); every change of the active
    // window re-runs the enabled rules.
    activeWindowHandlers_[0] =
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { ShowCommandState(); });
    activeWindowHandlers_[1] = connect(MdiArea, &QMdiArea::subWindowActivated, this, [this] { ShowCommandState(); });
    openDir_ = saveDir_ = WorkDir();
    ReadFileHistory();
}

void TMainForm::FormDestroy() {
    // The windows go away after this; their activation changes must not
    // reach a main window that is no longer whole.
    for (const QMetaObject::Connection& c : activeWindowHandlers_) disconnect(c);
    // This runs from the destructor, where an escaping exception would end the program. A settings
    // failure is therefore reported here and goes no further.
    try {
        const int state = StoredWindowState(*this);
        // pos() counts the window frame and size() does not, which matches the move and resize
        // calls in FormCreate. Storing geometry() instead would shift the window by its frame at
        // each start.
        settings_.WritePlacement("MainWindow",
                                 MakePlacement(state == 0 ? QRect(pos(), size()) : normalGeometry(), state));
        for (QMdiSubWindow* w : MdiArea->subWindowList())
            if (auto* f = qobject_cast<TMdiForm*>(w)) f->StorePlacement();
        WriteFileHistory();
        settings_.Flush();
    } catch (const ESettingsError& e) {
        host_.ShowError(e.what());
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events can come more than once, for example after the window was hidden, but the
    // start-up steps below must run a single time.
    if (shown_) return;
    shown_ = true;
    // Once the frame is up: the children's first layout needs its size, and
    // the start-up message its window.
    QTimer::singleShot(0, this, [this] {
        // The flag is used up here, so the arrangement happens once. Afterwards LayOutChildren
        // runs only from the Tile command.
        if (layOutChildren_) LayOutChildren();
        layOutChildren_ = false;
        // Why the settings are the defaults, before what follows from it.
        if (const std::string note = settings_.Note(); !note.empty()) host_.ShowMessage(note);
        if (frmConfig->WorkDir().isEmpty()) host_.ShowMessage(kBlankWorkDirText);
    });
}

// Splits the area into columns and rows by percentages, using whole numbers. For 1600 x 1000 with
// the 3D view open: the Timeline gets 300, leaving 700 above it; Blocks is 256 wide and Messages
// 544; the right part is 800 wide, with the editor and the view at 400 x 385 each; the side lists
// below are 266, 266 and 268 wide.
void TMainForm::LayOutChildren() {
    const QSize area = MdiArea->viewport()->size();
    const int w = area.width();
    // The Timeline spans the bottom; the others share what is above it.
    const int timelineH = std::max(170, area.height() * 30 / 100);
    // The minimum sizes win over the real area. At a height of 300 the upper part is 200 and the
    // Timeline 120, so the windows reach 20 past the bottom and the area's scroll bars come into
    // use.
    const int h = std::max(200, area.height() - timelineH);
    const int blocksW = std::max(150, w * 16 / 100);
    const int msgsW = std::max(260, w * 34 / 100);
    const int rightX = blocksW + msgsW;
    const int rightW = std::max(300, w - rightX);
    const int editH = h * 55 / 100;
    const bool view = !frmView->isMinimized();
    // A minimised 3D view gives up its half, and the editor takes the whole width.
    const int editW = view ? rightW / 2 : rightW;
    auto place = [](QMdiSubWindow* f, int x, int y, int width, int height) {
        // Minimised and maximised windows keep their state and are passed over. A caller that
        // wants maximised ones arranged as well has to restore them first, as WindowTileItemClick
        // does.
        if (f->isMinimized() || f->isMaximized()) return;
        f->setGeometry(x, y, width, height);
    };
    place(frmBlocks, 0, 0, blocksW, h);
    place(frmMsgs, blocksW, 0, msgsW, h);
    place(frmEdit, rightX, 0, editW, editH);
    if (view) place(frmView, rightX + editW, 0, rightW - editW, editH);
    const int sideW = rightW / 3;
    place(frmSounds, rightX, editH, sideW, h - editH);
    place(frmModels, rightX + sideW, editH, sideW, h - editH);
    // The last side list takes what the division by three left over, so rounding leaves no gap at
    // the right edge.
    place(frmEntities, rightX + 2 * sideW, editH, rightW - 2 * sideW, h - editH);
    // a minimised 3D View lies along the bottom edge: the Timeline stays above it
    const int iconH = view ? 0 : frmView->height();
    place(frmTimeline, 0, h, w, std::max(120, area.height() - h - iconH));
}

// Called by changeEvent whenever the main window becomes active, so both folders go back to the
// Work directory each time.
void TMainForm::FormActivate() { openDir_ = saveDir_ = WorkDir(); }

// The check lets this be asked before the settings dialog exists; the answer is then an empty
// string.
QString TMainForm::WorkDir() const { return frmConfig ? frmConfig->WorkDir() : QString(); }

QString TMainForm::StatusText() const { return statusBar()->currentMessage(); }

// Creates the items and connects them to their handlers. The child windows do not exist yet, which
// is fine because the handlers run only when an item is triggered.
void TMainForm::CreateMenus() {
    QMenuBar* bar = menuBar();
    FileMenu = bar->addMenu("&File");
    FileMenu->menuAction()->setStatusTip("File related commands");
    FileOpenItem = Item(FileMenu, "&Open", "Open an existing file");
    FileSaveItem = Item(FileMenu, "&Save", "Save current file");
    FileMenu->addSeparator();
    FileSplitItem = Item(FileMenu, "S&plit");
    FileSpliceItem = Item(FileMenu, "Sp&lice");
    FileCompressItem = Item(FileMenu, "&Compress");
    FileConvertItem = Item(FileMenu, "Con&vert Protocol...");
    FileCheckItem = Item(FileMenu, "C&heck", "Tell whether an engine plays a demo file to its end");
    FileExportVideoItem = Item(FileMenu, "Export &Video...", "Write the demo or the selected blocks as an MP4 video");
    FileMenu->addSeparator();
    Options1 = Item(FileMenu, "&Options");
    Information1 = Item(FileMenu, "I&nformation", nullptr, QKeySequence("Ctrl+I"));
    FileMenu->addSeparator();
    FileExitItem = Item(FileMenu, "E&xit", "Exit the application");

    EditMenu = bar->addMenu("&Edit");
    Undo1 = Item(EditMenu, "&Undo", nullptr, QKeySequence("Ctrl+Z"));
    Redo1 = Item(EditMenu, "&Redo", nullptr, QKeySequence("Ctrl+Y"));
    // setShortcuts replaces the whole list, so Ctrl+Y is named again beside the second key.
    Redo1->setShortcuts({QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")});
    EditMenu->addSeparator();
    CutItem = Item(EditMenu, "Cu&t", "Cut to clipboard", QKeySequence("Ctrl+X"));
    CopyItem = Item(EditMenu, "&Copy", "Copy to clipboard", QKeySequence("Ctrl+C"));
    PasteItem = Item(EditMenu, "&Paste", "Paste from clipboard", QKeySequence("Ctrl+V"));
    PasteSpecial1 = Item(EditMenu, "Paste &Special");
    Insert1 = Item(EditMenu, "&Insert", nullptr, QKeySequence(Qt::Key_Insert));
    Delete1 = Item(EditMenu, "&Delete", nullptr, QKeySequence(Qt::Key_Delete));
    Remove1 = Item(EditMenu, "&Remove");
    EditMenu->addSeparator();
    Find1 = Item(EditMenu, "&Find", nullptr, QKeySequence("Ctrl+F"));
    FixTime1 = Item(EditMenu, "Fix &Time", nullptr, QKeySequence("Ctrl+T"));

    EffectsMenu = bar->addMenu("E&ffects");
    ReCamera1 = Item(EffectsMenu, "&ReCamera");
    Fade1 = Item(EffectsMenu, "F&ade...");
    SlowMo1 = Item(EffectsMenu, "&Slow Mo");
    FastMo1 = Item(EffectsMenu, "&Fast Mo");

    ViewMenu = bar->addMenu("3D &View");
    // A QActionGroup is exclusive by default: checking one mode unchecks the others.
    auto* modes = new QActionGroup(this);
    Off1 = Item(ViewMenu, "&Off");
    Wireframe1 = Item(ViewMenu, "&Wireframe");
    Solid1 = Item(ViewMenu, "&Solid");
    Textured1 = Item(ViewMenu, "Te&xtured");
    for (QAction* a : {Off1, Wireframe1, Solid1, Textured1}) {
        a->setCheckable(true);
        modes->addAction(a);
    }
    // setChecked does not emit triggered, and that matters here, because the handler would reach
    // for frmView before it has been created.
    Off1->setChecked(true);
    // Remembers the mode in force separately from the check marks. A click moves the mark before
    // its handler runs, and ChooseViewMode needs the former item to put the mark back when it
    // refuses.
    viewModeItem_ = Off1;
    connect(Off1, &QAction::triggered, this, &TMainForm::Off1Click);
    connect(Wireframe1, &QAction::triggered, this, &TMainForm::Wireframe1Click);
    connect(Solid1, &QAction::triggered, this, &TMainForm::Solid1Click);
    connect(Textured1, &QAction::triggered, this, &TMainForm::Textured1Click);

    WindowMenu = bar->addMenu("&Window");
    WindowMenu->menuAction()->setStatusTip("Window related commands such as Tile and Cascade");
    WindowCascadeItem = Item(WindowMenu, "&Cascade", "Arrange windows to overlap");
    WindowTileItem = Item(WindowMenu, "&Tile", "Arrange windows without overlap");
    WindowArrangeItem = Item(WindowMenu, "&Arrange Icons", "Arrange window icons at bottom of main window");
    WindowMinimizeItem = Item(WindowMenu, "&Minimize All", "Minimize all windows");
    // The list of windows is rebuilt each time the menu opens, so titles and the active mark are
    // those of that moment.
    connect(WindowMenu, &QMenu::aboutToShow, this, &TMainForm::PopulateWindowList);

    HelpMenu = bar->addMenu("&Help");
    HelpMenu->menuAction()->setStatusTip("Help topics");
    HelpAboutItem = Item(HelpMenu, "&About");

    connect(FileOpenItem, &QAction::triggered, this, &TMainForm::FileOpenItemClick);
    connect(FileSaveItem, &QAction::triggered, this, &TMainForm::FileSaveItemClick);
    connect(FileSplitItem, &QAction::triggered, this, &TMainForm::FileSplitItemClick);
    connect(FileSpliceItem, &QAction::triggered, this, &TMainForm::FileSpliceItemClick);
    connect(FileCompressItem, &QAction::triggered, this, &TMainForm::FileCompressItemClick);
    connect(FileConvertItem, &QAction::triggered, this, &TMainForm::FileConvertItemClick);
    connect(FileCheckItem, &QAction::triggered, this, &TMainForm::FileCheckItemClick);
    connect(FileExportVideoItem, &QAction::triggered, this, &TMainForm::FileExportVideoItemClick);
    connect(Options1, &QAction::triggered, this, &TMainForm::Options1Click);
    connect(Information1, &QAction::triggered, this, &TMainForm::Information1Click);
    connect(Undo1, &QAction::triggered, this, &TMainForm::Undo1Click);
    connect(Redo1, &QAction::triggered, this, &TMainForm::Redo1Click);
    connect(CutItem, &QAction::triggered, this, &TMainForm::CutItemClick);
    connect(CopyItem, &QAction::triggered, this, &TMainForm::CopyItemClick);
    connect(PasteItem, &QAction::triggered, this, &TMainForm::PasteItemClick);
    connect(PasteSpecial1, &QAction::triggered, this, &TMainForm::PasteSpecial1Click);
    connect(Insert1, &QAction::triggered, this, &TMainForm::Insert1Click);
    connect(Delete1, &QAction::triggered, this, &TMainForm::Delete1Click);
    connect(Find1, &QAction::triggered, this, &TMainForm::Find1Click);
    connect(FileExitItem, &QAction::triggered, this, &TMainForm::FileExitItemClick);
    connect(WindowCascadeItem, &QAction::triggered, this, &TMainForm::WindowCascadeItemClick);
    connect(WindowTileItem, &QAction::triggered, this, &TMainForm::WindowTileItemClick);
    connect(WindowArrangeItem, &QAction::triggered, this, &TMainForm::WindowArrangeItemClick);
    connect(WindowMinimizeItem, &QAction::triggered, this, &TMainForm::WindowMinimizeItemClick);
    connect(HelpAboutItem, &QAction::triggered, this, &TMainForm::HelpAboutItemClick);
    connect(FixTime1, &QAction::triggered, this, &TMainForm::FixTime1Click);
    connect(ReCamera1, &QAction::triggered, this, &TMainForm::ReCamera1Click);
    connect(Fade1, &QAction::triggered, this, &TMainForm::Fade1Click);
    connect(SlowMo1, &QAction::triggered, this, &TMainForm::SlowMo1Click);
    connect(FastMo1, &QAction::triggered, this, &TMainForm::FastMo1Click);
    connect(Remove1, &QAction::triggered, this, &TMainForm::Remove1Click);
}

// Builds the button row from the menu items, so CreateMenus has to run first: the pointers to the
// items are read here.
void TMainForm::CreateToolBar() {
    QToolBar* panel = addToolBar("Tools");
    panel->setObjectName("SpeedPanel");
    panel->setMovable(false);
    panel->setFloatable(false);
    panel->setFixedHeight(30);
    panel->setIconSize(QSize(16, 16));
    panel->setContextMenuPolicy(Qt::PreventContextMenu);
    // "Open|": the text before the bar is the tool tip, the text after it
    // (empty) would be the status-line text.
    // A button runs its menu item, or its own handler when it has one.
    auto button = [&](TToolPicture picture, const char* tip, QAction* menuItem,
                      void (TMainForm::*handler)() = nullptr) {
        auto* b = new QToolButton(panel);
        b->setIcon(ToolIcon(picture));
        b->setToolTip(tip);
        b->setFixedSize(25, 25);
        b->setAutoRaise(true);
        // The buttons must not take the keyboard focus. CopyItemClick and CutItemClick look at
        // which list has it, and a button that took it would make them act as if neither list were
        // in use.
        b->setFocusPolicy(Qt::NoFocus);
        // QAction::trigger does nothing on a disabled item, so a button without its own handler
        // obeys the menu item's enabled state. A handler of its own goes around that test.
        if (handler) connect(b, &QToolButton::clicked, this, handler);
        else connect(b, &QToolButton::clicked, menuItem, &QAction::trigger);
        panel->addWidget(b);
        return b;
    };
    OpenBtn = button(TToolPicture::Open, "Open", FileOpenItem);
    SaveBtn = button(TToolPicture::Save, "Save", FileSaveItem);
    CutBtn = button(TToolPicture::Cut, "Cut", CutItem);
    CopyBtn = button(TToolPicture::Copy, "Copy", CopyItem);
    // The button has an enabled rule of its own: it pastes while the menu
    // item is disabled too (with an empty buffer nothing happens).
    PasteBtn = button(TToolPicture::Paste, "Paste", PasteItem, &TMainForm::PasteItemClick);
    InsertBtn = button(TToolPicture::Insert, "Insert", Insert1);
    DeleteBtn = button(TToolPicture::Delete, "Delete", Delete1);
    FixTimeBtn = button(TToolPicture::FixTime, "Fix Time", FixTime1);
    auto* gap = new QWidget(panel);
    // The stretching empty widget pushes the Exit button to the far end of the bar.
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    panel->addWidget(gap);
    ExitBtn = button(TToolPicture::Exit, "Exit", FileExitItem);
    // These start disabled and are switched on by ShowCommandState once the area has child
    // windows.
    for (QToolButton* b : {SaveBtn, CutBtn, CopyBtn, PasteBtn}) b->setEnabled(false);
}

void TMainForm::AddChild(TMdiForm* form) {
    MdiArea->addSubWindow(form);
    form->show();
    // Only the minimised state is applied at this point. A maximised one (state 2) waits until all
    // the children have been added.
    if (form->RestoredState() == 1) form->showMinimized();
}

void TMainForm::SetTitle(const QString& title) {
    setWindowTitle(title);
    host_.Title = title.toStdString();
}

// The common gate for commands. While busy_ is set the command is dropped without a word, and a
// std::exception from it ends in the error box. It does not set busy_ itself, so commands can
// nest, as when FileHistoryClick calls OpenDemo. A command that must not be entered again has to
// hold a TBusy.
void TMainForm::RunCommand(const std::function<void()>& command) {
    if (busy_) return;
    try {
        command();
    } catch (const std::exception& e) {
        host_.ShowError(e.what());
    }
}

void TMainForm::SetFileName(const QString& name) {
    if (fileName_ == name) return;
    fileName_ = name;
    ShowCommandState();
}

// Recomputes the caption and the enabled state from scratch, so it may be called at any time and
// any number of times. It is run by notices from the document, history and copy buffer, by
// activation changes and by SetFileName.
void TMainForm::ShowCommandState() {
    // Activation changes arrive while the constructor is still adding windows. Until this window
    // exists the call does nothing.
    if (!frmEntities) return;
    SetTitle(fileName_.isEmpty() ? QString("Brovanta") : "Brovanta - " + fileName_);
    const bool children = !MdiArea->subWindowList().isEmpty();
    for (QAction* a :
         {FileSaveItem, CutItem, CopyItem, WindowCascadeItem, WindowTileItem, WindowArrangeItem, WindowMinimizeItem})
        a->setEnabled(children);
    for (QToolButton* b : {SaveBtn, CutBtn, CopyBtn, PasteBtn}) b->setEnabled(children);
    const bool buffer = CopyBufferCount() > 0;
    PasteItem->setEnabled(buffer);
    PasteSpecial1->setEnabled(buffer);
    Undo1->setEnabled(History.CanUndo());
    Redo1->setEnabled(History.CanRedo());
    // The tip names the step that would be undone, and it is emptied when there is none so that an
    // old name does not linger.
    Undo1->setStatusTip(History.CanUndo() ? QString::fromStdString("Undo " + History.UndoName()) : QString());
    Redo1->setStatusTip(History.CanRedo() ? QString::fromStdString("Redo " + History.RedoName()) : QString());
}

void TMainForm::Undo1Click() {
    RunCommand([this] { StepHistory(true); });
}

void TMainForm::Redo1Click() {
    RunCommand([this] { StepHistory(false); });
}

// Both directions share the same recovery. The exception is caught here rather than left to
// RunCommand, because the history has to be cleared before the error is shown.
void TMainForm::StepHistory(bool back) {
    try {
        back ? History.Undo(Doc) : History.Redo(Doc);
    } catch (const std::exception& e) {
        // A step that no longer fits the document cannot be replayed: the
        // history is given up rather than the document damaged further.
        History.Clear();
        host_.ShowError(e.what());
    }
}

void TMainForm::Insert1Click() {
    RunCommand([this] {
        // The active child window decides what is inserted: a name for the Models or Sounds list,
        // or a message when the Messages window is active and has a current row. With another
        // window active nothing happens.
        QMdiSubWindow* active = MdiArea->activeSubWindow();
        if (active == frmModels || active == frmSounds) {
            const bool models = active == frmModels;
            TfrmEditValue& dlg = *frmEdit->frmEditValue;
            dlg.setWindowTitle(models ? "Enter model file to precache" : "Enter sound file to precache");
            dlg.UseTextBox(true);
            if (dialogs_.RunModal(dlg) != QDialog::Accepted) return;
            try {
                PrecacheName(Doc, History, models ? TSideList::Models : TSideList::Sounds,
                             dlg.Value().toLatin1().toStdString());
            } catch (const EListError& e) {
                host_.ShowMessage(e.what());
            }
            return;
        }
        if (active != frmMsgs || frmMsgs->ListBox1->ItemIndex() < 0) return;
        const int block = frmBlocks->ListBox1->ItemIndex();
        // The row comes from a list, so it is checked against the document before it is used as an
        // index.
        if (block < 0 || size_t(block) >= Doc.BlockCount()) return;
        // Insert counts as a change even when its dialog is cancelled.
        MarkModified(Doc, History, "insert");
        TfrmInsert dlg(this);
        dlg.Say = [this](const std::string& text) { host_.ShowMessage(text); };
        if (dialogs_.RunModal(dlg) == QDialog::Accepted && dlg.Code() >= 0) {
            // Ends up as the row of the new message: the value InsertDefaultMsg returns, or, when
            // it throws, the last row of the block. With five messages in the block that is row 4.
            int at = -1;
            try {
                at = int(InsertDefaultMsg(Doc, History, size_t(block), dlg.Code()));
            } catch (const EListError& e) {
                // The message stays with its default bytes.
                at = int(Doc.Block(size_t(block)).MsgCount()) - 1;
                host_.ShowError(e.what());
            }
            // The Messages window has the new row from the notices, and no row
            // is selected there; the Edit Message window shows the new
            // message, ready for editing.
            emit signals_.MessageChosen(block, at);
        }
    });
}

// ---- copy buffer

namespace {

// True when the Blocks list or the Messages list has the keyboard focus.
bool HasFocus(QWidget* list) { return list && QApplication::focusWidget() == list; }

}  // namespace

// What is copied depends on the keyboard focus, unlike Paste and Delete, which go by the active
// child window. With the focus on neither list the copy buffer is just emptied.
void TMainForm::CopyItemClick() {
    RunCommand([this] {
        TWaitCursor wait;
        if (HasFocus(frmBlocks->ListBox1)) {
            CopyBlocks(Doc, CopyBuffer);
        } else if (HasFocus(frmMsgs->ListBox1)) {
            // The buffer is emptied before the row is looked at, so copying without a current
            // message leaves nothing to paste.
            CopyBuffer.ClearCopyBuffer();
            const int row = frmMsgs->ListBox1->ItemIndex();
            if (row >= 0 && !CopyMsg(Doc, CopyBuffer, frmMsgs->Block(), frmMsgs->Msg(row)))
                host_.ShowMessage(kCouldNotCopyText);
        } else {
            CopyBuffer.ClearCopyBuffer();
        }
    });
}

// Picks its target by keyboard focus as Copy does, but hands the history along too, so that the
// removal can be recorded.
void TMainForm::CutItemClick() {
    RunCommand([this] {
        TWaitCursor wait;
        if (HasFocus(frmBlocks->ListBox1)) {
            CutBlocks(Doc, History, CopyBuffer);
        } else if (HasFocus(frmMsgs->ListBox1)) {
            CopyBuffer.ClearCopyBuffer();
            const int row = frmMsgs->ListBox1->ItemIndex();
            if (row >= 0) CutMsg(Doc, History, CopyBuffer, frmMsgs->Block(), frmMsgs->Msg(row));
        } else {
            CopyBuffer.ClearCopyBuffer();
            // With the focus on neither list nothing is removed, yet the document is marked as
            // changed, much as Insert does for a cancelled dialog.
            MarkModified(Doc, History, "cut");
        }
    });
}

void TMainForm::PasteItemClick() {
    RunCommand([this] {
        // DoPaste reads its options from the fields of the Paste Special dialog. Resetting them
        // first keeps a plain paste from picking up values typed there earlier.
        frmPasteSpecial->Reset();
        DoPaste();
    });
}

void TMainForm::PasteSpecial1Click() {
    RunCommand([this] {
        if (dialogs_.RunModal(*frmPasteSpecial) == QDialog::Accepted) DoPaste();
        frmPasteSpecial->Reset();
    });
}

// Gathers the options from the dialog and the place from the windows, then lets the free function
// of the same name do the work and turns its result into a message.
void TMainForm::DoPaste() {
    TPasteOptions o;
    o.Times = frmPasteSpecial->Edit1->text().toStdString();
    o.Interval = frmPasteSpecial->Edit2->text().toStdString();
    o.Reverse = frmPasteSpecial->CheckBox1->isChecked();
    QMdiSubWindow* active = MdiArea->activeSubWindow();
    o.Target = active == frmBlocks ? TPasteTarget::Blocks
               : active == frmMsgs ? TPasteTarget::Msgs
                                   : TPasteTarget::Other;
    // Is -1 when no block is current. MsgRow below is likewise nullptr when no message is current.
    o.Pos = frmBlocks->ListBox1->ItemIndex();
    o.MsgBlock = frmMsgs->Block();
    o.MsgRow = frmMsgs->Msg(frmMsgs->ListBox1->ItemIndex());
    TWaitCursor wait;
    // Keeps this value if the call throws, so the tests at the end do not add a second box to the
    // error already shown.
    TPasteResult r = TPasteResult::Nothing;
    TProtocol refusedIn;
    std::string why;
    try {
        // The leading :: selects the free function; without it the name would mean this member.
        r = ::DoPaste(Doc, History, CopyBuffer, o, &refusedIn, &why);
    } catch (const EConvertError& e) {
        host_.ShowError(e.what());
    }
    if (r == TPasteResult::BlocksIntoMessages) host_.ShowMessage(kBlocksIntoMessagesText);
    if (r == TPasteResult::OtherProtocol) host_.ShowMessage(OtherProtocolText(refusedIn, why));
    if (r == TPasteResult::BlockFull) host_.ShowMessage(kBlockFullText);
}

void TMainForm::Delete1Click() {
    RunCommand([this] {
        // The active child window decides what goes: selected blocks, the current message, or a
        // row of the Models or Sounds list.
        QMdiSubWindow* active = MdiArea->activeSubWindow();
        if (active == frmBlocks) {
            TWaitCursor wait;
            DeleteBlocks(Doc, History);
        } else if (active == frmMsgs) {
            const int row = frmMsgs->ListBox1->ItemIndex();
            if (row >= 0) DeleteMsg(Doc, History, frmMsgs->Block(), frmMsgs->Msg(row));
        } else if (active == frmModels || active == frmSounds) {
            // The comparison above has settled that active is one of the two side lists, so one
            // cast serves both.
            auto* side = static_cast<TfrmSideList*>(active);
            DeleteListRow(Doc, History, active == frmModels ? TSideList::Models : TSideList::Sounds,
                          side->ListBox1->ItemIndex());
        }
    });
}

// ---- effects

void TMainForm::FixTime1Click() {
    RunCommand([this] {
        frmTimeBase->FormActivate();
        if (dialogs_.RunModal(*frmTimeBase) != QDialog::Accepted) return;
        // A bad interval is refused in the error box, before anything changes.
        const float step = frmTimeBase->Step();
        {
            // Ends with this inner block. While it is set RunCommand drops other commands,
            // closeEvent keeps the window open and drops are refused. The step was read before it,
            // so a refused interval never sets the flag.
            TBusy busy(busy_);
            FixTime(Doc, History, host_, frmTimeBase->Method(), step);
        }
    });
}

void TMainForm::ReCamera1Click() {
    RunCommand([this] {
        frmCamera->FormActivate();
        if (dialogs_.RunModal(*frmCamera) != QDialog::Accepted) return;
        TWaitCursor wait;
        ReCamera(Doc, History, host_, frmCamera->Options());
    });
}

void TMainForm::Fade1Click() {
    RunCommand([this] {
        // A fade needs at least two selected blocks. The test comes before the dialog, so the user
        // does not fill it in for nothing.
        if (Doc.Selection().Count() < 2) {
            host_.ShowMessage(kSelectGroupText);
            return;
        }
        if (dialogs_.RunModal(*frmFade) != QDialog::Accepted) return;
        DoFade(Doc, History, host_, frmFade->Direction(), frmFade->Colour());
    });
}

void TMainForm::SlowMo1Click() {
    // The last argument picks the direction: 0 for Slow Mo, and 1 for Fast Mo below.
    RunCommand([this] { ChangeMo(Doc, History, host_, 0); });
}

void TMainForm::FastMo1Click() {
    RunCommand([this] { ChangeMo(Doc, History, host_, 1); });
}

void TMainForm::Remove1Click() {
    RunCommand([this] {
        frmRemove->FormActivate();
        if (dialogs_.RunModal(*frmRemove) != QDialog::Accepted) return;
        TWaitCursor wait;
        RemoveMsgs(Doc, History, frmRemove->TypeRow(), frmRemove->EntityRow());
    });
}

// ---- find

void TMainForm::Find1Click() { FindDialog1->Execute(); }

// Runs for each Find signal of the dialog, which Find1Click opens. The search itself goes through
// RunCommand, so it is dropped while another job is busy.
void TMainForm::FindDialog1Find() {
    RunCommand([this] {
        // Captions are bytes, shown as Latin-1 characters.
        const QByteArray text = FindDialog1->FindText().toLatin1();
        // Declared outside the inner block, so that the wait cursor is gone before a message box
        // or the views appear.
        std::optional<TFindHit> hit;
        {
            TWaitCursor wait;
            hit = FindNext(Doc, std::string_view(text.constData(), size_t(text.size())));
        }
        if (!hit) {
            host_.ShowMessage(kTextNotFound);
            return;
        }
        // The hit's block is current already: the views show it, then the
        // Messages list the hit.
        emit signals_.BlockFound(hit->Block);
        emit signals_.MessageFound(hit->Block, hit->Msg);
    });
}

// Tells whether the caller may throw the current document away. True means there was nothing to
// save, it was saved, or the user chose No.
bool TMainForm::AskToSave() {
    if (!Doc.Modified()) return true;
    switch (host_.AskYesNoCancel(kModifiedText)) {
    // Yes alone is not enough: SaveDemo gives false when the file dialog is cancelled or the write
    // fails, and the caller then stops with the document kept.
    case TAnswer::Yes: return SaveDemo();
    case TAnswer::No: return true;
    case TAnswer::Cancel: break;
    }
    return false;
}

void TMainForm::FileOpenItemClick() {
    RunCommand([this] {
        if (!AskToSave()) return;
        openDir_ = WorkDir();
        const QString path = dialogs_.OpenFileName(openDir_, {kOpenFilter, 2});
        if (path.isEmpty()) return;
        // This enters RunCommand a second time, which works because busy_ is not set until
        // OpenDemo sets it.
        OpenDemo(path);
    });
}

void TMainForm::ClearBlocks() {
    TWaitCursor wait;
    History.ClearBlocks(Doc);
}

// Returns true only when the file was read. False covers a failed read as well as a call made
// while another job is busy, in which case nothing has been touched.
bool TMainForm::OpenDemo(const QString& path) {
    bool opened = false;
    RunCommand([&] {
        TBusy busy(busy_);
        TReadOptions options;
        options.Debug = frmConfig->Debug();
        options.AnyLength = frmConfig->AnyLength();
        // Nothing of the demo before can be undone into this one, and its
        // name goes from the caption with it (the reader's Reset).
        History.Clear();
        // The old name goes before the read, so a read that fails does not leave it in the
        // caption.
        SetFileName({});
        // Caught here rather than in RunCommand, because the server has to be tried again after a
        // failed read too.
        try {
            ReadDemo(Doc, QDir::toNativeSeparators(path).toStdString(), host_, options);
        } catch (const std::exception& e) {
            host_.ShowError(e.what());
            RetryServer();
            return;
        }
        // Reached only after a successful read, so a file that could not be opened enters neither
        // the caption nor the recent files.
        SetFileName(QDir::toNativeSeparators(path));
        AddToFileHistory(fileName_);
        RetryServer();
        opened = true;
    });
    return opened;
}

// Has to run after ReadDemo, because it reads the status line that the load left behind and
// extends it.
void TMainForm::RetryServer() {
    // An Open is the user's sign to try a taken port again; the status
    // line keeps what the load said and adds that the server is still off.
    if (Form1->TryAgain()) return;
    const std::string loaded = StatusText().toStdString();
    // A text such as "Done" becomes "Done. The local game server is off: ...", while an empty
    // status line gets no leading full stop.
    host_.SetStatus((loaded.empty() ? loaded : loaded + ". ") + ServerOffText(Form1->WantedPort()));
}

// Asks until it has a path that is new or may be replaced. Answering No to the replace question
// leads back to the file dialog, and only cancelling that dialog gives an empty string.
std::string TMainForm::ChooseSavePath(const QString& initial) {
    for (;;) {
        const QString chosen = dialogs_.SaveFileName(initial, {kSaveFilter, 1}, kDefaultExt);
        if (chosen.isEmpty()) return {};
        // The extension is settled before the existence test, so the question is about the file
        // that will really be written and not about the name as typed.
        std::string path = SavePathWithExtension(QDir::toNativeSeparators(chosen).toStdString());
        if (!QFileInfo::exists(QString::fromStdString(path))) return path;
        if (host_.AskYesNo(path + " already exists.\nDo you want to replace it?")) return path;
    }
}

void TMainForm::FileSaveItemClick() {
    RunCommand([this] { SaveDemo(); });
}

bool TMainForm::SaveDemo() {
    // AskToSave also leads here from closeEvent and dropEvent, which do not pass through
    // RunCommand, so the flag is tested again.
    if (busy_) return false;
    // The open demo's own name and folder are offered.
    const std::string path = ChooseSavePath(fileName_.isEmpty() ? saveDir_ : fileName_);
    if (path.empty()) return false;
    // Set only once the path is known, so it covers the writing and not the dialogs before it.
    TBusy busy(busy_);
    try {
        WriteDemo(Doc, path, host_);
    } catch (const std::exception& e) {
        host_.ShowError(e.what());
        return false;
    }
    // Reached only when WriteDemo has returned normally. After a failure the document still counts
    // as modified, and AskToSave will ask again.
    History.MarkSaved(Doc);
    return true;
}

// ---- file tools

TToolResult TMainForm::RunTool(const std::function<TToolResult()>& tool) {
    // Both objects end when the tool returns, so the reports that follow are shown with the normal
    // cursor and with busy_ cleared.
    TBusy busy(busy_);
    TWaitCursor wait;
    return tool();
}

// The success text appears only when there are no notes. Split passes nullptr, because its list of
// created files serves as the report.
void TMainForm::ReportTool(const std::vector<std::string>& notes, const char* success) {
    if (notes.empty() && success) host_.ShowMessage(success);
    for (const std::string& n : notes) host_.ShowMessage(n);
}

void TMainForm::FileSplitItemClick() {
    RunCommand([this] {
        const QString path = dialogs_.OpenFileName(WorkDir(), {kOpenFilter, 2});
        if (path.isEmpty()) return;
        // Split and Splice share this dialog, Split to show its results and Splice to pick files.
        // Each therefore sets the list, the title and the buttons anew before showing it.
        frmSplitSplice->ListBox1->clear();
        TSplitOptions options;
        options.SplitSize = [this] { return frmConfig->SplitSize(); };
        options.PickLevelName = [this] {
            // A cancelled dialog gives an empty name to the tool.
            const QString chosen = dialogs_.SaveFileName(WorkDir(), {kSaveFilter, 1}, kDefaultExt);
            return QDir::toNativeSeparators(chosen).toStdString();
        };
        const TToolResult result =
            RunTool([&] { return SplitDemo(QDir::toNativeSeparators(path).toStdString(), options, host_); });
        ReportTool(result.Notes, nullptr);
        if (result.Files.empty()) return;
        for (const std::string& f : result.Files) frmSplitSplice->ListBox1->addItem(QString::fromStdString(f));
        frmSplitSplice->setWindowTitle("These files were created");
        frmSplitSplice->ShowEditButtons(false);
        dialogs_.RunModal(*frmSplitSplice);
    });
}

void TMainForm::FileSpliceItemClick() {
    RunCommand([this] {
        frmSplitSplice->ListBox1->clear();
        frmSplitSplice->setWindowTitle("Select files to splice");
        frmSplitSplice->ShowEditButtons(true);
        frmSplitSplice->InitialDir = WorkDir();
        if (dialogs_.RunModal(*frmSplitSplice) != QDialog::Accepted) return;
        const QStringList files = frmSplitSplice->Files();
        // Counted before the output path is asked for, so a selection that is too short costs no
        // further dialog.
        if (files.size() < 2) {
            host_.ShowMessage(kSpliceTooFewText);
            return;
        }
        const std::string out = ChooseSavePath(saveDir_);
        if (out.empty()) return;
        std::vector<std::string> inputs;
        for (const QString& f : files) inputs.push_back(QDir::toNativeSeparators(f).toStdString());
        const TToolResult result = RunTool([&] { return SpliceDemos(out, inputs, host_); });
        ReportTool(result.Notes, "Successfully spliced");
    });
}

void TMainForm::FileCompressItemClick() {
    // Three dialogs come one after another: options, source and target. Cancelling any of them
    // ends the command before a file is written.
    RunCommand([this] {
        if (dialogs_.RunModal(*frmCompress) != QDialog::Accepted) return;
        const TCompressOptions options = frmCompress->Options();
        const QString in = dialogs_.OpenFileName(openDir_, {kOpenFilter, 2});
        if (in.isEmpty()) return;
        const std::string out = ChooseSavePath(saveDir_);
        if (out.empty()) return;
        const TToolResult result =
            RunTool([&] { return CompressDemo(QDir::toNativeSeparators(in).toStdString(), out, options, host_); });
        ReportTool(result.Notes, "Successfully compressed");
    });
}

// The open demo rewritten in another protocol: one step of Undo.
void TMainForm::FileConvertItemClick() {
    RunCommand([this] {
        if (Doc.BlockCount() == 0) return;
        // Offers the last protocol in the document's list, or a default-constructed one when the
        // list is empty.
        frmConvert->SetProtocol(Doc.Protocols().empty() ? TProtocol{} : Doc.Protocols().back());
        if (dialogs_.RunModal(*frmConvert) != QDialog::Accepted) return;
        const TProtocol target = frmConvert->Protocol();
        TConvertReport report;
        bool changed = false;
        {
            // The block ends the wait cursor before the result messages below are shown.
            TWaitCursor wait;
            try {
                changed = ConvertDocument(Doc, History, target, host_, &report);
            } catch (const std::exception& e) {
                host_.ShowMessage(e.what());
                return;
            }
        }
        // A false result without an exception is taken to mean that the document already has the
        // chosen protocol.
        if (!changed) {
            host_.ShowMessage("The demo is in protocol " + ProtocolText(target) + " already.");
            return;
        }
        std::string notes;
        // Joins the notes with line breaks into one text, so that three notes give one box instead
        // of three.
        for (const std::string& n : ConvertNotes(report)) notes += (notes.empty() ? "" : "\n") + n;
        if (!notes.empty()) host_.ShowMessage(notes);
    });
}

// Works on a file picked in the dialog and not on the open document, so no question about saving
// is needed.
void TMainForm::FileCheckItemClick() {
    RunCommand([this] {
        const QString in = dialogs_.OpenFileName(openDir_, {kOpenFilter, 2});
        if (in.isEmpty()) return;
        const std::string path = QDir::toNativeSeparators(in).toStdString();
        const TCheckResult r = CheckDemoFile(path, &host_);
        host_.ShowMessage(CheckReport(path, r));
    });
}

// The video is drawn by the renderer library that the 3D View uses: the
// view lets it go while the video is made and takes it up again after.
void TMainForm::FileExportVideoItemClick() {
    RunCommand([this] {
        frmView->StopPlayback();
        // Saved now, because triggering Off1 below makes Off1 the current item and the former mode
        // would be forgotten.
        QAction* mode = viewModeItem_;
        // The state at the start decides. A view that was not ready is left alone both before and
        // after the export.
        const bool on = frmView->Ready();
        ExportVideoCommand(*context_, *frmExportVideo, saveDir_, frmView->LibraryPath, [&](bool drawing) {
            if (!on) return;
            if (drawing) {
                Off1->trigger();
                return;
            }
            // Goes through the menu item, so the mark and the render mode come back together. The
            // block that was shown is then drawn again, unless there is none and ShownBlock is
            // below zero.
            mode->trigger();
            if (frmView->ShownBlock() >= 0) frmView->RenderBlock(frmView->ShownBlock(), true);
        });
    });
}

void TMainForm::FileExitItemClick() {
    RunCommand([this] {
        frmView->StopPlayback();
        if (!AskToSave()) return;
        // Tells closeEvent that the question about saving has been answered, so it is not asked
        // twice. It is cleared again after close(), so that a later close by the window's own
        // button asks as usual.
        exiting_ = true;
        close();
        exiting_ = false;
    });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A job in progress still uses the document and the windows, so closing is refused until it
    // has ended.
    if (busy_) {
        event->ignore();
        return;
    }
    frmView->StopPlayback();
    // Closing the window any other way than Exit asks the same question, so
    // that unsaved changes are never lost without a word; Cancel keeps it open.
    if (!exiting_ && !AskToSave()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TMainForm::changeEvent(QEvent* event) {
    // The event also comes when the window loses its activation, and the second test leaves only
    // the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
    QMainWindow::changeEvent(event);
}

namespace {

// Gives the path only for a drop of exactly one local file whose name ends in .dem in upper or
// lower case; DEMO1.DEM passes. Two files at once, a web address or another extension give an
// empty string, which both drag handlers take as a refusal.
QString DroppedDemo(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
    const QString path = urls.first().toLocalFile();
    return path.endsWith(".dem", Qt::CaseInsensitive) ? path : QString();
}

}  // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!busy_ && !DroppedDemo(event->mimeData()).isEmpty()) event->acceptProposedAction();
    else event->ignore();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QString path = DroppedDemo(event->mimeData());
    // Tested again although dragEnterEvent did so, because a job may have begun between the
    // entering and the drop.
    if (busy_ || path.isEmpty()) {
        event->ignore();
        return;
    }
    if (!AskToSave()) {
        event->ignore();
        return;
    }
    // Accepted before the file is read, so the source of the drag learns only that the drop was
    // taken, not whether the demo could be opened.
    event->acceptProposedAction();
    OpenDemo(path);
}

void TMainForm::Options1Click() {
    RunCommand([this] {
        dialogs_.RunModal(*frmConfig);
        // The open and save dialogs start in the Work directory as it is now.
        openDir_ = saveDir_ = WorkDir();
    });
}

// ---- recent files

void TMainForm::ReadFileHistory() {
    // Each entry is a value of the section: a Num beyond what the section
    // holds adds only empty entries, and a huge one would never end.
    const int n = int(std::min<int64_t>(settings_.ReadInteger("FileHistory", "Num", 0),
                                        int64_t(settings_.ValueCount("FileHistory"))));
    // The number of fixed items in the File menu. What comes after them is treated as recent files
    // by PopulateFileHistory, so this has to be taken once CreateMenus is done and before the
    // first entry is added.
    fileMenuCount_ = int(FileMenu->actions().size());
    for (int i = 0; i < n; ++i)
        FileHistory << QString::fromStdString(settings_.ReadString("FileHistory", std::to_string(i), ""));
    PopulateFileHistory();
}

void TMainForm::WriteFileHistory() {
    // An empty list writes nothing, so entries stored earlier stay as they are.
    if (FileHistory.isEmpty()) return;
    settings_.WriteInteger("FileHistory", "Num", int(FileHistory.size()));
    for (int i = 0; i < FileHistory.size(); ++i)
        settings_.WriteString("FileHistory", std::to_string(i), FileHistory[i].toStdString());
}

void TMainForm::PopulateFileHistory() {
    QList<QAction*> actions = FileMenu->actions();
    // Removes from the end until only the fixed items are left, which takes the old separator
    // along with the entries.
    while (actions.size() > fileMenuCount_) {
        QAction* a = actions.takeLast();
        FileMenu->removeAction(a);
        // The item may be the one whose click is being handled: it goes
        // once that has returned.
        a->deleteLater();
    }
    if (FileHistory.isEmpty()) return;
    FileMenu->addSeparator();
    for (int i = 0; i < FileHistory.size(); ++i) {
        const QString path = FileHistory[i];
        QString shown = path;
        // A single & marks a mnemonic in a menu text, so it is doubled to show as itself: R&D.dem
        // is passed as R&&D.dem. The untouched path is kept for opening.
        shown.replace('&', "&&");
        QAction* a = FileMenu->addAction("&" + QString::number(i) + " " + shown);
        // The path is captured by value, because opening the file reorders FileHistory while this
        // handler is still running. An index or a reference into the list would then point at
        // another entry.
        connect(a, &QAction::triggered, this, [this, path] { FileHistoryClick(path); });
    }
}

void TMainForm::AddToFileHistory(const QString& path) {
    // Removing the path first keeps it from appearing twice and moves it to the front: with A, B,
    // C in the list, opening C gives C, A, B.
    FileHistory.removeAll(path);
    FileHistory.prepend(path);
    while (FileHistory.size() > kHistoryMax) FileHistory.removeLast();
    PopulateFileHistory();
}

void TMainForm::FileHistoryClick(const QString& path) {
    RunCommand([&] {
        if (!AskToSave()) return;
        // Runs only after the question about saving has been settled, because the current blocks
        // are gone from here on even if the new file cannot be read.
        ClearBlocks();
        // The whole path, however long; a file that cannot be read any more
        // keeps its place in the list.
        OpenDemo(path);
    });
}

void TMainForm::Information1Click() {
    RunCommand([this] { dialogs_.RunModal(*frmInfo); });
}

void TMainForm::HelpAboutItemClick() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        AboutBox->move(screen->geometry().center() - AboutBox->rect().center());
    AboutBox->show();
    AboutBox->raise();
}

void TMainForm::WindowCascadeItemClick() {
    // Every window at the same usable size, each a title bar further down.
    QList<QMdiSubWindow*> shown;
    // Stacking order runs from the rearmost window to the front one. Raising them in that order
    // below keeps the front window in front.
    for (QMdiSubWindow* w : MdiArea->subWindowList(QMdiArea::StackingOrder))
        if (!w->isMinimized()) shown << w;
    if (shown.isEmpty()) return;
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 6;
    const QSize area = MdiArea->viewport()->size();
    // The room taken up by the steps. With a step of 30 and four windows it is 90, so in an area
    // of 1000 x 700 each window is 910 x 610 and the last one ends exactly at the edge. The size
    // does not fall below 420 x 320 unless the area itself is smaller.
    const int offset = step * int(shown.size() - 1);
    const QSize size(std::max(area.width() - offset, std::min(area.width(), 420)),
                     std::max(area.height() - offset, std::min(area.height(), 320)));
    int k = 0;
    for (QMdiSubWindow* w : shown) {
        // A maximised window has to return to normal before it can take the new geometry.
        if (w->isMaximized()) w->showNormal();
        w->setGeometry(k * step, k * step, size.width(), size.height());
        w->raise();
        ++k;
    }
}

void TMainForm::WindowTileItemClick() {
    // LayOutChildren passes over maximised windows, so they are restored first. Minimised ones
    // stay minimised.
    for (QMdiSubWindow* w : MdiArea->subWindowList())
        if (w->isMaximized()) w->showNormal();
    LayOutChildren();
}

void TMainForm::WindowArrangeItemClick() {
    // Minimised windows in a row along the bottom of the area, left to right.
    int x = 0;
    const int bottom = MdiArea->viewport()->height();
    for (QMdiSubWindow* w : MdiArea->subWindowList()) {
        // Windows that are not minimised keep their places and use up no room in the row.
        if (!w->isMinimized()) continue;
        const QSize s = w->size();
        // The test for x > 0 lets a window wider than the whole area still be placed at the left
        // edge.
        if (x > 0 && x + s.width() > MdiArea->viewport()->width()) x = 0;
        w->move(x, bottom - s.height());
        x += s.width();
    }
}

void TMainForm::WindowMinimizeItemClick() {
    const QList<QMdiSubWindow*> children = MdiArea->subWindowList();
    for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->showMinimized();
}

void TMainForm::PopulateWindowList() {
    // Deleting at once is possible here because the menu is only about to open, so none of these
    // items is handling a click. PopulateFileHistory has to wait with deleteLater for that reason.
    for (QAction* a : windowList_) {
        WindowMenu->removeAction(a);
        delete a;
    }
    windowList_.clear();
    const QList<QMdiSubWindow*> children = MdiArea->subWindowList();
    if (children.isEmpty()) return;
    // The separator goes into the list as well, so the next rebuild removes it with the rest.
    windowList_ << WindowMenu->addSeparator();
    int n = 1;
    for (QMdiSubWindow* w : children) {
        // Numbers start at 1 and serve as mnemonics: the first entry may read "&1 Blocks".
        QAction* a = WindowMenu->addAction(QString("&%1 %2").arg(n++).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == MdiArea->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, w] {
            // A minimised window is brought back to its normal size before it is activated, so
            // that choosing it makes its contents visible.
            if (w->isMinimized()) w->showNormal();
            MdiArea->setActiveSubWindow(w);
        });
        windowList_ << a;
    }
}

// Applies a mode from 0 (off) to 3 (textured) and keeps the menu mark, viewModeItem_ and the view
// in step.
void TMainForm::ChooseViewMode(QAction* item, int mode) {
    // Without a map there is nothing to draw: the mark stays where it was.
    if (mode != 0 && Doc.MapName().empty()) {
        // The click has already moved the mark to the refused item. Checking the former one moves
        // it back through the exclusive group.
        viewModeItem_->setChecked(true);
        return;
    }
    viewModeItem_ = item;
    item->setChecked(true);
    frmView->SetRenderMode(mode);
}

void TMainForm::Off1Click() { ChooseViewMode(Off1, 0); }
void TMainForm::Wireframe1Click() { ChooseViewMode(Wireframe1, 1); }

void TMainForm::Solid1Click() {
    ChooseViewMode(Solid1, 2);
    // viewModeItem_ is Solid1 only if the mode was accepted, so a refusal draws nothing. The block
    // with index 4 is the fifth, hence the need for more than four blocks.
    if (viewModeItem_ == Solid1 && Doc.BlockCount() > 4) frmView->RenderBlock(4, true);
}

void TMainForm::Textured1Click() { ChooseViewMode(Textured1, 3); }
