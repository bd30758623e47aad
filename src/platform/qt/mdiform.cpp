/*
 * Ties a sub-window's rectangle and state to the settings store under the window's key.
 * RestorePlacement applies the stored rectangle at once but only remembers the state, which
 * RestoredState reports to whoever applies it later. Until StorePlacement writes both back, the
 * move and resize handlers keep normal_ at the last rectangle held while neither minimised nor
 * maximised.
 */
#include "platform/qt/mdiform.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <algorithm>

#include "platform/settings.h"

int StoredWindowState(const QWidget& w) {
    if (w.isMinimized()) return 1;
    if (w.isMaximized()) return 2;
    return 0;
}

TMdiForm::TMdiForm(const QString& caption, const QString& placementKey, TSettingsStore& settings, QWidget* parent)
    : QMdiSubWindow(parent), key_(placementKey), settings_(settings) {
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

QRect PlacementRect(const TPlacement& p) {
    // Positions may be negative, sizes may not: a stored Width of -5 becomes 0, a Left of -5
    // stays.
    const auto place = [](int v) { return std::clamp(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); };
    const auto size = [](int v) { return std::clamp(v, 0, QWIDGETSIZE_MAX); };
    return QRect(place(p.Left), place(p.Top), size(p.Width), size(p.Height));
}

TPlacement MakePlacement(const QRect& r, int state) {
    // Top comes before left here, the reverse of QRect's own order.
    return TPlacement{r.top(), r.left(), r.width(), r.height(), state};
}

void TMdiForm::RestorePlacement() {
    const TPlacement p = settings_.ReadPlacement(key_.toStdString());
    const QRect r = PlacementRect(p);
    move(r.topLeft());
    resize(r.size());
    // Set outright, since Qt holds back move and resize events while a window is hidden.
    normal_ = r;
    restoredState_ = p.WindowState;
}

void TMdiForm::StorePlacement() {
    const int state = StoredWindowState(*this);
    // The geometry of a minimised or maximised window is not the one to return to, so normal_ is
    // stored then.
    settings_.WritePlacement(key_.toStdString(), MakePlacement(state == 0 ? geometry() : normal_, state));
}

void TMdiForm::closeEvent(QCloseEvent* event) {
    event->ignore();
    showMinimized();
}

void TMdiForm::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    if (!isMinimized() && !isMaximized()) normal_ = geometry();
}

void TMdiForm::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    if (!isMinimized() && !isMaximized()) normal_ = geometry();
}

void TMdiForm::paintEvent(QPaintEvent* event) {
    // The title bar and the frame lie around the window's widget: a paint
    // of what lies under the widget alone (where a scroll bar appears)
    // draws nothing of them. Maximised, the window fills what its widget
    // leaves unpainted.
    const QWidget* inside = widget();
    if (!isMaximized() && inside && inside->isVisible() && inside->geometry().contains(event->region().boundingRect()))
        return;
    QMdiSubWindow::paintEvent(event);
}
