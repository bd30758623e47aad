#pragma once
// The main window: the frame that holds the document windows, the menus,
// the tool bar and the status line, and the document itself.
#include <functional>
#include <memory>

#include <QMainWindow>
#include <QString>

#include "clipboard/copybuffer.h"
#include "document/demo.h"
#include "document/history.h"
#include "server/responder.h"
#include "tools/filetools.h"
#include "ui/context.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolButton;
class IDialogs;
class IHost;
class TAboutBox;
class TfrmBlocks;
class TfrmCompress;
class TfrmCamera;
class TfrmFade;
class TfrmConvert;
class TfrmExportVideo;
class TfrmRemove;
class TfrmTimeBase;
class TfrmConfig;
class TfrmEdit;
class TfrmEntities;
class TfrmInfo;
class TFindDialog;
class TfrmModels;
class TfrmMsgs;
class TfrmPasteSpecial;
class TfrmProgress;
class TfrmSounds;
class TfrmSplitSplice;
class TfrmTimeline;
class TfrmView;
class TForm1;
class TQtHost;
class TSettingsStore;

// The question that Open, Exit and closing the window ask before unsaved
// changes would be lost.
extern const char* const kModifiedText;
// The status line's word when the local game server cannot have its port.
std::string ServerOffText(unsigned port);

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The local game server listens on gamePort (0: any free port).
    TMainForm(TQtHost& host, IDialogs& dialogs, TSettingsStore& settings, uint16_t gamePort = kGamePort,
              QWidget* parent = nullptr);
    ~TMainForm() override;

    TDemoDocument Doc;
    TUndoHistory History;
    // The program's own copy buffer; it stays when another demo is opened.
    TCopyBuffer CopyBuffer;
    const QString VersionText = "Version 0.95beta";

    TSettingsStore& Settings() { return settings_; }
    IHost& Host();
    IDialogs& Dialogs() { return dialogs_; }
    // What the windows are handed: the document, the history, the copy
    // buffer, the host, the dialogs, the settings and the signals between
    // the windows.
    TEditorContext& Context() { return *context_; }

    // Commands.
    void FileOpenItemClick();
    void FileSaveItemClick();
    void FileSplitItemClick();
    void FileSpliceItemClick();
    void FileCompressItemClick();
    void FileConvertItemClick();
    void FileCheckItemClick();
    void FileExportVideoItemClick();
    void FileExitItemClick();
    void Options1Click();
    void Information1Click();
    void Undo1Click();
    void Redo1Click();
    void CutItemClick();
    void CopyItemClick();
    void PasteItemClick();
    void PasteSpecial1Click();
    // The paste itself, with the options the Paste Special dialog holds.
    void DoPaste();
    void Insert1Click();
    void Delete1Click();
    void Find1Click();
    void FindDialog1Find();
    void HelpAboutItemClick();
    // The effects on the open demo.
    void FixTime1Click();
    void ReCamera1Click();
    void Fade1Click();
    void SlowMo1Click();
    void FastMo1Click();
    void Remove1Click();
    void WindowCascadeItemClick();
    void WindowTileItemClick();
    void WindowArrangeItemClick();
    void WindowMinimizeItemClick();
    // The 3D View menu: exactly one item carries the mark.
    void Off1Click();
    void Wireframe1Click();
    void Solid1Click();
    void Textured1Click();

    // The recent files, most recent first (at most 10 after an addition).
    QStringList FileHistory;
    // Rebuilds the File menu's recent-file items from FileHistory.
    void PopulateFileHistory();
    // Puts path at the front of the list (once) and rebuilds the menu.
    void AddToFileHistory(const QString& path);
    // Opens a recent file, as its menu item does.
    void FileHistoryClick(const QString& path);
    // The File menu's own items, without the recent files.
    int FileMenuCount() const { return fileMenuCount_; }
    // The open demo's path; empty when none is open.
    QString FileName() const { return fileName_; }

    // Empties the document's block list; the views follow its notice.
    void ClearBlocks();
    // Reads path into the document and titles the window (the part of Open
    // after its dialog; also used for drops and the command line). The
    // reader empties the document first and leaves it unmodified whatever
    // happens; the views follow its notices.
    bool OpenDemo(const QString& path);
    // Asks the unsaved-changes question (Yes, No, Cancel) when there are
    // unsaved changes and saves on Yes. True when the command that asked
    // may go on: nothing to lose, No, or Yes and the demo saved; false on
    // Cancel, and when the save was cancelled or failed.
    bool AskToSave();
    // The Work directory: where the open and save dialogs start.
    QString WorkDir() const;
    size_t CopyBufferCount() const { return CopyBuffer.Count(); }
    // True while a command that must not be interrupted runs.
    bool Busy() const { return busy_; }
    QString StatusText() const;

    // Windows, created once.
    QMdiArea* MdiArea = nullptr;
    TfrmEdit* frmEdit = nullptr;
    TfrmMsgs* frmMsgs = nullptr;
    TfrmBlocks* frmBlocks = nullptr;
    TAboutBox* AboutBox = nullptr;
    TfrmProgress* frmProgress = nullptr;
    TfrmView* frmView = nullptr;
    TfrmInfo* frmInfo = nullptr;
    TfrmSounds* frmSounds = nullptr;
    TfrmModels* frmModels = nullptr;
    TfrmEntities* frmEntities = nullptr;
    TfrmTimeline* frmTimeline = nullptr;
    TfrmPasteSpecial* frmPasteSpecial = nullptr;
    TfrmConfig* frmConfig = nullptr;
    TfrmSplitSplice* frmSplitSplice = nullptr;
    TfrmCompress* frmCompress = nullptr;
    TFindDialog* FindDialog1 = nullptr;
    // The local game server's hidden window, created last.
    TForm1* Form1 = nullptr;
    TfrmRemove* frmRemove = nullptr;
    TfrmCamera* frmCamera = nullptr;
    TfrmTimeBase* frmTimeBase = nullptr;
    TfrmFade* frmFade = nullptr;
    TfrmConvert* frmConvert = nullptr;
    TfrmExportVideo* frmExportVideo = nullptr;

    // Menus and their items.
    QMenu* FileMenu = nullptr;
    QMenu* EditMenu = nullptr;
    QMenu* EffectsMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* WindowMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* FileOpenItem = nullptr;
    QAction* FileSaveItem = nullptr;
    QAction* FileSplitItem = nullptr;
    QAction* FileSpliceItem = nullptr;
    QAction* FileCompressItem = nullptr;
    QAction* FileConvertItem = nullptr;
    QAction* FileCheckItem = nullptr;
    QAction* FileExportVideoItem = nullptr;
    QAction* Options1 = nullptr;
    QAction* Information1 = nullptr;
    QAction* FileExitItem = nullptr;
    QAction* Undo1 = nullptr;
    QAction* Redo1 = nullptr;
    QAction* CutItem = nullptr;
    QAction* CopyItem = nullptr;
    QAction* PasteItem = nullptr;
    QAction* PasteSpecial1 = nullptr;
    QAction* Insert1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* Remove1 = nullptr;
    QAction* Find1 = nullptr;
    QAction* FixTime1 = nullptr;
    QAction* ReCamera1 = nullptr;
    QAction* Fade1 = nullptr;
    QAction* SlowMo1 = nullptr;
    QAction* FastMo1 = nullptr;
    QAction* Off1 = nullptr;
    QAction* Wireframe1 = nullptr;
    QAction* Solid1 = nullptr;
    QAction* Textured1 = nullptr;
    QAction* WindowCascadeItem = nullptr;
    QAction* WindowTileItem = nullptr;
    QAction* WindowArrangeItem = nullptr;
    QAction* WindowMinimizeItem = nullptr;
    QAction* HelpAboutItem = nullptr;

    // Tool bar buttons, left to right.
    QToolButton* OpenBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QToolButton* CutBtn = nullptr;
    QToolButton* CopyBtn = nullptr;
    QToolButton* PasteBtn = nullptr;
    QToolButton* InsertBtn = nullptr;
    QToolButton* DeleteBtn = nullptr;
    QToolButton* FixTimeBtn = nullptr;
    QToolButton* ExitBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void FormActivate();
    void CreateMenus();
    void CreateToolBar();
    void AddChild(class TMdiForm* form);
    void SetTitle(const QString& title);
    void StepHistory(bool back);
    // The frame of every command: nothing while another command runs (a
    // load, a save or a tool lets window events through); an error the
    // command throws goes to the standard error box. The menus and tool
    // buttons follow what the command changed through its notices.
    void RunCommand(const std::function<void()>& command);
    // The menus' and tool buttons' enabled state, Undo's and Redo's hints
    // and the caption, from the windows, the history, the copy buffer and
    // the demo read. Follows the history's and the copy buffer's notices,
    // the document's Reset and Modified notices, the demo's name and the
    // change of the active window.
    void ShowCommandState();
    // The demo's name, shown in the caption.
    void SetFileName(const QString& name);
    void PopulateWindowList();
    // The save dialog from initial, asking before an existing file is
    // replaced; empty when cancelled. A name without extension gets ".dem".
    std::string ChooseSavePath(const QString& initial);
    // Save: the dialog, then the write; true when the demo was written.
    bool SaveDemo();
    // The local game server listens again if its port was taken; the
    // status line says when it still cannot.
    void RetryServer();
    // Runs a file tool busy, under the hourglass (what it throws goes on
    // to the command's error box).
    TToolResult RunTool(const std::function<TToolResult()>& tool);
    // Shows what a file tool has to say: its notes, or success.
    void ReportTool(const std::vector<std::string>& notes, const char* success);
    void ReadFileHistory();
    void WriteFileHistory();
    // Places the children so that each is usable: Blocks and Messages in
    // columns, Edit Message and the side lists beside them, the Timeline
    // along the bottom.
    void LayOutChildren();
    void ChooseViewMode(QAction* item, int mode);

    TQtHost& host_;
    IDialogs& dialogs_;
    TSettingsStore& settings_;
    TEditorSignals signals_;
    std::unique_ptr<TEditorContext> context_;
    TSubscription historyNotices_;
    TSubscription docNotices_;
    TSubscription copyNotices_;
    QString openDir_;
    QString saveDir_;
    QList<QAction*> windowList_;
    QMetaObject::Connection activeWindowHandlers_[2];
    bool busy_ = false;
    bool exiting_ = false;
    bool shown_ = false;
    // Nothing was stored for the children: they are laid out once shown.
    bool layOutChildren_ = false;
    int fileMenuCount_ = 0;
    QString fileName_;
    QAction* viewModeItem_ = nullptr;  // the 3D View item that carries the mark
};
