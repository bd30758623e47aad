// The long lists' scroll bars are painted in bands: the pixels are those of
// the style painting the bar in one pass, in every state of the bar.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <memory>

#include "platform/qt/rowsview.h"
#include "platform/qt/scrollbarstyle.h"

namespace {

// Turns a table of scroll bar states into style options and compares two renderings of each, one
// by the plain style and one by the style that paints in bands. Paint draws an option from Option
// onto a white image and, when asked, also reports whether the bar qualifies for bands. The other
// tests cover a style that gets no bands, a bar of zero width and the bar of a live rows view.
struct TCase {
    const char* Name;
    Qt::Orientation Orientation;
    int Length;  // along the bar, in pixels
    int Value;   // of 0 to 32486, a page of 14
    QStyle::State State;
    QStyle::SubControls Active;
};

// Two other tests paint kCases[1] by its index, so a case put before it changes what they check.
const TCase kCases[] = {
    {"at the top", Qt::Vertical, 570, 0, QStyle::State_Enabled, QStyle::SC_None},
    {"in the middle", Qt::Vertical, 570, 16000, QStyle::State_Enabled, QStyle::SC_None},
    {"at the end", Qt::Vertical, 570, 32486, QStyle::State_Enabled, QStyle::SC_None},
    {"a length not a multiple of the band", Qt::Vertical, 201, 9000, QStyle::State_Enabled, QStyle::SC_None},
    {"shorter than a band", Qt::Vertical, 40, 9000, QStyle::State_Enabled, QStyle::SC_None},
    {"slider pressed", Qt::Vertical, 570, 16000, QStyle::State_Enabled | QStyle::State_Sunken,
     QStyle::SC_ScrollBarSlider},
    {"under the mouse", Qt::Vertical, 570, 16000, QStyle::State_Enabled | QStyle::State_MouseOver,
     QStyle::SC_ScrollBarSlider},
    {"arrow pressed", Qt::Vertical, 570, 100, QStyle::State_Enabled | QStyle::State_Sunken,
     QStyle::SC_ScrollBarAddLine},
    {"disabled", Qt::Vertical, 570, 0, QStyle::State_None, QStyle::SC_None},
    {"across", Qt::Horizontal, 570, 16000, QStyle::State_Enabled, QStyle::SC_None},
};

QStyleOptionSlider Option(QStyle& style, const TCase& c) {
    QStyleOptionSlider o;
    o.palette = QApplication::palette();
    o.orientation = c.Orientation;
    o.state = c.State | (c.Orientation == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None);
    o.subControls = QStyle::SC_All;
    o.activeSubControls = c.Active;
    o.minimum = 0;
    // With a page of 14 the slider's share is 14 / 32500 of the groove, under a pixel at length
    // 570, so the style's minimum slider length decides its size.
    o.maximum = 32486;
    o.pageStep = 14;
    o.singleStep = 1;
    o.sliderPosition = o.sliderValue = c.Value;
    // Each style is asked for its own extent, so a banded style reporting another one would give
    // an image of another size and fail the comparison.
    const int across = style.pixelMetric(QStyle::PM_ScrollBarExtent, &o);
    o.rect = c.Orientation == Qt::Vertical ? QRect(0, 0, across, c.Length) : QRect(0, 0, c.Length, across);
    return o;
}

QImage Paint(QStyle& style, const TCase& c, bool* banded = nullptr) {
    const QStyleOptionSlider o = Option(style, c);
    QImage image(o.rect.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; white makes untouched areas equal in both images and
    // lets the test see that something was drawn.
    image.fill(Qt::white);
    QPainter p(&image);
    // The cast is unchecked: pass banded only with a TBandedScrollBarStyle.
    if (banded) *banded = static_cast<TBandedScrollBarStyle&>(style).Bands(o, p);
    style.drawComplexControl(QStyle::CC_ScrollBar, &o, &p);
    return image;
}

}  // namespace

class TestScrollBarStyle : public QObject {
    Q_OBJECT
private slots:
    void paintsAsTheStyleInOnePass_data();
    void paintsAsTheStyleInOnePass();
    void otherStylesPaintInOnePass();
    void barsOfNoWidthPaintInOnePass();
    void rowsViewsPaintTheirBarInBands();
};

// Qt Test runs this before the test of the same name, which then runs once for each row. A row
// carries only the index, since an int needs no metatype registration.
void TestScrollBarStyle::paintsAsTheStyleInOnePass_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kCases)); ++i) QTest::addRow("%s", kCases[i].Name) << i;
}

void TestScrollBarStyle::paintsAsTheStyleInOnePass() {
    QFETCH(int, index);
    const TCase& c = kCases[index];
    std::unique_ptr<QStyle> plain(QStyleFactory::create("Fusion"));
    TBandedScrollBarStyle banded("Fusion");
    bool inBands = false;
    const QImage one = Paint(*plain, c), bands = Paint(banded, c, &inBands);
    // the comparison is worth something only where the bands were used
    QCOMPARE(inBands, c.Orientation == Qt::Vertical && c.Length > TBandedScrollBarStyle::kBand);
    // something was drawn
    QVERIFY(one.pixel(one.width() / 2, one.height() / 2) != qRgb(255, 255, 255) ||
            one.pixel(1, one.height() - 2) != qRgb(255, 255, 255));
    QCOMPARE(bands, one);
}

void TestScrollBarStyle::otherStylesPaintInOnePass() {
    // A style whose groove may let the background through is left alone.
    std::unique_ptr<QStyle> plain(QStyleFactory::create("Windows"));
    if (!plain) QSKIP("style not available");
    TBandedScrollBarStyle banded("Windows");
    // Starts as true, so the check below passes only if Paint has stored false.
    bool inBands = true;
    const QImage bands = Paint(banded, kCases[1], &inBands);
    QVERIFY(!inBands);
    QCOMPARE(bands, Paint(*plain, kCases[1]));
}

void TestScrollBarStyle::barsOfNoWidthPaintInOnePass() {
    // A bar squeezed to nothing across has no band to draw into.
    TBandedScrollBarStyle banded("Fusion");
    QStyleOptionSlider o = Option(banded, kCases[1]);
    // Only the width differs from a case that is painted in bands, so the refusal below comes from
    // the width.
    o.rect.setWidth(0);
    // The image keeps a real width because a painter cannot begin on a null image.
    QImage image(16, o.rect.height(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    QVERIFY(!banded.Bands(o, p));
    // Set before the drawing, so that a QPainter or QImage warning from it fails the test.
    QTest::failOnWarning(QRegularExpression("QPainter|QImage"));
    banded.drawComplexControl(QStyle::CC_ScrollBar, &o, &p);
}

void TestScrollBarStyle::rowsViewsPaintTheirBarInBands() {
    // setStyle takes no ownership. Declared before the view, this style is destroyed after the bar
    // that ends up using it.
    std::unique_ptr<QStyle> plain(QStyleFactory::create(QApplication::style()->name()));
    QStringListModel model;
    QStringList rows;
    for (int i = 0; i < 500; ++i) rows << QString("block %1").arg(i);
    model.setStringList(rows);
    TRowsView view;
    view.setModel(&model);
    view.resize(200, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(qobject_cast<TBandedScrollBarStyle*>(view.verticalScrollBar()->style()));
    QVERIFY(view.verticalScrollBar()->isVisible());
    // The same bar in the application's style, in one pass.
    const auto picture = [](QWidget& w) {
        // A fixed format makes the comparison independent of the one the platform's pixmaps use.
        return w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    QScrollBar& bar = *view.verticalScrollBar();
    // Moved before the first picture, so both show the slider at the same place, away from the
    // top.
    bar.setValue(200);
    const QImage bands = picture(bar);
    bar.setStyle(plain.get());
    QCOMPARE(bands, picture(bar));
}

// Creates the QApplication that the palette, the styles and the widgets need before a test runs.
QTEST_MAIN(TestScrollBarStyle)
#include "tst_scrollbarstyle.moc"
