// The windows on an editor context of their own, with no main window: each
// follows the document and the context's signals, and tells the others what
// the user chose only through those signals.
#include <QMdiArea>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

#include "clipboard/copybuffer.h"
#include "document/history.h"
#include "document/reader.h"
#include "document/ui/blocks.h"
#include "document/ui/msgs.h"
#include "editing/ui/editform.h"
#include "options/ui/config.h"
#include "scripted.h"
#include "sidewindows/ui/sounds.h"
#include "timeline/ui/timelineform.h"
#include "ui/context.h"

namespace {

// Blocks 1 to 3 hold a time; block 2 a print too.
TByteVec Demo() {
    return TDemoBuilder("1")
        .Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav", "b.wav"}),
                msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SetView(1)})
        .Block({msgs::Time(1)})
        .Block({msgs::Time(2), msgs::Print("hello\n")})
        .Block({msgs::Time(3)})
        .Bytes();
}

// The parts of a context, and the windows made on it, in one MDI area.
struct TParts {
    QTemporaryDir Dir;
    TSettingsStore Settings{Dir.filePath("settings.reg").toStdString()};
    TDemoDocument Doc;
    TUndoHistory History;
    TCopyBuffer CopyBuffer;
    TScriptHost Host;
    TScriptDialogs Dialogs;
    TfrmConfig Config{Settings};
    TEditorSignals Signals;
    TEditorContext Context{Doc, History, CopyBuffer, Host, Dialogs, Settings, Config, Signals};
    QMdiArea Area;
    TfrmEdit* Edit = new TfrmEdit(Context);
    TfrmMsgs* Msgs = new TfrmMsgs(Context);
    TfrmBlocks* Blocks = new TfrmBlocks(Context);
    TfrmSounds* Sounds = new TfrmSounds(Context);
    TfrmTimeline* Timeline = new TfrmTimeline(Context);

    TParts() {
        for (TMdiForm* f : std::initializer_list<TMdiForm*>{Edit, Msgs, Blocks, Sounds, Timeline}) {
            Area.addSubWindow(f);
            f->show();
        }
        Area.resize(900, 700);
        Area.show();
        const TByteVec bytes = Demo();
        ReadDemoBytes(Doc, bytes.data(), bytes.size(), "d.dem", Host);
    }
};

}  // namespace

class TestContext : public QObject {
    Q_OBJECT
private slots:
    void windowsFollowOneAnotherThroughTheSignals();
    void aPickOrThePlaybackMovesTheBlocksList();
};

void TestContext::windowsFollowOneAnotherThroughTheSignals() {
    TParts p;
    QVERIFY(QTest::qWaitForWindowExposed(&p.Area));
    QSignalSpy shown(&p.Signals, &TEditorSignals::BlockShown);
    QSignalSpy chosen(&p.Signals, &TEditorSignals::MessageChosen);
    QSignalSpy play(&p.Signals, &TEditorSignals::PlaySample);

    // A click on a block: "block shown", and Messages and Edit Message follow.
    ClickRow(p.Blocks->ListBox1, 2);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().first().toInt(), 2);
    QCOMPARE(p.Msgs->Block(), 2);
    QCOMPARE(p.Msgs->ListBox1->model()->rowCount(), 2);
    QCOMPARE(p.Edit->HeaderBlock(), 2);
    QCOMPARE(p.Edit->CurBlock(), -1);

    // A click on a message: "message chosen", and Edit Message shows it.
    ClickRow(p.Msgs->ListBox1, 1);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().at(0).toInt(), 2);
    QCOMPARE(chosen.first().at(1).toInt(), 1);
    QCOMPARE(p.Edit->CurBlock(), 2);
    QCOMPARE(p.Edit->CurMsg(), 1);
    QCOMPARE(p.Edit->StringGrid1->item(0, 2)->text(), QString("hello\\n"));

    // The signals reach the windows from anywhere: a block shown by code.
    emit p.Signals.BlockShown(3);
    QCOMPARE(p.Msgs->Block(), 3);
    QCOMPARE(p.Edit->HeaderBlock(), 3);
    QCOMPARE(p.Edit->CurBlock(), -1);  // a message of another block is let go

    // A double-click on a sound: "play sample" with its name.
    ClickRow(p.Sounds->ListBox1, 1);
    p.Sounds->ListBox1DblClick();
    QCOMPARE(play.size(), 1);
    QCOMPARE(play.first().first().value<std::string>(), std::string("b.wav"));
    QVERIFY(p.Host.Errors.isEmpty());
}

void TestContext::aPickOrThePlaybackMovesTheBlocksList() {
    TParts p;
    QVERIFY(QTest::qWaitForWindowExposed(&p.Area));
    QSignalSpy shown(&p.Signals, &TEditorSignals::BlockShown);
    // A pick makes the block current in the document and says so; the Blocks
    // list runs its handler as for a click on the row.
    p.Doc.SelectOnly(3);
    emit p.Signals.BlockPicked();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().first().toInt(), 3);
    QCOMPARE(p.Blocks->ListBox1->currentIndex().row(), 3);
    QCOMPARE(p.Msgs->Block(), 3);
    QCOMPARE(p.Doc.CurBlock(), 3);
    // Playback showing a block moves no current row and shows nothing else.
    emit p.Signals.BlockPlayed(1);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(p.Blocks->ListBox1->currentIndex().row(), 3);
}

QTEST_MAIN(TestContext)
#include "tst_context.moc"
