/*
 * Keeps a list view and the document's Blocks selection in step, with the document as owner. The
 * user's gestures pass through TSelectionMirror into the document; changes come back as notices to
 * Follow, which updates the row model and then lets the mirror show the selection again. Clicks,
 * picks and finds end in the BlockShown signal, which tells other windows the block to show.
 */
#include "document/ui/blocks.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <utility>
#include <vector>

#include "ui/context.h"

TSelectionMirror::TSelectionMirror(QAbstractItemModel* model, TDemoDocument& doc, QObject* parent)
    : QItemSelectionModel(model, parent), doc_(doc) {}

void TSelectionMirror::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) {
    // Qt works out what the gesture means (a drag's growing range, a
    // toggle); the document takes the outcome. Its notice finds the
    // mirror already showing it.
    QItemSelectionModel::select(selection, command);
    // Qt keeps its ranges in the order they were made, not by row: row 7 and then row 2 picked
    // with Ctrl give (7,7), (2,2), which the sort turns into (2,2), (7,7).
    std::vector<std::pair<int, int>> runs;
    for (const QItemSelectionRange& r : this->selection()) runs.emplace_back(r.top(), r.bottom());
    std::sort(runs.begin(), runs.end());
    doc_.SelectRuns(runs);
}

void TSelectionMirror::setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
    QItemSelectionModel::setCurrentIndex(index, command);
    // An invalid index means no current row and reaches the document as -1.
    doc_.SetCurrent(index.isValid() ? index.row() : -1);
}

void TSelectionMirror::Show() {
    const TBlockSelection& s = doc_.Selection();
    const int rows = model()->rowCount();
    QItemSelection shown;
    // Runs is cut at the model's row count, so no index is asked for a row the model does not
    // have.
    for (auto [first, last] : s.Runs(rows)) shown.select(model()->index(first, 0), model()->index(last, 0));
    // The base class's select is named outright: the override would hand the selection straight
    // back to the document. The comparison avoids a needless update when the mirror already shows
    // it.
    if (selection() != shown) QItemSelectionModel::select(shown, QItemSelectionModel::ClearAndSelect);
    const int cur = s.Current();
    const QModelIndex current = cur >= 0 && cur < rows ? model()->index(cur, 0) : QModelIndex();
    // NoUpdate moves the current row without touching the selection just shown.
    if (currentIndex() != current) QItemSelectionModel::setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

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
    // setModel gave the view a selection model of its own. setSelectionModel does not delete the
    // one it replaces, so it is kept here and deleted once the mirror is in place; a later
    // setModel would put the mirror out of use.
    QItemSelectionModel* made = ListBox1->selectionModel();
    mirror_ = new TSelectionMirror(Rows, doc, ListBox1);
    ListBox1->setSelectionModel(mirror_);
    delete made;
    connect(ListBox1, &TListBox::Click, this, &TfrmBlocks::ListBox1Click);
    subscription_ = doc.Subscribe([this](const TChange& c) { Follow(c); });
    connect(&context.Signals, &TEditorSignals::BlockPicked, this, [this] {
        ListBox1Click();
        const int row = ListBox1->ItemIndex();
        if (row >= 0) ListBox1->scrollTo(Rows->index(row));
    });
    // Runs ShowCurrent and not ListBox1Click, which would also call ChooseBlock and so move the
    // search position.
    connect(&context.Signals, &TEditorSignals::BlockFound, this, [this](int row) {
        ShowCurrent();
        ListBox1->scrollTo(Rows->index(row));
    });
    // Playing only scrolls the list; the selection and the current row stay as they are.
    connect(&context.Signals, &TEditorSignals::BlockPlayed, this,
            [this](int row) { ListBox1->scrollTo(Rows->index(row), QAbstractItemView::PositionAtTop); });
    // Follow hears only of changes from now on, so the selection the document already has is shown
    // here.
    mirror_->Show();
    RestorePlacement();
}

void TfrmBlocks::Follow(const TChange& change) {
    switch (change.Kind) {
    case TChangeKind::Reset:
        Rows->Reset();
        // Another demo opens at its top.
        ListBox1->scrollToTop();
        break;
    case TChangeKind::BlocksInserted: Rows->Inserted(change.First, change.Count); break;
    case TChangeKind::BlocksRemoved: Rows->Removed(change.First, change.Count); break;
    // Changed rows keep their places, so the selection needs no refresh.
    case TChangeKind::BlocksChanged: Rows->Changed(change.First, change.Count); return;
    case TChangeKind::Selection: break;
    default: return;
    }
    // Must come after the row model's update: Show builds its indexes from the model's rows. It
    // also replaces whatever Qt did to the mirror's selection while rows came and went.
    mirror_->Show();
}

void TfrmBlocks::ListBox1Click() {
    doc_.ChooseBlock(ListBox1->ItemIndex());
    ShowCurrent();
}

void TfrmBlocks::ShowCurrent() {
    const int row = ListBox1->ItemIndex();
    // With no current row, or one past the last block, -1 is sent, and the Messages window then
    // lists nothing.
    emit context_.Signals.BlockShown(row >= 0 && size_t(row) < doc_.BlockCount() ? row : -1);
}
