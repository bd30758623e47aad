#pragma once
// One recorded frame and its messages.
//
// A real demo holds fifty messages a block, nearly all entity updates of a
// few bytes, so the representation is lean: a block keeps the bytes of its
// messages in one buffer and a small record per message; captions are kept
// once per document and shared by every message that shows the same text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/loadlog.h"
#include "document/measure.h"
#include "document/msgcode.h"
#include "document/protocol.h"
#include "document/vec.h"

// A message on its own, outside any block: what copies, inserts and the
// undo history hold. MsgLen is the length of Data, type byte included.
struct TMsg {
    int32_t MsgType = 0;
    std::string Caption;
    std::vector<uint8_t> Data;
    int32_t FileOffset = 0;
    TVec3 Origin{};
    TVec3 Angles{};
    int32_t Entity = 0;

    int32_t MsgLen() const { return int32_t(Data.size()); }
};

// The captions of a document, each text kept once. Texts live in an arena
// that grows and is released with the pool; ids are stable.
class TCaptionPool {
public:
    TCaptionPool();
    TCaptionPool(const TCaptionPool&) = delete;
    TCaptionPool& operator=(const TCaptionPool&) = delete;

    uint32_t Intern(std::string_view text);
    // Keeps a text that will not come again (a block's time): no lookup.
    uint32_t Add(std::string_view text);
    std::string_view Text(uint32_t id) const { return id < texts_.size() ? texts_[id] : std::string_view(); }
    size_t Count() const { return texts_.size(); }

private:
    std::pmr::monotonic_buffer_resource arena_;
    std::vector<std::string_view> texts_;
    std::unordered_map<std::string_view, uint32_t> index_;
};

// What an expanded block keeps per message (its caption id is kept apart).
// The message's bytes start at Pos in the block's buffer and run to the
// next message's Pos; its type is its first byte. Angles are kept in
// 65536ths of a turn (exact for byte and short angles).
struct TMsgRecord {
    uint32_t Pos = 0;
    int32_t FileOffset = 0;
    int32_t Entity = 0;
    TVec3 Origin{};
    std::array<uint16_t, 3> Angles{};
};

// What the reader noted of a loaded block's messages as it measured them,
// so that a walk looking for a few rare kinds passes over most blocks
// without measuring their messages again: the codes below 64 the block
// holds (bit k for code k), how many time messages it holds (up to 255)
// and the value of the first. A message appended to the block and taken
// off again unexpanded keeps them; every other change drops them.
struct TBlockNotes {
    uint64_t Codes = 0;
    float FirstTime = 0;
    uint8_t Times = 0;

    bool Holds(int code) const { return code >= 0 && code < 64 && ((Codes >> code) & 1u); }
    // Counts message code in, whose value is time for a time message.
    void Note(int code, float time) {
        if (code >= 0 && code < 64) Codes |= uint64_t(1) << code;
        if (code != mcTime || Times == 255) return;
        if (Times++ == 0) FirstTime = time;
    }
};

uint16_t AngleToTurn(float degrees);
float TurnToAngle(uint16_t turn);

// What the blocks of one load (or one document) have in common: the
// captions they share and the state their load noted.
struct TBlockOrigin {
    std::shared_ptr<TCaptionPool> Pool;
    std::shared_ptr<const TLoadLog> Log;
};

// One recorded frame. Its messages are kept in file order and BlockSize is
// always the total of their lengths: the buffer holds exactly their bytes.
//
// A loaded block points into the chunk of the file it was read from and
// knows only how many messages it holds; where each message starts, its
// caption and its derived fields are worked out from the bytes the first
// time they are asked for (the block "expands"), from the state its load
// noted for it. Most blocks of a large demo are never looked at one by one.
// The bytes are copied out of the chunk on the first change.
class TMessageBlock {
public:
    explicit TMessageBlock(std::shared_ptr<TCaptionPool> pool);
    // A block of a load whose blocks all share origin (its pool is set).
    explicit TMessageBlock(std::shared_ptr<const TBlockOrigin> origin);
    ~TMessageBlock();
    TMessageBlock(const TMessageBlock&) = delete;
    TMessageBlock& operator=(const TMessageBlock&) = delete;

    TVec3 ViewAngles{};
    TVec3 CameraOrigin{};   // origin of the view entity in this block's last update of it
    float Time = 0;         // the value of the block's time message
    std::string PrintText;  // printable text of the block's print messages
    TProtocol Protocol;     // the protocol in force at the block's start

    int32_t BlockSize() const { return int32_t(size_); }
    size_t MsgCount() const { return count_; }

    int32_t MsgType(size_t i) const { return data_[Rec(i).Pos]; }
    int32_t MsgLen(size_t i) const { return int32_t(End(i) - Rec(i).Pos); }
    std::span<const uint8_t> Data(size_t i) const {
        const uint32_t p = Rec(i).Pos;
        return {data_ + p, End(i) - p};
    }
    std::string_view Caption(size_t i) const { return origin_->Pool->Text(Expand().Caps[i]); }
    int32_t FileOffset(size_t i) const { return Rec(i).FileOffset; }
    int32_t Entity(size_t i) const { return Rec(i).Entity; }
    const TVec3& Origin(size_t i) const { return Rec(i).Origin; }
    TVec3 Angles(size_t i) const;
    // The protocol message i was read in: the block's, or that of a
    // serverinfo before it in the block.
    TProtocol ProtocolAt(size_t i) const;
    // The whole block's message bytes.
    std::span<const uint8_t> Bytes() const { return {data_, size_}; }
    // Calls fn(type, offset, length) for each message in order, without
    // expanding the block.
    template <class Fn>
    void ForEachMsg(Fn fn) const;
    // The same with each message's index and the protocol it is read in:
    // fn(index, type, offset, length, protocol).
    template <class Fn>
    void ForEachMsgIn(Fn fn) const;

    // A standalone copy of message i.
    TMsg GetMsg(size_t i) const;
    // Appends a message; BlockSize grows by its length.
    void InsertMsg(const TMsg& msg) { InsertMsgAt(MsgCount(), msg); }
    // Inserts at index (0..MsgCount()); throws EListError beyond.
    void InsertMsgAt(size_t index, const TMsg& msg);
    // Unlinks and hands back the message.
    TMsg TakeMsg(size_t index);
    void RemoveMsg(size_t index) { TakeMsg(index); }
    // Replaces message i's bytes and caption; the other fields stay.
    void SetMsgData(size_t index, std::span<const uint8_t> data, std::string_view caption);
    // Changes bytes of message i in place (same length).
    uint8_t* MutableData(size_t i);
    // The whole buffer for changes in place that keep every message's
    // length and type (the block copies its bytes out of the file chunk).
    uint8_t* MutableBytes();

    // A copy sharing this block's captions (and file chunk, until either
    // changes).
    std::unique_ptr<TMessageBlock> Clone() const;
    std::shared_ptr<TMessageBlock> CloneShared() const;
    const std::shared_ptr<TCaptionPool>& Pool() const { return origin_->Pool; }
    bool Expanded() const { return bool(x_); }
    // True while the block still points into the file it was read from.
    bool SharesFileBytes() const { return bool(keep_); }
    // The file chunk the bytes are in (null once they are the block's own)
    // and how many hold it.
    const void* FileChunk() const { return keep_.get(); }
    long FileChunkUsers() const { return keep_.use_count(); }
    // Copies the bytes out of the file chunk: the same bytes, nothing else
    // changes (what the reader noted stays), so that a chunk that only a few
    // blocks still point into can go.
    void LeaveFileBytes();

    // Used by the reader: the block's bytes (a view into a chunk kept alive
    // by keep, or a buffer of its own), where it stood in the file, its
    // message count and what its load noted for it.
    void SetLoaded(const uint8_t* data, size_t size, std::shared_ptr<const uint8_t[]> keep, std::vector<uint8_t> own,
                   int64_t fileBase, size_t msgCount, const std::shared_ptr<const TLoadLog>& log,
                   const TBlockStart& start);
    // Where the loaded block's clientdata messages start, so that saving
    // needs no walk through the block (up to two; more are walked).
    void NoteClientData(uint32_t offset) {
        if (cdCount_ < 2) cd_[cdCount_] = offset;
        if (cdCount_ < 3) ++cdCount_;
    }
    // Calls fn(offset, length) for each clientdata message.
    template <class Fn>
    void ForEachClientData(Fn fn) const;
    // What the reader noted of the messages; null for a block the reader
    // did not make, and from the block's first change on.
    const TBlockNotes* Notes() const { return notesValid_ ? &notes_ : nullptr; }
    // Asks the processor to fetch what Notes reads, for a walk that will
    // come to this block soon.
    void PrefetchNotes() const {
#if defined(__GNUC__)
        __builtin_prefetch(&notes_);
        __builtin_prefetch(&notesValid_);
#endif
    }
    void SetNotes(const TBlockNotes& notes) {
        notes_ = notes;
        notesValid_ = true;
    }

    // What expansion works from.
    const std::shared_ptr<const TLoadLog>& LoadLog() const { return origin_->Log; }
    const TBlockStart& Start() const { return start_; }
    int64_t FileBase() const { return fileBase_; }

private:
    struct TExpanded {
        std::vector<TMsgRecord> Recs;
        std::vector<uint32_t> Caps;
        // The serverinfo messages that name a protocol, by index in order:
        // where the protocol changes inside the block. Stale after a change
        // in place to a serverinfo's bytes; worked out again when asked.
        std::vector<std::pair<uint32_t, TProtocol>> Protos;
        bool ProtosStale = true;
    };
    // A message appended to the block while it was not expanded: its bytes
    // are the buffer's end from Pos on; the fields the bytes do not give
    // are kept here until the block expands.
    struct TAppended {
        uint32_t Pos = 0;
        uint32_t Cap = 0;
        int32_t FileOffset = 0;
        int32_t Entity = 0;
        TVec3 Origin{};
        std::array<uint16_t, 3> Angles{};
        TBlockNotes Before;  // the block's notes before it came
    };
    // Appends msg without expanding the block when its expansion will find
    // it where it is put: false (nothing done) otherwise.
    bool AppendUnexpanded(const TMsg& msg);
    // Takes message index out or puts msg back as index without expanding
    // the block, for a message whose going or coming changes nothing for
    // the captions of the messages after it; false (nothing done) otherwise.
    bool TakeUnexpanded(size_t index, TMsg& out);
    bool PutBackUnexpanded(size_t index, const TMsg& msg);
    // The byte offset of message index (a walk of the bytes).
    size_t OffsetOf(size_t index) const;
    // No serverinfo in the block changes the protocol it is read in.
    bool OneProtocol() const;
    // Moves the clientdata offsets at or after pos by delta bytes.
    void ShiftClientData(uint32_t pos, int64_t delta);
    const TMsgRecord& Rec(size_t i) const { return Expand().Recs[i]; }
    size_t End(size_t i) const { return i + 1 < count_ ? Rec(i + 1).Pos : size_; }
    TExpanded& Expand() const;
    // The protocol changes of x, worked out afresh when stale.
    const std::vector<std::pair<uint32_t, TProtocol>>& Protos(TExpanded& x) const;
    // Message index now holds data: its entry in the protocol changes follows.
    void NoteProtocol(TExpanded& x, size_t index, std::span<const uint8_t> data);
    void CheckIndex(size_t i, size_t limit) const;
    // Every field into b (a block just made with the same captions).
    void CopyTo(TMessageBlock& b) const;
    // Makes the bytes the block's own, with room for extra bytes more.
    void Own(size_t extra = 0);
    // Replaces the len bytes at pos by n bytes from src (zeros when src is
    // null), making the bytes the block's own first.
    void Splice(size_t pos, size_t len, const uint8_t* src, size_t n);

    // The appended messages and the holes, in side_: the holes first. A
    // hole is where a message taken out of the block while it was not
    // expanded stood: at a position of the buffer now, so many bytes. Holes
    // are kept in file order, so that the messages after them keep their
    // file offsets.
    size_t HoleCount() const { return holes_; }
    size_t AppendedCount() const { return side_.size() - holes_; }
    TAppended& Appended(size_t k) const { return side_[holes_ + k]; }
    // Hole k: at side_[k].Pos, side_[k].Cap bytes.
    uint32_t& HolePos(size_t k) const { return side_[k].Pos; }
    uint32_t& HoleLen(size_t k) const { return side_[k].Cap; }
    void ClearSide() const {
        side_.clear();
        side_.shrink_to_fit();
        holes_ = 0;
    }

    std::shared_ptr<const TBlockOrigin> origin_;  // never null
    const uint8_t* data_ = nullptr;
    std::shared_ptr<const uint8_t[]> keep_;  // the file chunk data_ points into
    std::unique_ptr<uint8_t[]> own_;         // the bytes, once the block's own
    int64_t fileBase_ = 0;
    mutable std::unique_ptr<TExpanded> x_;
    // Only while x_ is null: the messages appended and the holes left (few
    // blocks have any; a hole is kept in the form of an appended message).
    mutable std::vector<TAppended> side_;
    // The notes and whether they hold side by side: a walk over many
    // blocks reads one cache line of each.
    TBlockNotes notes_;
    bool notesValid_ = false;
    uint8_t cdCount_ = 0;
    mutable uint8_t holes_ = 0;  // the holes in side_ (at most kMaxHoles)
    TBlockStart start_;
    uint32_t size_ = 0;
    uint32_t cap_ = 0;  // the room in own_
    uint32_t count_ = 0;
    uint32_t cd_[2] = {};
};

// Works out a loaded block's records and captions (defined with the
// message catalogue).
void ExpandLoadedBlock(const TMessageBlock& block, std::vector<TMsgRecord>& recs, std::vector<uint32_t>& caps);

// Calls fn(index, entity, origin) for each entity update of the block: the
// entity its bytes name and the origin its record gives (Origin(index)),
// without expanding a loaded block.
void ForEachUpdateOrigin(const TMessageBlock& block, const std::function<void(size_t, int32_t, const TVec3&)>& fn);

// Walks a block's bytes message by message with the measuring function;
// fn(type, offset, length, protocol the message is read in).
void WalkMessages(std::span<const uint8_t> bytes, TProtocol proto,
                  const std::function<void(int type, size_t offset, size_t len, const TProtocol& proto)>& fn);

template <class Fn>
void TMessageBlock::ForEachClientData(Fn fn) const {
    if (!x_ && cdCount_ <= 2) {
        // a clientdata message is at least its type and bits word
        for (uint8_t k = 0; k < cdCount_; ++k) fn(size_t(cd_[k]), size_t(3));
        return;
    }
    ForEachMsg([&fn](int type, size_t offset, size_t len) {
        if (type == mcClientData) fn(offset, len);
    });
}

template <class Fn>
void TMessageBlock::ForEachMsgIn(Fn fn) const {
    if (x_) {
        TProtocol proto = Protocol;
        for (size_t i = 0; i < count_; ++i) {
            const size_t offset = x_->Recs[i].Pos, len = End(i) - offset;
            if (len == 0) continue;  // past the last message measured: no bytes
            const uint8_t* p = data_ + offset;
            fn(i, int(p[0]), offset, len, std::as_const(proto));
            if (p[0] == mcServerInfo) ServerInfoProtocol(p, len, proto);
        }
        return;
    }
    size_t i = 0;
    WalkMessages(Bytes(), Protocol, [&](int type, size_t offset, size_t len, const TProtocol& proto) {
        if (i < count_) fn(i, type, offset, len, proto);
        ++i;
    });
}

template <class Fn>
void TMessageBlock::ForEachMsg(Fn fn) const {
    ForEachMsgIn([&fn](size_t, int type, size_t offset, size_t len, const TProtocol&) { fn(type, offset, len); });
}

// Appends msg to block (the form the effects use).
inline void InsertMsg(TMessageBlock& block, const TMsg& msg) { block.InsertMsg(msg); }

// The block a row owns. Through a const row the block is const too, so a
// document's rows, handed out as const, give no way to change a block
// around the document's operations.
//
// Rows may share one block (a copy, a paste): reading goes to the shared
// block, while the first non-const access of a shared block gives this row
// a clone of its own, so that a change reaches no other row. A reference
// taken through non-const access is this row's alone only until the block
// is shared again (Share).
class TOwnedBlock {
public:
    TOwnedBlock() = default;
    TOwnedBlock(std::unique_ptr<TMessageBlock> block) : p_(std::move(block)) {}
    TOwnedBlock(std::shared_ptr<TMessageBlock> block) : p_(std::move(block)) {}
    TOwnedBlock(TOwnedBlock&&) noexcept = default;
    TOwnedBlock& operator=(TOwnedBlock&&) noexcept = default;
    TOwnedBlock(const TOwnedBlock&) = delete;
    TOwnedBlock& operator=(const TOwnedBlock&) = delete;

    TMessageBlock* operator->() { return get(); }
    const TMessageBlock* operator->() const { return p_.get(); }
    TMessageBlock& operator*() { return *get(); }
    const TMessageBlock& operator*() const { return *p_; }
    TMessageBlock* get() {
        if (p_ && p_.use_count() > 1) p_ = p_->CloneShared();
        return p_.get();
    }
    const TMessageBlock* get() const { return p_.get(); }
    explicit operator bool() const { return bool(p_); }
    friend bool operator==(const TOwnedBlock& b, std::nullptr_t) { return !b.p_; }

    // Another handle on the same block.
    TOwnedBlock Share() const {
        TOwnedBlock b;
        b.p_ = p_;
        return b;
    }
    // True while another row holds the same block.
    bool Shared() const { return p_.use_count() > 1; }
    // A change of representation only, which every row sharing the block
    // may see: no clone.
    void LeaveFileBytes() {
        if (p_) p_->LeaveFileBytes();
    }

private:
    std::shared_ptr<TMessageBlock> p_;
};

// A row of the block list: the block and the number of its caption
// ("block " + number), fixed when the demo was loaded.
struct TBlockRow {
    int32_t Number = 0;
    TOwnedBlock Block;
    std::string Caption() const { return "block " + std::to_string(Number); }
};
