/*
 * Turns a demo's binary messages into one-line captions, and walks a block's messages to hand out
 * captions, update origins or full records. MakeCaption writes the text into a TCaption and, on
 * the way, changes the TCaptionState it is given: view entity, entity names, model and sound
 * lists, protocol. Later captions read that state, so messages have to be captioned in stream
 * order from a state that fits the first one. CaptionStateOf takes such a state from a document,
 * LoadedStartState from the log of a block's load.
 */
#include "document/catalogue.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "document/bytereader.h"
#include "document/measure.h"
#include "document/msgtypes.h"
#include "document/numtext.h"

namespace {

constexpr char Q = '"';

// Builds a caption on the stack, to be kept in the document's caption pool.
// Texts too long for the stack buffer, and real numbers, continue in an
// ordinary string.
class TCaption {
public:
    TCaption& operator<<(std::string_view v) {
        if (v.empty()) return *this;  // an empty view may hold no pointer
        // With 90 bytes in the buffer, 6 more still fit and 7 spill. Once spilled, n_ is kSpilled,
        // so this test fails for every later piece and the text keeps growing in big_.
        if (n_ + v.size() <= sizeof buf_) {
            std::memcpy(buf_ + n_, v.data(), v.size());
            n_ += v.size();
        } else {
            Long(v);
        }
        return *this;
    }
    // Words of the program's own: their length is known here.
    template <size_t N>
    TCaption& operator<<(const char (&word)[N]) {
        // The array's last byte is the closing zero, which N - 1 leaves out.
        return *this << std::string_view(word, N - 1);
    }
    TCaption& operator<<(const std::string& v) { return *this << std::string_view(v); }
    TCaption& operator<<(char c) { return *this << std::string_view(&c, 1); }
    TCaption& Word(const char* v) { return *this << std::string_view(v); }
    TCaption& Int(long long v) {
        // The longest 64-bit number has 20 characters, so to_chars cannot run out of kIntRoom. The
        // test asks for the full room whatever the value: from n_ = 73 on, even a single digit
        // takes the way through digits, and operator<< may still place it in buf_.
        if (n_ + kIntRoom <= sizeof buf_) {
            n_ = size_t(std::to_chars(buf_ + n_, buf_ + sizeof buf_, v).ptr - buf_);
            return *this;
        }
        char digits[kIntRoom];
        auto r = std::to_chars(digits, digits + sizeof digits, v);
        return *this << std::string_view(digits, size_t(r.ptr - digits));
    }
    TCaption& Real(double v) {
        // AppendReal writes to a std::string, so a real number moves even a short caption to big_.
        std::string& s = Spilled();
        AppendReal(s, v);
        return *this;
    }
    TCaption& Quoted(std::string_view word, std::string_view text) { return *this << word << Q << text << Q; }
    // The view points into this object: it holds until the next append or the end of the caption's
    // life.
    std::string_view View() const { return n_ != kSpilled ? std::string_view(buf_, n_) : std::string_view(big_); }

private:
    static constexpr size_t kIntRoom = 24;
    // n_ once the text continues in big_: larger than any fitting length.
    static constexpr size_t kSpilled = size_t(-1) / 2;

    std::string& Spilled() {
        if (n_ != kSpilled) {
            // n_ is still the length of the text in buf_ here, so the copy has to come before n_
            // turns into the marker.
            big_.reserve(n_ + 32);
            big_.assign(buf_, n_);
            n_ = kSpilled;
        }
        return big_;
    }
    void Long(std::string_view v) { Spilled().append(v.data(), v.size()); }

    // Left uninitialized; the first n_ bytes are text until the caption spills.
    char buf_[96];
    size_t n_ = 0;
    std::string big_;
};

// ---- captions

// "updateentity " + e, or "updateentity " + name + " (" + e + ") ".
void UpdateCaptionStart(TCaption& cap, int entity, std::string_view name) {
    cap << "updateentity ";
    if (!name.empty()) {
        cap << name << " (";
        cap.Int(entity) << ") ";
    } else {
        cap.Int(entity);
    }
}

// The row of a list by 0-based index, or nothing when it is not there.
inline const std::string_view* Row(const std::vector<std::string_view>& list, long long index) {
    // The size is cast to signed so that a negative index is not turned into a huge unsigned one.
    return index >= 0 && index < (long long)list.size() ? &list[size_t(index)] : nullptr;
}

// The caption of an update already taken apart in st.Proto.
void CaptionEntityUpdateOf(const TEntityUpdate& u, TCaptionState& st, TCaption& cap) {
    const int entity = u.Entity;
    // Entity 0 is captioned by number even if row 0 holds a name.
    const std::string_view* row = entity > 0 ? Row(st.Names, entity) : nullptr;
    const std::string_view name = row ? *row : std::string_view();
    if (!st.Debug) {
        // Only the debug captions show the flags and the camera.
        UpdateCaptionStart(cap, entity, name);
        return;
    }
    const bool isView = entity == st.ViewEntity;
    // A coordinate the update does not carry counts as 0 here; neither the baseline nor the last
    // camera fills it in, unlike the origin UpdatePlace works out.
    if (isView)
        for (size_t i = 0; i < 3; ++i) st.Camera[i] = u.HasOrigin[i] ? u.Origin[i] : 0.0f;
    UpdateCaptionStart(cap, entity, name);
    // The named form already ends in a space. Entity 5 with flags 3 gives "updateentity 5 3", or
    // "updateentity x (5) 3" when its name is x.
    if (name.empty()) cap << ' ';
    // The low 16 bits are shown as a signed number: flags 0x8001 appear as -32767.
    cap.Int(int16_t(uint16_t(u.Flags & 0xFFFF)));
    if (isView) {
        for (int i = 0; i < 3; ++i) {
            cap << ' ';
            cap.Real(st.Camera[size_t(i)]);
        }
    }
}

// The caption of the update at msg; outside debug mode only its entity
// number is read.
void CaptionEntityUpdate(const uint8_t* msg, size_t len, TCaptionState& st, TCaption& cap) {
    if (!st.Debug) {
        const int32_t entity = UpdateEntityNumber(st.Proto, msg, len);
        const std::string_view* row = entity > 0 ? Row(st.Names, entity) : nullptr;
        UpdateCaptionStart(cap, entity, row ? *row : std::string_view());
        return;
    }
    TEntityUpdate u;
    ParseEntityUpdate(st.Proto, msg, len, u);
    CaptionEntityUpdateOf(u, st, cap);
}

// Needs len of at least 1: the type byte is read at once, and len - 1 would wrap for an empty
// message. CaptionMsg and CaptionText return early for those.
void MakeCaption(const uint8_t* msg, size_t len, TCaptionState& st, TCaption& cap) {
    const int type = msg[0];
    // Asked before the table lookup, since which types are entity updates depends on the protocol
    // in force.
    if (IsEntityUpdateIn(st.Proto, type)) return CaptionEntityUpdate(msg, len, st, cap);
    const TMsgType* t = FindMsgType(type);
    if (!t) {
        cap.Word(kEntityUpdateName);
        return;
    }
    const TProtocol proto = st.Proto;
    // The reader starts after the type byte. Fields missing from a short message read as zero, so
    // a caption still comes out.
    ByteReader r(msg + 1, len - 1);
    cap.Word(t->Name);
    switch (t->Caption) {
    case TCaptionForm::Name: break;
    case TCaptionForm::Stat: {
        // Index and value are read in statements of their own, also outside debug mode, to take
        // the fields in the order they lie in the message.
        int index = r.u8();
        int32_t value = r.i32();
        cap << ' ';
        if (st.Debug) {
            cap.Int(index) << ' ';
            cap.Int(value);
        }
        break;
    }
    case TCaptionForm::Long:
        cap << ' ';
        cap.Int(r.i32());
        break;
    case TCaptionForm::SetView: {
        int entity = r.i16();
        // Kept for the updates that follow: in debug mode the one for this entity also shows the
        // camera.
        st.ViewEntity = entity;
        cap << ' ';
        cap.Int(entity);
        break;
    }
    case TCaptionForm::SoundName: {
        const int32_t sound = SoundNumber(proto, msg, len);
        cap << ' ';
        // Sound numbers count from 1 and rows from 0, so sound 3 asks for row 2. A sound without a
        // row is shown by its number.
        if (st.Sounds.Has((long long)sound - 1)) cap << st.Sounds.At((long long)sound - 1);
        else cap.Int(sound);
        break;
    }
    case TCaptionForm::Time: {
        float time = 0;
        TimeMsgValue(msg, len, time);
        cap << ' ';
        cap.Real(time);
        break;
    }
    case TCaptionForm::Quoted: cap.Quoted(" ", r.cstring()); break;
    case TCaptionForm::Text: cap << ' ' << r.cstring(); break;
    case TCaptionForm::ServerInfo: {
        TServerInfo info;
        // Base has to be taken before the new names are added: 40 logged models and 3 added ones
        // give Base 43, the place of the first new name. Names of earlier levels stay in the lists
        // below Base. If parsing fails, the state stays as it was.
        if (ParseServerInfo(msg, len, info)) {
            // The level's own names from here on.
            st.Models.Base = st.Models.LogCount + st.Models.Added.size();
            st.Sounds.Base = st.Sounds.LogCount + st.Sounds.Added.size();
            for (auto name : info.Models) st.Models.Added.push_back(name);
            for (auto name : info.Sounds) st.Sounds.Added.push_back(name);
            st.Proto = info.Protocol;
        }
        cap << ' ' << info.Level;
        break;
    }
    case TCaptionForm::PlayerName: {
        int player = r.u8();
        std::string_view name = r.cstring();
        const size_t row = size_t(player) + 1;
        // Player 0 is entity 1. A player beyond the list is not added, whereas a baseline makes
        // the list grow. The name is a view into the message, so the message's bytes must outlive
        // its use in st.
        if (row < st.Names.size()) st.Names[row] = name;
        cap.Quoted(" ", name);
        break;
    }
    case TCaptionForm::ClientData:
        cap << ' ';
        if (st.Debug) cap.Int(int16_t(uint16_t(r.u16())));
        break;
    case TCaptionForm::Baseline: {
        TBaseline b;
        ParseBaseline(proto, msg, len, b);
        const std::string_view name = st.Models.At((long long)b.Model - 1);
        if (b.Entity >= 0) {
            // Entity 40 with 10 rows makes 41 rows; the rows between stay empty, which update
            // captions treat as having no name.
            if (st.Names.size() < size_t(b.Entity) + 1) st.Names.resize(size_t(b.Entity) + 1);
            st.Names[size_t(b.Entity)] = name;
        }
        cap << ' ';
        cap.Int(b.Entity) << ' ';
        cap << name;
        break;
    }
    case TCaptionForm::Signon:
        cap << " - ";
        cap.Int(r.u8());
        break;
    case TCaptionForm::Bytes2: {
        int first = r.u8();
        int second = r.u8();
        cap << ' ';
        cap.Int(first) << ' ';
        cap.Int(second);
        break;
    }
    }
}

}  // namespace

const char* MsgTypeName(int code) {
    // Codes outside one byte give an empty text; a byte value missing from the table is named as
    // an entity update.
    if (code < 0 || code > 255) return "";
    const TMsgType* t = FindMsgType(code);
    return t ? t->Name : kEntityUpdateName;
}

const char* EditListName(int code) {
    if (code < 0 || code > 255) return "";
    const TMsgType* t = FindMsgType(code);
    // A type that is in the table but has no EditName gets the entity update's edit name too.
    return t && t->EditName ? t->EditName : kEntityUpdateEditName;
}

// Appends to out without clearing it. Bytes outside printable ASCII are dropped, not replaced:
// "a", tab, "b" adds "ab".
void AppendPrintable(std::string& out, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 32 && c <= 126) out += char(c);
    }
}

// Changes st as well as returning the caption's number in the pool, so call it once per message,
// in order. An empty message gives 0 and leaves st alone.
uint32_t CaptionMsg(const uint8_t* msg, size_t len, TCaptionState& st, TCaptionPool& pool) {
    if (len == 0) return 0;
    TCaption cap;
    MakeCaption(msg, len, st, cap);
    return pool.Intern(cap.View());
}

std::string CaptionText(const uint8_t* msg, size_t len, TCaptionState& st) {
    if (len == 0) return {};
    TCaption cap;
    MakeCaption(msg, len, st, cap);
    return std::string(cap.View());
}

TCaptionState CaptionStateOf(const TDemoDocument& doc, const TProtocol& proto, bool debug) {
    TCaptionState st;
    st.Debug = debug;
    st.Proto = proto;
    st.ViewEntity = doc.ViewEntity();
    // The names are views, not copies: the characters behind them must stay in place as long as
    // the state is used.
    for (const auto& e : doc.Entities()) st.Names.push_back(e.Text);
    for (const auto& m : doc.Models()) st.Models.Added.push_back(m);
    for (const auto& m : doc.Sounds()) st.Sounds.Added.push_back(m);
    return st;
}

namespace {

// The caption state at a loaded block's start, from its load's log; base
// takes the entity baselines then (none without a log).
TCaptionState LoadedStartState(const TMessageBlock& block, const TBaselines** base) {
    const TLoadLog* log = block.LoadLog().get();
    const TBlockStart& start = block.Start();
    TCaptionState st;
    st.Proto = block.Protocol;
    st.ViewEntity = start.ViewEntity;
    if (base) *base = nullptr;
    if (log) {
        st.Debug = log->Debug;
        // Replays the load's events up to this block's start, so names set later in the load do
        // not show. Names are copied, as captions go on to change them.
        const TLoadLog::TReplay& replay = log->ReplayTo(start.Events);
        st.Names = replay.Names;
        // Points into the log's replay, so the log must outlive its use; callers copy the
        // baselines before setting any.
        if (base) *base = &replay.Baselines;
        st.Models.Log = &log->Models;
        // The log lists the models of the load, the block sees those known at its start: with 300
        // logged and 120 at the start, LogCount is 120.
        st.Models.LogCount = std::min<size_t>(start.Models, log->Models.size());
        st.Sounds.Log = &log->Sounds;
        st.Sounds.LogCount = std::min<size_t>(start.Sounds, log->Sounds.size());
        const TLoadLog::TLevelStart level = log->LevelAt(st.Models.LogCount);
        // Held to LogCount so that the level's first name cannot lie past the names the block can
        // see.
        st.Models.Base = std::min<size_t>(level.Models, st.Models.LogCount);
        st.Sounds.Base = std::min<size_t>(level.Sounds, st.Sounds.LogCount);
    }
    return st;
}

}  // namespace

void ForEachCaption(const TMessageBlock& block, const std::function<void(size_t, std::string_view)>& fn) {
    // An expanded block, or one without a log, is asked for its captions. Otherwise they are made
    // on the fly and the block stays unexpanded.
    if (block.Expanded() || !block.LoadLog()) {
        for (size_t i = 0; i < block.MsgCount(); ++i) fn(i, block.Caption(i));
        return;
    }
    const std::span<const uint8_t> bytes = block.Bytes();
    TCaptionState st = LoadedStartState(block, nullptr);
    size_t i = 0;
    WalkMessages(bytes, block.Protocol, [&](int, size_t offset, size_t len, const TProtocol& proto) {
        st.Proto = proto;
        TCaption cap;
        MakeCaption(bytes.data() + offset, len, st, cap);
        // The view is of a caption that ends with this call, so fn must copy the text to keep it.
        fn(i++, cap.View());
    });
}

namespace {

// An entity update's origin and angles over the entity's baseline, as a
// record keeps them.
void UpdatePlace(const TEntityUpdate& u, const TBaselines* b, TVec3& origin, TVec3& angles) {
    origin = {};
    angles = {};
    if (const TPos* bp = b ? b->Find(u.Entity) : nullptr) {
        origin = bp->Origin;
        angles = bp->Angles;
    }
    // Each component is replaced on its own: a baseline origin of (100, 50, 24) and an update
    // carrying just x = 108 give (108, 50, 24). Without a baseline the missing ones stay 0.
    for (size_t k = 0; k < 3; ++k) {
        if (u.HasOrigin[k]) origin[k] = u.Origin[k];
        if (u.HasAngle[k]) angles[k] = u.Angles[k];
    }
}

}  // namespace

// Hands fn the index among all messages of the block, not among the updates, together with the
// entity and its origin.
void ForEachUpdateOrigin(const TMessageBlock& block, const std::function<void(size_t, int32_t, const TVec3&)>& fn) {
    if (block.Expanded() || !block.LoadLog()) {
        const uint8_t* bytes = block.Bytes().data();
        block.ForEachMsgIn([&](size_t i, int type, size_t offset, size_t len, const TProtocol& proto) {
            if (IsEntityUpdateIn(proto, type)) fn(i, UpdateEntityNumber(proto, bytes + offset, len), block.Origin(i));
        });
        return;
    }
    const std::span<const uint8_t> bytes = block.Bytes();
    const TBaselines* base = &block.LoadLog()->ReplayTo(block.Start().Events).Baselines;
    std::unique_ptr<TBaselines> local;
    size_t i = 0;
    WalkMessages(bytes, block.Protocol, [&](int type, size_t offset, size_t len, const TProtocol& proto) {
        const uint8_t* p = bytes.data() + offset;
        if (IsEntityUpdateIn(proto, type)) {
            TEntityUpdate u;
            ParseEntityUpdate(proto, p, len, u);
            TVec3 origin, angles;
            UpdatePlace(u, local ? local.get() : base, origin, angles);
            fn(i, u.Entity, origin);
        } else if (type == mcSpawnBaseline || type == mcSpawnBaseline2) {
            TBaseline bl;
            if (ParseBaseline(proto, p, len, bl) && bl.Entity >= 0) {
                // The log's baselines are shared and const, so the first baseline in the block
                // makes a private copy; a block without one pays for none. Updates before this
                // point have already used the old values.
                if (!local) local = std::make_unique<TBaselines>(*base);
                local->Set(bl.Entity, TPos{bl.Origin, bl.Angles});
            }
        }
        ++i;
    });
}

// Appends one record and one caption number per message, so that equal positions in recs and caps
// belong together if both start empty.
void ExpandLoadedBlock(const TMessageBlock& block, std::vector<TMsgRecord>& recs, std::vector<uint32_t>& caps) {
    const std::span<const uint8_t> bytes = block.Bytes();
    recs.reserve(block.MsgCount());
    caps.reserve(block.MsgCount());
    // Baselines set inside this block count from where they stand.
    const TBaselines* base = nullptr;
    std::unique_ptr<TBaselines> local;
    TCaptionState st = LoadedStartState(block, &base);
    TCaptionPool& pool = *block.Pool();
    const int64_t fileBase = block.FileBase();
    // The block's messages were measured when it was read: the same walk
    // finds the same messages.
    WalkMessages(bytes, block.Protocol, [&](int type, size_t offset, size_t len, const TProtocol& proto) {
        const uint8_t* p = bytes.data() + offset;
        TMsgRecord r;
        r.Pos = uint32_t(offset);
        // Pos counts from the block's start, FileOffset adds the block's base: base 1000 and
        // offset 24 give 1024.
        r.FileOffset = int32_t(fileBase + int64_t(offset));
        st.Proto = proto;
        TCaption cap;
        if (IsEntityUpdateIn(proto, type)) {
            TEntityUpdate u;
            ParseEntityUpdate(proto, p, len, u);
            TVec3 origin, angles;
            UpdatePlace(u, local ? local.get() : base, origin, angles);
            for (size_t k = 0; k < 3; ++k) r.Angles[k] = AngleToTurn(angles[k]);
            r.Origin = origin;
            r.Entity = u.Entity;
            // Uses the update parsed above; MakeCaption would read the message a second time.
            CaptionEntityUpdateOf(u, st, cap);
        } else {
            const TMsgType* t = FindMsgType(type);
            if (t && t->Load == TLoadEffect::Baseline) {
                TBaseline bl;
                if (ParseBaseline(proto, p, len, bl)) {
                    r.Entity = bl.Entity;
                    if (bl.Entity >= 0) {
                        // Without a log base is null, and the block's own baselines start from an
                        // empty set.
                        if (!local) local = std::make_unique<TBaselines>(base ? *base : TBaselines{});
                        local->Set(bl.Entity, TPos{bl.Origin, bl.Angles});
                    }
                }
            }
            // Also needed for baselines: the code above records the place, while MakeCaption sets
            // the entity's name in st for later captions.
            MakeCaption(p, len, st, cap);
        }
        recs.push_back(r);
        caps.push_back(pool.Intern(cap.View()));
    });
}
