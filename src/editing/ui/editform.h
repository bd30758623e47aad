#pragma once
// The Edit Message window: the current block's header table and the
// current message's fields. The window holds the row of the block in its
// header and the block row and message index of the current message, as
// the Blocks and Messages windows hand them over, and follows the
// document's notices: they move with insertions and removals before them
// and are forgotten (-1) when what they name goes.
#include "app/ui/mdiform.h"
#include "document/demo.h"

class TfrmEdit : public TMdiForm {
    Q_OBJECT
public:
    TfrmEdit(TDemoDocument& doc, TSettingsStore& settings, QWidget* parent = nullptr);

    // The block shown in the header table (none when row is not there).
    void ShowHeader(int row);
    // The current message: message msg of the block at row (none when it
    // is not there).
    void SetCurrent(int row, int msg);
    // Shows the current message's fields.
    void DecodeCurrent();

    // The current message's block row and index, -1 for none.
    int CurBlock() const { return curBlock_; }
    int CurMsg() const { return curMsg_; }
    // The row of the block in the header table, -1 for none.
    int HeaderBlock() const { return header_; }

private:
    void Follow(const TChange& change);

    TDemoDocument& doc_;
    int header_ = -1;
    int curBlock_ = -1;
    int curMsg_ = -1;
    TSubscription subscription_;
};
