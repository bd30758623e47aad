/*
 * Lists the messages of one block through a borrowed pointer, and a click hands the chosen message
 * with its block to the edit window, which then decodes it.
 */
#include "app/msgs.h"

#include "app/blocks.h"
#include "app/mainform.h"
#include "editing/editform.h"

TfrmMsgs::TfrmMsgs(TMainForm& main, QWidget* parent)
    : TMdiForm("Messages", "MsgsWindow", main.Settings(), parent), main_(main) {
    Rows = new TRowsModel([this] { return block_ ? int(block_->MsgCount()) : 0; },
                          [this](int row) { return block_->Msg(size_t(row))->Caption.str(); }, this);
    ListBox1 = new TListBox(this);
    ListBox1->setModel(Rows);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    setWidget(ListBox1);
    connect(ListBox1, &TListBox::Click, this, &TfrmMsgs::ListBox1Click);
    RestorePlacement();
}

void TfrmMsgs::Clear() {
    // The pointer changes before Reset, because Reset calls the count callback, which reads
    // block_.
    block_ = nullptr;
    Rows->Reset();
}

void TfrmMsgs::ShowBlock(TMessageBlock* block) {
    block_ = block;
    Rows->Reset();
}

TMsg* TfrmMsgs::Msg(int row) const {
    // With no block or a row outside it the answer is nullptr, which ends ListBox1Click early.
    if (!block_ || row < 0 || size_t(row) >= block_->MsgCount()) return nullptr;
    return block_->Msg(size_t(row));
}

void TfrmMsgs::ListBox1Click() {
    const int row = ListBox1->ItemIndex();
    TMsg* msg = Msg(row);
    if (!msg) return;
    main_.frmEdit->SetCurrent(main_.frmBlocks->Block(main_.frmBlocks->ListBox1->ItemIndex()), msg);
    main_.frmEdit->DecodeCurrent();
    main_.Doc.CurMsg = row;
}
