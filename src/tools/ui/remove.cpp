/*
 * Asks for a message type and, for one row of the type list, an entity. FormActivate fills both
 * lists, first from the constructor, and ListBox1Click enables the entity box only while
 * kRemoveEntityRow is the current row. TypeRow and EntityRow read the current rows, so their
 * numbers refer to the lists as last filled.
 */
#include "tools/ui/remove.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/catalogue.h"
#include "document/demo.h"
#include "platform/qt/dialogs.h"
#include "sidewindows/ui/sidelist.h"
#include "tools/effects.h"

TfrmRemove::TfrmRemove(const TDemoDocument& doc, QWidget* parent) : QDialog(parent), doc_(doc) {
    setWindowTitle("Select message to remove");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setMinimumSize(220, 300);
    layout->addWidget(ListBox1);
    auto* entity = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setMinimumContentsLength(24);
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Label2 = new QLabel("0", this);
    Label2->setMinimumWidth(40);
    entity->addWidget(new QLabel("Entity", this));
    entity->addWidget(ComboBox1, 1);
    entity->addWidget(Label2);
    layout->addLayout(entity);
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this](int row) { Label2->setText(QString::number(row < 0 ? 0 : row)); });
    AddOkCancel(*this, *layout, OKBtn, CancelBtn);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Comes after the widgets and connections, because filling the lists uses both.
    FormActivate();
    // Wide enough for its title.
    FitTitle(*this);
}

void TfrmRemove::FormActivate() {
    ListBox1->clear();
    // Codes are added from 0 without gaps, so a row number is also the code given to EditListName,
    // and kRemoveEntityRow is the last row.
    for (int code = 0; code <= kRemoveEntityRow; ++code) ListBox1->addItem(QString::fromLatin1(EditListName(code)));
    ListBox1->setCurrentRow(-1);
    const QStringList rows = SideListTexts(doc_, TSideList::Entities);
    ComboBox1->clear();
    ComboBox1->addItems(rows);
    ComboBox1->setCurrentIndex(rows.isEmpty() ? -1 : 0);
    Label2->setText("0");
    // No signal comes if the current row was -1 already, so the entity box is disabled by a direct
    // call.
    ListBox1Click();
}

void TfrmRemove::ListBox1Click() { ComboBox1->setEnabled(ListBox1->currentRow() == kRemoveEntityRow); }

int TfrmRemove::TypeRow() const { return ListBox1->currentRow(); }

// Gives a row even while the box is disabled, so it matters only when TypeRow is kRemoveEntityRow.
int TfrmRemove::EntityRow() const { return ComboBox1->currentIndex(); }

void TfrmRemove::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}
