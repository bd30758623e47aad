#pragma once
// A list view of rows of one height, one column, top to bottom: what a list
// view in list mode with uniform item sizes shows and does, with nothing
// laid out per row. Where a row is and which row is at a point are
// worked out from the row's number, so a model reset costs the same for
// ten rows as for a million: the view asks the model only for the rows it
// paints (and for the last row's size, as a list view does, which takes
// the last row as the widest).
#include <QAbstractItemView>

class TRowsView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit TRowsView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    void reset() override;
    void setModel(QAbstractItemModel* model) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    // Tell the accessibility clients the current row and the first row
    // selected or deselected, as the list view does.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    int Rows() const;
    // The rows' height and the list's width, from the last row's size.
    int RowHeight() const;
    int ItemWidth() const;
    void Measure() const;
    // The rows whose cells meet the content rows top to bottom (content
    // coordinates), clamped to the rows there are; first > last for none.
    void RowsIn(int top, int bottom, int& first, int& last) const;
    // The row at a content point, or -1.
    int RowAtContent(int x, int y) const;
    // The rows a page holds.
    int PageRows() const;
    // Lays out what a change scheduled before a question about positions.
    void Settle() const;

    mutable bool measured_ = false;
    mutable int rowHeight_ = 0;
    mutable int itemWidth_ = 0;
};
