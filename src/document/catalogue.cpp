/*
 * Cuts one message at a time: finds its length, makes its caption and applies what it changes in
 * the document and its block. CutMessage sends entity updates to CutEntityUpdate and has other
 * messages measured before it reads their fields; a switch on the type byte then fills a TCaption,
 * whose text goes into the document's caption pool. The calls are tied together by the context: a
 * serverinfo sets the protocol by which later messages are cut, and the rows filled by
 * serverinfos, baselines and name updates give later captions their names. Messages must therefore
 * come in the order of the demo.
 */
#include "document/catalogue.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "document/bytereader.h"
#include "document/measure.h"
#include "document/numtext.h"

namespace {

// Indexed by type code, so the order is fixed: entry 11 is the serverinfo. For types without a
// case of their own in CutMessage the word is the whole caption.
const char* const kReaderNames[35] = {
    "bad", "NOP", "disconnect", "updatestat", "version", "setview", "sound", "time", "print",
    "stufftext", "setangle", "serverinfo", "lightstyle", "updatename", "updatefrags", "clientdata",
    "stopsound", "updatecolors", "particle", "damage", "spawnstatic", "spawnbinary...obselete",
    "spawnbaseline", "tempentity", "setpause", "signon", "centerprint", "killedmonster",
    "foundsecret", "spawnstaticsound", "intermission", "finale", "cdtrack", "sellscreen", "cutscene",
};

// Runs parallel to kReaderNames from 0 to 33; the last slot holds the name EditListName gives for
// every code from 34 to 255.
const char* const kEditNames[35] = {
    "Bad", "Nop", "Disconnect", "UpdateStat", "Version", "Setview", "Sound", "Time", "Print",
    "Stufftext", "Setangle", "Serverinfo", "Lightstyle", "Updatename", "Updatefrags", "Clientdata",
    "Stopsound", "Updatecolor", "Particle", "Damage", "Spawnstatic", "Spawnbinary (obselete)",
    "Spawnbaseline", "Tempentity", "Setpause", "Signon", "Centerprint", "Killedmonster",
    "Foundsecret", "Spawnstaticsound", "Intermission", "Finale", "CDtrack", "Sellscreen",
    "UpdateEntity",
};

// Names of the messages of the extended protocols.
const char* ExtendedName(int code) {
    // A null result makes MsgTypeName fall back to the entity update. CutMessage hands the names
    // of 35, 36 and 52 to Word untested, so those three cases must keep returning text.
    switch (code) {
    case 35: return "message35";
    case 36: return "message36";
    case mcSkybox: return "skybox";
    case mcBonusFlash: return "bf";
    case mcFog: return "fog";
    case mcSpawnBaseline2: return "spawnbaseline2";
    case mcSpawnStatic2: return "spawnstatic2";
    case mcSpawnStaticSound2: return "spawnstaticsound2";
    case 52: return "message52";
    default: return nullptr;
    }
}

constexpr char Q = '"';

// Builds a caption on the stack, to be kept in the document's caption pool.
// Texts too long for the stack buffer, and real numbers, continue in an
// ordinary string.
class TCaption {
public:
    // With 90 bytes held, 6 more still fit and 7 spill. After a spill n_ is kSpilled, so this sum
    // is far above the buffer size and later pieces reach Long without a separate flag.
    TCaption& operator<<(std::string_view v) {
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
        // N counts the closing zero, hence N - 1. An array filled only in part would bring its
        // unused bytes along; such text goes through Word.
        return *this << std::string_view(word, N - 1);
    }
    TCaption& operator<<(const std::string& v) { return *this << std::string_view(v); }
    TCaption& operator<<(char c) { return *this << std::string_view(&c, 1); }
    TCaption& Word(const char* v) { return *this << std::string_view(v); }
    TCaption& Int(long long v) {
        // A long long takes at most 20 characters with its sign, so kIntRoom suffices and to_chars
        // cannot fail. The test also fails after a spill; the digits then go by way of a local
        // array to operator<<, which finds the right place.
        if (n_ + kIntRoom <= sizeof buf_) {
            n_ = size_t(std::to_chars(buf_ + n_, buf_ + sizeof buf_, v).ptr - buf_);
            return *this;
        }
        char digits[kIntRoom];
        auto r = std::to_chars(digits, digits + sizeof digits, v);
        return *this << std::string_view(digits, size_t(r.ptr - digits));
    }
    TCaption& Real(double v) {
        // AppendReal writes to a std::string, so even a short caption moves to big_ once it holds
        // a real number.
        std::string& s = Spilled();
        AppendReal(s, v);
        return *this;
    }
    TCaption& Quoted(std::string_view word, std::string_view text) {
        return *this << word << Q << text << Q;
    }
    std::string_view View() const { return n_ != kSpilled ? std::string_view(buf_, n_) : std::string_view(big_); }

private:
    static constexpr size_t kIntRoom = 24;
    // n_ once the text continues in big_: larger than any fitting length.
    static constexpr size_t kSpilled = size_t(-1) / 2;

    std::string& Spilled() {
        // The buffer is copied once; n_ is overwritten last because the copy needs the old length.
        if (n_ != kSpilled) {
            big_.reserve(n_ + 32);
            big_.assign(buf_, n_);
            n_ = kSpilled;
        }
        return big_;
    }
    void Long(std::string_view v) { Spilled().append(v.data(), v.size()); }

    char buf_[96];
    size_t n_ = 0;
    std::string big_;
};

// The text of a list row by 0-based index, or nothing when it is not there.
inline const std::string* Row(const std::vector<std::string>& list, long long index) {
    // The index is signed so that callers can pass a number counted from 1 less one: number 0
    // becomes -1 and finds nothing instead of wrapping. The pointer is good only until the list
    // changes.
    return index >= 0 && index < (long long)list.size() ? &list[size_t(index)] : nullptr;
}

uint32_t Intern(TCutContext& ctx, const TCaption& cap) { return ctx.Doc.Pool()->Intern(cap.View()); }

// Grows the Entities list to hold the entity and gives its row the
// baseline's model name and position.
void SetBaseline(TCutContext& ctx, const TBaseline& b, const std::string* name) {
    // A negative number must stop here, since the cast to size_t would turn it into an enormous
    // row count.
    if (b.Entity < 0) return;
    auto& rows = ctx.Doc.LoadEntities();
    if (rows.size() < size_t(b.Entity) + 1) rows.resize(size_t(b.Entity) + 1);
    TEntityRow& row = rows[size_t(b.Entity)];
    row.Text = name ? *name : std::string();
    row.Pos = std::make_unique<TPos>(TPos{b.Origin, b.Angles});
    // The row's text is part of the shared update caption; without this, later updates would still
    // show the old name.
    ctx.EntityRenamed(b.Entity);
    ctx.BaselinesChanged = true;
}

// "updateentity " + e, or "updateentity " + name + " (" + e + ") ".
void UpdateCaptionStart(TCaption& cap, int entity, const std::string* name) {
    // Entity 5 gives "updateentity 5" without a name and "updateentity box (5) " with one. Only
    // the named form ends in a space, so the debug caption adds one to the other.
    cap << "updateentity ";
    if (name) {
        cap << *name << " (";
        cap.Int(entity) << ") ";
    } else {
        cap.Int(entity);
    }
}

TCutResult CutEntityUpdate(const uint8_t* msg, size_t avail, TCutContext& ctx, uint32_t& caption, uint32_t& len) {
    TEntityUpdate u;
    const TDemoDocument& doc = ctx.Doc;
    if (!ctx.Proto.Extended() && !ctx.Debug) {
        // Nearly every message of a demo: length and entity by table; the
        // fields are read only for the view entity, whose origin the block
        // keeps.
        if (!MeasureNetUpdate(msg, avail, len, u.Entity)) return TCutResult::Truncated;
        // For other entities u holds just the entity number here, so the code below may use its
        // origin and flags only for the view entity or with debug numbers.
        if (u.Entity == doc.ViewEntity) ParseEntityUpdate(ctx.Proto, msg, len, u);
    } else {
        if (!ParseEntityUpdate(ctx.Proto, msg, avail, u)) return TCutResult::Truncated;
        len = u.Len;
    }
    const int entity = u.Entity;
    const auto& entities = doc.Entities();
    // Entity 0 gets no row, nor does one past the list: their captions show the bare number.
    const TEntityRow* row = entity > 0 && entity < (int)entities.size() ? &entities[size_t(entity)] : nullptr;
    const bool isView = entity == doc.ViewEntity;
    if (isView) {
        // The camera follows the view entity: its origin after this update,
        // zero on the axes the update does not carry.
        TVec3& cam = ctx.Block->CameraOrigin;
        for (size_t i = 0; i < 3; ++i) cam[i] = u.HasOrigin[i] ? u.Origin[i] : 0.0f;
    }

    const std::string* name = row && !row->Text.empty() ? &row->Text : nullptr;
    if (!ctx.Debug) {
        // Without the debug numbers the caption depends only on the entity
        // and its row's text: made once per entity and shared.
        auto& cache = ctx.UpdateCaptions;
        // Id 0 marks an entry not made yet; in the pool it is the empty text, which these captions
        // never are.
        if (entity >= 0 && size_t(entity) < cache.size() && cache[size_t(entity)]) {
            caption = cache[size_t(entity)];
            return TCutResult::Ok;
        }
        TCaption cap;
        UpdateCaptionStart(cap, entity, name);
        caption = Intern(ctx, cap);
        // A number outside this range still gets its caption, but cannot make the cache grow past
        // 65536 entries.
        if (entity >= 0 && entity < 65536) {
            if (cache.size() <= size_t(entity)) cache.resize(size_t(entity) + 1, 0);
            cache[size_t(entity)] = caption;
        }
        return TCutResult::Ok;
    }
    TCaption cap;
    UpdateCaptionStart(cap, entity, name);
    if (!name) cap << ' ';
    // The low 16 bits are shown as a signed number: 0x8001 appears as -32767.
    cap.Int(int16_t(uint16_t(u.Flags & 0xFFFF)));
    if (isView) {
        for (int i = 0; i < 3; ++i) {
            cap << ' ';
            cap.Real(ctx.Block->CameraOrigin[size_t(i)]);
        }
    }
    caption = Intern(ctx, cap);
    return TCutResult::Ok;
}

}  // namespace

// Only forgets the id; the entity's next update makes the new caption. Code that changes the text
// of an Entities row has to call this.
void TCutContext::EntityRenamed(int32_t entity) {
    if (entity >= 0 && size_t(entity) < UpdateCaptions.size()) UpdateCaptions[size_t(entity)] = 0;
}

const char* MsgTypeName(int code) {
    if (code < 0 || code > 255) return "";
    if (code <= mcCutscene) return kReaderNames[code];
    if (const char* n = ExtendedName(code)) return n;
    return "updateentity";
}

const char* EditListName(int code) {
    if (code < 0 || code > 255) return "";
    return kEditNames[code < 34 ? code : 34];
}

void AppendPrintable(std::string& out, const char* text, size_t n) {
    // Dropped bytes leave no gap: "a", a newline and "b" add "ab". The unsigned cast gives bytes
    // above 127 the same result whether char is signed or not.
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 32 && c <= 126) out += char(c);
    }
}

TCutResult CutMessage(const uint8_t* msg, size_t avail, TCutContext& ctx, uint32_t& caption, uint32_t& len) {
    if (avail == 0) return TCutResult::Truncated;
    const int type = msg[0];
    // Cleared for each message so that the flag speaks for this one alone.
    ctx.LevelChange = false;
    if (IsEntityUpdateIn(ctx.Proto, type)) return CutEntityUpdate(msg, avail, ctx, caption, len);

    const TMeasure m = MeasureMsg(ctx.Proto, msg, avail);
    if (m.Status == TMeasureStatus::Bad) return TCutResult::Bad;
    if (m.Status == TMeasureStatus::Truncated) return TCutResult::Truncated;
    len = m.Len;

    TDemoDocument& doc = ctx.Doc;
    const TProtocol& proto = ctx.Proto;
    ByteReader r(msg + 1, len - 1);
    TCaption cap;

    switch (type) {
    case mcUpdateStat: {
        int index = r.u8();
        int32_t value = r.i32();
        cap << "updatestat ";
        if (ctx.Debug) {
            cap.Int(index) << ' ';
            cap.Int(value);
        }
        break;
    }
    case mcVersion:
        cap << "version ";
        cap.Int(r.i32());
        break;
    case mcSetView: {
        int entity = r.i16();
        doc.ViewEntity = entity;
        cap << "setview ";
        cap.Int(entity);
        break;
    }
    case mcSound:
    case mcSpawnStaticSound:
    case mcSpawnStaticSound2: {
        // Sound numbers count from 1: number 1 is row 0. Number 0, or one past the list, is shown
        // as a number.
        const int32_t sound = SoundNumber(proto, msg, len);
        cap.Word(type == mcSound ? "sound " : type == mcSpawnStaticSound ? "spawnstaticsound " : "spawnstaticsound2 ");
        if (const std::string* name = Row(doc.Sounds(), (long long)sound - 1)) cap << *name;
        else cap.Int(sound);
        break;
    }
    case mcTime: {
        float t = r.f32();
        ctx.Block->Time = t;
        doc.LastTime = t;
        cap << "time ";
        cap.Real(t);
        caption = doc.Pool()->Add(cap.View());  // one per block: not worth looking up
        return TCutResult::Ok;
    }
    case mcPrint: {
        std::string_view text = r.cstring();
        cap.Quoted("print ", text);
        // The caption keeps the text as it came, while the block gets the filtered text, with
        // several prints run together.
        AppendPrintable(ctx.Block->PrintText, text.data(), text.size());
        break;
    }
    case mcStuffText: {
        std::string_view text = r.cstring();
        cap.Quoted("stufftext ", text);
        if (text == "reconnect\n") ctx.LevelChange = true;
        break;
    }
    case mcServerInfo: {
        TServerInfo info;
        if (!ParseServerInfo(msg, len, info)) return TCutResult::Truncated;
        // A protocol this program does not know cannot be cut further.
        if (!info.Protocol.Known()) return TCutResult::Bad;
        doc.LevelName.assign(info.Level);
        doc.MapName.assign(info.Models.front());
        // Taken before the count goes up: only the first level notes how many rows it has, and the
        // names of later levels are added behind them.
        const bool first = doc.Levels == 0;
        ++doc.Levels;
        for (auto name : info.Models) doc.LoadModels().emplace_back(name);
        for (auto name : info.Sounds) doc.LoadSounds().emplace_back(name);
        if (first) {
            doc.FirstLevelModels = doc.Models().size();
            doc.FirstLevelSounds = doc.Sounds().size();
        }
        // An entry is added only where the protocol changes: A, A, B, A is kept as A, B, A.
        // Testing first comes before back(), which needs a list that is not empty.
        if (first || !(doc.Protocols.back() == info.Protocol)) doc.Protocols.push_back(info.Protocol);
        // The serverinfo itself was measured under the old protocol; the next message is cut under
        // this one. The reference proto changes along with it.
        ctx.Proto = info.Protocol;
        cap << "serverinfo " << info.Level;
        break;
    }
    case mcUpdateName: {
        int player = r.u8();
        std::string_view name = r.cstring();
        // Player 0 is entity 1. Unlike a baseline, a name for a row that is not there adds none.
        size_t row = size_t(player) + 1;
        auto& rows = doc.LoadEntities();
        if (row < rows.size()) {
            rows[row].Text.assign(name);
            ctx.EntityRenamed(int32_t(row));
        }
        cap.Quoted("updatename ", name);
        break;
    }
    case mcClientData: {
        unsigned bits = r.u16();
        if (!ctx.Debug) {
            if (!ctx.NameCaptions[type]) ctx.NameCaptions[type] = doc.Pool()->Intern("clientdata ");
            caption = ctx.NameCaptions[type];
            return TCutResult::Ok;
        }
        cap << "clientdata ";
        cap.Int(int16_t(uint16_t(bits)));
        break;
    }
    case mcSpawnBaseline:
    case mcSpawnBaseline2: {
        TBaseline b;
        if (!ParseBaseline(proto, msg, len, b)) return TCutResult::Truncated;
        const std::string* name = Row(doc.Models(), (long long)b.Model - 1);
        SetBaseline(ctx, b, name);
        cap.Word(type == mcSpawnBaseline ? "spawnbaseline " : "spawnbaseline2 ");
        cap.Int(b.Entity) << ' ';
        if (name) cap << *name;
        break;
    }
    case mcSignon:
        cap << "signon - ";
        cap.Int(r.u8());
        break;
    case mcCenterPrint:
        cap.Quoted("centerprint ", r.cstring());
        break;
    case mcCDTrack: {
        int track = r.u8();
        int loop = r.u8();
        cap << "cdtrack ";
        cap.Int(track) << ' ';
        cap.Int(loop);
        break;
    }
    case mcSkybox:
        cap << "skybox " << r.cstring();
        break;
    case 35:
    case 36:
    case 52:
        cap.Word(ExtendedName(type));
        cap << ' ';
        cap.Quoted("", r.cstring());
        break;
    default:
        // every other type shows its name
        if (!ctx.NameCaptions[type]) ctx.NameCaptions[type] = doc.Pool()->Intern(MsgTypeName(type));
        caption = ctx.NameCaptions[type];
        return TCutResult::Ok;
    }
    caption = Intern(ctx, cap);
    return TCutResult::Ok;
}
