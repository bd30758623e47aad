/*
 * Copies, cuts, pastes and deletes blocks and messages, with a buffer that holds what was copied.
 * A copied block is shared with the document until one side changes it, and a copied message is
 * kept with the protocol it was written in. Pasting converts the copies to the protocol in force
 * at the target and refuses what does not fit there. Changes to the document go through a
 * TEditStep, which has to be committed once they are made.
 */
#include "clipboard/copybuffer.h"

#include <utility>

#include "document/demofile.h"
#include "document/measure.h"
#include "document/numtext.h"
#include "tools/convert.h"

const char* const kCouldNotCopyText = "Could not copy message to clipboard";
const char* const kBlocksIntoMessagesText = "Cannot paste blocks into messages. Try clicking on the blocks listbox";

// The size is spelled out here while the code tests kMaxBlockBytes, so the two have to change
// together.
const char* const kBlockFullText =
    "The paste stopped where a block would have grown past 1 MiB, more than a demo's block can hold";

std::string OtherProtocolText(const TProtocol& target, const std::string& why) {
    return "Cannot paste here: what was copied does not fit this demo's protocol " + ProtocolText(target) +
           " at this point: " + why;
}

// An empty buffer returns early, so nobody is told of a change that did not happen. holdsMsg_
// keeps its old value and means nothing until something is added; DoPaste asks Empty() first for
// that reason.
void TCopyBuffer::ClearCopyBuffer() {
    if (entries_.empty()) return;
    entries_.clear();
    entries_.shrink_to_fit();
    msgs_.clear();
    Announce();
}

// Goes through AddBlocks, so that the two share one way of storing rows and announce once per
// call.
void TCopyBuffer::AddBlock(TBlockRow row) {
    std::vector<TBlockRow> rows;
    rows.push_back(std::move(row));
    AddBlocks(std::move(rows));
}

void TCopyBuffer::AddBlocks(std::vector<TBlockRow> rows) {
    if (rows.empty()) return;
    if (entries_.empty()) {
        entries_ = std::move(rows);  // the list itself, not a copy of it
    } else {
        entries_.reserve(entries_.size() + rows.size());
        for (TBlockRow& row : rows) entries_.push_back(std::move(row));
    }
    // The flag speaks for the buffer as a whole and follows the latest addition, so blocks and
    // messages are not meant to be mixed without clearing in between.
    holdsMsg_ = false;
    Announce();
}

void TCopyBuffer::AddMsg(TMsg msg, const TProtocol& proto) {
    // Room is made before entries_ grows: if memory ran out after that, an entry would point at a
    // message that is not there.
    msgs_.reserve(msgs_.size() + 1);
    TBlockRow row;
    // For a message the row has no block, and its Number is the index into msgs_ instead of a
    // block number. operator[] relies on this.
    row.Number = int32_t(msgs_.size());
    entries_.push_back(std::move(row));
    msgs_.push_back(TMsgPart{std::move(msg), proto});
    holdsMsg_ = true;
    Announce();
}

// The index is not checked, so it must be below Count(). A row with a block is a copied block, and
// one without leads to its message; the empty statics stand in for the half that an entry lacks.
TCopyEntry TCopyBuffer::operator[](size_t i) const {
    static const TBlockRow kNoRow;
    static const TMsg kNoMsg;
    static const TProtocol kNoProtocol;
    const TBlockRow& row = entries_[i];
    if (row.Block) return TCopyEntry{row.Caption(), row, kNoMsg, kNoProtocol};
    const TMsgPart& m = msgs_[size_t(row.Number)];
    return TCopyEntry{m.Msg.Caption, kNoRow, m.Msg, m.Protocol};
}

// Shares the block instead of cloning it, which keeps copying many blocks cheap. ConvertRow clones
// a shared block only when it has to change it.
TBlockRow CopyRow(const TBlockRow& row) { return TBlockRow{row.Number, row.Block.Share()}; }

namespace {

// The signs are tested before the casts, since -1 cast to size_t would be a huge index, and the
// block before its messages, since doc.Block needs a valid row.
bool HasMsg(const TDemoDocument& doc, int b, int msg) {
    return b >= 0 && size_t(b) < doc.BlockCount() && msg >= 0 && size_t(msg) < doc.Block(size_t(b)).MsgCount();
}

bool CanTakeBlocks(const TDemoDocument& doc) {
    const int cur = doc.Selection().Current();
    return cur >= 0 && size_t(cur) < doc.BlockCount() && doc.Selection().Count() > 0;
}

// Removes the selected rows, a run of adjacent rows at a time, from the
// last run up so that the rows still to go keep their indexes.
void RemoveSelectedRows(TDemoDocument& doc, TEditStep& step) {
    // Taken before the first removal, and expected in ascending order. Rows 2, 3 and 7 are removed
    // as one row at 7 and then two rows at 2; the other way round, row 7 would have moved to 5.
    const std::vector<int> rows = doc.Selection().Rows();
    size_t k = rows.size();
    while (k > 0) {
        size_t first = k - 1;
        while (first > 0 && rows[first - 1] + 1 == rows[first]) --first;
        step.RemoveBlocks(size_t(rows[first]), k - first);
        k = first;
    }
}

// A pasted block converted in place to the protocol conv writes; false
// (why says which message and why) when a message does not fit. A block
// that needs no change is left as it is, still shared with the copy.
bool ConvertRow(TOwnedBlock& row, TProtocolConverter& conv, std::string& why) {
    // Read before the walk, because the block is to be marked with the protocol in force at its
    // start, not with the one after its messages.
    const TProtocol outAtStart = conv.OutProtocol();
    struct TChangeAt {
        size_t Index;
        bool Drop;
        std::vector<uint8_t> Data;
    };
    std::vector<TChangeAt> changes;
    std::vector<uint8_t> out;
    bool ok = true;
    // Read through a const reference, because access through the non-const row clones a shared
    // block.
    const TMessageBlock& seen = *std::as_const(row);
    const auto bytes = seen.Bytes();
    // (the messages are walked where they lie: a copy that was never looked
    // at stays unexpanded unless it changes)
    seen.ForEachMsgIn([&](size_t i, int type, size_t offset, size_t len, const TProtocol& proto) {
        // After a refusal the rest of the walk does nothing, so why keeps the first reason.
        if (!ok) return;
        out.clear();
        // Set for each message, as the protocol can change within a block.
        conv.SetInProtocol(proto);
        switch (conv.Msg(bytes.subspan(offset, len), out)) {
        case TProtocolConverter::TOutcome::Same: break;
        case TProtocolConverter::TOutcome::Rewritten: changes.push_back({i, false, out}); break;
        case TProtocolConverter::TOutcome::Dropped: changes.push_back({i, true, {}}); break;
        case TProtocolConverter::TOutcome::Refused:
            ok = false;
            why = "message " + std::to_string(i) + " (" + MsgName(proto, type) + "): " + conv.Why();
            break;
        }
    });
    if (!ok) return false;
    // A block with no changed message still has to be marked when it was stored under another
    // protocol.
    if (!changes.empty() || !(seen.Protocol == outAtStart)) {
        // Only now the row's own block (a clone while it is shared).
        TMessageBlock& block = *row;
        // From the last change to the first, so that a removal does not shift the indexes still to
        // come: with message 1 dropped and message 4 rewritten, going forward would find message 4
        // at index 3.
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
            if (it->Drop) {
                block.RemoveMsg(it->Index);
            } else {
                // The caption is copied out first, as it belongs to the message whose data is
                // about to be replaced, and is then put back unchanged.
                const std::string caption(block.Caption(it->Index));
                block.SetMsgData(it->Index, it->Data, caption);
            }
        }
        block.Protocol = outAtStart;
    }
    // Measured after the conversion, since rewritten messages can be longer. By now the row may
    // already be changed, so on false the caller has to discard it.
    const TMessageBlock& done = *std::as_const(row);
    if (uint32_t(done.BlockSize()) > kMaxBlockBytes) {
        why = BlockTooLongText(size_t(done.BlockSize()));
        return false;
    }
    return true;
}

// The text of a message that protocol there has no room for.
std::string LackedText(const TProtocol& there, int code) {
    // The name is looked up under kProtocolFitz, because the protocol there does not have the
    // message.
    return "protocol " + ProtocolText(there) + " has no " + MsgName(TProtocol{kProtocolFitz}, code) + " message";
}

// The protocol in force after the last message of block row.
TProtocol ProtocolAfter(const TDemoDocument& doc, size_t row) {
    const TMessageBlock& b = doc.Block(row);
    // The index one past the last message gives the protocol that holds after all of them.
    return b.ProtocolAt(b.MsgCount());
}

}  // namespace

size_t CopyBlocks(const TDemoDocument& doc, TCopyBuffer& buffer) {
    // Cleared before the check, so a copy with nothing selected leaves the buffer empty and not
    // with its earlier contents.
    buffer.ClearCopyBuffer();
    if (!CanTakeBlocks(doc)) return 0;
    std::vector<TBlockRow> rows;
    for (int r : doc.Selection().Rows())
        if (size_t(r) < doc.BlockCount()) rows.push_back(CopyRow(doc.Row(size_t(r))));
    buffer.AddBlocks(std::move(rows));
    return buffer.Count();
}

bool CopyMsg(const TDemoDocument& doc, TCopyBuffer& buffer, int b, int msg) {
    buffer.ClearCopyBuffer();
    if (!HasMsg(doc, b, msg)) return false;
    const TMessageBlock& block = doc.Block(size_t(b));
    // The protocol at this very message is stored with it, because the bytes can be read only
    // under that one and a paste converts from it.
    buffer.AddMsg(block.GetMsg(size_t(msg)), block.ProtocolAt(size_t(msg)));
    return true;
}

bool CutBlocks(TDemoDocument& doc, TUndoHistory& history, TCopyBuffer& buffer) {
    // The buffer takes copies and the history the rows themselves, so that
    // Undo brings back exactly what went.
    if (CopyBlocks(doc, buffer) == 0) return false;
    TEditStep step(doc, history, "cut");
    RemoveSelectedRows(doc, step);
    step.SetModified();
    step.Commit();
    return true;
}

bool CutMsg(TDemoDocument& doc, TUndoHistory& history, TCopyBuffer& buffer, int b, int msg) {
    buffer.ClearCopyBuffer();
    if (!HasMsg(doc, b, msg)) return false;
    // Read before the removal, after which the index belongs to the next message or to none.
    const TProtocol proto = doc.Block(size_t(b)).ProtocolAt(size_t(msg));
    TEditStep step(doc, history, "cut");
    TMsg m = step.RemoveMsg(size_t(b), size_t(msg));
    step.SetModified();
    step.Commit();
    buffer.AddMsg(std::move(m), proto);
    return true;
}

// On OtherProtocol, refusedIn and why, where given, receive the target's protocol and the reason;
// both may be null. Blocks go in all together or not at all, whereas a message repeated over
// several blocks can stop part of the way.
TPasteResult DoPaste(TDemoDocument& doc, TUndoHistory& history, const TCopyBuffer& buffer, const TPasteOptions& options,
                     TProtocol* refusedIn, std::string* why) {
    if (buffer.Empty()) return TPasteResult::Nothing;
    int pos = options.Pos;
    int times = StrToInt(options.Times);
    TEditStep step(doc, history, "paste");
    // A count of zero or less inserts nothing, but still marks the document modified and reports
    // Pasted.
    if (times <= 0) {
        step.SetModified();
        step.Commit();
        return TPasteResult::Pasted;
    }
    if (!buffer.CopyHoldsMsg()) {
        if (options.Target != TPasteTarget::Blocks) return TPasteResult::BlocksIntoMessages;
        if (pos < 0 || size_t(pos) >= doc.BlockCount()) return TPasteResult::Nothing;
        std::vector<TBlockRow> rows;
        rows.reserve(buffer.Count());
        for (size_t k = 0; k < buffer.Count(); ++k)
            rows.push_back(CopyRow(buffer[options.Reverse ? buffer.Count() - 1 - k : k].Row));
        const TProtocol there = ProtocolAfter(doc, size_t(pos));
        // One converter serves all the rows in their pasted order. Every row is converted before
        // any is inserted, so a refusal leaves the document as it was, and the buffer keeps its
        // own blocks.
        TProtocolConverter conv(there, there, there);
        for (size_t k = 0; k < rows.size(); ++k) {
            std::string reason;
            if (!ConvertRow(rows[k].Block, conv, reason)) {
                if (refusedIn) *refusedIn = there;
                // Counted from 1 in the pasted order, so with Reverse block 1 is the last one
                // copied.
                if (why) *why = "block " + std::to_string(k + 1) + " of " + std::to_string(rows.size()) + ": " + reason;
                return TPasteResult::OtherProtocol;
            }
        }
        step.InsertBlocks(size_t(pos) + 1, std::move(rows));
        step.SetModified();
        step.Commit();
        return TPasteResult::Pasted;
    }
    // A message, pass by pass. With the Messages window active the copies
    // follow its current row in the block it shows.
    const TCopyEntry entry = buffer[0];
    const TMsg& copied = entry.Msg;
    TMsg msg = copied;  // converted to the protocol of the block it goes into
    int anchorBlock = -1, anchor = -1;
    if (options.Target == TPasteTarget::Msgs && HasMsg(doc, options.MsgBlock, options.MsgRow)) {
        anchorBlock = options.MsgBlock;
        anchor = options.MsgRow;
    }
    bool pasted = false;
    bool refused = false, full = false;
    int checked = -1;  // the block whose protocol was checked last
    try {
        while (times > 0) {
            if (pos < 0 || size_t(pos) >= doc.BlockCount()) break;
            size_t at = doc.Block(size_t(pos)).MsgCount();
            // Elsewhere a copy goes to the block's end. In the shown block it goes right after the
            // current row, and the anchor moves along: with the anchor at 2 and an interval of 0,
            // the copies land at 3, 4, 5 and so on, in order.
            if (pos == anchorBlock) at = size_t(anchor + 1);
            // A message that passes leaves the protocol as it was, so one
            // check serves every pass into the same block.
            if (pos != checked) {
                const TProtocol there = doc.Block(size_t(pos)).ProtocolAt(at);
                TProtocolConverter conv(there, entry.Protocol, there);
                std::vector<uint8_t> out;
                const auto outcome = conv.Msg(copied.Data, out);
                // A dropped message counts as a refusal here: there is nothing else in the paste
                // that could go in instead.
                if (outcome == TProtocolConverter::TOutcome::Refused ||
                    outcome == TProtocolConverter::TOutcome::Dropped) {
                    refused = true;
                    if (refusedIn) *refusedIn = there;
                    if (why)
                        *why = outcome == TProtocolConverter::TOutcome::Dropped ? LackedText(there, copied.MsgType)
                                                                                : conv.Why();
                    break;
                }
                // The outcome Same comes here too, so this relies on conv.Msg filling out even
                // then. The type is read again from the first byte, as a conversion may have
                // changed it.
                msg.Data = std::move(out);
                msg.MsgType = msg.Data[0];
                checked = pos;
            }
            // Tested before the insertion; a block of exactly kMaxBlockBytes is still allowed.
            if (size_t(doc.Block(size_t(pos)).BlockSize()) + msg.Data.size() > kMaxBlockBytes) {
                full = true;
                break;
            }
            if (pos == anchorBlock) ++anchor;
            step.InsertMsg(size_t(pos), at, msg);
            pasted = true;
            // From block 10 an interval of 5 and a count of 3 give blocks 10, 15 and 20. A
            // negative interval goes up the list, and the range check at the top of the loop ends
            // the run at either end.
            pos += StrToInt(options.Interval);
            --times;
        }
    } catch (...) {
        // The passes made stay.
        if (pasted) step.SetModified();
        step.Commit();
        throw;
    }
    if (pasted) {
        step.SetModified();
        step.Commit();
    }
    // Reported even if earlier passes went in; those are committed by now and stay in the
    // document.
    if (refused) return TPasteResult::OtherProtocol;
    if (full) return TPasteResult::BlockFull;
    return pasted ? TPasteResult::Pasted : TPasteResult::Nothing;
}

// Works like CutBlocks but leaves the copy buffer alone, so what was copied earlier can still be
// pasted.
bool DeleteBlocks(TDemoDocument& doc, TUndoHistory& history) {
    const int cur = doc.Selection().Current();
    if (cur < 0 || size_t(cur) >= doc.BlockCount()) return false;
    TEditStep step(doc, history, "delete");
    step.SetModified();
    RemoveSelectedRows(doc, step);
    step.Commit();
    return true;
}

bool DeleteMsg(TDemoDocument& doc, TUndoHistory& history, int b, int msg) {
    if (!HasMsg(doc, b, msg)) return false;
    TEditStep step(doc, history, "delete");
    step.SetModified();
    step.RemoveMsg(size_t(b), size_t(msg));
    step.Commit();
    return true;
}

bool DeleteListRow(TDemoDocument& doc, TUndoHistory& history, TSideList list, int row) {
    // The sign is tested before the cast, so a list without a current row, given as -1, is turned
    // away.
    if (row < 0 || size_t(row) >= doc.ListCount(list)) return false;
    TEditStep step(doc, history, "delete");
    step.RemoveListRow(list, size_t(row));
    step.Commit();
    return true;
}
