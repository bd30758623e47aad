/*
 * Paints item view rows, taking a short way for plain ones. paint fills in the option for the
 * index, Covers judges it by style and features, and PaintPlain lays the text out and draws it if
 * it fits. When either says no, the same option goes to the style's full item drawing. PaintPlain
 * must therefore decide before its first stroke, or the row would be drawn twice.
 */
#include "platform/qt/rowdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

#include "platform/qt/stylekind.h"

namespace {

QStyle* StyleOf(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

}  // namespace

bool TRowDelegate::Covers(const QStyleOptionViewItem& option) {
    // Only the style whose item drawing is the common one (not a proxy, a
    // style sheet or a platform style of its own).
    if (!IsFusionStyle(StyleOf(option))) return false;
    // An exact comparison, not a bit test: a check mark, icon, wrapping or alternate-row feature
    // next to HasDisplay sends the row to the style.
    if (option.features != QStyleOptionViewItem::HasDisplay) return false;
    if (option.backgroundBrush.style() != Qt::NoBrush) return false;
    if (option.state & QStyle::State_Editing) return false;
    if (option.decorationPosition != QStyleOptionViewItem::Left &&
        option.decorationPosition != QStyleOptionViewItem::Right)
        return false;
    if (option.text.isEmpty() || !option.icon.isNull()) return false;
    // Either character would break the text into several lines, which PaintPlain does not draw.
    return !option.text.contains(QChar::LineSeparator) && !option.text.contains(QLatin1Char('\n'));
}

bool TRowDelegate::PaintPlain(QPainter* painter, const QStyleOptionViewItem& option) {
    const QWidget* widget = option.widget;
    QStyle* style = StyleOf(option);
    // Without an icon or a check box the text has the whole cell, or, where
    // the style shows selections on the text alone, the text's own width.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    QTextLayout layout(option.text, option.font);
    layout.setTextOption(textOption);
    QRect cell = option.rect;
    if (!option.showDecorationSelected) cell = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    // The margin comes off both sides: with a margin of 3, a cell 100 wide leaves 94 for the text.
    const QRect textRect = cell.adjusted(margin, 0, -margin, 0);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return false;
    }
    line.setLineWidth(textRect.width());
    line.setPosition(QPointF(0, 0));
    // A second valid line means text was left over after the first.
    const bool oneLine = !layout.createLine().isValid();
    layout.endLayout();
    // Text wider than its room needs the style's shortening with an ellipsis. Nothing has been
    // painted yet, so the caller can still hand the row over.
    if (!oneLine || line.naturalTextWidth() > textRect.width()) return false;

    painter->save();
    painter->setClipRect(option.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    // An enabled row in a window that is not active takes the Inactive colours; a disabled row
    // stays Disabled either way.
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active)) group = QPalette::Inactive;
    painter->setPen(option.palette.color(
        group, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // The line placed in the text's room as the style places it.
    const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, option.displayAlignment,
                                             layout.boundingRect().size().toSize(), textRect);
    // Only the top comes from the aligned rectangle. The line was given the full width of textRect
    // and aligns itself within it, so using placed.x() would shift centred or right-aligned text
    // twice.
    layout.draw(painter, QPointF(textRect.x(), placed.top()));
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies just the common part of the option, such as state and palette; the rectangle and
        // background are then set for the frame.
        focus.QStyleOption::operator=(option);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &option, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup cg = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor =
            option.palette.color(cg, option.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
    return true;
}

void TRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (Covers(opt) && PaintPlain(painter, opt)) return;
    // Asks the style directly, because opt is already filled in and the base paint would fetch the
    // index's data again.
    StyleOf(opt)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
}
