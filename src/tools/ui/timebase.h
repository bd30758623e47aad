#pragma once
// The Fix Time dialog ("Modify time"): the method and the time base.
#include <QDialog>

#include "tools/effects.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class TRadioGroup;

class TfrmTimeBase : public QDialog {
    Q_OBJECT
public:
    TfrmTimeBase(const TDemoDocument& doc, QWidget* parent = nullptr);
    // What the dialog does on every activation: the method preselected by
    // the number of selected Blocks rows.
    void FormActivate();
    TTimeMethod Method() const;
    // The chosen interval; the text of Edit1 for "Other" (EConvertError when
    // it is no number, or not above 0).
    float Step() const;

    TRadioGroup* RadioGroup1;
    QRadioButton* RadioButton1;  // "Internet (0.1)"
    QRadioButton* RadioButton2;  // "LAN (0.05)"
    QRadioButton* RadioButton3;  // "Other"
    QLineEdit* Edit1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const TDemoDocument& doc_;
};
