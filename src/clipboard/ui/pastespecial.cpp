/*
 * Builds the paste options dialog with its default values. The fields keep the user's text
 * unparsed, and showing the dialog does not reset them, so old entries stay until Reset is called.
 */
#include "clipboard/ui/pastespecial.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/dialogs.h"

TfrmPasteSpecial::TfrmPasteSpecial(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Paste Special");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    form->addRow("# of times to paste", Edit1);
    form->addRow("interval between pastes", Edit2);
    layout->addLayout(form);
    CheckBox1 = new QCheckBox("Paste in reverse order", this);
    layout->addWidget(CheckBox1);
    // Must come before the connect below, which uses OKBtn.
    AddOkCancel(*this, *layout, OKBtn, CancelBtn);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    Reset();
    // Wide enough for its title.
    FitTitle(*this);
}

void TfrmPasteSpecial::Reset() {
    Edit1->setText("1");
    Edit2->setText("1");
    CheckBox1->setChecked(false);
}

// Selects the whole count on showing, so that typing replaces it at once; the interval and the box
// are left alone.
void TfrmPasteSpecial::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
    Edit1->setFocus();
    Edit1->selectAll();
}
