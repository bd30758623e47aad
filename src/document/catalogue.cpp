#include "document/catalogue.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "document/bytereader.h"
#include "document/numtext.h"

namespace {

const char* const kReaderNames[35] = {
    "bad", "NOP", "disconnect", "updatestat", "version", "setview", "sound", "time", "print",
    "stufftext", "setangle", "serverinfo", "lightstyle", "updatename", "updatefrags", "clientdata",
    "stopsound", "updatecolors", "particle", "damage", "spawnstatic", "spawnbinary...obselete",
    "spawnbaseline", "tempentity", "setpause", "signon", "centerprint", "killedmonster",
    "foundsecret", "spawnstaticsound", "intermission", "finale", "cdtrack", "sellscreen", "cutscene",
};

const char* const kEditNames[35] = {
    "Bad", "Nop", "Disconnect", "UpdateStat", "Version", "Setview", "Sound", "Time", "Print",
    "Stufftext", "Setangle", "Serverinfo", "Lightstyle", "Updatename", "Updatefrags", "Clientdata",
    "Stopsound", "Updatecolor", "Particle", "Damage", "Spawnstatic", "Spawnbinary (obselete)",
    "Spawnbaseline", "Tempentity", "Setpause", "Signon", "Centerprint", "Killedmonster",
    "Foundsecret", "Spawnstaticsound", "Intermission", "Finale", "CDtrack", "Sellscreen",
    "UpdateEntity",
};

constexpr char Q = '"';

// Fixed payload lengths; -1 where the content decides.
constexpr int kFixed[35] = {
    -1, 0, 0, 5, 4, 2, -1, 4, -1, -1, 3, -1, -1, -1, 3, -1, 2, 2, 11, 8, 13, 0, 15, -1, 1, 1, -1,
    0, 0, 9, 0, -1, 2, 0, -1,
};

// Builds a caption on the stack and hands it to the message in one piece.
// Texts too long for the stack buffer, and real numbers, continue in an
// ordinary string.
class TCaption {
public:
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
        return *this << std::string_view(word, N - 1);
    }
    TCaption& operator<<(const std::string& v) { return *this << std::string_view(v); }
    TCaption& operator<<(char c) { return *this << std::string_view(&c, 1); }
    TCaption& Word(const char* v) { return *this << std::string_view(v); }
    TCaption& Int(long long v) {
        if (n_ + kIntRoom <= sizeof buf_) {
            n_ = size_t(std::to_chars(buf_ + n_, buf_ + sizeof buf_, v).ptr - buf_);
            return *this;
        }
        char digits[kIntRoom];
        auto r = std::to_chars(digits, digits + sizeof digits, v);
        return *this << std::string_view(digits, size_t(r.ptr - digits));
    }
    TCaption& Real(double v) {
        std::string& s = Spilled();
        AppendReal(s, v);
        return *this;
    }
    TCaption& Quoted(std::string_view word, std::string_view text) {
        return *this << word << Q << text << Q;
    }
    void MoveTo(TText& out) const {
        out.assign(n_ != kSpilled ? std::string_view(buf_, n_) : std::string_view(big_));
    }

private:
    static constexpr size_t kIntRoom = 24;
    // n_ once the text continues in big_: larger than any fitting length.
    static constexpr size_t kSpilled = size_t(-1) / 2;

    std::string& Spilled() {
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
    return index >= 0 && index < (long long)list.size() ? &list[size_t(index)] : nullptr;
}

// Bits set in a 16-bit flags word (without needing a popcount instruction).
int PopCount(unsigned v) {
    v &= 0xFFFF;
    v = v - ((v >> 1) & 0x5555);
    v = (v & 0x3333) + ((v >> 2) & 0x3333);
    v = (v + (v >> 4)) & 0x0F0F;
    return int((v + (v >> 8)) & 0x1F);
}

// Bytes that the flags of an entity update add after the entity number:
// two per origin component, one per angle and per byte field (frame, model,
// colour map, skin, effects), one more for a long entity number. Indexed by
// the low and the high byte of the flags word.
constexpr std::array<uint8_t, 256> UpdateBytes(bool high) {
    std::array<uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned f = high ? i << 8 : i;
        unsigned n = 0;
        for (unsigned bit : {0x0002u, 0x0004u, 0x0008u}) n += (f & bit) ? 2 : 0;
        for (unsigned bit : {0x0010u, 0x0040u, 0x0100u, 0x0200u, 0x0400u, 0x0800u, 0x1000u, 0x2000u, 0x4000u})
            n += (f & bit) ? 1 : 0;
        t[i] = uint8_t(n);
    }
    return t;
}
constexpr std::array<uint8_t, 256> kUpdateLowBytes = UpdateBytes(false);
constexpr std::array<uint8_t, 256> kUpdateHighBytes = UpdateBytes(true);

TCutResult CutEntityUpdate(ByteReader& r, int type, TCutContext& ctx, TMsg& out) {
    unsigned flags = unsigned(type) & 0x7F;
    if (flags & 1) flags |= unsigned(r.u8()) << 8;
    if (!r.ok()) return TCutResult::Truncated;

    // The flags fix the length: measure once, then read without checks.
    const size_t need = 1 + size_t(kUpdateLowBytes[flags & 0xFF]) + size_t(kUpdateHighBytes[flags >> 8]);
    if (r.remaining() < need) return TCutResult::Truncated;
    const uint8_t* p = r.data() + r.pos();
    r.skip(need);
    auto u8 = [&p] { return *p++; };
    auto coord = [&p] {
        int16_t v = int16_t(uint16_t(p[0] | (p[1] << 8)));
        p += 2;
        return float(v) * 0.125f;
    };
    auto angle = [&p] { return float(*p++) * (360.0f / 256.0f); };

    int entity;
    if (flags & 0x4000) {
        entity = int16_t(uint16_t(p[0] | (p[1] << 8)));
        p += 2;
    } else {
        entity = u8();
    }
    // frame, model, colour map, skin, effects: one byte each
    p += PopCount(flags & 0x3C40);

    TDemoDocument& doc = ctx.Doc;
    const TEntityRow* row =
        entity > 0 && entity < (int)doc.Entities.size() ? &doc.Entities[size_t(entity)] : nullptr;
    TVec3 origin{}, angles{};
    if (row && row->Pos) {
        origin = row->Pos->Origin;
        angles = row->Pos->Angles;
    }
    bool present[3] = {};
    if (flags & 0x0002) { origin[0] = coord(); present[0] = true; }
    if (flags & 0x0100) angles[0] = angle();
    if (flags & 0x0004) { origin[1] = coord(); present[1] = true; }
    if (flags & 0x0010) angles[1] = angle();
    if (flags & 0x0008) { origin[2] = coord(); present[2] = true; }
    if (flags & 0x0200) angles[2] = angle();

    const bool isView = entity == doc.ViewEntity;
    if (isView) {
        TVec3& cam = ctx.Block.CameraOrigin;
        cam = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            if (present[i]) cam[i] = origin[i];
    }
    out.Origin = origin;
    out.Angles = angles;
    out.Entity = entity;

    const std::string* name = row && !row->Text.empty() ? &row->Text : nullptr;
    if (!ctx.Debug) {
        // The caption of nearly every message of a demo, written in one go.
        char digits[8];
        const size_t nd = size_t(std::to_chars(digits, digits + sizeof digits, entity).ptr - digits);
        constexpr std::string_view kWord = "updateentity ";
        const size_t len = kWord.size() + (name ? name->size() + 2 + nd + 2 : nd);
        char local[128];
        std::string big;
        if (len > sizeof local) big.resize(len);
        char* const start = len > sizeof local ? big.data() : local;
        char* q = start;
        std::memcpy(q, kWord.data(), kWord.size());
        q += kWord.size();
        if (name) {
            std::memcpy(q, name->data(), name->size());
            q += name->size();
            *q++ = ' ';
            *q++ = '(';
            std::memcpy(q, digits, nd);
            q += nd;
            q[0] = ')';
            q[1] = ' ';
        } else {
            std::memcpy(q, digits, nd);
        }
        out.Caption.assign(std::string_view(start, len));
        return TCutResult::Ok;
    }
    TCaption cap;
    cap << "updateentity ";
    if (name) {
        cap << *name << " (";
        cap.Int(entity) << ") ";
    } else {
        cap.Int(entity);
    }
    if (ctx.Debug) {
        if (!name) cap << ' ';
        cap.Int(int16_t(uint16_t(flags)));
        if (isView) {
            for (int i = 0; i < 3; ++i) {
                cap << ' ';
                cap.Real(ctx.Block.CameraOrigin[i]);
            }
        }
    }
    cap.MoveTo(out.Caption);
    return TCutResult::Ok;
}

}  // namespace

const char* MsgTypeName(int code) {
    if (code < 0 || code > 255) return "";
    return code <= mcCutscene ? kReaderNames[code] : "updateentity";
}

const char* EditListName(int code) {
    if (code < 0 || code > 255) return "";
    return kEditNames[code < 34 ? code : 34];
}

void AppendPrintable(std::string& out, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 32 && c <= 126) out += char(c);
    }
}

TCutResult CutMessage(const uint8_t* msg, size_t avail, TCutContext& ctx, TMsg& out) {
    if (avail == 0) return TCutResult::Truncated;
    const int type = msg[0];
    if (type == mcBad) return TCutResult::Bad;
    ByteReader r(msg + 1, avail - 1);
    TDemoDocument& doc = ctx.Doc;
    TCaption cap;
    out.MsgType = type;

    if (IsEntityUpdate(type)) {
        TCutResult res = CutEntityUpdate(r, type, ctx, out);
        if (res != TCutResult::Ok) return res;
        out.MsgLen = int32_t(r.pos() + 1);
        return res;
    }

    int fixed = kFixed[type];
    if (fixed >= 0 && r.remaining() < size_t(fixed)) return TCutResult::Truncated;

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
    case mcSound: {
        int mask = r.u8();
        if (mask & 1) r.u8();
        if (mask & 2) r.u8();
        r.u16();
        int sound = r.u8();
        r.skip(6);
        if (!r.ok()) return TCutResult::Truncated;
        cap << "sound ";
        if (const std::string* name = Row(doc.Sounds, sound - 1)) cap << *name;
        else cap.Int(sound);
        break;
    }
    case mcTime: {
        float t = r.f32();
        ctx.Block.Time = t;
        doc.LastTime = t;
        cap << "time ";
        cap.Real(t);
        break;
    }
    case mcPrint: {
        std::string_view text = r.cstring();
        if (!r.ok()) return TCutResult::Truncated;
        cap.Quoted("print ", text);
        AppendPrintable(ctx.Block.PrintText, text.data(), text.size());
        break;
    }
    case mcStuffText: {
        std::string_view text = r.cstring();
        if (!r.ok()) return TCutResult::Truncated;
        cap.Quoted("stufftext ", text);
        if (text == "reconnect\n") ctx.LevelChange = true;
        break;
    }
    case mcServerInfo: {
        r.skip(6);
        std::string_view level = r.cstring();
        std::string_view map = r.cstring();
        std::vector<std::string_view> models, sounds;
        while (r.ok()) {
            std::string_view m = r.cstring();
            if (m.empty()) break;
            models.push_back(m);
        }
        while (r.ok()) {
            std::string_view s = r.cstring();
            if (s.empty()) break;
            sounds.push_back(s);
        }
        if (!r.ok()) return TCutResult::Truncated;
        doc.LevelName.assign(level);
        doc.MapName.assign(map);
        doc.Models.emplace_back(map);
        for (auto m : models) doc.Models.emplace_back(m);
        for (auto s : sounds) doc.Sounds.emplace_back(s);
        cap << "serverinfo " << level;
        break;
    }
    case mcLightStyle:
        r.u8();
        r.cstring();
        if (!r.ok()) return TCutResult::Truncated;
        cap << "lightstyle";
        break;
    case mcUpdateName: {
        int player = r.u8();
        std::string_view name = r.cstring();
        if (!r.ok()) return TCutResult::Truncated;
        size_t row = size_t(player) + 1;
        if (row < doc.Entities.size()) doc.Entities[row].Text.assign(name);
        cap.Quoted("updatename ", name);
        break;
    }
    case mcClientData: {
        unsigned bits = r.u16();
        size_t p = 2 + size_t(PopCount(bits & 0x00FF)) + size_t(PopCount(bits & 0x7000)) + 12;
        if (avail - 1 < p) return TCutResult::Truncated;
        r.skip(p - 2);
        cap << "clientdata ";
        if (ctx.Debug) cap.Int(int16_t(uint16_t(bits)));
        break;
    }
    case mcSpawnBaseline: {
        int entity = r.i16();
        int model = r.u8();
        r.skip(3);
        TPos pos;
        for (int i = 0; i < 3; ++i) {
            pos.Origin[i] = r.coord();
            pos.Angles[i] = r.angle();
        }
        const std::string* name = Row(doc.Models, model - 1);
        if (entity >= 0) {
            if (doc.Entities.size() < size_t(entity) + 1) doc.Entities.resize(size_t(entity) + 1);
            TEntityRow& row = doc.Entities[size_t(entity)];
            row.Text = name ? *name : std::string();
            row.Pos = std::make_unique<TPos>(pos);
        }
        out.Entity = entity;
        cap << "spawnbaseline ";
        cap.Int(entity) << ' ';
        if (name) cap << *name;
        break;
    }
    case mcTempEntity: {
        int kind = r.u8();
        size_t p;
        switch (kind) {
        case 5: case 6: case 9: case 13: p = 15; break;
        case 12: p = 9; break;
        case 0: case 1: case 2: case 3: case 4: case 7: case 8: case 10: case 11: p = 7; break;
        default: return TCutResult::Bad;
        }
        if (avail - 1 < p) return TCutResult::Truncated;
        r.skip(p - 1);
        cap << "tempentity";
        break;
    }
    case mcSignon:
        cap << "signon - ";
        cap.Int(r.u8());
        break;
    case mcCenterPrint: {
        std::string_view text = r.cstring();
        if (!r.ok()) return TCutResult::Truncated;
        cap.Quoted("centerprint ", text);
        break;
    }
    case mcSpawnStaticSound: {
        r.skip(6);
        int sound = r.u8();
        r.skip(2);
        cap << "spawnstaticsound ";
        if (const std::string* name = Row(doc.Sounds, sound - 1)) cap << *name;
        else cap.Int(sound);
        break;
    }
    case mcFinale:
    case mcCutscene:
        r.cstring();
        if (!r.ok()) return TCutResult::Truncated;
        cap.Word(kReaderNames[type]);
        break;
    case mcCDTrack: {
        int track = r.u8();
        int loop = r.u8();
        cap << "cdtrack ";
        cap.Int(track) << ' ';
        cap.Int(loop);
        break;
    }
    default:
        // every other type has a fixed length and its name as the caption
        r.skip(size_t(fixed));
        cap.Word(kReaderNames[type]);
        break;
    }
    if (!r.ok()) return TCutResult::Truncated;
    out.MsgLen = int32_t(r.pos() + 1);
    cap.MoveTo(out.Caption);
    return TCutResult::Ok;
}
