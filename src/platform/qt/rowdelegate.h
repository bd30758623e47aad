#pragma once
// The item delegate of the rows views. A row that is one line of text,
// with no icon, check box, colours or font of its own, that fits its cell
// and is not being edited is drawn here straight: the style's panel (the
// selection), the text laid out once in the palette's colour, and the
// style's focus frame, which is what the standard delegate draws for it
// through the style, pixel for pixel, but without laying the text out three
// times. Everything else, and every style whose item drawing is not the
// common one, goes to the standard delegate.
#include <QStyledItemDelegate>

class TRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Whether a row with this option (filled in for its index) is drawn
    // here rather than by the standard delegate.
    static bool Covers(const QStyleOptionViewItem& option);

private:
    // Draws a covered row; false (nothing drawn) when its text turns out
    // not to fit its cell on one line.
    static bool PaintPlain(QPainter* painter, const QStyleOptionViewItem& option);
};
