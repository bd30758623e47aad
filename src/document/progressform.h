#pragma once
// The Progress dialog shared by every long operation: one label above one
// bar. It is shown without being modal and repainted explicitly, because no
// event loop runs while a long operation works.
#include <QDialog>

class QLabel;
class QProgressBar;

class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);

    // Range set, position 0, shown and painted.
    void Start(int min, int max);
    // Position and label set, then painted at once.
    void Step(int position, const QString& label);
    void Finish();

    QLabel* Label1;
    QProgressBar* ProgressBar1;
};
