#pragma once
// The Paste Special dialog: how many times to paste, the distance in blocks
// between the passes, and reverse order. Its controls hold the options of
// the next paste.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TfrmPasteSpecial : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPasteSpecial(QWidget* parent = nullptr);
    // "1", "1" and a clear box: what every paste starts from.
    void Reset();

    QLineEdit* Edit1;  // "# of times to paste"
    QLineEdit* Edit2;  // "interval between pastes"
    QCheckBox* CheckBox1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
};
