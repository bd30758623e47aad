/*
 * Shows a list whose rows all share one height, so positions are computed rather than stored per
 * row. Measure caches the size of the last row until a layout, a reset, a new model or a row
 * change clears measured_. RowsIn turns a span of content pixels into rows for painting, hit
 * testing and selection, and visualRect goes the other way; content coordinates are viewport
 * coordinates plus the two offsets. visualRect, indexAt, moveCursor and setSelection call Settle
 * first, so a pending layout is done before sizes and scroll values are read.
 */
#include "platform/qt/rowsview.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "platform/qt/rowdelegate.h"
#include "platform/qt/scrollbarstyle.h"

TRowsView::TRowsView(QWidget* parent) : QAbstractItemView(parent) {
    setItemDelegate(new TRowDelegate(this));
    PaintInBands(*verticalScrollBar());
}

int TRowsView::Rows() const {
    // Also 0 without a model, so callers that have seen a positive count may use model()
    // unchecked.
    return model() && model()->columnCount(rootIndex()) > 0 ? model()->rowCount(rootIndex()) : 0;
}

void TRowsView::Measure() const {
    if (measured_) return;
    // Marked before the work, so the zeros of an empty list are cached too, and a delegate that
    // asks for the row height meanwhile gets 0 instead of recursing.
    measured_ = true;
    rowHeight_ = itemWidth_ = 0;
    const int rows = Rows();
    if (rows <= 0 || !itemDelegate()) return;
    // The last row is probably the widest, so its size stands for all.
    const QModelIndex last = model()->index(rows - 1, 0, rootIndex());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QSize size = itemDelegateForIndex(last)->sizeHint(option, last);
    // An invalid size hint is -1 by -1; it counts as 0, which the divisions by the row height
    // check for.
    rowHeight_ = std::max(size.height(), 0);
    itemWidth_ = std::max(size.width(), 0);
}

int TRowsView::RowHeight() const {
    Measure();
    return rowHeight_;
}

int TRowsView::ItemWidth() const {
    Measure();
    return itemWidth_;
}

void TRowsView::Settle() const {
    // A question about positions sees the rows as they are now.
    const_cast<TRowsView*>(this)->executeDelayedItemsLayout();
}

void TRowsView::doItemsLayout() {
    // Cleared before the base call, which updates the scroll bars and so measures again.
    measured_ = false;
    QAbstractItemView::doItemsLayout();
}

void TRowsView::reset() {
    measured_ = false;
    QAbstractItemView::reset();
    // The rows laid out and the scroll bars shown or hidden now (re-setting
    // the policy lays them out at once), not at a timer and a queued call
    // after the first paint, which would then paint the list again.
    Settle();
    setVerticalScrollBarPolicy(verticalScrollBarPolicy());
}

void TRowsView::setModel(QAbstractItemModel* m) {
    measured_ = false;
    QAbstractItemView::setModel(m);
}

void TRowsView::rowsInserted(const QModelIndex& parent, int start, int end) {
    measured_ = false;
    // Delayed, so that a run of insertions ends in one layout rather than one for each notice.
    scheduleDelayedItemsLayout();
    QAbstractItemView::rowsInserted(parent, start, end);
}

void TRowsView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // The rows are still in the model here. If something measures before they are gone, the
    // delayed layout clears the cache once more.
    measured_ = false;
    scheduleDelayedItemsLayout();
}

void TRowsView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
#endif
    QAbstractItemView::currentChanged(current, previous);
}

void TRowsView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        // The first row of each change (a range of a million rows is not
        // listed row by row).
        const auto tell = [this](const QItemSelection& rows, QAccessible::Event kind) {
            // A change may only add or only remove rows, leaving the other selection empty.
            if (rows.isEmpty() || !rows.first().isValid()) return;
            QAccessibleEvent event(this, kind);
            event.setChild(rows.first().top());
            QAccessible::updateAccessibility(&event);
        };
        tell(selected, QAccessible::SelectionAdd);
        tell(deselected, QAccessible::SelectionRemove);
    }
#endif
    QAbstractItemView::selectionChanged(selected, deselected);
}

void TRowsView::RowsIn(int top, int bottom, int& first, int& last) const {
    // The answer for no rows: last lies below first, so a loop from first to last does not run.
    // With ten rows of 20 pixels, a span from 45 to 65 gives rows 2 and 3, and one from -30 to 10
    // gives row 0 alone.
    first = 0;
    last = -1;
    const int rows = Rows();
    const int h = RowHeight();
    if (rows <= 0 || h <= 0 || bottom < 0 || top > rows * h) return;
    first = std::clamp(top / h, 0, rows - 1);
    last = std::min(bottom / h, rows - 1);
}

int TRowsView::RowAtContent(int x, int y) const {
    if (x < 0) return -1;
    int first, last;
    RowsIn(y, y, first, last);
    return first <= last ? last : -1;
}

int TRowsView::PageRows() const {
    const int h = RowHeight();
    // Counts whole rows: a viewport 105 high with rows of 20 holds 5.
    return h > 0 ? viewport()->height() / h : 0;
}

QRect TRowsView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0) return {};
    Settle();
    const int rows = Rows();
    if (index.row() >= rows) return {};
    const int h = RowHeight();
    // A row reaches at least across the viewport, so a click to the right of a short text still
    // hits it.
    const int width = std::max(ItemWidth(), viewport()->width());
    // In viewport coordinates: row 12 at 20 pixels a row, scrolled down by 200, starts at 40.
    return QRect(-horizontalOffset(), index.row() * h - verticalOffset(), width, h);
}

QModelIndex TRowsView::indexAt(const QPoint& point) const {
    Settle();
    const int row = RowAtContent(point.x() + horizontalOffset(), point.y() + verticalOffset());
    if (row < 0) return {};
    const QModelIndex index = model()->index(row, 0, rootIndex());
    // RowsIn still answers with the last row for a point one pixel below it, so the row's
    // rectangle has the final word.
    return visualRect(index).contains(point) ? index : QModelIndex();
}

int TRowsView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int TRowsView::verticalOffset() const {
    // By item, the scroll bar counts rows: a value of 3 with rows of 20 is an offset of 60 pixels.
    if (verticalScrollMode() == ScrollPerItem) return verticalScrollBar()->value() * RowHeight();
    return verticalScrollBar()->value();
}

bool TRowsView::isIndexHidden(const QModelIndex&) const { return false; }

void TRowsView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0) return;
    const QRect rect = visualRect(index);
    if (!rect.isValid()) return;
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible && area.contains(rect)) {
        // Nothing to scroll, but the row is painted again.
        viewport()->update(rect);
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() == ScrollPerPixel) {
        int value = bar->value();
        // The rectangle is relative to the viewport, so its top is the distance to scroll: at
        // value 100, a row at -20 needs value 80. At the lower edge, a row whose bottom is 109 in
        // an area 100 high adds 10.
        if (hint == PositionAtTop || (hint == EnsureVisible && rect.top() < area.top())) value += rect.top();
        else if (hint == PositionAtBottom || (hint == EnsureVisible && rect.bottom() > area.bottom()))
            value += rect.bottom() - area.height() + 1;
        else if (hint == PositionAtCenter) value += rect.top() - (area.height() - rect.height()) / 2;
        bar->setValue(value);
        return;
    }
    // Settles on the nearer edge. A row wider than the viewport fails the contains test above even
    // when it is in view vertically; it meets neither edge here and the list stays put.
    if (hint == EnsureVisible) {
        if (rect.top() < area.top()) hint = PositionAtTop;
        else if (rect.bottom() > area.bottom()) hint = PositionAtBottom;
        else return;
    }
    const int row = index.row();
    // The rows that fit above and with it, it included.
    const int h = RowHeight();
    // At least 1, for a view lower than a row, and at most row + 1, so that the values below do
    // not go negative. If 5 rows fit, row 12 at the bottom gives 12 - 5 + 1 = 8 and in the centre
    // 12 - 2 = 10; row 2 at the bottom gives 2 - 3 + 1 = 0.
    const int fit = std::min(std::max(h > 0 ? area.height() / h : 1, 1), row + 1);
    switch (hint) {
    case PositionAtTop: bar->setValue(row); break;
    case PositionAtBottom: bar->setValue(row - fit + 1); break;
    case PositionAtCenter: bar->setValue(row - fit / 2); break;
    default: break;
    }
}

QModelIndex TRowsView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    Settle();
    const int rows = Rows();
    if (rows <= 0) return {};
    const QModelIndex current = currentIndex();
    // With no current row, whichever key was pressed leads to the first row.
    if (!current.isValid()) return model()->index(0, 0, rootIndex());
    int row = current.row();
    // A page moves by the rows a page holds less one: the row at the far
    // edge of the page becomes current. A view lower than a row has none.
    const int page = PageRows() - 1;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious: row = std::max(row - 1, 0); break;
    case MoveDown:
    case MoveNext: row = std::min(row + 1, rows - 1); break;
    case MovePageUp: row = page > 0 ? std::max(row - page, 0) : row; break;
    case MovePageDown: row = page > 0 ? std::min(row + page, rows - 1) : row; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = rows - 1; break;
    case MoveLeft:
    case MoveRight: break;
    }
    return model()->index(row, 0, rootIndex());
}

void TRowsView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel()) return;
    Settle();
    const int dx = horizontalOffset();
    const int dy = verticalOffset();
    QItemSelection selection;
    const auto select = [&](int a, int b) {
        // A corner that lies on no row selects nothing, not even the rows between it and the other
        // corner.
        if (a < 0 || b < 0) return;
        // Dragging or extending upwards gives the corners in reverse, while a selection range must
        // run from top to bottom.
        if (a > b) std::swap(a, b);
        selection.select(model()->index(a, 0, rootIndex()), model()->index(b, 0, rootIndex()));
    };
    // A single point, as from a mouse press.
    if (rect.width() == 1 && rect.height() == 1) {
        const int row = RowAtContent(rect.left() + dx, rect.top() + dy);
        select(row, row);
    } else if (state() == DragSelectingState) {
        // the rows the rectangle meets
        const QRect r = rect.normalized().translated(dx, dy);
        int first, last;
        // A rectangle wholly left of the content meets no row.
        if (r.right() >= 0) {
            RowsIn(r.top(), r.bottom(), first, last);
            if (first <= last) select(first, last);
        }
    } else {
        // the rows from the one at one corner to the one at the other
        select(RowAtContent(rect.left() + dx, rect.top() + dy), RowAtContent(rect.right() + dx, rect.bottom() + dy));
    }
    // Done for an empty selection too: a command that includes Clear then drops the old selection,
    // as after a press below the last row.
    selectionModel()->select(selection, command);
}

QRegion TRowsView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const int h = RowHeight();
    const int width = std::max(ItemWidth(), viewport()->width());
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        // The list has only column 0, so ranges that start further right cover nothing visible.
        if (!range.isValid() || range.parent() != rootIndex() || range.left() > 0) continue;
        const QRect r(-horizontalOffset(), range.top() * h - verticalOffset(), width,
                      (range.bottom() - range.top() + 1) * h);
        // One rectangle for each range, cut to the viewport and a row's height above and below,
        // however many rows the range spans.
        region += r.intersected(area.adjusted(0, -h, 0, h));
    }
    return region;
}

void TRowsView::updateGeometries() {
    QScrollBar* vbar = verticalScrollBar();
    QScrollBar* hbar = horizontalScrollBar();
    const int rows = Rows();
    if (geometry().isEmpty() || rows <= 0) {
        hbar->setRange(0, 0);
        vbar->setRange(0, 0);
    } else {
        const int h = RowHeight();
        const int w = ItemWidth();
        const QSize contents(w, rows * h);
        const QSize view = viewport()->size();
        // Across, by pixels; both bars as needed must not make each other
        // appear when the rows fit without them.
        hbar->setSingleStep(w);
        hbar->setPageStep(view.width());
        // The viewport's size if no scroll bar were shown. With 200 across and a vertical bar 15
        // wide, rows of 190 need a horizontal bar only when the rows are also too many for the
        // height, since 185 is then left.
        const QSize most = maximumViewportSize();
        const bool bothAuto =
            verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
        const bool verticalWants = contents.height() > most.height();
        const bool horizontalWants =
            contents.width() > (verticalWants ? most.width() - vbar->sizeHint().width() : most.width());
        // The viewport may still be narrowed by a vertical bar that is about to go, so its present
        // width must not bring up a horizontal one.
        if (bothAuto && !horizontalWants) hbar->setRange(0, 0);
        else hbar->setRange(0, std::max(contents.width() - view.width(), 0));
        if (verticalScrollMode() == ScrollPerItem) {
            // Down, by rows: the last page ends with the last row.
            vbar->setSingleStep(1);
            // The height check also keeps the division below from dividing by zero.
            if (contents.height() <= view.height() || h <= 0) {
                vbar->setPageStep(rows + 1);
                vbar->setRange(0, 0);
            } else {
                const int page = view.height() / h;
                vbar->setPageStep(page);
                // Ten rows of 20 in a view 105 high give a page of 5 and a range up to 5, where
                // rows 5 to 9 show.
                vbar->setRange(0, rows - page);
            }
        } else {
            vbar->setSingleStep(h);
            vbar->setPageStep(view.height());
            vbar->setRange(0, std::max(contents.height() - view.height(), 0));
        }
    }
    QAbstractItemView::updateGeometries();
}

void TRowsView::scrollContentsBy(int dx, int dy) {
    // The scroll bar's change arrives in rows in this mode, while the contents move by pixels: -3
    // becomes -60 with rows of 20.
    if (verticalScrollMode() == ScrollPerItem) dy *= RowHeight();
    QAbstractItemView::scrollContentsBy(dx, dy);
}

void TRowsView::paintEvent(QPaintEvent* event) {
    if (!model() || !itemDelegate()) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    // The exposed area moves into content coordinates, as RowsIn expects.
    const QRect area = event->rect().translated(horizontalOffset(), verticalOffset());
    int first, last;
    RowsIn(area.top(), area.bottom(), first, last);
    if (area.right() < 0) return;
    const QModelIndex current = currentIndex();
    const QItemSelectionModel* selections = selectionModel();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    // The pointer's place is asked of the platform only when it is over
    // the rows.
    const QModelIndex hover =
        viewport()->underMouse() ? indexAt(viewport()->mapFromGlobal(QCursor::pos())) : QModelIndex();
    // Only the exposed rows are visited, so the model is not asked for the texts of the others.
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        // The option is shared by all rows; starting from the saved state keeps one row's
        // selection or focus from carrying over to the next.
        option.state = state;
        if (selections && selections->isSelected(index)) option.state |= QStyle::State_Selected;
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Normal;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            // Set for enabled rows as well, or a disabled row would leave its colours to those
            // after it.
            option.palette.setCurrentColorGroup(group);
        }
        if (focus && current == index) {
            option.state |= QStyle::State_HasFocus;
            if (this->state() == EditingState) option.state |= QStyle::State_Editing;
        }
        // Sets or clears the flag. An invalid hover index equals no row's index, so nothing is
        // highlighted while the pointer is elsewhere.
        option.state.setFlag(QStyle::State_MouseOver, index == hover);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}
