#include "clipboard/copybuffer.h"

#include <utility>

#include "document/demofile.h"
#include "document/measure.h"
#include "document/numtext.h"

const char* const kCouldNotCopyText = "Could not copy message to clipboard";
const char* const kBlocksIntoMessagesText = "Cannot paste blocks into messages. Try clicking on the blocks listbox";

const char* const kBlockFullText =
    "The paste stopped where a block would have grown past 1 MiB, more than a demo's block can hold";

std::string OtherProtocolText(const TProtocol& target) {
    return "Cannot paste here: what was copied was recorded in another protocol and would not read back as it was "
           "in this demo's protocol " +
           ProtocolText(target) + " at this point";
}

void TCopyBuffer::AddBlock(TBlockRow row) {
    TCopyEntry e;
    e.Caption = row.Caption();
    e.Row = std::move(row);
    entries_.push_back(std::move(e));
    CopyHoldsMsg = false;
}

void TCopyBuffer::AddMsg(TMsg msg) {
    TCopyEntry e;
    e.Caption = msg.Caption;
    e.Msg = std::move(msg);
    entries_.push_back(std::move(e));
    CopyHoldsMsg = true;
}

TBlockRow CopyRow(const TBlockRow& row) { return TBlockRow{row.Number, row.Block->Clone()}; }

namespace {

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
    const std::vector<int> rows = doc.Selection().Rows();
    size_t k = rows.size();
    while (k > 0) {
        size_t first = k - 1;
        while (first > 0 && rows[first - 1] + 1 == rows[first]) --first;
        step.RemoveBlocks(size_t(rows[first]), k - first);
        k = first;
    }
}

// Whether a message read in proto is the same message again; proto
// becomes the protocol after it (a serverinfo names the next one).
bool ReadsBack(std::span<const uint8_t> data, TProtocol& proto) {
    if (data.empty()) return false;
    const TMeasure m = MeasureMsg(proto, data.data(), data.size());
    if (m.Status != TMeasureStatus::Ok || m.Len != data.size()) return false;
    if (data[0] == mcServerInfo) {
        TProtocol next;
        if (ServerInfoProtocol(data.data(), data.size(), next)) proto = next;
    }
    return true;
}

// (The messages are walked where they lie: a copy that was never looked at
// stays unexpanded.)
bool ReadsBack(const TMessageBlock& block, TProtocol& proto) {
    bool ok = true;
    const auto bytes = block.Bytes();
    block.ForEachMsg([&](int, size_t offset, size_t len) {
        if (ok) ok = ReadsBack(bytes.subspan(offset, len), proto);
    });
    return ok;
}

// The protocol in force after the last message of block row.
TProtocol ProtocolAfter(const TDemoDocument& doc, size_t row) {
    const TMessageBlock& b = doc.Block(row);
    return b.ProtocolAt(b.MsgCount());
}

}  // namespace

size_t CopyBlocks(const TDemoDocument& doc, TCopyBuffer& buffer) {
    buffer.ClearCopyBuffer();
    if (!CanTakeBlocks(doc)) return 0;
    for (int r : doc.Selection().Rows())
        if (size_t(r) < doc.BlockCount()) buffer.AddBlock(CopyRow(doc.Row(size_t(r))));
    return buffer.Count();
}

bool CopyMsg(const TDemoDocument& doc, TCopyBuffer& buffer, int b, int msg) {
    buffer.ClearCopyBuffer();
    if (!HasMsg(doc, b, msg)) return false;
    buffer.AddMsg(doc.Block(size_t(b)).GetMsg(size_t(msg)));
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
    TEditStep step(doc, history, "cut");
    TMsg m = step.RemoveMsg(size_t(b), size_t(msg));
    step.SetModified();
    step.Commit();
    buffer.AddMsg(std::move(m));
    return true;
}

TPasteResult DoPaste(TDemoDocument& doc, TUndoHistory& history, const TCopyBuffer& buffer,
                     const TPasteOptions& options, TProtocol* refusedIn) {
    if (buffer.Empty()) return TPasteResult::Nothing;
    int pos = options.Pos;
    int times = StrToInt(options.Times);
    TEditStep step(doc, history, "paste");
    if (times <= 0) {
        step.SetModified();
        step.Commit();
        return TPasteResult::Pasted;
    }
    if (!buffer.CopyHoldsMsg) {
        if (options.Target != TPasteTarget::Blocks) return TPasteResult::BlocksIntoMessages;
        if (pos < 0 || size_t(pos) >= doc.BlockCount()) return TPasteResult::Nothing;
        std::vector<TBlockRow> rows;
        rows.reserve(buffer.Count());
        for (size_t k = 0; k < buffer.Count(); ++k)
            rows.push_back(CopyRow(buffer[options.Reverse ? buffer.Count() - 1 - k : k].Row));
        const TProtocol there = ProtocolAfter(doc, size_t(pos));
        TProtocol proto = there;
        bool fits = true;
        for (const TBlockRow& r : rows)
            if (fits && !ReadsBack(*r.Block, proto)) fits = false;
        // the blocks after the paste are read on in the protocol it leaves
        if (!(proto == there) && size_t(pos) + 1 < doc.BlockCount()) fits = false;
        if (!fits) {
            if (refusedIn) *refusedIn = there;
            return TPasteResult::OtherProtocol;
        }
        step.InsertBlocks(size_t(pos) + 1, std::move(rows));
        step.SetModified();
        step.Commit();
        return TPasteResult::Pasted;
    }
    // A message, pass by pass. With the Messages window active the copies
    // follow its current row in the block it shows.
    const TMsg& msg = buffer[0].Msg;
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
            if (pos == anchorBlock) at = size_t(anchor + 1);
            // A message that passes leaves the protocol as it was, so one
            // check serves every pass into the same block.
            if (pos != checked) {
                const TProtocol there = doc.Block(size_t(pos)).ProtocolAt(at);
                TProtocol proto = there;
                if (!ReadsBack(msg.Data, proto) || !(proto == there)) {
                    refused = true;
                    if (refusedIn) *refusedIn = there;
                    break;
                }
                checked = pos;
            }
            if (size_t(doc.Block(size_t(pos)).BlockSize()) + msg.Data.size() > kMaxBlockBytes) {
                full = true;
                break;
            }
            if (pos == anchorBlock) ++anchor;
            step.InsertMsg(size_t(pos), at, msg);
            pasted = true;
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
    if (refused) return TPasteResult::OtherProtocol;
    if (full) return TPasteResult::BlockFull;
    return pasted ? TPasteResult::Pasted : TPasteResult::Nothing;
}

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
    if (row < 0 || size_t(row) >= doc.ListCount(list)) return false;
    TEditStep step(doc, history, "delete");
    step.RemoveListRow(list, size_t(row));
    step.Commit();
    return true;
}
