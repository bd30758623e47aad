/*
 * Builds a list window whose model gets its rows through the two callbacks a subclass passes in; a
 * click writes the prefix and row number to the status line.
 */
#include "sidewindows/sidelist.h"

#include "app/mainform.h"
#include "platform/host.h"

// Only the pointer statusPrefix is kept, so its text must outlive the window; the subclasses pass
// literals.
TfrmSideList::TfrmSideList(TMainForm& main, const QString& caption, const QString& placementKey,
                           const char* statusPrefix, TRowsModel::CountFn count,
                           TRowsModel::TextFn text, QWidget* parent)
    : TMdiForm(caption, placementKey, main.Settings(), parent), main_(main), prefix_(statusPrefix) {
    Rows = new TRowsModel(std::move(count), std::move(text), this);
    ListBox1 = new TListBox(this);
    ListBox1->setModel(Rows);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    setWidget(ListBox1);
    connect(ListBox1, &TListBox::Click, this, &TfrmSideList::ListBox1Click);
    RestorePlacement();
}

void TfrmSideList::ListBox1Click() {
    main_.Host().SetStatus(prefix_ + std::to_string(ListBox1->ItemIndex()));
}
