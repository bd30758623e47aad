/*
 * Converts a demo between binary blocks and two line-based forms: tab-separated text, and JSON
 * with one object per line. Writing walks the blocks of a TDemoSource, splits them into messages
 * and shows a message as field rows when these rebuild its exact bytes, otherwise as hex. Reading
 * turns lines into calls on TBuilder, which gathers a block's bytes and hands finished blocks to a
 * TDemoSink. Both directions run messages through a TTracker in order, and take the protocol and
 * lists for a message before feeding it, because earlier messages decide how later ones are read.
 */
#include "tools/textform.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "document/catalogue.h"
#include "document/demo.h"
#include "document/measure.h"
#include "document/msgtypes.h"
#include "document/numtext.h"
#include "editing/codec.h"
#include "editing/commands.h"

using nlohmann::json;

namespace {

// ---- escapes

const char kHexDigits[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char c) {
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 15];
}

// The digit's value in either case, or -1, so callers can also use it as the test for a hex digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A field value on one line: control bytes as \xNN, nothing else changed
// (the field table's own \n and \r escapes stay as they are).
std::string EscapeValue(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (const char ch : v) {
        const auto c = static_cast<unsigned char>(ch);
        // Tab (\x09) and line feed (\x0a) are among these bytes, so a value can neither break its
        // tab-separated row nor end the line early. A backslash passes unchanged: a value that
        // already holds the characters \x41 would read back as A, which is why RowsFor tries the
        // round trip before it uses rows.
        if (c < 32 || c == 127) {
            out += "\\x";
            AppendHexByte(out, c);
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string UnescapeValue(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // An escape needs all its four characters inside the value, hence i + 3 < size. Anything
        // shorter or not hex is copied as ordinary text, so no input is refused. \x1f gives 1 * 16
        // + 15 = 31, and i then skips the three characters after the backslash.
        if (v[i] == '\\' && i + 3 < v.size() && v[i + 1] == 'x' && HexValue(v[i + 2]) >= 0 && HexValue(v[i + 3]) >= 0) {
            out += char(HexValue(v[i + 2]) * 16 + HexValue(v[i + 3]));
            i += 3;
        } else {
            out += v[i];
        }
    }
    return out;
}

// The header line: backslashes doubled as well, so that every text reads back.
std::string EscapeHeader(std::string_view v) {
    std::string out;
    for (const char ch : v) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') out += "\\\\";
        else if (c < 32 || c == 127) {
            out += "\\x";
            AppendHexByte(out, c);
        } else out += char(c);
    }
    return out;
}

// false at an escape that is neither \\ nor \xNN; at is its position.
bool UnescapeHeader(std::string_view v, std::string& out, size_t& at) {
    out.clear();
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\') {
            out += v[i];
            continue;
        }
        if (i + 1 < v.size() && v[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (i + 3 < v.size() && v[i + 1] == 'x' && HexValue(v[i + 2]) >= 0 && HexValue(v[i + 3]) >= 0) {
            out += char(HexValue(v[i + 2]) * 16 + HexValue(v[i + 3]));
            i += 3;
        } else {
            // Zero-based within v; BuildText adds the place where the header text starts to make a
            // column of it.
            at = i;
            return false;
        }
    }
    return true;
}

// A caption on one line (it is not read back).
void AppendCaption(std::string& out, std::string_view s) { AppendOneLine(out, s); }

void AppendHex(std::string& out, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) AppendHexByte(out, p[i]);
}

// The inverse: a text of characters up to U+00FF gives those bytes; any
// other text is kept as its UTF-8. The text is valid UTF-8 (JSON parsed).
std::string FromLatin1(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += char(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            // The lead byte carries the top two bits and the next byte the low six: C3 A9 gives (3
            // << 6) | 0x29 = 0xE9. Other lead bytes stand for characters above U+00FF.
            out += char(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            ++i;
        } else {
            // One such character returns the whole input, not just the rest: a mix of single bytes
            // and UTF-8 in one string could not be told apart later.
            return utf8;
        }
    }
    return out;
}

// The JSON library throws when it dumps a string that is not valid UTF-8, so raw bytes are widened
// to characters first. FromLatin1 takes them back on reading.
std::string JsonString(std::string_view bytes) { return json(Latin1ToUtf8(bytes)).dump(); }

// ---- view angles

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Eight digits, highest first, because ParseBits accepts only that length: 1.0f gives 0x3f800000.
std::string BitsText(float f) {
    std::string s = "0x";
    const uint32_t u = FloatBits(f);
    for (int k = 28; k >= 0; k -= 4) s += kHexDigits[(u >> k) & 15];
    return s;
}

// The angle as a real number when that reads back to the same bits.
std::string AngleText(float f) {
    if (std::isfinite(f)) {
        const std::string t = FormatReal(f);
        double d = 0;
        // The test compares bits, not values, since 0 and -0 are equal as floats yet differ in the
        // demo's bytes. NaN and the infinities skip this branch and go out as bits.
        if (TryStrToFloat(t, d) && FloatBits(float(d)) == FloatBits(f)) return t;
    }
    return BitsText(f);
}

bool ParseBits(std::string_view t, float& f) {
    // Exactly ten characters, 0x and eight digits; a shorter or longer text returns false with f
    // untouched, and BuildText then tries the token as a decimal number.
    if (t.size() != 10 || t[0] != '0' || (t[1] != 'x' && t[1] != 'X')) return false;
    uint32_t u = 0;
    for (size_t i = 2; i < 10; ++i) {
        const int h = HexValue(t[i]);
        if (h < 0) return false;
        u = u * 16 + uint32_t(h);
    }
    f = BitsFloat(u);
    return true;
}

// ---- what the messages before a point leave: protocol, lists, captions

class TTracker {
public:
    // Members are built in the order they are declared, so log_ has to stay above ctx_, which is
    // built on it.
    TTracker() : log_(std::make_shared<TLoadLog>()), ctx_(*log_) {}

    // A new block; the one before it is forgotten.
    void Begin(const TVec3& angles) {
        // Each block keeps its captions apart, so that they go with it.
        block_ = std::make_unique<TMessageBlock>(std::make_shared<TCaptionPool>());
        block_->ViewAngles = angles;
        // The protocol is carried over from the messages of earlier blocks; a new block does not
        // reset it.
        block_->Protocol = ctx_.Proto;
        // Taken before any message of this block is fed: these are the log's sizes and the view
        // entity at the block's start, and Captioned passes them on when the captions are made.
        start_ = {uint32_t(log_->Events.size()), uint32_t(log_->Models.size()), uint32_t(log_->Sounds.size()),
                  doc_.ViewEntity()};
        // Replacing block_ destroyed the block that ctx_ pointed to, so the pointer is renewed
        // before the next Feed.
        ctx_.Block = block_.get();
    }
    const TProtocol& Proto() const { return ctx_.Proto; }

    // Measures the message at p (avail bytes left in the block) and takes in
    // what it changes; false when it is no whole message.
    bool Feed(const uint8_t* p, size_t avail, uint32_t& len) {
        // Works on the block set by Begin, so Begin has to come first. After a success Proto() and
        // Lists() may give something new, which is why callers ask for both before they feed the
        // message.
        if (avail == 0 || LoadMessage(p, avail, ctx_, len) != TCutResult::Ok) return false;
        // The one Entities row the message may have set (and the rows it
        // may have added): copied when the lists are next asked for.
        const TMsgType* type = IsEntityUpdateIn(ctx_.Proto, p[0]) ? nullptr : FindMsgType(p[0]);
        const TLoadEffect effect = type ? type->Load : TLoadEffect::None;
        // The byte after the type is a player number counted from 0, and that player's entity row
        // is one higher: player 0 changes row 1.
        if (effect == TLoadEffect::PlayerName && len >= 2) changed_.push_back(size_t(p[1]) + 1);
        // The entity number is two bytes, low byte first: 2C 01 is 0x012C, row 300.
        if (effect == TLoadEffect::Baseline && len >= 3) changed_.push_back(size_t(uint16_t(p[1] | (p[2] << 8))));
        return true;
    }

    // Keeps a copy of the entity texts in step with the document without copying all of them for
    // every message: rows new since the last call are copied, then the ones Feed noted as changed.
    // The returned lists go with the tracker's present state, so ask again after each Feed.
    const TCodecLists& Lists() {
        const auto& rows = doc_.Entities();
        if (texts_.size() != rows.size()) {
            const size_t from = std::min(texts_.size(), rows.size());
            texts_.resize(rows.size());
            for (size_t i = from; i < rows.size(); ++i) texts_[i] = rows[i].Text;
        }
        // Comes after the resize, so texts_ and rows have the same size here and one bound check
        // covers both. A noted number beyond the rows is dropped.
        for (size_t k : changed_)
            if (k < rows.size()) texts_[k] = rows[k].Text;
        changed_.clear();
        // A later level's messages name its own models and sounds.
        const std::vector<TLoadLog::TLevelStart>& levels = log_->Levels;
        if (levels.size() < 2) return lists_;
        // The level's models and sounds are copied once when the number of levels has changed, not
        // on each call.
        if (levels.size() != levelOf_) {
            levelOf_ = levels.size();
            const auto& models = doc_.Models();
            const auto& sounds = doc_.Sounds();
            const TLoadLog::TLevelStart level = log_->CurrentLevel();
            // The start is clamped to the list's size, so a level that begins at or past its end
            // gets an empty list rather than an iterator out of range.
            levelModels_.assign(models.begin() + std::ptrdiff_t(std::min<size_t>(level.Models, models.size())),
                                models.end());
            levelSounds_.assign(sounds.begin() + std::ptrdiff_t(std::min<size_t>(level.Sounds, sounds.size())),
                                sounds.end());
        }
        return levelLists_;
    }

    // The block's captions, once all its messages are fed.
    TMessageBlock& Captioned(const uint8_t* data, size_t size, std::shared_ptr<const uint8_t[]> keep, size_t count) {
        // Without a keep-alive pointer for the source's buffer the block gets its own copy of the
        // bytes. With one the copy is saved and own stays empty.
        std::vector<uint8_t> own;
        if (!keep) own.assign(data, data + size);
        block_->SetLoaded(data, size, std::move(keep), std::move(own), 0, count, log_, start_);
        return *block_;
    }

private:
    std::shared_ptr<TLoadLog> log_;
    // What the messages so far changed: a document of the context's own.
    TLoadContext ctx_;
    // Refers into this object's own ctx_, and the lists below are built from it; the declaration
    // order ctx_, doc_, texts_, lists_ therefore matters.
    TDemoDocument& doc_ = ctx_.Doc;
    std::unique_ptr<TMessageBlock> block_;
    TBlockStart start_;
    // The entity texts as last copied by Lists(); changed_ holds the row numbers that Feed noted
    // since then.
    std::vector<std::string> texts_;
    std::vector<size_t> changed_;
    TCodecLists lists_{doc_.Models(), doc_.Sounds(), texts_};
    size_t levelOf_ = 0;  // the levels the level's lists were taken at
    std::vector<std::string> levelModels_, levelSounds_;
    TCodecLists levelLists_{levelModels_, levelSounds_, texts_};
};

// ---- the rows of a type, and how a message is built from some of them

// The rows (parameters and type labels) a type shows in a protocol: read
// off a made-up message whose list numbers all have rows.
const TFieldTable& RowsOf(const TProtocol& proto, int type) {
    // Keyed by all that selects a layout here: version, flags and type. The reference returned
    // stays valid when other entries are added, as a std::map does not move its elements. Each
    // thread has its own cache, so no lock is needed.
    thread_local std::map<std::tuple<int, int, int>, TFieldTable> cache;
    const auto key = std::make_tuple(proto.Version, int(proto.Flags), type);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    static const std::vector<std::string> many(1024);
    const TCodecLists lists{many, many, many};
    uint8_t buf[64];
    // With every byte 1 a one-byte list number is 1 and a two-byte one is 0x0101 = 257, both below
    // the 1024 rows of the made-up lists. The 0 in the last byte ends a text that would otherwise
    // run off the buffer.
    std::memset(buf, 1, sizeof buf);
    buf[0] = uint8_t(type);
    buf[sizeof buf - 1] = 0;
    const TMeasure m = MeasureMsg(proto, buf, sizeof buf);
    TFieldTable rows;
    if (m.Status == TMeasureStatus::Ok) {
        try {
            rows = DecodeMsg(proto, buf, m.Len, lists);
        } catch (const EDemoError&) {
            // A type that cannot be measured or decoded gets an empty table, and that is cached as
            // well.
            rows.clear();
        }
    }
    // Only parameters and types are wanted; the values came from the made-up bytes.
    for (TFieldRow& r : rows) r.Value.clear();
    return cache.emplace(key, std::move(rows)).first->second;
}

// A name for every code: the reader's and the Edit Message window's, in
// any case. Entity updates have -1 (they come as hex only); -2 is no type.
int CodeOfName(std::string_view name) {
    auto lower = [](std::string_view t) {
        std::string out(t);
        for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    static const std::unordered_map<std::string, int> codes = [&] {
        std::unordered_map<std::string, int> m;
        // emplace keeps the entry already there, so this one has to come first, and where two
        // codes share a name the lower code wins.
        m.emplace("updateentity", -1);
        for (int c = 0; c < 128; ++c) {
            const std::string_view reader = MsgTypeName(c);
            if (reader != "updateentity") m.emplace(lower(reader), c);
            if (c < 34) {
                const std::string_view edit = EditListName(c);
                m.emplace(lower(edit), c);
                // The first word alone is a name too, because BuildText looks up only what stands
                // before the first blank of a message line.
                m.emplace(lower(edit.substr(0, edit.find(' '))), c);
            }
        }
        return m;
    }();
    const auto it = codes.find(lower(name));
    return it == codes.end() ? -2 : it->second;
}

// One field as the input gave it, with 1-based places for error messages. The JSON reader sets
// only Line, so its errors point at column 1.
struct TGivenRow {
    std::string Param, Type, Value;
    uint64_t Line = 0, ParamCol = 1, TypeCol = 1, ValueCol = 1;
};

// Where an error points.
struct TAt {
    uint64_t Line = 0, Column = 1;
};

// Carries a place but no input name, which EncodeGiven does not know. TBuilder::Fields adds the
// name and throws it on as EBuildError; RowsFor takes it as a sign to write hex.
class EAt : public std::runtime_error {
public:
    EAt(TAt at, const std::string& text) : std::runtime_error(text), At(at) {}
    TAt At;
};

// The three numbers of a list row, each followed by one blank (the
// spawnstaticsound origin: single blanks and none at the end), whatever
// blanks the text had.
std::string NormalList(const std::string& v, bool finalBlank) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < v.size()) {
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
        const size_t s = i;
        while (i < v.size() && v[i] != ' ' && v[i] != '\t') ++i;
        if (i > s) parts.push_back(v.substr(s, i - s));
    }
    // Any other count is returned as it came, leaving the judgement to EncodeMsg. With three, "1
    // 2   3" becomes "1 2 3 ".
    if (parts.size() != 3) return v;
    std::string out = parts[0] + " " + parts[1] + " " + parts[2];
    if (finalBlank) out += ' ';
    return out;
}

// As many rows as a two-byte number can tell apart, 0 to 65535.
constexpr size_t kMaxNamedRows = 65536;

const char* ListName(const std::string& type) {
    return type == "Sound" ? "Sounds" : type == "Model" ? "Models" : "Entities";
}

bool InList(const std::vector<std::string>& list, const std::string& v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// The bytes of a message of type code built from rows; what they leave out
// comes from the type's default message. Throws EAt.
std::vector<uint8_t> EncodeGiven(const TProtocol& proto, int code, const std::vector<TGivenRow>& given,
                                 const TCodecLists& lists, TAt msgAt) {
    const std::string typeName = code >= 0 && code < 34 ? EditListName(code) : MsgTypeName(code);
    if (code < 0 || !IsEditableType(proto, code))
        throw EAt(msgAt, "a " + typeName + " message has no field rows: give its bytes as hex");
    const TFieldTable& tmpl = RowsOf(proto, code);
    // Starts from the type's rows with empty values. from[k] is the given row that fills row k, or
    // null, and later tells given rows from defaulted ones. It points into given, which outlives
    // it.
    TFieldTable table = tmpl;
    std::vector<const TGivenRow*> from(table.size(), nullptr);
    for (const TGivenRow& g : given) {
        // Rows are matched by parameter name, so they may come in any order. Rows of the layout
        // without a name are passed over and can never be filled from the input.
        size_t k = 0;
        while (k < tmpl.size() && (tmpl[k].Parameter.empty() || tmpl[k].Parameter != g.Param)) ++k;
        if (k == tmpl.size())
            throw EAt({g.Line, g.ParamCol}, "a " + typeName + " message has no field \"" + g.Param + "\"");
        if (from[k]) throw EAt({g.Line, g.ParamCol}, "the field \"" + g.Param + "\" is given twice");
        if (g.Type != tmpl[k].Type)
            throw EAt({g.Line, g.TypeCol}, "the field \"" + g.Param + "\" of a " + typeName + " message is of type \"" +
                                               tmpl[k].Type + "\", not \"" + g.Type + "\"");
        from[k] = &g;
        table[k].Value = g.Value;
    }
    // The rows not given: those of the default message, as Insert makes it.
    bool missing = false;
    for (size_t k = 0; k < table.size(); ++k)
        if (!from[k] && !table[k].Parameter.empty()) missing = true;
    if (missing) {
        // Stays empty when the type has no default message; every row left out is then an error
        // below.
        TFieldTable defaults;
        if (std::optional<TMsg> d = DefaultInsertMsg(code)) {
            try {
                DecodeMsgInto(proto, d->Data.data(), d->Data.size(), lists, defaults);
            } catch (const EListError&) {
                // the rows before the list that has no row
            }
        }
        for (size_t k = 0; k < table.size(); ++k) {
            if (from[k] || table[k].Parameter.empty()) continue;
            // A default counts only when the same parameter stands at the same position, as
            // decoding may have stopped early or the default message may have other rows in this
            // protocol.
            if (k < defaults.size() && defaults[k].Parameter == table[k].Parameter) table[k].Value = defaults[k].Value;
            else throw EAt(msgAt, "a " + typeName + " message needs its field \"" + table[k].Parameter + "\"");
        }
    }
    for (size_t k = 0; k < table.size(); ++k) {
        TFieldRow& r = table[k];
        // A defaulted row has no place in the input, so a fault in it points at the message
        // itself.
        const TAt at = from[k] ? TAt{from[k]->Line, from[k]->ValueCol} : msgAt;
        if (r.Type == "Coord" || r.Type == "Angle") r.Value = NormalList(r.Value, !(code == mcSpawnStaticSound));
        const std::vector<std::string>* list = r.Type == "Sound"    ? &lists.Sounds
                                               : r.Type == "Model"  ? &lists.Models
                                               : r.Type == "Entity" ? &lists.Entities
                                                                    : nullptr;
        // A name is looked up row by row: a list longer than any number
        // reaches is not searched for every message.
        if (list && list->size() > kMaxNamedRows)
            throw EAt(at, std::string("the ") + ListName(r.Type) + " list has more than " +
                              std::to_string(kMaxNamedRows) + " rows: give this message as hex");
        if (list && !InList(*list, r.Value))
            throw EAt(at, std::string("no row of the ") + ListName(r.Type) + " list reads \"" + r.Value + "\"");
    }
    try {
        return EncodeMsg(proto, code, table, lists).Data;
    } catch (const EConvertError& e) {
        // Point at the row whose text the error quotes.
        const std::string what = e.what();
        TAt at = msgAt;
        // The error text is expected to start with the offending value in quotes, and rfind with
        // position 0 tests just that start. Defaulted rows are skipped; if two given rows hold the
        // same text, the first is named. When nothing matches, the error stays at the message.
        for (size_t k = 0; k < table.size(); ++k)
            if (from[k] && what.rfind("'" + table[k].Value + "'", 0) == 0) {
                at = {from[k]->Line, from[k]->ValueCol};
                break;
            }
        throw EAt(at, what);
    }
}

// The field rows a message is written with, or none when it is to be
// written as hex: only rows that build back into exactly its bytes.
bool RowsFor(const TProtocol& proto, const uint8_t* p, size_t len, const TCodecLists& lists, TFieldTable& rows) {
    // Needs at least one byte at p. On false, rows may be partly filled and is not to be used.
    const int type = p[0];
    if (!IsEditableType(proto, type)) return false;
    rows.clear();
    try {
        DecodeMsgInto(proto, p, len, lists, rows);
        std::vector<TGivenRow> given;
        for (const TFieldRow& r : rows) {
            if (r.Parameter.empty()) continue;
            // EscapeValue does not mark backslashes, so a value that looks like an escape would
            // change when read back. Such a message goes out as hex.
            if (UnescapeValue(EscapeValue(r.Value)) != r.Value) return false;
            given.push_back({r.Parameter, r.Type, r.Value});
        }
        // Runs the same encoder as the reader, with the same protocol and lists it will have at
        // this point, so a match here means that the rows give these bytes when read.
        const std::vector<uint8_t> back = EncodeGiven(proto, type, given, lists, {});
        if (back.size() != len || !std::equal(back.begin(), back.end(), p)) return false;
    } catch (const std::exception&) {
        // Any failure to decode or rebuild only means hex; it does not stop the writing.
        return false;
    }
    // Bad, Nop and Disconnect show one empty row: they are written with none.
    if (rows.size() == 1 && rows[0].Parameter.empty()) rows.clear();
    return true;
}

// ---- writing

struct TMsgOut {
    // Offset counts from the start of the block's data. Rows has meaning only when Fields is true.
    size_t Offset = 0, Len = 0;
    bool Fields = false;
    TFieldTable Rows;
};

void AppendBlockText(std::string& out, TTextForm form, uint64_t index, const TVec3& angles) {
    if (form == TTextForm::Text) {
        out += "block";
        for (float a : angles) out += ' ' + AngleText(a);
        out += '\n';
        return;
    }
    out += "{\"block\":" + std::to_string(index) + ",\"angles\":[";
    for (size_t k = 0; k < 3; ++k) {
        if (k) out += ',';
        const std::string t = AngleText(angles[k]);
        // JSON has no NaN or infinity, so an angle that AngleText gives as bits becomes a string,
        // which BuildJson hands to ParseBits. The others are written as doubles, which hold any
        // float exactly.
        if (t.rfind("0x", 0) == 0) out += '"' + t + '"';
        else out += json(double(angles[k])).dump();
    }
    out += "]}\n";
}

void AppendMsgText(std::string& out, TTextForm form, uint64_t block, size_t index, const uint8_t* p, const TMsgOut& m,
                   std::string_view caption) {
    if (form == TTextForm::Text) {
        // The reader takes the type from the first word of this line and ignores the rest, so the
        // caption can carry more for people to read.
        if (caption.empty()) out += MsgTypeName(p[0]);
        else AppendCaption(out, caption);
        out += '\n';
        if (m.Fields) {
            for (const TFieldRow& r : m.Rows) {
                out += '\t';
                out += r.Parameter;
                out += '\t';
                out += r.Type;
                out += '\t';
                out += EscapeValue(r.Value);
                out += '\n';
            }
        } else {
            out += "\thex\t";
            AppendHex(out, p, m.Len);
            out += '\n';
        }
        return;
    }
    // The type goes out as a number and the reader goes by that; the caption is for people only
    // and BuildJson does not look at it.
    out += "{\"block\":" + std::to_string(block) + ",\"msg\":" + std::to_string(index) +
           ",\"type\":" + std::to_string(int(p[0])) + ",\"caption\":" + JsonString(caption);
    if (m.Fields) {
        out += ",\"fields\":[";
        for (size_t k = 0; k < m.Rows.size(); ++k) {
            const TFieldRow& r = m.Rows[k];
            if (k) out += ',';
            out += "{\"parameter\":" + JsonString(r.Parameter) + ",\"type\":" + JsonString(r.Type) +
                   ",\"value\":" + JsonString(r.Value) + "}";
        }
        out += "]}\n";
    } else {
        out += ",\"hex\":\"";
        AppendHex(out, p, m.Len);
        out += "\"}\n";
    }
}

}  // namespace

TSourceResult WriteDemoSource(TDemoSource& src, TTextForm form, const TTextOut& out) {
    TSourceResult res;
    src.ReadHeader();
    std::string text;
    if (form == TTextForm::Text) {
        text = "# brovanta demo text: header, then blocks, each message a caption line and its rows\n";
        text += "header " + EscapeHeader(src.HeaderLine()) + "\n";
    } else {
        text = "{\"header\":" + JsonString(src.HeaderLine()) + "}\n";
    }
    out(text);
    TTracker track;
    TRawBlock b;
    // Captions can be asked for only after the whole block has been fed, so the messages are first
    // collected with their rows and written in a second pass.
    std::vector<TMsgOut> msgs;
    while (src.Next(b)) {
        const uint64_t index = res.Blocks;
        text.clear();
        // A header cut short by the end of the file: no block.
        const bool shortHead = b.ShortHead();
        // The order of tests matters: a negative length is caught before it is cast to size_t,
        // where it would turn into a huge number.
        if (shortHead || b.Length < 0 || b.TooLong || b.Present < size_t(b.Length)) {
            res.Note =
                "Block " + std::to_string(index) +
                (shortHead ? ": " + ShortHeadText(b) : " is damaged (its length is " + std::to_string(b.Length) + ")") +
                ": the text ends before it.";
            // A # line is skipped by the reader. The JSON form has the note only in the result.
            if (form == TTextForm::Text) out("# " + res.Note + "\n");
            break;
        }
        ++res.Blocks;
        AppendBlockText(text, form, index, b.Angles);
        track.Begin(b.Angles);
        msgs.clear();
        const size_t length = size_t(b.Length);
        size_t offset = 0;
        bool bad = false;
        while (offset < length) {
            const uint8_t* p = b.Data + offset;
            // The protocol as it stands before this message. Measuring and the rows go by it,
            // while Feed may change it for the next one.
            const TProtocol proto = track.Proto();
            TMsgOut m;
            m.Offset = offset;
            const TMeasure measure = MeasureMsg(proto, p, length - offset);
            // Rows have to be made before Feed: the reader encodes them from lists that do not yet
            // know this message, so the writer must use the same state.
            if (measure.Status == TMeasureStatus::Ok) m.Fields = RowsFor(proto, p, measure.Len, track.Lists(), m.Rows);
            uint32_t len = 0;
            if (!track.Feed(p, length - offset, len)) {
                bad = true;
                break;
            }
            m.Len = len;
            msgs.push_back(std::move(m));
            offset += len;
        }
        res.Msgs += msgs.size();
        // Gets only the bytes up to offset, which is the end of the last whole message; what could
        // not be read is kept out.
        TMessageBlock& block = track.Captioned(b.Data, offset, b.Keep, msgs.size());
        for (size_t i = 0; i < msgs.size(); ++i)
            AppendMsgText(text, form, index, i, b.Data + msgs[i].Offset, msgs[i], block.Caption(i));
        if (bad) {
            // The unread message is not in msgs, so the size is its number counted from 0, as the
            // JSON form counts them.
            res.Note = "Message " + std::to_string(msgs.size()) + " of block " + std::to_string(index) +
                       " cannot be read: the rest of the block is written as it is, and the text ends there.";
            if (form == TTextForm::Text) {
                text += "\traw\t";
                AppendHex(text, b.Data + offset, length - offset);
                text += "\n# " + res.Note + "\n";
            } else {
                text += "{\"block\":" + std::to_string(index) + ",\"raw\":\"";
                AppendHex(text, b.Data + offset, length - offset);
                text += "\"}\n";
            }
        }
        out(text);
        // Without the length of the bad message the tracker's state is unknown from here on, so no
        // later block is tried.
        if (bad) break;
    }
    return res;
}

// ---- reading

namespace {

// A text or JSON reader: lines in, demo out.
class TBuilder {
public:
    TBuilder(const std::string& name, TDemoSink& out) : name_(name), out_(out) {}

    [[noreturn]] void Fail(TAt at, const std::string& text) const {
        throw EBuildError(name_, at.Line, at.Column, text);
    }

    void Header(const std::string& text, TAt at) {
        if (started_) Fail(at, "the header line comes before the first block");
        if (headerDone_) Fail(at, "a second header line");
        // What the reader takes: the CD track's number.
        int32_t track = 0;
        // The length is tested first, so an overlong text is refused without being parsed.
        if (text.size() > kMaxHeaderLine || !TryStrToInt(text, track))
            Fail(at, "the header line is to be a number (the CD track), not '" + text + "'");
        header_ = text;
        headerDone_ = true;
    }

    void Block(const TVec3& angles, std::optional<long long> number) {
        EndBlock();
        // The header is held back until the first block, as it may be missing; -1 then stands in.
        // Once started_ is set, Header refuses any further line.
        if (!started_) {
            out_.Header(headerDone_ ? header_ : "-1");
            started_ = true;
        }
        open_ = true;
        number_ = number;
        angles_ = angles;
        bytes_.clear();
        // Only the block's own state starts anew; the tracker keeps protocol and lists from the
        // blocks before.
        track_.Begin(angles);
        ++res_.Blocks;
    }
    bool Open() const { return open_; }
    const std::optional<long long>& Number() const { return number_; }

    // A message from its bytes; they must be one whole message.
    void Hex(const std::vector<uint8_t>& bytes, TAt at) {
        uint32_t len = 0;
        // Both tests are needed: Feed also succeeds when more bytes follow the message, and len
        // then falls short of the size.
        if (!track_.Feed(bytes.data(), bytes.size(), len) || len != bytes.size())
            Fail(at, "the bytes are not one whole message (protocol " + std::to_string(track_.Proto().Version) + ")");
        Append(bytes, at);
        ++res_.Msgs;
    }
    // Appended without a check and without Feed, so the tracker learns nothing from these bytes
    // and Msgs does not count them.
    void Raw(const std::vector<uint8_t>& bytes, TAt at) { Append(bytes, at); }

    void Fields(int code, const std::vector<TGivenRow>& rows, TAt at) {
        std::vector<uint8_t> bytes;
        try {
            // Protocol and lists are those left by the messages before this one, since Hex feeds
            // it only afterwards.
            bytes = EncodeGiven(track_.Proto(), code, rows, track_.Lists(), at);
        } catch (const EAt& e) {
            Fail(e.At, e.what());
        }
        // Going through Hex checks the built bytes as one whole message, feeds the tracker and
        // counts it, the same as for bytes given directly.
        Hex(bytes, at);
    }

    TBuildResult Finish(TAt at) {
        EndBlock();
        if (!started_) {
            if (!headerDone_) Fail(at, "no header line and no block: nothing to build");
            // A header with no block is a valid input and gives a demo of the header line alone.
            out_.Header(header_);
        }
        return res_;
    }

private:
    void Append(const std::vector<uint8_t>& bytes, TAt at) {
        // Tested before the insert, so bytes_ never grows past the limit.
        if (bytes_.size() + bytes.size() > kMaxBlockBytes)
            Fail(at, "a block holds at most " + std::to_string(kMaxBlockBytes) + " bytes");
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    void EndBlock() {
        if (!open_) return;
        // The block's length comes before its bytes, and it is known only now; this is why a block
        // is gathered in memory first.
        out_.BlockHeader(int32_t(bytes_.size()), angles_);
        out_.Write(bytes_.data(), bytes_.size());
        open_ = false;
    }

    std::string name_;
    TDemoSink& out_;
    TTracker track_;
    std::string header_;
    bool headerDone_ = false, started_ = false, open_ = false;
    std::optional<long long> number_;
    TVec3 angles_{};
    std::vector<uint8_t> bytes_;
    TBuildResult res_;
};

// Hex digits into bytes; the column of the first fault, or 0.
uint64_t ParseHex(std::string_view t, std::vector<uint8_t>& out, std::string& why) {
    out.clear();
    if (t.empty()) {
        why = "no hex digits";
        return 1;
    }
    for (size_t i = 0; i < t.size(); ++i)
        if (HexValue(t[i]) < 0) {
            why = std::string("'") + t[i] + "' is not a hex digit";
            return i + 1;
        }
    // Checked after the digits, so a wrong character is reported before the odd count. For "abc"
    // the column is 3, the digit without a partner.
    if (t.size() % 2) {
        why = "an odd number of hex digits";
        return t.size();
    }
    for (size_t i = 0; i < t.size(); i += 2) out.push_back(uint8_t(HexValue(t[i]) * 16 + HexValue(t[i + 1])));
    return 0;
}

bool ReadLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    // Lines that end in CR LF read like those that end in LF; without this the CR would become
    // part of the last value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// ---- the text form

struct TPendingMsg {
    // A message line is followed by its rows, so it is kept here and built only when the next line
    // without a leading tab, or the end of the input, shows that it is complete.
    bool Active = false;
    int Code = -2;
    TAt At, HexAt;
    std::vector<TGivenRow> Rows;
    bool HasHex = false, HasRaw = false;
    std::vector<uint8_t> Bytes;
};

void FlushMsg(TBuilder& b, TPendingMsg& m) {
    if (!m.Active) return;
    // Cleared first, so that a field row after a header or block line finds no message to join.
    m.Active = false;
    if (m.HasRaw) b.Raw(m.Bytes, m.HexAt);
    else if (m.HasHex) b.Hex(m.Bytes, m.HexAt);
    else b.Fields(m.Code, m.Rows, m.At);
}

TBuildResult BuildText(std::istream& in, const std::string& name, TDemoSink& out) {
    TBuilder b(name, out);
    TPendingMsg msg;
    std::string line;
    uint64_t n = 0;
    while (ReadLine(in, line)) {
        ++n;
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '\t') {
            if (!msg.Active) b.Fail({n, 1}, "a field row with no message before it");
            const size_t t1 = line.find('\t', 1);
            const std::string first = line.substr(1, t1 == std::string::npos ? std::string::npos : t1 - 1);
            // One tab after the word makes it a byte line; with a second tab it is read as a field
            // row, even when its parameter is named hex or raw.
            if ((first == "hex" || first == "raw") && t1 != std::string::npos &&
                line.find('\t', t1 + 1) == std::string::npos) {
                if (msg.HasHex || msg.HasRaw || !msg.Rows.empty())
                    b.Fail({n, 2}, "a message is given by one hex line or by field rows, not both");
                std::string why;
                // t1 counts from 0 and ParseHex from 1: in a tab, hex, a tab and 9g, t1 is 4 and
                // the fault is at 2, giving column 4 + 1 + 2 = 7.
                if (uint64_t col = ParseHex(std::string_view(line).substr(t1 + 1), msg.Bytes, why))
                    b.Fail({n, t1 + 1 + col}, why);
                (first == "hex" ? msg.HasHex : msg.HasRaw) = true;
                msg.HexAt = {n, t1 + 2};
                continue;
            }
            // The value is all that follows the third tab, so later tabs belong to it.
            const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
            if (t2 == std::string::npos)
                b.Fail({n, 2}, "a field row is a tab, then the parameter, the type and the value separated by tabs");
            if (msg.HasHex || msg.HasRaw)
                b.Fail({n, 2}, "a message is given by one hex line or by field rows, not both");
            TGivenRow r;
            r.Param = first;
            r.Type = line.substr(t1 + 1, t2 - t1 - 1);
            r.Value = UnescapeValue(std::string_view(line).substr(t2 + 1));
            r.Line = n;
            r.ParamCol = 2;
            // t1 and t2 are 0-based places of tabs, and the text after each starts one further on;
            // 1-based that is + 2. With tabs at 3 and 8 the type is at column 5 and the value at
            // column 10.
            r.TypeCol = t1 + 2;
            r.ValueCol = t2 + 2;
            msg.Rows.push_back(std::move(r));
            continue;
        }
        // Before the new line is acted on, so that the message joins the block that is still open.
        FlushMsg(b, msg);
        const size_t sp = line.find(' ');
        const std::string word = line.substr(0, sp);
        const std::string_view rest =
            sp == std::string::npos ? std::string_view() : std::string_view(line).substr(sp + 1);
        if (word == "header") {
            std::string text;
            size_t at = 0;
            // sp is a real position whenever an error is raised here: with no blank in the line
            // rest is empty and unescapes without fault.
            if (!UnescapeHeader(rest, text, at)) b.Fail({n, sp + 2 + at}, "an escape in the header is \\\\ or \\xNN");
            b.Header(text, {n, 1});
        } else if (word == "block") {
            TVec3 angles{};
            size_t k = 0, i = 0;
            while (i < rest.size()) {
                while (i < rest.size() && rest[i] == ' ') ++i;
                if (i >= rest.size()) break;
                const size_t s = i;
                while (i < rest.size() && rest[i] != ' ') ++i;
                const std::string_view tok = rest.substr(s, i - s);
                const uint64_t col = sp + 2 + s;
                if (k == 3) b.Fail({n, col}, "a block has three view angles");
                float f = 0;
                // The bit form is tried first, so an angle written as bits comes back exactly, NaN
                // included.
                if (!ParseBits(tok, f)) {
                    double d = 0;
                    if (!TryStrToFloat(tok, d))
                        b.Fail({n, col}, "'" + std::string(tok) + "' is not a valid floating point value");
                    f = float(d);
                }
                angles[k++] = f;
            }
            if (k != 3) b.Fail({n, line.size() + 1}, "a block has three view angles");
            b.Block(angles, std::nullopt);
        } else {
            if (!b.Open()) b.Fail({n, 1}, "a message comes before the first block");
            msg = TPendingMsg{};
            msg.Active = true;
            msg.Code = CodeOfName(word);
            msg.At = {n, 1};
            if (msg.Code == -2) b.Fail({n, 1}, "no message type is named \"" + word + "\"");
        }
    }
    FlushMsg(b, msg);
    return b.Finish({n + 1, 1});
}

// ---- the JSON form

const json* Member(const json& j, const char* key) {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

TBuildResult BuildJson(std::istream& in, const std::string& name, TDemoSink& out) {
    TBuilder b(name, out);
    std::string line;
    uint64_t n = 0;
    while (ReadLine(in, line)) {
        ++n;
        if (line.empty() || line[0] == '#') continue;
        json j;
        try {
            j = json::parse(line);
        } catch (const json::parse_error& e) {
            // The parser's byte count serves as the column; 0 means that it gives none, and
            // columns start at 1.
            b.Fail({n, e.byte ? e.byte : 1}, "not a JSON object");
        }
        const TAt at{n, 1};
        if (!j.is_object()) b.Fail(at, "not a JSON object");
        auto text = [&](const json* v, const char* what) {
            // A missing member and one of another type get the same error. The text goes back to
            // bytes, the reverse of JsonString.
            if (!v || !v->is_string()) b.Fail(at, std::string("\"") + what + "\" is to be a text");
            return FromLatin1(v->get<std::string>());
        };
        // The first member found decides what the line is, in the order header, angles, raw, hex,
        // then type with fields; the lines below rely on that order, so hex wins over fields.
        if (const json* h = Member(j, "header")) {
            b.Header(text(h, "header"), at);
            continue;
        }
        const json* blockNo = Member(j, "block");
        std::optional<long long> number;
        if (blockNo) {
            if (!blockNo->is_number_integer()) b.Fail(at, "\"block\" is to be a whole number");
            number = blockNo->get<long long>();
        }
        if (const json* a = Member(j, "angles")) {
            if (!a->is_array() || a->size() != 3) b.Fail(at, "\"angles\" is to be a list of three numbers");
            TVec3 angles{};
            for (size_t k = 0; k < 3; ++k) {
                const json& v = (*a)[k];
                // A string is taken only in the bit form of AngleText; a decimal number in quotes
                // is refused.
                if (v.is_number()) angles[k] = float(v.get<double>());
                else if (!v.is_string() || !ParseBits(v.get<std::string>(), angles[k]))
                    b.Fail(at, "\"angles\" is to be a list of three numbers");
            }
            b.Block(angles, number);
            continue;
        }
        // A message: a block number of its own begins a new block.
        if (!b.Open() || (number && b.Number() && *b.Number() != *number)) b.Block(TVec3{}, number);
        std::vector<uint8_t> bytes;
        if (const json* r = Member(j, "raw")) {
            std::string why;
            if (ParseHex(text(r, "raw"), bytes, why)) b.Fail(at, "\"raw\": " + why);
            b.Raw(bytes, at);
            continue;
        }
        if (const json* h = Member(j, "hex")) {
            std::string why;
            if (ParseHex(text(h, "hex"), bytes, why)) b.Fail(at, "\"hex\": " + why);
            b.Hex(bytes, at);
            continue;
        }
        const json* type = Member(j, "type");
        int code = -2;
        if (type && type->is_number_integer()) {
            const long long c = type->get<long long>();
            code = c >= 0 && c < 256 ? int(c) : -2;
            // Entity updates get the same -1 as in CodeOfName, so EncodeGiven asks for their bytes
            // as hex. Numbers outside 0 to 255 stay -2, no type.
            if (code >= 128) code = -1;
        } else if (type && type->is_string()) {
            code = CodeOfName(type->get<std::string>());
        }
        if (code == -2)
            b.Fail(at, type ? "no message type is " + type->dump() : std::string("a message without \"type\""));
        if (Member(j, "fields_error")) b.Fail(at, "the message's fields stop at an error: give its bytes as \"hex\"");
        std::vector<TGivenRow> rows;
        if (const json* f = Member(j, "fields")) {
            if (!f->is_array()) b.Fail(at, "\"fields\" is to be a list");
            for (const json& r : *f) {
                if (!r.is_object()) b.Fail(at, "a field is an object of \"parameter\", \"type\" and \"value\"");
                TGivenRow g;
                g.Param = text(Member(r, "parameter"), "parameter");
                if (g.Param.empty()) continue;  // the empty row of Bad, Nop and Disconnect
                g.Type = text(Member(r, "type"), "type");
                g.Value = text(Member(r, "value"), "value");
                g.Line = n;
                rows.push_back(std::move(g));
            }
        }
        // Without a "fields" member rows is empty, and the message is built wholly from the
        // defaults of its type.
        b.Fields(code, rows, at);
    }
    return b.Finish({n + 1, 1});
}

}  // namespace

TBuildResult BuildDemo(std::istream& in, const std::string& name, TDemoSink& out) {
    // Comments and blank lines may come first in either form.
    const int first = in.peek();
    // Refused before a builder exists, so the sink is not touched.
    if (first == std::char_traits<char>::eof()) throw EBuildError(name, 1, 1, "the input is empty");
    if (first == '{') return BuildJson(in, name, out);
    return BuildText(in, name, out);
}
