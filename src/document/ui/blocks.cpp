#include "document/ui/blocks.h"

#include <QItemSelectionModel>
#include <QScopedValueRollback>

#include "ui/context.h"

TBlocksListBox::TBlocksListBox(TDemoDocument& doc, QWidget* parent) : TListBox(parent), doc_(doc) {}

int TBlocksListBox::ItemIndex() const { return doc_.Selection().Current(); }

void TBlocksListBox::SetItemIndex(int row) { doc_.SelectOnly(row); }

bool TBlocksListBox::Selected(int row) const { return doc_.Selection().Selected(row); }

int TBlocksListBox::SelCount() const { return doc_.Selection().Count(); }

TfrmBlocks::TfrmBlocks(TEditorContext& context, QWidget* parent)
    : TMdiForm("Blocks", "BlocksWindow", context.Settings, parent), context_(context), doc_(context.Doc) {
    TDemoDocument& doc = doc_;
    Rows = new TRowsModel([&doc] { return int(doc.BlockCount()); },
                          [&doc](int row) { return doc.Row(size_t(row)).Caption(); }, this);
    Rows->SetDraggable(true);
    Rows->Reset();
    ListBox1 = new TBlocksListBox(doc, this);
    ListBox1->setModel(Rows);
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setDragEnabled(true);
    ListBox1->setAcceptDrops(true);
    ListBox1->setDragDropMode(QAbstractItemView::DragDrop);
    ListBox1->setDefaultDropAction(Qt::CopyAction);
    setWidget(ListBox1);
    QItemSelectionModel* sm = ListBox1->selectionModel();
    connect(sm, &QItemSelectionModel::selectionChanged, this, &TfrmBlocks::SelectionChangedByUser);
    connect(sm, &QItemSelectionModel::currentChanged, this, &TfrmBlocks::CurrentChangedByUser);
    connect(ListBox1, &TListBox::Click, this, &TfrmBlocks::ListBox1Click);
    subscription_ = doc.Subscribe([this](const TChange& c) { Follow(c); });
    connect(&context.Signals, &TEditorSignals::BlockPicked, this, [this] {
        ListBox1Click();
        const int row = ListBox1->ItemIndex();
        if (row >= 0) ListBox1->scrollTo(Rows->index(row));
    });
    connect(&context.Signals, &TEditorSignals::BlockPlayed, this,
            [this](int row) { ListBox1->scrollTo(Rows->index(row), QAbstractItemView::PositionAtTop); });
    ShowSelection();
    RestorePlacement();
}

void TfrmBlocks::Follow(const TChange& change) {
    switch (change.Kind) {
    case TChangeKind::Reset: {
        QScopedValueRollback<bool> guard(syncing_, true);
        Rows->Reset();
        // Another demo opens at its top.
        ListBox1->scrollToTop();
        break;
    }
    case TChangeKind::BlocksInserted: {
        QScopedValueRollback<bool> guard(syncing_, true);
        Rows->Inserted(change.First, change.Count);
        break;
    }
    case TChangeKind::BlocksRemoved: {
        QScopedValueRollback<bool> guard(syncing_, true);
        Rows->Removed(change.First, change.Count);
        break;
    }
    case TChangeKind::BlocksChanged:
        Rows->Changed(change.First, change.Count);
        return;
    case TChangeKind::Selection:
        // The view's own changes come back as notices; it shows them already.
        if (syncing_) return;
        break;
    default:
        return;
    }
    ShowSelection();
}

void TfrmBlocks::ShowSelection() {
    QScopedValueRollback<bool> guard(syncing_, true);
    QItemSelectionModel* sm = ListBox1->selectionModel();
    const TBlockSelection& s = doc_.Selection();
    const int rows = Rows->rowCount();
    QItemSelection shown;
    for (auto [first, last] : s.Runs(rows)) shown.select(Rows->index(first), Rows->index(last));
    if (sm->selection() != shown) sm->select(shown, QItemSelectionModel::ClearAndSelect);
    const int cur = s.Current();
    const QModelIndex current = cur >= 0 && cur < rows ? Rows->index(cur) : QModelIndex();
    if (sm->currentIndex() != current) sm->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void TfrmBlocks::SelectionChangedByUser(const QItemSelection& selected, const QItemSelection& deselected) {
    if (syncing_) return;
    QScopedValueRollback<bool> guard(syncing_, true);
    for (const QItemSelectionRange& r : deselected) doc_.SelectRange(r.top(), r.bottom(), false);
    for (const QItemSelectionRange& r : selected) doc_.SelectRange(r.top(), r.bottom(), true);
}

void TfrmBlocks::CurrentChangedByUser(const QModelIndex& current) {
    if (syncing_) return;
    QScopedValueRollback<bool> guard(syncing_, true);
    doc_.SetCurrent(current.isValid() ? current.row() : -1);
}

void TfrmBlocks::ListBox1Click() {
    const int row = ListBox1->ItemIndex();
    if (row >= 0 && size_t(row) < doc_.BlockCount()) {
        doc_.CurBlock = row;
        doc_.CurMsg = 0;
        doc_.FindResume = -1;
    }
    ShowCurrent();
}

void TfrmBlocks::ShowCurrent() {
    const int row = ListBox1->ItemIndex();
    emit context_.Signals.BlockShown(row >= 0 && size_t(row) < doc_.BlockCount() ? row : -1);
}
