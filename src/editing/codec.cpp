/*
 * Turns the bytes of a message into labelled text rows and turns such rows back into bytes. Both
 * directions look up the message type and then take one of two paths, a special one for sound
 * messages and a loop over the type's field specs for the rest. Encoding has two phases: the texts
 * are first converted to numbers, which may throw, and only then are bytes appended to a builder.
 * The protocol decides how wide coordinates and angles are, so decoding and encoding must be given
 * the same one. Names are resolved through the caller's lists, and no state is kept between calls.
 */
#include "editing/codec.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "document/bytereader.h"
#include "document/msgtypes.h"
#include "document/numtext.h"
#include "platform/errors.h"

namespace {

// ---- the lists -------------------------------------------------------------

// First row whose text equals name exactly, or -1.
int FirstRow(const std::vector<std::string>& list, std::string_view name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return int(i);
    return -1;
}
// Sound numbers start at 1, so the row found is moved up by one. A name that is not in the list
// stays -1 and is not shifted to 0.
int IndexOfSound(const TCodecLists& l, std::string_view name) {
    const int row = FirstRow(l.Sounds, name);
    return row < 0 ? -1 : row + 1;
}
// Gives the 0-based row. EncodeRows adds the one that makes it a model number.
int IndexOfModel(const TCodecLists& l, std::string_view name) { return FirstRow(l.Models, name); }
int IndexOfEntity(const TCodecLists& l, std::string_view text) { return FirstRow(l.Entities, text); }

// The text of a row, or the list's index error.
const std::string& RowText(const std::vector<std::string>& list, long long row) {
    // The row is signed so that a stored number 0, which callers turn into row -1, is refused here
    // instead of wrapping to a huge index. The sign is tested before the size for the same reason.
    if (row < 0 || row >= (long long)list.size())
        throw EListError("List index out of bounds (" + std::to_string(row) + ")");
    return list[size_t(row)];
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
    // For 1, 2 and 3 this builds "1 2 3 " with the final blank. TValues::List relies on that blank
    // to find the end of the third number.
    std::string s;
    for (size_t k = 0; k < 3; ++k) {
        if (k) s += ' ';
        AppendReal(s, v[k]);
    }
    if (finalBlank) s += ' ';
    return s;
}

// Every backslash followed by letter becomes code, scanning from the left.
std::string ReplaceEscape(std::string_view s, char letter, char code) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has no letter after it and is copied as it is. With two
        // backslashes before the letter, the first is copied and the second is replaced together
        // with the letter.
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

// The sound message: what its mask bits say is there (TMsgLayout::Sound).
// Its rows, in the table's order: volume, attenuation, channel, entity,
// sound, origin.
void DecodeSound(const TProtocol& proto, const TMsgType& t, ByteReader& r, const TCodecLists& lists,
                 TFieldTable& rows) {
    // Takes label and kind from the type's table at index i, so the indexes below must follow the
    // table's order. EncodeSound reads the same rows back as 1 to 6.
    auto add = [&](size_t i, std::string value) {
        const TFieldSpec& f = t.Fields[i];
        rows.push_back({f.Label, FieldKindText(f.Kind), std::move(value)});
    };
    // The mask comes first because it tells which of the following bytes exist. A volume or
    // attenuation that is not stored shows as 255 or 64, the values for which EncodeSound leaves
    // the byte out.
    const unsigned mask = r.u8();
    add(0, (mask & 1) ? Int(r.u8()) : "255");
    add(1, (mask & 2) ? Int(r.u8()) : "64");
    // Bits 8 and 16 select the wide forms only in an extended protocol. In the others they are
    // ignored and the narrow forms are read.
    const bool ext = proto.Extended();
    unsigned channel, entity;
    if (ext && (mask & 8)) {
        entity = r.u16();
        channel = r.u8();
    } else {
        const unsigned w = r.u16();
        // The low three bits are the channel and the upper thirteen the entity: a word of 42 gives
        // channel 2 and entity 5. EncodeSound packs them again as 5 * 8 + 2.
        channel = w & 7;
        entity = (w >> 3) & 0x1FFF;
    }
    add(2, Int(channel));
    add(3, Int(entity));
    const long long sound = (ext && (mask & 16)) ? r.u16() : r.u8();
    // Sound number 1 is row 0. A number without a row throws here, after four rows were added and
    // before the origin is read.
    add(4, RowText(lists.Sounds, sound - 1));
    const TCoordForm cf = CoordForm(proto);
    std::array<double, 3> origin;
    for (double& c : origin) c = ReadCoordExact(cf, r);
    add(5, List3(origin));
}

// ---- conversions of the value texts ----------------------------------------

// The value texts of the rows, 1-based as the rows are numbered.
class TValues {
public:
    // Keeps a reference only, so the table must outlive this object and the views that V returns.
    explicit TValues(const TFieldTable& rows) : rows_(rows) {}

    std::string_view V(size_t r) const {
        // A row that is not there reads as an empty text, so the number conversions below see the
        // same input as for a cell left blank. Testing r < 1 first keeps r - 1 from wrapping.
        if (r < 1 || r > rows_.size()) return {};
        return rows_[r - 1].Value;
    }
    int32_t Int(size_t r) const { return StrToInt(V(r)); }
    double Real(size_t r) const { return StrToFloat(V(r)); }
    // The three numbers of a list text, each ended by one blank.
    std::array<double, 3> List(size_t r, bool appendBlank = false) const {
        // Works on its own copy, because a blank may have to be added and rest is a view into it.
        std::string s(V(r));
        if (appendBlank) s += ' ';
        std::array<double, 3> out{};
        std::string_view rest = s;
        for (double& v : out) {
            // Each number ends at the next single blank. Two blanks in a row therefore give an
            // empty number between them, and whatever follows the third blank is not looked at.
            const size_t blank = rest.find(' ');
            if (blank == std::string_view::npos) {
                // Without an ending blank the number counts as an empty text, even if digits
                // remain. "1 2 3" thus lacks its third number unless appendBlank is set.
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

// The caption of an edited message: the type's pattern with each "{n}"
// replaced by the value text of row n.
std::string EditCaption(const TMsgType& t, const TValues& v) {
    std::string out;
    for (const char* p = t.EditCaption; *p; ++p) {
        // The tests run from left to right and stop at the terminating zero, so a "{" at the end
        // of the pattern is not read past. Only the single digits 1 to 9 are recognised; other
        // braces are copied.
        if (p[0] == '{' && p[1] >= '1' && p[1] <= '9' && p[2] == '}') {
            out += v.V(size_t(p[1] - '0'));
            // Together with the loop's own step this passes the three characters of "{n}". The
            // inserted value is not searched for further patterns.
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

// Round half to even, refused outside the signed 32-bit range.
int32_t Round32(long double x) {
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too. It also keeps the value well inside what RoundHalfEven can convert to long
    // long.
    if (!(x >= -2147483648.5L && x <= 2147483647.5L)) throw EConvertError("Invalid floating point operation");
    const long long v = RoundHalfEven(x);
    // The half-unit margin above lets in 2147483647.5, which rounds to the even 2147483648 and is
    // caught only here.
    if (v < INT32_MIN || v > INT32_MAX) throw EConvertError("Invalid floating point operation");
    return int32_t(v);
}
// ---- laying out bytes ----------------------------------------------------

class TBytes {
public:
    // Each message starts with its type byte, so no caller adds it separately.
    explicit TBytes(int type) { d_.push_back(uint8_t(type)); }
    // Keeps the low eight bits. Signed values arrive cast to unsigned, so -1 becomes 255 here and
    // two bytes of 255 in U16.
    TBytes& U8(uint32_t v) {
        d_.push_back(uint8_t(v));
        return *this;
    }
    // Low byte first: 0x0102 is laid out as 02 01. U32 builds on this and puts its low half first.
    TBytes& U16(uint32_t v) {
        U8(v);
        return U8(v >> 8);
    }
    TBytes& U32(uint32_t v) {
        U16(v);
        return U16(v >> 16);
    }
    TBytes& F32(float f) {
        uint8_t b[4];
        PutF32(b, f);
        d_.insert(d_.end(), b, b + 4);
        return *this;
    }
    // Adds the closing zero byte itself, at which a reader of the text stops.
    TBytes& Text(const std::string& t) {
        d_.insert(d_.end(), t.begin(), t.end());
        return U8(0);
    }
    TBytes& Raw(const uint8_t* p, size_t n) {
        d_.insert(d_.end(), p, p + n);
        return *this;
    }
    // Moves the bytes out, so it must be the last call on a builder.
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
// Does all the rounding and range checking of a coordinate and may throw, while PutCoord only lays
// out the result. That split lets the encoders check every value before the first byte is written.
TCoordBytes MakeCoord(TCoordForm form, double x) {
    TCoordBytes c{form};
    switch (form) {
    // The coordinate is stored in steps of an eighth: 10.3 gives 82.4, is rounded to 82 and reads
    // back as 10.25.
    case TCoordForm::Eighths16: c.Whole = Round32((long double)x * 8); break;
    case TCoordForm::Sixteenths32: c.Whole = Round32((long double)x * 16); break;
    case TCoordForm::Bits24: {
        // whole units, rounded down, and the 255ths above them
        const long long n = Round32((long double)x * 255);
        // Division truncates toward zero, so a negative remainder is lifted into 0 to 254 and the
        // whole part lowered by one. For -0.2, n is -51, which first gives 0 and -51 and then -1
        // and 204, and -1 + 204/255 is -0.2 again.
        long long whole = n / 255, frac = n % 255;
        if (frac < 0) {
            frac += 255;
            --whole;
        }
        c.Whole = int32_t(whole);
        c.Frac = uint8_t(frac);
        break;
    }
    case TCoordForm::Float: c.F = Float32(x); break;
    }
    return c;
}
// Appends the number of bytes that the form calls for: two, four, three or four. For Bits24 the
// whole units come before the fraction byte.
void PutCoord(TBytes& b, const TCoordBytes& c) {
    switch (c.Form) {
    case TCoordForm::Eighths16: b.U16(uint32_t(c.Whole)); break;
    case TCoordForm::Sixteenths32: b.U32(uint32_t(c.Whole)); break;
    case TCoordForm::Bits24: b.U16(uint32_t(c.Whole)).U8(c.Frac); break;
    case TCoordForm::Float: b.F32(c.F); break;
    }
}
// The braces evaluate from left to right, so with several bad coordinates the first axis gives the
// error.
std::array<TCoordBytes, 3> MakeCoords(TCoordForm form, const std::array<double, 3>& v) {
    return {MakeCoord(form, v[0]), MakeCoord(form, v[1]), MakeCoord(form, v[2])};
}

// An angle in degrees ready to be laid out: whole steps, or the float.
struct TAngleBytes {
    TAngleForm Form;
    int32_t Steps = 0;
    float F = 0;
};
// Scales degrees so that a full turn is 256 or 65536 steps: 90 degrees become 64 or 16384. Like
// MakeCoord it may throw and writes nothing.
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
    // Cutting to a byte also wraps whole turns: 360 degrees are 256 steps and are stored as 0, and
    // -90 degrees are -64 steps and are stored as 192.
    case TAngleForm::Byte: b.U8(uint32_t(a.Steps)); break;
    case TAngleForm::Short: b.U16(uint32_t(a.Steps)); break;
    case TAngleForm::Float: b.F32(a.F); break;
    }
}

// Converts all six rows first, then derives the mask, then lays out bytes in the order in which
// DecodeSound reads them.
TEncoded EncodeSound(const TProtocol& proto, const TMsgType& t, const TValues& v, const TCodecLists& lists,
                     const uint8_t* old, size_t oldLen) {
    const int32_t volume = v.Int(1), attenuation = v.Int(2), channel = v.Int(3), entity = v.Int(4);
    const int sound = IndexOfSound(lists, v.V(5));
    const auto origin = MakeCoords(CoordForm(proto), v.List(6));

    // The mask and the bytes follow from the same comparisons, made on the
    // converted numbers before they are cut to a byte.
    unsigned mask = 0;
    if (volume != 255) mask |= 1;
    if (attenuation != 64) mask |= 2;
    if (proto.Extended()) {
        // Keeps the wide forms the old message used even where the new values would fit the narrow
        // ones, so that unchanged rows give back the same bytes. Only these two bits are taken
        // over; the others follow from the values.
        if (old && oldLen >= 2 && old[0] == mcSound) mask |= old[1] & (8u | 16u);
        // The narrow word has thirteen bits for the entity and three for the channel. Entity 8192
        // or channel 8 would spill over, so either one selects the wide form for both.
        if (entity < 0 || entity > 0x1FFF || channel < 0 || channel > 7) mask |= 8;
        if (sound > 255) mask |= 16;
    }
    TBytes b(mcSound);
    b.U8(mask);
    if (mask & 1) b.U8(uint32_t(volume));
    if (mask & 2) b.U8(uint32_t(attenuation));
    if (mask & 8) b.U16(uint32_t(entity)).U8(uint32_t(channel));
    else b.U16(uint32_t(entity) * 8 + uint32_t(channel));
    if (mask & 16) b.U16(uint32_t(sound));
    else b.U8(uint32_t(sound));
    for (const auto& c : origin) PutCoord(b, c);
    return {b.Take(), EditCaption(t, v)};
}

// The rows of a type laid out row after row (TMsgLayout::Rows).
void DecodeRows(const TProtocol& proto, const TMsgType& t, const uint8_t* data, size_t len, const TCodecLists& lists,
                TFieldTable& rows) {
    // Starts after the type byte, so len must be at least 1. DecodeMsgInto returns early on an
    // empty message.
    ByteReader r(data + 1, len - 1);
    const TCoordForm cf = CoordForm(proto);
    const TAngleForm af = AngleForm(proto);
    std::array<double, 3> angles{};  // read with the coordinates they follow
    for (const TFieldSpec& f : t.Rows()) {
        std::string kind = FieldKindText(f.Kind);
        std::string value;
        switch (f.Enc) {
        // No bytes are read, but the row is still added below with an empty value, so the row
        // numbers keep matching the table.
        case TFieldEnc::None:
        case TFieldEnc::SoundMasked: break;
        case TFieldEnc::U8: value = Int(r.u8()); break;
        case TFieldEnc::I16: value = Int(r.i16()); break;
        case TFieldEnc::I32: value = Int(r.i32()); break;
        case TFieldEnc::F32: value = Real(r.f32()); break;
        case TFieldEnc::Text: value = EscapeNewlines(r.cstring()); break;
        case TFieldEnc::EntityRow: value = RowText(lists.Entities, r.i16()); break;
        case TFieldEnc::ModelRow: value = RowText(lists.Models, (long long)r.u8() - 1); break;
        case TFieldEnc::SoundRow: value = RowText(lists.Sounds, (long long)r.u8() - 1); break;
        case TFieldEnc::HighNibble: {
            // Reads from a copy of the reader, so the position in r does not move and the
            // LowNibble field gets the same byte. A byte of 53 shows as 3 and then 5.
            ByteReader peek = r;  // the low nibble's field reads the byte
            value = Int(peek.u8() >> 4);
            break;
        }
        case TFieldEnc::LowNibble: value = Int(r.u8() & 15); break;
        case TFieldEnc::Coords:
        case TFieldEnc::CoordsBare: {
            std::array<double, 3> origin;
            for (double& c : origin) c = ReadCoordExact(cf, r);
            // CoordsBare is shown without the final blank. EncodeRows adds it again before it
            // splits the text.
            value = List3(origin, f.Enc == TFieldEnc::Coords);
            break;
        }
        case TFieldEnc::BaseOrigin: {
            std::array<double, 3> origin;
            for (size_t k = 0; k < 3; ++k) {
                origin[k] = ReadCoordExact(cf, r);
                // The message stores coordinate and angle in turn for each axis, but the table
                // shows them as two rows. All six values are read here and the angles wait for the
                // BaseAngles row, which must therefore come later in the table.
                angles[k] = ReadAngleExact(af, r);
            }
            value = List3(origin);
            break;
        }
        case TFieldEnc::BaseAngles: value = List3(angles); break;
        case TFieldEnc::Ratio255: value = Real(double((long double)r.u8() / 255.0L)); break;
        case TFieldEnc::Ratio64: value = Real(double((long double)r.u8() / 64.0L)); break;
        case TFieldEnc::ProtoAngle:
            switch (af) {
            case TAngleForm::Byte:
                // The shown kind follows the protocol and replaces the one in the table;
                // FieldKindAt makes the same choice. The value is the stored number, not degrees,
                // and only the first angle is read.
                kind = "Byte";
                value = Int(r.u8());
                break;
            case TAngleForm::Short:
                kind = "Short";
                value = Int(r.i16());
                break;
            case TAngleForm::Float:
                kind = "Float";
                value = Real(r.f32());
                break;
            }
            break;
        }
        rows.push_back({f.Label, std::move(kind), std::move(value)});
    }
}

// A row's value converted, ready to be laid out.
struct TRowValue {
    int32_t I = 0;
    float F = 0;
    std::string Text;
    std::array<TCoordBytes, 3> Coords{};
    std::array<TAngleBytes, 3> Angles{};
};

// Mirrors DecodeRows case by case, so a new field encoding needs an entry in its switch and in
// both switches here. The first loop converts and may throw; the second only lays out what was
// converted.
TEncoded EncodeRows(const TProtocol& proto, const TMsgType& t, const TValues& v, const TCodecLists& lists,
                    const uint8_t* old, size_t oldLen) {
    const TCoordForm cf = CoordForm(proto);
    const TAngleForm af = AngleForm(proto);
    const auto fields = t.Rows();
    // Every row converted first, in row order: the first that fails is
    // the error, and no byte is laid out before.
    std::vector<TRowValue> conv(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const size_t row = i + 1;
        TRowValue& c = conv[i];
        switch (fields[i].Enc) {
        case TFieldEnc::None:
        case TFieldEnc::SoundMasked: break;
        case TFieldEnc::U8:
        case TFieldEnc::I16:
        case TFieldEnc::I32:
        case TFieldEnc::HighNibble:
        case TFieldEnc::LowNibble: c.I = v.Int(row); break;
        // Float32 refuses a real that is too large here, before any byte exists.
        case TFieldEnc::F32: c.F = Float32(v.Real(row)); break;
        case TFieldEnc::Text: c.Text = UnescapeNewlines(v.V(row)); break;
        case TFieldEnc::EntityRow: c.I = IndexOfEntity(lists, v.V(row)); break;
        // Turns the row into the model number, which starts at 1. DecodeRows takes the one off
        // again.
        case TFieldEnc::ModelRow: c.I = IndexOfModel(lists, v.V(row)) + 1; break;
        case TFieldEnc::SoundRow: c.I = IndexOfSound(lists, v.V(row)); break;
        case TFieldEnc::Coords:
        case TFieldEnc::BaseOrigin: c.Coords = MakeCoords(cf, v.List(row)); break;
        case TFieldEnc::CoordsBare: c.Coords = MakeCoords(cf, v.List(row, true)); break;
        case TFieldEnc::BaseAngles: {
            const std::array<double, 3> degrees = v.List(row);
            for (size_t k = 0; k < 3; ++k) c.Angles[k] = MakeAngle(af, degrees[k]);
            break;
        }
        // The inverse of the division in DecodeRows: a stored 51 is shown as 0.2, and 0.2 * 255
        // rounds back to 51.
        case TFieldEnc::Ratio255: c.I = Round32((long double)v.Real(row) * 255); break;
        case TFieldEnc::Ratio64: c.I = Round32((long double)v.Real(row) * 64); break;
        case TFieldEnc::ProtoAngle:
            if (af == TAngleForm::Float) c.F = Float32(v.Real(row));
            else c.I = v.Int(row);
            break;
        }
    }

    TBytes b(t.Code);
    int32_t high = 0;                   // the high nibble, for the low one's byte
    // Points into conv, which was sized once before the loops and does not grow, so the pointer
    // stays valid.
    const TRowValue* origin = nullptr;  // the coordinates the angles interleave with
    for (size_t i = 0; i < fields.size(); ++i) {
        const TRowValue& c = conv[i];
        switch (fields[i].Enc) {
        case TFieldEnc::None:
        case TFieldEnc::SoundMasked: break;
        case TFieldEnc::U8:
        case TFieldEnc::ModelRow:
        case TFieldEnc::SoundRow:
        case TFieldEnc::Ratio255:
        case TFieldEnc::Ratio64: b.U8(uint32_t(c.I)); break;
        case TFieldEnc::I16:
        case TFieldEnc::EntityRow: b.U16(uint32_t(c.I)); break;
        case TFieldEnc::I32: b.U32(uint32_t(c.I)); break;
        case TFieldEnc::F32: b.F32(c.F); break;
        case TFieldEnc::Text: b.Text(c.Text); break;
        case TFieldEnc::HighNibble: high = c.I; break;
        // Both nibbles are written as one byte here, so the HighNibble field must come earlier in
        // the table. High 3 and low 5 give 5 + 3 * 16 = 53.
        case TFieldEnc::LowNibble: b.U8(uint32_t(c.I) + uint32_t(high) * 16); break;
        case TFieldEnc::Coords:
        case TFieldEnc::CoordsBare:
            for (const auto& x : c.Coords) PutCoord(b, x);
            break;
        // Nothing is written yet: the coordinates wait for the BaseAngles row, which lays out
        // coordinate and angle in turn for each axis.
        case TFieldEnc::BaseOrigin: origin = &c; break;
        case TFieldEnc::BaseAngles:
            for (size_t k = 0; k < 3; ++k) {
                if (origin) PutCoord(b, origin->Coords[k]);
                PutAngle(b, c.Angles[k]);
            }
            break;
        case TFieldEnc::ProtoAngle: {
            if (af == TAngleForm::Float) b.F32(c.F);
            else if (af == TAngleForm::Short) b.U16(uint32_t(c.I));
            else b.U8(uint32_t(c.I));
            // the second and third angle are not shown: keep them
            const size_t size = size_t(proto.AngleSize());
            // The old bytes are used only when type and length both match, so a message of another
            // shape is not copied from. With a size of 2 the old length must be 7, and the four
            // bytes from offset 3 are kept.
            if (old && oldLen == 1 + 3 * size && old[0] == t.Code) b.Raw(old + 1 + size, 2 * size);
            else
                for (size_t k = 0; k < 2 * size; ++k) b.U8(0);
            break;
        }
        }
    }
    return {b.Take(), EditCaption(t, v)};
}

}  // namespace

// ---- public ----------------------------------------------------------------

long long RoundHalfEven(long double x) {
    // Rounding down first makes the difference 0 or more for negative values too. For -2.5 the
    // floor is -3 and the difference 0.5; -3 is odd, so the result is the even -2.
    const long double down = std::floor(x);
    const long double diff = x - down;
    long long n = (long long)down;
    if (diff > 0.5L || (diff == 0.5L && (n & 1) != 0)) ++n;
    return n;
}

std::string EscapeNewlines(std::string_view stored) {
    // Cuts at the first zero byte, so anything stored after it is not shown.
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
    const TMsgType* t = FindMsgType(type);
    // A code that the type table does not know counts as not editable. The other functions rely on
    // this and use FindMsgType's result without a further test once this returned true.
    return t && t->Layout != TMsgLayout::NotEditable;
}

TFieldKind FieldKindAt(const TProtocol& proto, int type, size_t row) {
    if (!IsEditableType(proto, type)) return TFieldKind::None;
    const TMsgType& t = *FindMsgType(type);
    if (row >= t.FieldCount) return TFieldKind::None;
    const TFieldSpec& f = t.Fields[row];
    // The kind in the table holds for every encoding but this one, whose width depends on the
    // protocol.
    if (f.Enc != TFieldEnc::ProtoAngle) return f.Kind;
    switch (AngleForm(proto)) {
    case TAngleForm::Byte: return TFieldKind::Byte;
    case TAngleForm::Short: return TFieldKind::Short;
    case TAngleForm::Float: return TFieldKind::Float;
    }
    return f.Kind;
}

void DecodeMsgInto(const TProtocol& proto, const uint8_t* data, size_t len, const TCodecLists& lists,
                   TFieldTable& rows) {
    // An empty message has no type byte to look at and adds no rows.
    if (len == 0) return;
    const int type = data[0];
    if (!IsEditableType(proto, type)) {
        rows.push_back({"Not editable", "", ""});
        return;
    }
    const TMsgType& t = *FindMsgType(type);
    if (t.Layout == TMsgLayout::Sound) {
        // The first byte was read as the type above, so the reader starts at the mask.
        ByteReader r(data + 1, len - 1);
        DecodeSound(proto, t, r, lists, rows);
    } else {
        DecodeRows(proto, t, data, len, lists, rows);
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
    const TMsgType& t = *FindMsgType(type);
    // Refers to the caller's rows, which is enough because the encoders finish before this
    // function returns.
    const TValues v(rows);
    if (t.Layout == TMsgLayout::Sound) return EncodeSound(proto, t, v, lists, old, oldLen);
    return EncodeRows(proto, t, v, lists, old, oldLen);
}

float Float32(double x) {
    // Tested before the cast, since converting a double outside the range of float is undefined.
    // fabs covers both signs.
    if (std::fabs(x) > double(FLT_MAX)) throw EConvertError("Floating point overflow");
    return float(x);
}
