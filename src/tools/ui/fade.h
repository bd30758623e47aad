#pragma once
// The Fade dialog ("Fade Options"): in or out, from or to black or white.
// Its choices stay as the user left them.
#include <QDialog>

#include "tools/effects.h"

class QPushButton;
class TRadioGroup;

class TfrmFade : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFade(QWidget* parent = nullptr);
    // 0 "In", 1 "Out".
    int Direction() const;
    TFadeColour Colour() const;

    TRadioGroup* RadioGroup1;  // "Fade"
    TRadioGroup* RadioGroup2;  // "From..." / "To..."
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
};
