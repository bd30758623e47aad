#include "editing/codec.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "document/bytereader.h"
#include "platform/errors.h"
#include "document/numtext.h"

namespace {

// ---- the lists -------------------------------------------------------------

// First row whose text equals name exactly, or -1.
int FirstRow(const std::vector<std::string>& list, std::string_view name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return int(i);
    return -1;
}
int IndexOfSound(const TCodecLists& l, std::string_view name) {
    const int row = FirstRow(l.Sounds, name);
    return row < 0 ? -1 : row + 1;
}
int IndexOfModel(const TCodecLists& l, std::string_view name) { return FirstRow(l.Models, name); }
int IndexOfEntity(const TCodecLists& l, std::string_view text) { return FirstRow(l.Entities, text); }

// The text of a row, or the list's index error.
const std::string& RowText(const std::vector<std::string>& list, long long row) {
    if (row < 0 || row >= (long long)list.size())
        throw EListError("List index out of bounds (" + std::to_string(row) + ")");
    return list[size_t(row)];
}

// ---- coordinate and angle forms ------------------------------------------

// The forms, in the precedence of TProtocol::ReadCoord and ReadAngle.
enum class TCoordForm { Eighths16, Sixteenths32, Bits24, Float };
enum class TAngleForm { Byte, Short, Float };

TCoordForm CoordForm(const TProtocol& p) {
    const uint32_t f = p.EffectiveFlags();
    if (f & kPrflFloatCoord) return TCoordForm::Float;
    if (f & kPrflInt32Coord) return TCoordForm::Sixteenths32;
    if (f & kPrfl24BitCoord) return TCoordForm::Bits24;
    return TCoordForm::Eighths16;
}
TAngleForm AngleForm(const TProtocol& p) {
    const uint32_t f = p.EffectiveFlags();
    if (f & kPrflFloatAngle) return TAngleForm::Float;
    if (f & kPrflShortAngle) return TAngleForm::Short;
    return TAngleForm::Byte;
}

// A coordinate in units: the value of TProtocol::ReadCoord, but as a double,
// because a float loses steps of 32-bit coordinates beyond 2^24 sixteenths
// and of 24-bit ones beyond 2^14 units, and the 15-digit text of every
// stored value must lead back to it.
double ReadCoordExact(TCoordForm form, ByteReader& r) {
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
double ReadAngleExact(TAngleForm form, ByteReader& r) {
    switch (form) {
    case TAngleForm::Float: return double(r.f32());
    case TAngleForm::Short: return double(r.u16()) * (360.0 / 65536.0);
    case TAngleForm::Byte: break;
    }
    return double(r.u8()) * 1.40625;
}

// ---- number texts --------------------------------------------------------

std::string Int(long long v) {
    std::string s;
    AppendInt(s, v);
    return s;
}
std::string Real(double v) { return FormatReal(v); }

// Three values each followed by one blank; without the final blank when
// finalBlank is false.
std::string List3(const std::array<double, 3>& v, bool finalBlank = true) {
    std::string s;
    for (size_t k = 0; k < 3; ++k) {
        if (k) s += ' ';
        AppendReal(s, v[k]);
    }
    if (finalBlank) s += ' ';
    return s;
}

// The text up to the zero byte at data[pos] on (to the end without one).
std::string_view TextAt(const uint8_t* data, size_t len, size_t pos) {
    if (pos >= len) return {};
    ByteReader r(data + pos, len - pos);
    return r.cstring();
}

// Every backslash followed by letter becomes code, scanning from the left.
std::string ReplaceEscape(std::string_view s, char letter, char code) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == letter) {
            out += code;
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// ---- decoding --------------------------------------------------------------

void DecodeSound(const TProtocol& proto, ByteReader& r, const TCodecLists& lists, TFieldTable& rows) {
    const unsigned mask = r.u8();
    rows.push_back({"Volume", "Byte", (mask & 1) ? Int(r.u8()) : "255"});
    rows.push_back({"Attenuation", "Byte", (mask & 2) ? Int(r.u8()) : "64"});
    const bool ext = proto.Extended();
    unsigned channel, entity;
    if (ext && (mask & 8)) {
        entity = r.u16();
        channel = r.u8();
    } else {
        const unsigned w = r.u16();
        channel = w & 7;
        entity = (w >> 3) & 0x1FFF;
    }
    rows.push_back({"Channel", "Byte", Int(channel)});
    rows.push_back({"Entity", "Byte", Int(entity)});
    const long long sound = (ext && (mask & 16)) ? r.u16() : r.u8();
    rows.push_back({"Sound", "Sound", RowText(lists.Sounds, sound - 1)});
    const TCoordForm cf = CoordForm(proto);
    std::array<double, 3> origin;
    for (double& c : origin) c = ReadCoordExact(cf, r);
    rows.push_back({"Origin", "Coord", List3(origin)});
}

void DecodeSetAngle(const TProtocol& proto, ByteReader& r, TFieldTable& rows) {
    switch (AngleForm(proto)) {
    case TAngleForm::Byte: rows.push_back({"Angle", "Byte", Int(r.u8())}); break;
    case TAngleForm::Short: rows.push_back({"Angle", "Short", Int(r.i16())}); break;
    case TAngleForm::Float: rows.push_back({"Angle", "Float", Real(r.f32())}); break;
    }
}

void DecodeBaseline(const TProtocol& proto, ByteReader& r, const TCodecLists& lists, TFieldTable& rows) {
    rows.push_back({"Entity", "Entity", RowText(lists.Entities, r.i16())});
    rows.push_back({"Model", "Model", RowText(lists.Models, (long long)r.u8() - 1)});
    rows.push_back({"Frame", "Byte", Int(r.u8())});
    rows.push_back({"Colormap", "Byte", Int(r.u8())});
    rows.push_back({"Skin", "Byte", Int(r.u8())});
    const TCoordForm cf = CoordForm(proto);
    const TAngleForm af = AngleForm(proto);
    std::array<double, 3> origin, angles;
    for (size_t k = 0; k < 3; ++k) {
        origin[k] = ReadCoordExact(cf, r);
        angles[k] = ReadAngleExact(af, r);
    }
    rows.push_back({"Origin", "Coord", List3(origin)});
    rows.push_back({"Angle", "Angle", List3(angles)});
}

void DecodeStaticSound(const TProtocol& proto, ByteReader& r, const TCodecLists& lists, TFieldTable& rows) {
    const TCoordForm cf = CoordForm(proto);
    std::array<double, 3> origin;
    for (double& c : origin) c = ReadCoordExact(cf, r);
    rows.push_back({"Origin", "Coord", List3(origin, false)});
    rows.push_back({"Soundnum", "Sound", RowText(lists.Sounds, (long long)r.u8() - 1)});
    rows.push_back({"Volume", "Byte", Real(double((long double)r.u8() / 255.0L))});
    rows.push_back({"Attenuation", "Byte", Real(double((long double)r.u8() / 64.0L))});
}

// ---- conversions of the value texts ----------------------------------------

// The value texts of the rows, 1-based as the rows are numbered.
class TValues {
public:
    explicit TValues(const TFieldTable& rows) : rows_(rows) {}

    std::string_view V(size_t r) const {
        if (r < 1 || r > rows_.size()) return {};
        return rows_[r - 1].Value;
    }
    int32_t Int(size_t r) const { return StrToInt(V(r)); }
    double Real(size_t r) const { return StrToFloat(V(r)); }
    // The three numbers of a list text, each ended by one blank.
    std::array<double, 3> List(size_t r, bool appendBlank = false) const {
        std::string s(V(r));
        if (appendBlank) s += ' ';
        std::array<double, 3> out{};
        std::string_view rest = s;
        for (double& v : out) {
            const size_t blank = rest.find(' ');
            if (blank == std::string_view::npos) {
                v = StrToFloat("");
            } else {
                v = StrToFloat(rest.substr(0, blank));
                rest.remove_prefix(blank + 1);
            }
        }
        return out;
    }

private:
    const TFieldTable& rows_;
};

// Round half to even, refused outside the signed 32-bit range.
int32_t Round32(long double x) {
    if (!(x >= -2147483648.5L && x <= 2147483647.5L)) throw EConvertError("Invalid floating point operation");
    const long long v = RoundHalfEven(x);
    if (v < INT32_MIN || v > INT32_MAX) throw EConvertError("Invalid floating point operation");
    return int32_t(v);
}
// The nearest 32-bit real, refused when it is too large for one.
float Float32(double x) {
    if (std::fabs(x) > double(FLT_MAX)) throw EConvertError("Floating point overflow");
    return float(x);
}

// ---- laying out bytes ----------------------------------------------------

class TBytes {
public:
    explicit TBytes(int type) { d_.push_back(uint8_t(type)); }
    TBytes& U8(uint32_t v) { d_.push_back(uint8_t(v)); return *this; }
    TBytes& U16(uint32_t v) { U8(v); return U8(v >> 8); }
    TBytes& U32(uint32_t v) { U16(v); return U16(v >> 16); }
    TBytes& F32(float f) {
        uint8_t b[4];
        PutF32(b, f);
        d_.insert(d_.end(), b, b + 4);
        return *this;
    }
    TBytes& Text(const std::string& t) {
        d_.insert(d_.end(), t.begin(), t.end());
        return U8(0);
    }
    TBytes& Raw(const uint8_t* p, size_t n) {
        d_.insert(d_.end(), p, p + n);
        return *this;
    }
    std::vector<uint8_t> Take() { return std::move(d_); }

private:
    std::vector<uint8_t> d_;
};

// A coordinate ready to be laid out in the protocol's form.
struct TCoordBytes {
    TCoordForm Form;
    int32_t Whole = 0;  // eighths, sixteenths or whole units
    uint8_t Frac = 0;   // 255ths (24-bit form)
    float F = 0;        // float form
};
TCoordBytes MakeCoord(TCoordForm form, double x) {
    TCoordBytes c{form};
    switch (form) {
    case TCoordForm::Eighths16: c.Whole = Round32((long double)x * 8); break;
    case TCoordForm::Sixteenths32: c.Whole = Round32((long double)x * 16); break;
    case TCoordForm::Bits24: {
        // whole units, rounded down, and the 255ths above them
        const long long n = Round32((long double)x * 255);
        long long whole = n / 255, frac = n % 255;
        if (frac < 0) { frac += 255; --whole; }
        c.Whole = int32_t(whole);
        c.Frac = uint8_t(frac);
        break;
    }
    case TCoordForm::Float: c.F = Float32(x); break;
    }
    return c;
}
void PutCoord(TBytes& b, const TCoordBytes& c) {
    switch (c.Form) {
    case TCoordForm::Eighths16: b.U16(uint32_t(c.Whole)); break;
    case TCoordForm::Sixteenths32: b.U32(uint32_t(c.Whole)); break;
    case TCoordForm::Bits24: b.U16(uint32_t(c.Whole)).U8(c.Frac); break;
    case TCoordForm::Float: b.F32(c.F); break;
    }
}
std::array<TCoordBytes, 3> MakeCoords(TCoordForm form, const std::array<double, 3>& v) {
    return {MakeCoord(form, v[0]), MakeCoord(form, v[1]), MakeCoord(form, v[2])};
}

// An angle in degrees ready to be laid out: whole steps, or the float.
struct TAngleBytes {
    TAngleForm Form;
    int32_t Steps = 0;
    float F = 0;
};
TAngleBytes MakeAngle(TAngleForm form, double a) {
    TAngleBytes r{form};
    switch (form) {
    case TAngleForm::Byte: r.Steps = Round32((long double)a * (256.0L / 360.0L)); break;
    case TAngleForm::Short: r.Steps = Round32((long double)a * (65536.0L / 360.0L)); break;
    case TAngleForm::Float: r.F = Float32(a); break;
    }
    return r;
}
void PutAngle(TBytes& b, const TAngleBytes& a) {
    switch (a.Form) {
    case TAngleForm::Byte: b.U8(uint32_t(a.Steps)); break;
    case TAngleForm::Short: b.U16(uint32_t(a.Steps)); break;
    case TAngleForm::Float: b.F32(a.F); break;
    }
}

TEncoded EncodeSound(const TProtocol& proto, const TValues& v, const TCodecLists& lists, const uint8_t* old,
                     size_t oldLen) {
    const int32_t volume = v.Int(1), attenuation = v.Int(2), channel = v.Int(3), entity = v.Int(4);
    const int sound = IndexOfSound(lists, v.V(5));
    const auto origin = MakeCoords(CoordForm(proto), v.List(6));

    // The mask and the bytes follow from the same comparisons, made on the
    // converted numbers before they are cut to a byte.
    unsigned mask = 0;
    if (volume != 255) mask |= 1;
    if (attenuation != 64) mask |= 2;
    if (proto.Extended()) {
        if (old && oldLen >= 2 && old[0] == 6) mask |= old[1] & (8u | 16u);
        if (entity < 0 || entity > 0x1FFF || channel < 0 || channel > 7) mask |= 8;
        if (sound > 255) mask |= 16;
    }
    TBytes b(6);
    b.U8(mask);
    if (mask & 1) b.U8(uint32_t(volume));
    if (mask & 2) b.U8(uint32_t(attenuation));
    if (mask & 8) b.U16(uint32_t(entity)).U8(uint32_t(channel));
    else b.U16(uint32_t(entity) * 8 + uint32_t(channel));
    if (mask & 16) b.U16(uint32_t(sound));
    else b.U8(uint32_t(sound));
    for (const auto& c : origin) PutCoord(b, c);
    return {b.Take(), "sound " + std::string(v.V(5))};
}

TEncoded EncodeSetAngle(const TProtocol& proto, const TValues& v, const uint8_t* old, size_t oldLen) {
    const TAngleForm form = AngleForm(proto);
    const size_t size = size_t(proto.AngleSize());
    TBytes b(10);
    if (form == TAngleForm::Float) b.F32(Float32(v.Real(1)));
    else if (form == TAngleForm::Short) b.U16(uint32_t(v.Int(1)));
    else b.U8(uint32_t(v.Int(1)));
    // the second and third angle are not shown: keep them
    if (old && oldLen == 1 + 3 * size && old[0] == 10) {
        b.Raw(old + 1 + size, 2 * size);
    } else {
        for (size_t i = 0; i < 2 * size; ++i) b.U8(0);
    }
    return {b.Take(), "setangle"};
}

TEncoded EncodeBaseline(const TProtocol& proto, const TValues& v, const TCodecLists& lists) {
    const int entity = IndexOfEntity(lists, v.V(1));
    const int model = IndexOfModel(lists, v.V(2)) + 1;
    const int32_t frame = v.Int(3), colormap = v.Int(4), skin = v.Int(5);
    const auto origin = MakeCoords(CoordForm(proto), v.List(6));
    const std::array<double, 3> degrees = v.List(7);
    const TAngleForm af = AngleForm(proto);
    const std::array<TAngleBytes, 3> angles = {MakeAngle(af, degrees[0]), MakeAngle(af, degrees[1]),
                                               MakeAngle(af, degrees[2])};
    TBytes b(22);
    b.U16(uint32_t(entity)).U8(uint32_t(model)).U8(uint32_t(frame)).U8(uint32_t(colormap)).U8(uint32_t(skin));
    for (size_t k = 0; k < 3; ++k) {
        PutCoord(b, origin[k]);
        PutAngle(b, angles[k]);
    }
    return {b.Take(), "spawnbaseline " + std::string(v.V(2))};
}

TEncoded EncodeStaticSound(const TProtocol& proto, const TValues& v, const TCodecLists& lists) {
    const auto origin = MakeCoords(CoordForm(proto), v.List(1, true));
    const int sound = IndexOfSound(lists, v.V(2));
    const int32_t volume = Round32((long double)v.Real(3) * 255);
    const int32_t attenuation = Round32((long double)v.Real(4) * 64);
    TBytes b(29);
    for (const auto& c : origin) PutCoord(b, c);
    b.U8(uint32_t(sound)).U8(uint32_t(volume)).U8(uint32_t(attenuation));
    return {b.Take(), "spawnstaticsound " + std::string(v.V(2))};
}

// A message whose payload is one text.
TEncoded EncodeText(int type, const char* word, const TValues& v) {
    const std::string text = UnescapeNewlines(v.V(1));
    TBytes b(type);
    b.Text(text);
    return {b.Take(), word + std::string(v.V(1))};
}

}  // namespace

// ---- public ----------------------------------------------------------------

long long RoundHalfEven(long double x) {
    const long double down = std::floor(x);
    const long double diff = x - down;
    long long n = (long long)down;
    if (diff > 0.5L || (diff == 0.5L && (n & 1) != 0)) ++n;
    return n;
}

std::string EscapeNewlines(std::string_view stored) {
    const size_t zero = stored.find('\0');
    if (zero != std::string_view::npos) stored = stored.substr(0, zero);
    std::string out;
    out.reserve(stored.size());
    for (char c : stored) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string UnescapeNewlines(std::string_view shown) {
    return ReplaceEscape(ReplaceEscape(shown, 'n', '\n'), 'r', '\r');
}

bool IsEditableType(const TProtocol&, int type) {
    switch (type) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
    case 12: case 13: case 14: case 16: case 17: case 22: case 26: case 29: case 32:
        return true;
    default:
        return false;
    }
}

void DecodeMsgInto(const TProtocol& proto, const uint8_t* data, size_t len, const TCodecLists& lists,
                   TFieldTable& rows) {
    if (len == 0) return;
    const int type = data[0];
    ByteReader r(data + 1, len - 1);
    if (!IsEditableType(proto, type)) {
        rows.push_back({"Not editable", "", ""});
        return;
    }
    switch (type) {
    case 0: case 1: case 2: rows.push_back({}); break;
    case 3:
        rows.push_back({"Key", "Byte", Int(r.u8())});
        rows.push_back({"Value", "Long", Int(r.i32())});
        break;
    case 4: rows.push_back({"Version", "Long", Int(r.i32())}); break;
    case 5: rows.push_back({"Entity", "Entity", RowText(lists.Entities, r.i16())}); break;
    case 6: DecodeSound(proto, r, lists, rows); break;
    case 7: rows.push_back({"Time stamp", "Float", Real(r.f32())}); break;
    case 8: case 9: case 26: rows.push_back({"Text", "String", EscapeNewlines(TextAt(data, len, 1))}); break;
    case 10: DecodeSetAngle(proto, r, rows); break;
    case 12:
        rows.push_back({"Style", "Byte", Int(r.u8())});
        rows.push_back({"Stylestring", "String", EscapeNewlines(TextAt(data, len, 2))});
        break;
    case 13:
        rows.push_back({"Player", "Byte", Int(r.u8())});
        rows.push_back({"Name", "String", EscapeNewlines(TextAt(data, len, 2))});
        break;
    case 14:
        rows.push_back({"Player", "Byte", Int(r.u8())});
        rows.push_back({"Frags", "Short", Int(r.i16())});
        break;
    case 16: rows.push_back({"Sound number (?)", "Short", Int(r.i16())}); break;
    case 17: {
        rows.push_back({"Player", "Byte", Int(r.u8())});
        const unsigned colors = r.u8();
        rows.push_back({"Shirtcolor", "Byte", Int(colors >> 4)});
        rows.push_back({"Pantcolor", "Byte", Int(colors & 15)});
        break;
    }
    case 22: DecodeBaseline(proto, r, lists, rows); break;
    case 29: DecodeStaticSound(proto, r, lists, rows); break;
    case 32:
        rows.push_back({"From track", "Byte", Int(r.u8())});
        rows.push_back({"To track", "Byte", Int(r.u8())});
        break;
    default: break;
    }
}

TFieldTable DecodeMsg(const TProtocol& proto, const uint8_t* data, size_t len, const TCodecLists& lists) {
    TFieldTable rows;
    DecodeMsgInto(proto, data, len, lists, rows);
    return rows;
}

TFieldTable DecodeHeader(int32_t blockSize, const std::array<float, 3>& viewAngles) {
    return {
        {"Block size", "Long ", Int(blockSize)},
        {"Camera X", "Angle", Real(viewAngles[0])},
        {"Camera Y", "Angle", Real(viewAngles[1])},
        {"Camera Z", "Angle", Real(viewAngles[2])},
    };
}

TEncoded EncodeMsg(const TProtocol& proto, int type, const TFieldTable& rows, const TCodecLists& lists,
                   const uint8_t* old, size_t oldLen) {
    if (!IsEditableType(proto, type))
        throw std::invalid_argument("message type " + std::to_string(type) + " has no fields to encode");
    const TValues v(rows);
    switch (type) {
    case 0: return {{0}, "bad!!"};
    case 1: return {{1}, "NOP"};
    case 2: return {{2}, "disconnect"};
    case 3: {
        const int32_t key = v.Int(1), value = v.Int(2);
        return {TBytes(3).U8(uint32_t(key)).U32(uint32_t(value)).Take(), "updatestat "};
    }
    case 4: {
        const int32_t version = v.Int(1);
        return {TBytes(4).U32(uint32_t(version)).Take(), "version " + std::string(v.V(1))};
    }
    case 5: {
        const int entity = IndexOfEntity(lists, v.V(1));
        return {TBytes(5).U16(uint32_t(entity)).Take(), "setview " + std::string(v.V(1))};
    }
    case 6: return EncodeSound(proto, v, lists, old, oldLen);
    case 7: {
        const float time = Float32(v.Real(1));
        return {TBytes(7).F32(time).Take(), "time " + std::string(v.V(1))};
    }
    case 8: return EncodeText(8, "print ", v);
    case 9: return EncodeText(9, "stufftext ", v);
    case 10: return EncodeSetAngle(proto, v, old, oldLen);
    case 12: {
        const int32_t style = v.Int(1);
        return {TBytes(12).U8(uint32_t(style)).Text(UnescapeNewlines(v.V(2))).Take(), "lightstyle"};
    }
    case 13: {
        const int32_t player = v.Int(1);
        return {TBytes(13).U8(uint32_t(player)).Text(UnescapeNewlines(v.V(2))).Take(),
                "updatename \"" + std::string(v.V(2)) + "\""};
    }
    case 14: {
        const int32_t player = v.Int(1), frags = v.Int(2);
        return {TBytes(14).U8(uint32_t(player)).U16(uint32_t(frags)).Take(), "updatefrags"};
    }
    case 16: {
        const int32_t sound = v.Int(1);
        return {TBytes(16).U16(uint32_t(sound)).Take(), "stopsound"};
    }
    case 17: {
        const int32_t player = v.Int(1), shirt = v.Int(2), pants = v.Int(3);
        return {TBytes(17).U8(uint32_t(player)).U8(uint32_t(pants) + uint32_t(shirt) * 16).Take(), "updatecolors"};
    }
    case 22: return EncodeBaseline(proto, v, lists);
    case 26: return EncodeText(26, "centerprint ", v);
    case 29: return EncodeStaticSound(proto, v, lists);
    case 32: {
        const int32_t from = v.Int(1), to = v.Int(2);
        return {TBytes(32).U8(uint32_t(from)).U8(uint32_t(to)).Take(),
                "cdtrack " + std::string(v.V(1)) + " " + std::string(v.V(2))};
    }
    default: break;
    }
    throw std::invalid_argument("message type " + std::to_string(type) + " has no fields to encode");
}
