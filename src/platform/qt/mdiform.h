#pragma once
// A document window inside the main window. It lives as long as the
// program: closing it minimises it. Its placement is restored from its own
// subkey of the settings store when it is created and stored there at exit.
#include <QMdiSubWindow>

class TSettingsStore;
struct TPlacement;

class TMdiForm : public QMdiSubWindow {
    Q_OBJECT
public:
    TMdiForm(const QString& caption, const QString& placementKey, TSettingsStore& settings, QWidget* parent = nullptr);

    // Top, Left, Width, Height, then WindowState (0 normal, 1 minimised, 2 maximised).
    void RestorePlacement();
    void StorePlacement();
    // The placement to use for the window state read at restore time;
    // applied once the window is inside the main window's area.
    int RestoredState() const { return restoredState_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString key_;
    TSettingsStore& settings_;
    QRect normal_;
    int restoredState_ = 0;
};

// The window state as the settings store keeps it.
int StoredWindowState(const QWidget& w);
// A stored placement's rectangle, and a placement from a rectangle and state.
// Whatever numbers are stored, the rectangle lies within what a window can
// be: no larger than a widget may grow, its corners no further out.
QRect PlacementRect(const TPlacement& p);
TPlacement MakePlacement(const QRect& r, int state);
