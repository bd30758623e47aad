#pragma once
// The Compress settings: the block rate, the seconds kept around an event
// and which messages are events. The values stay while the program runs.
#include <QDialog>

#include "tools/filetools.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TfrmCompress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCompress(QWidget* parent = nullptr);
    // The settings as Compress takes them; throws EConvertError when a time
    // is not a whole number.
    TCompressOptions Options() const;

    QRadioButton* Internet;  // "Recorded on..."
    QRadioButton* Lan;
    QLineEdit* Edit1;                             // "Before event"
    QLineEdit* Edit2;                             // "after event"
    QCheckBox* CheckBox[kCompressEvents.size()];  // "Frag" ... "Found secret"
    QPushButton* Button1;                         // "&Ok"
    QPushButton* Button2;                         // "&Cancel"

protected:
    void showEvent(QShowEvent* event) override;
};
