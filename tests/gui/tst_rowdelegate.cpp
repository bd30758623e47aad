// The rows' own delegate against the standard one: two list views side by
// side over the same rows, one with each delegate, in the same state, show
// the same pixels, whether a row is drawn by the short way or handed back.
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <memory>

#include "platform/qt/rowdelegate.h"

namespace {

// The option a row is painted with, as the delegate fills it in.
class TOpenDelegate : public TRowDelegate {
public:
    using TRowDelegate::initStyleOption;
};

enum TRole { Plain, Disabled, Coloured, Bold };

struct TCase {
    const char* Name;
    const char* Style;
    int Width;
    Qt::TextElideMode Elide;
    Qt::LayoutDirection Direction;
    int Focus;     // 1: the view has the focus (the current row its frame);
                   // 0: its window is active, 2: another window is
    bool Enabled;  // the view
    TRole Row2;    // what the third row has of its own
};

// The rows: short, long enough to be cut in a narrow view, a space at the
// end, one with control pictures.
const char* const kRows[] = {
    "block 0", "block 1",    "a caption that runs on well past a narrow view", "trailing  ", "\u2401\u21b5 block 4",
    "block 5", "block 32499"};

struct TPair {
    QStandardItemModel Model;
    QListView Views[2];  // standard, own
    std::unique_ptr<QStyle> Style;
    QWidget Other;  // a window to be active instead

    explicit TPair(const TCase& c) : Style(QStyleFactory::create(c.Style)) {
        for (const char* text : kRows) Model.appendRow(new QStandardItem(QString::fromUtf8(text)));
        QStandardItem* row2 = Model.item(2);
        switch (c.Row2) {
        case Plain: break;
        case Disabled: row2->setEnabled(false); break;
        case Coloured:
            row2->setForeground(QColor(200, 30, 30));
            row2->setBackground(QColor(240, 240, 160));
            break;
        case Bold: {
            QFont f = row2->font();
            f.setBold(true);
            row2->setFont(f);
            break;
        }
        }
        Views[1].setItemDelegate(new TRowDelegate(&Views[1]));
        // Colours of their own for an inactive window.
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Inactive, QPalette::Text, QColor(20, 120, 20));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(250, 240, 20));
        palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(90, 20, 90));
        for (QListView& v : Views) {
            v.setStyle(Style.get());
            v.setUniformItemSizes(true);
            v.setModel(&Model);
            v.setSelectionMode(QAbstractItemView::ExtendedSelection);
            v.setTextElideMode(c.Elide);
            v.setLayoutDirection(c.Direction);
            v.resize(c.Width, 160);
            v.setEnabled(c.Enabled);
            v.setPalette(palette);
            v.show();
            QVERIFY(QTest::qWaitForWindowExposed(&v));
            // Rows 1 and 2 selected, row 4 current (not selected), row 5
            // current and selected in the focus cases below.
            v.selectionModel()->select(Model.index(1, 0), QItemSelectionModel::Select);
            v.selectionModel()->select(Model.index(2, 0), QItemSelectionModel::Select);
            v.selectionModel()->setCurrentIndex(Model.index(4, 0), QItemSelectionModel::NoUpdate);
        }
    }

    QImage Picture(QListView& v, int focus) {
        QWidget& active = focus == 2 ? Other : v;
        active.show();
        active.activateWindow();
        if (!QTest::qWaitForWindowActive(&active)) return {};
        if (focus == 1) v.setFocus();
        else v.clearFocus();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        return v.viewport()->grab().toImage();
    }
};

const TCase kCases[] = {
    {"plain and selected", "Fusion", 200, Qt::ElideRight, Qt::LeftToRight, 0, true, Plain},
    {"current with the focus", "Fusion", 200, Qt::ElideRight, Qt::LeftToRight, 1, true, Plain},
    {"elided at the end", "Fusion", 90, Qt::ElideRight, Qt::LeftToRight, 1, true, Plain},
    {"elided in the middle", "Fusion", 90, Qt::ElideMiddle, Qt::LeftToRight, 0, true, Plain},
    {"a disabled view", "Fusion", 200, Qt::ElideRight, Qt::LeftToRight, 0, false, Plain},
    {"an inactive window", "Fusion", 200, Qt::ElideRight, Qt::LeftToRight, 2, true, Plain},
    {"a disabled row", "Fusion", 400, Qt::ElideRight, Qt::LeftToRight, 1, true, Disabled},
    {"a row with colours", "Fusion", 400, Qt::ElideRight, Qt::LeftToRight, 0, true, Coloured},
    {"a row with a font", "Fusion", 400, Qt::ElideRight, Qt::LeftToRight, 1, true, Bold},
    {"right to left", "Fusion", 200, Qt::ElideRight, Qt::RightToLeft, 1, true, Plain},
    {"another style", "Windows", 200, Qt::ElideRight, Qt::LeftToRight, 1, true, Plain},
};

// Whether a row's pixels hold more than one colour (something was drawn).
bool Drawn(const QImage& image, const QRect& row) {
    const QRgb first = image.pixel(row.topLeft());
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            if (image.pixel(x, y) != first) return true;
    return false;
}

}  // namespace

class TestRowDelegate : public QObject {
    Q_OBJECT
private slots:
    void paintsAsTheStandardDelegate_data();
    void paintsAsTheStandardDelegate();
    void takesTheShortWayForPlainTextOnly();
};

void TestRowDelegate::paintsAsTheStandardDelegate_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kCases)); ++i) QTest::addRow("%s", kCases[i].Name) << i;
}

void TestRowDelegate::paintsAsTheStandardDelegate() {
    QFETCH(int, index);
    const TCase& c = kCases[index];
    TPair p(c);
    if (QTest::currentTestFailed()) return;
    if (!p.Style) QSKIP("style not available");
    for (bool currentSelected : {false, true}) {
        if (currentSelected)
            for (QListView& v : p.Views)
                v.selectionModel()->setCurrentIndex(p.Model.index(5, 0), QItemSelectionModel::Select);
        QImage standard = p.Picture(p.Views[0], c.Focus);
        QImage own = p.Picture(p.Views[1], c.Focus);
        QVERIFY(!standard.isNull());
        QCOMPARE(p.Views[1].hasFocus(), c.Focus == 1);
        QVERIFY(Drawn(own, p.Views[1].visualRect(p.Model.index(0, 0))));
        QCOMPARE(own, standard);
    }
}

void TestRowDelegate::takesTheShortWayForPlainTextOnly() {
    // The comparisons above are worth something only if the plain rows
    // take the short way and the rest do not.
    TPair p({"", "Fusion", 200, Qt::ElideRight, Qt::LeftToRight, 0, true, Coloured});
    if (QTest::currentTestFailed()) return;
    QListView& v = p.Views[1];
    TOpenDelegate d;
    const auto option = [&](int row) {
        QStyleOptionViewItem o;
        o.initFrom(&v);
        o.widget = &v;
        o.font = v.font();
        o.rect = v.visualRect(p.Model.index(row, 0));
        d.initStyleOption(&o, p.Model.index(row, 0));
        return o;
    };
    for (int row : {0, 1, 3, 4, 6}) QVERIFY2(TRowDelegate::Covers(option(row)), kRows[row]);
    QVERIFY(!TRowDelegate::Covers(option(2)));  // its own background
    p.Model.item(0)->setText("two\nlines");
    QVERIFY(!TRowDelegate::Covers(option(0)));
    p.Model.item(0)->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    QVERIFY(!TRowDelegate::Covers(option(0)));
    p.Model.item(1)->setCheckable(true);
    QVERIFY(!TRowDelegate::Covers(option(1)));
    std::unique_ptr<QStyle> windows(QStyleFactory::create("Windows"));
    if (windows) {
        v.setStyle(windows.get());
        QVERIFY(!TRowDelegate::Covers(option(3)));
    }
}

QTEST_MAIN(TestRowDelegate)
#include "tst_rowdelegate.moc"
