/*
 * Shows one row per block of the document and passes a click on to the other windows. A click
 * empties the messages list, looks the row up and then updates the list, the document's current
 * position, the edit header and the 3D picture. Without a block for the row it stops after the
 * emptying.
 */
#include "app/blocks.h"

#include "app/mainform.h"
#include "app/msgs.h"
#include "editing/editform.h"
#include "view3d/viewform.h"

TfrmBlocks::TfrmBlocks(TMainForm& main, QWidget* parent)
    : TMdiForm("Blocks", "BlocksWindow", main.Settings(), parent), main_(main) {
    TDemoDocument& doc = main.Doc;
    // doc refers to the main window's own document, so the lambdas stay valid after the
    // constructor returns.
    Rows = new TRowsModel([&doc] { return int(doc.Blocks.size()); },
                          [&doc](int row) { return doc.Blocks[size_t(row)].Caption(); }, this);
    Rows->SetDraggable(true);
    ListBox1 = new TListBox(this);
    ListBox1->setModel(Rows);
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setDragEnabled(true);
    ListBox1->setAcceptDrops(true);
    ListBox1->setDragDropMode(QAbstractItemView::DragDrop);
    ListBox1->setDefaultDropAction(Qt::CopyAction);
    setWidget(ListBox1);
    connect(ListBox1, &TListBox::Click, this, &TfrmBlocks::ListBox1Click);
    RestorePlacement();
}

void TfrmBlocks::Refresh() { Rows->Reset(); }

TMessageBlock* TfrmBlocks::Block(int row) const {
    const auto& blocks = main_.Doc.Blocks;
    // ItemIndex gives -1 when no row is current.
    if (row < 0 || size_t(row) >= blocks.size()) return nullptr;
    return blocks[size_t(row)].Block.get();
}

void TfrmBlocks::ListBox1Click() {
    main_.frmMsgs->Clear();
    const int row = ListBox1->ItemIndex();
    TMessageBlock* block = Block(row);
    if (!block) return;
    main_.frmMsgs->ShowBlock(block);
    main_.Doc.CurBlock = row;
    main_.Doc.CurMsg = 0;
    main_.frmEdit->ShowHeader(*block);
    main_.frmView->RenderBlock(*block, true);
}
