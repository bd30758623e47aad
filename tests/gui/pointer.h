#pragma once
// Pointer gestures over a rows view, as a user makes them.
#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

// Presses the mouse on row from, moves it over row to with the button
// down, and lets go there.
inline void DragOverRows(QAbstractItemView& view, int from, int to) {
    const QPoint a = view.visualRect(view.model()->index(from, 0)).center();
    const QPoint b = view.visualRect(view.model()->index(to, 0)).center();
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, a);
    QMouseEvent move(QEvent::MouseMove, b, view.viewport()->mapToGlobal(b), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, b);
}
