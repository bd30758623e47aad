#include "platform/qt/scrollbarstyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <algorithm>

#include "platform/qt/stylekind.h"

namespace {

QStyle* MakeBase(const QString& name) {
    const QString kind = name.isEmpty() ? QApplication::style()->name() : name;
    return QStyleFactory::create(kind);  // null: the platform's default
}

}  // namespace

TBandedScrollBarStyle::TBandedScrollBarStyle(const QString& base) : QProxyStyle(MakeBase(base)) {}

bool TBandedScrollBarStyle::Bands(const QStyleOptionSlider& bar, const QPainter& painter, const QWidget* widget) const {
    // Only where a band's picture is the same pixels as painting in place:
    // Fusion's groove covers the whole bar with an opaque fill before
    // anything else is drawn, so nothing beneath shows through; on a device
    // of whole pixels, moved at most.
    return painter.device() && painter.device()->devicePixelRatioF() == 1.0 &&
           painter.transform().type() <= QTransform::TxTranslate && bar.orientation == Qt::Vertical &&
           bar.rect.width() > 0 && bar.rect.height() > kBand && (bar.subControls & SC_ScrollBarGroove) &&
           IsFusionStyle(baseStyle()) && !styleHint(SH_ScrollBar_Transient, &bar, widget) &&
           bar.palette.button().color().alpha() == 255;
}

void TBandedScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                               QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || !Bands(*bar, *painter, widget)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Each band is drawn whole into a picture of its own height (which
    // bounds every fill the style makes) and put in place.
    const QRect all = option->rect;
    QImage band(all.width(), kBand, QImage::Format_ARGB32_Premultiplied);
    for (int top = all.top(); top <= all.bottom(); top += kBand) {
        const int height = std::min(kBand, all.bottom() + 1 - top);
        band.fill(Qt::transparent);
        {
            QPainter p(&band);
            p.translate(-all.left(), -top);
            QProxyStyle::drawComplexControl(control, option, &p, widget);
        }
        painter->drawImage(QRect(all.left(), top, all.width(), height), band, QRect(0, 0, all.width(), height));
    }
}

void PaintInBands(QScrollBar& bar) {
    static QPointer<TBandedScrollBarStyle> style;
    if (!style) {
        style = new TBandedScrollBarStyle;
        style->setParent(qApp);
    }
    bar.setStyle(style);
}
