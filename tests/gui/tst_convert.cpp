// File > Convert Protocol in the editor (its dialog, one step of Undo, the
// refusal's message) and Paste across protocols.
#include <QMdiArea>
#include <QtTest>

#include "document/ui/blocks.h"
#include "document/ui/msgs.h"
#include "scripted.h"
#include "tools/convert.h"
#include "tools/ui/convertdialog.h"
#include "tools/ui/radiogroup.h"

namespace {

// A protocol-999 demo (short angles, 32-bit coordinates) whose block 2
// moves entity 1 to x, in sixteenths.
TByteVec Wide(int32_t x) {
    // An update of entity 1 with one coordinate: the first byte holds the high bit that marks an
    // entity update and the bit for the x origin, the second is the entity's number.
    TByteVec move = {0x82, 0x01};
    // Lowest byte first: 1608 is 0x648, so 48 06 00 00 follow. The cast to unsigned keeps the
    // shift well defined for a negative x.
    for (int k = 0; k < 4; ++k) move.push_back(uint8_t(uint32_t(x) >> (8 * k)));
    return TDemoBuilder("-1")
        .Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/a.mdl"}, {"a.wav"}, 999, 1, 0, 130), msgs::SetView(1)})
        .Block({msgs::Time(0.5f)})
        .Block({msgs::Time(1.0f), move, msgs::Print("hi\n")})
        .Bytes();
}

// Copy and Paste go by the active window and the focused list, so both are set before the row is
// clicked. A list other than the Blocks list is taken for the Messages list.
void Click(TMainForm& f, TListBox* list, int row) {
    f.MdiArea->setActiveSubWindow(list == f.frmBlocks->ListBox1 ? static_cast<QMdiSubWindow*>(f.frmBlocks)
                                                                : static_cast<QMdiSubWindow*>(f.frmMsgs));
    list->setFocus();
    ClickRow(list, row);
}

}  // namespace

class TestConvert : public QObject {
    Q_OBJECT
private slots:
    void convertsAsOneUndoStep();
    void aRefusalSaysWhyAndChangesNothing();
    void pastesIntoAnotherProtocolConvertOrSayWhyNot();
};

// The dialog's answer stays installed for the whole test, so the second Convert picks protocol 15
// again and meets a demo already in it.
void TestConvert::convertsAsOneUndoStep() {
    TEditor e;
    e.Open(e.Write("a.dem", Wide(1608)));  // 100.5 units
    TMainForm& f = *e.Form;
    QCOMPARE(f.Doc.BlockCount(), size_t(3));
    QList<int> shownVersion;
    QList<bool> flagsEnabled;
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& c = static_cast<TfrmConvert&>(d);
        shownVersion << c.RadioGroup1->ItemIndex();
        flagsEnabled << c.FlagBoxes[0]->isEnabled();
        // Item 0 stands for protocol 15, which has no flags to choose, so the first flag box goes
        // from enabled to disabled.
        c.RadioGroup1->Item(0)->click();
        flagsEnabled << c.FlagBoxes[0]->isEnabled();
        return int(QDialog::Accepted);
    };
    f.FileConvertItem->trigger();
    // it opened on the demo's own protocol, flags and all
    QCOMPARE(shownVersion, QList<int>{2});
    QCOMPARE(flagsEnabled, (QList<bool>{true, false}));
    QCOMPARE(e.Host.Messages, QStringList{});
    QCOMPARE(f.Doc.Protocols(), std::vector<TProtocol>({TProtocol{15}}));
    QVERIFY(f.Doc.Modified());
    // 1608 sixteenths are 100.5 units, or 804 eighths. The value fits both scales without
    // rounding, so the floats can be compared exactly.
    QCOMPARE(f.Doc.Block(2).Origin(1)[0], 100.5f);
    QCOMPARE(f.History.UndoName(), std::string("convert protocol"));
    // the windows show the converted blocks
    QCOMPARE(f.frmBlocks->ListBox1->model()->rowCount(), 3);

    // converting again to what it is changes nothing
    f.FileConvertItem->trigger();
    QCOMPARE(e.Host.Messages, QStringList{"The demo is in protocol 15 already."});
    // Still the one step of the first conversion; a conversion that changes nothing files none.
    QCOMPARE(f.History.Count(), size_t(1));

    f.Undo1->trigger();
    // Undo has to bring back the flags (130) along with the number, since the width of the
    // coordinates depends on them.
    QCOMPARE(f.Doc.Protocols(), std::vector<TProtocol>({TProtocol{999, 130}}));
    QVERIFY(!f.Doc.Modified());
    f.Redo1->trigger();
    QCOMPARE(f.Doc.Protocols(), std::vector<TProtocol>({TProtocol{15}}));
}

// 80000 sixteenths are 5000 units. Protocol 15 and 666 hold a coordinate as a signed 16-bit count
// of eighths, so the largest is 32767 / 8 = 4095.875.
void TestConvert::aRefusalSaysWhyAndChangesNothing() {
    TEditor e;
    e.Open(e.Write("a.dem", Wide(80000)));  // 5000 units
    TMainForm& f = *e.Form;
    e.Dialogs.OnModal = [&](QDialog& d) {
        static_cast<TfrmConvert&>(d).SetProtocol(TProtocol{666});
        return int(QDialog::Accepted);
    };
    f.FileConvertItem->trigger();
    // Blocks and messages are counted from 0 here: in block 2 the time is message 0 and the update
    // message 1.
    QCOMPARE(e.Host.Messages,
             QStringList{"Cannot convert to protocol 666: block 2, message 1 (updateentity): coordinate 5000 lies "
                         "beyond -4096 to 4095.875, what protocol 666 holds"});
    QVERIFY(!f.Doc.Modified());
    QVERIFY(!f.History.CanUndo());
    QCOMPARE(f.Doc.Protocols(), std::vector<TProtocol>({TProtocol{999, 130}}));
    // Cancel asks nothing further
    e.Dialogs.OnModal = [](QDialog&) { return int(QDialog::Rejected); };
    f.FileConvertItem->trigger();
    // The one message is the refusal from before; Cancel has added nothing to it.
    QCOMPARE(e.Host.Messages.size(), 1);
}

void TestConvert::pastesIntoAnotherProtocolConvertOrSayWhyNot() {
    TEditor e;
    TMainForm& f = *e.Form;
    // The file is written once and opened twice. The first paste is not saved, so the second
    // opening again finds block 1 with its time alone.
    const QString narrow =
        e.Write("b.dem", TDemoBuilder("-1")
                             .Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {"a.wav"}), msgs::SetView(1)})
                             .Block({msgs::Time(1.0f)})
                             .Bytes());
    // an update that fits, copied from the 999 demo, goes in converted
    e.Open(e.Write("a.dem", Wide(1608)));
    // The block goes first, because its click fills the Messages list from which row 1, the
    // update, is then taken.
    Click(f, f.frmBlocks->ListBox1, 2);
    Click(f, f.frmMsgs->ListBox1, 1);
    f.CopyItem->trigger();
    QVERIFY(f.CopyBuffer.CopyHoldsMsg());
    e.Open(narrow);
    Click(f, f.frmBlocks->ListBox1, 1);
    // With the Blocks window active the message goes to the end of the current block, so it
    // becomes message 1, after the time.
    f.PasteItem->trigger();
    QCOMPARE(e.Host.Messages, QStringList{});
    QCOMPARE(f.Doc.Block(1).MsgCount(), size_t(2));
    auto d = f.Doc.Block(1).Data(1);
    // 804 is 0x324, stored lowest byte first in two bytes where the 999 demo used four. The
    // update's first two bytes stay as they were.
    QCOMPARE(TByteVec(d.begin(), d.end()), (TByteVec{0x82, 0x01, 0x24, 0x03}));  // 804 eighths

    // one beyond +-4096 is refused with the reason
    e.Open(e.Write("c.dem", Wide(80000)));
    Click(f, f.frmBlocks->ListBox1, 2);
    Click(f, f.frmMsgs->ListBox1, 1);
    f.CopyItem->trigger();
    e.Open(narrow);
    Click(f, f.frmBlocks->ListBox1, 1);
    f.PasteItem->trigger();
    QCOMPARE(e.Host.Messages,
             QStringList{"Cannot paste here: what was copied does not fit this demo's protocol 15 at this point: "
                         "coordinate 5000 lies beyond -4096 to 4095.875, what protocol 15 holds"});
    QCOMPARE(f.Doc.Block(1).MsgCount(), size_t(1));
}

QTEST_MAIN(TestConvert)
#include "tst_convert.moc"
