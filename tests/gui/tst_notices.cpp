// Changes made through the document, with the windows open: the views
// follow the change notices row by row, hold no stale row, and the Blocks
// selection stays the document's in both directions.
#include <QItemSelectionModel>
#include <QSignalSpy>

#include "document/ui/blocks.h"
#include "document/ui/msgs.h"
#include "editing/ui/editform.h"
#include "scripted.h"
#include "sidewindows/ui/entities.h"
#include "sidewindows/ui/models.h"
#include "sidewindows/ui/sounds.h"
#include "support/testkey.h"
#include "view3d/ui/viewform.h"

namespace {

// Opens a sample of 200 blocks, selects block `other` and then block 12
// with Ctrl (12 is current and shown), and chooses message `msg` of it.
void OpenShowingBlock12(TEditor& e, int other, int msg) {
    // The order of the clicks matters: the plain click leaves just `other` selected, and the Ctrl
    // click then adds 12 and moves the current row there. A plain click on 12 would drop `other`.
    // The message is chosen last because the Messages list shows the current block's messages.
    e.Open(e.Write("s.dem", MakeSampleDemo({200, 4})));
    ClickRow(e.Form->frmBlocks->ListBox1, other);
    ClickRow(e.Form->frmBlocks->ListBox1, 12, Qt::ControlModifier);
    ClickRow(e.Form->frmMsgs->ListBox1, msg);
}

// Read straight from the document, so it serves as the expected text for what a list's model
// shows.
QStringList BlockCaptions(const TDemoDocument& doc) {
    QStringList out;
    for (size_t i = 0; i < doc.BlockCount(); ++i) out << QString::fromStdString(doc.Row(i).Caption());
    return out;
}

// The rows the view shows selected, in order.
std::vector<int> ViewSelection(const TListBox* list) {
    // Qt gives no promise that selectedRows() comes in row order; after a Ctrl click the rows can
    // stand in the order they were chosen. Sorting makes the result comparable with the document's
    // ascending list.
    std::vector<int> rows;
    for (const QModelIndex& i : list->selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// -1 stands for no current row, as it does in the document's selection, so the two compare
// directly.
int ViewCurrent(const TListBox* list) {
    const QModelIndex i = list->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// The first and last row of each rowsInserted / rowsRemoved signal caught.
using TSpans = QList<QPair<int, int>>;
// Argument 0 of both signals is the parent index, so the rows are arguments 1 and 2. The last row
// is inclusive: rows 10 to 14 removed give the pair (10, 14).
TSpans Spans(const QSignalSpy& spy) {
    TSpans out;
    for (const QList<QVariant>& args : spy) out << qMakePair(args.at(1).toInt(), args.at(2).toInt());
    return out;
}

// One span, or none when last < first.
TSpans Span(int first, int last) { return last < first ? TSpans() : TSpans({qMakePair(first, last)}); }

// New blocks of one message each, numbered from number on.
std::vector<TBlockRow> NewBlocks(const TDemoDocument& doc, int count, int number) {
    // The message is borrowed from block 0, so the document must hold at least one block with a
    // message when this is called. The rows belong to the caller until they are handed to
    // InsertBlocks.
    std::vector<TBlockRow> rows;
    for (int i = 0; i < count; ++i) {
        TBlockRow row;
        row.Number = number + i;
        row.Block = doc.NewBlock();
        row.Block->InsertMsg(doc.Block(0).GetMsg(0));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

// Each test slot builds its own editor, so a data row starts from a freshly opened demo and
// nothing carries over between rows. Qt Test runs a slot once for each row that the slot of the
// same name ending in _data adds.
class TestNotices : public QObject {
    Q_OBJECT
private slots:
    void blocksRemoved_data();
    void blocksRemoved();
    void blocksInserted_data();
    void blocksInserted();
    void messagesOfTheShownBlock_data();
    void messagesOfTheShownBlock();
    void coreSelectionShowsInTheView();
    void userSelectionReachesTheCore();
    void sideListsFollowTheirList_data();
    void sideListsFollowTheirList();
    void clearedDocumentEmptiesEveryView();
};

// A range that covers 12 gives -1, a range wholly before it moves the block up by count, and a
// range after it changes nothing. Removing 2 blocks from 3 on gives 12 - 2 = 10.
void TestNotices::blocksRemoved_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("shown");  // the Messages window's block afterwards
    // Block 12 is shown and current, 12 and 30 are selected, and message 2
    // of block 12 is the Edit Message window's.
    QTest::newRow("the shown block") << 12 << 1 << -1;
    QTest::newRow("a range over the shown block") << 10 << 5 << -1;
    QTest::newRow("a range ending at the shown block") << 0 << 13 << -1;
    QTest::newRow("blocks before it") << 3 << 2 << 10;
    QTest::newRow("the block right before it") << 11 << 1 << 11;
    QTest::newRow("blocks after it") << 13 << 4 << 12;
    QTest::newRow("the selected block after it") << 30 << 1 << 12;
}

// Removes a range through the document, then checks three things against each other: the view
// against the document, the document against rows worked out here, and each window against the
// `shown` column.
void TestNotices::blocksRemoved() {
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(int, shown);
    TEditor e;
    TMainForm& f = *e.Form;
    TDemoDocument& doc = f.Doc;
    TListBox* blocks = f.frmBlocks->ListBox1;
    TListBox* msgs = f.frmMsgs->ListBox1;
    OpenShowingBlock12(e, 30, 2);
    QCOMPARE(f.frmEdit->CurMsg(), 2);
    // Taken before the removal, because afterwards row 12 is another block or the same block under
    // another number.
    const QStringList shownCaptions = Captions(doc, 12);
    const int shownRows = msgs->model()->rowCount();
    // Message 2 was chosen above, so the block must have at least three rows for the checks on row
    // 2 to mean anything.
    QVERIFY(shownRows > 2);
    // The spies start after the demo is opened and clicked, so they catch just the signals of the
    // removal below.
    QSignalSpy removed(blocks->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(blocks->model(), &QAbstractItemModel::modelReset);
    const int curMsgBefore = doc.CurMsg();

    doc.RemoveBlocks(TestKey(), size_t(first), size_t(count));

    // The Blocks list lost those rows, row by row, and keeps what survives
    // of the selection and the current row, as the document has them.
    QCOMPARE(Spans(removed), Span(first, first + count - 1));
    // A reset would also end with the right texts, but a Qt view drops its selection and current
    // row on one, so the rows must go by rowsRemoved alone.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(Rows(blocks->model()), BlockCaptions(doc));
    QCOMPARE(ViewSelection(blocks), doc.Selection().Rows());
    QCOMPARE(ViewCurrent(blocks), doc.Selection().Current());
    QCOMPARE(blocks->ItemIndex(), doc.Selection().Current());
    QCOMPARE(blocks->SelCount(), doc.Selection().Count());
    // Where an old row ends up, or -1 if it was removed. With first 10 and count 5, row 12 gives
    // -1 and row 30 gives 25; with first 3 and count 2 they give 10 and 28.
    auto survives = [&](int row) { return row < first ? row : row >= first + count ? row - count : -1; };
    std::vector<int> selected;
    for (int r : {12, 30})
        if (survives(r) >= 0) selected.push_back(survives(r));
    // The comparison above shows only that view and document agree. This one pins the document
    // itself to rows worked out without it, so both being wrong in the same way is caught.
    QCOMPARE(doc.Selection().Rows(), selected);

    // Nothing ran the selection handler: the views hold their block where it went.
    QCOMPARE(f.frmMsgs->Block(), shown);
    QCOMPARE(f.frmEdit->HeaderBlock(), shown);
    QCOMPARE(f.frmView->ShownBlock(), shown);
    QCOMPARE(f.frmEdit->CurBlock(), shown);
    // The message keeps its index 2 when its block merely moves; only the loss of the block clears
    // it.
    QCOMPARE(f.frmEdit->CurMsg(), shown < 0 ? -1 : 2);
    // Find's start moves with its block; when the block went, it starts at
    // the first message of the row that took its place.
    QCOMPARE(doc.CurMsg(), shown < 0 ? 0 : curMsgBefore);
    if (shown >= 0) {
        QCOMPARE(doc.Selection().Current(), shown);
        QCOMPARE(Rows(msgs->model()), shownCaptions);
        QCOMPARE(Captions(doc, shown), shownCaptions);
        QCOMPARE(msgs->ItemIndex(), 2);
    } else {
        // No stale row: the list is empty and no row of the old count reads anything.
        QCOMPARE(msgs->model()->rowCount(), 0);
        // The loop runs one row past the old count. In an empty model index() gives an invalid
        // index, whose data() is an invalid QVariant, while a model that kept its old count would
        // still return text.
        for (int r = 0; r <= shownRows; ++r) {
            QVERIFY(!msgs->model()->index(r, 0).data().isValid());
            QCOMPARE(f.frmMsgs->Msg(r), -1);
            QVERIFY(f.frmMsgs->Caption(r).empty());
        }
        QCOMPARE(msgs->ItemIndex(), -1);
    }
}

// An insertion at or before row 12 pushes the block down by count, so inserting 2 at 12 gives 14;
// from 13 on it stays. Position 200 equals the number of blocks and so appends after the last one.
void TestNotices::blocksInserted_data() {
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");  // block 12's row afterwards
    QTest::newRow("before the current row") << 5 << 3 << 15;
    QTest::newRow("at the current row") << 12 << 2 << 14;
    QTest::newRow("at the top") << 0 << 1 << 13;
    QTest::newRow("right after the current row") << 13 << 4 << 12;
    QTest::newRow("at the end") << 200 << 2 << 12;
}

// Inserts blocks through the document and checks that the block, not the row number, stays
// current, selected and shown. The last part clicks the list to show that rows and document still
// match after the shift.
void TestNotices::blocksInserted() {
    QFETCH(int, at);
    QFETCH(int, count);
    QFETCH(int, current);
    TEditor e;
    TMainForm& f = *e.Form;
    TDemoDocument& doc = f.Doc;
    TListBox* blocks = f.frmBlocks->ListBox1;
    TListBox* msgs = f.frmMsgs->ListBox1;
    OpenShowingBlock12(e, 40, 1);
    const QStringList shownCaptions = Rows(msgs->model());
    QSignalSpy inserted(blocks->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(blocks->model(), &QAbstractItemModel::modelReset);
    // Watches the Messages list as well: its block only changes number, so its rows must not be
    // rebuilt.
    QSignalSpy msgsReset(msgs->model(), &QAbstractItemModel::modelReset);

    doc.InsertBlocks(TestKey(), size_t(at), NewBlocks(doc, count, 1000));

    QCOMPARE(Spans(inserted), Span(at, at + count - 1));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(Rows(blocks->model()), BlockCaptions(doc));
    // NewBlocks numbered the first new block 1000, so this text proves that the new rows start at
    // `at` and not beside it.
    QCOMPARE(blocks->model()->index(at, 0).data().toString(), QString("block 1000"));
    // The current block stays current, in the document and in the view.
    QCOMPARE(doc.Selection().Current(), current);
    QCOMPARE(blocks->ItemIndex(), current);
    QCOMPARE(ViewCurrent(blocks), current);
    // Row 40 follows the same rule as row 12: 3 blocks inserted at 5 make it 43, and blocks
    // appended at 200 leave it at 40.
    const int other = 40 + (at <= 40 ? count : 0);
    QCOMPARE(doc.Selection().Rows(), std::vector<int>({current, other}));
    QCOMPARE(ViewSelection(blocks), doc.Selection().Rows());
    // And every view keeps showing that block.
    QCOMPARE(f.frmMsgs->Block(), current);
    QCOMPARE(Rows(msgs->model()), shownCaptions);
    QCOMPARE(msgsReset.count(), 0);
    QCOMPARE(msgs->ItemIndex(), 1);
    QCOMPARE(f.frmEdit->HeaderBlock(), current);
    QCOMPARE(f.frmEdit->CurBlock(), current);
    QCOMPARE(f.frmEdit->CurMsg(), 1);
    QCOMPARE(f.frmView->ShownBlock(), current);

    // The next click on the list works on the rows as they are now.
    ClickRow(blocks, at);
    QCOMPARE(f.frmMsgs->Block(), at);
    QCOMPARE(Rows(msgs->model()), Captions(doc, at));
    // A plain click replaces the selection, so the two rows carried through the insertion are
    // gone.
    QCOMPARE(doc.Selection().Rows(), std::vector<int>({at}));
}

// Message 2 is the one being edited. Removing an earlier one gives 1, removing it gives -1, and
// inserting at or before it gives 3. Changes in blocks 19 and 21 must leave it at 2.
void TestNotices::messagesOfTheShownBlock_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("block");  // the block changed; 20 is shown
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("editMsg");  // the Edit Message window's message afterwards (was 2)
    QTest::newRow("remove before the current message") << "remove" << 20 << 0 << 1;
    QTest::newRow("remove the current message") << "remove" << 20 << 2 << -1;
    QTest::newRow("remove after it") << "remove" << 20 << 3 << 2;
    QTest::newRow("insert before it") << "insert" << 20 << 1 << 3;
    QTest::newRow("insert at it") << "insert" << 20 << 2 << 3;
    QTest::newRow("insert after it") << "insert" << 20 << 3 << 2;
    QTest::newRow("change it") << "change" << 20 << 2 << 2;
    QTest::newRow("remove in another block") << "remove" << 21 << 0 << 2;
    QTest::newRow("insert in another block") << "insert" << 19 << 0 << 2;
}

// Makes one change to one block and checks that the Messages list signals it only when that block
// is the one shown, and that the Edit Message window keeps to its message.
void TestNotices::messagesOfTheShownBlock() {
    QFETCH(QString, change);
    QFETCH(int, block);
    QFETCH(int, index);
    QFETCH(int, editMsg);
    TEditor e;
    TMainForm& f = *e.Form;
    TDemoDocument& doc = f.Doc;
    e.Open(e.Write("s.dem", MakeSampleDemo({60, 6})));
    TListBox* msgs = f.frmMsgs->ListBox1;
    ClickRow(f.frmBlocks->ListBox1, 20);
    // The data rows use message indexes up to 3, so the block needs at least that many messages.
    QVERIFY(msgs->model()->rowCount() > 4);
    ClickRow(msgs, 2);
    const int before = msgs->model()->rowCount();
    QSignalSpy inserted(msgs->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(msgs->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(msgs->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(msgs->model(), &QAbstractItemModel::modelReset);

    if (change == "remove") {
        doc.TakeMsg(TestKey(), size_t(block), size_t(index));
    } else if (change == "insert") {
        // A copy, so the new caption goes to the inserted message and the row can be told from the
        // one it was copied from.
        TMsg m = doc.Block(size_t(block)).GetMsg(0);
        m.Caption = "inserted";
        doc.InsertMsgAt(TestKey(), size_t(block), size_t(index), m);
    } else {
        // The data goes back as it was, so the caption is what differs in the row afterwards.
        const TMsg m = doc.Block(size_t(block)).GetMsg(size_t(index));
        doc.SetMsgData(TestKey(), size_t(block), size_t(index), m.Data, "changed");
    }

    const bool shown = block == 20;
    const TSpans one = Span(index, index);
    QCOMPARE(Spans(removed), shown && change == "remove" ? one : TSpans());
    QCOMPARE(Spans(inserted), shown && change == "insert" ? one : TSpans());
    QCOMPARE(changed.count(), shown && change == "change" ? 1 : 0);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(Rows(msgs->model()), Captions(doc, 20));
    // The row count moves by one for an insertion or removal in block 20 and stays the same for a
    // changed caption or for another block.
    QCOMPARE(msgs->model()->rowCount(), before + (shown ? change == "insert" ? 1 : change == "remove" ? -1 : 0 : 0));
    if (shown && change == "insert") QCOMPARE(msgs->model()->index(index, 0).data().toString(), QString("inserted"));
    if (shown && change == "change") QCOMPARE(msgs->model()->index(index, 0).data().toString(), QString("changed"));
    QCOMPARE(f.frmEdit->CurMsg(), editMsg);
    // Losing the message clears both its block and its index, yet the window's header block stays
    // 20, because the block itself is still there.
    QCOMPARE(f.frmEdit->CurBlock(), editMsg < 0 ? -1 : 20);
    QCOMPARE(f.frmEdit->HeaderBlock(), 20);
    // The list's current row moved with its message.
    if (editMsg >= 0) QCOMPARE(msgs->ItemIndex(), editMsg);
}

// Drives the selection from the document and checks that the view follows without answering. The
// notice count is the evidence: a view that wrote its new selection back could raise further
// notices.
void TestNotices::coreSelectionShowsInTheView() {
    TEditor e;
    TMainForm& f = *e.Form;
    TDemoDocument& doc = f.Doc;
    e.Open(e.Write("s.dem", MakeSampleDemo({100, 2})));
    TListBox* blocks = f.frmBlocks->ListBox1;
    ClickRow(blocks, 50);
    int notices = 0;
    // The comparison adds 1 for a Selection notice and 0 for other kinds. Locals are destroyed in
    // reverse order, so the subscription goes before the number it writes to and before the
    // editor.
    TSubscription counter = doc.Subscribe([&](const TChange& c) { notices += c.Kind == TChangeKind::Selection; });

    doc.SelectRange(5, 8, true);
    // The view shows it and sends nothing back.
    QCOMPARE(notices, 1);
    // The range includes both ends and is added to the clicked row 50, and its four rows cost one
    // notice together.
    QCOMPARE(ViewSelection(blocks), std::vector<int>({5, 6, 7, 8, 50}));
    QCOMPARE(blocks->SelCount(), 5);
    QVERIFY(blocks->Selected(6) && !blocks->Selected(9) && !blocks->Selected(4));
    QCOMPARE(ViewCurrent(blocks), 50);

    doc.SetCurrent(7);
    QCOMPARE(notices, 2);
    QCOMPARE(ViewCurrent(blocks), 7);
    QCOMPARE(blocks->ItemIndex(), 7);
    QCOMPARE(ViewSelection(blocks), std::vector<int>({5, 6, 7, 8, 50}));
    // A change from code is no click: the Messages window stays on its block.
    QCOMPARE(f.frmMsgs->Block(), 50);
    // The document holds two positions: the selection's current row, now 7, and CurBlock, which
    // stays at the clicked block until the selection handler runs.
    QCOMPARE(f.Doc.CurBlock(), 50);

    doc.Select(50, false);
    QCOMPARE(ViewSelection(blocks), std::vector<int>({5, 6, 7, 8}));
    doc.SelectOnly(60);
    QCOMPARE(ViewSelection(blocks), std::vector<int>({60}));
    QCOMPARE(ViewCurrent(blocks), 60);
    doc.ClearSelection();
    QCOMPARE(ViewSelection(blocks), std::vector<int>());
    QCOMPARE(blocks->SelCount(), 0);
    // Select, SelectOnly and ClearSelection raised one notice each on top of the 2 counted before.
    QCOMPARE(notices, 5);

    // The keyboard goes on from where the document put the current row.
    QTest::keyClick(blocks, Qt::Key_Down);
    // ClearSelection emptied the selection but left the current row at 60, so Down lands on 61. A
    // key press counts as the user's move, so the Messages window follows this time.
    QCOMPARE(doc.Selection().Current(), 61);
    QCOMPARE(f.frmMsgs->Block(), 61);
}

// Works the list by mouse and keyboard and checks after each step that document, view and Messages
// window agree.
void TestNotices::userSelectionReachesTheCore() {
    TEditor e;
    TMainForm& f = *e.Form;
    TDemoDocument& doc = f.Doc;
    e.Open(e.Write("s.dem", MakeSampleDemo({100, 2})));
    TListBox* blocks = f.frmBlocks->ListBox1;
    QCOMPARE(doc.Selection().Count(), 0);
    QCOMPARE(doc.Selection().Current(), -1);
    struct TStep {
        const char* What;
        std::function<void()> Do;
        std::vector<int> Rows;
        int Current;
    };
    // The steps share one list and depend on their order. Shift-click extends from the row clicked
    // before, 3 to 6; Ctrl-click on 4 deselects it but makes it current, so Down then goes to 5
    // and selects that alone.
    const std::vector<TStep> steps = {
        {"click", [&] { ClickRow(blocks, 3); }, {3}, 3},
        {"shift-click", [&] { ClickRow(blocks, 6, Qt::ShiftModifier); }, {3, 4, 5, 6}, 6},
        {"ctrl-click", [&] { ClickRow(blocks, 9, Qt::ControlModifier); }, {3, 4, 5, 6, 9}, 9},
        {"ctrl-click on a selected row", [&] { ClickRow(blocks, 4, Qt::ControlModifier); }, {3, 5, 6, 9}, 4},
        {"down", [&] { QTest::keyClick(blocks, Qt::Key_Down); }, {5}, 5},
        {"end", [&] { QTest::keyClick(blocks, Qt::Key_End); }, {99}, 99},
        {"select all", [&] { QTest::keyClick(blocks, Qt::Key_A, Qt::ControlModifier); }, {}, 99},
        {"click again", [&] { ClickRow(blocks, 42); }, {42}, 42},
    };
    for (const TStep& s : steps) {
        s.Do();
        std::vector<int> expected = s.Rows;
        // The table leaves this step's rows empty and they are filled in here as 0 to 99.
        // Converting to std::string compares the text; == on two char pointers would compare
        // addresses.
        if (std::string(s.What) == "select all")
            for (int r = 0; r < 100; ++r) expected.push_back(r);
        // QVERIFY2 is used so that a failure names the step, which the line number alone would not
        // tell inside the loop.
        QVERIFY2(doc.Selection().Rows() == expected, s.What);
        QVERIFY2(doc.Selection().Current() == s.Current, s.What);
        QVERIFY2(ViewSelection(blocks) == expected, s.What);
        QVERIFY2(blocks->ItemIndex() == s.Current, s.What);
        // Every move of the current row ran the selection handler.
        QVERIFY2(f.frmMsgs->Block() == s.Current, s.What);
        QVERIFY2(doc.CurBlock() == s.Current, s.What);
    }
}

// The enum travels as an int, so it needs no registration with Qt's meta type system; the test
// casts it back.
void TestNotices::sideListsFollowTheirList_data() {
    QTest::addColumn<int>("list");
    QTest::newRow("Models") << int(TSideList::Models);
    QTest::newRow("Sounds") << int(TSideList::Sounds);
    QTest::newRow("Entities") << int(TSideList::Entities);
}

// Changes one of the three side lists and watches all three windows, so a notice that reaches the
// wrong window shows up as a signal there.
void TestNotices::sideListsFollowTheirList() {
    QFETCH(int, list);
    const TSideList which = TSideList(list);
    TEditor e;
    TMainForm& f = *e.Form;
    TDemoDocument& doc = f.Doc;
    e.Open(e.Write("s.dem", MakeSampleDemo({40, 3})));
    // The order must match the values of TSideList, because the window is picked further down as
    // windows[list].
    const QList<TfrmSideList*> windows = {f.frmModels, f.frmSounds, f.frmEntities};
    // A QSignalSpy is a QObject and cannot be copied, which QList requires of its items, so the
    // lists hold shared pointers.
    QList<std::shared_ptr<QSignalSpy>> inserted, removed, resets;
    for (TfrmSideList* w : windows) {
        inserted << std::make_shared<QSignalSpy>(w->Rows, &QAbstractItemModel::rowsInserted);
        removed << std::make_shared<QSignalSpy>(w->Rows, &QAbstractItemModel::rowsRemoved);
        resets << std::make_shared<QSignalSpy>(w->Rows, &QAbstractItemModel::modelReset);
    }
    // Builds the expected rows from the document, passed through RowText because a list row shows
    // its text on one line.
    auto texts = [&](TSideList l) {
        QStringList out;
        for (size_t r = 0; r < doc.ListCount(l); ++r)
            out << RowText(l == TSideList::Models   ? doc.Models()[r]
                           : l == TSideList::Sounds ? doc.Sounds()[r]
                                                    : doc.Entities()[r].Text);
        return out;
    };
    QVERIFY(doc.ListCount(which) > 2);

    // The new row goes in at 1 and the removal of row 0 then moves it to 0, which is where the
    // text and the click below look for it.
    doc.InsertListRow(TestKey(), which, 1, "added\nrow");
    doc.RemoveListRow(TestKey(), which, 0);
    for (int i = 0; i < windows.size(); ++i) {
        TfrmSideList* w = windows[i];
        const bool mine = w->List() == which;
        QCOMPARE(Spans(*inserted[i]), mine ? Span(1, 1) : TSpans());
        QCOMPARE(Spans(*removed[i]), mine ? Span(0, 0) : TSpans());
        QCOMPARE(resets[i]->count(), 0);
        QCOMPARE(Rows(w->Rows), texts(w->List()));
    }
    TfrmSideList* w = windows[list];
    // The line break in the added text shows as the sign U+21B5, so the row stays on one line.
    QCOMPARE(w->ListBox1->model()->index(0, 0).data().toString(), QString("added") + QChar(0x21B5) + "row");
    // A click reports the row as it is now.
    ClickRow(w->ListBox1, 0);
    // The status text ends with the row's number, here 0, though the row was inserted at 1.
    QVERIFY(f.StatusText().endsWith("#0"));
}

// Clears the blocks through the form with a block and a message chosen, so each window has
// something to let go of.
void TestNotices::clearedDocumentEmptiesEveryView() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("s.dem", MakeSampleDemo({50, 3})));
    ClickRow(f.frmBlocks->ListBox1, 10);
    ClickRow(f.frmMsgs->ListBox1, 1);
    // Counted before clearing, to compare with afterwards.
    const int sounds = f.frmSounds->ListBox1->model()->rowCount();
    f.ClearBlocks();
    QCOMPARE(f.frmBlocks->ListBox1->model()->rowCount(), 0);
    QCOMPARE(f.frmBlocks->ListBox1->ItemIndex(), -1);
    QCOMPARE(f.frmBlocks->ListBox1->SelCount(), 0);
    QCOMPARE(f.frmMsgs->Block(), -1);
    QCOMPARE(f.frmMsgs->ListBox1->model()->rowCount(), 0);
    QCOMPARE(f.frmEdit->HeaderBlock(), -1);
    QCOMPARE(f.frmEdit->CurMsg(), -1);
    QCOMPARE(f.frmView->ShownBlock(), -1);
    // The side lists stay.
    QCOMPARE(f.frmSounds->ListBox1->model()->rowCount(), sounds);
    // Without this, a sample with no sounds would pass the comparison above as 0 equal to 0.
    QVERIFY(sounds > 0);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
