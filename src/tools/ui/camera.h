#pragma once
// The ReCamera dialog: the camera entity and, when tracking, the entity the
// camera looks at. Both lists are the rows of the Entities list.
#include <QDialog>

#include "tools/effects.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TfrmCamera : public QDialog {
    Q_OBJECT
public:
    TfrmCamera(const TDemoDocument& doc, QWidget* parent = nullptr);
    // What the dialog does on every activation: both lists refilled from
    // the Entities list at its first row, Label4 "0", tracking off.
    void FormActivate();
    TReCameraOptions Options() const;

    QComboBox* ComboBox1;  // "Camera Entity"
    QLabel* Label4;        // the camera row's number
    QCheckBox* CheckBox1;  // "Track Entity"
    QComboBox* ComboBox2;  // the tracked entity
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Refill();
    const TDemoDocument& doc_;
};
