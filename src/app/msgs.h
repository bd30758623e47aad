#pragma once
// The Messages window: the messages of the block that was current at the
// last run of the Blocks selection handler, in chain order. The rows point
// into that block; they own nothing.
#include "app/listbox.h"
#include "app/mdiform.h"

class TMainForm;
class TMessageBlock;
struct TMsg;

class TfrmMsgs : public TMdiForm {
    Q_OBJECT
public:
    TfrmMsgs(TMainForm& main, QWidget* parent = nullptr);

    // The selection handler: hands the current message to the Edit Message window.
    void ListBox1Click();
    // Empties the list.
    void Clear();
    // Lists the messages of block; no row is selected.
    void ShowBlock(TMessageBlock* block);
    // The block whose messages are listed, or none.
    TMessageBlock* Block() const { return block_; }
    // The message of row i.
    TMsg* Msg(int row) const;

    TListBox* ListBox1;
    TRowsModel* Rows;

private:
    TMainForm& main_;
    TMessageBlock* block_ = nullptr;
};
