/*
 * Shows the compression settings as widgets and reads them back into a TCompressOptions. The
 * constructor puts in the starting values and nothing here resets them, so a dialog shown again
 * has what the user last left. The event check boxes stand in the order of kCompressEvents, and
 * both the constructor and Options rely on that shared index.
 */
#include "tools/ui/compress.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "document/numtext.h"
#include "platform/qt/dialogs.h"

TfrmCompress::TfrmCompress(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Demo Compression settings");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);

    auto* recorded = new QGroupBox("Recorded on...", this);
    auto* rates = new QHBoxLayout(recorded);
    // Internet and Lan share one parent, which makes them exclusive, so Options needs to read only
    // Lan.
    Internet = new QRadioButton("Internet", recorded);
    Lan = new QRadioButton("LAN", recorded);
    Internet->setChecked(true);
    rates->addWidget(Internet);
    rates->addWidget(Lan);
    layout->addWidget(recorded);

    auto* keep = new QGroupBox("Time to keep...", this);
    auto* times = new QFormLayout(keep);
    Edit1 = new QLineEdit("6", keep);
    Edit2 = new QLineEdit("3", keep);
    times->addRow("Before event", Edit1);
    times->addRow("after event", Edit2);
    layout->addWidget(keep);

    auto* important = new QGroupBox("Important Events", this);
    auto* grid = new QGridLayout(important);
    for (size_t k = 0; k < kCompressEvents.size(); ++k) {
        CheckBox[k] = new QCheckBox(kCompressEvents[k].Caption, important);
        CheckBox[k]->setChecked(kCompressEvents[k].ByDefault);
        // Five boxes to a column, filled downwards: k = 6 goes to row 1, column 1.
        grid->addWidget(CheckBox[k], int(k % 5), int(k / 5));
    }
    layout->addWidget(important);

    AddOkCancel(*this, *layout, Button1, Button2, "&Ok", "&Cancel");
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    // Wide enough for its title.
    FitTitle(*this);
}

TCompressOptions TfrmCompress::Options() const {
    TCompressOptions o;
    o.Lan = Lan->isChecked();
    // Ok accepts the dialog without parsing the texts, so a bad number shows up only here, as an
    // exception.
    o.Before = StrToInt(Edit1->text().toStdString());
    o.After = StrToInt(Edit2->text().toStdString());
    // Drops whatever events a new TCompressOptions starts with, so that only the ticked ones
    // remain.
    o.Events.clear();
    for (size_t k = 0; k < kCompressEvents.size(); ++k)
        if (CheckBox[k]->isChecked()) o.Events.push_back(kCompressEvents[k].Code);
    return o;
}

void TfrmCompress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}
