/*
 * Keeps a list of file paths that the user can add to and delete from, or only look at once
 * ShowEditButtons has hidden the two buttons. The rows of ListBox1 are the only store: the button
 * handlers change them and Files reads them back. The IDialogs passed in is held by reference and
 * must live as long as the dialog uses it.
 */
#include "tools/ui/spltsplc.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/dialogs.h"

TfrmSplitSplice::TfrmSplitSplice(IDialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    ListBox1 = new QListWidget(this);
    ListBox1->setMinimumSize(420, 200);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    row->addWidget(ListBox1, 1);
    auto* side = new QVBoxLayout;
    Button1 = new QPushButton("&Add...", this);
    Button2 = new QPushButton("&Delete", this);
    side->addWidget(Button1);
    side->addWidget(Button2);
    side->addStretch();
    row->addLayout(side);
    layout->addLayout(row);
    AddOkCancel(*this, *layout, OKBtn, CancelBtn);
    connect(Button1, &QPushButton::clicked, this, &TfrmSplitSplice::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmSplitSplice::Button2Click);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Wide enough for its title.
    FitTitle(*this);
}

void TfrmSplitSplice::Button1Click() {
    const QStringList chosen = dialogs_.OpenFileNames(InitialDir, {"All files (*.*)|*.*", 1});
    // Chosen files a, b, c are appended as c, b, a; a path already listed is added again.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) ListBox1->addItem(*it);
}

void TfrmSplitSplice::Button2Click() {
    const int row = ListBox1->currentRow();
    // A row can be current without being selected, and then nothing is deleted. takeItem hands the
    // item over to the caller, so it has to be deleted here.
    if (row >= 0 && ListBox1->item(row)->isSelected()) delete ListBox1->takeItem(row);
}

QStringList TfrmSplitSplice::Files() const {
    QStringList out;
    for (int i = 0; i < ListBox1->count(); ++i) out << ListBox1->item(i)->text();
    return out;
}

void TfrmSplitSplice::ShowEditButtons(bool on) {
    Button1->setVisible(on);
    Button2->setVisible(on);
}

void TfrmSplitSplice::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}
