#pragma once
// The Messages window: the messages of the block the Blocks window last
// announced as shown ("block shown"), in chain order. The window
// holds that block's row and follows the document's notices: the row moves
// when blocks are inserted or removed before it, the list empties when the
// block goes, and changes of the block's messages reach it row by row (the
// current row's message removed leaves no row current). A message chosen
// elsewhere ("message chosen" from a command) leaves no row selected.
#include <string_view>

#include "document/demo.h"
#include "platform/qt/listbox.h"
#include "platform/qt/mdiform.h"

struct TEditorContext;

class TfrmMsgs : public TMdiForm {
    Q_OBJECT
public:
    explicit TfrmMsgs(TEditorContext& context, QWidget* parent = nullptr);

    // The selection handler: announces the current message as chosen (the
    // Edit Message window shows it).
    void ListBox1Click();
    // Lists the messages of the block at row (none when it is not there);
    // no row is selected. Follows the Blocks window's "block shown".
    void ShowBlock(int row);
    // The row of the block whose messages are listed, or -1.
    int Block() const { return block_; }
    // The message index of list row i, or -1 when there is none.
    int Msg(int row) const;
    // The caption of list row i; empty when there is none.
    std::string_view Caption(int row) const;

    TListBox* ListBox1;
    TRowsModel* Rows;

private:
    void Follow(const TChange& change);
    int MsgCount() const;

    TEditorContext& context_;
    TDemoDocument& doc_;
    int block_ = -1;
    TSubscription subscription_;
};
