// Cut, Copy, Paste, Paste Special, Delete and Find driven from the menus,
// with the keyboard focus and the active window set as a user sets them.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include "clipboard/ui/pastespecial.h"
#include "document/ui/blocks.h"
#include "document/ui/msgs.h"
#include "editing/ui/editform.h"
#include "scripted.h"
#include "search/ui/finddialog.h"
#include "sidewindows/ui/entities.h"
#include "sidewindows/ui/models.h"
#include "support/testkey.h"

namespace {

// Block k (1..5) holds a time and k nops; block 3 also two prints "hit".
TByteVec Demo() {
    TDemoBuilder b("1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}), msgs::SpawnBaseline(1, 2, {0, 0, 0}),
             msgs::SetView(1)});
    for (int k = 1; k <= 5; ++k) {
        std::vector<TByteVec> m{msgs::Time(float(k))};
        for (int j = 0; j < k; ++j) m.push_back(msgs::Nop());
        if (k == 3) {
            m.push_back(msgs::Print("a Hit"));
            m.push_back(msgs::Print("HIT again"));
        }
        b.Block(m);
    }
    return b.Bytes();
}

// A click on a row of the Blocks or Messages window, which also gives the
// window and its list the focus.
void Click(TMainForm& f, TListBox* list, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    f.MdiArea->setActiveSubWindow(list == f.frmBlocks->ListBox1 ? static_cast<QMdiSubWindow*>(f.frmBlocks)
                                                                : static_cast<QMdiSubWindow*>(f.frmMsgs));
    list->setFocus();
    ClickRow(list, row, mods);
}

}  // namespace

class TestClipboard : public QObject {
    Q_OBJECT
private slots:
    void copyAndPasteBlocks();
    void menusFollowTheCopyBuffer();
    void cutBlocksTheMessagesWindowShows();
    void messagesFromTheMessagesList();
    void pasteSpecialResetsItsDialog();
    void deleteByActiveWindow();
    void findStepsThroughMatches();
};

void TestClipboard::copyAndPasteBlocks() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("a.dem", Demo()));
    QVERIFY(!f.PasteItem->isEnabled());
    QVERIFY(f.PasteBtn->isEnabled());

    Click(f, f.frmBlocks->ListBox1, 4);
    Click(f, f.frmBlocks->ListBox1, 5, Qt::ShiftModifier);  // the last row too
    QCOMPARE(QApplication::focusWidget(), f.frmBlocks->ListBox1);
    // The key reaches the menu's command, not the list's own copy.
    QTest::keyClick(f.frmBlocks->ListBox1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(f.CopyBuffer.Count(), size_t(2));
    QVERIFY(f.PasteItem->isEnabled());
    QVERIFY(!f.Doc.Modified());

    Click(f, f.frmBlocks->ListBox1, 1);
    f.PasteItem->trigger();
    QCOMPARE(Rows(f.frmBlocks->ListBox1),
             QStringList({"block 0", "block 1", "block 4", "block 5", "block 2", "block 3", "block 4", "block 5"}));
    QCOMPARE(f.frmBlocks->ListBox1->ItemIndex(), 1);
    QVERIFY(f.Doc.Modified());
    QVERIFY(f.Undo1->isEnabled());

    // The buffer outlives the demo: the blocks go into the next one.
    e.Host.Answers = {false};
    e.Open(e.Write("b.dem", Demo()));
    QCOMPARE(f.CopyBuffer.Count(), size_t(2));
    QVERIFY(f.PasteItem->isEnabled());
    Click(f, f.frmBlocks->ListBox1, 0);
    f.PasteBtn->click();
    QCOMPARE(f.Doc.BlockCount(), size_t(8));
    QCOMPARE(Rows(f.frmBlocks->ListBox1).mid(1, 2), QStringList({"block 4", "block 5"}));
    f.Undo1->trigger();
    QCOMPARE(f.Doc.BlockCount(), size_t(6));
    QVERIFY(!f.Doc.Modified());

    // Ctrl+C with neither list focused empties the buffer.
    f.MdiArea->setActiveSubWindow(f.frmEdit);
    f.frmEdit->StringGrid1->setFocus();
    QTest::keyClick(f.frmEdit->StringGrid1, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(f.CopyBuffer.Empty());
    QVERIFY(!f.PasteItem->isEnabled());
    QVERIFY(e.Host.Messages.isEmpty());
}

// Paste and Paste Special follow the buffer itself, filled or emptied by
// whatever fills it, outside any command of the menus.
void TestClipboard::menusFollowTheCopyBuffer() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("a.dem", Demo()));
    QVERIFY(!f.PasteItem->isEnabled());
    f.Doc.SelectOnly(2);
    QCOMPARE(CopyBlocks(f.Doc, f.CopyBuffer), size_t(1));
    QVERIFY(f.PasteItem->isEnabled());
    QVERIFY(f.PasteSpecial1->isEnabled());
    f.CopyBuffer.ClearCopyBuffer();
    QVERIFY(!f.PasteItem->isEnabled());
    QVERIFY(!f.PasteSpecial1->isEnabled());
    QVERIFY(CopyMsg(f.Doc, f.CopyBuffer, 3, 0));
    QVERIFY(f.PasteItem->isEnabled());
    // Cut from the menu fills it too, and Undo leaves it as it is.
    f.CopyBuffer.ClearCopyBuffer();
    Click(f, f.frmBlocks->ListBox1, 4);
    f.CutItem->trigger();
    QCOMPARE(f.CopyBuffer.Count(), size_t(1));
    QVERIFY(f.PasteItem->isEnabled());
    f.Undo1->trigger();
    QVERIFY(f.PasteItem->isEnabled());
}

void TestClipboard::cutBlocksTheMessagesWindowShows() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("a.dem", Demo()));
    Click(f, f.frmBlocks->ListBox1, 3);
    Click(f, f.frmMsgs->ListBox1, 2);
    QCOMPARE(f.frmMsgs->ListBox1->model()->rowCount(), 6);
    Click(f, f.frmBlocks->ListBox1, 2, Qt::ShiftModifier);
    f.CutItem->trigger();
    QCOMPARE(Rows(f.frmBlocks->ListBox1), QStringList({"block 0", "block 1", "block 4", "block 5"}));
    QCOMPARE(f.CopyBuffer.Count(), size_t(2));
    // The Messages and Edit Message windows let go of the block that left.
    QCOMPARE(f.frmMsgs->Block(), -1);
    QCOMPARE(f.frmMsgs->ListBox1->model()->rowCount(), 0);
    QCOMPARE(f.frmEdit->StringGrid2->rowCount(), 0);
    QVERIFY(f.Doc.Modified());

    // Paste needs the Blocks window active.
    f.MdiArea->setActiveSubWindow(f.frmModels);
    f.PasteItem->trigger();
    QCOMPARE(e.Host.Messages, QStringList({"Cannot paste blocks into messages. Try clicking on the blocks listbox"}));
    QCOMPARE(f.Doc.BlockCount(), size_t(4));
    f.Undo1->trigger();
    QCOMPARE(f.Doc.BlockCount(), size_t(6));
    QVERIFY(!f.Doc.Modified());
}

void TestClipboard::messagesFromTheMessagesList() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("a.dem", Demo()));
    Click(f, f.frmBlocks->ListBox1, 3);
    Click(f, f.frmMsgs->ListBox1, 4);
    QCOMPARE(QApplication::focusWidget(), f.frmMsgs->ListBox1);
    f.CopyItem->trigger();
    QVERIFY(f.CopyBuffer.CopyHoldsMsg());
    QCOMPARE(QString::fromStdString(f.CopyBuffer[0].Caption), QString("print \"a Hit\""));

    // Pasted after the current row of the Messages list.
    Click(f, f.frmMsgs->ListBox1, 0);
    f.PasteItem->trigger();
    QCOMPARE(Captions(f.Doc, 3).mid(0, 3), QStringList({"time 3", "print \"a Hit\"", "NOP"}));
    QCOMPARE(Rows(f.frmMsgs->ListBox1), Captions(f.Doc, 3));
    QCOMPARE(f.Doc.Block(3).BlockSize(), 5 + 3 + 7 + 11 + 7);

    // Cut of the last message of block 5; pasted with the Blocks window
    // active it goes at the end of the current block.
    Click(f, f.frmBlocks->ListBox1, 5);
    Click(f, f.frmMsgs->ListBox1, 5);
    f.CutItem->trigger();
    QCOMPARE(f.Doc.Block(5).MsgCount(), size_t(5));
    QCOMPARE(f.frmMsgs->ListBox1->model()->rowCount(), 5);
    Click(f, f.frmBlocks->ListBox1, 1);
    f.PasteItem->trigger();
    QCOMPARE(Captions(f.Doc, 1), QStringList({"time 1", "NOP", "NOP"}));
    QCOMPARE(f.frmMsgs->Block(), 1);
    QCOMPARE(Rows(f.frmMsgs->ListBox1), Captions(f.Doc, 1));
    QVERIFY(e.Host.Messages.isEmpty());
    while (f.Undo1->isEnabled()) f.Undo1->trigger();
    QCOMPARE(f.Doc.Block(1).MsgCount(), size_t(2));
    QCOMPARE(f.Doc.Block(5).MsgCount(), size_t(6));
}

void TestClipboard::pasteSpecialResetsItsDialog() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("a.dem", Demo()));
    Click(f, f.frmBlocks->ListBox1, 1);
    Click(f, f.frmMsgs->ListBox1, 0);
    f.CopyItem->trigger();
    Click(f, f.frmBlocks->ListBox1, 1);
    e.Dialogs.OnModal = [](QDialog& d) {
        auto& p = dynamic_cast<TfrmPasteSpecial&>(d);
        if (p.windowTitle() != "Paste Special" || p.Edit1->text() != "1" || p.Edit2->text() != "1" ||
            p.CheckBox1->isChecked())
            return int(QDialog::Rejected);
        p.Edit1->setText("3");
        p.Edit2->setText("2");
        p.CheckBox1->setChecked(true);
        return int(QDialog::Accepted);
    };
    f.PasteSpecial1->trigger();
    for (int b : {1, 3, 5}) QCOMPARE(Captions(f.Doc, b).last(), QString("time 1"));
    QCOMPARE(f.frmPasteSpecial->Edit1->text(), QString("1"));
    QCOMPARE(f.frmPasteSpecial->Edit2->text(), QString("1"));
    QVERIFY(!f.frmPasteSpecial->CheckBox1->isChecked());
    QVERIFY(e.Host.Errors.isEmpty());

    // A count that is no number: the parser's words, nothing pasted.
    const size_t before = f.Doc.MessageCount();
    e.Dialogs.OnModal = [](QDialog& d) {
        dynamic_cast<TfrmPasteSpecial&>(d).Edit1->setText("many");
        return int(QDialog::Accepted);
    };
    f.PasteSpecial1->trigger();
    QCOMPARE(e.Host.Errors, QStringList({"'many' is not a valid integer value"}));
    QCOMPARE(f.Doc.MessageCount(), before);
    QCOMPARE(f.frmPasteSpecial->Edit1->text(), QString("1"));
}

void TestClipboard::deleteByActiveWindow() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("a.dem", Demo()));
    // Ctrl+clicks leave row 2 current and unselected, row 4 selected.
    Click(f, f.frmBlocks->ListBox1, 4);
    Click(f, f.frmBlocks->ListBox1, 2, Qt::ControlModifier);
    Click(f, f.frmBlocks->ListBox1, 2, Qt::ControlModifier);
    QCOMPARE(f.Doc.Selection().Rows(), std::vector<int>{4});
    f.Delete1->trigger();
    QCOMPARE(Rows(f.frmBlocks->ListBox1), QStringList({"block 0", "block 1", "block 2", "block 3", "block 5"}));

    Click(f, f.frmBlocks->ListBox1, 2);
    Click(f, f.frmMsgs->ListBox1, 1);
    f.Delete1->trigger();
    QCOMPARE(Captions(f.Doc, 2), QStringList({"time 2", "NOP"}));
    QCOMPARE(Rows(f.frmMsgs->ListBox1), Captions(f.Doc, 2));
    // The deleted message's row leaves no row current: pressed again,
    // Delete takes no neighbour the user did not choose.
    QCOMPARE(f.frmMsgs->ListBox1->ItemIndex(), -1);
    QCOMPARE(f.frmEdit->CurMsg(), -1);
    f.Delete1->trigger();
    QCOMPARE(Captions(f.Doc, 2), QStringList({"time 2", "NOP"}));

    f.MdiArea->setActiveSubWindow(f.frmModels);
    f.frmModels->ListBox1->SetItemIndex(0);
    f.Doc.SetModified(TestKey(), false);
    f.Delete1->trigger();
    QCOMPARE(Rows(f.frmModels->ListBox1), QStringList({"progs/player.mdl"}));
    QVERIFY(!f.Doc.Modified());

    f.MdiArea->setActiveSubWindow(f.frmEntities);
    const size_t blocks = f.Doc.BlockCount();
    f.Delete1->trigger();
    QCOMPARE(f.Doc.BlockCount(), blocks);
    while (f.Undo1->isEnabled()) f.Undo1->trigger();
    QCOMPARE(f.Doc.BlockCount(), size_t(6));
    QCOMPARE(f.Doc.Models().size(), size_t(2));
}

void TestClipboard::findStepsThroughMatches() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("a.dem", Demo()));
    f.Find1->trigger();
    TFindDialog* d = f.FindDialog1;
    QVERIFY(d->isVisible());
    QVERIFY(!d->isModal());
    d->Edit1->setText("hit");
    auto expectHit = [&](int block, int msg) {
        d->FindNextBtn->click();
        QCOMPARE(f.frmBlocks->ListBox1->ItemIndex(), block);
        QVERIFY(f.Doc.Selection().Selected(block));
        QCOMPARE(f.frmMsgs->Block(), block);
        QCOMPARE(f.frmMsgs->ListBox1->ItemIndex(), msg);
        QCOMPARE(f.frmMsgs->ListBox1->currentIndex().row(), msg);
        QVERIFY(e.Host.Messages.isEmpty());
    };
    expectHit(3, 4);
    expectHit(3, 5);
    d->FindNextBtn->click();
    QCOMPARE(e.Host.Messages, QStringList({"Text not found"}));
    e.Host.Messages.clear();
    expectHit(3, 4);  // from the top again

    // A click on a message: the search starts after it.
    Click(f, f.frmMsgs->ListBox1, 4);
    expectHit(3, 5);
    d->CancelBtn->click();
    QVERIFY(!d->isVisible());
}

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
