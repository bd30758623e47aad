/*
 * Offers two radio groups and turns their rows into a direction and a TFadeColour. The direction
 * starts at In, but no colour is chosen at first and OK does not ask for one, so callers must be
 * ready for TFadeColour::None.
 */
#include "tools/ui/fade.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/dialogs.h"
#include "tools/ui/radiogroup.h"

TfrmFade::TfrmFade(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Fade Options");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    RadioGroup1 = new TRadioGroup("Fade", {"In", "Out"}, this);
    RadioGroup1->SetItemIndex(0);
    RadioGroup2 = new TRadioGroup("From...", {"Black", "White"}, this);
    groups->addWidget(RadioGroup1);
    groups->addWidget(RadioGroup2);
    layout->addLayout(groups);
    // A fade in comes from a colour, a fade out goes to one.
    connect(RadioGroup1->Buttons, &QButtonGroup::idClicked, this,
            [this](int id) { RadioGroup2->setTitle(id == 1 ? "To..." : "From..."); });
    AddOkCancel(*this, *layout, OKBtn, CancelBtn);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Wide enough for its title.
    FitTitle(*this);
}

// Any row but 1 counts as In, -1 included.
int TfrmFade::Direction() const { return RadioGroup1->ItemIndex() == 1 ? 1 : 0; }

TFadeColour TfrmFade::Colour() const {
    switch (RadioGroup2->ItemIndex()) {
    case 0: return TFadeColour::Black;
    case 1: return TFadeColour::White;
    // ItemIndex is -1 until a colour is picked; after that the exclusive group keeps one checked.
    default: return TFadeColour::None;
    }
}

void TfrmFade::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done at every show, so a dialog the user has moved comes back to the centre.
    CentreOnScreen(*this);
}
