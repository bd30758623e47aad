#pragma once
// The style of the long lists' vertical scroll bars: the application's own,
// painted in bands a few dozen pixels high.
//
// Qt's raster engine hands a fill of more than about a hundred lines to its
// thread pool in parts and waits for them. For a scroll bar (a gradient
// fourteen pixels across) waking the pool's threads costs more than the
// fill, and a long list repaints its scroll bar at every step of a scroll.
// Each band is the whole control drawn into a picture of the band's height
// and put in place: where the style covers the bar with an opaque groove
// first (Fusion), the same pixels as one pass. Elsewhere the bar is
// painted as the style paints it.
#include <QProxyStyle>

class QStyleOptionSlider;

class TBandedScrollBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over a style of the kind named (the application's when empty).
    explicit TBandedScrollBarStyle(const QString& base = {});

    // The band's height: fewer lines than the raster engine splits.
    static constexpr int kBand = 64;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

    // Whether this bar, painted with this painter, is painted in bands.
    bool Bands(const QStyleOptionSlider& bar, const QPainter& painter, const QWidget* widget = nullptr) const;
};

class QScrollBar;
// Gives bar the application's banded style (one for the application,
// made at the first call; the bar does not own it).
void PaintInBands(QScrollBar& bar);
