#pragma once
// The modeless find dialog: the text to find and its buttons. The search
// never tells case apart and always runs forward, so it offers no options.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* parent = nullptr);
    QString FindText() const;
    // Shows the dialog, or brings it to the front with its text selected.
    void Execute();

    QLineEdit* Edit1;
    QPushButton* FindNextBtn;
    QPushButton* CancelBtn;

signals:
    // Find Next was pressed.
    void Find();
};
