#pragma once
// The network protocol a demo speaks: 15 (the original), 666 (the extended
// protocol of modern engines) or 999 (666 with flags that widen coordinates
// and angles). Every serverinfo message names it; messages before the first
// serverinfo are read as protocol 15.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "document/bytereader.h"

enum : int32_t { kProtocolNet = 15, kProtocolFitz = 666, kProtocolRmq = 999 };

// Protocol 999 flag bits.
enum : uint32_t {
    kPrflShortAngle = 2,
    kPrflFloatAngle = 4,
    kPrfl24BitCoord = 8,
    kPrflFloatCoord = 16,
    kPrflEdictScale = 32,
    kPrflInt32Coord = 128,
};

// Entity update flag bits (the extended ones, from U_EXTEND1 on, in 666
// and 999 only).
enum : uint32_t {
    U_MOREBITS = 1u << 0,
    U_ORIGIN1 = 1u << 1,
    U_ORIGIN2 = 1u << 2,
    U_ORIGIN3 = 1u << 3,
    U_ANGLE2 = 1u << 4,
    U_FRAME = 1u << 6,
    U_SIGNAL = 1u << 7,
    U_ANGLE1 = 1u << 8,
    U_ANGLE3 = 1u << 9,
    U_MODEL = 1u << 10,
    U_COLORMAP = 1u << 11,
    U_SKIN = 1u << 12,
    U_EFFECTS = 1u << 13,
    U_LONGENTITY = 1u << 14,
    U_EXTEND1 = 1u << 15,
    U_ALPHA = 1u << 16,
    U_FRAME2 = 1u << 17,
    U_MODEL2 = 1u << 18,
    U_LERPFINISH = 1u << 19,
    U_SCALE = 1u << 20,
    U_EXTEND2 = 1u << 23,
};

struct TProtocol {
    int32_t Version = kProtocolNet;
    uint32_t Flags = 0;  // protocol 999 only; 0 otherwise

    bool Extended() const { return Version == kProtocolFitz || Version == kProtocolRmq; }
    bool Known() const { return Version == kProtocolNet || Extended(); }
    uint32_t EffectiveFlags() const { return Version == kProtocolRmq ? Flags : 0; }

    // Bytes of one coordinate and one angle.
    int CoordSize() const {
        const uint32_t f = EffectiveFlags();
        if (f & kPrflFloatCoord) return 4;
        if (f & kPrflInt32Coord) return 4;
        if (f & kPrfl24BitCoord) return 3;
        return 2;
    }
    int AngleSize() const {
        const uint32_t f = EffectiveFlags();
        if (f & kPrflFloatAngle) return 4;
        if (f & kPrflShortAngle) return 2;
        return 1;
    }

    // A coordinate in units. Reads CoordSize() bytes.
    float ReadCoord(ByteReader& r) const {
        const uint32_t f = EffectiveFlags();
        if (f & kPrflFloatCoord) return r.f32();
        if (f & kPrflInt32Coord) return float(r.i32()) * (1.0f / 16.0f);
        if (f & kPrfl24BitCoord) {
            const int16_t whole = r.i16();
            const uint8_t frac = r.u8();
            return float(whole) + float(frac) * (1.0f / 255.0f);
        }
        return float(r.i16()) * 0.125f;
    }
    // An angle in degrees, 0 to 360 for the integer forms. Reads AngleSize() bytes.
    float ReadAngle(ByteReader& r) const {
        const uint32_t f = EffectiveFlags();
        if (f & kPrflFloatAngle) return r.f32();
        if (f & kPrflShortAngle) return float(r.u16()) * (360.0f / 65536.0f);
        return float(r.u8()) * (360.0f / 256.0f);
    }

    friend bool operator==(const TProtocol& a, const TProtocol& b) {
        return a.Version == b.Version && a.EffectiveFlags() == b.EffectiveFlags();
    }
};

// The ways a protocol writes a coordinate and an angle, in the precedence
// of TProtocol::ReadCoord and ReadAngle.
enum class TCoordForm { Eighths16, Sixteenths32, Bits24, Float };
enum class TAngleForm { Byte, Short, Float };

inline TCoordForm CoordForm(const TProtocol& p) {
    const uint32_t f = p.EffectiveFlags();
    if (f & kPrflFloatCoord) return TCoordForm::Float;
    if (f & kPrflInt32Coord) return TCoordForm::Sixteenths32;
    if (f & kPrfl24BitCoord) return TCoordForm::Bits24;
    return TCoordForm::Eighths16;
}
inline TAngleForm AngleForm(const TProtocol& p) {
    const uint32_t f = p.EffectiveFlags();
    if (f & kPrflFloatAngle) return TAngleForm::Float;
    if (f & kPrflShortAngle) return TAngleForm::Short;
    return TAngleForm::Byte;
}

// A coordinate in units: the value of TProtocol::ReadCoord, but as a double,
// because a float loses steps of 32-bit coordinates beyond 2^24 sixteenths
// and of 24-bit ones beyond 2^14 units, and the 15-digit text of every
// stored value must lead back to it.
inline double ReadCoordExact(TCoordForm form, ByteReader& r) {
    switch (form) {
    case TCoordForm::Float: return double(r.f32());
    case TCoordForm::Sixteenths32: return double(r.i32()) / 16.0;
    case TCoordForm::Bits24: {
        const int whole = r.i16();
        const int frac = r.u8();
        return double(whole * 255 + frac) / 255.0;
    }
    case TCoordForm::Eighths16: break;
    }
    return double(r.i16()) * 0.125;
}
// An angle in degrees, as TProtocol::ReadAngle gives it.
inline double ReadAngleExact(TAngleForm form, ByteReader& r) {
    switch (form) {
    case TAngleForm::Float: return double(r.f32());
    case TAngleForm::Short: return double(r.u16()) * (360.0 / 65536.0);
    case TAngleForm::Byte: break;
    }
    return double(r.u8()) * 1.40625;
}

// The protocol number and, for 999, the flags in words: "15", "666",
// "999 (short angles, 32-bit coordinates)".
inline std::string ProtocolText(const TProtocol& p) {
    std::string s = std::to_string(p.Version);
    if (p.Version != kProtocolRmq) return s;
    static const struct {
        uint32_t bit;
        const char* words;
    } kWords[] = {
        {kPrflShortAngle, "short angles"},       {kPrflFloatAngle, "float angles"},
        {kPrfl24BitCoord, "24-bit coordinates"}, {kPrflFloatCoord, "float coordinates"},
        {kPrflEdictScale, "entity scale"},       {kPrflInt32Coord, "32-bit coordinates"},
    };
    std::string words;
    uint32_t rest = p.Flags;
    for (const auto& w : kWords) {
        if (!(p.Flags & w.bit)) continue;
        rest &= ~w.bit;
        if (!words.empty()) words += ", ";
        words += w.words;
    }
    if (rest) {
        if (!words.empty()) words += ", ";
        words += "other flags " + std::to_string(rest);
    }
    return s + " (" + (words.empty() ? std::string("no flags") : words) + ")";
}
