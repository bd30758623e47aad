// The Timeline window on a demo with every kind of mark at a known block:
// its picture shows the line and the marks where they belong, a click and
// a drag select blocks as the Blocks list does, the Blocks selection is
// shaded, and the picture follows Delete, an edit of a time and Undo.
#include <QMdiArea>

#include "../core/timeline_demo.h"
#include "clipboard/copybuffer.h"
#include "document/ui/blocks.h"
#include "document/ui/msgs.h"
#include "editing/commands.h"
#include "scripted.h"
#include "timeline/ui/timelineform.h"
#include "tools/ui/radiogroup.h"
#include "tools/ui/timebase.h"

namespace td = timeline_demo;

namespace {

// The editor with the timeline demo open and the Timeline window at a known
// size; nothing selected.
struct TTimelineEditor : TEditor {
    TTimelineView* View = nullptr;
    TTimelineEditor() {
        Open(Write("t.dem", td::Make()));
        TfrmTimeline* w = Form->frmTimeline;
        w->showNormal();
        w->setGeometry(0, 0, 900, 320);
        View = w->View;
        Form->Doc.ClearSelection();
        Form->Doc.SetCurrent(-1);
        QCoreApplication::processEvents();
    }
    QImage Picture() const { return View->grab().toImage(); }
    // The middle pixel column of block b.
    int X(int b) const { return (View->FirstXOfBlock(b) + View->LastXOfBlock(b)) / 2; }
};

bool Near(QRgb a, QColor b, int tolerance = 0) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// True when column x of image holds colour c between y0 and y1 (inclusive).
bool ColumnHas(const QImage& image, int x, int y0, int y1, QColor c) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        if (Near(image.pixel(x, y), c)) return true;
    return false;
}

// The lanes block b shows a mark in.
QString LanesOf(const QImage& image, const TTimelineView& v, int x) {
    QStringList lanes;
    for (int l = 0; l < TTimelineView::kLanes; ++l) {
        const QRect r = v.LaneRect(l);
        if (Near(image.pixel(x, r.center().y()), TTimelineView::MarkColor(l))) lanes << QString::number(l);
    }
    return lanes.join(' ');
}

// The picture a view made afresh on the same document draws.
QImage FreshPicture(TDemoDocument& doc, QSize size) {
    TTimelineView fresh(doc);
    fresh.resize(size);
    return fresh.grab().toImage();
}

std::vector<int> Selected(const TDemoDocument& doc) { return doc.Selection().Rows(); }

std::vector<int> Range(int first, int last) {
    std::vector<int> r;
    for (int i = first; i <= last; ++i) r.push_back(i);
    return r;
}

}  // namespace

class TestTimeline : public QObject {
    Q_OBJECT
private slots:
    void pictureShowsTheLineAndTheMarks();
    void hoverNamesTheBlockItsTimeAndText();
    void clickMakesTheBlockCurrent();
    void clickOnALongDemoPicksTheBlockUnderThePointer();
    void dragSelectsARange();
    void selectionIsShadedBothWays();
    void pictureFollowsDeleteEditAndUndo();
    void fixTimeClearsTheWarningsAndUndoBringsThemBack();
    void thousandsOfMessagesIntoOneBlockReadItOnce();
    void emptyDocumentDrawsAndIgnoresClicks();
    void extremeTimesDrawAndAnswer();
};

void TestTimeline::pictureShowsTheLineAndTheMarks() {
    TTimelineEditor e;
    const TTimelineView& v = *e.View;
    QCOMPARE(e.Form->frmTimeline->windowTitle(), QString("Timeline"));
    const QImage img = e.Picture();
    const QRect plot = v.PlotRect();
    QVERIFY(plot.width() > 600);
    // The line passes through every block's time (the highest time at the
    // top, the lowest at the bottom).
    QCOMPARE(v.YOfTime(td::TimeOf(td::kLevel - 1)), plot.top());
    QCOMPARE(v.YOfTime(0), plot.bottom());
    for (int b : {1, 5, 20, 35, 44, 55}) {
        const int y = v.YOfTime(td::TimeOf(b));
        QVERIFY2(ColumnHas(img, e.X(b), y - 1, y + 1, TTimelineView::LineColor()), qPrintable(QString::number(b)));
        // Nowhere far from it in the same column.
        QVERIFY(!ColumnHas(img, e.X(b), y + 4, plot.bottom() - 1, TTimelineView::LineColor()) ||
                !ColumnHas(img, e.X(b), plot.top() + 1, y - 4, TTimelineView::LineColor()));
    }
    // The block without a time carries the time before it.
    const int carried = v.YOfTime(td::TimeOf(td::kNoTime - 1));
    QVERIFY(ColumnHas(img, e.X(td::kNoTime), carried - 1, carried + 1, TTimelineView::LineColor()));
    // The steps Fix Time repairs, in the warning colour along the step.
    const QColor warn = TTimelineView::MarkColor(5);
    QVERIFY(ColumnHas(img, v.FirstXOfBlock(td::kBackward), v.YOfTime(2.8f), v.YOfTime(2.8f), warn));
    QVERIFY(ColumnHas(img, v.FirstXOfBlock(td::kJump), v.YOfTime(5.0f), v.YOfTime(5.0f), warn));
    QVERIFY(!ColumnHas(img, e.X(td::kJump + 3), plot.top(), plot.bottom(), warn));

    // Each mark in its lane: 0 level, 1 print, 2 centerprint, 3 frag, 4 pause, 5 time warnings.
    const QList<QPair<int, QString>> lanes = {
        {0, "0"},           {td::kPrint, "1"},     {td::kCenterPrint, "2"}, {td::kFrag, "3"},    {td::kPause, "4"},
        {td::kResume, "4"}, {td::kBackward, "5"},  {td::kJump, "5"},        {td::kLevel, "0 5"}, {5, ""},
        {td::kNoTime, ""},  {td::kBlocks - 1, ""},
    };
    for (const auto& [b, expected] : lanes) QCOMPARE(LanesOf(img, v, e.X(b)), expected);
    // The legend above the plot shows every colour.
    for (int k = 0; k < 6; ++k) {
        bool found = false;
        for (int y = 0; y < plot.top() && !found; ++y)
            for (int x = 0; x < img.width() && !found; ++x) found = Near(img.pixel(x, y), TTimelineView::MarkColor(k));
        QVERIFY2(found, qPrintable(QString("legend colour %1").arg(k)));
    }
}

void TestTimeline::hoverNamesTheBlockItsTimeAndText() {
    TTimelineEditor e;
    TTimelineView& v = *e.View;
    QTest::mouseMove(&v, QPoint(e.X(td::kPrint), v.LaneRect(1).center().y()));
    QCOMPARE(v.HoverText(), QString("Block 10\nTime: 1.000 s\nprint\nYou got the Nailgun"));
    QCOMPARE(v.TextAt(QPoint(e.X(td::kBackward), v.PlotRect().center().y())),
             QString("Block 30\nTime: 1.000 s\ntime runs backwards"));
    QCOMPARE(v.TextAt(QPoint(e.X(td::kNoTime), v.PlotRect().center().y())), QString("Block 45\nTime: 7.400 s"));
    QCOMPARE(v.TextAt(QPoint(e.X(td::kCenterPrint), v.LaneRect(2).center().y())),
             QString("Block 15\nTime: 1.500 s\ncenterprint\nYou found a secret area!"));
}

void TestTimeline::clickMakesTheBlockCurrent() {
    TTimelineEditor e;
    TTimelineView& v = *e.View;
    for (int b : {0, 17, td::kBlocks - 1, 23}) {
        QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(e.X(b), v.PlotRect().center().y()));
        QCOMPARE(e.Form->Doc.Selection().Current(), b);
        QCOMPARE(Selected(e.Form->Doc), std::vector<int>{b});
        // The Blocks selection handler ran: the Messages window shows the block.
        QCOMPARE(e.Form->Doc.CurBlock(), b);
        QCOMPARE(e.Form->frmMsgs->Block(), b);
        QCOMPARE(e.Form->frmBlocks->ListBox1->currentIndex().row(), b);
    }
    // Shift extends from the current row.
    QTest::mouseClick(&v, Qt::LeftButton, Qt::ShiftModifier, QPoint(e.X(26), v.PlotRect().center().y()));
    QCOMPARE(Selected(e.Form->Doc), Range(23, 26));
    QCOMPARE(e.Form->Doc.Selection().Current(), 26);
    // Left and right of the plot: the first and the last block.
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(1, v.PlotRect().center().y()));
    QCOMPARE(e.Form->Doc.Selection().Current(), 0);
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(v.width() - 1, v.PlotRect().center().y()));
    QCOMPARE(e.Form->Doc.Selection().Current(), td::kBlocks - 1);
}

void TestTimeline::clickOnALongDemoPicksTheBlockUnderThePointer() {
    // More blocks than pixels: a column holds several blocks; a click takes
    // the first of its column, and each block's column is where it is drawn.
    TEditor e;
    e.Open(e.Write("s.dem", MakeSampleDemo({5000, 2})));
    TTimelineView& v = *e.Form->frmTimeline->View;
    e.Form->frmTimeline->showNormal();
    e.Form->frmTimeline->setGeometry(0, 0, 700, 260);
    QCoreApplication::processEvents();
    QVERIFY(v.PlotRect().width() < 700);
    for (int x : {v.PlotRect().left(), v.PlotRect().left() + 1, v.PlotRect().center().x(), v.PlotRect().right()}) {
        QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(x, v.PlotRect().center().y()));
        const int b = e.Form->Doc.Selection().Current();
        QVERIFY(b >= 0);
        QCOMPARE(v.FirstXOfBlock(b), x);
        // The block before it lies in the column to the left.
        if (b > 0) QCOMPARE(v.FirstXOfBlock(b - 1), x - 1);
    }
    // The last column holds the last block.
    QCOMPARE(v.LastXOfBlock(4999), v.PlotRect().right());
}

void TestTimeline::dragSelectsARange() {
    TTimelineEditor e;
    TTimelineView& v = *e.View;
    const int y = v.PlotRect().center().y();
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(e.X(20), y));
    QTest::mouseMove(&v, QPoint(e.X(14), y));
    QTest::mouseMove(&v, QPoint(e.X(12), y));
    // Nothing changes in the document before the button is let go.
    QCOMPARE(e.Form->Doc.Selection().Count(), 0);
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(e.X(12), y));
    QCOMPARE(Selected(e.Form->Doc), Range(12, 20));
    QCOMPARE(e.Form->Doc.Selection().Current(), 12);
    QCOMPARE(e.Form->frmMsgs->Block(), 12);
    QCOMPARE(e.Form->frmBlocks->ListBox1->selectionModel()->selectedRows().size(), 9);

    // With Shift the dragged range joins the selection.
    QTest::mousePress(&v, Qt::LeftButton, Qt::ShiftModifier, QPoint(e.X(40), y));
    QTest::mouseMove(&v, QPoint(e.X(42), y));
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::ShiftModifier, QPoint(e.X(42), y));
    std::vector<int> both = Range(12, 20);
    for (int b : Range(40, 42)) both.push_back(b);
    QCOMPARE(Selected(e.Form->Doc), both);
    QCOMPARE(e.Form->Doc.Selection().Current(), 42);

    // Without it a new drag starts afresh.
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(e.X(3), y));
    QTest::mouseMove(&v, QPoint(e.X(5), y));
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(e.X(5), y));
    QCOMPARE(Selected(e.Form->Doc), Range(3, 5));
}

void TestTimeline::selectionIsShadedBothWays() {
    TTimelineEditor e;
    TTimelineView& v = *e.View;
    const int y = v.PlotRect().top() + 3;  // above the line there
    const QColor white(255, 255, 255);
    QVERIFY(Near(e.Picture().pixel(e.X(4), y), white));
    // Chosen in the Blocks list: shaded on the timeline.
    ClickRow(e.Form->frmBlocks->ListBox1, 4);
    ClickRow(e.Form->frmBlocks->ListBox1, 8, Qt::ShiftModifier);
    const QImage img = e.Picture();
    for (int b : {4, 6, 8})
        QVERIFY2(!Near(img.pixel(e.X(b), y), white) && qBlue(img.pixel(e.X(b), y)) > qRed(img.pixel(e.X(b), y)),
                 qPrintable(QString::number(b)));
    for (int b : {3, 9, 30}) QVERIFY(Near(img.pixel(e.X(b), y), white));
    // Dragged on the timeline: selected in the Blocks list and shaded.
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(e.X(30), y));
    QTest::mouseMove(&v, QPoint(e.X(33), y));
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(e.X(33), y));
    QStringList rows;
    for (const QModelIndex& i : e.Form->frmBlocks->ListBox1->selectionModel()->selectedRows())
        rows << QString::number(i.row());
    rows.sort();
    QCOMPARE(rows, QStringList({"30", "31", "32", "33"}));
    const QImage after = e.Picture();
    QVERIFY(!Near(after.pixel(e.X(31), y), white));
    QVERIFY(Near(after.pixel(e.X(6), y), white));
}

void TestTimeline::pictureFollowsDeleteEditAndUndo() {
    TTimelineEditor e;
    TMainForm& f = *e.Form;
    TTimelineView& v = *e.View;
    TDemoDocument& doc = f.Doc;
    const QSize size = v.size();
    const QImage opened = e.Picture();
    QCOMPARE(opened, FreshPicture(doc, size));

    // Delete the blocks of the backward step from the Blocks window.
    ClickRow(f.frmBlocks->ListBox1, td::kBackward - 1);
    ClickRow(f.frmBlocks->ListBox1, td::kBackward + 1, Qt::ShiftModifier);
    f.MdiArea->setActiveSubWindow(f.frmBlocks);
    f.Delete1->trigger();
    QCOMPARE(v.Timeline().Size(), size_t(td::kBlocks - 3));
    QCOMPARE(e.Picture(), FreshPicture(doc, size));
    QVERIFY(e.Picture() != opened);

    // An edit of the leap's time (as Fix Time rewrites time messages): the
    // leap moves on to the next block.
    const int jump = td::kJump - 3;
    const TMessageBlock& block = doc.Block(size_t(jump));
    int msg = -1;
    for (size_t i = 0; i < block.MsgCount(); ++i)
        if (block.MsgType(i) == mcTime) msg = int(i);
    QVERIFY(msg >= 0);
    TFieldTable rows;
    DecodeDocMsg(doc, size_t(jump), size_t(msg), rows);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(LanesOf(e.Picture(), v, e.X(jump)), QString("5"));
    rows[0].Value = QByteArray("2").toStdString();
    EncodeDocMsg(doc, f.History, size_t(jump), size_t(msg), rows, "edit Time");
    QCOMPARE(e.Picture(), FreshPicture(doc, size));
    QCOMPARE(LanesOf(e.Picture(), v, e.X(jump)), QString());
    QCOMPARE(LanesOf(e.Picture(), v, e.X(jump + 1)), QString("5"));

    // Undo both: the picture of the demo as it was opened (the selection aside).
    f.Undo1->trigger();
    QCOMPARE(LanesOf(e.Picture(), v, e.X(jump)), QString("5"));
    f.Undo1->trigger();
    QCOMPARE(v.Timeline().Size(), size_t(td::kBlocks));
    doc.ClearSelection();
    doc.SetCurrent(-1);
    QCOMPARE(e.Picture(), opened);

    // Narrower, the legend wraps into more rows; wider again, it is one row.
    for (int width : {300, 900}) {
        e.Form->frmTimeline->resize(width, 320);
        QCoreApplication::processEvents();
        QCOMPARE(e.Picture(), FreshPicture(doc, v.size()));
    }
}

void TestTimeline::fixTimeClearsTheWarningsAndUndoBringsThemBack() {
    TTimelineEditor e;
    TMainForm& f = *e.Form;
    const TTimeline& t = e.View->Timeline();
    const auto warnings = [&] {
        QList<int> blocks;
        for (size_t i = 0; i < t.Size(); ++i)
            if (t[i].Marks & kTimeWarnings) blocks << int(i);
        return blocks;
    };
    const QList<int> opened = warnings();
    // The fall, the leap, and the new level's time starting again.
    QCOMPARE(opened, (QList<int>{td::kBackward, td::kJump, td::kLevel}));
    const QImage before = e.Picture();

    // Edit > Fix Time, "Standardize time": 0.1 s from block to block.
    e.Dialogs.OnModal = [](QDialog& d) {
        static_cast<TfrmTimeBase&>(d).RadioGroup1->SetItemIndex(int(TTimeMethod::Standardize));
        return int(QDialog::Accepted);
    };
    f.FixTime1->trigger();
    QVERIFY(warnings().isEmpty());
    QCOMPARE(e.Picture(), FreshPicture(f.Doc, e.View->size()));
    QVERIFY(e.Picture() != before);

    f.Undo1->trigger();
    QCOMPARE(warnings(), opened);
    QCOMPARE(e.Picture(), before);
}

void TestTimeline::thousandsOfMessagesIntoOneBlockReadItOnce() {
    // A paste of one message many times at interval 0 sends a notice for
    // each; the block is read once, when the picture is next drawn (read at
    // every notice, the paste took seconds).
    TTimelineEditor e;
    TMainForm& f = *e.Form;
    const TMessageBlock& timed = f.Doc.Block(td::kJump);
    int time = -1;
    for (size_t i = 0; i < timed.MsgCount(); ++i)
        if (timed.MsgType(i) == mcTime) time = int(i);
    QVERIFY(time >= 0);
    TCopyBuffer buffer;
    QVERIFY(CopyMsg(f.Doc, buffer, td::kJump, time));
    TPasteOptions paste;
    paste.Times = "3000";
    paste.Interval = "0";
    paste.Pos = td::kNoTime;
    const size_t reads = e.View->Timeline().BlocksRead();
    const size_t msgs = f.Doc.Block(td::kNoTime).MsgCount();
    QCOMPARE(DoPaste(f.Doc, f.History, buffer, paste), TPasteResult::Pasted);
    QCOMPARE(f.Doc.Block(td::kNoTime).MsgCount(), msgs + 3000);
    QCOMPARE(e.Picture(), FreshPicture(f.Doc, e.View->size()));
    QCOMPARE(e.View->Timeline().BlocksRead() - reads, size_t(1));
    QVERIFY(f.History.Undo(f.Doc));
    QCOMPARE(e.Picture(), FreshPicture(f.Doc, e.View->size()));
    QCOMPARE(e.View->Timeline().BlocksRead() - reads, size_t(2));
}

void TestTimeline::emptyDocumentDrawsAndIgnoresClicks() {
    TEditor e;
    TTimelineView& v = *e.Form->frmTimeline->View;
    e.Form->frmTimeline->showNormal();
    e.Form->frmTimeline->setGeometry(0, 0, 400, 200);
    QCOMPARE(v.BlockAtX(100), -1);
    QVERIFY(!v.grab().toImage().isNull());
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, v.PlotRect().center());
    QTest::mouseMove(&v, v.PlotRect().center());
    QCOMPARE(v.HoverText(), QString());
    QCOMPARE(e.Form->Doc.Selection().Current(), -1);
    // A window too small for its parts still draws.
    e.Form->frmTimeline->setGeometry(0, 0, 60, 40);
    e.Open(e.Write("t.dem", td::Make()));
    QVERIFY(!v.grab().toImage().isNull());
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

void TestTimeline::extremeTimesDrawAndAnswer() {
    // Time messages a damaged or hand-made demo may hold: one time far from
    // zero in every block, an infinity, the largest floats. The picture is
    // drawn (the time axis once hung here), every time lies on the plot and
    // a click still picks a block.
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const QList<QPair<QString, std::vector<float>>> cases = {
        {"one large time", {1e20f, 1e20f, 1e20f}},      {"one time near the largest", {big, big}},
        {"an infinity among times", {0.1f, inf, 0.3f}}, {"both infinities", {-inf, 1.0f, inf}},
        {"both ends of the floats", {-big, big}},
    };
    for (const auto& [what, times] : cases) {
        TEditor e;
        TDemoBuilder b("-1");
        b.Block({msgs::ServerInfo("L", {"maps/start.bsp"}, {})});
        for (float t : times) b.Block({msgs::Time(t)});
        e.Open(e.Write("x.dem", b.Bytes()));
        TTimelineView& v = *e.Form->frmTimeline->View;
        e.Form->frmTimeline->showNormal();
        e.Form->frmTimeline->setGeometry(0, 0, 600, 260);
        QCoreApplication::processEvents();
        QVERIFY2(!v.grab().toImage().isNull(), qPrintable(what));
        for (float t : times) {
            const int y = v.YOfTime(t);
            QVERIFY2(y >= v.PlotRect().top() && y <= v.PlotRect().bottom(), qPrintable(what));
        }
        const int last = int(times.size());
        QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(v.LastXOfBlock(last), v.PlotRect().center().y()));
        QCOMPARE(e.Form->Doc.Selection().Current(), last);
    }
}

QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
