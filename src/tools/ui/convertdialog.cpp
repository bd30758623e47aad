/*
 * Lets a protocol be chosen by radio row and, for 999, by flag boxes, and converts between these
 * and a TProtocol both ways. Rows 0, 1 and 2 stand for 15, 666 and 999 throughout. FlagBoxes runs
 * parallel to kConvertFlags, so an index means the same flag in both.
 */
#include "tools/ui/convertdialog.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/dialogs.h"
#include "tools/ui/radiogroup.h"

TfrmConvert::TfrmConvert(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Convert Protocol");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    RadioGroup1 = new TRadioGroup("Protocol", {"15", "666", "999"}, this);
    RadioGroup1->SetItemIndex(0);
    row->addWidget(RadioGroup1);
    auto* flags = new QGroupBox("Protocol 999 flags", this);
    auto* flagLayout = new QVBoxLayout(flags);
    for (const TConvertFlag& f : kConvertFlags) {
        auto* box = new QCheckBox(f.Caption, flags);
        flagLayout->addWidget(box);
        FlagBoxes.push_back(box);
    }
    row->addWidget(flags);
    layout->addLayout(row);
    // idClicked comes from the user's clicks and not from SetItemIndex, so the constructor and
    // SetProtocol call EnableFlags themselves.
    connect(RadioGroup1->Buttons, &QButtonGroup::idClicked, this, [this](int) { EnableFlags(); });
    AddOkCancel(*this, *layout, OKBtn, CancelBtn);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    EnableFlags();
    // Wide enough for its title.
    FitTitle(*this);
}

void TfrmConvert::SetProtocol(const TProtocol& p) {
    // A version that is neither of the two named falls to row 0.
    RadioGroup1->SetItemIndex(p.Version == kProtocolFitz ? 1 : p.Version == kProtocolRmq ? 2 : 0);
    for (size_t i = 0; i < FlagBoxes.size(); ++i)
        FlagBoxes[i]->setChecked((p.EffectiveFlags() & kConvertFlags[i].Bit) != 0);
    EnableFlags();
}

TProtocol TfrmConvert::Protocol() const {
    switch (RadioGroup1->ItemIndex()) {
    case 1: return TProtocol{kProtocolFitz};
    case 2: {
        // The mask comes from the ticked boxes alone: Short angles and Float coordinates give
        // kPrflShortAngle | kPrflFloatCoord, no ticks give 0.
        uint32_t flags = 0;
        for (size_t i = 0; i < FlagBoxes.size(); ++i)
            if (FlagBoxes[i]->isChecked()) flags |= kConvertFlags[i].Bit;
        return TProtocol{kProtocolRmq, flags};
    }
    default: return TProtocol{kProtocolNet};
    }
}

void TfrmConvert::EnableFlags() {
    const bool rmq = RadioGroup1->ItemIndex() == 2;
    // Disabling keeps the ticks, so going from 999 to 15 and back loses none.
    for (QCheckBox* box : FlagBoxes) box->setEnabled(rmq);
}

void TfrmConvert::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}
