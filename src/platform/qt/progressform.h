#pragma once
// The Progress dialog shared by every long operation: one label above one
// bar. It is shown without being modal and repainted explicitly, because no
// event loop runs while a long operation works.
#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);

    // Range set, position 0. The dialog appears once the operation has run
    // for ShowAfter milliseconds (at once when that is 0): a load of a few
    // hundredths of a second shows no dialog flashing by.
    void Start(int min, int max);
    // Position and label set, then painted at once, unless the last paint
    // is less than one screen frame old: a load moves through its 50-block
    // steps far faster than a screen can show them, and painting each one
    // would take longer than the load itself.
    void Step(int position, const std::string& label);
    void Finish();

    QLabel* Label1;
    QProgressBar* ProgressBar1;
    // Shown for an operation that can be called off. While it shows, the
    // dialog is modal and each Step lets the user's input reach it.
    QPushButton* CancelBtn;
    void SetCancelable(bool on);
    bool Cancelled() const { return cancelled_; }
    // Paints done by Step since the last Start.
    int Paints() const { return paints_; }
    // Runs just before the dialog appears.
    std::function<void()> BeforeAppear;
    static constexpr int kShowAfterMs = 400;
    void SetShowAfter(int ms) { showAfterMs_ = ms; }

private:
    void Appear();
    void WaitForMap();
    QElapsedTimer started_;
    int showAfterMs_ = kShowAfterMs;
    QElapsedTimer lastPaint_;
    int paints_ = 0;
    bool cancelable_ = false;
    bool cancelled_ = false;
};
