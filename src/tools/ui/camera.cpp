/*
 * Builds a dialog over a document's entity rows and turns the choices made in it into a
 * TReCameraOptions. Both combo boxes hold the same rows in the same order, so an index is a row
 * number in the Entities list as of the last refill. The rows are copies that do not follow the
 * document, which is why FormActivate fills them again after the constructor has.
 */
#include "tools/ui/camera.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/dialogs.h"
#include "sidewindows/ui/sidelist.h"

TfrmCamera::TfrmCamera(const TDemoDocument& doc, QWidget* parent) : QDialog(parent), doc_(doc) {
    setWindowTitle("ReCamera");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setMinimumContentsLength(24);
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Label4 = new QLabel("0", this);
    Label4->setMinimumWidth(40);
    CheckBox1 = new QCheckBox("Track Entity", this);
    ComboBox2 = new QComboBox(this);
    ComboBox2->setMinimumContentsLength(24);
    ComboBox2->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox2->setEnabled(false);
    grid->addWidget(new QLabel("Camera Entity", this), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(Label4, 0, 2);
    grid->addWidget(CheckBox1, 1, 0);
    grid->addWidget(ComboBox2, 1, 1);
    layout->addLayout(grid);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this](int row) { Label4->setText(QString::number(row < 0 ? 0 : row)); });
    connect(CheckBox1, &QCheckBox::toggled, ComboBox2, &QWidget::setEnabled);
    AddOkCancel(*this, *layout, OKBtn, CancelBtn);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    Refill();
    // Wide enough for its title.
    FitTitle(*this);
}

// Clearing a filled combo box moves its index to -1, which the handler on ComboBox1 shows as 0. An
// empty Entities list leaves both indexes at -1.
void TfrmCamera::Refill() {
    const QStringList rows = SideListTexts(doc_, TSideList::Entities);
    for (QComboBox* box : {ComboBox1, ComboBox2}) {
        box->clear();
        box->addItems(rows);
        box->setCurrentIndex(rows.isEmpty() ? -1 : 0);
    }
}

void TfrmCamera::FormActivate() {
    Refill();
    Label4->setText("0");
    CheckBox1->setChecked(false);
    // setChecked signals nothing when the box is already clear, so the disabled state is set
    // directly.
    ComboBox2->setEnabled(false);
}

TReCameraOptions TfrmCamera::Options() const {
    // Filled by position; the tracked row is passed on even when tracking is off.
    return {ComboBox1->currentIndex(), CheckBox1->isChecked(), ComboBox2->currentIndex()};
}

void TfrmCamera::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}
