// The rows view against Qt's list view in list mode with uniform item
// sizes, which it stands in for: side by side on the same rows, at the same
// size, every question about positions, every key, click, drag and scroll
// gives the same answer, and both paint the same picture.
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <functional>

#include "platform/qt/listbox.h"
#include "platform/qt/rowsview.h"
#include "pointer.h"

namespace {

struct TCase {
    int Rows;
    int Height;     // of the views
    bool LongLast;  // the last row wider than the view
};

// Both views over one model of rows "row N" (the last one long or not).
struct TPair {
    QStringListModel Model;
    QListView List;
    TRowsView Rows;

    explicit TPair(const TCase& c) {
        QStringList rows;
        for (int i = 0; i < c.Rows; ++i) rows << QString("row %1").arg(i);
        if (c.LongLast && c.Rows > 0) rows.back() += " and a text that runs on far past the right edge of the view";
        Model.setStringList(rows);
        List.setUniformItemSizes(true);
        List.setLayoutMode(QListView::SinglePass);
        for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(&List), static_cast<QAbstractItemView*>(&Rows)}) {
            v->setModel(&Model);
            v->setSelectionMode(QAbstractItemView::ExtendedSelection);
            v->setEditTriggers(QAbstractItemView::NoEditTriggers);
            v->resize(160, c.Height);
            v->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&List));
        QVERIFY(QTest::qWaitForWindowExposed(&Rows));
        Settle();
    }

    // Runs the same thing on both, then compares what both show.
    void Both(const std::function<void(QAbstractItemView&)>& act) {
        for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(&List), static_cast<QAbstractItemView*>(&Rows)}) {
            // No modifier left held by the other view's keys.
            QTest::keyRelease(v, Qt::Key_Shift);
            act(*v);
        }
        Settle();
    }

    // Lets both views finish what the event loop has for them (a bar shown
    // after a layout takes a turn of its own).
    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

QString Bars(QAbstractItemView& v) {
    QString out;
    for (QScrollBar* b : {v.verticalScrollBar(), v.horizontalScrollBar()})
        out += QString("[%1..%2 page %3 step %4 value %5 %6]")
                   .arg(b->minimum())
                   .arg(b->maximum())
                   .arg(b->pageStep())
                   .arg(b->singleStep())
                   .arg(b->value())
                   .arg(b->isVisible() ? "shown" : "hidden");
    return out;
}

QString State(QAbstractItemView& v) {
    QString out = QString("current %1 selected").arg(v.currentIndex().row());
    for (int r = 0; r < v.model()->rowCount(); ++r)
        if (v.selectionModel()->isRowSelected(r, QModelIndex())) out += " " + QString::number(r);
    return out + " " + Bars(v);
}

QString Geometry(QAbstractItemView& v) {
    QString out;
    const int rows = v.model()->rowCount();
    for (int r : {0, 1, rows / 2, rows - 2, rows - 1})
        if (r >= 0 && r < rows) {
            const QRect g = v.visualRect(v.model()->index(r, 0));
            out += QString(" %1:%2,%3,%4,%5").arg(r).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
        }
    const QRect area = v.viewport()->rect();
    for (int y = -2; y <= area.height() + 2; y += 3)
        for (int x : {-1, 0, area.width() / 2, area.width() - 1, area.width()})
            out += QString(" %1").arg(v.indexAt(QPoint(x, y)).row());
    return out;
}

}  // namespace

class TestRowsView : public QObject {
    Q_OBJECT
private slots:
    void actsAsTheListView_data();
    void actsAsTheListView();
    void followsRowsAddedAndRemoved();
    void rowsModelResetsForAChangeOnly();
};

void TestRowsView::actsAsTheListView_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("longLast");
    // none, fewer than fit, exactly a page, many; a view shorter than two
    // rows; the last row wider than the view (a bar across).
    const TCase cases[] = {{0, 120, false},  {3, 120, false},  {3, 30, false},   {7, 100, false},  {100, 100, false},
                           {100, 157, true}, {100, 22, false}, {100, 25, false}, {5000, 300, true}};
    for (const TCase& c : cases)
        QTest::addRow("%d rows, %d high%s", c.Rows, c.Height, c.LongLast ? ", long last row" : "")
            << c.Rows << c.Height << c.LongLast;
}

void TestRowsView::actsAsTheListView() {
    QFETCH(int, rows);
    QFETCH(int, height);
    QFETCH(bool, longLast);
    TPair p({rows, height, longLast});
    if (QTest::currentTestFailed()) return;
    QCOMPARE(Bars(p.Rows), Bars(p.List));
    QCOMPARE(Geometry(p.Rows), Geometry(p.List));
    if (rows == 0) return;

    // Keys from rows at the top, in the middle and at the end.
    const int keys[] = {Qt::Key_Down, Qt::Key_Up,  Qt::Key_PageDown, Qt::Key_PageUp,
                        Qt::Key_Home, Qt::Key_End, Qt::Key_Left,     Qt::Key_Right};
    for (int start : {0, 1, rows / 2, rows - 1})
        for (int key : keys)
            for (Qt::KeyboardModifiers mods :
                 {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
                p.Both([&](QAbstractItemView& v) {
                    v.setCurrentIndex(v.model()->index(start, 0));
                    QTest::keyClick(&v, Qt::Key(key), mods);
                });
                QCOMPARE(State(p.Rows), State(p.List));
                QCOMPARE(Geometry(p.Rows), Geometry(p.List));
            }

    // Scrolling to rows with every hint, from the top and from the end.
    for (int from : {0, rows - 1})
        for (int row : {0, 1, rows / 2, rows - 2, rows - 1})
            for (auto hint : {QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop,
                              QAbstractItemView::PositionAtBottom, QAbstractItemView::PositionAtCenter}) {
                if (row < 0) continue;
                p.Both([&](QAbstractItemView& v) {
                    v.scrollTo(v.model()->index(from, 0));
                    v.scrollTo(v.model()->index(row, 0), hint);
                });
                QCOMPARE(Bars(p.Rows), Bars(p.List));
            }

    // Clicks with Ctrl and Shift, and a drag, in a view scrolled down.
    const int mid = rows / 2;
    p.Both([&](QAbstractItemView& v) {
        v.scrollTo(v.model()->index(mid, 0), QAbstractItemView::PositionAtTop);
        const QRect r = v.visualRect(v.model()->index(mid, 0));
        QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        if (mid + 1 < rows)
            QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                              v.visualRect(v.model()->index(mid + 1, 0)).center());
        QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::ControlModifier, r.center());
        // below the last row
        QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(2, v.viewport()->height() - 1));
    });
    QCOMPARE(State(p.Rows), State(p.List));
    p.Both([&](QAbstractItemView& v) { DragOverRows(v, mid, std::min(mid + 1, rows - 1)); });
    QCOMPARE(State(p.Rows), State(p.List));
    p.Both([&](QAbstractItemView& v) {
        // the wheel and the bar across
        QWheelEvent wheel(QPointF(5, 5), v.viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.viewport(), &wheel);
        v.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    });
    QCOMPARE(State(p.Rows), State(p.List));
    QCOMPARE(Geometry(p.Rows), Geometry(p.List));

    // The same picture, with a selection, the current row and the focus.
    QImage pictures[2];
    int n = 0;
    p.Both([&](QAbstractItemView& v) {
        v.activateWindow();
        v.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&v));
        pictures[n++] = v.viewport()->grab().toImage();
    });
    QVERIFY(p.Rows.hasFocus());
    QCOMPARE(pictures[1], pictures[0]);
}

void TestRowsView::followsRowsAddedAndRemoved() {
    TPair p({10, 100, false});
    if (QTest::currentTestFailed()) return;
    p.Both([](QAbstractItemView& v) { v.setCurrentIndex(v.model()->index(9, 0)); });
    QStringList more;
    for (int i = 0; i < 40; ++i) more << QString("more %1").arg(i);
    QVERIFY(p.Model.insertRows(5, 40));
    for (int i = 0; i < 40; ++i) p.Model.setData(p.Model.index(5 + i), more[i]);
    TPair::Settle();
    QCOMPARE(State(p.Rows), State(p.List));
    QCOMPARE(Geometry(p.Rows), Geometry(p.List));
    // The last row, wider now, widens the rows at the next layout.
    p.Model.setData(p.Model.index(49), "the last row, now a long one that runs far past the edge");
    QVERIFY(p.Model.removeRows(0, 3));
    TPair::Settle();
    QCOMPARE(State(p.Rows), State(p.List));
    QCOMPARE(Geometry(p.Rows), Geometry(p.List));
    p.Model.setStringList({});
    TPair::Settle();
    QCOMPARE(State(p.Rows), State(p.List));
}

void TestRowsView::rowsModelResetsForAChangeOnly() {
    // From rows to none, from none to rows and from rows to as many (their
    // texts may be others) the view is told anew; an empty list that stays
    // empty is left alone.
    struct TStep {
        int Before, After, Resets;
    };
    for (const TStep& step : {TStep{0, 0, 0}, TStep{0, 3, 1}, TStep{3, 0, 1}, TStep{3, 3, 1}}) {
        int rows = step.Before;
        TRowsModel model([&rows] { return rows; }, [](int row) { return "row " + std::to_string(row); });
        model.Reset();
        TRowsView view;
        view.setModel(&model);
        int resets = 0;
        connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
        rows = step.After;
        model.Reset();
        QCOMPARE(resets, step.Resets);
        QCOMPARE(model.rowCount(), step.After);
        if (step.After > 0)
            QCOMPARE(model.data(model.index(step.After - 1), Qt::DisplayRole).toString(), QString("row 2"));
    }
}

QTEST_MAIN(TestRowsView)
#include "tst_rowsview.moc"
