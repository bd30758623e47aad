/*
 * Works out how many bytes a message takes and pulls out the fields the document needs. MeasureMsg
 * tries entity updates first, then fixed layouts, then layouts whose length depends on their
 * content. The parsing functions read the same layouts field by field, so a layout changed in one
 * place has to change in the other. Apart from the protocol 15 table lookup, bytes are read
 * through a ByteReader set just after the type byte, and ok() is often asked once after several
 * reads.
 */
#include "document/measure.h"

#include <cstring>

namespace {

// Reads the flag bytes of an entity update; false when they run out.
bool UpdateFlags(const TProtocol& proto, ByteReader& r, int code, uint32_t& flags) {
    // Bit 7 is no flag and is dropped. A flag byte already read says whether another follows, so
    // the reads must keep this order.
    flags = uint32_t(code) & 0x7F;
    if (flags & U_MOREBITS) flags |= uint32_t(r.u8()) << 8;
    if (proto.Extended()) {
        if (flags & U_EXTEND1) flags |= uint32_t(r.u8()) << 16;
        if (flags & U_EXTEND2) flags |= uint32_t(r.u8()) << 24;
    }
    return r.ok();
}

// Bytes after the flags, for the given flags.
size_t UpdateBodyBytes(const TProtocol& proto, uint32_t f) {
    // The sum must agree with what ParseEntityUpdate reads. With 2-byte coordinates and 1-byte
    // angles, U_MODEL, U_ORIGIN1 and U_ANGLE2 give 1 + 1 + 2 + 1 = 5.
    const size_t c = size_t(proto.CoordSize()), a = size_t(proto.AngleSize());
    size_t n = (f & U_LONGENTITY) ? 2 : 1;
    for (uint32_t bit : {U_MODEL, U_FRAME, U_COLORMAP, U_SKIN, U_EFFECTS}) n += (f & bit) ? 1 : 0;
    for (uint32_t bit : {U_ORIGIN1, U_ORIGIN2, U_ORIGIN3}) n += (f & bit) ? c : 0;
    for (uint32_t bit : {U_ANGLE1, U_ANGLE2, U_ANGLE3}) n += (f & bit) ? a : 0;
    if (proto.Extended())
        for (uint32_t bit : {U_ALPHA, U_SCALE, U_FRAME2, U_MODEL2, U_LERPFINISH}) n += (f & bit) ? 1 : 0;
    return n;
}

// Skips a zero-terminated string; false when there is no zero byte.
bool SkipString(ByteReader& r) {
    r.cstring();
    return r.ok();
}

// The payload length of a message with a fixed layout, or -1.
int FixedPayload(const TProtocol& p, int code) {
    // The counts leave out the type byte, which Done adds. With c = 2 and a = 1, code 22 gives 6 +
    // 3 * 3 = 15.
    const int c = p.CoordSize(), a = p.AngleSize();
    switch (code) {
    case 1:
    case 2:
    case 21:
    case 27:
    case 28:
    case 30:
    // These messages are a type byte alone; 0 is a real length here, and only -1 means that the
    // layout is not fixed.
    case 33: return 0;
    case 3: return 5;
    case 4: return 4;
    case 5: return 2;
    case 7: return 4;
    case 10: return 3 * a;
    case 14: return 3;
    case 16: return 2;
    case 17: return 2;
    case 18: return 3 * c + 5;
    case 19: return 2 + 3 * c;
    case 20: return 4 + 3 * (c + a);
    case 22: return 6 + 3 * (c + a);
    case 24:
    case 25: return 1;
    case 29: return 3 * c + 3;
    case 32: return 2;
    default: break;
    }
    if (!p.Extended()) return -1;
    switch (code) {
    case 40: return 0;          // bf
    case 41: return 6;          // fog
    case 44: return 3 * c + 4;  // spawnstaticsound2
    default: return -1;
    }
}

// The reader starts behind the type byte, hence the one added: a message without payload has
// length 0 + 1.
TMeasure Done(const ByteReader& r) { return {TMeasureStatus::Ok, uint32_t(r.pos() + 1)}; }
constexpr TMeasure kBad{TMeasureStatus::Bad, 0};
constexpr TMeasure kShort{TMeasureStatus::Truncated, 0};

// A baseline with flags (spawnbaseline2 after its entity, spawnstatic2).
bool SkipFlaggedBaseline(const TProtocol& p, ByteReader& r) {
    // Flag 1 widens the model and flag 2 the frame to two bytes; the plain 2 is colour map and
    // skin. With flags 3, 2-byte coordinates and 1-byte angles, n = 2 + 2 + 2 + 9 = 15.
    const unsigned f = r.u8();
    size_t n = size_t(((f & 1) ? 2 : 1) + ((f & 2) ? 2 : 1) + 2 + 3 * (p.CoordSize() + p.AngleSize()));
    if (f & 4) n += 1;
    if ((f & 8) && p.Version == kProtocolRmq) n += 1;
    return r.ok() && r.skip(n);
}

}  // namespace

TMeasure MeasureMsg(const TProtocol& p, const uint8_t* msg, size_t avail) {
    // Has to come before msg[0] is read.
    if (avail == 0) return kShort;
    const int code = msg[0];
    if (code == 0) return kBad;
    ByteReader r(msg + 1, avail - 1);

    // Must come before the code switches: in protocol 15 a code such as 40 is an update and would
    // otherwise end up as Bad.
    if (IsEntityUpdateIn(p, code)) {
        if (!p.Extended()) {
            uint32_t len;
            int32_t entity;
            return MeasureNetUpdate(msg, avail, len, entity) ? TMeasure{TMeasureStatus::Ok, len} : kShort;
        }
        uint32_t flags;
        if (!UpdateFlags(p, r, code, flags) || !r.skip(UpdateBodyBytes(p, flags))) return kShort;
        return Done(r);
    }

    const int fixed = FixedPayload(p, code);
    if (fixed >= 0) {
        if (!r.skip(size_t(fixed))) return kShort;
        return Done(r);
    }

    switch (code) {
    case 6: {  // sound
        // The mask decides the length. In protocol 15 with 2-byte coordinates, mask 3 gives n = 2
        // + 2 + 1 + 6 = 11, so the message is 13 bytes with its type and mask.
        const unsigned mask = r.u8();
        size_t n = 0;
        if (mask & 1) ++n;
        if (mask & 2) ++n;
        const bool ext = p.Extended();
        n += (ext && (mask & 8)) ? 3 : 2;   // entity and channel
        n += (ext && (mask & 16)) ? 2 : 1;  // sound number
        n += 3 * size_t(p.CoordSize());
        if (!r.ok() || !r.skip(n)) return kShort;
        return Done(r);
    }
    case 8:
    case 9:
    case 26:
    case 31:
    case 34:  // one string
        if (!SkipString(r)) return kShort;
        return Done(r);
    case 11: {  // serverinfo
        const int32_t version = r.i32();
        // Under kProtocolRmq four bytes of protocol flags follow the version; left unread, they
        // would be taken for the two header bytes and the start of the level name.
        if (version == kProtocolRmq) r.i32();
        r.skip(2);
        if (!r.ok()) return kShort;
        if (!SkipString(r) || !SkipString(r)) return kShort;  // level, map
        // First the models, then the sounds, each list closed by an empty string. ok() is asked
        // before the empty test so that running out of bytes is not taken for the end of a list.
        for (int list = 0; list < 2; ++list) {
            for (;;) {
                std::string_view s = r.cstring();
                if (!r.ok()) return kShort;
                if (s.empty()) break;
            }
        }
        return Done(r);
    }
    case 12:
    case 13:  // byte, then a string
        r.u8();
        if (!r.ok() || !SkipString(r)) return kShort;
        return Done(r);
    case 15: {  // clientdata
        uint32_t bits = r.u16();
        if (p.Extended()) {
            // Bit 15 brings in a third byte, and bit 23, which lies in that byte, a fourth, so the
            // two tests cannot change places.
            if (bits & (1u << 15)) bits |= uint32_t(r.u8()) << 16;
            if (bits & (1u << 23)) bits |= uint32_t(r.u8()) << 24;
        }
        if (!r.ok()) return kShort;
        // Twelve bytes are there whatever the bits say, and each listed bit adds one. With bits 0,
        // 1 and 12 set, n = 15 and the message is 18 bytes with its type and two bytes of bits.
        size_t n = 12;
        for (int b : {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14}) n += (bits >> b) & 1;
        if (p.Extended())
            for (int b : {16, 17, 18, 19, 20, 21, 22, 24, 25}) n += (bits >> b) & 1;
        if (!r.skip(n)) return kShort;
        return Done(r);
    }
    case 23: {  // tempentity
        const int kind = r.u8();
        if (!r.ok()) return kShort;
        const size_t c = size_t(p.CoordSize());
        size_t n;
        // The kind alone fixes the length: with 2-byte coordinates, kind 5 takes 2 + 12 = 14 more
        // bytes. A kind not listed has no known end, so the answer is Bad, not Truncated.
        switch (kind) {
        case 5:
        case 6:
        case 9:
        case 13: n = 2 + 6 * c; break;
        case 12: n = 3 * c + 2; break;
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 7:
        case 8:
        case 10:
        case 11: n = 3 * c; break;
        default: return kBad;
        }
        if (!r.skip(n)) return kShort;
        return Done(r);
    }
    default: break;
    }

    if (!p.Extended()) return kBad;
    switch (code) {
    case 35:  // two strings, then two bytes
        if (!SkipString(r) || !SkipString(r) || !r.skip(2)) return kShort;
        return Done(r);
    case 36:
    case 37:
    case 52:  // one string
        if (!SkipString(r)) return kShort;
        return Done(r);
    case 42:  // spawnbaseline2
        // The entity number stands before the flags here; spawnstatic2 has none and begins with
        // its flags.
        r.skip(2);
        if (!r.ok() || !SkipFlaggedBaseline(p, r)) return kShort;
        return Done(r);
    case 43:  // spawnstatic2
        if (!SkipFlaggedBaseline(p, r)) return kShort;
        return Done(r);
    default: return kBad;
    }
}

bool ServerInfoProtocol(const uint8_t* msg, size_t len, TProtocol& out) {
    // Five bytes are the type and the 32-bit version. out is written only on success, so a message
    // that ends inside the flags leaves the caller's value as it was.
    if (len < 5 || msg[0] != 11) return false;
    ByteReader r(msg + 1, len - 1);
    TProtocol p;
    p.Version = r.i32();
    if (p.Version == kProtocolRmq) p.Flags = r.u32();
    if (!r.ok()) return false;
    out = p;
    return true;
}

bool ParseServerInfo(const uint8_t* msg, size_t len, TServerInfo& out) {
    if (len < 1 || msg[0] != 11) return false;
    ByteReader r(msg + 1, len - 1);
    // Unlike in ServerInfoProtocol, out is cleared at once, and after a false return it may be
    // partly filled.
    out = TServerInfo{};
    out.Protocol.Version = r.i32();
    if (out.Protocol.Version == kProtocolRmq) out.Protocol.Flags = r.u32();
    out.MaxClients = r.u8();
    out.GameType = r.u8();
    if (!r.ok()) return false;
    // Taken before the level name is read: 1 + 4 + 2 = 7, or 11 when the protocol flags are
    // present.
    out.LevelOffset = r.pos() + 1;
    out.Level = r.cstring();
    std::string_view map = r.cstring();
    if (!r.ok()) return false;
    // The map is added even if its name is empty, so Models has a front element after success;
    // LoadOtherMessage relies on that.
    out.Models.push_back(map);
    for (;;) {
        std::string_view s = r.cstring();
        if (!r.ok()) return false;
        if (s.empty()) break;
        out.Models.push_back(s);
    }
    for (;;) {
        std::string_view s = r.cstring();
        if (!r.ok()) return false;
        if (s.empty()) break;
        out.Sounds.push_back(s);
    }
    return true;
}

int32_t UpdateEntityNumber(const TProtocol& p, const uint8_t* msg, size_t len) {
    if (len < 1 || !IsEntityUpdateIn(p, msg[0])) return 0;
    ByteReader r(msg + 1, len - 1);
    uint32_t f;
    if (!UpdateFlags(p, r, msg[0], f)) return 0;
    // A two-byte number is unsigned in the extended protocols and signed in protocol 15: bytes FF
    // FF give 65535 or -1.
    const int32_t e = (f & U_LONGENTITY) ? (p.Extended() ? int32_t(r.u16()) : int32_t(r.i16())) : int32_t(r.u8());
    return r.ok() ? e : 0;
}

bool ParseEntityUpdate(const TProtocol& p, const uint8_t* msg, size_t len, TEntityUpdate& out) {
    if (len < 1 || !IsEntityUpdateIn(p, msg[0])) return false;
    ByteReader r(msg + 1, len - 1);
    // Sets the defaults that mark absent fields, such as -1 for the model.
    out = TEntityUpdate{};
    uint32_t f;
    if (!UpdateFlags(p, r, msg[0], f)) return false;
    out.Flags = f;
    out.Entity = (f & U_LONGENTITY) ? (p.Extended() ? int32_t(r.u16()) : int32_t(r.i16())) : int32_t(r.u8());
    if (f & U_MODEL) out.Model = r.u8();
    if (f & U_FRAME) out.Frame = r.u8();
    // Values that are not kept are still read, because the next field starts right after them.
    if (f & U_COLORMAP) r.u8();
    if (f & U_SKIN) out.Skin = r.u8();
    if (f & U_EFFECTS) r.u8();
    const uint32_t originBits[3] = {U_ORIGIN1, U_ORIGIN2, U_ORIGIN3};
    const uint32_t angleBits[3] = {U_ANGLE1, U_ANGLE2, U_ANGLE3};
    // Origin and angle alternate axis by axis in the message, so they cannot be read in two
    // separate loops.
    for (int i = 0; i < 3; ++i) {
        if (f & originBits[i]) {
            out.HasOrigin[size_t(i)] = true;
            out.Origin[size_t(i)] = p.ReadCoord(r);
        }
        if (f & angleBits[i]) {
            out.HasAngle[size_t(i)] = true;
            out.Angles[size_t(i)] = p.ReadAngle(r);
        }
    }
    if (p.Extended()) {
        if (f & U_ALPHA) r.u8();
        if (f & U_SCALE) r.u8();
        if (f & U_FRAME2) {
            const int32_t high = r.u8();
            // An absent low byte counts as 0, since -1 has every bit set and would swallow the
            // high byte. Low 5 with high 1 gives 261, high 1 alone 256; the model below works the
            // same way.
            out.Frame = (out.Frame >= 0 ? out.Frame : 0) | high << 8;
        }
        if (f & U_MODEL2) {
            const int32_t high = r.u8();
            if (out.Model >= 0) out.Model |= high << 8;
            else out.Model = high << 8;
        }
        if (f & U_LERPFINISH) r.u8();
    }
    // Counts only when ok() holds on the next line; on false the other fields may be partly filled
    // too.
    out.Len = uint32_t(r.pos() + 1);
    return r.ok();
}

bool ParseBaseline(const TProtocol& p, const uint8_t* msg, size_t len, TBaseline& out) {
    if (len < 1) return false;
    const int code = msg[0];
    ByteReader r(msg + 1, len - 1);
    out = TBaseline{};
    auto originsAndAngles = [&] {
        for (size_t i = 0; i < 3; ++i) {
            out.Origin[i] = p.ReadCoord(r);
            out.Angles[i] = p.ReadAngle(r);
        }
    };
    if (code == 22 || code == 20) {
        if (code == 22) out.Entity = r.i16();
        out.Model = r.u8();
        r.skip(3);  // frame, colour map, skin
        originsAndAngles();
        return r.ok();
    }
    if ((code == 42 || code == 43) && p.Extended()) {
        if (code == 42) out.Entity = r.i16();
        const unsigned f = r.u8();
        out.Model = (f & 1) ? int32_t(r.u16()) : int32_t(r.u8());
        r.skip((f & 2) ? 2 : 1);  // frame
        r.skip(2);                // colour map, skin
        // Reading stops after the angles. The bytes that flags 4 and 8 may add are counted by
        // SkipFlaggedBaseline only, so r.pos() is no message length here.
        originsAndAngles();
        return r.ok();
    }
    return false;
}

int32_t SoundNumber(const TProtocol& p, const uint8_t* msg, size_t len) {
    if (len < 1) return -1;
    ByteReader r(msg + 1, len - 1);
    int32_t n = -1;
    switch (msg[0]) {
    case 6: {
        // Steps over volume and attenuation, then entity and channel, by the same mask rules that
        // MeasureMsg uses, to reach the number.
        const unsigned mask = r.u8();
        if (mask & 1) r.u8();
        if (mask & 2) r.u8();
        const bool ext = p.Extended();
        r.skip((ext && (mask & 8)) ? 3 : 2);
        n = (ext && (mask & 16)) ? int32_t(r.u16()) : int32_t(r.u8());
        break;
    }
    case 29:
        r.skip(3 * size_t(p.CoordSize()));
        n = r.u8();
        break;
    case 44:
        if (!p.Extended()) return -1;
        r.skip(3 * size_t(p.CoordSize()));
        n = r.u16();
        break;
    default: return -1;
    }
    // A number read past the end is dropped in favour of -1.
    return r.ok() ? n : -1;
}

std::string_view LeadingString(const uint8_t* msg, size_t len, size_t skip) {
    // Keeps the unsigned subtraction on the next line from wrapping.
    if (len < 1 + skip) return {};
    ByteReader r(msg + 1 + skip, len - 1 - skip);
    return r.cstring();
}
