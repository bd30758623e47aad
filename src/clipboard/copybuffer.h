#pragma once
// The program's own copy buffer and the commands that fill it and take from
// it: Cut, Copy, Paste (and Paste Special), Delete. The buffer lives as
// long as the program, whatever demo is open, so blocks and messages carry
// from one demo into another; the system clipboard is never touched.
//
// Commands that change the document are one step of its history each.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "document/demo.h"
#include "document/history.h"

// One entry as the buffer shows it: a block with its row number (its row
// text is "block " and the number), or a message. The references are into
// the buffer and hold until it next changes.
struct TCopyEntry {
    std::string Caption;        // the row text, or the message's caption
    const TBlockRow& Row;       // a block entry: Row.Block is set
    const TMsg& Msg;            // a message entry
    const TProtocol& Protocol;  // the protocol the message was read in
};

// Every change of the buffer (filled, emptied) is announced (CopyBuffer), so
// that what Paste offers follows it.
class TCopyBuffer {
public:
    // What the entries are: one message (true) or blocks. Set by every
    // entry added; emptying the buffer leaves it as it is.
    bool CopyHoldsMsg() const { return holdsMsg_; }

    size_t Count() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    TCopyEntry operator[](size_t i) const;

    // Empties the buffer (announced when it held anything).
    void ClearCopyBuffer();
    // The row goes in as the last entry.
    void AddBlock(TBlockRow row);
    // The rows go in as the last entries, in order, with one notice.
    void AddBlocks(std::vector<TBlockRow> rows);
    // The message goes in with the protocol it was read in.
    void AddMsg(TMsg msg, const TProtocol& proto = {});

    TSubscription Subscribe(TObserver observer) { return notifier_.Subscribe(std::move(observer)); }

private:
    void Announce() { notifier_.Notify({TChangeKind::CopyBuffer}); }

    // A block entry is its row alone (a million blocks copied are a
    // million rows); a message entry is a row without a block whose number
    // is the message's place in msgs_.
    struct TMsgPart {
        TMsg Msg;
        TProtocol Protocol;
    };
    std::vector<TBlockRow> entries_;
    std::vector<TMsgPart> msgs_;
    bool holdsMsg_ = false;
    TNotifier notifier_;
};

// A copy of a row: the same number, a block with every field and message
// of the original (derived fields included). The copy shares the block of
// the original until either is changed (TOwnedBlock).
TBlockRow CopyRow(const TBlockRow& row);

// Copy with the Blocks list focused: empties the buffer, then copies every
// selected row in order. Nothing is copied when the list has no current row
// or no row is selected. Returns the number of blocks copied.
size_t CopyBlocks(const TDemoDocument& doc, TCopyBuffer& buffer);
// Copy with the Messages list focused: empties the buffer, then copies
// message msg of block b. False when there is no such message (the buffer
// stays empty; say kCouldNotCopyText).
bool CopyMsg(const TDemoDocument& doc, TCopyBuffer& buffer, int b, int msg);
extern const char* const kCouldNotCopyText;

// Cut with the Blocks list focused: empties the buffer, then moves every
// selected row into it in document order and sets Modified: one step
// "cut". With no current row or no row selected nothing happens (false).
bool CutBlocks(TDemoDocument& doc, TUndoHistory& history, TCopyBuffer& buffer);
// Cut with the Messages list focused: empties the buffer, then moves message
// msg of block b into it and sets Modified: one step "cut". False when there
// is no such message.
bool CutMsg(TDemoDocument& doc, TUndoHistory& history, TCopyBuffer& buffer, int b, int msg);

// Where a paste goes: the active window and the rows current in the lists.
enum class TPasteTarget { Blocks, Msgs, Other };
struct TPasteOptions {
    std::string Times = "1";     // "# of times to paste"
    std::string Interval = "1";  // "interval between pastes"
    bool Reverse = false;        // "Paste in reverse order"
    TPasteTarget Target = TPasteTarget::Blocks;
    int Pos = -1;       // the Blocks list's current row
    int MsgBlock = -1;  // the block the Messages list shows
    int MsgRow = -1;    // the Messages list's current row
};
enum class TPasteResult {
    Pasted,              // something went in (or the count was 0 or less)
    Nothing,             // nothing to paste, or no block to paste at
    BlocksIntoMessages,  // blocks in the buffer, the Blocks window not active
    OtherProtocol,       // what was copied does not fit the protocol where it goes
    BlockFull,           // a pass would have grown a block past what a demo's block may hold
};
extern const char* const kBlockFullText;
extern const char* const kBlocksIntoMessagesText;
// "Cannot paste here: ..." naming the protocol in force where the paste
// would go and why what was copied does not fit it.
std::string OtherProtocolText(const TProtocol& target, const std::string& why);

// Inserts copies of the buffer's entries: one step "paste".
// Blocks go in once, after row Pos, in buffer order (or reversed); the
// count and the interval do not apply to them.
// A message goes in Times times, first into block Pos, then into the block
// Interval rows further on each time: at the end of the block, or with the
// Messages window active, after its current row (and after the copies
// already made there). A pass whose block is not there ends the paste.
// A count of 0 or less inserts nothing and sets Modified. Modified is set
// whenever something went in.
// What goes in is converted to the protocol in force where it lands
// (TProtocolConverter: a serverinfo among pasted blocks is rewritten to name
// it, so the blocks after the paste read on as before), or a saved demo
// would come back misframed. What does not fit that protocol (a model
// number above 255 or a coordinate beyond +-4096 in protocol 15, a message
// it lacks) is refused: blocks as a whole (OtherProtocol, nothing
// inserted); a message pass ends the paste there, as a pass past the end
// does. What is pasted into its own protocol goes in as it is, sharing its
// bytes with the copy. So does a pass that
// would grow its block past kMaxBlockBytes, which the reader refuses
// (BlockFull): a large count at interval 0 stops there. A count or
// interval that is not an integer throws EConvertError; passes made before
// stay (and are the step).
// refusedIn, when given, receives the protocol of the place refused, and
// why what does not fit it (the converter's words, "model 300 is above
// 255, the most protocol 15 holds").
TPasteResult DoPaste(TDemoDocument& doc, TUndoHistory& history, const TCopyBuffer& buffer, const TPasteOptions& options,
                     TProtocol* refusedIn = nullptr, std::string* why = nullptr);

// Delete with the Blocks window active: removes every selected row and sets
// Modified: one step "delete". Nothing happens without a current row
// (false); with a current row but nothing selected only Modified is set.
bool DeleteBlocks(TDemoDocument& doc, TUndoHistory& history);
// Delete with the Messages window active: removes message msg of block b
// and sets Modified. False when there is no such message.
bool DeleteMsg(TDemoDocument& doc, TUndoHistory& history, int b, int msg);
// Delete with the Models or Sounds window active: removes the row. The later
// rows move up, so their precache numbers drop by one; the messages that
// refer to them stay as they are. Modified is left as it is. False when the
// row is not there.
bool DeleteListRow(TDemoDocument& doc, TUndoHistory& history, TSideList list, int row);
