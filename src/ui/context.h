#pragma once
// What every window of the editor works with: the document and its
// history, the copy buffer, the host and the dialogs, the settings, and the
// signals through which the windows tell one another what the user chose.
// The main window makes one and hands it to each window it creates; no
// window knows the main window or, through it, another window.
#include <QObject>
#include <string>

class IDialogs;
class IHost;
class TCopyBuffer;
class TDemoDocument;
class TfrmConfig;
class TSettingsStore;
class TUndoHistory;

// The windows' messages to one another. A window emits what the user did in
// it; the windows that show the consequence connect to it when they are
// created.
class TEditorSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The Blocks list shows block row (-1: none) as its current block: the
    // user moved its current row, or a command showed the views afresh.
    // Messages lists its messages, Edit Message shows its header, the 3D
    // view draws it.
    void BlockShown(int row);
    // The user chose message msg of the block at row in the Messages list,
    // or a command made it the one to edit (Insert's new message): Edit
    // Message shows its fields.
    void MessageChosen(int row, int msg);
    // The user asked to hear a sound of the Sounds list ("sound/" + name):
    // the 3D view plays it.
    void PlaySample(const std::string& name);
    // A window made a block current in the document's selection, as a
    // click on its row does (a pick on the timeline, the end of the 3D
    // view's playback): the Blocks list runs its selection handler and
    // brings the row into view.
    void BlockPicked();
    // The 3D view's playback reached block row: the Blocks list shows the
    // row at its top.
    void BlockPlayed(int row);
    // Find made block row current and the search position (the hit's block):
    // the Blocks list brings the row into view and shows it ("block shown")
    // without moving the search position...
    void BlockFound(int row);
    // ...and then the Messages list makes the hit, message msg of that
    // block, its current row and brings it into view.
    void MessageFound(int row, int msg);
    // The 3D view went off by itself (its start failed, or another demo was
    // opened whose map it cannot show): the 3D View menu marks Off.
    void ViewSwitchedOff();
};

struct TEditorContext {
    TDemoDocument& Doc;
    TUndoHistory& History;
    // The program's own copy buffer; it stays when another demo is opened.
    TCopyBuffer& CopyBuffer;
    IHost& Host;
    IDialogs& Dialogs;
    // Where the windows keep their placement.
    TSettingsStore& Settings;
    // The settings as the program uses them (File > Options).
    const TfrmConfig& Options;
    TEditorSignals& Signals;
};
