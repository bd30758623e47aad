/*
 * Gives child windows a placement that lasts between runs and turns closing into minimising. Move
 * and resize events keep the last normal rectangle in normal_, and StorePlacement writes it under
 * the window's key.
 */
#include "app/mdiform.h"

#include <QCloseEvent>

#include "platform/settings.h"

int StoredWindowState(const QWidget& w) {
    if (w.isMinimized()) return 1;
    if (w.isMaximized()) return 2;
    return 0;
}

TMdiForm::TMdiForm(const QString& caption, const QString& placementKey, TSettingsStore& settings,
                   QWidget* parent)
    : QMdiSubWindow(parent), key_(placementKey), settings_(settings) {
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TMdiForm::RestorePlacement() {
    const int top = settings_.ReadInteger(key_, "Top", 0);
    const int left = settings_.ReadInteger(key_, "Left", 0);
    const int width = settings_.ReadInteger(key_, "Width", 200);
    const int height = settings_.ReadInteger(key_, "Height", 320);
    move(left, top);
    resize(width, height);
    normal_ = QRect(left, top, width, height);
    // The state is only remembered here. The main window applies it after the form has joined its
    // area.
    restoredState_ = settings_.ReadInteger(key_, "WindowState", 0);
}

void TMdiForm::StorePlacement() {
    const int state = StoredWindowState(*this);
    // For a minimised or maximised window geometry() is not the rectangle to come back to, so the
    // last normal one is stored.
    const QRect r = state == 0 ? geometry() : normal_;
    settings_.WriteInteger(key_, "Top", r.top());
    settings_.WriteInteger(key_, "Left", r.left());
    settings_.WriteInteger(key_, "Width", r.width());
    settings_.WriteInteger(key_, "Height", r.height());
    settings_.WriteInteger(key_, "WindowState", state);
}

void TMdiForm::closeEvent(QCloseEvent* event) {
    // Refusing the event keeps the window alive, so pointers to it stay good.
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
