/*
 * Draws a demo's time against its blocks, with lanes of marks below the plot, and turns clicks and
 * drags into a selection in the document. Data runs from the document through per-block entries
 * (timeline_) and pixel columns (fold_) to a cached picture (static_), over which Paint lays the
 * selection, the drag, the current block and the hover line. Each stage is redone on demand:
 * Follow notes what a change made out of date, and the next paint or pointer event catches up.
 * Code that reads entries must call Ensure first, and code that reads columns must call Fold. A
 * first picture skips the entries and folds the columns straight from the document.
 */
#include "timeline/ui/timelineform.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "document/follow.h"
#include "ui/context.h"

namespace {

constexpr int kLaneH = 6;
// One blank pixel row parts the lanes: lane l starts l * 7 pixels below laneTop_.
constexpr int kLaneStep = kLaneH + 1;
constexpr int kMargin = 6;

// The legend's word for a lane, or for the time line (-1). Every lane but
// the last (the time warnings) shows the mark kind of its number.
QString LegendName(int lane) {
    if (lane < 0) return "time";
    if (lane < TTimelineView::kLanes - 1) return MarkName(MarkOfKind(lane));
    // The 1 s is kJumpSeconds written out as text, so the two have to change together.
    return "time runs back / leaps > 1 s";
}

QColor Background() { return QColor(255, 255, 255); }
QColor Grid() { return QColor(226, 226, 226); }
QColor LaneBackground() { return QColor(242, 242, 242); }
QColor AxisText() { return QColor(70, 70, 70); }
QColor CurrentColor() { return QColor(20, 20, 20); }

// The text of a time tick: as many decimals as the step needs.
QString TickText(double t, double step) {
    // A step of 0.5 gives 0.301, rounded up to 1 decimal; 0.02 gives 1.699, so 2. The 1e-9 keeps a
    // step such as 0.01 at 2 decimals when the logarithm comes out a hair above 2.
    const int decimals = step >= 1 ? 0 : std::min(6, int(std::ceil(-std::log10(step) - 1e-9)));
    return QString::number(t, 'f', decimals) + " s";
}

}  // namespace

QColor TTimelineView::LineColor() { return QColor(24, 64, 160); }

// kind is a bit number as in MarkOfKind. DrawLegend passes a lane number here instead, so lanes
// and kinds must keep the same numbers up to the warnings, which share the default.
QColor TTimelineView::MarkColor(int kind) {
    switch (kind) {
    case 0: return QColor(0, 150, 60);    // level
    case 1: return QColor(0, 150, 220);   // print
    case 2: return QColor(150, 60, 200);  // centerprint
    case 3: return QColor(240, 140, 0);   // frag
    case 4: return QColor(120, 90, 60);   // pause
    default: return QColor(220, 0, 0);    // backward, leap
    }
}

QColor TTimelineView::SelectionColor() { return QColor(60, 120, 255); }

TTimelineView::TTimelineView(TDemoDocument& doc, QWidget* parent) : QWidget(parent), doc_(doc) {
    // Without tracking, Qt sends move events only while a button is held, and the hover line and
    // the tip would not follow the pointer.
    setMouseTracking(true);
    setMinimumSize(160, 120);
    // Qt no longer clears the widget before a paint, so the picture drawn in Paint has to cover
    // all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ShowSelection();
    Layout();
    // The callback holds this, so the subscription must not outlive the view.
    subscription_ = doc_.Subscribe([this](const TChange& c) { Follow(c); });
}

void TTimelineView::Ensure() const {
    if (!stale_) return ReadPending();
    timeline_.Build(doc_);
    stale_ = false;
    // The build has just read every block, the put-off one included.
    pending_ = -1;
}

// Reads the block whose change was put off by Follow. The columns need no flag here: Follow
// cleared folded_ when it put the block off.
void TTimelineView::ReadPending() const {
    if (pending_ < 0) return;
    TChange change;
    change.Kind = TChangeKind::MsgsChanged;
    // One made-up notice stands for all the edits held back, since the block is read as it is now.
    // pending_ is emptied in the same step, so a second call does nothing.
    change.Block = std::exchange(pending_, -1);
    timeline_.Follow(doc_, change);
}

namespace {
bool OfMessages(const TChange& c) {
    return c.Kind == TChangeKind::MsgsInserted || c.Kind == TChangeKind::MsgsRemoved ||
           c.Kind == TChangeKind::MsgsChanged;
}
}  // namespace

void TTimelineView::Follow(const TChange& change) {
    if (change.Kind == TChangeKind::Selection) {
        ShowSelection();
        update();
        // Returns before the flags below are touched: the selection is drawn over the cached
        // picture, which stays valid.
        return;
    }
    if (change.Kind == TChangeKind::Reset) {
        // Read again when next needed.
        stale_ = true;
        pending_ = -1;
        // While stale_ is set, the block count comes from the document, so the emptied timeline is
        // not taken for an empty demo.
        timeline_ = TTimeline();
    } else if (stale_) {
        // Drawn from the demo itself so far: read now, the change included.
        Ensure();
    } else if (OfMessages(change) && change.Block >= 0 && size_t(change.Block) < timeline_.Size()) {
        // Read when next needed; another block's pending change first.
        if (pending_ != change.Block) {
            ReadPending();
            pending_ = change.Block;
        }
    } else {
        // The pending block moves with the rows (its entry with them).
        const int pending = std::exchange(pending_, -1);
        const bool followed = timeline_.Follow(doc_, change);
        pending_ = FollowBlock(pending, change);
        // Nothing is lost by leaving here: pending_ is already set again, and folded_ is still
        // false from when that block was put off.
        if (!followed) return;
    }
    folded_ = false;
    staticDirty_ = true;
    if (change.Kind == TChangeKind::Reset || change.Kind == TChangeKind::BlocksInserted ||
        change.Kind == TChangeKind::BlocksRemoved) {
        // Rows moved: the press no longer names the block it was made on.
        pressBlock_ = -1;
        dragging_ = false;
        // The runs are worked out for a given number of blocks, which may just have changed.
        ShowSelection();
    }
    update();
}

// Copies the selection into the form Paint needs. It takes the block count without Ensure, so that
// showing a selection does not force a full read; a current block past the end becomes -1 and is
// not drawn.
void TTimelineView::ShowSelection() {
    const TBlockSelection& s = doc_.Selection();
    const int n = int(stale_ ? doc_.BlockCount() : timeline_.Size());
    selection_ = s.Runs(n);
    current_ = s.Current() < n ? s.Current() : -1;
}

// ---- layout

std::vector<TTimelineView::TLegendItem> TTimelineView::LegendItems(int width) const {
    const QFontMetrics fm = fontMetrics();
    const int rowH = fm.height() + 2;
    std::vector<TLegendItem> items;
    int x = kMargin, y = 2;
    for (int lane = -1; lane < kLanes; ++lane) {
        TLegendItem item{lane, LegendName(lane), {}};
        // the sample, the name and a gap
        const int w = 16 + fm.horizontalAdvance(item.Name) + 12;
        // An item moves to a new row when it would cross the right margin: at width 200 an item of
        // 110 pixels at x = 96 would end at 206, past 194. The first test keeps an item wider than
        // the view on its row, where wrapping would only leave an empty row above it.
        if (x > kMargin && x + w > width - kMargin) {
            x = kMargin;
            y += rowH;
        }
        item.Box = QRect(x, y, w, rowH);
        items.push_back(item);
        x += w;
    }
    return items;
}

int TTimelineView::LegendHeight(int width) const {
    // the rows, 2 pixels above and below them
    return LegendItems(width).back().Box.bottom() + 1 + 2;
}

// Stacks the legend, the plot, the lanes and the block numbers from top to bottom, and gives the
// plot the height that is left. It needs the current size and font, and leaves the folding and
// drawing to the next paint.
void TTimelineView::Layout() {
    const QFontMetrics fm = fontMetrics();
    legendH_ = LegendHeight(width());
    const int left = fm.horizontalAdvance("00000.0 s") + 10;
    // A block number is centred on its tick, so half of one may stick out past the plot.
    const int right = std::max(kMargin, fm.horizontalAdvance("00000") / 2 + 2);
    const int bottom = fm.height() + 6;
    const int lanes = kLanes * kLaneStep + 4;
    const int top = legendH_ + 4;
    const int plotH = std::max(10, height() - top - lanes - bottom - 4);
    // The plot keeps at least one column, however narrow the window: the clamps on column numbers
    // need a range that is not empty.
    plot_ = QRect(left, top, std::max(1, width() - left - right), plotH);
    laneTop_ = plot_.bottom() + 5;
    // Columns depend on the plot's width but not its height, so a change of height alone redraws
    // without folding again.
    folded_ = folded_ && int(fold_.Columns.size()) == plot_.width();
    staticDirty_ = true;
}

void TTimelineView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

QRect TTimelineView::PlotRect() const { return plot_; }

QRect TTimelineView::LaneRect(int lane) const {
    return QRect(plot_.left(), laneTop_ + lane * kLaneStep, plot_.width(), kLaneH);
}

size_t TTimelineView::Blocks() const { return stale_ ? doc_.BlockCount() : timeline_.Size(); }

TColumnMap TTimelineView::Map() const {
    // TColumnMap divides by both numbers, so neither may be 0. An empty demo therefore maps as if
    // it had block 0, and callers have to check for no blocks themselves.
    return TColumnMap{std::max<long long>(1, (long long)Blocks()), std::max(1, plot_.width())};
}

int TTimelineView::BlockAtX(int x) const {
    Ensure();
    if (timeline_.Size() == 0) return -1;
    // A pointer left or right of the plot counts as the first or last column, so a drag may run
    // past the edge.
    const int c = std::clamp(x - plot_.left(), 0, plot_.width() - 1);
    // With 1000 blocks on 400 columns, column 100 holds blocks 250 to 252 and gives 250. With 50
    // blocks on 400 columns it gives block 12, which fills columns 96 to 103.
    return int(Map().FirstBlock(c));
}

int TTimelineView::FirstXOfBlock(int b) const { return plot_.left() + Map().FirstColumn(b); }

int TTimelineView::LastXOfBlock(int b) const { return plot_.left() + Map().LastColumn(b); }

// Puts lo_ on the bottom row and hi_ on the top one: with a plot 101 pixels high and a range of 0
// to 200, time 50 lies 25 pixels above the bottom. Fold must have run, as it keeps hi_ above lo_;
// times outside the range, infinities included, land on the edge.
int TTimelineView::YOfTime(double t) const {
    const double f = (t - lo_) / (hi_ - lo_);
    return plot_.bottom() - int(std::lround(std::clamp(f, 0.0, 1.0) * (plot_.height() - 1)));
}

void TTimelineView::Fold() {
    // Comes before the test below, so that timeline_ is up to date whichever way this returns.
    ReadPending();
    if (folded_ && int(fold_.Columns.size()) == plot_.width()) return;
    // A demo just read is folded from its blocks: the timeline is read
    // when first pointed at or changed.
    fold_ = stale_ ? FoldDemo(doc_, plot_.width()) : FoldTimeline(timeline_, plot_.width());
    // A time message may hold an infinity or a huge value: the plot spans
    // the finite floats at most, and at least a little around one time, so
    // that the ticks below always step forward.
    const double most = std::numeric_limits<float>::max();
    lo_ = fold_.HasTime ? std::clamp(double(fold_.Min), -most, most) : 0;
    hi_ = fold_.HasTime ? std::clamp(double(fold_.Max), -most, most) : 1;
    // A demo whose only time is 12 gets 11.5 to 12.5. The margin grows with the time, to 1000 on
    // each side of 1e9, because a fixed half second would be lost in rounding at very large
    // values.
    if (!(hi_ - lo_ > std::max(1e-3, 1e-6 * std::max(std::abs(lo_), std::abs(hi_))))) {
        const double mid = lo_ / 2 + hi_ / 2;
        const double half = std::max(0.5, std::abs(mid) * 1e-6);
        lo_ = mid - half;
        hi_ = mid + half;
    }
    folded_ = true;
    staticDirty_ = true;
}

// ---- drawing

void TTimelineView::DrawLegend(QPainter& p, int width) const {
    for (const TLegendItem& item : LegendItems(width)) {
        const QRect& box = item.Box;
        const int x = box.left(), mid = box.top() + box.height() / 2;
        if (item.Lane < 0) {
            p.setPen(QPen(LineColor(), 2));
            p.drawLine(x, mid, x + 12, mid);
        } else {
            p.fillRect(x, mid - 4, 12, 8, MarkColor(item.Lane));
        }
        p.setPen(AxisText());
        // The 16 pixels match the sample's share of the width in LegendItems.
        p.drawText(box.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item.Name);
    }
}

void TTimelineView::DrawAxes(QPainter& p) const {
    const QFontMetrics fm = fontMetrics();
    p.setPen(Grid());
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is shrunk
    // to keep the frame inside the plot.
    p.drawRect(plot_.adjusted(0, 0, -1, -1));
    // Seconds up the left, labels at least a text line and a bit apart.
    const int maxTicks = std::max(1, plot_.height() / (fm.height() + 2));
    const double step = NiceStep(hi_ - lo_, maxTicks);
    // Ticks are whole multiples of the step, counted from the first one at or above lo_: a range
    // of 3 to 47 with step 5 starts at 1 * 5 and ends at 45. Multiplying anew for each tick keeps
    // rounding errors from adding up.
    const double firstTick = std::ceil(lo_ / step);
    int lastY = 1 << 30;
    // At most maxTicks + 1 ticks fit, as the step is at least span / maxTicks; the looser bound
    // ends the loop whatever rounding does to the test below.
    for (int k = 0; k <= 2 * maxTicks + 1; ++k) {
        const double t = (firstTick + k) * step;
        // The small allowance keeps a tick that should fall on hi_ but was rounded just above it.
        if (t > hi_ + step * 1e-6) break;
        const int y = YOfTime(t);
        // y shrinks as the time grows, so this is the gap to the last label drawn; the huge start
        // value lets the first one through.
        if (lastY - y < fm.height() + 2) continue;
        lastY = y;
        p.setPen(Grid());
        p.drawLine(plot_.left(), y, plot_.right(), y);
        p.setPen(AxisText());
        // A tick that rounding left just below zero would otherwise print with a minus sign.
        p.drawText(QRect(0, y - fm.height() / 2, plot_.left() - 5, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   TickText(std::abs(t) < step * 1e-6 ? 0.0 : t, step));
    }
    // Block numbers along the bottom, spaced by the widest number.
    const long long n = (long long)Blocks();
    if (n == 0) return;
    const int labelW = fm.horizontalAdvance(QString::number(n - 1)) + 16;
    // NiceStep needs a span above 0, which a demo of one block would not give. The minimum step of
    // 1 keeps the labels on whole blocks.
    const double bstep = NiceStep(double(std::max<long long>(n - 1, 1)), std::max(1, plot_.width() / labelW), 1);
    const int y = laneTop_ + kLanes * kLaneStep + 2;
    int lastRight = -1 << 30;
    for (double b = 0; b < double(n); b += bstep) {
        const int x = FirstXOfBlock(int(b));
        const QString text = QString::number((long long)b);
        const int w = fm.horizontalAdvance(text);
        // Labels near the edges are pushed inwards, which can bring them close to a neighbour; the
        // next test then drops the later one together with its grid line.
        int left = std::clamp(x - w / 2, 0, std::max(0, width() - w));
        if (left < lastRight + 6) continue;
        p.setPen(Grid());
        p.drawLine(x, plot_.top(), x, plot_.bottom());
        p.setPen(AxisText());
        p.drawLine(x, y - 2, x, y);
        p.drawText(QRect(left, y, w, fm.height()), Qt::AlignCenter, text);
        lastRight = left + w;
    }
}

void TTimelineView::DrawLine(QPainter& p) const {
    const int n = int(fold_.Columns.size());
    // Level changes across the plot, under the line.
    p.setPen(QPen(MarkColor(0), 1, Qt::DashLine));
    for (int c = 0; c < n; ++c)
        if (fold_.Columns[size_t(c)].Marks & tmLevel)
            p.drawLine(plot_.left() + c, plot_.top(), plot_.left() + c, plot_.bottom());
    std::vector<QLine> lines;
    std::vector<QLine> warnings;
    lines.reserve(size_t(n) * 2);
    const TTimelineColumn* prev = nullptr;
    for (int c = 0; c < n; ++c) {
        const TTimelineColumn& col = fold_.Columns[size_t(c)];
        if (!col.HasTime) {
            // With no time there is nothing to join to, so the line starts afresh at the next
            // column that has one.
            prev = nullptr;
            continue;
        }
        const int x = plot_.left() + c;
        const int yMin = YOfTime(col.Min), yMax = YOfTime(col.Max);
        // The upright stroke covers all the times of the column, and the short one below joins it
        // to where the column before ended.
        lines.emplace_back(x, yMin, x, yMax);
        int top = std::min(yMin, yMax), bottom = std::max(yMin, yMax);
        if (prev) {
            const int yOut = YOfTime(prev->Out), yIn = YOfTime(col.In);
            lines.emplace_back(x - 1, yOut, x, yIn);
            // A warning often lies in the step between two columns, so its bar has to reach back
            // to the time before it. If one column ends at 50 s and the next holds just 20 s, its
            // own stroke is a single point, and this stretches the bar from 50 down to 20.
            top = std::min(top, yOut);
            bottom = std::max(bottom, yOut);
        }
        if (col.Marks & kTimeWarnings) warnings.emplace_back(x, top, x, bottom);
        prev = &col;
    }
    p.setPen(QPen(LineColor(), 1));
    p.drawLines(lines.data(), int(lines.size()));
    // The steps that Fix Time repairs, thick and in the warning colour.
    p.setPen(QPen(MarkColor(5), 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLines(warnings.data(), int(warnings.size()));
}

void TTimelineView::DrawLanes(QPainter& p) const {
    for (int l = 0; l < kLanes; ++l) p.fillRect(LaneRect(l), LaneBackground());
    const int n = int(fold_.Columns.size());
    for (int c = 0; c < n; ++c) {
        const uint16_t marks = fold_.Columns[size_t(c)].Marks;
        if (!marks) continue;
        for (int k = 0; k < kMarkKinds; ++k) {
            if (!(marks & MarkOfKind(k))) continue;
            const QRect lane = LaneRect(LaneOfKind(k));
            // Three pixels wide so that a single block's mark is seen.
            const int x0 = std::max(plot_.left(), plot_.left() + c - 1);
            const int x1 = std::min(plot_.right(), plot_.left() + c + 1);
            // BlockToShow searches these same three columns for the mark under the pointer, so a
            // change of width here must be made there too. Both ends are inclusive, hence the + 1.
            p.fillRect(QRect(x0, lane.top(), x1 - x0 + 1, lane.height()), MarkColor(k));
        }
    }
}

// Draws what stays the same while the pointer moves or the selection changes, so that those
// repaints only copy a picture.
void TTimelineView::RenderStatic() {
    Fold();
    const qreal dpr = devicePixelRatioF();
    const QSize size = this->size() * dpr;
    if (static_.size() != size) static_ = QImage(size, QImage::Format_RGB32);
    // The image is sized in device pixels; with the ratio set, the painter below still works in
    // widget coordinates.
    static_.setDevicePixelRatio(dpr);
    QPainter p(&static_);
    p.fillRect(rect(), Background());
    // The legend changes only with the width and the font: it is drawn
    // into a picture of its own once, not with every new picture.
    const int legendRows = int(std::ceil(legendH_ * dpr));
    if (legend_.width() != size.width() || legend_.height() != legendRows || legend_.devicePixelRatio() != dpr ||
        legendFont_ != font()) {
        legend_ = QImage(QSize(size.width(), legendRows), QImage::Format_RGB32);
        legend_.setDevicePixelRatio(dpr);
        // A new QImage holds undefined pixels, and the legend does not cover them all.
        legend_.fill(Background());
        QPainter lp(&legend_);
        DrawLegend(lp, width());
        legendFont_ = font();
    }
    p.drawImage(0, 0, legend_);
    DrawAxes(p);
    if (Blocks() == 0) {
        p.setPen(AxisText());
        p.drawText(plot_, Qt::AlignCenter, "No blocks");
    } else {
        DrawLine(p);
    }
    DrawLanes(p);
    staticDirty_ = false;
}

// Expects the runs in ascending order, because lastRight only moves to the right.
void TTimelineView::DrawRuns(QPainter& p, const std::vector<std::pair<int, int>>& runs, const QColor& color) const {
    QColor c = color;
    c.setAlpha(kSelectionAlpha);
    const int top = plot_.top(), bottom = laneTop_ + kLanes * kLaneStep - 1;
    int lastRight = plot_.left() - 1;
    for (const auto& [first, last] : runs) {
        int x0 = FirstXOfBlock(first), x1 = LastXOfBlock(last);
        // Runs that share a pixel column are shaded once.
        x0 = std::max(x0, lastRight + 1);
        // The colour is translucent, so shading a column twice would darken it. With 1000 blocks
        // on 400 columns, blocks 250 and 252 both lie in column 100, and the second run is
        // skipped.
        if (x1 < x0) continue;
        p.fillRect(QRect(x0, top, x1 - x0 + 1, bottom - top + 1), c);
        lastRight = x1;
    }
}

void TTimelineView::Paint(QPainter& p) {
    // Must come before the test of staticDirty_, which it sets when the columns were made again.
    Fold();
    const qreal dpr = devicePixelRatioF();
    if (staticDirty_ || static_.size() != size() * dpr) RenderStatic();
    p.drawImage(0, 0, static_);
    if (Blocks() == 0) return;
    DrawRuns(p, selection_, SelectionColor());
    // A preview: the document's selection stays as it is until the button is released.
    if (pressBlock_ >= 0 && dragging_)
        DrawRuns(p, {{std::min(pressBlock_, dragBlock_), std::max(pressBlock_, dragBlock_)}}, SelectionColor());
    if (current_ >= 0) {
        p.setPen(QPen(CurrentColor(), 1, Qt::DotLine));
        const int x = FirstXOfBlock(current_);
        p.drawLine(x, plot_.top(), x, plot_.bottom());
    }
    if (hoverX_ >= plot_.left() && hoverX_ <= plot_.right()) {
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.drawLine(hoverX_, plot_.top(), hoverX_, plot_.bottom());
    }
}

void TTimelineView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Paint(p);
}

// ---- pointer

int TTimelineView::BlockToShow(int x, int lane) {
    // The search below takes block numbers from the columns and looks them up in the entries, so
    // both must be up to date.
    Ensure();
    Fold();
    const int b = BlockAtX(x);
    if (b < 0 || fold_.Columns.empty()) return b;
    const int c = std::clamp(x - plot_.left(), 0, int(fold_.Columns.size()) - 1);
    // Kinds that share a lane are all wanted at once. Outside the lanes this stays 0 and the
    // search goes by text instead.
    uint16_t wanted = 0;
    for (int k = 0; k < kMarkKinds; ++k)
        if (lane >= 0 && LaneOfKind(k) == lane) wanted |= MarkOfKind(k);
    if (wanted) {
        // The mark under the pointer: a mark is drawn over its neighbours too.
        for (int cc : {c, c - 1, c + 1}) {
            if (cc < 0 || cc >= int(fold_.Columns.size()) || !(fold_.Columns[size_t(cc)].Marks & wanted)) continue;
            const TTimelineColumn& col = fold_.Columns[size_t(cc)];
            for (int k = col.First; k <= col.Last; ++k)
                if (timeline_[size_t(k)].Marks & wanted) return k;
        }
        return b;
    }
    // On the plot, a column of many blocks names the one with a text.
    const TTimelineColumn& col = fold_.Columns[size_t(c)];
    // The test of k stops at once for a column without blocks, whose First and Last are both -1.
    for (int k = col.First; k <= col.Last && k >= 0; ++k)
        if (!timeline_[size_t(k)].Text.empty()) return k;
    return b;
}

QString TTimelineView::TextAt(QPoint pos) {
    Ensure();
    if (timeline_.Size() == 0) return {};
    int lane = -1;
    // The row above a lane counts as part of it, so the blank rows between lanes leave no gap: 1 +
    // 6 rows make up the step of 7.
    for (int l = 0; l < kLanes; ++l)
        if (pos.y() >= LaneRect(l).top() - 1 && pos.y() <= LaneRect(l).bottom()) lane = l;
    const int b = BlockToShow(pos.x(), lane);
    if (b < 0) return {};
    const TTimelineEntry& e = timeline_[size_t(b)];
    QString text = QString("Block %1").arg(b);
    float t = 0;
    // The time may come from an earlier block; the line is left out before the demo's first time
    // message.
    if (timeline_.TimeAt(size_t(b), t)) text += QString("\nTime: %1 s").arg(double(t), 0, 'f', 3);
    if (e.Marks) {
        QStringList words;
        for (int k = 0; k < kMarkKinds; ++k)
            if (e.Marks & MarkOfKind(k)) {
                const uint16_t m = MarkOfKind(k);
                words << (m == tmBackward ? QString("time runs backwards")
                          : m == tmJump   ? QString("time leaps")
                                          : QString(MarkName(m)));
            }
        text += "\n" + words.join(", ");
    }
    if (!e.Text.empty()) text += "\n" + QString::fromLatin1(e.Text.data(), qsizetype(e.Text.size()));
    return text;
}

void TTimelineView::mousePressEvent(QMouseEvent* event) {
    Ensure();
    if (event->button() != Qt::LeftButton || timeline_.Size() == 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int x = event->position().toPoint().x();
    // Nothing is selected yet: the release decides between a click and a drag.
    pressBlock_ = dragBlock_ = BlockAtX(x);
    pressX_ = x;
    dragging_ = false;
    pressMods_ = event->modifiers();
    event->accept();
}

void TTimelineView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if ((event->buttons() & Qt::LeftButton) && pressBlock_ >= 0) {
        // Moves of less than 3 pixels still count as a click. Once begun, a drag lasts until the
        // release, even if the pointer returns to where it started.
        if (std::abs(pos.x() - pressX_) >= 3) dragging_ = true;
        if (dragging_) dragBlock_ = BlockAtX(pos.x());
        update();
        return;
    }
    hoverX_ = pos.x();
    hoverText_ = TextAt(pos);
    if (!hoverText_.isEmpty()) QToolTip::showText(event->globalPosition().toPoint(), hoverText_, this);
    else QToolTip::hideText();
    update();
}

void TTimelineView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pressBlock_ < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int press = pressBlock_;
    const int end = dragging_ ? dragBlock_ : pressBlock_;
    const bool drag = dragging_;
    // The press is copied and cleared before the document is touched, so a change notice reaching
    // Follow finds no drag under way.
    pressBlock_ = -1;
    dragging_ = false;
    // Shift counts if it was held at the press or at the release.
    const bool shift = (pressMods_ | event->modifiers()) & Qt::ShiftModifier;
    Ensure();
    const int n = int(timeline_.Size());
    if (press >= n || end >= n) return;
    if (drag) {
        // The dragged range; with Shift it joins what is selected.
        if (!shift) doc_.SelectOnly(press);
        // A drag to the left works as well: pressed on 40 and released on 25, it selects 25 to 40
        // and makes 25 current.
        doc_.SelectRange(std::min(press, end), std::max(press, end), true);
        doc_.SetCurrent(end);
    } else if (shift && doc_.Selection().Current() >= 0) {
        // Read before SetCurrent moves it. With block 10 current, a Shift-click on 30 selects 10
        // to 30, and the next Shift-click starts from 30.
        const int from = doc_.Selection().Current();
        doc_.SelectRange(std::min(from, end), std::max(from, end), true);
        doc_.SetCurrent(end);
    } else {
        doc_.SelectOnly(end);
    }
    // Called once the selection is in place, so the receiver can read it from the document; it may
    // be unset.
    if (Picked) Picked();
    update();
}

void TTimelineView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // -1 lies left of the plot, so Paint draws no hover line.
    hoverX_ = -1;
    update();
}

bool TTimelineView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Worked out afresh: the demo may have changed under a still
        // pointer. The event is taken so that the sub-window does not hide
        // the tip.
        auto* help = static_cast<QHelpEvent*>(event);
        hoverText_ = TextAt(help->pos());
        if (hoverText_.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), hoverText_, this);
        return true;
    }
    return QWidget::event(event);
}

// ---- the window

TfrmTimeline::TfrmTimeline(TEditorContext& context, QWidget* parent)
    : TMdiForm("Timeline", "TimelineWindow", context.Settings, parent) {
    View = new TTimelineView(context.Doc, this);
    setWidget(View);
    TEditorSignals* hub = &context.Signals;
    // The lambda keeps just the address of the signals object, which must outlive the view.
    View->Picked = [hub] { emit hub->BlockPicked(); };
    RestorePlacement();
}
