/*
 * Lists the messages of one block, whose row is kept in block_. BlockShown sets that row, and the
 * row model reads count and captions through it, so a change to another block must be followed by
 * Rows->Reset. Document notices go to Follow, which moves block_ or passes on row changes of the
 * listed block. A click is announced as MessageChosen and also recorded in the document.
 */
#include "document/ui/msgs.h"

#include "document/follow.h"
#include "ui/context.h"

TfrmMsgs::TfrmMsgs(TEditorContext& context, QWidget* parent)
    : TMdiForm("Messages", "MsgsWindow", context.Settings, parent), context_(context), doc_(context.Doc) {
    Rows = new TRowsModel([this] { return MsgCount(); }, [this](int row) { return std::string(Caption(row)); }, this);
    ListBox1 = new TListBox(this);
    ListBox1->setModel(Rows);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    setWidget(ListBox1);
    connect(ListBox1, &TListBox::Click, this, &TfrmMsgs::ListBox1Click);
    subscription_ = doc_.Subscribe([this](const TChange& c) { Follow(c); });
    connect(&context.Signals, &TEditorSignals::BlockShown, this, &TfrmMsgs::ShowBlock);
    connect(&context.Signals, &TEditorSignals::MessageFound, this, [this](int row, int msg) {
        // A hit is shown only if its block is the one listed, so BlockShown for that block has to
        // come first.
        if (row != block_ || Msg(msg) < 0) return;
        ListBox1->SetItemIndex(msg);
        ListBox1->scrollTo(Rows->index(msg));
    });
    // A message chosen elsewhere (Insert's new one) is no row chosen here.
    connect(&context.Signals, &TEditorSignals::MessageChosen, this, [this](int row, int msg) {
        // This window's own clicks come back here too; the row then already matches, and returning
        // keeps it selected.
        if (row == block_ && Msg(ListBox1->ItemIndex()) == msg) return;
        ListBox1->clearSelection();
        ListBox1->SetItemIndex(-1);
    });
    RestorePlacement();
}

int TfrmMsgs::MsgCount() const {
    // Checked at every call, since block_ may be past the document's end until Follow has handled
    // a removal.
    if (block_ < 0 || size_t(block_) >= doc_.BlockCount()) return 0;
    return int(doc_.Block(size_t(block_)).MsgCount());
}

void TfrmMsgs::ShowBlock(int row) {
    block_ = row >= 0 && size_t(row) < doc_.BlockCount() ? row : -1;
    Rows->Reset();
}

int TfrmMsgs::Msg(int row) const { return row >= 0 && row < MsgCount() ? row : -1; }

std::string_view TfrmMsgs::Caption(int row) const {
    const int msg = Msg(row);
    // The view is no copy of the caption; the row model's function makes a std::string of it at
    // once.
    return msg < 0 ? std::string_view() : doc_.Block(size_t(block_)).Caption(size_t(msg));
}

void TfrmMsgs::Follow(const TChange& change) {
    switch (change.Kind) {
    case TChangeKind::Reset:
        block_ = -1;
        Rows->Reset();
        return;
    case TChangeKind::BlocksInserted:
    case TChangeKind::BlocksRemoved: {
        const int was = block_;
        block_ = FollowBlock(block_, change);
        // If the block only moved, its messages are the same and the rows stay; the list is
        // emptied only when the block itself went.
        if (was >= 0 && block_ < 0) Rows->Reset();
        return;
    }
    case TChangeKind::BlocksChanged:
        // The range is half open: First 4 and Count 3 cover blocks 4, 5 and 6.
        if (block_ >= change.First && block_ < change.First + change.Count) {
            // The block's messages may have changed wholesale.
            if (Rows->rowCount() == MsgCount()) Rows->Changed(0, MsgCount());
            else Rows->Reset();
        }
        return;
    case TChangeKind::MsgsInserted:
        // The test of block_ keeps a notice whose Block is -1 from matching an empty list.
        if (change.Block == block_ && block_ >= 0) Rows->Inserted(change.First, change.Count);
        return;
    case TChangeKind::MsgsRemoved: {
        if (change.Block != block_ || block_ < 0) return;
        // The current row goes with its message rather than passing to a
        // neighbour: the next Delete or Cut takes only a message the user
        // chose.
        const int cur = ListBox1->ItemIndex();
        // Tested before Rows->Removed, while the row numbers still match the notice: First 3 and
        // Count 2 take rows 3 and 4.
        if (cur >= change.First && cur < change.First + change.Count) {
            ListBox1->clearSelection();
            ListBox1->SetItemIndex(-1);
        }
        Rows->Removed(change.First, change.Count);
        return;
    }
    case TChangeKind::MsgsChanged:
        if (change.Block == block_ && block_ >= 0) Rows->Changed(change.First, change.Count);
        return;
    default: return;
    }
}

void TfrmMsgs::ListBox1Click() {
    const int row = ListBox1->ItemIndex();
    const int msg = Msg(row);
    // With no current row there is nothing to announce, and the last chosen message stays the
    // search position.
    if (msg < 0) return;
    emit context_.Signals.MessageChosen(block_, msg);
    doc_.ChooseMsg(row);
}
