#include "document/history.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

constexpr size_t kMsgOverhead = 64;  // a standalone message's own fields
constexpr size_t kShareBytes = 16;   // what a shared block keeps beside it (its counts)

size_t MsgBytes(const TMsg& m) { return m.Data.size() + m.Caption.size() + kMsgOverhead; }

class TSetMsg : public TEditAction {
public:
    TSetMsg(size_t block, size_t msg, TMsg before, std::vector<uint8_t> data, std::string caption)
        : block_(block), msg_(msg), before_(std::move(before)), data_(std::move(data)), caption_(std::move(caption)) {}
    void Undo(TDemoDocument& doc, const TDocKey& key) override {
        doc.SetMsgData(key, block_, msg_, before_.Data, before_.Caption);
    }
    void Redo(TDemoDocument& doc, const TDocKey& key) override { doc.SetMsgData(key, block_, msg_, data_, caption_); }
    size_t Bytes() const override { return MsgBytes(before_) + data_.size() + caption_.size(); }

private:
    size_t block_, msg_;
    TMsg before_;
    std::vector<uint8_t> data_;
    std::string caption_;
};

// A message kept out of the document, packed into one allocation: which
// of its fields are not zero, the lengths of its bytes and caption (two
// bytes each when they fit), those fields, then its bytes, then its caption
// (an undo record of a Remove over a long demo holds one per message taken,
// and most messages are short and have no file offset, entity, origin or
// angles of their own).
class TPackedMsg {
public:
    bool Empty() const { return !p_; }
    void Pack(const TMsg& m) {
        THead h;
        h.DataLen = uint32_t(m.Data.size());
        h.CapLen = uint32_t(m.Caption.size());
        const bool has[4] = {m.FileOffset != 0, m.Entity != 0, !IsZero(m.Origin), !IsZero(m.Angles)};
        const bool shortLens = h.DataLen <= 0xFFFF && h.CapLen <= 0xFFFF;
        if (shortLens) h.Fields |= kShortLens;
        size_t n = shortLens ? 5 : 9;
        for (int k = 0; k < 4; ++k)
            if (has[k]) {
                h.Fields |= uint8_t(1u << k);
                n += kFieldBytes[k];
            }
        auto p = std::make_unique_for_overwrite<uint8_t[]>(n + m.Data.size() + m.Caption.size());
        uint8_t* at = p.get();
        auto put = [&](const void* v, size_t len) {
            if (len) std::memcpy(at, v, len);
            at += len;
        };
        put(&h.Fields, 1);
        if (shortLens) {
            const uint16_t lens[2] = {uint16_t(h.DataLen), uint16_t(h.CapLen)};
            put(lens, sizeof lens);
        } else {
            put(&h.DataLen, 4);
            put(&h.CapLen, 4);
        }
        if (has[0]) put(&m.FileOffset, kFieldBytes[0]);
        if (has[1]) put(&m.Entity, kFieldBytes[1]);
        if (has[2]) put(m.Origin.data(), kFieldBytes[2]);
        if (has[3]) put(m.Angles.data(), kFieldBytes[3]);
        put(m.Data.data(), m.Data.size());
        put(m.Caption.data(), m.Caption.size());
        p_ = std::move(p);
    }
    TMsg Unpack() const {
        const uint8_t* at = p_.get();
        THead h;
        auto get = [&](void* v, size_t len) {
            std::memcpy(v, at, len);
            at += len;
        };
        get(&h.Fields, 1);
        if (h.Fields & kShortLens) {
            uint16_t lens[2];
            get(lens, sizeof lens);
            h.DataLen = lens[0];
            h.CapLen = lens[1];
        } else {
            get(&h.DataLen, 4);
            get(&h.CapLen, 4);
        }
        TMsg m;
        if (h.Fields & 1u) get(&m.FileOffset, kFieldBytes[0]);
        if (h.Fields & 2u) get(&m.Entity, kFieldBytes[1]);
        if (h.Fields & 4u) get(m.Origin.data(), kFieldBytes[2]);
        if (h.Fields & 8u) get(m.Angles.data(), kFieldBytes[3]);
        m.Data.assign(at, at + h.DataLen);
        m.MsgType = m.Data.empty() ? 0 : m.Data[0];
        m.Caption.assign(reinterpret_cast<const char*>(at) + h.DataLen, h.CapLen);
        return m;
    }
    void Clear() { p_.reset(); }

private:
    struct THead {
        uint32_t DataLen = 0, CapLen = 0;
        uint8_t Fields = 0;  // bit k: field k (file offset, entity, origin, angles) follows
    };
    static constexpr uint8_t kShortLens = 16;
    static constexpr size_t kFieldBytes[4] = {sizeof(int32_t), sizeof(int32_t), sizeof(TVec3), sizeof(TVec3)};
    // Bit for bit: a -0 is kept as it is.
    static bool IsZero(const TVec3& v) {
        for (float f : v)
            if (std::bit_cast<uint32_t>(f) != 0) return false;
        return true;
    }
    std::unique_ptr<uint8_t[]> p_;
};

// Takes message at of block out (insert false) or puts msg back in, keeping
// the message packed while it is out of the document.
void MoveMsg(TDemoDocument& doc, const TDocKey& key, size_t block, size_t at, TPackedMsg& msg, bool insert) {
    if (insert) {
        doc.InsertMsgAt(key, block, at, msg.Unpack());
        msg.Clear();
        return;
    }
    TMsg m = doc.TakeMsg(key, block, at);
    try {
        msg.Pack(m);
    } catch (...) {
        doc.InsertMsgAt(key, block, at, m);  // out of memory: the message goes back
        throw;
    }
}

// A run of messages in (in_ true) or out, one after another: an effect
// over every block of a long demo keeps one small entry per message in one
// list, not an action of its own. While a message is in the document the
// record keeps nothing of it (taking it out again hands it back); the
// budget counts the message all the same, as the record holds it while it
// is out.
class TMsgsInOut : public TEditAction {
public:
    explicit TMsgsInOut(bool in) : in_(in) {}
    // A block and a message number an entry can name (no document holds
    // more blocks, no block more messages).
    static void CheckFits(size_t block, size_t at) {
        if (block > UINT32_MAX || at > UINT32_MAX) throw std::length_error("too many blocks or messages to undo");
    }
    bool In() const { return in_; }
    // Files one more change, already made in the document.
    void Add(size_t block, size_t at, const TMsg& msg) {
        // Everything that can fail first: neither list may be left a
        // message short.
        TPackedMsg packed;
        if (!in_) {
            packed.Pack(msg);
            msgs_.reserve(Grown(msgs_));
        }
        entries_.push_back({uint32_t(block), uint32_t(at)});
        if (!in_) msgs_.push_back(std::move(packed));
        bytes_ += MsgBytes(msg);
    }
    void Undo(TDemoDocument& doc, const TDocKey& key) override { Move(doc, key, !in_); }
    void Redo(TDemoDocument& doc, const TDocKey& key) override { Move(doc, key, in_); }
    size_t Bytes() const override { return bytes_; }

private:
    struct TEntry {
        uint32_t Block, At;
    };
    template <class T>
    static size_t Grown(const std::vector<T>& v) {
        return v.size() < v.capacity() ? v.capacity() : v.size() + v.size() / 2 + 16;
    }
    // Every message in (insert) or out, in the order that takes the run back
    // or replays it. The messages out of the document are kept in msgs_,
    // one for each entry (none while they are all in).
    void Move(TDemoDocument& doc, const TDocKey& key, bool insert) {
        if (!insert) msgs_.resize(entries_.size());
        const bool back = insert != in_;
        for (size_t j = 0; j < entries_.size(); ++j) {
            const size_t k = back ? entries_.size() - 1 - j : j;
            MoveMsg(doc, key, entries_[k].Block, entries_[k].At, msgs_[k], insert);
        }
        if (insert) {
            msgs_.clear();
            msgs_.shrink_to_fit();
        }
    }
    std::vector<TEntry> entries_;
    std::vector<TPackedMsg> msgs_;  // while the messages are out of the document
    size_t bytes_ = 0;
    bool in_;
};

class TSetAngles : public TEditAction {
public:
    TSetAngles(size_t block, const TVec3& before, const TVec3& after) : block_(block), before_(before), after_(after) {}
    void Undo(TDemoDocument& doc, const TDocKey& key) override { Set(doc, key, before_); }
    void Redo(TDemoDocument& doc, const TDocKey& key) override { Set(doc, key, after_); }
    size_t Bytes() const override { return sizeof *this; }

private:
    void Set(TDemoDocument& doc, const TDocKey& key, const TVec3& a) {
        doc.Block(key, block_).ViewAngles = a;
        doc.BlocksChanged(key, block_);
    }
    size_t block_;
    TVec3 before_, after_;
};

// Blocks in or out of the list; the rows out of the document are kept here.
class TBlocksInOut : public TEditAction {
public:
    TBlocksInOut(size_t at, size_t count, bool in) : at_(at), count_(count), in_(in) {}
    void Undo(TDemoDocument& doc, const TDocKey& key) override { Do(doc, key, !in_); }
    void Redo(TDemoDocument& doc, const TDocKey& key) override { Do(doc, key, in_); }
    size_t Bytes() const override { return bytes_; }
    void Keep(std::vector<TBlockRow> rows) {
        rows_ = std::move(rows);
        bytes_ = 0;
        // Each block counts in full, even one shared with the copy buffer
        // or another row (with the count the sharing keeps beside it).
        for (const auto& r : rows_)
            bytes_ += sizeof(TMessageBlock) + kShareBytes +
                      (r.Block->SharesFileBytes() ? 0 : size_t(r.Block->BlockSize())) + r.Block->MsgCount() * 40;
    }

private:
    void Do(TDemoDocument& doc, const TDocKey& key, bool insert) {
        if (insert) {
            doc.InsertBlocks(key, at_, std::move(rows_));
            rows_.clear();
        } else {
            Keep(doc.RemoveBlocks(key, at_, count_));
        }
    }
    size_t at_, count_;
    bool in_;
    std::vector<TBlockRow> rows_;
    size_t bytes_ = 0;
};

class TListRowInOut : public TEditAction {
public:
    TListRowInOut(TSideList list, size_t row, std::string text, bool in, bool editedBefore, size_t level)
        : list_(list), row_(row), text_(std::move(text)), in_(in), editedBefore_(editedBefore), level_(level) {}
    void Undo(TDemoDocument& doc, const TDocKey& key) override {
        Do(doc, key, !in_);
        doc.SetListsEdited(key, editedBefore_);
    }
    void Redo(TDemoDocument& doc, const TDocKey& key) override { Do(doc, key, in_); }
    size_t Bytes() const override { return text_.size() + kMsgOverhead; }

private:
    void Do(TDemoDocument& doc, const TDocKey& key, bool insert) {
        // The row goes back into the level it was in.
        if (insert) doc.InsertListRow(key, list_, row_, text_, level_);
        else doc.RemoveListRow(key, list_, row_);
    }
    TSideList list_;
    size_t row_;
    std::string text_;
    bool in_;
    bool editedBefore_;
    size_t level_;
};

}  // namespace

// ---- history

bool TUndoHistory::Undo(TDemoDocument& doc) {
    if (!CanUndo()) return false;
    TStep& s = steps_[--pos_];
    for (auto it = s.Actions.rbegin(); it != s.Actions.rend(); ++it) (*it)->Undo(doc, TDocKey());
    doc.SetModified(TDocKey(), long(pos_) == saved_ ? false : s.ModifiedBefore || saved_ < 0 || long(pos_) < saved_);
    Announce();
    return true;
}

bool TUndoHistory::Redo(TDemoDocument& doc) {
    if (!CanRedo()) return false;
    TStep& s = steps_[pos_++];
    for (auto& a : s.Actions) a->Redo(doc, TDocKey());
    doc.SetModified(TDocKey(), long(pos_) == saved_ ? false : s.ModifiedAfter || saved_ < 0 || long(pos_) < saved_);
    Announce();
    return true;
}

void TUndoHistory::MarkSaved(TDemoDocument& doc) {
    saved_ = long(pos_);
    doc.SetModified(TDocKey(), false);
    Announce();
}

void TUndoHistory::Clear() {
    steps_.clear();
    pos_ = 0;
    saved_ = 0;
    bytes_ = 0;
    Announce();
}

void TUndoHistory::ClearBlocks(TDemoDocument& doc) {
    doc.ClearBlocks(TDocKey());
    Clear();
}

const char* const kRollbackFailedText =
    "The command failed and its changes could not all be taken back; the undo history was cleared.";

void TUndoHistory::RollbackFailed(TDemoDocument& doc, const std::string& cause) {
    // No step can be replayed over a document in an unknown state, and the
    // file on disk is no longer what it shows.
    Clear();
    saved_ = -1;
    doc.SetModified(TDocKey(), true);
    rollbackFailure_ = std::string(kRollbackFailedText) + " (" + cause + ")";
    if (OnRollbackFailed) {
        try {
            OnRollbackFailed(rollbackFailure_);
        } catch (...) {
            // called from a destructor: a failing report cannot leave
        }
    }
}

void TUndoHistory::Push(TStep step) {
    // What was undone cannot be redone after a new change.
    for (size_t k = pos_; k < steps_.size(); ++k) bytes_ -= steps_[k].Bytes;
    steps_.resize(pos_);
    if (saved_ > long(pos_)) saved_ = -1;
    bytes_ += step.Bytes;
    steps_.push_back(std::move(step));
    ++pos_;
    // The oldest steps go first; the newest always stays.
    size_t drop = 0;
    while (bytes_ > budget_ && drop + 1 < steps_.size()) bytes_ -= steps_[drop++].Bytes;
    if (drop) {
        steps_.erase(steps_.begin(), steps_.begin() + std::ptrdiff_t(drop));
        pos_ -= drop;
        saved_ = saved_ >= long(drop) ? saved_ - long(drop) : -1;
    }
    Announce();
}

// ---- steps

TEditStep::TEditStep(TDemoDocument& doc, TUndoHistory& history, std::string name) : doc_(doc), history_(history) {
    step_.Name = std::move(name);
    step_.ModifiedBefore = doc.Modified();
}

TEditStep::~TEditStep() {
    if (done_) return;
    // Failed part-way: back to where the command started.
    try {
        for (auto it = step_.Actions.rbegin(); it != step_.Actions.rend(); ++it) (*it)->Undo(doc_, TDocKey());
    } catch (const std::exception& e) {
        history_.RollbackFailed(doc_, e.what());
        return;
    } catch (...) {
        history_.RollbackFailed(doc_, "unknown error");
        return;
    }
    doc_.SetModified(TDocKey(), step_.ModifiedBefore);
}

void TEditStep::Add(std::unique_ptr<TEditAction> action) {
    step_.Bytes += action->Bytes();
    step_.Actions.push_back(std::move(action));
}

void TEditStep::SetMsg(size_t block, size_t msg, std::span<const uint8_t> data, std::string_view caption) {
    TMsg before = doc_.Block(block).GetMsg(msg);
    std::vector<uint8_t> bytes(data.begin(), data.end());
    doc_.SetMsgData(TDocKey(), block, msg, bytes, caption);
    Add(std::make_unique<TSetMsg>(block, msg, std::move(before), std::move(bytes), std::string(caption)));
}

void TEditStep::InsertMsg(size_t block, size_t at, const TMsg& msg) {
    TMsgsInOut::CheckFits(block, at);
    doc_.InsertMsgAt(TDocKey(), block, at, msg);
    AddMsg(block, at, msg, true);
}

TMsg TEditStep::RemoveMsg(size_t block, size_t msg) {
    TMsgsInOut::CheckFits(block, msg);
    TMsg m = doc_.TakeMsg(TDocKey(), block, msg);
    AddMsg(block, msg, m, false);
    return m;
}

void TEditStep::AddMsg(size_t block, size_t at, const TMsg& msg, bool in) {
    // Messages in or out one after another join one record.
    auto* run = step_.Actions.empty() ? nullptr : dynamic_cast<TMsgsInOut*>(step_.Actions.back().get());
    if (!run || run->In() != in) {
        Add(std::make_unique<TMsgsInOut>(in));
        run = static_cast<TMsgsInOut*>(step_.Actions.back().get());
    }
    const size_t before = run->Bytes();
    run->Add(block, at, msg);
    step_.Bytes += run->Bytes() - before;
}

void TEditStep::SetViewAngles(size_t block, const TVec3& angles) {
    TMessageBlock& b = doc_.Block(TDocKey(), block);
    const TVec3 before = b.ViewAngles;
    b.ViewAngles = angles;
    doc_.BlocksChanged(TDocKey(), block);
    Add(std::make_unique<TSetAngles>(block, before, angles));
}

void TEditStep::InsertBlocks(size_t at, std::vector<TBlockRow> rows) {
    const size_t n = rows.size();
    doc_.InsertBlocks(TDocKey(), at, std::move(rows));
    Add(std::make_unique<TBlocksInOut>(at, n, true));
}

void TEditStep::RemoveBlocks(size_t first, size_t count) {
    auto a = std::make_unique<TBlocksInOut>(first, count, false);
    a->Keep(doc_.RemoveBlocks(TDocKey(), first, count));
    Add(std::move(a));
}

std::vector<TBlockRow> TEditStep::TakeBlocks(TDemoDocument& apart) {
    if (&apart == &doc_) throw std::invalid_argument("an edit step cannot take the blocks of its own document");
    return apart.TakeBlocks(TDocKey());
}

void TEditStep::InsertListRow(TSideList list, size_t at, std::string text) {
    const bool edited = doc_.ListsEdited();
    const size_t level = doc_.InsertListRow(TDocKey(), list, at, text);
    Add(std::make_unique<TListRowInOut>(list, at, std::move(text), true, edited, level));
}

void TEditStep::RemoveListRow(TSideList list, size_t row) {
    const bool edited = doc_.ListsEdited();
    std::string text(doc_.ListText(list, row));
    const size_t level = doc_.RemoveListRow(TDocKey(), list, row);
    Add(std::make_unique<TListRowInOut>(list, row, std::move(text), false, edited, level));
}

void TEditStep::Apply(std::unique_ptr<TEditAction> action) {
    action->Redo(doc_, TDocKey());
    Add(std::move(action));
}

void TEditStep::Commit() {
    if (done_) return;
    done_ = true;
    step_.ModifiedAfter = doc_.Modified();
    if (step_.Actions.empty()) return;
    // After a large change (one that keeps this much to undo), the few
    // blocks left unchanged in each of the file's chunks would keep them
    // all beside the changed blocks' copies.
    if (step_.Bytes >= kLargeStepBytes) doc_.ReleaseFileChunks(TDocKey());
    history_.Push(std::move(step_));
}
