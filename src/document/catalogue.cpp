#include "document/catalogue.h"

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

inline void Append(std::string& s, std::string_view v) { s.append(v.data(), v.size()); }

// The text of a list row by 0-based index, or nothing when it is not there.
inline const std::string* Row(const std::vector<std::string>& list, long long index) {
    return index >= 0 && index < (long long)list.size() ? &list[size_t(index)] : nullptr;
}

void AppendQuoted(std::string& cap, const char* word, std::string_view text) {
    cap += word;
    cap += Q;
    Append(cap, text);
    cap += Q;
}

int PopCount(unsigned v) {
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

TCutResult CutEntityUpdate(ByteReader& r, int type, TCutContext& ctx, TMsg& out) {
    unsigned flags = unsigned(type) & 0x7F;
    if (flags & 1) flags |= unsigned(r.u8()) << 8;
    int entity = (flags & 0x4000) ? int(r.i16()) : int(r.u8());
    if (flags & 0x0400) r.u8();  // model
    if (flags & 0x0040) r.u8();  // frame
    if (flags & 0x0800) r.u8();  // colour map
    if (flags & 0x1000) r.u8();  // skin
    if (flags & 0x2000) r.u8();  // effects

    TDemoDocument& doc = ctx.Doc;
    TVec3 origin{}, angles{};
    if (entity > 0 && entity < (int)doc.Entities.size() && doc.Entities[size_t(entity)].Pos) {
        origin = doc.Entities[size_t(entity)].Pos->Origin;
        angles = doc.Entities[size_t(entity)].Pos->Angles;
    }
    bool present[3] = {};
    if (flags & 0x0002) { origin[0] = r.coord(); present[0] = true; }
    if (flags & 0x0100) angles[0] = r.angle();
    if (flags & 0x0004) { origin[1] = r.coord(); present[1] = true; }
    if (flags & 0x0010) angles[1] = r.angle();
    if (flags & 0x0008) { origin[2] = r.coord(); present[2] = true; }
    if (flags & 0x0200) angles[2] = r.angle();
    if (!r.ok()) return TCutResult::Truncated;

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

    std::string& cap = out.Caption;
    cap = "updateentity ";
    const std::string* name = nullptr;
    if (entity > 0 && entity < (int)doc.Entities.size() && !doc.Entities[size_t(entity)].Text.empty())
        name = &doc.Entities[size_t(entity)].Text;
    if (name) {
        cap += *name;
        cap += " (";
        AppendInt(cap, entity);
        cap += ") ";
    } else {
        AppendInt(cap, entity);
    }
    if (ctx.Debug) {
        if (!name) cap += ' ';
        AppendInt(cap, int16_t(uint16_t(flags)));
        if (isView) {
            for (int i = 0; i < 3; ++i) {
                cap += ' ';
                AppendReal(cap, ctx.Block.CameraOrigin[i]);
            }
        }
    }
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
    std::string& cap = out.Caption;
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
        cap = "updatestat ";
        if (ctx.Debug) {
            AppendInt(cap, index);
            cap += ' ';
            AppendInt(cap, value);
        }
        break;
    }
    case mcVersion:
        cap = "version ";
        AppendInt(cap, r.i32());
        break;
    case mcSetView: {
        int entity = r.i16();
        doc.ViewEntity = entity;
        cap = "setview ";
        AppendInt(cap, entity);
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
        cap = "sound ";
        if (const std::string* name = Row(doc.Sounds, sound - 1)) cap += *name;
        else AppendInt(cap, sound);
        break;
    }
    case mcTime: {
        float t = r.f32();
        ctx.Block.Time = t;
        doc.LastTime = t;
        cap = "time ";
        AppendReal(cap, t);
        break;
    }
    case mcPrint: {
        std::string_view text = r.cstring();
        if (!r.ok()) return TCutResult::Truncated;
        AppendQuoted(cap, "print ", text);
        AppendPrintable(ctx.Block.PrintText, text.data(), text.size());
        break;
    }
    case mcStuffText: {
        std::string_view text = r.cstring();
        if (!r.ok()) return TCutResult::Truncated;
        AppendQuoted(cap, "stufftext ", text);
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
        cap = "serverinfo ";
        Append(cap, level);
        break;
    }
    case mcLightStyle:
        r.u8();
        r.cstring();
        if (!r.ok()) return TCutResult::Truncated;
        cap = "lightstyle";
        break;
    case mcUpdateName: {
        int player = r.u8();
        std::string_view name = r.cstring();
        if (!r.ok()) return TCutResult::Truncated;
        size_t row = size_t(player) + 1;
        if (row < doc.Entities.size()) doc.Entities[row].Text.assign(name);
        AppendQuoted(cap, "updatename ", name);
        break;
    }
    case mcClientData: {
        unsigned bits = r.u16();
        size_t p = 2 + size_t(PopCount(bits & 0x00FF)) + size_t(PopCount(bits & 0x7000)) + 12;
        if (avail - 1 < p) return TCutResult::Truncated;
        r.skip(p - 2);
        cap = "clientdata ";
        if (ctx.Debug) AppendInt(cap, int16_t(uint16_t(bits)));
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
        cap = "spawnbaseline ";
        AppendInt(cap, entity);
        cap += ' ';
        if (name) cap += *name;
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
        cap = "tempentity";
        break;
    }
    case mcSignon:
        cap = "signon - ";
        AppendInt(cap, r.u8());
        break;
    case mcCenterPrint: {
        std::string_view text = r.cstring();
        if (!r.ok()) return TCutResult::Truncated;
        AppendQuoted(cap, "centerprint ", text);
        break;
    }
    case mcSpawnStaticSound: {
        r.skip(6);
        int sound = r.u8();
        r.skip(2);
        cap = "spawnstaticsound ";
        if (const std::string* name = Row(doc.Sounds, sound - 1)) cap += *name;
        else AppendInt(cap, sound);
        break;
    }
    case mcFinale:
    case mcCutscene:
        r.cstring();
        if (!r.ok()) return TCutResult::Truncated;
        cap = kReaderNames[type];
        break;
    case mcCDTrack: {
        int track = r.u8();
        int loop = r.u8();
        cap = "cdtrack ";
        AppendInt(cap, track);
        cap += ' ';
        AppendInt(cap, loop);
        break;
    }
    default:
        // every other type has a fixed length and its name as the caption
        r.skip(size_t(fixed));
        cap = kReaderNames[type];
        break;
    }
    if (!r.ok()) return TCutResult::Truncated;
    out.MsgLen = int32_t(r.pos() + 1);
    return TCutResult::Ok;
}
