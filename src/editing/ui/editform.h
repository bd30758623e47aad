#pragma once
// The Edit Message window: the current block's header table and the
// current message's fields. For now the window holds the current block and
// message that the Blocks and Messages windows hand it.
#include "app/mdiform.h"

class TMessageBlock;
struct TMsg;

class TfrmEdit : public TMdiForm {
    Q_OBJECT
public:
    explicit TfrmEdit(TSettingsStore& settings, QWidget* parent = nullptr);

    // The block shown in the header table.
    void ShowHeader(const TMessageBlock& block);
    void SetCurrent(TMessageBlock* block, TMsg* msg);
    // Shows the current message's fields.
    void DecodeCurrent();
    // Forgets the block and message (the document is being emptied).
    void Forget();

    TMessageBlock* CurBlock() const { return curBlock_; }
    TMsg* CurMsg() const { return curMsg_; }
    const TMessageBlock* HeaderBlock() const { return header_; }

private:
    const TMessageBlock* header_ = nullptr;
    TMessageBlock* curBlock_ = nullptr;
    TMsg* curMsg_ = nullptr;
};
