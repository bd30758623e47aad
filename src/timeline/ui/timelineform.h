#pragma once
// The Timeline window: the demo's server time against the block index
// across the window's width, with the marks of the timeline (level
// changes, prints, frags, pauses, and where the time runs back or leaps) in
// lanes under it. The Blocks selection is shaded; a click makes a block the
// current row, a drag selects a range (Shift adds to the selection).
//
// The view reads the timeline when it is first needed after a Reset (the
// pointer, a change; a draw before that folds the demo's blocks without
// keeping them), keeps it in step with the document's change notices
// (each changed block is read again, nothing else) and folds it into pixel
// columns only when it or the width changed. What does not move with the
// pointer or the selection is drawn once into an image.
#include <QFont>
#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

#include "document/demo.h"
#include "platform/qt/mdiform.h"
#include "timeline/timeline.h"

struct TEditorContext;

class TTimelineView : public QWidget {
    Q_OBJECT
public:
    explicit TTimelineView(TDemoDocument& doc, QWidget* parent = nullptr);

    // Runs after a click or drag changed the Blocks selection.
    std::function<void()> Picked;

    // The colours: of the line, of mark kind k (its lane and legend), of the
    // selection shading (opaque, blended at kSelectionAlpha).
    static QColor LineColor();
    static QColor MarkColor(int kind);
    static QColor SelectionColor();
    static constexpr int kSelectionAlpha = 70;
    // The lanes under the line, top to bottom: level, print, centerprint,
    // frag, pause, then the time warnings (backward and leap together).
    static constexpr int kLanes = 6;
    static int LaneOfKind(int kind) { return kind < 5 ? kind : 5; }

    // Where things are drawn, in widget coordinates.
    QRect PlotRect() const;
    QRect LaneRect(int lane) const;
    // The block under x (clamped to the plot), or -1 without blocks.
    int BlockAtX(int x) const;
    // The first and last x that show block b.
    int FirstXOfBlock(int b) const;
    int LastXOfBlock(int b) const;
    // The y of a time on the plot (the lowest time at the bottom).
    int YOfTime(double t) const;
    // What hovering at p shows: block, time, marks and print texts.
    QString TextAt(QPoint p);
    QString HoverText() const { return hoverText_; }

    const TTimeline& Timeline() const {
        Ensure();
        return timeline_;
    }
    // The whole picture at the widget's size (what paintEvent draws).
    void Paint(QPainter& painter);
    // Draws the part that does not follow the pointer or the selection
    // afresh into the cached image.
    void RenderStatic();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Follow(const TChange& change);
    // Reads the demo's timeline when it was not read since the last Reset:
    // a demo is read when first drawn or pointed at, not at its open.
    void Ensure() const;
    void ShowSelection();
    void Layout();
    // Folds the timeline for the plot's width when needed.
    void Fold();
    // The blocks shown: the timeline's, or the demo's before it is read.
    size_t Blocks() const;
    TColumnMap Map() const;
    // An entry of the legend: its lane (-1 for the time line), its word
    // and the box of its sample and word.
    struct TLegendItem {
        int Lane;
        QString Name;
        QRect Box;
    };
    // The legend's entries, wrapped into rows across width.
    std::vector<TLegendItem> LegendItems(int width) const;
    int LegendHeight(int width) const;
    void DrawLegend(QPainter& p, int width) const;
    void DrawAxes(QPainter& p) const;
    void DrawLine(QPainter& p) const;
    void DrawLanes(QPainter& p) const;
    void DrawRuns(QPainter& p, const std::vector<std::pair<int, int>>& runs, const QColor& color) const;
    // The block of column c that hovering in lane (or -1 on the plot) names.
    int BlockToShow(int x, int lane);

    TDemoDocument& doc_;
    mutable TTimeline timeline_;
    mutable bool stale_ = true;  // timeline_ is not read yet
    // A block whose messages changed and whose entry is read when the
    // timeline is next needed: a command that puts thousands of messages
    // into one block reads it once, not once a message. -1: none.
    mutable int pending_ = -1;
    void ReadPending() const;
    TTimelineColumns fold_;
    bool folded_ = false;
    double lo_ = 0;  // the times at the plot's bottom and top: finite, lo_ < hi_
    double hi_ = 1;
    QImage static_;
    bool staticDirty_ = true;
    QImage legend_;  // the legend at the top of static_, as last drawn
    QFont legendFont_;
    // The layout: margins around the plot and the lanes.
    QRect plot_;
    int laneTop_ = 0;
    int legendH_ = 0;
    // Runs of selected blocks, first and last.
    std::vector<std::pair<int, int>> selection_;
    int current_ = -1;
    // A press and the drag from it.
    int pressBlock_ = -1;
    int dragBlock_ = -1;
    int pressX_ = 0;
    bool dragging_ = false;
    Qt::KeyboardModifiers pressMods_;
    int hoverX_ = -1;
    QString hoverText_;
    TSubscription subscription_;
};

class TfrmTimeline : public TMdiForm {
    Q_OBJECT
public:
    // A pick announces the picked block ("block picked"); the Blocks window
    // handles it as a click on its row.
    explicit TfrmTimeline(TEditorContext& context, QWidget* parent = nullptr);
    TTimelineView* View;
};
