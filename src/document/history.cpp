#include "document/history.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

constexpr size_t kMsgOverhead = 64;  // a standalone message's own fields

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

// A message kept out of the document, packed: its fields and one buffer
// holding its bytes and then its caption (an undo record of a Remove over
// a long demo holds one per message taken).
class TPackedMsg {
public:
    bool Empty() const { return !bytes_; }
    void Pack(const TMsg& m) {
        auto bytes = std::make_unique<uint8_t[]>(m.Data.size() + m.Caption.size());
        std::copy(m.Data.begin(), m.Data.end(), bytes.get());
        std::copy(m.Caption.begin(), m.Caption.end(), bytes.get() + m.Data.size());
        bytes_ = std::move(bytes);
        dataLen_ = uint32_t(m.Data.size());
        capLen_ = uint32_t(m.Caption.size());
        fileOffset_ = m.FileOffset;
        entity_ = m.Entity;
        origin_ = m.Origin;
        angles_ = m.Angles;
    }
    TMsg Unpack() const {
        TMsg m;
        m.Data.assign(bytes_.get(), bytes_.get() + dataLen_);
        m.MsgType = m.Data.empty() ? 0 : m.Data[0];
        m.Caption.assign(reinterpret_cast<const char*>(bytes_.get()) + dataLen_, capLen_);
        m.FileOffset = fileOffset_;
        m.Entity = entity_;
        m.Origin = origin_;
        m.Angles = angles_;
        return m;
    }
    void Clear() { bytes_.reset(); }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    uint32_t dataLen_ = 0, capLen_ = 0;
    int32_t fileOffset_ = 0, entity_ = 0;
    TVec3 origin_{}, angles_{};
};

// A message in or out of a block: inserted when in_ is true. While the
// message is in the document the record keeps nothing of it (taking it out
// again hands it back), so that an effect adding a message to every block
// of a long demo keeps only a small record per block; the budget counts the
// message all the same, as the record holds it while it is out.
class TMsgInOut : public TEditAction {
public:
    TMsgInOut(size_t block, size_t at, const TMsg& msg, bool in)
        : block_(block), at_(at), bytes_(MsgBytes(msg)), in_(in) {
        if (!in) msg_.Pack(msg);
    }
    void Undo(TDemoDocument& doc, const TDocKey& key) override { Do(doc, key, !in_); }
    void Redo(TDemoDocument& doc, const TDocKey& key) override { Do(doc, key, in_); }
    size_t Bytes() const override { return bytes_; }

private:
    void Do(TDemoDocument& doc, const TDocKey& key, bool insert) {
        if (insert) {
            doc.InsertMsgAt(key, block_, at_, msg_.Unpack());
            msg_.Clear();
        } else {
            TMsg m = doc.TakeMsg(key, block_, at_);
            try {
                msg_.Pack(m);
            } catch (...) {
                doc.InsertMsgAt(key, block_, at_, m);  // out of memory: the message goes back
                throw;
            }
        }
    }
    size_t block_, at_;
    TPackedMsg msg_;  // the message while it is out of the document
    size_t bytes_;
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
        for (const auto& r : rows_)
            bytes_ += sizeof(TMessageBlock) + (r.Block->SharesFileBytes() ? 0 : size_t(r.Block->BlockSize())) +
                      r.Block->MsgCount() * 40;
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
    TListRowInOut(TSideList list, size_t row, std::string text, bool in, bool editedBefore)
        : list_(list), row_(row), text_(std::move(text)), in_(in), editedBefore_(editedBefore) {}
    void Undo(TDemoDocument& doc, const TDocKey& key) override {
        Do(doc, key, !in_);
        doc.SetListsEdited(key, editedBefore_);
    }
    void Redo(TDemoDocument& doc, const TDocKey& key) override { Do(doc, key, in_); }
    size_t Bytes() const override { return text_.size() + kMsgOverhead; }

private:
    void Do(TDemoDocument& doc, const TDocKey& key, bool insert) {
        if (insert) doc.InsertListRow(key, list_, row_, text_);
        else doc.RemoveListRow(key, list_, row_);
    }
    TSideList list_;
    size_t row_;
    std::string text_;
    bool in_;
    bool editedBefore_;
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
    doc_.InsertMsgAt(TDocKey(), block, at, msg);
    Add(std::make_unique<TMsgInOut>(block, at, msg, true));
}

TMsg TEditStep::RemoveMsg(size_t block, size_t msg) {
    TMsg m = doc_.TakeMsg(TDocKey(), block, msg);
    Add(std::make_unique<TMsgInOut>(block, msg, m, false));
    return m;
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
    doc_.InsertListRow(TDocKey(), list, at, text);
    Add(std::make_unique<TListRowInOut>(list, at, std::move(text), true, edited));
}

void TEditStep::RemoveListRow(TSideList list, size_t row) {
    const bool edited = doc_.ListsEdited();
    std::string text(doc_.ListText(list, row));
    doc_.RemoveListRow(TDocKey(), list, row);
    Add(std::make_unique<TListRowInOut>(list, row, std::move(text), false, edited));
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
    history_.Push(std::move(step_));
}
