// The Edit Message window, Insert and Undo driven as a user drives them,
// with the value dialog answered by the test.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QTableWidget>

#include "document/reader.h"
#include "document/ui/blocks.h"
#include "document/ui/msgs.h"
#include "editing/ui/editform.h"
#include "platform/errors.h"
#include "scripted.h"
#include "sidewindows/ui/models.h"
#include "sidewindows/ui/sounds.h"
#include "support/testkey.h"

namespace {

// Block 1 holds a print of 120 bytes and a sound; blocks 2 and 3 a time.
TByteVec Demo() {
    // The print is 107 letters with a type byte and a closing zero, 109 bytes; the sound takes 11.
    // Block 1 is thus 120 bytes long, the base of the size checks below.
    return TDemoBuilder("1")
        .Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav", "b.wav"}),
                msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SetView(1)})
        .Block({msgs::Print(std::string(120 - 2 - 11, 'x')), msgs::Sound(0, 9, 2, {8, 16, 24})})
        .Block({msgs::Time(2)})
        .Block({msgs::Time(3)})
        .Bytes();
}

// The dialog answered with text and OK, or cancelled.
std::function<int(QDialog&)> Answer(const QString& text, bool ok = true) {
    // Text and result are captured by value, because the function is kept and run after this call
    // has returned.
    return [text, ok](QDialog& d) {
        // A dialog of another kind gets no text, just the result.
        if (auto* v = qobject_cast<TfrmEditValue*>(&d)) {
            // The value dialog shows either a text box or a combo box. isVisibleTo tells which one
            // is in use even if the dialog itself is not on screen.
            if (v->Edit1->isVisibleTo(v)) v->Edit1->setText(text);
            else v->ComboBox1->setEditText(text);
        }
        return ok ? QDialog::Accepted : QDialog::Rejected;
    };
}

// A cell with no item reads as empty text, so a comparison fails plainly instead of using a null
// pointer.
QString Cell(QTableWidget* t, int r, int c) { return t->item(r, c) ? t->item(r, c)->text() : QString(); }

// The block's click fills the Messages list, so it must come before the message's. A negative msg
// chooses the block alone. Neither click activates a window here; a test whose command goes by the
// active window sets that itself.
void Choose(TEditor& e, int block, int msg) {
    ClickRow(e.Form->frmBlocks->ListBox1, block);
    if (msg >= 0) ClickRow(e.Form->frmMsgs->ListBox1, msg);
}

}  // namespace

// Each test makes its own editor and opens its own demo, so none depends on what another has left
// behind.
class TestEdit : public QObject {
    Q_OBJECT
private slots:
    void fieldEditOkAndCancel();
    void fieldEditKeepsColouredText();
    void soundDialogSelectsTheCurrentSound();
    void headerEditsEverySelectedBlock();
    void insertPrintAndUndo();
    void forgetsAMessageThatLeft();
    void anotherBlockEmptiesTheFields();
    void insertLeavesNoMessagesRowSelected();
    void anEditShowsTheMessageAsStored();
};

// Runs one field through Cancel, a good value and a bad one, then saves and reads the file again,
// so that the table, the bytes and the file are checked against one another.
void TestEdit::fieldEditOkAndCancel() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("d.dem", Demo()));
    Choose(e, 1, 0);
    QTableWidget* grid = f.frmEdit->StringGrid1;
    QCOMPARE(f.frmEdit->StringGrid1->horizontalHeaderItem(2)->text(), QString("Value"));
    QCOMPARE(Cell(grid, 0, 1), QString("String"));
    const int size = f.Doc.Block(1).BlockSize();
    QCOMPARE(size, 120);

    // Cancel: nothing changes.
    grid->setCurrentCell(0, 2);
    // The text is put into the box even though the dialog is then rejected, so this shows that a
    // cancelled text is dropped.
    e.Dialogs.OnModal = Answer("ignored", false);
    f.frmEdit->StringGrid1DblClick();
    QVERIFY(!f.Doc.Modified());
    QCOMPARE(f.Doc.Block(1).BlockSize(), size);
    QVERIFY(Cell(grid, 0, 2).startsWith("xxx"));

    // OK: the cell, the bytes, the size, the Messages row and Modified.
    e.Dialogs.OnModal = Answer("Hi\\nthere");
    // The backslash and n typed here are two characters that stand for one line break, stored as a
    // single byte and shown as two characters again.
    f.frmEdit->StringGrid1DblClick();
    QCOMPARE(f.frmEdit->frmEditValue->windowTitle(), QString("Edit Value"));
    QCOMPARE(Cell(grid, 0, 2), QString("Hi\\nthere"));
    const auto data = f.Doc.Block(1).Data(0);
    // Ten bytes: the type, eight of text with the line break, and the closing zero, which the
    // literal's own terminator supplies.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(data.data()), int(data.size())), QByteArray("\x08Hi\nthere", 10));
    // The old print of 109 bytes gives way to one of 10, so the block goes from 120 to 21.
    QCOMPARE(f.Doc.Block(1).BlockSize(), size - 109 + 10);
    QCOMPARE(Rows(f.frmMsgs->ListBox1).first(), QString("print Hi\\nthere"));
    QVERIFY(f.Doc.Modified());
    QVERIFY(f.Undo1->isEnabled());
    QCOMPARE(f.Undo1->statusTip(), QString("Undo edit Print"));

    // A bad number is reported and changes nothing.
    Choose(e, 2, 0);
    grid->setCurrentCell(0, 2);
    // A copy of the whole block, so that the check after the refusal compares with the bytes as
    // they were.
    const auto before = std::vector<uint8_t>(f.Doc.Block(2).Bytes().begin(), f.Doc.Block(2).Bytes().end());
    e.Dialogs.OnModal = Answer("1,5");
    f.frmEdit->StringGrid1DblClick();
    QCOMPARE(e.Host.Errors, QStringList({"'1,5' is not a valid floating point value"}));
    QCOMPARE(std::vector<uint8_t>(f.Doc.Block(2).Bytes().begin(), f.Doc.Block(2).Bytes().end()), before);

    // Saved and read again, the edit is there.
    e.Dialogs.SaveAnswers.push_back(e.Path("out.dem"));
    f.FileSaveItemClick();
    TDemoDocument again;
    TNullHost host;
    ReadDemo(again, e.Path("out.dem").toStdString(), host);
    // PrintText leaves the line break out, so the two words run together although the message
    // holds it.
    QCOMPARE(again.Block(1).PrintText, std::string("Hithere"));
}

void TestEdit::fieldEditKeepsColouredText() {
    // A name in Quake's coloured letters: bytes from 0x80 on.
    const std::string name = "\xC1\xE2z";
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("c.dem", TDemoBuilder("1")
                                .Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {}), msgs::SetView(1)})
                                .Block({msgs::UpdateName(0, name)})
                                .Bytes()));
    Choose(e, 1, 0);
    QTableWidget* grid = f.frmEdit->StringGrid1;
    QCOMPARE(Cell(grid, 0, 0), QString("Player"));
    grid->setCurrentCell(0, 2);
    // Only the player number is edited, from 0 to 2; the name in the same message must come
    // through with its bytes unchanged.
    e.Dialogs.OnModal = Answer("2");
    f.frmEdit->StringGrid1DblClick();
    QVERIFY(e.Host.Errors.isEmpty());
    const auto data = f.Doc.Block(1).Data(0);
    // Type, player number, three bytes of name and the closing zero. A trip through UTF-8 would
    // turn C1 and E2 into two bytes each and make the message longer.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(data.data()), int(data.size())),
             QByteArray("\x0D\x02\xC1\xE2z", 6));
}

void TestEdit::soundDialogSelectsTheCurrentSound() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("d.dem", Demo()));
    Choose(e, 1, 1);
    QTableWidget* grid = f.frmEdit->StringGrid1;
    int row = -1;
    // The row is found by its type's name, so the test does not depend on where the sound stands
    // among the fields.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (Cell(grid, r, 1) == "Sound") row = r;
    QVERIFY(row >= 0);
    QCOMPARE(Cell(grid, row, 2), QString("b.wav"));
    grid->setCurrentCell(row, 2);
    // Stays -1 if no dialog opens, which the check further down would then catch.
    int shown = -1;
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& v = static_cast<TfrmEditValue&>(d);
        // Sound numbers start at 1 and the box's rows at 0: the message holds sound 2, b.wav, so
        // row 1 must be current. Choosing row 0 must store number 1.
        shown = v.ComboBox1->currentIndex();
        v.ComboBox1->setCurrentIndex(0);
        return QDialog::Accepted;
    };
    const std::vector<uint8_t> before(f.Doc.Block(1).Data(1).begin(), f.Doc.Block(1).Data(1).end());
    f.frmEdit->StringGrid1DblClick();
    QCOMPARE(f.frmEdit->frmEditValue->windowTitle(), QString("Edit Sound"));
    QCOMPARE(shown, 1);
    std::vector<uint8_t> after(f.Doc.Block(1).Data(1).begin(), f.Doc.Block(1).Data(1).end());
    // The sound number takes one byte whatever its value, so another sound leaves the length as it
    // was.
    QCOMPARE(after.size(), before.size());
    QCOMPARE(int(after[4]), 1);  // sound number 1: a.wav
    QCOMPARE(Rows(f.frmMsgs->ListBox1).at(1), QString("sound a.wav"));
}

void TestEdit::headerEditsEverySelectedBlock() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("d.dem", Demo()));
    ClickRow(f.frmBlocks->ListBox1, 1);
    // Shift extends the selection from row 1 to row 3, so a header edit reaches three blocks while
    // block 0 stays outside.
    ClickRow(f.frmBlocks->ListBox1, 3, Qt::ShiftModifier);
    QTableWidget* header = f.frmEdit->StringGrid2;
    QCOMPARE(Cell(header, 0, 0), QString("Block size"));
    header->setCurrentCell(0, 2);
    f.frmEdit->StringGrid2DblClick();
    QCOMPARE(e.Host.Messages, QStringList({"Cannot edit block size. This is a computed value."}));
    // The size is computed from the messages, so the refusal must come before a dialog is opened
    // at all.
    QVERIFY(e.Dialogs.Modals.isEmpty());

    // The camera angles are not counted in the block size, so the sizes must be the same after the
    // edit.
    const int sizes[3] = {f.Doc.Block(1).BlockSize(), f.Doc.Block(2).BlockSize(), f.Doc.Block(3).BlockSize()};
    header->setCurrentCell(2, 2);  // Camera Y
    e.Dialogs.OnModal = Answer("90");
    f.frmEdit->StringGrid2DblClick();
    for (int b = 1; b <= 3; ++b) {
        QCOMPARE(f.Doc.Block(size_t(b)).ViewAngles[1], 90.0f);
        QCOMPARE(f.Doc.Block(size_t(b)).BlockSize(), sizes[b - 1]);
    }
    QCOMPARE(f.Doc.Block(0).ViewAngles[1], 0.0f);
    QCOMPARE(Cell(header, 2, 2), QString("90"));
    QVERIFY(f.Doc.Modified());

    e.Dialogs.OnModal = Answer("ninety");
    f.frmEdit->StringGrid2DblClick();
    QCOMPARE(e.Host.Errors, QStringList({"'ninety' is not a valid floating point value"}));
    QCOMPARE(Cell(header, 2, 2), QString("90"));
    // An angle is a 32-bit real: one beyond its range is refused, not stored
    // as an infinity.
    e.Dialogs.OnModal = Answer("1e300");
    // 1e300 is a valid double, so it passes as a number and fails at the narrowing to 32 bits.
    f.frmEdit->StringGrid2DblClick();
    QCOMPARE(e.Host.Errors.last(), QString("Floating point overflow"));
    for (int b = 1; b <= 3; ++b) QCOMPARE(f.Doc.Block(size_t(b)).ViewAngles[1], 90.0f);

    // One undo takes all three back.
    f.Undo1->trigger();
    // The two refused values filed no step, so the first Undo already reaches the edit to 90.
    for (int b = 1; b <= 3; ++b) QCOMPARE(f.Doc.Block(size_t(b)).ViewAngles[1], 0.0f);
    QVERIFY(!f.Doc.Modified());
}

void TestEdit::insertPrintAndUndo() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("d.dem", Demo()));
    Choose(e, 1, 0);
    // Insert goes by the active window: a message with Messages active, a name for the precache
    // list with Models or Sounds.
    f.MdiArea->setActiveSubWindow(f.frmMsgs);
    QStringList refused;
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& ins = static_cast<TfrmInsert&>(d);
        ins.ListBox1->setCurrentRow(22);  // Spawnbaseline: refused, the dialog stays
        // OK is pressed twice within one run of the dialog. The first press must leave it open, so
        // that the second can still choose Print.
        ins.OKBtnClick();
        // Copied between the two presses, so it shows that the message came from the refused type.
        refused = e.Host.Messages;
        ins.ListBox1->setCurrentRow(8);  // Print
        ins.OKBtnClick();
        // The dialog's own result is passed on rather than a fixed Accepted, so an insert that the
        // dialog did not accept shows up as a failure below.
        return ins.result();
    };
    f.Insert1Click();
    QCOMPARE(refused, QStringList({"This msg type cannot be inserted. See docs for details."}));
    // The new print takes 17 bytes: the type, 14 characters of text, the line break and the
    // closing zero; 120 + 17 = 137.
    QCOMPARE(f.Doc.Block(1).BlockSize(), 137);
    QCOMPARE(f.Doc.Block(1).MsgCount(), size_t(3));
    QCOMPARE(Rows(f.frmMsgs->ListBox1).last(), QString("print sample string \\n"));
    // Message 0 was chosen, yet the new one goes to the end of the block, as number 2, and Edit
    // Message moves to it.
    QCOMPARE(f.frmEdit->CurMsg(), 2);
    QCOMPARE(Cell(f.frmEdit->StringGrid1, 0, 2), QString("sample string \\n"));
    QCOMPARE(f.Undo1->statusTip(), QString("Undo insert Print"));

    f.Undo1->trigger();
    QCOMPARE(f.Doc.Block(1).BlockSize(), 120);
    QCOMPARE(Rows(f.frmMsgs->ListBox1).size(), 2);
    QCOMPARE(f.frmEdit->CurBlock(), -1);  // the message left
    f.Redo1->trigger();
    QCOMPARE(f.Doc.Block(1).BlockSize(), 137);

    // The Models window: a new row, an empty name refused.
    f.MdiArea->setActiveSubWindow(f.frmModels);
    e.Dialogs.OnModal = Answer("progs/new.mdl");
    f.Insert1Click();
    QCOMPARE(f.frmEdit->frmEditValue->windowTitle(), QString("Enter model file to precache"));
    QCOMPARE(f.Doc.Models().back(), std::string("progs/new.mdl"));
    // A typed name is stored in the demo's one-byte letters, as the lists show it.
    e.Dialogs.OnModal = Answer(QString::fromLatin1("sound/\xe9.wav"));
    f.MdiArea->setActiveSubWindow(f.frmSounds);
    f.Insert1Click();
    QCOMPARE(f.Doc.Sounds().back(), std::string("sound/\xe9.wav"));
    f.MdiArea->setActiveSubWindow(f.frmModels);
    e.Dialogs.OnModal = Answer("");
    f.Insert1Click();
    // The demo's two models and the one added above; the empty name has added none.
    QCOMPARE(f.Doc.Models().size(), size_t(3));
    QVERIFY(e.Host.Messages.last().startsWith("An empty name cannot be precached"));
}

void TestEdit::forgetsAMessageThatLeft() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("d.dem", Demo()));
    Choose(e, 2, 0);
    QCOMPARE(f.frmEdit->CurBlock(), 2);
    // The block is removed in the document itself, with no menu command, so the window can learn
    // of it only from the document.
    f.Doc.RemoveBlocks(TestKey(), 2, 1);
    QCOMPARE(f.frmEdit->CurBlock(), -1);
    QCOMPARE(f.frmEdit->StringGrid1->rowCount(), 0);
    f.frmEdit->StringGrid1DblClick();
    QVERIFY(e.Dialogs.Modals.isEmpty());
    // Open replaces everything: the header goes too.
    e.Open(e.Write("d2.dem", Demo()));
    QCOMPARE(f.frmEdit->HeaderBlock(), -1);
    QCOMPARE(f.frmEdit->StringGrid2->rowCount(), 0);
    QVERIFY(!f.Undo1->isEnabled());
}

// The tests defined after this line run as well: Qt Test calls the slots in the order the class
// declares them, wherever their bodies stand.
QTEST_MAIN(TestEdit)
#include "tst_edit.moc"

void TestEdit::anotherBlockEmptiesTheFields() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("d.dem", Demo()));
    Choose(e, 2, 0);
    QCOMPARE(Cell(f.frmEdit->StringGrid1, 0, 0), QString("Time stamp"));
    // Another block: its header, and no fields until one of its messages is
    // chosen; an edit has nothing to go to.
    ClickRow(f.frmBlocks->ListBox1, 3);
    QCOMPARE(f.frmEdit->HeaderBlock(), 3);
    QCOMPARE(f.frmEdit->CurBlock(), -1);
    QCOMPARE(f.frmEdit->StringGrid1->rowCount(), 0);
    f.frmEdit->StringGrid1DblClick();
    // No dialog has run in this editor so far, so an empty list shows that the double-click opened
    // none.
    QVERIFY(e.Dialogs.Modals.isEmpty());
    QVERIFY(!f.Doc.Modified());
    // A message of the block shown, edited, changes that block only.
    ClickRow(f.frmMsgs->ListBox1, 0);
    QCOMPARE(f.frmEdit->CurBlock(), 3);
    f.frmEdit->StringGrid1->setCurrentCell(0, 2);
    e.Dialogs.OnModal = Answer("7");
    f.frmEdit->StringGrid1DblClick();
    QCOMPARE(f.Doc.Block(3).Caption(0), std::string_view("time 7"));
    // Block 2 was the one shown before; its time must not take the value typed for block 3.
    QCOMPARE(f.Doc.Block(2).Caption(0), std::string_view("time 2"));
    // The same block shown again keeps its message.
    ClickRow(f.frmBlocks->ListBox1, 3);
    QCOMPARE(f.frmEdit->CurBlock(), 3);
    QCOMPARE(Cell(f.frmEdit->StringGrid1, 0, 2), QString("7"));
}

void TestEdit::insertLeavesNoMessagesRowSelected() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("d.dem", Demo()));
    // A row is chosen first, so that there is a selection for Insert to drop.
    Choose(e, 1, 1);
    QCOMPARE(f.frmMsgs->ListBox1->ItemIndex(), 1);
    f.MdiArea->setActiveSubWindow(f.frmMsgs);
    e.Dialogs.OnModal = [](QDialog& d) {
        auto& ins = static_cast<TfrmInsert&>(d);
        ins.ListBox1->setCurrentRow(8);  // Print
        ins.OKBtnClick();
        return ins.result();
    };
    f.Insert1Click();
    QCOMPARE(f.Doc.Block(1).MsgCount(), size_t(3));
    // Edit Message holds the new message although no row of the Messages list is current: the two
    // are kept apart.
    QCOMPARE(f.frmEdit->CurMsg(), 2);
    QCOMPARE(f.frmMsgs->ListBox1->ItemIndex(), -1);
    // Qt keeps the current row and the selection separately, so an index of -1 alone would not
    // prove that nothing is highlighted.
    QVERIFY(f.frmMsgs->ListBox1->selectionModel()->selectedIndexes().isEmpty());
}

void TestEdit::anEditShowsTheMessageAsStored() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("d.dem", Demo()));
    Choose(e, 2, 0);
    QTableWidget* grid = f.frmEdit->StringGrid1;
    grid->setCurrentCell(0, 2);
    // The table follows the document's notice, not the text typed.
    e.Dialogs.OnModal = Answer("7.500");
    f.frmEdit->StringGrid1DblClick();
    // The stored number is written out anew, so the typed 7.500 comes back as 7.5.
    QCOMPARE(Cell(grid, 0, 2), QString("7.5"));
    QCOMPARE(grid->currentRow(), 0);
    // The menus follow the history, whoever filed the step.
    QVERIFY(f.Undo1->isEnabled());
    QCOMPARE(f.Undo1->statusTip(), QString("Undo edit Time"));
    f.History.Clear();
    QVERIFY(!f.Undo1->isEnabled());
    QCOMPARE(f.Undo1->statusTip(), QString());
    // The answer 7.500 is still installed. The value is the same as before, but the edit files a
    // step all the same.
    f.frmEdit->StringGrid1DblClick();
    QVERIFY(f.Undo1->isEnabled());
    // A refused value leaves the table as the message is.
    e.Dialogs.OnModal = Answer("soon");
    f.frmEdit->StringGrid1DblClick();
    QCOMPARE(e.Host.Errors.size(), 1);
    QCOMPARE(Cell(grid, 0, 2), QString("7.5"));
    f.Undo1->trigger();
    QCOMPARE(Cell(grid, 0, 2), QString("7.5"));  // the step filed again after Clear
    // Clear dropped the first step and the refused value filed none, so a single Undo empties the
    // history. That step went from 7.5 to 7.5, which is why the cell does not return to 2.
    QVERIFY(!f.Undo1->isEnabled());
}
