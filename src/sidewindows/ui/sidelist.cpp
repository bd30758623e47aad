/*
 * Shows one side list of the document through a row model that asks the document for its count and
 * texts. Change notices reach Follow, which passes them on to the model, so the view keeps step
 * with the document.
 */
#include "sidewindows/ui/sidelist.h"

#include "platform/host.h"
#include "ui/context.h"

TfrmSideList::TfrmSideList(TEditorContext& context, const QString& caption, const QString& placementKey,
                           const char* statusPrefix, TSideList list, QWidget* parent)
    : TMdiForm(caption, placementKey, context.Settings, parent), context_(context), prefix_(statusPrefix), list_(list) {
    TDemoDocument& doc = context.Doc;
    // The text callback goes through Text, which reads context_ and list_; both are set before
    // this body runs.
    Rows =
        new TRowsModel([&doc, list] { return int(doc.ListCount(list)); }, [this](int row) { return Text(row); }, this);
    Rows->Reset();
    ListBox1 = new TListBox(this);
    ListBox1->setModel(Rows);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    setWidget(ListBox1);
    connect(ListBox1, &TListBox::Click, this, &TfrmSideList::ListBox1Click);
    subscription_ = doc.Subscribe([this](const TChange& c) { Follow(c); });
    RestorePlacement();
}

QStringList SideListTexts(const TDemoDocument& doc, TSideList list) {
    QStringList rows;
    rows.reserve(qsizetype(doc.ListCount(list)));
    for (size_t i = 0; i < doc.ListCount(list); ++i) {
        const std::string_view text = doc.ListText(list, i);
        // Latin-1 turns each byte into one character, so byte 0xE9 becomes é, where reading it as
        // UTF-8 could lose it.
        rows << QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    return rows;
}

// A negative row gives an empty text; cast to size_t, -1 would become a huge index.
std::string TfrmSideList::Text(int row) const {
    return row < 0 ? std::string() : std::string(context_.Doc.ListText(list_, size_t(row)));
}

// Row notices carry the list they concern, and those for another list must not move this window's
// rows. A Reset concerns every list, so it is not compared.
void TfrmSideList::Follow(const TChange& change) {
    switch (change.Kind) {
    case TChangeKind::Reset: Rows->Reset(); return;
    case TChangeKind::ListRowsInserted:
        if (change.List == list_) Rows->Inserted(change.First, change.Count);
        return;
    case TChangeKind::ListRowsRemoved:
        if (change.List == list_) Rows->Removed(change.First, change.Count);
        return;
    case TChangeKind::ListRowsChanged:
        if (change.List == list_) Rows->Changed(change.First, change.Count);
        return;
    default: return;
    }
}

void TfrmSideList::ListBox1Click() { context_.Host.SetStatus(prefix_ + std::to_string(ListBox1->ItemIndex())); }
