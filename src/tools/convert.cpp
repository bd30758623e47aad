/*
 * Converts demos from one network protocol to another, message by message. TProtocolConverter::Msg
 * copies a message, drops it, rewrites it or refuses it; rewriting goes through Convert and
 * ConvertBody, which lay out the fields with TOut and TGeometry. A TRefuse thrown at any depth
 * there ends in Msg, which cuts the output back to where the message began. Block measures the
 * messages of one block and hands them to Msg in order, since a serverinfo changes how the ones
 * after it are read. ConvertDemo streams blocks from a source to a sink, while ConvertDocument
 * replaces the blocks of an open document in one undoable step.
 */
#include "tools/convert.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "document/bytereader.h"
#include "document/demo.h"
#include "document/history.h"
#include "document/measure.h"
#include "document/numtext.h"
#include "document/reader.h"
#include "editing/codec.h"
#include "tools/toolprogress.h"

namespace {

// A value that cannot be written: the text of the refusal.
struct TRefuse {
    // Msg catches the refusal and keeps this text as why_; Block then puts the message's place in
    // front of it.
    std::string What;
};

// ---- coordinate and angle forms ------------------------------------------

// The bytes being laid out.
class TOut {
public:
    // Appends to a vector owned by the caller, which has to outlive this object.
    explicit TOut(std::vector<uint8_t>& v) : v_(v) {}
    void U8(uint32_t x) { v_.push_back(uint8_t(x)); }
    // Low byte first. U8 keeps just the low eight bits, so a negative number cast to unsigned
    // comes out in two's complement: -8 is written as F8 FF.
    void U16(uint32_t x) {
        U8(x);
        U8(x >> 8);
    }
    void U32(uint32_t x) {
        U16(x);
        U16(x >> 16);
    }
    void F32(float f) {
        uint8_t b[4];
        PutF32(b, f);
        v_.insert(v_.end(), b, b + 4);
    }
    void Raw(ByteReader& r, size_t n) {
        // The position is taken before skip moves it, and nothing is copied unless skip found all
        // n bytes.
        const size_t at = r.pos();
        if (!r.skip(n)) throw TRefuse{"the message ends early"};
        v_.insert(v_.end(), r.data() + at, r.data() + at + n);
    }

private:
    std::vector<uint8_t>& v_;
};

// Reads the input's coordinates and angles and writes them in the
// output's form, noting the largest rounding.
class TGeometry {
public:
    // The name is kept by reference for the refusal texts, so it has to outlive this object.
    TGeometry(const TProtocol& in, const TProtocol& out, const std::string& outName)
        : inC_(CoordForm(in)), outC_(CoordForm(out)), inA_(AngleForm(in)), outA_(AngleForm(out)), name_(outName) {}

    // The largest rounding done, in units and degrees.
    double MaxCoord = 0, MaxAngle = 0;

    void Coord(ByteReader& r, TOut& o) {
        // Copying avoids a trip through double, so there is no rounding to note and a float that
        // is not finite passes unchanged; the check below applies to changed forms alone.
        if (inC_ == outC_) {  // the same form: the same bytes
            o.Raw(r, CoordBytes(inC_));
            return;
        }
        const double x = ReadCoord(r);
        if (!std::isfinite(x)) throw TRefuse{"a coordinate is not a finite number"};
        double written = 0;
        switch (outC_) {
        case TCoordForm::Eighths16: {
            // 100.3 times 8 is 802.4, which is stored as 802 and reads back as 100.25, a rounding
            // of 0.05.
            const long long n = Steps(x, 8, -32768, 32767, "-4096 to 4095.875");
            o.U16(uint32_t(n));
            written = double(n) / 8;
            break;
        }
        case TCoordForm::Sixteenths32: {
            const long long n = Steps(x, 16, INT32_MIN, INT32_MAX, "-134217728 to 134217727.9375");
            o.U32(uint32_t(n));
            written = double(n) / 16;
            break;
        }
        case TCoordForm::Bits24: {
            const long long n = Steps(x, 255, -32768LL * 255, 32767LL * 255 + 254, "-32768 to 32767.996");
            // Division in C++ cuts toward zero, but the fraction byte has to be 0 to 254 above the
            // whole part. For n = -300 the results are -1 and -45, which become -2 and 210, and -2
            // * 255 + 210 is -300 again.
            long long whole = n / 255, frac = n % 255;
            if (frac < 0) {
                frac += 255;
                --whole;
            }
            o.U16(uint32_t(whole));
            o.U8(uint32_t(frac));
            written = double(n) / 255;
            break;
        }
        case TCoordForm::Float: {
            // Checked before the cast, since a double beyond the range of float has no defined
            // result there.
            if (std::fabs(x) > double(FLT_MAX)) throw TRefuse{"coordinate " + FormatReal(x) + " is too large"};
            const float f = float(x);
            o.F32(f);
            written = double(f);
            break;
        }
        }
        // Measured against the value a reader of the output will get, not against the scaled step.
        const double d = std::fabs(written - x);
        if (d > MaxCoord) MaxCoord = d;
    }

    void Angle(ByteReader& r, TOut& o) {
        if (inA_ == outA_) {
            o.Raw(r, AngleBytes(inA_));
            return;
        }
        const double a = ReadAngle(r);
        if (!std::isfinite(a)) throw TRefuse{"an angle is not a finite number"};
        double written = 0;
        switch (outA_) {
        case TAngleForm::Byte: {
            // An angle is taken around the circle, so none is out of range: -90 gives -64 steps,
            // which wraps to 192 and reads back as 270.
            const long long n = Wrap(a, 256);
            o.U8(uint32_t(n));
            written = double(n) * (360.0 / 256.0);
            break;
        }
        case TAngleForm::Short: {
            const long long n = Wrap(a, 65536);
            o.U16(uint32_t(n));
            written = double(n) * (360.0 / 65536.0);
            break;
        }
        case TAngleForm::Float: {
            if (std::fabs(a) > double(FLT_MAX)) throw TRefuse{"angle " + FormatReal(a) + " is too large"};
            const float f = float(a);
            o.F32(f);
            written = double(f);
            break;
        }
        }
        // the distance around the circle
        double d = std::fmod(std::fabs(written - a), 360.0);
        // The short way round counts. 359.9 degrees rounds to 256 steps and wraps to 0; the plain
        // difference of 359.9 becomes 0.1.
        if (d > 180) d = 360 - d;
        if (d > MaxAngle) MaxAngle = d;
    }

    void Coords(ByteReader& r, TOut& o, int n = 3) {
        for (int i = 0; i < n; ++i) Coord(r, o);
    }
    void Angles(ByteReader& r, TOut& o, int n = 3) {
        for (int i = 0; i < n; ++i) Angle(r, o);
    }
    // Three coordinate and angle pairs (baselines and statics).
    void Pairs(ByteReader& r, TOut& o) {
        // The two are interleaved, one coordinate and then one angle, so Coords followed by Angles
        // would not read the same layout.
        for (int i = 0; i < 3; ++i) {
            Coord(r, o);
            Angle(r, o);
        }
    }

private:
    static size_t CoordBytes(TCoordForm f) { return f == TCoordForm::Eighths16 ? 2 : f == TCoordForm::Bits24 ? 3 : 4; }
    static size_t AngleBytes(TAngleForm f) { return f == TAngleForm::Byte ? 1 : f == TAngleForm::Short ? 2 : 4; }
    double ReadCoord(ByteReader& r) const { return ReadCoordExact(inC_, r); }
    double ReadAngle(ByteReader& r) const { return ReadAngleExact(inA_, r); }
    // Scales x to whole steps and refuses what falls outside lo to hi; nothing is clamped.
    long long Steps(double x, double perUnit, long long lo, long long hi, const char* range) const {
        const long double scaled = (long double)x * perUnit;
        // A coarse check first, so that the rounding gets a number that fits a long long.
        if (scaled < (long double)lo - 0.5L || scaled > (long double)hi + 0.5L) throw OutOfRange(x, range);
        const long long n = RoundHalfEven(scaled);
        // Half a step beyond the limit passes the first check but may round outward. 4095.9375
        // times 8 is 32767.5, which rounds to the even 32768 and is refused here, while 4095.9
        // gives 32767.2 and is kept as 32767.
        if (n < lo || n > hi) throw OutOfRange(x, range);
        return n;
    }
    TRefuse OutOfRange(double x, const char* range) const {
        return {"coordinate " + FormatReal(x) + " lies beyond " + range + ", what protocol " + name_ + " holds"};
    }
    static long long Wrap(double degrees, long long steps) {
        const long double turns = std::fmod((long double)degrees, 360.0L) / 360.0L;
        // The remainder folds a value that rounded up to a full turn back to 0. fmod keeps the
        // sign of the angle, so a negative result is lifted by one turn.
        long long n = RoundHalfEven(turns * (long double)steps) % steps;
        if (n < 0) n += steps;
        return n;
    }

    TCoordForm inC_, outC_;
    TAngleForm inA_, outA_;
    const std::string& name_;
};

// ---- the messages ----------------------------------------------------------

struct TContext {
    // The context lives for one message. Msg builds it from references to its own members and
    // locals, so nothing may hold on to it after Convert returns.
    const TProtocol& In;
    const TProtocol& Out;
    TGeometry& Geo;
    const std::string& OutName;         // "15", "999 (short angles)"
    std::vector<const char*>& Dropped;  // the values left out
    // Room for parts laid out before what precedes them is known (kept
    // from message to message).
    std::vector<uint8_t>& Scratch;
    // Needed by FlaggedBaseline, which keeps two parts waiting at once; the other users get by
    // with the first. Each user clears the buffer before it writes.
    std::vector<uint8_t>& Scratch2;
};

void NoteDropped(TContext& c, const char* what) { c.Dropped.push_back(what); }

std::string Above(const std::string& what, long long value, long long most, const TContext& c) {
    return what + " " + std::to_string(value) + " is above " + std::to_string(most) + ", the most protocol " +
           c.OutName + " holds";
}

// The flags come first in the message, but what they may say in the output depends on extension
// bytes that come last in the input. So the body is converted into the scratch buffer, the
// extension bytes are read, and then flags, body and extension bytes are written in that order.
void EntityUpdate(TContext& c, int code, ByteReader& r, TOut& o) {
    const bool inExt = c.In.Extended(), outExt = c.Out.Extended();
    // The low seven bits of the type byte are the first flags; the eighth just marks the message
    // as an update.
    uint32_t f = uint32_t(code) & 0x7F;
    if (f & U_MOREBITS) f |= uint32_t(r.u8()) << 8;
    if (inExt) {
        // U_EXTEND2 lies in the byte that U_EXTEND1 brings, so the two tests have to run in this
        // order.
        if (f & U_EXTEND1) f |= uint32_t(r.u8()) << 16;
        if (f & U_EXTEND2) f |= uint32_t(r.u8()) << 24;
    }
    int32_t entity;
    // The same two bytes differ in meaning: FF FF is 65535 in an extended protocol and -1 in
    // protocol 15. The checks below refuse a number that would change its meaning in the output.
    if (f & U_LONGENTITY) entity = inExt ? int32_t(r.u16()) : int32_t(r.i16());
    else entity = r.u8();
    if (!r.ok()) throw TRefuse{"the message ends early"};
    if (outExt && entity < 0) throw TRefuse{"entity number " + std::to_string(entity) + " is negative"};
    if (!outExt && entity > 32767) throw TRefuse{Above("entity number", entity, 32767, c)};

    // The body before the extension bytes, read and written field by field.
    std::vector<uint8_t>& body = c.Scratch;
    body.clear();
    TOut b(body);
    if (f & U_LONGENTITY) b.U16(uint32_t(entity));
    else b.U8(uint32_t(entity));
    // -1 stands for a field that was not sent, which differs from a sent 0.
    const int model = (f & U_MODEL) ? r.u8() : -1;
    const int frame = (f & U_FRAME) ? r.u8() : -1;
    if (model >= 0) b.U8(uint32_t(model));
    if (frame >= 0) b.U8(uint32_t(frame));
    for (uint32_t bit : {U_COLORMAP, U_SKIN, U_EFFECTS})
        if (f & bit) b.Raw(r, 1);
    const uint32_t originBits[3] = {U_ORIGIN1, U_ORIGIN2, U_ORIGIN3};
    const uint32_t angleBits[3] = {U_ANGLE1, U_ANGLE2, U_ANGLE3};
    // Origin and angle alternate axis by axis in the message, and a field without its flag takes
    // no bytes.
    for (int i = 0; i < 3; ++i) {
        if (f & originBits[i]) c.Geo.Coord(r, b);
        if (f & angleBits[i]) c.Geo.Angle(r, b);
    }
    // The extension bytes, in their order.
    struct TExt {
        uint32_t Bit;
        uint32_t Value = 0;
    } ext[5] = {{U_ALPHA}, {U_SCALE}, {U_FRAME2}, {U_MODEL2}, {U_LERPFINISH}};
    // The order of the table is the order of the bytes in the message. Values not sent stay 0,
    // which the checks below take as no high byte.
    if (inExt)
        for (TExt& e : ext)
            if (f & e.Bit) e.Value = r.u8();
    if (!r.ok()) throw TRefuse{"the message ends early"};

    // (bit 7 marks an update; the flags word leaves it out)
    uint32_t low = (f & 0xFFFF) | U_SIGNAL;
    uint32_t high = inExt ? (f & ~0xFFFFu) : 0;  // bits 16 to 31
    if (!outExt && inExt) {
        // Protocol 15 has no extension bytes: the high bytes of model and
        // frame must be zero; alpha, scale and lerp finish are left out.
        if (ext[3].Value) {
            // With a low byte of 4 and a high byte of 1 the model is 260. If the low byte was not
            // sent, the number counts it as 0 and the text says that it shows the high byte.
            const uint32_t number = ext[3].Value << 8 | uint32_t(model < 0 ? 0 : model);
            throw TRefuse{Above(model < 0 ? "model (high byte)" : "model", number, 255, c)};
        }
        if (ext[2].Value) {
            const uint32_t number = ext[2].Value << 8 | uint32_t(frame < 0 ? 0 : frame);
            throw TRefuse{Above(frame < 0 ? "frame (high byte)" : "frame", number, 255, c)};
        }
        if (f & U_ALPHA) c.Dropped.push_back("alpha");
        if (f & U_SCALE) c.Dropped.push_back("scale");
        if (f & U_LERPFINISH) c.Dropped.push_back("lerp finish");
        // Bit 15 means nothing in protocol 15: it stays only where its
        // extension was empty, as a protocol-15 update converted brings it.
        if (high != 0) low &= ~U_EXTEND1;
        high = 0;
    }
    // The bit is added when the second byte is needed but not taken away when that byte is empty,
    // so an update that came with an empty one keeps its layout.
    if (low & 0xFF00) low |= U_MOREBITS;

    o.U8(low & 0xFF);
    if (low & U_MOREBITS) o.U8(low >> 8);
    // An update from protocol 15 with bit 15 set gets here with high at 0. It still needs this
    // empty byte, or an extended reader would take the first byte of the body for it.
    if (outExt && (low & U_EXTEND1)) o.U8(high >> 16);
    if (outExt && (high & U_EXTEND2)) o.U8(high >> 24);
    for (uint8_t byte : body) o.U8(byte);
    if (outExt)
        for (const TExt& e : ext)
            if (high & e.Bit) o.U8(e.Value);
}

// Reads the number fields into variables first, since the mask that leads the message depends on
// how large they are. The coordinates come last and go straight from input to output.
void Sound(TContext& c, ByteReader& r, TOut& o) {
    const bool inExt = c.In.Extended(), outExt = c.Out.Extended();
    uint32_t mask = r.u8();
    const int volume = (mask & 1) ? r.u8() : -1;
    const int attenuation = (mask & 2) ? r.u8() : -1;
    uint32_t entity, channel;
    if (inExt && (mask & 8)) {
        entity = r.u16();
        channel = r.u8();
    } else {
        const uint32_t w = r.u16();
        // The packed form holds the channel in the low three bits and the entity above them: 803
        // is entity 100 on channel 3.
        channel = w & 7;
        entity = w >> 3;
    }
    const uint32_t sound = (inExt && (mask & 16)) ? r.u16() : r.u8();
    if (!r.ok()) throw TRefuse{"the message ends early"};
    if (!inExt) mask &= ~(8u | 16u);  // bits that mean nothing in protocol 15
    // Bits are added here but not removed, so between two extended protocols a small number sent
    // in the wide form stays wide.
    if (outExt) {
        if (entity > 0x1FFF || channel > 7) mask |= 8;
        if (sound > 255) mask |= 16;
    } else {
        // Protocol 15 has one byte for the sound and 13 bits for the entity, so a larger number is
        // refused; cutting it would name another sound or entity.
        if (sound > 255) throw TRefuse{Above("sound number", sound, 255, c)};
        if (entity > 0x1FFF) throw TRefuse{Above("sound entity", entity, 8191, c)};
        if (channel > 7) throw TRefuse{Above("sound channel", channel, 7, c)};
        mask &= ~(8u | 16u);
    }
    o.U8(mask);
    if (volume >= 0) o.U8(uint32_t(volume));
    if (attenuation >= 0) o.U8(uint32_t(attenuation));
    if (outExt && (mask & 8)) {
        o.U16(entity);
        o.U8(channel);
    } else {
        o.U16(entity * 8 + channel);
    }
    if (outExt && (mask & 16)) o.U16(sound);
    else o.U8(sound);
    c.Geo.Coords(r, o);
}

// Works like EntityUpdate: the common fields wait in the scratch buffer until the extension bytes
// behind them are known, because these decide which flags the output may carry.
void ClientData(TContext& c, ByteReader& r, TOut& o) {
    const bool inExt = c.In.Extended(), outExt = c.Out.Extended();
    uint32_t bits = r.u16();
    if (inExt) {
        // Bit 23 lies in the byte that bit 15 brings, so the second test depends on the first.
        if (bits & (1u << 15)) bits |= uint32_t(r.u8()) << 16;
        if (bits & (1u << 23)) bits |= uint32_t(r.u8()) << 24;
    }
    if (!r.ok()) throw TRefuse{"the message ends early"};
    // Twelve bytes are there whatever the flags say, and each listed bit adds one. With bits 0, 2
    // and 14 set the body is 15 bytes. The other bits of the word bring no byte here, so they are
    // left out of the list.
    size_t n = 12;
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14}) n += (bits >> k) & 1;
    std::vector<uint8_t>& body = c.Scratch;
    body.clear();
    TOut b(body);
    b.Raw(r, n);
    static const struct {
        int Bit;
        const char* What;
    } kExt[] = {{16, "weapon model"}, {17, "armour"}, {18, "ammunition"},   {19, "shells"},      {20, "nails"},
                {21, "rockets"},      {22, "cells"},  {24, "weapon frame"}, {25, "weapon alpha"}};
    // Indexed by bit number, so reading and writing can use the same table entry without a second
    // index.
    uint8_t values[32] = {};
    if (inExt)
        for (const auto& e : kExt)
            if (bits & (1u << e.Bit)) values[e.Bit] = r.u8();
    if (!r.ok()) throw TRefuse{"the message ends early"};

    uint32_t word = bits & 0xFFFF, high = bits & ~0xFFFFu;
    if (!outExt && high) {
        for (const auto& e : kExt) {
            if (!(bits & (1u << e.Bit))) continue;
            // Alpha can be left out and noted. The other extension bytes are the high halves of
            // numbers, so one that is not zero refuses the message.
            if (e.Bit == 25) {
                NoteDropped(c, "weapon alpha");
            } else if (values[e.Bit]) {
                // The high byte alone gives a lower bound: a value of 1 means the number is 256 or
                // more, whatever its low byte in the body.
                throw TRefuse{std::string(e.What) + " " + std::to_string(values[e.Bit] << 8) +
                              " or more is above 255, the most protocol " + c.OutName + " holds"};
            }
        }
        // Without this an extended input's bit 15 would stay in the word after its extension byte
        // was left out.
        word &= ~(1u << 15);
        high = 0;
    }
    // (bit 15 of a protocol-15 message, which means nothing there, brings an
    // empty extension byte, and comes back from one)
    o.U16(word);
    if (outExt && (word & (1u << 15))) o.U8(high >> 16);
    if (outExt && (high & (1u << 23))) o.U8(high >> 24);
    for (uint8_t byte : body) o.U8(byte);
    if (outExt)
        for (const auto& e : kExt)
            if (high & (1u << e.Bit)) o.U8(values[e.Bit]);
}

// spawnbaseline2 (42) and spawnstatic2 (43); the protocol-15 forms are 22 and 20.
void FlaggedBaseline(TContext& c, int code, ByteReader& r, TOut& o) {
    const bool outExt = c.Out.Extended();
    // A static has no entity number; the 0 is a filler that is not written.
    const int32_t entity = code == mcSpawnBaseline2 ? r.i16() : 0;
    uint32_t fl = r.u8();
    const uint32_t model = (fl & 1) ? r.u16() : r.u8();
    const uint32_t frame = (fl & 2) ? r.u16() : r.u8();
    // These fields follow the model and frame in the input and must follow them in the output too,
    // so they wait here until the header has been settled and written.
    std::vector<uint8_t>& head = c.Scratch;  // colour map and skin
    head.clear();
    TOut h(head);
    h.Raw(r, 2);
    std::vector<uint8_t>& pairs = c.Scratch2;
    pairs.clear();
    TOut p(pairs);
    c.Geo.Pairs(r, p);
    const int alpha = (fl & 4) ? r.u8() : -1;
    // The bit alone is not enough: outside protocol 999 it brings no byte, and reading one would
    // shift whatever follows.
    const int scale = ((fl & 8) && c.In.Version == kProtocolRmq) ? r.u8() : -1;
    if (!r.ok()) throw TRefuse{"the message ends early"};
    if (!outExt) {
        if (model > 255) throw TRefuse{Above("model", model, 255, c)};
        if (frame > 255) throw TRefuse{Above("frame", frame, 255, c)};
        if (alpha >= 0) NoteDropped(c, "alpha");
        if (scale >= 0) NoteDropped(c, "scale");
        // Protocol 15 has no flags byte, so the message changes to its older type, with one byte
        // each for model and frame.
        o.U8(code == mcSpawnBaseline2 ? mcSpawnBaseline : mcSpawnStatic);
        if (code == mcSpawnBaseline2) o.U16(uint32_t(entity));
        o.U8(model);
        o.U8(frame);
    } else {
        if (scale >= 0 && c.Out.Version != kProtocolRmq) NoteDropped(c, "scale");
        // the scale bit means a byte only in protocol 999
        if (c.In.Version != kProtocolRmq || c.Out.Version != kProtocolRmq) fl &= ~8u;
        if (model > 255) fl |= 1;
        if (frame > 255) fl |= 2;
        o.U8(uint32_t(code));
        // Read as signed and cut to 16 bits again, so a negative number keeps its two bytes.
        if (code == mcSpawnBaseline2) o.U16(uint32_t(entity));
        o.U8(fl);
        if (fl & 1) o.U16(model);
        else o.U8(model);
        if (fl & 2) o.U16(frame);
        else o.U8(frame);
    }
    for (uint8_t byte : head) o.U8(byte);
    for (uint8_t byte : pairs) o.U8(byte);
    if (outExt) {
        // alpha cannot be -1 here, since this flag bit is the one that caused it to be read and
        // nothing above changes it.
        if (fl & 4) o.U8(uint32_t(alpha));
        if ((fl & 8) && c.Out.Version == kProtocolRmq) o.U8(uint32_t(scale));
    }
}

// Codes that Msg drops whole when the output is protocol 15. The flagged baselines, statics and
// static sounds are not listed, because ConvertBody turns them into older forms.
bool LackedBy15(int code) {
    switch (code) {
    case 35:
    case 36:
    case mcSkybox:
    case mcBonusFlash:
    case mcFog:
    case 52: return true;
    default: return false;
    }
}

// Writes the converted message (the type byte first) for a message the
// two protocols lay out differently; the rest is copied by the caller.
void ConvertBody(TContext& c, std::span<const uint8_t> data, ByteReader& r, TOut& o) {
    const int code = data[0];
    // Tested before the switch because the low bits of such a code are flags, not a message type.
    // In the cases below the reader already stands past the type byte, so each one writes that
    // byte itself.
    if (IsEntityUpdateIn(c.In, code)) {
        EntityUpdate(c, code, r, o);
        return;
    }
    TGeometry& g = c.Geo;
    switch (code) {
    case mcSound:
        o.U8(uint32_t(code));
        Sound(c, r, o);
        return;
    case mcSetAngle:
        o.U8(uint32_t(code));
        g.Angles(r, o);
        return;
    case mcClientData:
        o.U8(uint32_t(code));
        ClientData(c, r, o);
        return;
    case mcParticle:
        o.U8(uint32_t(code));
        g.Coords(r, o);
        o.Raw(r, 5);
        return;
    case mcDamage:
        o.U8(uint32_t(code));
        o.Raw(r, 2);
        g.Coords(r, o);
        return;
    case mcSpawnStatic:
        o.U8(uint32_t(code));
        // Model, frame, colour map and skin, one byte each. A baseline has the two bytes of its
        // entity number in front of these, hence the 6 below.
        o.Raw(r, 4);
        g.Pairs(r, o);
        return;
    case mcSpawnBaseline:
        o.U8(uint32_t(code));
        o.Raw(r, 6);
        g.Pairs(r, o);
        return;
    case mcSpawnStaticSound:
        o.U8(uint32_t(code));
        g.Coords(r, o);
        o.Raw(r, 3);
        return;
    case mcTempEntity: {
        o.U8(uint32_t(code));
        // The kind decides the layout: some kinds have two bytes and then six coordinates, one has
        // three coordinates and then two bytes, and the rest have three coordinates.
        const int kind = r.u8();
        o.U8(uint32_t(kind));
        switch (kind) {
        case 5:
        case 6:
        case 9:
        case 13:
            o.Raw(r, 2);
            g.Coords(r, o, 6);
            return;
        case 12:
            g.Coords(r, o);
            o.Raw(r, 2);
            return;
        default: g.Coords(r, o); return;
        }
    }
    case mcSpawnBaseline2:
    case mcSpawnStatic2: FlaggedBaseline(c, code, r, o); return;
    case mcSpawnStaticSound2: {
        // The sound number comes after the coordinates, so these wait while it is read and
        // checked. For protocol 15 the message takes its older type and the number shrinks from
        // two bytes to one.
        std::vector<uint8_t>& coords = c.Scratch;
        coords.clear();
        TOut co(coords);
        g.Coords(r, co);
        const uint32_t sound = r.u16();
        if (!r.ok()) throw TRefuse{"the message ends early"};
        if (!c.Out.Extended() && sound > 255) throw TRefuse{Above("sound number", sound, 255, c)};
        o.U8(c.Out.Extended() ? mcSpawnStaticSound2 : mcSpawnStaticSound);
        for (uint8_t byte : coords) o.U8(byte);
        if (c.Out.Extended()) o.U16(sound);
        else o.U8(sound);
        o.Raw(r, 2);
        return;
    }
    default: break;
    }
    // A type without a case above goes through byte for byte.
    o.U8(uint32_t(code));
    o.Raw(r, data.size() - 1);
}

// The converted message; every byte of the one given is read, none beyond.
void Convert(TContext& c, std::span<const uint8_t> data, TOut& o) {
    // Starts past the type byte. Msg has refused empty messages, so that byte exists and the size
    // cannot wrap below zero.
    ByteReader r(data.data() + 1, data.size() - 1);
    ConvertBody(c, data, r, o);
    // Catches reads that ran past the end without a check of their own, such as the kind of a temp
    // entity.
    if (!r.ok()) throw TRefuse{"the message ends early"};
    if (r.remaining() != 0) throw TRefuse{"the message is longer than its fields"};
}

void AddRounding(double& into, double d) {
    if (d > into) into = d;
}

}  // namespace

std::string MsgName(const TProtocol& proto, int code) {
    if (IsEntityUpdateIn(proto, code)) return "updateentity";
    static const char* const kNames[] = {
        "bad",          "nop",        "disconnect",  "updatestat",    "version",       "setview",
        "sound",        "time",       "print",       "stufftext",     "setangle",      "serverinfo",
        "lightstyle",   "updatename", "updatefrags", "clientdata",    "stopsound",     "updatecolors",
        "particle",     "damage",     "spawnstatic", "spawnbinary",   "spawnbaseline", "tempentity",
        "setpause",     "signon",     "centerprint", "killedmonster", "foundsecret",   "spawnstaticsound",
        "intermission", "finale",     "cdtrack",     "sellscreen",    "cutscene"};
    // The bound is the last index of the table, which has 35 names; the two must change together.
    if (code >= 0 && code <= 34) return kNames[code];
    switch (code) {
    case mcSkybox: return "skybox";
    case mcBonusFlash: return "bf";
    case mcFog: return "fog";
    case mcSpawnBaseline2: return "spawnbaseline2";
    case mcSpawnStatic2: return "spawnstatic2";
    case mcSpawnStaticSound2: return "spawnstaticsound2";
    default: return "message " + std::to_string(code);
    }
}

// Appends the result to out and leaves what was there before alone. A message that is refused or
// dropped adds nothing, and why_ holds a text only after a refusal.
TProtocolConverter::TOutcome TProtocolConverter::Msg(std::span<const uint8_t> data, std::vector<uint8_t>& out) {
    why_.clear();
    if (data.empty()) {
        why_ = "an empty message";
        return TOutcome::Refused;
    }
    ++report_.Msgs;
    const int code = data[0];
    const size_t mark = out.size();
    // Handled before the test for equal protocols, since a serverinfo has to switch the input
    // protocol even when its own bytes stay the same.
    if (code == mcServerInfo) {
        TProtocol next;
        if (!ServerInfoProtocol(data.data(), data.size(), next) || !next.Known()) {
            why_ = "a serverinfo names protocol " + std::to_string(next.Version) + ", which cannot be converted";
            return TOutcome::Refused;
        }
        TOut o(out);
        o.U8(mcServerInfo);
        o.U32(uint32_t(target_.Version));
        if (target_.Version == kProtocolRmq) o.U32(target_.Flags);
        // The type byte and the version take 5 bytes, and protocol 999 has 4 more for its flags.
        // From 15 to 999 the 5-byte start becomes 9 bytes, and the rest of the message is copied
        // behind it.
        const size_t skip = next.Version == kProtocolRmq ? 9 : 5;
        out.insert(out.end(), data.begin() + std::ptrdiff_t(std::min(skip, data.size())), data.end());
        // Messages after this one, in the same block too, are read in the protocol it named.
        in_ = next;
        SetOut(target_);
        const bool same =
            out.size() - mark == data.size() && std::memcmp(out.data() + mark, data.data(), data.size()) == 0;
        if (!same) ++report_.Rewritten;
        return same ? TOutcome::Same : TOutcome::Rewritten;
    }
    // With equal protocols the message is copied without looking at its fields, so nothing in it
    // can be refused here.
    if (in_ == out_) {
        out.insert(out.end(), data.begin(), data.end());
        return TOutcome::Same;
    }
    if (!out_.Extended() && !IsEntityUpdateIn(in_, code) && LackedBy15(code)) {
        ++report_.DroppedMsgs[code];
        return TOutcome::Dropped;
    }
    // what a message rounds and drops counts only once it is written
    TGeometry geo(in_, out_, outName_);
    dropped_.clear();
    TContext c{in_, out_, geo, outName_, dropped_, scratch_[0], scratch_[1]};
    try {
        TOut o(out);
        Convert(c, data, o);
    } catch (const TRefuse& e) {
        // Removes what was written before the refusal, so that out does not end in half a message.
        out.resize(mark);
        why_ = e.What;
        return TOutcome::Refused;
    }
    for (const char* what : dropped_) ++report_.DroppedValues[what];
    AddRounding(report_.MaxCoordRounding, geo.MaxCoord);
    AddRounding(report_.MaxAngleRounding, geo.MaxAngle);
    // Decided by comparing bytes: a message that went through the field code may still come out as
    // it was, and then does not count as rewritten.
    const bool same = out.size() - mark == data.size() && std::memcmp(out.data() + mark, data.data(), data.size()) == 0;
    if (!same) ++report_.Rewritten;
    return same ? TOutcome::Same : TOutcome::Rewritten;
}

bool TProtocolConverter::Block(std::span<const uint8_t> bytes, std::vector<uint8_t>& out, int64_t blockIndex) {
    ++report_.Blocks;
    const size_t mark = out.size();
    size_t offset = 0, index = 0;
    const std::string place = blockIndex >= 0 ? "block " + std::to_string(blockIndex) + ", " : std::string();
    while (offset < bytes.size()) {
        // A copy, because Msg may change in_; a refusal should name the message as the protocol it
        // was read in does.
        const TProtocol reading = in_;
        // Measured afresh for each message, as in_ may have changed since the last one. The step
        // forward is the input's length, whatever length was written.
        const TMeasure m = MeasureMsg(in_, bytes.data() + offset, bytes.size() - offset);
        if (m.Status != TMeasureStatus::Ok) {
            why_ = place + "message " + std::to_string(index) + ": a message that cannot be read in protocol " +
                   ProtocolText(in_);
            return false;
        }
        const int code = bytes[offset];
        // On a refusal out still holds the messages converted before this one. Both callers in
        // this file throw then and do not use them.
        if (Msg(bytes.subspan(offset, m.Len), out) == TOutcome::Refused) {
            why_ = place + "message " + std::to_string(index) + " (" + MsgName(reading, code) + "): " + why_;
            return false;
        }
        offset += m.Len;
        ++index;
    }
    // Counted from mark, so that bytes the caller already had in out do not count toward the
    // limit.
    if (out.size() - mark > kMaxBlockBytes) {
        why_ = place + BlockTooLongText(out.size() - mark);
        return false;
    }
    return true;
}

std::string BlockTooLongText(size_t bytes) {
    return "the block would grow to " + std::to_string(bytes) + " bytes, more than the " +
           std::to_string(kMaxBlockBytes) + " a demo's block may hold";
}

std::string RefusalText(const TProtocol& target, const std::string& why) {
    return "Cannot convert to protocol " + ProtocolText(target) + ": " + why;
}

// Gives an empty list when nothing was dropped or rounded.
std::vector<std::string> ConvertNotes(const TConvertReport& r) {
    std::vector<std::string> notes;
    for (const auto& [code, n] : r.DroppedMsgs)
        notes.push_back("Dropped " + std::to_string(n) + " " + MsgName(TProtocol{kProtocolFitz}, code) +
                        (n == 1 ? " message" : " messages") + ", which the target protocol lacks.");
    for (const auto& [what, n] : r.DroppedValues)
        notes.push_back("Dropped " + std::to_string(n) + " " + what + (n == 1 ? " value" : " values") +
                        ", which the target protocol cannot hold.");
    if (r.MaxCoordRounding > 0 || r.MaxAngleRounding > 0)
        notes.push_back("Rounded coordinates by up to " + FormatReal(r.MaxCoordRounding) +
                        " units and angles by up to " + FormatReal(r.MaxAngleRounding) + " degrees.");
    return notes;
}

// Blocks go to the sink as they are converted. A refusal in a later block is thrown after the
// earlier ones were written, so what becomes of the output is up to the caller.
TConvertReport ConvertDemo(TDemoSource& src, TDemoSink& out, const TProtocol& target, IHost& host) {
    src.ReadHeader();
    out.Header(src.HeaderLine());
    TProtocolConverter conv(target);
    TToolProgress progress(host, "Converting ", src.SizeKnown() ? src.Size() : 0);
    TRawBlock b;
    std::vector<uint8_t> bytes;
    uint64_t index = 0;
    while (src.Next(b)) {
        const uint64_t i = index++;
        if (i % TToolProgress::kEvery == 0) progress.Update(b.EndPos);
        // Damage is ruled out before the conversion, which relies on Length bytes being present at
        // Data.
        if (b.ShortHead())
            throw EConvertRefused(RefusalText(target, "block " + std::to_string(i) + ": " + ShortHeadText(b)));
        if (b.Length < 0 || b.TooLong || b.Present < size_t(b.Length))
            throw EConvertRefused(RefusalText(
                target, "block " + std::to_string(i) + " is damaged (its length is " + std::to_string(b.Length) + ")"));
        bytes.clear();
        if (!conv.Block({b.Data, size_t(b.Length)}, bytes, int64_t(i)))
            throw EConvertRefused(RefusalText(target, conv.Why()));
        // Written even when each message of the block was dropped: a block of length 0 keeps its
        // view angles and the count of blocks.
        out.BlockHeader(int32_t(bytes.size()), b.Angles);
        out.Write(bytes.data(), bytes.size());
    }
    return conv.Report();
}

namespace {

// Sets the document's list of protocols: the old one on Undo, the new one
// on Redo. A step holds one before and one after its block changes, so
// that whoever follows their notices sees the list that goes with the
// blocks, either way.
class TProtocolsAction : public TEditAction {
public:
    TProtocolsAction(std::vector<TProtocol> before, std::vector<TProtocol> after)
        : before_(std::move(before)), after_(std::move(after)) {}
    void Undo(TDemoDocument& doc, const TDocKey& key) override { doc.SetProtocols(key, before_); }
    void Redo(TDemoDocument& doc, const TDocKey& key) override { doc.SetProtocols(key, after_); }
    size_t Bytes() const override { return (before_.size() + after_.size()) * sizeof(TProtocol); }

private:
    std::vector<TProtocol> before_, after_;
};

}  // namespace

// Returns false when the conversion changes no byte; the document and its history are then
// untouched, though the report is filled in. Refusals are thrown before the edit step begins, so
// they leave the document as it was too.
bool ConvertDocument(TDemoDocument& doc, TUndoHistory& history, const TProtocol& target, IHost& host,
                     TConvertReport* report) {
    // The converted demo as a file image, read back into blocks of their
    // own: their captions, positions and protocols come out as a load
    // makes them.
    TDemoMemorySink image;
    image.Header(std::to_string(doc.CDTrack()));
    TProtocolConverter conv(target);
    std::vector<uint8_t> bytes;
    bool changed = false;
    for (size_t i = 0; i < doc.BlockCount(); ++i) {
        const TMessageBlock& b = doc.Block(i);
        bytes.clear();
        // Each block knows the protocol it begins in, so this replaces whatever the block before
        // it left in the converter.
        conv.SetInProtocol(b.Protocol);
        if (!conv.Block(b.Bytes(), bytes, int64_t(i))) throw EConvertRefused(RefusalText(target, conv.Why()));
        const auto old = b.Bytes();
        // One difference settles it, and later blocks are not compared.
        if (!changed && (bytes.size() != old.size() || !std::equal(bytes.begin(), bytes.end(), old.begin())))
            changed = true;
        image.BlockHeader(int32_t(bytes.size()), b.ViewAngles);
        image.Write(bytes.data(), bytes.size());
    }
    if (report) *report = conv.Report();
    if (!changed) return false;

    // captions as the demo was loaded: in Debug mode or not
    bool debug = false;
    if (doc.BlockCount() > 0 && doc.Block(0).LoadLog()) debug = doc.Block(0).LoadLog()->Debug;
    TDemoDocument read;
    TNullHost quiet;
    TReadOptions options;
    options.Debug = debug;
    options.AnyLength = true;  // as many blocks as the demo holds
    const TReadResult back = ReadDemoBytes(read, image.Bytes.data(), image.Bytes.size(), "", quiet, options);
    // (what was converted reads back whole by construction; should it not,
    // the demo is left as it was rather than cut short)
    if (back.Outcome != TReadOutcome::Complete || read.BlockCount() != doc.BlockCount())
        throw EConvertRefused(RefusalText(target, "the converted demo does not read back whole"));
    // Taken now, before the old blocks are removed, and set again at the end. The block count was
    // checked to be equal, so the index still points to the matching block.
    const int current = doc.Selection().Current();
    // A copy, since the actions below replace the document's own list and Undo needs the old one.
    const std::vector<TProtocol> before = doc.Protocols();
    TEditStep step(doc, history, "convert protocol");
    // The rows move from the document just read into this step. Their numbers are copied from the
    // old rows next, which has to happen before RemoveBlocks takes those away.
    std::vector<TBlockRow> rows = step.TakeBlocks(read);
    // the rows keep their numbers
    for (size_t i = 0; i < rows.size() && i < doc.BlockCount(); ++i) rows[i].Number = doc.Row(i).Number;
    // Going forward, this first action puts the new list in place before the blocks change. Going
    // back, the matching action after InsertBlocks comes first and restores the old list before
    // the old blocks return.
    step.Apply(std::make_unique<TProtocolsAction>(before, read.Protocols()));
    step.RemoveBlocks(0, doc.BlockCount());
    step.InsertBlocks(0, std::move(rows));
    step.Apply(std::make_unique<TProtocolsAction>(before, read.Protocols()));
    step.SetModified();
    step.Commit();
    if (current >= 0 && size_t(current) < doc.BlockCount()) doc.SetCurrent(current);
    host.SetStatus("Converted to protocol " + ProtocolText(target));
    return true;
}

// Sets out on success and why on failure, and leaves the other alone. Flags of 0 are accepted with
// each of the three versions.
bool ParseTargetProtocol(int version, uint32_t flags, TProtocol& out, std::string& why) {
    if (version != kProtocolNet && version != kProtocolFitz && version != kProtocolRmq) {
        why = "the protocol is 15, 666 or 999, not " + std::to_string(version);
        return false;
    }
    if (flags && version != kProtocolRmq) {
        why = "flags go with protocol 999 only";
        return false;
    }
    out = TProtocol{version, flags};
    return true;
}
