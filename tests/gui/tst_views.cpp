// The document windows: Blocks and Messages selection, the side lists and
// their status texts, captions on one row, and the Progress dialog while a
// demo loads.
#include <QLabel>
#include <QMdiArea>
#include <QProgressBar>
#include <QScrollBar>

#include "document/reader.h"
#include "document/ui/blocks.h"
#include "document/ui/msgs.h"
#include "editing/ui/editform.h"
#include "platform/qt/progressform.h"
#include "pointer.h"
#include "scripted.h"
#include "sidewindows/ui/entities.h"
#include "sidewindows/ui/models.h"
#include "sidewindows/ui/sounds.h"
#include "view3d/ui/viewform.h"

// Drives a complete main form with simulated clicks and keys on demos written to files, then
// compares what the document, the list windows, the edit form and the 3D view each hold as
// current. A click on a Blocks row sets the document's current block and selection and refills
// Messages; a click on a Messages row passes the message on to the document and the edit form.
// Each test builds its own TEditor and must open a demo before it clicks, so no state carries over
// from one test to the next. The _data functions supply the rows for the tests of the same name.
class TestViews : public QObject {
    Q_OBJECT
private slots:
    void blocksClickFillsMessages();
    void multipleSelectionShowsTheCurrentRow();
    void keyboardMovesLikeAClick();
    void mouseGesturesRunTheHandlerOncePerMove_data();
    void mouseGesturesRunTheHandlerOncePerMove();
    void emptyBlockEmptiesMessages();
    void captionsWithLineFeedsStayOnOneRow();
    void sideListsReportTheirRow_data();
    void sideListsReportTheirRow();
    void progressDuringLoad();
    void tooLargeFileStopsAtTheLimit();
    void realDemoBrowsing();
    void anotherDemoOpensAtItsTop();
};

void TestViews::blocksClickFillsMessages() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("s.dem", MakeSampleDemo({200, 4})));
    TListBox* blocks = f.frmBlocks->ListBox1;
    TListBox* msgs = f.frmMsgs->ListBox1;

    ClickRow(blocks, 12);
    const QStringList captions = Captions(f.Doc, 12);
    // Row 3 is clicked further down, so the block needs at least four messages.
    QVERIFY(captions.size() >= 4);
    QCOMPARE(Rows(msgs), captions);
    QCOMPARE(f.frmMsgs->Block(), 12);
    // With no message picked yet the three places differ: the list has no current row, the
    // document says 0 and the edit form says -1.
    QVERIFY(!msgs->currentIndex().isValid());
    QCOMPARE(f.Doc.CurBlock(), 12);
    QCOMPARE(f.Doc.CurMsg(), 0);
    QCOMPARE(f.frmEdit->HeaderBlock(), 12);
    QCOMPARE(f.frmView->ShownBlock(), 12);
    QCOMPARE(f.frmEdit->CurMsg(), -1);

    ClickRow(msgs, 3);
    QCOMPARE(f.Doc.CurMsg(), 3);
    QCOMPARE(f.Doc.CurBlock(), 12);
    QCOMPARE(f.frmEdit->CurMsg(), 3);
    QCOMPARE(f.frmEdit->CurBlock(), 12);
    QCOMPARE(f.frmMsgs->Caption(3), f.Doc.Block(12).Caption(3));
    // The row one past the last message answers -1, so a caller can ask about it without checking
    // the count first.
    QCOMPARE(f.frmMsgs->Msg(int(f.Doc.Block(12).MsgCount())), -1);

    // Clicking the same block again starts its messages over.
    ClickRow(blocks, 12);
    QCOMPARE(f.Doc.CurMsg(), 0);
    QVERIFY(!msgs->currentIndex().isValid());

    // A new open lets go of the old blocks everywhere.
    ClickRow(msgs, 2);
    // The new demo has 20 blocks, so block 12 exists in it too. The -1 values below therefore have
    // to come from a reset on open, not from a row that went out of range.
    e.Open(e.Write("t.dem", MakeSampleDemo({20, 1})));
    QCOMPARE(msgs->model()->rowCount(), 0);
    QCOMPARE(f.frmMsgs->Block(), -1);
    QCOMPARE(f.frmEdit->CurMsg(), -1);
    QCOMPARE(f.frmEdit->CurBlock(), -1);
    QCOMPARE(f.frmEdit->HeaderBlock(), -1);
    QCOMPARE(f.frmView->ShownBlock(), -1);
    QCOMPARE(blocks->ItemIndex(), -1);
    QCOMPARE(blocks->SelCount(), 0);
    QCOMPARE(blocks->model()->rowCount(), 20);
}

void TestViews::multipleSelectionShowsTheCurrentRow() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("s.dem", MakeSampleDemo({100, 2})));
    TListBox* blocks = f.frmBlocks->ListBox1;
    ClickRow(blocks, 20);
    // Shift extends the selection from row 20 to 22, which makes three rows; Control then adds row
    // 30 alone, four in all, and leaves 23 out.
    ClickRow(blocks, 22, Qt::ShiftModifier);
    ClickRow(blocks, 30, Qt::ControlModifier);
    QCOMPARE(blocks->SelCount(), 4);
    for (int r : {20, 21, 22, 30}) QVERIFY(blocks->Selected(r));
    QVERIFY(!blocks->Selected(23));
    QCOMPARE(blocks->ItemIndex(), 30);
    // The selection is the document's.
    QCOMPARE(f.Doc.Selection().Rows(), std::vector<int>({20, 21, 22, 30}));
    QCOMPARE(f.Doc.Selection().Current(), 30);
    QCOMPARE(f.Doc.CurBlock(), 30);
    // Messages follows the row clicked last, not the first or the whole selection.
    QCOMPARE(f.frmMsgs->Block(), 30);
    QCOMPARE(f.frmMsgs->ListBox1->model()->rowCount(), int(f.Doc.Block(30).MsgCount()));
}

void TestViews::keyboardMovesLikeAClick() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("s.dem", MakeSampleDemo({50, 2})));
    TListBox* blocks = f.frmBlocks->ListBox1;
    ClickRow(blocks, 5);
    QTest::keyClick(blocks, Qt::Key_Down);
    QCOMPARE(f.Doc.CurBlock(), 6);
    QCOMPARE(f.frmMsgs->Block(), 6);
    // The arrow key replaces the selection: row 5 is dropped, not kept beside 6.
    QCOMPARE(f.Doc.Selection().Rows(), std::vector<int>({6}));
    // Setting the row from code is no click: the row moves, the views stay.
    blocks->SetItemIndex(9);
    QCOMPARE(blocks->ItemIndex(), 9);
    QCOMPARE(blocks->currentIndex().row(), 9);
    QVERIFY(blocks->Selected(9));
    QCOMPARE(blocks->SelCount(), 1);
    // The list now stands on 9 while the document and Messages remain on 6, so code that sets the
    // row itself can't count on the views to follow.
    QCOMPARE(f.Doc.CurBlock(), 6);
    QCOMPARE(f.frmMsgs->Block(), 6);
}

void TestViews::mouseGesturesRunTheHandlerOncePerMove_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("clicks");
    // The current message is row 1 before each gesture.
    QTest::newRow("click on another row") << 3 << 3 << 1;
    // The row doesn't change here, yet a plain click still has to run the handler once.
    QTest::newRow("click on the current row") << 1 << 1 << 1;
    // Two moves, from 1 to 2 and from 2 to 4, give two runs.
    QTest::newRow("drag from another row over a third") << 2 << 4 << 2;
    // The press lands on row 1, which is already current, so only the move to 3 counts.
    QTest::newRow("drag from the current row over another") << 1 << 3 << 1;
}

void TestViews::mouseGesturesRunTheHandlerOncePerMove() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, clicks);
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("s.dem", MakeSampleDemo({60, 6})));
    ClickRow(f.frmBlocks->ListBox1, 30);
    TListBox* msgs = f.frmMsgs->ListBox1;
    // Row 4 is the highest target in the data, so it has to exist.
    QVERIFY(msgs->model()->rowCount() > 4);
    ClickRow(msgs, 1);
    QCOMPARE(f.frmEdit->CurMsg(), 1);
    // The spy starts after the click on row 1, which keeps that preparing click out of the count.
    QSignalSpy spy(msgs, &TListBox::Click);
    DragOverRows(*msgs, from, to);
    QCOMPARE(spy.count(), clicks);
    // Wherever the gesture left the current row, the handler has seen it.
    QCOMPARE(msgs->ItemIndex(), to);
    QCOMPARE(f.frmEdit->CurMsg(), to);
    QCOMPARE(f.frmEdit->CurBlock(), 30);
    QCOMPARE(f.Doc.CurMsg(), to);
}

void TestViews::emptyBlockEmptiesMessages() {
    TEditor e;
    TMainForm& f = *e.Form;
    TDemoBuilder b("2");
    // Three blocks holding two messages, none and one.
    b.Block({msgs::Time(1.0f), msgs::Nop()}).Block({}).Block({msgs::Time(2.0f)});
    e.Open(e.Write("e.dem", b.Bytes()));
    QCOMPARE(f.frmBlocks->ListBox1->model()->rowCount(), 3);
    // Block 0 puts two rows in Messages first; otherwise the zero rows expected for block 1 would
    // prove nothing.
    ClickRow(f.frmBlocks->ListBox1, 0);
    QCOMPARE(f.frmMsgs->ListBox1->model()->rowCount(), 2);
    ClickRow(f.frmBlocks->ListBox1, 1);
    QCOMPARE(f.frmMsgs->ListBox1->model()->rowCount(), 0);
    // A block without messages still becomes the current one in the document, the edit form and
    // the view.
    QCOMPARE(f.Doc.CurBlock(), 1);
    QCOMPARE(f.frmEdit->HeaderBlock(), 1);
    QCOMPARE(f.frmView->ShownBlock(), 1);
}

void TestViews::captionsWithLineFeedsStayOnOneRow() {
    TEditor e;
    TMainForm& f = *e.Form;
    TDemoBuilder b("-1");
    b.Block({msgs::Print("You got the shells\n"), msgs::CenterPrint("two\nlines\n"), msgs::StuffText("bf\n")});
    e.Open(e.Write("p.dem", b.Bytes()));
    ClickRow(f.frmBlocks->ListBox1, 0);
    const QStringList rows = Rows(f.frmMsgs->ListBox1);
    QCOMPARE(rows.size(), 3);
    for (const QString& r : rows) {
        QVERIFY2(!r.contains('\n') && !r.contains('\r'), qPrintable(r));
        // No control character at all may reach a row, not just line feeds.
        for (QChar c : r) QVERIFY(c.unicode() >= 32);
    }
    // Each line feed shows as the sign U+21B5, both at the end of a text and, as in the next row,
    // between two words.
    QVERIFY2(rows[0].contains(QString("You got the shells") + QChar(0x21B5)), qPrintable(rows[0]));
    QVERIFY(rows[1].contains(QString("two") + QChar(0x21B5) + "lines"));
    // Every row has the height of one line of text.
    const int one = f.frmMsgs->ListBox1->visualRect(f.frmMsgs->ListBox1->model()->index(2, 0)).height();
    QCOMPARE(f.frmMsgs->ListBox1->visualRect(f.frmMsgs->ListBox1->model()->index(1, 0)).height(), one);
    // Equal heights alone would also pass if all rows were two lines high, so the height is
    // bounded by the font as well.
    QVERIFY(one < 2 * f.frmMsgs->ListBox1->fontMetrics().height());
}

void TestViews::sideListsReportTheirRow_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("status");
    QTest::newRow("sound 0") << "Sounds" << 0 << "Sound #0";
    QTest::newRow("sound 2") << "Sounds" << 2 << "Sound #2";
    QTest::newRow("model 0, the map") << "Models" << 0 << "Model #0";
    QTest::newRow("model 3") << "Models" << 3 << "Model #3";
    QTest::newRow("entity 1") << "Entities" << 1 << "Entity #1";
}

void TestViews::sideListsReportTheirRow() {
    QFETCH(QString, window);
    QFETCH(int, row);
    QFETCH(QString, status);
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("s.dem", MakeSampleDemo({60, 3})));
    // The three windows share a base class, so one body can test them all through its ListBox1.
    TfrmSideList* w = window == "Sounds"   ? static_cast<TfrmSideList*>(f.frmSounds)
                      : window == "Models" ? static_cast<TfrmSideList*>(f.frmModels)
                                           : static_cast<TfrmSideList*>(f.frmEntities);
    QCOMPARE(w->windowTitle(), window);
    ClickRow(w->ListBox1, row);
    QCOMPARE(f.StatusText(), status);
    QTest::keyClick(w->ListBox1, Qt::Key_Down);
    // The expected text keeps everything up to the # and puts the next row after it: "Sound #0"
    // becomes "Sound #1". Each data row thus needs another row below it in the list.
    QCOMPARE(f.StatusText(), status.left(status.indexOf('#') + 1) + QString::number(row + 1));

    // The rows are the document's lists.
    QStringList expected;
    if (window == "Sounds")
        for (const auto& s : f.Doc.Sounds()) expected << RowText(s);
    else if (window == "Models")
        for (const auto& s : f.Doc.Models()) expected << RowText(s);
    else
        for (const auto& en : f.Doc.Entities()) expected << RowText(en.Text);
    QCOMPARE(Rows(w->ListBox1), expected);
}

void TestViews::progressDuringLoad() {
    TEditor e;
    TMainForm& f = *e.Form;
    const QString path = e.Write("big.dem", MakeSampleDemo({520, 4}));
    QStringList labels;
    // The counters aren't cleared between the two loads. The first must leave both at 0, so the 11
    // checked later comes from the second load alone.
    int shownWhileLoading = 0, blocksDisabled = 0;
    // A load this short shows no dialog, and the Blocks list, which nothing
    // can reach meanwhile, stays as it is...
    e.Host.OnProgress = [&](int, const std::string&) {
        // The bool adds 1 for each report made while the dialog is visible.
        shownWhileLoading += f.frmProgress->isVisible();
        blocksDisabled += !f.frmBlocks->ListBox1->isEnabled();
    };
    e.Open(path);
    QCOMPARE(shownWhileLoading, 0);
    QCOMPARE(blocksDisabled, 0);
    // ...unless the dialog appears at once.
    f.frmProgress->SetShowAfter(0);
    e.Host.OnProgress = [&](int, const std::string&) {
        labels << f.frmProgress->Label1->text();
        shownWhileLoading += f.frmProgress->isVisible();
        blocksDisabled += !f.frmBlocks->ListBox1->isEnabled();
    };
    e.Open(path);
    // Once every 50 blocks: after blocks 0, 50, ..., 500.
    QCOMPARE(labels.size(), 11);
    QVERIFY(labels.first().startsWith("Parsing "));
    // Parsing measures its way in bytes, up to the file's size, whereas writing counts blocks, as
    // in "Writing 0 of 520".
    QVERIFY(labels.last().endsWith(" of " + QString::number(QFileInfo(path).size())));
    QCOMPARE(shownWhileLoading, 11);
    QCOMPARE(blocksDisabled, 11);
    QCOMPARE(f.frmProgress->ProgressBar1->maximum(), 32000);
    QVERIFY(!f.frmProgress->isVisible());
    QVERIFY(f.frmBlocks->ListBox1->isEnabled());

    // Saving reports "Writing" through the same dialog.
    labels.clear();
    // The save dialog takes its answer from this queue, so the path has to be there before the
    // save starts.
    e.Dialogs.SaveAnswers.push_back(e.Path("out.dem"));
    f.FileSaveItemClick();
    // The callback of the second load is still set and fills the labels again. It also goes on
    // adding to the two counters, so their totals are no longer those of one load.
    QCOMPARE(labels.size(), 11);
    QCOMPARE(labels.first(), QString("Writing 0 of 520"));
    QVERIFY(!f.frmProgress->isVisible());
}

void TestViews::tooLargeFileStopsAtTheLimit() {
    TEditor e;
    TMainForm& f = *e.Form;
    // One block more than the limit is the smallest demo that reaches it.
    e.Open(e.Write("huge.dem", MakeSampleDemo({kMaxBlocks + 1, 1})));
    // The limit's message, and under it the setting that lifts it.
    QCOMPARE(e.Host.Messages, QStringList({QString(kTooLargeText) + "\n" + kAnyLengthSettingText}));
    TListBox* blocks = f.frmBlocks->ListBox1;
    // The blocks up to the limit are kept and stay usable; only the rest is cut off.
    QCOMPARE(blocks->model()->rowCount(), kMaxBlocks);
    // Rows count from 0, so the last of 32501 blocks is 32500.
    QCOMPARE(blocks->model()->index(kMaxBlocks - 1, 0).data().toString(), QString("block 32500"));
    // The end of the list is reachable and clickable.
    ClickRow(blocks, kMaxBlocks - 1);
    QCOMPARE(f.Doc.CurBlock(), kMaxBlocks - 1);
    QVERIFY(f.StatusText().endsWith(" loaded, 32501 blocks, " + QString::number(f.Doc.MessageCount()) + " msgs"));
}

void TestViews::realDemoBrowsing() {
    REQUIRE_DEMO(path, "e1m4.dem");
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(path);
    // This count and the 198 entities below belong to this one demo file and hold for no other.
    QCOMPARE(f.frmBlocks->ListBox1->model()->rowCount(), 8431);
    ClickRow(f.frmBlocks->ListBox1, 4000);
    QCOMPARE(f.frmMsgs->ListBox1->model()->rowCount(), int(f.Doc.Block(4000).MsgCount()));
    QCOMPARE(Rows(f.frmMsgs->ListBox1), Captions(f.Doc, 4000));
    ClickRow(f.frmModels->ListBox1, 0);
    QCOMPARE(f.StatusText(), QString("Model #0"));
    QCOMPARE(f.frmModels->ListBox1->model()->index(0, 0).data().toString(), QString("maps/e1m4.bsp"));
    QCOMPARE(f.frmEntities->ListBox1->model()->rowCount(), 198);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included here, after the class. The test defined below it still runs, because its slot
// is declared in the class.
QTEST_MAIN(TestViews)
#include "tst_views.moc"

void TestViews::anotherDemoOpensAtItsTop() {
    TEditor e;
    TMainForm& f = *e.Form;
    // The pointer is taken before the first open and used after the second, so a load must refill
    // this list and not replace it.
    TListBox* blocks = f.frmBlocks->ListBox1;
    e.Open(e.Write("a.dem", MakeSampleDemo({400, 1})));
    ClickRow(blocks, 390);
    // The list has to be scrolled away from the top first, or the zero expected after the second
    // open would hold anyway.
    QVERIFY(blocks->verticalScrollBar()->value() > 0);
    e.Open(e.Write("b.dem", MakeSampleDemo({300, 1})));
    QCOMPARE(blocks->verticalScrollBar()->value(), 0);
    // Besides the scroll bar's value, row 0 itself must lie within the visible part of the list.
    QVERIFY(blocks->visualRect(blocks->model()->index(0, 0)).intersects(blocks->viewport()->rect()));
}
