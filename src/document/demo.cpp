/*
 * Implements the document and its parts: caption pool, message blocks, selection and change
 * notices. A block keeps its messages as bytes, in a shared file chunk or a buffer of its own, and
 * makes a record per message only in Expand; inserting and taking first try ways that avoid this.
 * Edits of the bytes call Own before they write, so a shared chunk stays as it was. The document
 * wraps the edits of blocks and lists, moves the selection and the levels' row ends along with the
 * rows, and calls Announce last, so that observers find the finished state.
 */
#include "document/demo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "document/catalogue.h"
#include "document/demofile.h"
#include "document/measure.h"
#include "document/msgtypes.h"
#include "platform/errors.h"

namespace {
[[noreturn]] void IndexError(size_t index) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}
}  // namespace

// ---- captions

TCaptionPool::TCaptionPool() {
    // The empty text is entered in the index as well, so interning an empty caption gives 0, the
    // value that caption caches use for "not made yet".
    texts_.reserve(1024);
    index_.reserve(1024);
    texts_.emplace_back();  // id 0: the empty text
    index_.emplace(std::string_view(), 0);
}

uint32_t TCaptionPool::Add(std::string_view text) {
    // The text is copied because the caller's may go away; the views in texts_ point into the
    // arena and rely on its memory staying put. An empty text still asks for one byte. Add leaves
    // index_ alone, so Intern does not find a text that came in only this way.
    char* p = static_cast<char*>(arena_.allocate(text.size() ? text.size() : 1, 1));
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    const uint32_t id = uint32_t(texts_.size());
    texts_.push_back(std::string_view(p, text.size()));
    return id;
}

uint32_t TCaptionPool::Intern(std::string_view text) {
    auto it = index_.find(text);
    if (it != index_.end()) return it->second;
    const uint32_t id = Add(text);
    // The key must be the pool's own copy, not the caller's view, which may be gone after the
    // call.
    index_.emplace(texts_.back(), id);
    return id;
}

// ---- angles

uint16_t AngleToTurn(float degrees) {
    // Written as a negated range so that NaN, for which both comparisons fail, gives 0 too. The
    // limit also keeps the product small enough for the cast to long long.
    if (!(degrees > -1e15f && degrees < 1e15f)) return 0;  // not finite, or beyond any angle
    const double t = double(degrees) * (65536.0 / 360.0);
    // Rounds halves away from zero, and the mask below wraps full turns: 90 gives 16384, -90 gives
    // -16384 and so 49152, 360 gives 65536 and so 0.
    const long long v = (long long)(t < 0 ? t - 0.5 : t + 0.5);
    return uint16_t(v & 0xFFFF);
}

// The result lies from 0 to just below 360, so -90 comes back from AngleToTurn as 270. A step is
// about 0.0055 degrees.
float TurnToAngle(uint16_t turn) { return float(turn) * (360.0f / 65536.0f); }

// ---- blocks

void WalkMessages(std::span<const uint8_t> bytes, TProtocol proto,
                  const std::function<void(int type, size_t offset, size_t len, const TProtocol& proto)>& fn) {
    size_t offset = 0;
    while (offset < bytes.size()) {
        const uint8_t* p = bytes.data() + offset;
        const size_t avail = bytes.size() - offset;
        TMeasure m = MeasureMsg(proto, p, avail);
        // A block's bytes were measured when it was made; should they not
        // measure now, the rest counts as one message.
        const size_t len = m.Status == TMeasureStatus::Ok ? m.Len : avail;
        // fn is told the protocol in force before the message. Only afterwards may a serverinfo
        // replace it, in the local copy proto, for the messages that follow.
        fn(p[0], offset, len, proto);
        if (p[0] == mcServerInfo) ServerInfoProtocol(p, len, proto);
        offset += len;
    }
}

void TBaselines::Set(int32_t entity, const TPos& pos) {
    // Pos and Has grow together, and Has tells a baseline from a gap: setting entity 5 in an empty
    // list makes six entries, of which only number 5 is marked.
    if (entity < 0) return;
    if (Pos.size() <= size_t(entity)) {
        Pos.resize(size_t(entity) + 1);
        Has.resize(size_t(entity) + 1, 0);
    }
    Pos[size_t(entity)] = pos;
    Has[size_t(entity)] = 1;
}

TLoadLog::TLevelStart TLoadLog::LevelAt(size_t models) const {
    // Halving needs Levels in ascending order of Models. With starts at 0, 40 and 90, asking for
    // 90 gives the one at 40, since a start must lie strictly below; asking for 0 gives an empty
    // start.
    auto it = std::partition_point(Levels.begin(), Levels.end(),
                                   [models](const TLevelStart& l) { return l.Models < models; });
    return it == Levels.begin() ? TLevelStart{} : *std::prev(it);
}

const TLoadLog::TReplay& TLoadLog::ReplayTo(size_t n) const {
    if (n > Events.size()) n = Events.size();
    // replay_ holds the state after its first Events events. A larger n goes on from there, so
    // walking forward replays each event once; a smaller one cannot be undone and starts from
    // nothing. The next call may change what the returned reference shows.
    if (n < replay_.Events) replay_ = TReplay{};
    for (size_t k = replay_.Events; k < n; ++k) {
        const TEntityEvent& e = Events[k];
        if (e.Entity < 0) continue;
        const size_t row = size_t(e.Entity);
        auto& names = replay_.Names;
        // Only an event marked Grow adds rows. Another one for a row that is not there is skipped,
        // its position included.
        if (e.Grow && names.size() <= row) names.resize(row + 1);
        if (row >= names.size()) continue;
        names[row] = e.Text;
        if (e.HasPos) replay_.Baselines.Set(e.Entity, e.Pos);
    }
    replay_.Events = n;
    return replay_;
}

TMessageBlock::TMessageBlock(std::shared_ptr<TCaptionPool> pool)
    : origin_(std::make_shared<const TBlockOrigin>(
          TBlockOrigin{pool ? std::move(pool) : std::make_shared<TCaptionPool>(), nullptr})) {}

// An origin is constant and may be shared, so a missing pool is supplied by a new origin that
// keeps the log. Other methods use origin_->Pool without testing it.
TMessageBlock::TMessageBlock(std::shared_ptr<const TBlockOrigin> origin) : origin_(std::move(origin)) {
    if (!origin_ || !origin_->Pool)
        origin_ = std::make_shared<const TBlockOrigin>(
            TBlockOrigin{std::make_shared<TCaptionPool>(), origin_ ? origin_->Log : nullptr});
}

TMessageBlock::~TMessageBlock() = default;

void TMessageBlock::CheckIndex(size_t i, size_t limit) const {
    if (i >= limit) IndexError(i);
}

// With keep, data points into memory that keep holds alive and nothing is copied. Without it the
// bytes of own are copied into a buffer of exactly their size, and size is cut to what own has.
// Whatever described the former bytes, the expansion and the side entries, goes first.
void TMessageBlock::SetLoaded(const uint8_t* data, size_t size, std::shared_ptr<const uint8_t[]> keep,
                              std::vector<uint8_t> own, int64_t fileBase, size_t msgCount,
                              const std::shared_ptr<const TLoadLog>& log, const TBlockStart& start) {
    x_.reset();
    ClearSide();
    notesValid_ = false;
    keep_ = std::move(keep);
    own_.reset();
    cap_ = 0;
    if (keep_) {
        data_ = data;
        size_ = uint32_t(size);
    } else {
        const size_t n = std::min(own.size(), size);
        if (n) {
            own_ = std::make_unique_for_overwrite<uint8_t[]>(n);
            std::memcpy(own_.get(), own.data(), n);
        }
        data_ = own_.get();
        size_ = cap_ = uint32_t(n);
    }
    // Other blocks may share the origin, so a different log means a new origin for this block, not
    // a change to the old one.
    if (origin_->Log != log) origin_ = std::make_shared<const TBlockOrigin>(TBlockOrigin{origin_->Pool, log});
    fileBase_ = fileBase;
    count_ = uint32_t(msgCount);
    start_ = start;
    while (cdCount_ > 0 && cdCount_ <= 2 && cd_[cdCount_ - 1] >= size_) --cdCount_;
}

// Has to run before a write to the bytes: it moves them from the file chunk into a buffer of the
// block's own. A block that already has its own returns early and ignores extra; Splice then sees
// to the room.
void TMessageBlock::Own(size_t extra) {
    // Every change goes through here: what the reader noted no longer holds.
    notesValid_ = false;
    if (!keep_) return;
    // Room for exactly what the change adds: an insert into a buffer
    // copied at its size would double it, and an effect over every block
    // would then hold twice the file.
    const size_t cap = size_ + extra;
    auto p = std::make_unique_for_overwrite<uint8_t[]>(cap ? cap : 1);
    if (size_) std::memcpy(p.get(), data_, size_);
    own_ = std::move(p);
    cap_ = uint32_t(cap);
    // The chunk is let go only now, because data_ pointed into it during the copy.
    keep_.reset();
    data_ = own_.get();
}

// Replaces len bytes at pos by n bytes of src, or by zeros when src is null. It changes only the
// bytes and their size; the message count, records, holes and clientdata offsets are the caller's
// to adjust. src must not point into this block, whose bytes may move or be freed before src is
// read.
void TMessageBlock::Splice(size_t pos, size_t len, const uint8_t* src, size_t n) {
    Own(n > len ? n - len : 0);
    const size_t tail = size_ - pos - len;
    const size_t need = size_ - len + n;
    if (need > cap_) {
        // Growing by doubling keeps many inserts into one block linear.
        const size_t cap = std::max(need, size_t(cap_) * 2);
        auto p = std::make_unique_for_overwrite<uint8_t[]>(cap);
        // own_ is still the old buffer: head and tail are copied to either side of the gap left
        // for the new bytes.
        if (pos) std::memcpy(p.get(), own_.get(), pos);
        if (tail) std::memcpy(p.get() + pos + n, own_.get() + pos + len, tail);
        own_ = std::move(p);
        cap_ = uint32_t(cap);
    } else if (tail && n != len) {
        // The old and new places of the tail can overlap, hence memmove.
        std::memmove(own_.get() + pos + n, own_.get() + pos + len, tail);
    }
    if (n) {
        if (src) std::memcpy(own_.get() + pos, src, n);
        else std::memset(own_.get() + pos, 0, n);
    }
    size_ = uint32_t(need);
    // The buffer may be another one now, so pointers and spans taken from the block before the
    // call no longer hold.
    data_ = own_.get();
}

void TMessageBlock::LeaveFileBytes() {
    if (!keep_) return;
    // Own drops the notes as if the bytes were to change. Here only their place changes, so the
    // mark is put back.
    const bool noted = notesValid_;
    Own();
    notesValid_ = noted;
}

uint8_t* TMessageBlock::MutableBytes() {
    // Whatever changes in place may be a serverinfo's protocol.
    if (x_) x_->ProtosStale = true;
    Own();
    return own_.get();
}

// Runs once; later calls return the same expansion. It is built in a local object, so an exception
// on the way leaves the block unexpanded with its side entries intact.
TMessageBlock::TExpanded& TMessageBlock::Expand() const {
    if (x_) return *x_;
    auto x = std::make_unique<TExpanded>();
    ExpandLoadedBlock(*this, x->Recs, x->Caps);
    // Messages past the last one measured (never for a block the reader
    // made) share the end.
    TMsgRecord end;
    end.Pos = uint32_t(size_);
    x->Recs.resize(count_, end);
    x->Caps.resize(count_, 0);
    // Messages after a hole stood further on in the file.
    if (HoleCount()) {
        size_t h = 0;
        int64_t gone = 0;
        for (TMsgRecord& r : x->Recs) {
            // Hole positions count in the bytes as they are now. With the block at 1000 in the
            // file and a 10-byte hole at 20, the message at 5 stood at 1005 and the one at 20 at
            // 1030.
            for (; h < HoleCount() && HolePos(h) <= r.Pos; ++h) gone += HoleLen(h);
            r.FileOffset = int32_t(fileBase_ + int64_t(r.Pos) + gone);
        }
    }
    // Messages appended since keep the fields they were given.
    for (size_t k = 0, first = count_ - std::min<size_t>(count_, AppendedCount()); first + k < count_; ++k) {
        const TAppended& a = Appended(k);
        TMsgRecord& r = x->Recs[first + k];
        r.FileOffset = a.FileOffset;
        r.Entity = a.Entity;
        r.Origin = a.Origin;
        r.Angles = a.Angles;
        x->Caps[first + k] = a.Cap;
    }
    // The side entries are now part of the records; from here on x_ alone describes the messages.
    ClearSide();
    x_ = std::move(x);
    return *x_;
}

namespace {

// A message whose going or coming changes nothing for the captions and
// records of the messages after it in its block, nor for saving: its
// caption and its load change no state (an entity update moves the camera
// of the debug captions; a clientdata is found by the block's notes).
bool NeutralInBlock(const TProtocol& proto, int type) {
    // Entity updates and types missing from the table count as not neutral. The table describes
    // caption and load separately, and a type must pass both switches.
    const TMsgType* t = IsEntityUpdateIn(proto, type) ? nullptr : FindMsgType(type);
    if (!t) return false;
    switch (t->Caption) {
    case TCaptionForm::SetView:
    case TCaptionForm::ServerInfo:
    case TCaptionForm::PlayerName:
    case TCaptionForm::Baseline:
    case TCaptionForm::ClientData: return false;
    default: break;
    }
    switch (t->Load) {
    case TLoadEffect::ViewEntity:
    case TLoadEffect::ServerInfo:
    case TLoadEffect::PlayerName:
    case TLoadEffect::Baseline: return false;
    default: return type != mcClientData;
    }
}

// At most this many holes in a block: each take works out one caption by
// a walk of the block.
constexpr size_t kMaxHoles = 4;

}  // namespace

bool TMessageBlock::OneProtocol() const {
    // Valid notes answer at once; otherwise the bytes are walked. Any serverinfo makes the answer
    // false, even one that names the protocol already in force.
    if (notesValid_) return !notes_.Holds(mcServerInfo);
    bool one = true;
    ForEachMsg([&](int type, size_t, size_t) { one = one && type != mcServerInfo; });
    return one;
}

size_t TMessageBlock::OffsetOf(size_t index) const {
    // An index not found gives the end of the bytes. PutBackUnexpanded needs this for a message
    // that goes back behind the last one.
    size_t at = size_;
    ForEachMsgIn([&](size_t i, int, size_t offset, size_t, const TProtocol&) {
        if (i == index) at = offset;
    });
    return at;
}

void TMessageBlock::ShiftClientData(uint32_t pos, int64_t delta) {
    // cd_ has two places while cdCount_ may be larger, hence both limits. Offsets before pos stay.
    for (uint8_t k = 0; k < cdCount_ && k < 2; ++k)
        if (cd_[k] >= pos) cd_[k] = uint32_t(int64_t(cd_[k]) + delta);
}

// Takes a message out by leaving a hole, a note of where it was and how long. When it returns
// false nothing has changed, and TakeMsg goes on to expand the block.
bool TMessageBlock::TakeUnexpanded(size_t index, TMsg& out) {
    // A block as the reader left it, one protocol throughout.
    if (x_ || AppendedCount() || HoleCount() >= kMaxHoles || !LoadLog() || !OneProtocol()) return false;
    size_t pos = size_, end = size_;
    ForEachMsgIn([&](size_t i, int, size_t offset, size_t len, const TProtocol&) {
        if (i != index) return;
        pos = offset;
        end = offset + len;
    });
    // A pos still at the end means that no message has this index. The block's own Protocol will
    // do here because OneProtocol has ruled out a serverinfo.
    if (pos >= size_ || !NeutralInBlock(Protocol, data_[pos])) return false;
    std::string caption;
    // The caption has to be worked out while the message is still among the bytes.
    ForEachCaption(*this, [&](size_t i, std::string_view text) {
        if (i == index) caption.assign(text);
    });
    uint32_t gone = 0;
    size_t h = 0;
    // A hole exactly at pos lies before this message: its length counts towards the file offset,
    // and the new hole goes in behind it.
    for (; h < HoleCount() && HolePos(h) <= pos; ++h) gone += HoleLen(h);
    TMsg m;
    m.Data.assign(data_ + pos, data_ + end);
    m.MsgType = m.Data[0];
    m.Caption = std::move(caption);
    m.FileOffset = int32_t(fileBase_ + int64_t(pos) + gone);
    const uint32_t len = uint32_t(end - pos);
    // The notes keep their count of time messages; another message's code
    // may still be held by another message, which the notes cannot tell.
    TBlockNotes notes = notes_;
    // The notes survive only when the block's single time message goes. In other cases they are
    // marked as not holding, since another message of the same type may remain. Both are set again
    // after Splice, which clears the mark.
    const bool noted = notesValid_ && m.MsgType == mcTime && notes.Times == 1;
    if (noted) notes.Times = 0;
    // Room is made before the bytes change, so that the insert below cannot fail with the message
    // already gone.
    side_.reserve(side_.size() + 1);
    Splice(pos, len, nullptr, 0);
    // Later holes move back with the bytes: when 10 bytes at 20 go, a hole at 50 moves to 40.
    for (size_t k = h; k < HoleCount(); ++k) HolePos(k) -= len;
    TAppended hole;
    hole.Pos = uint32_t(pos);
    // In the entry of a hole Cap carries the length taken out, not a caption id.
    hole.Cap = len;
    side_.insert(side_.begin() + std::ptrdiff_t(h), hole);
    ++holes_;
    ShiftClientData(uint32_t(end), -int64_t(len));
    --count_;
    notes_ = notes;
    notesValid_ = noted;
    out = std::move(m);
    return true;
}

bool TMessageBlock::PutBackUnexpanded(size_t index, const TMsg& msg) {
    // A hole keeps no entity, origin or angles, so a message with any of these set has to go the
    // long way.
    if (x_ || AppendedCount() || !HoleCount() || !LoadLog() || msg.Data.empty() || msg.Entity != 0 ||
        !NeutralInBlock(Protocol, msg.Data[0]) || !OneProtocol())
        return false;
    for (size_t k = 0; k < 3; ++k)
        if (msg.Origin[k] != 0 || msg.Angles[k] != 0) return false;
    // The hole the message was taken from: where it stood in the file.
    const size_t pos = OffsetOf(index);
    if (pos > size_) return false;
    int64_t gone = 0;
    size_t h = 0;
    // Neighbours taken one after another leave several holes at one position, told apart by length
    // and file offset. With holes of 4 and 6 bytes at 20 in a block at 1000, the second fits only
    // a 6-byte message from 1024.
    for (; h < HoleCount() && HolePos(h) < pos; ++h) gone += HoleLen(h);
    for (; h < HoleCount() && HolePos(h) == pos; ++h) {
        if (HoleLen(h) == msg.Data.size() && fileBase_ + int64_t(pos) + gone == msg.FileOffset) break;
        gone += HoleLen(h);
    }
    if (h == HoleCount() || HolePos(h) != pos) return false;
    // Its caption must be the one its bytes give there.
    const TMeasure m = MeasureMsg(Protocol, msg.Data.data(), msg.Data.size());
    if (m.Status != TMeasureStatus::Ok || m.Len != msg.Data.size()) return false;
    const uint32_t len = uint32_t(msg.Data.size());
    const bool noted = notesValid_;
    // The bytes go in on trial, since the caption can only be worked out with the message in its
    // place. If it differs from the one given, for instance because a name has changed, bytes,
    // count and notes mark are put back.
    Splice(pos, 0, msg.Data.data(), len);
    ++count_;
    bool same = false;
    ForEachCaption(*this, [&](size_t i, std::string_view text) {
        if (i == index) same = text == msg.Caption;
    });
    if (!same) {
        Splice(pos, len, nullptr, 0);
        --count_;
        notesValid_ = noted;
        return false;
    }
    // A message more: the notes count it in (a time message counts as the
    // first only when there was none).
    float time = 0;
    if (msg.Data[0] == mcTime) TimeMsgValue(msg.Data.data(), msg.Data.size(), time);
    notes_.Note(msg.Data[0], time);
    notesValid_ = noted;
    side_.erase(side_.begin() + std::ptrdiff_t(h));
    --holes_;
    // After the erase, h is the hole that followed. It moves on even if it stood at the same
    // position, as the message now lies before it.
    for (size_t k = h; k < HoleCount(); ++k) HolePos(k) += len;
    ShiftClientData(uint32_t(pos), int64_t(len));
    return true;
}

bool TMessageBlock::AppendUnexpanded(const TMsg& msg) {
    // Only a block as the reader left it (its notes tell that no serverinfo
    // changes the protocol inside it), and only a message that the walk of
    // its bytes measures as it is and that changes nothing for the
    // messages after it: a clientdata (which saving finds by its notes), a
    // serverinfo and a baseline go the long way.
    if (x_ || !notesValid_ || notes_.Holds(mcServerInfo) || msg.Data.empty()) return false;
    const int type = msg.Data[0];
    if (type == mcClientData || type == mcServerInfo || type == mcSpawnBaseline || type == mcSpawnBaseline2 ||
        IsEntityUpdateIn(Protocol, type))
        return false;
    // The message must measure to exactly its own length, or a later walk of the bytes would
    // divide them differently from the count.
    const TMeasure m = MeasureMsg(Protocol, msg.Data.data(), msg.Data.size());
    if (m.Status != TMeasureStatus::Ok || m.Len != msg.Data.size()) return false;
    TAppended a;
    a.Pos = uint32_t(size_);
    // The caption is kept as given and not made from the bytes; Expand and TakeMsg hand back this
    // very text.
    a.Cap = origin_->Pool->Intern(msg.Caption);
    a.FileOffset = msg.FileOffset;
    a.Entity = msg.Entity;
    a.Origin = msg.Origin;
    for (size_t k = 0; k < 3; ++k) a.Angles[k] = AngleToTurn(msg.Angles[k]);
    // The notes as they were before this message, so that TakeMsg can restore them when it removes
    // the last one appended.
    a.Before = notes_;
    side_.reserve(side_.size() + 1);
    Splice(size_, 0, msg.Data.data(), msg.Data.size());
    side_.push_back(a);
    ++count_;
    // The notes hold with the message counted in.
    float time = 0;
    if (type == mcTime) TimeMsgValue(msg.Data.data(), msg.Data.size(), time);
    notes_ = a.Before;
    notes_.Note(type, time);
    notesValid_ = true;
    return true;
}

TVec3 TMessageBlock::Angles(size_t i) const {
    const auto& a = Rec(i).Angles;
    return {TurnToAngle(a[0]), TurnToAngle(a[1]), TurnToAngle(a[2])};
}

const std::vector<std::pair<uint32_t, TProtocol>>& TMessageBlock::Protos(TExpanded& x) const {
    if (!x.ProtosStale) return x.Protos;
    x.Protos.clear();
    // Lists the serverinfos that name a protocol. The loop runs upwards, so the list is sorted by
    // message index, as the searches by halving in ProtocolAt and NoteProtocol require.
    for (size_t k = 0; k < count_; ++k) {
        const size_t pos = x.Recs[k].Pos, end = k + 1 < count_ ? x.Recs[k + 1].Pos : size_;
        if (end <= pos || data_[pos] != mcServerInfo) continue;
        TProtocol p;
        if (ServerInfoProtocol(data_ + pos, end - pos, p)) x.Protos.emplace_back(uint32_t(k), p);
    }
    x.ProtosStale = false;
    return x.Protos;
}

void TMessageBlock::NoteProtocol(TExpanded& x, size_t index, std::span<const uint8_t> data) {
    // A stale list is left alone, since Protos will build it anew. Otherwise the entry for this
    // message is replaced, removed or added according to what its new bytes name.
    if (x.ProtosStale) return;
    auto& v = x.Protos;
    auto it =
        std::lower_bound(v.begin(), v.end(), uint32_t(index), [](const auto& e, uint32_t k) { return e.first < k; });
    TProtocol p;
    const bool names = ServerInfoProtocol(data.data(), data.size(), p);
    if (it != v.end() && it->first == index) {
        if (names) it->second = p;
        else v.erase(it);
    } else if (names) {
        v.insert(it, {uint32_t(index), p});
    }
}

TProtocol TMessageBlock::ProtocolAt(size_t i) const {
    // The last serverinfo before i that names a protocol, found by halving.
    const auto& v = Protos(Expand());
    // A serverinfo does not count for itself. With entries at 0 and 30, message 0 gets the block's
    // Protocol, message 30 the protocol named at 0, and message 31 the one named at 30.
    auto it = std::lower_bound(v.begin(), v.end(), uint32_t(std::min<size_t>(i, UINT32_MAX)),
                               [](const auto& e, uint32_t k) { return e.first < k; });
    return it == v.begin() ? Protocol : std::prev(it)->second;
}

TMsg TMessageBlock::GetMsg(size_t i) const {
    CheckIndex(i, count_);
    TMsg m;
    auto d = Data(i);
    m.MsgType = d[0];
    m.Caption = std::string(Caption(i));
    m.Data.assign(d.begin(), d.end());
    const TMsgRecord& r = Rec(i);
    m.FileOffset = r.FileOffset;
    m.Origin = r.Origin;
    m.Angles = Angles(i);
    m.Entity = r.Entity;
    return m;
}

void TMessageBlock::InsertMsgAt(size_t index, const TMsg& msg) {
    // One more than the count is allowed, because index may equal the count to add at the end.
    CheckIndex(index, count_ + 1);
    if (msg.Data.empty()) throw std::invalid_argument("InsertMsgAt: a message has at least its type byte");
    // A message added at the end of a block nobody looked at, or put back
    // where it was taken from, leaves it unexpanded, so that an effect over
    // a long demo keeps its memory.
    if (index == count_ && AppendUnexpanded(msg)) return;
    if (PutBackUnexpanded(index, msg)) return;
    TExpanded& x = Expand();
    const uint32_t at = index < count_ ? x.Recs[index].Pos : uint32_t(size_);
    const uint32_t len = uint32_t(msg.Data.size());
    TMsgRecord r;
    r.Pos = at;
    r.FileOffset = msg.FileOffset;
    r.Entity = msg.Entity;
    r.Origin = msg.Origin;
    for (size_t k = 0; k < 3; ++k) r.Angles[k] = AngleToTurn(msg.Angles[k]);
    const uint32_t cap = origin_->Pool->Intern(msg.Caption);
    // Room first, so that neither insert below can fail after the bytes
    // went in; growing by half keeps many inserts into one block linear.
    if (x.Recs.size() == x.Recs.capacity()) x.Recs.reserve(x.Recs.size() + x.Recs.size() / 2 + 8);
    if (x.Caps.size() == x.Caps.capacity()) x.Caps.reserve(x.Caps.size() + x.Caps.size() / 2 + 8);
    Splice(at, 0, msg.Data.data(), len);
    x.Recs.insert(x.Recs.begin() + std::ptrdiff_t(index), r);
    x.Caps.insert(x.Caps.begin() + std::ptrdiff_t(index), cap);
    ++count_;
    // Starts behind the new record, whose position is already right; the bytes of the later
    // messages have moved by len.
    for (size_t k = index + 1; k < x.Recs.size(); ++k) x.Recs[k].Pos += len;
    // Later entries move up first. Otherwise NoteProtocol would find the old entry at this index
    // and overwrite or erase it.
    if (!x.ProtosStale) {
        for (auto& e : x.Protos)
            if (e.first >= index) ++e.first;
        NoteProtocol(x, index, msg.Data);
    }
}

TMsg TMessageBlock::TakeMsg(size_t index) {
    CheckIndex(index, count_);
    // There are three ways, cheapest first: undo the last append, leave a hole, or expand the
    // block and erase the record.
    if (!x_ && AppendedCount() && index + 1 == count_) {
        // The last of the messages appended unexpanded goes as it came.
        const TAppended a = Appended(AppendedCount() - 1);
        TMsg m;
        m.Data.assign(data_ + a.Pos, data_ + size_);
        m.MsgType = m.Data[0];
        m.Caption = std::string(origin_->Pool->Text(a.Cap));
        m.FileOffset = a.FileOffset;
        m.Entity = a.Entity;
        m.Origin = a.Origin;
        m.Angles = {TurnToAngle(a.Angles[0]), TurnToAngle(a.Angles[1]), TurnToAngle(a.Angles[2])};
        const bool noted = notesValid_;  // nothing but appends since the load
        // The last message reaches to the end of the bytes, so nothing behind it has to move.
        Splice(a.Pos, size_ - a.Pos, nullptr, 0);
        side_.pop_back();
        if (side_.empty()) ClearSide();  // its room goes too
        --count_;
        notes_ = a.Before;
        notesValid_ = noted;
        return m;
    }
    if (TMsg m; TakeUnexpanded(index, m)) return m;
    TMsg m = GetMsg(index);
    TExpanded& x = Expand();
    const uint32_t at = x.Recs[index].Pos;
    const uint32_t len = uint32_t(m.Data.size());
    Splice(at, len, nullptr, 0);
    x.Recs.erase(x.Recs.begin() + std::ptrdiff_t(index));
    x.Caps.erase(x.Caps.begin() + std::ptrdiff_t(index));
    --count_;
    for (size_t k = index; k < x.Recs.size(); ++k) x.Recs[k].Pos -= len;
    if (!x.ProtosStale) {
        auto& v = x.Protos;
        // The message's own entry goes before the others move down. In the opposite order the
        // entry at index + 1 would become index and be erased with it.
        v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& e) { return e.first == index; }), v.end());
        for (auto& e : v)
            if (e.first > index) --e.first;
    }
    return m;
}

void TMessageBlock::SetMsgData(size_t index, std::span<const uint8_t> data, std::string_view caption) {
    CheckIndex(index, count_);
    if (data.empty()) throw std::invalid_argument("SetMsgData: a message has at least its type byte");
    TExpanded& x = Expand();
    const uint32_t at = x.Recs[index].Pos;
    const size_t oldLen = End(index) - at;
    const uint32_t cap = origin_->Pool->Intern(caption);
    // data may point into this block's own bytes
    std::vector<uint8_t> copy(data.begin(), data.end());
    Splice(at, oldLen, copy.data(), copy.size());
    if (copy.size() != oldLen) {
        // Signed, because a shorter message moves the later ones back: 9 bytes in place of 12 give
        // -3.
        const int64_t delta = int64_t(copy.size()) - int64_t(oldLen);
        for (size_t k = index + 1; k < x.Recs.size(); ++k) x.Recs[k].Pos = uint32_t(int64_t(x.Recs[k].Pos) + delta);
    }
    x.Caps[index] = cap;
    // The number of messages is the same, so only the entry at this index can need a change.
    NoteProtocol(x, index, copy);
}

uint8_t* TMessageBlock::MutableData(size_t i) {
    CheckIndex(i, count_);
    const uint32_t pos = Rec(i).Pos;
    const bool serverInfo = MsgType(i) == mcServerInfo;
    // MutableBytes marks the list of protocols stale in every case; for another type the earlier
    // mark is restored, which saves a rebuild. The pointer is therefore not for turning a message
    // into a serverinfo: the list would not learn of it. SetMsgData does that.
    const bool stale = x_->ProtosStale;
    uint8_t* p = MutableBytes() + pos;
    // Only a serverinfo's bytes can change the protocol.
    if (!serverInfo) x_->ProtosStale = stale;
    return p;
}

// Bytes in a file chunk are shared with the copy, while the block's own are duplicated, so either
// block can change without the other. b must be new, because what it already holds is not cleared
// where this block has nothing to give.
void TMessageBlock::CopyTo(TMessageBlock& b) const {
    b.ViewAngles = ViewAngles;
    b.CameraOrigin = CameraOrigin;
    b.Time = Time;
    b.PrintText = PrintText;
    b.Protocol = Protocol;
    b.origin_ = origin_;
    b.keep_ = keep_;
    if (keep_) {
        b.data_ = data_;
    } else if (size_) {
        b.own_ = std::make_unique_for_overwrite<uint8_t[]>(size_);
        std::memcpy(b.own_.get(), data_, size_);
        b.cap_ = size_;
        b.data_ = b.own_.get();
    }
    b.size_ = size_;
    b.count_ = count_;
    b.fileBase_ = fileBase_;
    b.start_ = start_;
    b.cd_[0] = cd_[0];
    b.cd_[1] = cd_[1];
    b.cdCount_ = cdCount_;
    b.notesValid_ = notesValid_;
    b.notes_ = notes_;
    b.side_ = side_;
    b.holes_ = holes_;
    if (x_) b.x_ = std::make_unique<TExpanded>(*x_);
}

std::unique_ptr<TMessageBlock> TMessageBlock::Clone() const {
    auto b = std::make_unique<TMessageBlock>(origin_);
    CopyTo(*b);
    return b;
}

std::shared_ptr<TMessageBlock> TMessageBlock::CloneShared() const {
    auto b = std::make_shared<TMessageBlock>(origin_);
    CopyTo(*b);
    return b;
}

// ---- selection

std::vector<int> TBlockSelection::Rows() const {
    std::vector<int> rows;
    rows.reserve(size_t(count_));
    for (size_t i = 0; i < sel_.size(); ++i)
        if (sel_[i]) rows.push_back(int(i));
    return rows;
}

int TBlockSelection::First() const {
    // The count answers for an empty selection without a scan of the whole list.
    if (count_ == 0) return -1;
    for (size_t i = 0; i < sel_.size(); ++i)
        if (sel_[i]) return int(i);
    return -1;
}

std::vector<std::pair<int, int>> TBlockSelection::Runs(int limit) const {
    std::vector<std::pair<int, int>> runs;
    if (count_ == 0) return runs;
    // Runs include both ends and stop before limit: rows 2, 3, 4 and 7 selected with limit 4 give
    // the single run 2 to 3.
    const int end = std::min(limit, int(sel_.size()));
    for (int i = 0; i < end;) {
        if (!sel_[size_t(i)]) {
            ++i;
            continue;
        }
        const int first = i;
        while (i < end && sel_[size_t(i)]) ++i;
        runs.emplace_back(first, i - 1);
    }
    return runs;
}

// ---- document

TDemoDocument::TDemoDocument() : pool_(std::make_shared<TCaptionPool>()) {}
TDemoDocument::~TDemoDocument() = default;

void TDemoDocument::InsertBlocks(const TDocKey&, size_t at, std::vector<TBlockRow> rows) {
    // at may equal the number of blocks, which adds the rows at the end.
    if (at > blocks_.size()) IndexError(at);
    if (rows.empty()) return;
    const size_t n = rows.size();
    blocks_.insert(blocks_.begin() + std::ptrdiff_t(at), std::make_move_iterator(rows.begin()),
                   std::make_move_iterator(rows.end()));
    // The emptied list goes before the notice: what follows the notice
    // (the windows growing their own lists) should not find it still held.
    std::vector<TBlockRow>().swap(rows);
    // the selection moves with its rows
    selection_.sel_.resize(blocks_.size() - n);
    // sel_ may be shorter than the list, since it is brought to size only when needed. The line
    // above sets it to the old length; the new rows then enter unselected.
    selection_.sel_.insert(selection_.sel_.begin() + std::ptrdiff_t(at), n, 0);
    // A row at the place of insertion moves down too: with current row 4, two rows inserted at 4
    // make it 6. No current row, -1, stays so.
    if (selection_.current_ >= int(at)) selection_.current_ += int(n);
    // Find starts from CurBlock: it stays on its block.
    if (selection_.curBlock_ >= int(at)) selection_.curBlock_ += int(n);
    Announce({TChangeKind::BlocksInserted, int(at), int(n)});
}

std::vector<TBlockRow> TDemoDocument::RemoveBlocks(const TDocKey&, size_t first, size_t count) {
    // Compared by subtraction, so that a huge count cannot wrap first + count around and pass.
    if (first > blocks_.size() || count > blocks_.size() - first) IndexError(first + count);
    std::vector<TBlockRow> out;
    if (count == 0) return out;
    out.reserve(count);
    auto b = blocks_.begin() + std::ptrdiff_t(first);
    std::move(b, b + std::ptrdiff_t(count), std::back_inserter(out));
    blocks_.erase(b, b + std::ptrdiff_t(count));
    auto& sel = selection_.sel_;
    sel.resize(blocks_.size() + count);
    // Selected rows are counted out before their marks are erased, which keeps count_ equal to the
    // number of marks set.
    selection_.count_ -=
        int(std::count(sel.begin() + std::ptrdiff_t(first), sel.begin() + std::ptrdiff_t(first + count), 1));
    sel.erase(sel.begin() + std::ptrdiff_t(first), sel.begin() + std::ptrdiff_t(first + count));
    int& cur = selection_.current_;
    // With rows 3 to 5 removed, current row 7 becomes 4. A current row among those removed goes to
    // the row that took their place, or to the last one when none follows.
    if (cur >= int(first + count)) cur -= int(count);
    else if (cur >= int(first)) cur = blocks_.empty() ? -1 : std::min(int(first), int(blocks_.size()) - 1);
    int& curBlock = selection_.curBlock_;
    if (curBlock >= int(first + count)) {
        curBlock -= int(count);
    } else if (curBlock >= int(first)) {
        // Unlike the current row, the search block falls back to 0 in an empty list. Its message
        // starts over, since it belonged to a block that is gone.
        curBlock = blocks_.empty() ? 0 : std::min(int(first), int(blocks_.size()) - 1);
        selection_.curMsg_ = 0;
    }
    Announce({TChangeKind::BlocksRemoved, int(first), int(count)});
    return out;
}

void TDemoDocument::BlocksChanged(const TDocKey&, size_t first, size_t count) {
    // Changes nothing itself: whoever has altered the rows calls it afterwards, so that observers
    // hear of it and the search drops its place.
    Announce({TChangeKind::BlocksChanged, int(first), int(count)});
}

void TDemoDocument::InsertMsgAt(const TDocKey&, size_t b, size_t index, const TMsg& msg) {
    if (b >= blocks_.size()) IndexError(b);
    // The notice comes after the change, so an exception from the block sends none.
    blocks_[b].Block->InsertMsgAt(index, msg);
    Announce({TChangeKind::MsgsInserted, int(index), 1, int(b)});
}

TMsg TDemoDocument::TakeMsg(const TDocKey&, size_t b, size_t index) {
    if (b >= blocks_.size()) IndexError(b);
    TMsg m = blocks_[b].Block->TakeMsg(index);
    Announce({TChangeKind::MsgsRemoved, int(index), 1, int(b)});
    return m;
}

void TDemoDocument::SetMsgData(const TDocKey&, size_t b, size_t index, std::span<const uint8_t> data,
                               std::string_view caption) {
    if (b >= blocks_.size()) IndexError(b);
    blocks_[b].Block->SetMsgData(index, data, caption);
    Announce({TChangeKind::MsgsChanged, int(index), 1, int(b)});
}

size_t TDemoDocument::ListCount(TSideList list) const {
    switch (list) {
    case TSideList::Models: return models_.size();
    case TSideList::Sounds: return sounds_.size();
    case TSideList::Entities: return entities_.size();
    }
    return 0;
}

std::string_view TDemoDocument::ListText(TSideList list, size_t row) const {
    // A row past the end gives an empty text where the editing methods throw. The view is good
    // until the list changes.
    if (row >= ListCount(list)) return {};
    switch (list) {
    case TSideList::Models: return models_[row];
    case TSideList::Sounds: return sounds_[row];
    case TSideList::Entities: return entities_[row].Text;
    }
    return {};
}

namespace {

// A row inserted at `at` joins the level asked for when `at` lies within
// its rows or at either end of them, else the first level whose rows reach
// `at`; a row removed leaves the level it lies in. The levels after it move
// with it. The level, or kNoLevel.
size_t RowInserted(std::vector<size_t>& ends, size_t at, size_t asked) {
    // ends holds the row at which each level stops, in ascending order. With ends 10 and 25, a row
    // inserted at 10 joins level 0 and gives 11 and 26; when level 1 is asked for, it joins that
    // one and gives 10 and 26.
    const bool fits = asked < ends.size() && (asked == 0 ? 0 : ends[asked - 1]) <= at && at <= ends[asked];
    auto level = fits ? ends.begin() + std::ptrdiff_t(asked) : std::lower_bound(ends.begin(), ends.end(), at);
    const size_t joined = level == ends.end() ? TDemoDocument::kNoLevel : size_t(level - ends.begin());
    for (; level != ends.end(); ++level) ++*level;
    return joined;
}

size_t RowRemoved(std::vector<size_t>& ends, size_t row) {
    // An end is the first row no longer in its level, hence upper_bound here: with ends 10 and 25,
    // removing row 10 takes it from level 1 and leaves 10 and 24.
    auto level = std::upper_bound(ends.begin(), ends.end(), row);
    const size_t left = level == ends.end() ? TDemoDocument::kNoLevel : size_t(level - ends.begin());
    for (; level != ends.end(); ++level) --*level;
    return left;
}

}  // namespace

size_t TDemoDocument::InsertListRow(const TDocKey&, TSideList list, size_t at, std::string text, size_t level) {
    if (at > ListCount(list)) IndexError(at);
    size_t joined = kNoLevel;
    switch (list) {
    case TSideList::Models:
        models_.insert(models_.begin() + std::ptrdiff_t(at), std::move(text));
        joined = RowInserted(modelEnds_, at, level);
        listsEdited_ = true;
        break;
    case TSideList::Sounds:
        sounds_.insert(sounds_.begin() + std::ptrdiff_t(at), std::move(text));
        joined = RowInserted(soundEnds_, at, level);
        listsEdited_ = true;
        break;
    case TSideList::Entities:
        // Entities belong to no level, so kNoLevel is returned and listsEdited_ stays as it was.
        // The new row has no position.
        entities_.insert(entities_.begin() + std::ptrdiff_t(at), TEntityRow{std::move(text), nullptr});
        break;
    }
    Announce({TChangeKind::ListRowsInserted, int(at), 1, -1, list});
    return joined;
}

// The level returned can be handed to InsertListRow when the row is put back. At the border of two
// levels, the index alone would choose the earlier one.
size_t TDemoDocument::RemoveListRow(const TDocKey&, TSideList list, size_t row) {
    if (row >= ListCount(list)) IndexError(row);
    size_t left = kNoLevel;
    switch (list) {
    case TSideList::Models:
        models_.erase(models_.begin() + std::ptrdiff_t(row));
        left = RowRemoved(modelEnds_, row);
        listsEdited_ = true;
        break;
    case TSideList::Sounds:
        sounds_.erase(sounds_.begin() + std::ptrdiff_t(row));
        left = RowRemoved(soundEnds_, row);
        listsEdited_ = true;
        break;
    case TSideList::Entities: entities_.erase(entities_.begin() + std::ptrdiff_t(row)); break;
    }
    Announce({TChangeKind::ListRowsRemoved, int(row), 1, -1, list});
    return left;
}

void TDemoDocument::ClearBlocks(const TDocKey&) {
    blocks_.clear();
    // clear keeps the memory of the list; this asks for it to be given back.
    blocks_.shrink_to_fit();
    selection_ = TBlockSelection{};
    Announce({TChangeKind::Reset});
}

void TDemoDocument::TakeLoaded(const TDocKey& key, TDemoDocument& built) {
    // Every value of the document, field by field (the subscriptions stay).
    cdTrack_ = built.cdTrack_;
    viewEntity_ = built.viewEntity_;
    mapName_ = std::move(built.mapName_);
    levelName_ = std::move(built.levelName_);
    lastTime_ = built.lastTime_;
    modified_ = false;
    protocols_ = std::move(built.protocols_);
    levels_ = built.levels_;
    modelEnds_ = std::move(built.modelEnds_);
    soundEnds_ = std::move(built.soundEnds_);
    listsEdited_ = false;
    // built gets a fresh pool in exchange, so that its pointer is never null. The blocks moved
    // below reach the old pool through their own origins.
    pool_ = std::exchange(built.pool_, std::make_shared<TCaptionPool>());
    blocks_ = std::move(built.blocks_);
    models_ = std::move(built.models_);
    sounds_ = std::move(built.sounds_);
    entities_ = std::move(built.entities_);
    // Moved-from members may hold anything, so built is brought back to a defined empty state.
    built.Clear(key);
    selection_ = TBlockSelection{};
    // A single notice, sent when every value is in place, so that no observer sees half of each
    // document.
    Announce({TChangeKind::Reset});
}

std::vector<TBlockRow> TDemoDocument::TakeBlocks(const TDocKey&) {
    // Only the blocks leave; lists and values stay. The clear below makes sure that the moved-from
    // list is empty.
    std::vector<TBlockRow> rows = std::move(blocks_);
    blocks_.clear();
    selection_ = TBlockSelection{};
    Announce({TChangeKind::Reset});
    return rows;
}

void TDemoDocument::Clear(const TDocKey& key) {
    // The lists and values are emptied first and without notices; the one Reset comes from
    // ClearBlocks at the end.
    ClearSideLists();
    // A fresh caption pool; the old one goes with the last block using it
    // (copies may still hold some).
    pool_ = std::make_shared<TCaptionPool>();
    viewEntity_ = 0;
    mapName_.clear();
    levelName_.clear();
    lastTime_ = 0;
    protocols_.clear();
    levels_ = 0;
    modified_ = false;
    ClearBlocks(key);
}

void TDemoDocument::ClearSideLists() {
    models_.clear();
    sounds_.clear();
    entities_.clear();
    modelEnds_.clear();
    soundEnds_.clear();
    listsEdited_ = false;
}

void TDemoDocument::ReleaseFileChunks(const TDocKey&, const std::function<bool(size_t)>& changing) {
    // What each chunk still serves: the blocks (each counted once, however
    // many rows share it) and the bytes of those that stay in it.
    struct TUse {
        long Blocks = 0;
        size_t Bytes = 0;
        long Users = 0;
    };
    std::unordered_map<const void*, TUse> use;
    std::unordered_set<const TMessageBlock*> seen;
    for (size_t k = 0; k < blocks_.size(); ++k) {
        const TOwnedBlock& row = blocks_[k].Block;
        const TMessageBlock& b = *row;
        if (!b.FileChunk()) continue;
        // A block shared by several rows holds its chunk once, so only its first row counts.
        if (row.Shared() && !seen.insert(&b).second) continue;
        TUse& u = use[b.FileChunk()];
        ++u.Blocks;
        // Blocks about to change do not count as a use of the chunk, since a change moves them to
        // bytes of their own anyway.
        if (!changing || !changing(k)) u.Bytes += size_t(b.BlockSize());
        u.Users = b.FileChunkUsers();
    }
    // A chunk held by these blocks alone and mostly unused goes: its last
    // blocks take copies of their bytes.
    auto goes = [&](const void* chunk) {
        const auto it = use.find(chunk);
        // Equal numbers mean that nobody besides these blocks holds the chunk. With another
        // holder, copying the bytes out would cost memory and free none.
        return it != use.end() && it->second.Users == it->second.Blocks && it->second.Bytes < kSourceChunk / 4;
    };
    for (size_t k = 0; k < blocks_.size(); ++k) {
        const void* chunk = std::as_const(blocks_[k].Block)->FileChunk();
        // The counts are not lowered as blocks leave, so the blocks of one chunk all get the same
        // answer.
        if (chunk && (!changing || !changing(k)) && goes(chunk)) blocks_[k].Block.LeaveFileBytes();
    }
}

size_t TDemoDocument::MessageCount() const {
    size_t n = 0;
    for (const auto& row : blocks_) n += row.Block->MsgCount();
    return n;
}

bool TDemoDocument::SizesConsistent() const {
    for (const auto& row : blocks_) {
        const TMessageBlock& b = *row.Block;
        int64_t total = 0;
        // The message lengths must add up to the size of the block's bytes; the first block where
        // they do not decides.
        for (size_t i = 0; i < b.MsgCount(); ++i) total += b.MsgLen(i);
        if (total != b.BlockSize()) return false;
    }
    return true;
}

// ---- selection changes

void TDemoDocument::SelectionResized() {
    // sel_ may lag behind the block list, so the methods that write to it call this first. Rows
    // added here are unselected.
    if (selection_.sel_.size() != blocks_.size()) selection_.sel_.resize(blocks_.size(), 0);
}

void TDemoDocument::SetCurrent(int row) {
    // A row outside the list means no current row.
    const int r = row >= 0 && size_t(row) < blocks_.size() ? row : -1;
    if (selection_.current_ == r) return;
    selection_.current_ = r;
    Announce({TChangeKind::Selection});
}

void TDemoDocument::Select(int row, bool on) {
    if (row < 0 || size_t(row) >= blocks_.size()) return;
    SelectionResized();
    uint8_t& s = selection_.sel_[size_t(row)];
    // Nothing happens when the row is already so; otherwise count_ would drift away from the
    // marks.
    if (bool(s) == on) return;
    s = on;
    selection_.count_ += on ? 1 : -1;
    Announce({TChangeKind::Selection});
}

void TDemoDocument::SelectRange(int first, int last, bool on) {
    if (blocks_.empty()) return;
    // A range partly outside the list is cut to the rows there are: -3 to 2 covers rows 0 to 2.
    first = std::max(first, 0);
    last = std::min(last, int(blocks_.size()) - 1);
    if (first > last) return;
    SelectionResized();
    for (int i = first; i <= last; ++i) {
        uint8_t& s = selection_.sel_[size_t(i)];
        if (bool(s) != on) {
            s = on;
            selection_.count_ += on ? 1 : -1;
        }
    }
    Announce({TChangeKind::Selection});
}

void TDemoDocument::SelectRuns(const std::vector<std::pair<int, int>>& runs) {
    SelectionResized();
    // The new selection is built apart, so that it can be compared with the old one before a
    // notice goes out. Overlapping runs count each row once: 2 to 4 and 3 to 6 make five rows.
    std::vector<uint8_t> sel(blocks_.size(), 0);
    int count = 0;
    for (auto [first, last] : runs) {
        first = std::max(first, 0);
        last = std::min(last, int(blocks_.size()) - 1);
        for (int i = first; i <= last; ++i) {
            count += sel[size_t(i)] ? 0 : 1;
            sel[size_t(i)] = 1;
        }
    }
    if (sel == selection_.sel_) return;
    selection_.sel_ = std::move(sel);
    selection_.count_ = count;
    Announce({TChangeKind::Selection});
}

void TDemoDocument::ClearSelection() {
    if (selection_.count_ == 0) return;
    std::fill(selection_.sel_.begin(), selection_.sel_.end(), 0);
    selection_.count_ = 0;
    Announce({TChangeKind::Selection});
}

// A row outside the list leaves nothing selected and no current row. The notice goes out even if
// all was so already.
void TDemoDocument::SelectOnly(int row) {
    SelectionResized();
    std::fill(selection_.sel_.begin(), selection_.sel_.end(), 0);
    selection_.count_ = 0;
    if (row >= 0 && size_t(row) < blocks_.size()) {
        selection_.sel_[size_t(row)] = 1;
        selection_.count_ = 1;
        selection_.current_ = row;
    } else {
        selection_.current_ = -1;
    }
    Announce({TChangeKind::Selection});
}

void TDemoDocument::ChooseBlock(int row) {
    if (row < 0 || size_t(row) >= blocks_.size()) return;
    // A resume of -1 drops the place at which a search would go on after its last hit.
    SetSearchPosition(row, 0, -1);
}

void TDemoDocument::ChooseMsg(int msg) { SetSearchPosition(selection_.curBlock_, msg, -1); }

void TDemoDocument::SetSearchPosition(int block, int msg, int resume) {
    TBlockSelection& s = selection_;
    // An unchanged position sends no notice. Announce leaves findResume_ alone for a Selection
    // notice, so the value set below lasts.
    if (s.curBlock_ == block && s.curMsg_ == msg && s.findResume_ == resume) return;
    s.curBlock_ = block;
    s.curMsg_ = msg;
    s.findResume_ = resume;
    Announce({TChangeKind::Selection});
}

// ---- notices

TSubscription TNotifier::Subscribe(TObserver observer) {
    TSubscription s;
    // The subscription returned is the token's only owner, and the slot merely watches it.
    // Destroying the subscription ends the notices without touching the notifier, so it may
    // outlive it; a result thrown away ends them at once.
    s.token_ = std::make_shared<int>(0);
    observers_.push_back({std::move(observer), s.token_});
    return s;
}

void TNotifier::Notify(const TChange& change) {
    observers_.erase(
        std::remove_if(observers_.begin(), observers_.end(), [](const TSlot& o) { return o.Alive.expired(); }),
        observers_.end());
    // The count is taken beforehand, so an observer added during this notice is not told of it.
    // The second limit in the loop is for an observer that causes another notice, whose cleaning
    // up may shorten the list.
    const size_t n = observers_.size();
    for (size_t i = 0; i < n && i < observers_.size(); ++i) {
        // An observer told earlier in this round may have ended this subscription.
        if (observers_[i].Alive.expired()) continue;
        // Called through a copy, because a subscription made inside the call can move the list's
        // slots while the function is still running.
        TObserver fn = observers_[i].Fn;
        fn(change);
    }
}

TSubscription TDemoDocument::Subscribe(TObserver observer) { return notifier_.Subscribe(std::move(observer)); }

void TDemoDocument::Announce(const TChange& change) {
    // A search goes on after its last hit only while the document stays as
    // it was then (its values aside: a search reads only messages).
    if (change.Kind != TChangeKind::Selection && change.Kind != TChangeKind::Modified &&
        change.Kind != TChangeKind::Values)
        selection_.findResume_ = -1;
    // The notice comes after the reset above, so a search position that an observer sets in reply
    // is kept.
    notifier_.Notify(change);
}

void TDemoDocument::SetModified(const TDocKey&, bool on) {
    if (modified_ == on) return;
    modified_ = on;
    Announce({TChangeKind::Modified});
}

// ---- document values

namespace {

// Sets field to value; true when that changed it.
template <class T, class V>
bool Change(T& field, V&& value) {
    // The value is moved from only when it differs; comparing first also keeps the setters below
    // from announcing a value that is already there.
    if (field == value) return false;
    field = std::forward<V>(value);
    return true;
}

}  // namespace

void TDemoDocument::SetCDTrack(const TDocKey&, int32_t track) {
    if (Change(cdTrack_, track)) Announce({TChangeKind::Values});
}

void TDemoDocument::SetViewEntity(const TDocKey&, int32_t entity) {
    if (Change(viewEntity_, entity)) Announce({TChangeKind::Values});
}

void TDemoDocument::SetMapName(const TDocKey&, std::string_view name) {
    if (Change(mapName_, name)) Announce({TChangeKind::Values});
}

void TDemoDocument::SetLevelName(const TDocKey&, std::string_view name) {
    if (Change(levelName_, name)) Announce({TChangeKind::Values});
}

// Comparing bits also treats a repeated NaN as unchanged, which == would report as new each time.
void TDemoDocument::SetLastTime(const TDocKey&, float time) {
    // Bit for bit: a time that only compares equal (-0, 0) is still another value.
    if (std::bit_cast<uint32_t>(lastTime_) == std::bit_cast<uint32_t>(time)) return;
    lastTime_ = time;
    Announce({TChangeKind::Values});
}

void TDemoDocument::SetProtocols(const TDocKey&, std::vector<TProtocol> protocols) {
    if (Change(protocols_, std::move(protocols))) Announce({TChangeKind::Values});
}

void TDemoDocument::AddProtocol(const TDocKey&, const TProtocol& proto) {
    // Only the last entry is compared, so a protocol that comes back after another is listed
    // again: A, B, A stays three entries.
    if (!protocols_.empty() && protocols_.back() == proto) return;
    protocols_.push_back(proto);
    Announce({TChangeKind::Values});
}

void TDemoDocument::SetLevels(const TDocKey&, int32_t levels) {
    if (Change(levels_, levels)) Announce({TChangeKind::Values});
}

void TDemoDocument::SetFirstLevelRows(const TDocKey&, size_t models, size_t sounds) {
    if (modelEnds_.empty()) modelEnds_.push_back(0);
    if (soundEnds_.empty()) soundEnds_.push_back(0);
    const bool changed = Change(modelEnds_[0], models);
    // The sounds are set on the left of the || so that they are stored even when the models have
    // already changed; one notice covers both.
    if (Change(soundEnds_[0], sounds) || changed) Announce({TChangeKind::Values});
}

void TDemoDocument::EndLevelRows(const TDocKey&) {
    // The level's names must be in the lists already, as their sizes become its ends: levels of 40
    // and 30 models give 40 and 70.
    modelEnds_.push_back(models_.size());
    soundEnds_.push_back(sounds_.size());
    Announce({TChangeKind::Values});
}

void TDemoDocument::SetListsEdited(const TDocKey&, bool edited) {
    if (Change(listsEdited_, edited)) Announce({TChangeKind::Values});
}
