// The field codec: message bytes to field rows and back, in protocols 15,
// 666 and 999, against hand-made messages and the real demos.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>

#include "document/measure.h"
#include "document/numtext.h"
#include "editing/codec.h"
#include "platform/errors.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the left side by value, so a chain such as Bytes{6, 0} + U16(99) + Bytes{1} grows one
// buffer from left to right. In these tables Bytes{9, 0} would be the two bytes 9 and 0, while
// Bytes(9, 0) is nine zero bytes.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Low byte first. The cast to unsigned makes the shift well defined for negative values, and
// anything above 16 bits is dropped: -3 gives FD FF and 40000 gives 40 9C.
Bytes U16(int v) { return {uint8_t(v), uint8_t(unsigned(v) >> 8)}; }
// The 64-bit parameter lets one helper take both negative numbers such as -24 and the full
// unsigned range that F32 passes in. The value is then cut to 32 bits and written low byte first.
Bytes U32(int64_t v) {
    const uint32_t u = uint32_t(v);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
// Copies the bit pattern instead of converting the number, so 0.1f goes into the message as the
// exact four bytes a 32-bit real holds.
Bytes F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return U32(u);
}
// Appends the zero that ends a string in a message. A literal passed here is measured up to its
// first zero, so the text itself can't hold one.
Bytes Str(std::string_view s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}

// Version first, then flags. The flags are zero here because only the 999 cases vary their layout
// by them.
constexpr TProtocol kP15{15, 0};
constexpr TProtocol kP666{666, 0};
// The flags choose how angles and coordinates are stored. In the cases below 2 means short angles,
// 4 float angles, 8 24-bit coordinates, 16 float coordinates and 128 32-bit coordinates, so 130 is
// short angles with 32-bit coordinates and 20 is both float forms.
constexpr TProtocol P999(uint32_t flags) { return {999, flags}; }

// Lists with duplicate rows, an empty entity row and more than 255 sounds.
struct Lists {
    // Messages number models from 1, so model 3 is progs/ogre.mdl. Numbers 2 and 4 share a name,
    // and encoding that name gives 2.
    std::vector<std::string> models{"maps/e1m1.bsp", "progs/player.mdl", "progs/ogre.mdl", "progs/player.mdl"};
    // Sounds are numbered from 1 as well. Numbers 2 and 3 are both misc/talk.wav, so a message
    // holding 3 would come back holding 2; the round-trip cases use 2.
    std::vector<std::string> sounds{"weapons/r_exp3.wav", "misc/talk.wav", "misc/talk.wav", "ambience/wind2.wav"};
    // Entities are numbered from 0, unlike models and sounds: entity 1 is Ranger. The empty text
    // stands at 0 and 3 and progs/ogre.mdl at 2 and 4, which lets the encoding cases check that
    // the first match wins.
    std::vector<std::string> entities{"", "Ranger", "progs/ogre.mdl", "", "progs/ogre.mdl"};
    // Each added name carries its own one-based number, so the fifth is extra/5.wav and the last
    // extra/300.wav. That last number doesn't fit in a byte, which the wide sound form of protocol
    // 666 needs for its cases.
    Lists() {
        while (sounds.size() < 300) sounds.push_back("extra/" + std::to_string(sounds.size() + 1) + ".wav");
    }
    // The order is models, sounds, entities. All three are lists of strings, so a swapped pair
    // would still compile and only show up as wrong names.
    TCodecLists Get() const { return {models, sounds, entities}; }
};

// Lets a case spell its table as a braced list. Rows({{}}) is a table with one blank row, which is
// what a message without fields decodes to, and is not an empty table.
TFieldTable Rows(std::initializer_list<TFieldRow> rows) { return rows; }

// The value column only, for encoding.
TFieldTable Values(std::initializer_list<const char*> values) {
    // The encoder works from the values by position, so the parameter and type texts can stay
    // empty here. The order of the values must therefore match the order of the decoded rows.
    TFieldTable t;
    for (const char* v : values) t.push_back({"", "", v});
    return t;
}

// The single row shown for a message whose fields can't be edited. Tests pair it with
// IsEditableType and don't try to encode such a message.
const TFieldRow kNotEditable{"Not editable", "", ""};

}  // namespace

// GoogleTest finds PrintTo through the namespace of its argument type, so it stands outside the
// unnamed namespace. Without it a failed table comparison would not print the rows in this
// readable form.
void PrintTo(const TFieldRow& r, std::ostream* os) {
    *os << '{' << r.Parameter << '|' << r.Type << '|' << r.Value << '}';
}

// Every case is decoded to the rows given and, unless marked, encodes back
// to its own bytes.
TEST(CodecDecode, RowsAndRoundTrip) {
    const Lists lists;
    // In the sound cases the word 99 is 12 * 8 + 3, meaning entity 12 on channel 3. Plain
    // coordinates count eighths, so 8, -16 and 24 read as 1, -2 and 3. Mask bit 1 announces a
    // volume byte and bit 2 an attenuation byte; where they are absent the rows show 255 and 64.
    struct Case {
        const char* what;
        // The same field changes scale with the protocol. A byte angle of 64 is 64 * 360 / 256 =
        // 90, and a short angle of 16384 is 90 too. A 32-bit coordinate counts sixteenths, so -24
        // is -1.5. A 24-bit one is a signed word plus a byte over 255, so -3 and 100 read as
        // -2.6078431372549.
        TProtocol proto;
        // The whole message, starting with its type byte, which the loop reads back as bytes[0].
        Bytes bytes;
        // The texts are compared exactly, including blanks. Most lists of three numbers end in a
        // blank, but the origin of spawnstaticsound doesn't. Its volume and attenuation are
        // scaled, too: 200 / 255 gives 0.784313725490196 and 32 / 64 gives 0.5.
        TFieldTable rows;
        // False where different bytes decode to the same rows. A 24-bit coordinate of 0 with
        // fraction 255 reads as 1, for example, and is written back as 1 with fraction 0.
        bool roundTrips = true;
    } cases[] = {
        {"bad", kP15, {0}, Rows({{}})},
        {"nop", kP15, {1}, Rows({{}})},
        {"disconnect", kP666, {2}, Rows({{}})},
        {"updatestat", kP15, Bytes{3, 11} + U32(-3), Rows({{"Key", "Byte", "11"}, {"Value", "Long", "-3"}})},
        {"version", kP15, Bytes{4} + U32(15), Rows({{"Version", "Long", "15"}})},
        {"setview", kP15, Bytes{5} + U16(1), Rows({{"Entity", "Entity", "Ranger"}})},
        {"sound, mask 0: the channel word right after the mask", kP15,
         Bytes{6, 0} + U16(99) + Bytes{1} + U16(8) + U16(-16) + U16(24),
         Rows({{"Volume", "Byte", "255"},
               {"Attenuation", "Byte", "64"},
               {"Channel", "Byte", "3"},
               {"Entity", "Byte", "12"},
               {"Sound", "Sound", "weapons/r_exp3.wav"},
               {"Origin", "Coord", "1 -2 3 "}})},
        {"sound, mask 3: both bytes stored", kP15,
         Bytes{6, 3, 128, 32} + U16(99) + Bytes{4} + U16(-100) + U16(8192) + U16(0),
         Rows({{"Volume", "Byte", "128"},
               {"Attenuation", "Byte", "32"},
               {"Channel", "Byte", "3"},
               {"Entity", "Byte", "12"},
               {"Sound", "Sound", "ambience/wind2.wav"},
               {"Origin", "Coord", "-12.5 1024 0 "}})},
        {"time 0.1", kP15, Bytes{7} + F32(0.1f), Rows({{"Time stamp", "Float", "0.100000001490116"}})},
        {"print with a line feed", kP15, Bytes{8} + Str("hi\n"), Rows({{"Text", "String", "hi\\n"}})},
        {"print holding a backslash-n", kP15, Bytes{8} + Str("a\\nb"), Rows({{"Text", "String", "a\\nb"}}), false},
        {"stufftext", kP15, Bytes{9} + Str("bf\n"), Rows({{"Text", "String", "bf\\n"}})},
        {"setangle: the first angle only, unscaled", kP15, {10, 7, 8, 9}, Rows({{"Angle", "Byte", "7"}})},
        {"lightstyle", kP15, Bytes{12, 3} + Str("m\r"),
         Rows({{"Style", "Byte", "3"}, {"Stylestring", "String", "m\\r"}})},
        {"updatename", kP15, Bytes{13, 0} + Str("Ra"), Rows({{"Player", "Byte", "0"}, {"Name", "String", "Ra"}})},
        {"updatefrags 40000 reads signed", kP15, Bytes{14, 0} + U16(40000),
         Rows({{"Player", "Byte", "0"}, {"Frags", "Short", "-25536"}})},
        {"stopsound", kP15, Bytes{16} + U16(-1), Rows({{"Sound number (?)", "Short", "-1"}})},
        {"updatecolors",
         kP15,
         {17, 1, 0x4B},
         Rows({{"Player", "Byte", "1"}, {"Shirtcolor", "Byte", "4"}, {"Pantcolor", "Byte", "11"}})},
        {"spawnbaseline", kP15,
         Bytes{22} + U16(2) + Bytes{3, 1, 0, 2} + U16(8) + Bytes{64} + U16(-4) + Bytes{255} + U16(0) + Bytes{0},
         Rows({{"Entity", "Entity", "progs/ogre.mdl"},
               {"Model", "Model", "progs/ogre.mdl"},
               {"Frame", "Byte", "1"},
               {"Colormap", "Byte", "0"},
               {"Skin", "Byte", "2"},
               {"Origin", "Coord", "1 -0.5 0 "},
               {"Angle", "Angle", "90 358.59375 0 "}})},
        {"spawnstaticsound: scaled volume, origin without the final blank", kP15,
         Bytes{29} + U16(8) + U16(16) + U16(24) + Bytes{4, 200, 32},
         Rows({{"Origin", "Coord", "1 2 3"},
               {"Soundnum", "Sound", "ambience/wind2.wav"},
               {"Volume", "Byte", "0.784313725490196"},
               {"Attenuation", "Byte", "0.5"}})},
        {"cdtrack", kP15, {32, 2, 3}, Rows({{"From track", "Byte", "2"}, {"To track", "Byte", "3"}})},
        {"clientdata", kP15, Bytes{15} + U16(0) + Bytes(12, 0), Rows({kNotEditable})},
        {"tempentity", kP15, Bytes{23, 3} + U16(0) + U16(0) + U16(0), Rows({kNotEditable})},
        {"finale", kP15, Bytes{31} + Str("end"), Rows({kNotEditable})},
        {"cutscene", kP666, Bytes{34} + Str("x"), Rows({kNotEditable})},
        {"entity update", kP15, {0x80, 1}, Rows({kNotEditable})},
        {"entity update, 666", kP666, {0x80, 1}, Rows({kNotEditable})},
        {"fog, 666", kP666, Bytes{41, 1, 2, 3, 4} + U16(5), Rows({kNotEditable})},
        {"spawnbaseline2, 666", kP666, Bytes{42} + U16(1) + Bytes{0, 1, 0, 0, 0} + Bytes(9, 0), Rows({kNotEditable})},
        {"bf, 999", P999(0), {40}, Rows({kNotEditable})},

        {"sound, 666: wide entity and wide sound", kP666,
         Bytes{6, 24} + U16(9000) + Bytes{5} + U16(300) + U16(8) + U16(0) + U16(0),
         Rows({{"Volume", "Byte", "255"},
               {"Attenuation", "Byte", "64"},
               {"Channel", "Byte", "5"},
               {"Entity", "Byte", "9000"},
               {"Sound", "Sound", "extra/300.wav"},
               {"Origin", "Coord", "1 0 0 "}})},
        {"sound, 666: wide forms kept for small numbers", kP666,
         Bytes{6, 26, 10} + U16(12) + Bytes{3} + U16(2) + U16(8) + U16(0) + U16(0),
         Rows({{"Volume", "Byte", "255"},
               {"Attenuation", "Byte", "10"},
               {"Channel", "Byte", "3"},
               {"Entity", "Byte", "12"},
               {"Sound", "Sound", "misc/talk.wav"},
               {"Origin", "Coord", "1 0 0 "}})},
        {"sound, 15: the wide bits mean nothing", kP15, Bytes{6, 24} + U16(99) + Bytes{2} + U16(8) + U16(0) + U16(0),
         Rows({{"Volume", "Byte", "255"},
               {"Attenuation", "Byte", "64"},
               {"Channel", "Byte", "3"},
               {"Entity", "Byte", "12"},
               {"Sound", "Sound", "misc/talk.wav"},
               {"Origin", "Coord", "1 0 0 "}}),
         false},
        {"spawnbaseline, 999 short angles and 32-bit coordinates", P999(130),
         Bytes{22} + U16(1) + Bytes{2, 0, 0, 0} + U32(-24) + U16(16384) + U32(1) + U16(65535) + U32(0) + U16(0),
         Rows({{"Entity", "Entity", "Ranger"},
               {"Model", "Model", "progs/player.mdl"},
               {"Frame", "Byte", "0"},
               {"Colormap", "Byte", "0"},
               {"Skin", "Byte", "0"},
               {"Origin", "Coord", "-1.5 0.0625 0 "},
               {"Angle", "Angle", "90 359.994506835938 0 "}})},
        {"setangle, 999 short angles", P999(2), Bytes{10} + U16(32768) + U16(1) + U16(2),
         Rows({{"Angle", "Short", "-32768"}})},
        {"setangle, 999 float angles", P999(4), Bytes{10} + F32(45.5f) + F32(1) + F32(2),
         Rows({{"Angle", "Float", "45.5"}})},
        {"spawnbaseline, 999 float angles and float coordinates", P999(20),
         Bytes{22} + U16(1) + Bytes{2, 0, 0, 0} + F32(0.1f) + F32(-90) + F32(-2.5f) + F32(45.5f) + F32(1e6f) + F32(0),
         Rows({{"Entity", "Entity", "Ranger"},
               {"Model", "Model", "progs/player.mdl"},
               {"Frame", "Byte", "0"},
               {"Colormap", "Byte", "0"},
               {"Skin", "Byte", "0"},
               {"Origin", "Coord", "0.100000001490116 -2.5 1000000 "},
               {"Angle", "Angle", "-90 45.5 0 "}})},
        {"spawnstaticsound, 999 24-bit coordinates", P999(8),
         Bytes{29} + U16(-3) + Bytes{100} + U16(2) + Bytes{0} + U16(-1) + Bytes{254} + Bytes{1, 255, 64},
         Rows({{"Origin", "Coord", "-2.6078431372549 2 -0.00392156862745098"},
               {"Soundnum", "Sound", "weapons/r_exp3.wav"},
               {"Volume", "Byte", "1"},
               {"Attenuation", "Byte", "1"}})},
        {"sound, 999 24-bit coordinates: a fraction of 255 reads as the next unit", P999(8),
         Bytes{6, 0} + U16(99) + Bytes{1} + U16(0) + Bytes{255} + U16(0) + Bytes{0} + U16(0) + Bytes{0},
         Rows({{"Volume", "Byte", "255"},
               {"Attenuation", "Byte", "64"},
               {"Channel", "Byte", "3"},
               {"Entity", "Byte", "12"},
               {"Sound", "Sound", "weapons/r_exp3.wav"},
               {"Origin", "Coord", "1 0 0 "}}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The decoded rows, not the expected ones, go into the encoder below, so the round trip
        // tests the codec against its own output.
        const TFieldTable rows = DecodeMsg(c.proto, c.bytes.data(), c.bytes.size(), lists.Get());
        EXPECT_EQ(rows, c.rows);
        // Types that can't be edited stop here, after their single row has been checked.
        if (!IsEditableType(c.proto, c.bytes[0])) continue;
        // The original bytes go in as the old message, because the rows don't hold everything. The
        // two angles that setangle hides and the wide sound forms of protocol 666 used for small
        // numbers can only be taken from there.
        const TEncoded e = EncodeMsg(c.proto, c.bytes[0], rows, lists.Get(), c.bytes.data(), c.bytes.size());
        // Cases marked false must really differ. If the codec began to reproduce their bytes, the
        // mark would be out of date and this would fail.
        if (c.roundTrips) EXPECT_EQ(e.Data, c.bytes);
        else EXPECT_NE(e.Data, c.bytes);
        // the rebuilt message always shows the same rows
        EXPECT_EQ(DecodeMsg(c.proto, e.Data.data(), e.Data.size(), lists.Get()), rows);
    }
}

TEST(CodecDecode, MissingListRowsRaiseTheListError) {
    const Lists lists;
    struct Case {
        const char* what;
        TProtocol proto;
        Bytes bytes;
        // The number in the text is the zero-based list index, not the number in the message.
        // Sound 0 becomes -1, sound 400 becomes 399 and model 9 becomes 8, while entities are used
        // as they stand, so 5 stays 5.
        const char* error;
        // The rows finished before the name lookup fails. A sound has volume, attenuation, channel
        // and entity done, which makes 4; a static sound has its origin and a baseline its entity,
        // which makes 1; setview fails on its only row, which makes 0.
        size_t rowsBefore;
    } cases[] = {
        {"sound number 0", kP15, Bytes{6, 0} + U16(99) + Bytes{0} + U16(0) + U16(0) + U16(0),
         "List index out of bounds (-1)", 4},
        {"wide sound number beyond the list", kP666, Bytes{6, 16} + U16(99) + U16(400) + U16(0) + U16(0) + U16(0),
         "List index out of bounds (399)", 4},
        {"static sound number 0", kP15, Bytes{29} + U16(0) + U16(0) + U16(0) + Bytes{0, 1, 1},
         "List index out of bounds (-1)", 1},
        {"model beyond the list", kP15, Bytes{22} + U16(1) + Bytes{9, 0, 0, 0} + Bytes(9, 0),
         "List index out of bounds (8)", 1},
        {"entity beyond the list", kP15, Bytes{5} + U16(5), "List index out of bounds (5)", 0},
        {"negative entity", kP15, Bytes{5} + U16(-1), "List index out of bounds (-1)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFieldTable rows;
        try {
            // This form fills a table owned by the caller, so the rows made before the exception
            // can still be counted. A table returned by value would be lost with the throw.
            DecodeMsgInto(c.proto, c.bytes.data(), c.bytes.size(), lists.Get(), rows);
            // Reached only when nothing was thrown. It records a failure without leaving the test,
            // so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        // Placed after the catch so that the partial table is checked once the error has passed.
        EXPECT_EQ(rows.size(), c.rowsBefore);
    }
}

TEST(CodecDecode, HeaderTable) {
    // The blank at the end of "Long " is part of the expected text. The camera values are 32-bit
    // reals shown with 15 significant digits, which is why 0.1f appears as 0.100000001490116 and
    // 90 stays short.
    EXPECT_EQ(DecodeHeader(345, {0.1f, 90.0f, -1.5f}), Rows({{"Block size", "Long ", "345"},
                                                             {"Camera X", "Angle", "0.100000001490116"},
                                                             {"Camera Y", "Angle", "90"},
                                                             {"Camera Z", "Angle", "-1.5"}}));
}

TEST(CodecEncode, BytesAndCaptions) {
    const Lists lists;
    // The origin 1 -2 3 in eighths, shared by the cases with plain 16-bit coordinates.
    const Bytes origin8 = U16(8) + U16(-16) + U16(24);
    struct Case {
        const char* what;
        TProtocol proto;
        // Passed separately because the encoder can't learn the type from the values; it becomes
        // the first byte of the message.
        int type;
        // Numbers are cut to the width of their field after any comparison with a default. A sound
        // volume of 511 isn't 255, so its mask bit is set and the low byte 255 is stored.
        // Attenuation 320 likewise stores 64. In updatecolors 16 * 16 + 3 = 259 leaves 3.
        TFieldTable values;
        // Unknown names differ by kind: a sound stores 255, a model 0 and an entity -1. Byte
        // angles are scaled by 256 / 360 and wrap, so -90 gives -64, stored as 192, and 360 gives
        // 256, stored as 0. In protocol 15 entity 9000 on channel 5 makes 72005, which wraps to
        // 6469.
        Bytes bytes;
        // The caption is built from the values as typed, not from the bytes. "$10" is stored as 16
        // but stays "$10" in the caption, an unknown name is still shown, and a backslash-n isn't
        // turned into a line feed.
        const char* caption;
    } cases[] = {
        {"bad", kP15, 0, Values({""}), {0}, "bad!!"},
        {"nop", kP15, 1, Values({""}), {1}, "NOP"},
        {"disconnect", kP15, 2, Values({""}), {2}, "disconnect"},
        {"updatestat: values cut to their width", kP15, 3, Values({"256", "-1"}), Bytes{3, 0} + U32(-1), "updatestat "},
        {"version", kP15, 4, Values({"$10"}), Bytes{4} + U32(16), "version $10"},
        {"setview: first row of a repeated text", kP15, 5, Values({"progs/ogre.mdl"}), Bytes{5} + U16(2),
         "setview progs/ogre.mdl"},
        {"setview: an empty text is the first empty row", kP15, 5, Values({""}), Bytes{5} + U16(0), "setview "},
        {"setview: unknown text", kP15, 5, Values({"nobody"}), Bytes{5} + U16(-1), "setview nobody"},
        {"sound: 255 and 64 leave their bytes out; channel 3 entity 12; 1.06 -> 8", kP15, 6,
         Values({"255", "64", "3", "12", "weapons/r_exp3.wav", "1.06 -2 3 "}),
         Bytes{6, 0} + U16(99) + Bytes{1} + origin8, "sound weapons/r_exp3.wav"},
        {"sound: volume 128", kP15, 6, Values({"128", "64", "3", "12", "weapons/r_exp3.wav", "1 -2 3 "}),
         Bytes{6, 1, 128} + U16(99) + Bytes{1} + origin8, "sound weapons/r_exp3.wav"},
        {"sound: volume 511 counts as present and stores 255", kP15, 6,
         Values({"511", "64", "3", "12", "weapons/r_exp3.wav", "1 -2 3 "}),
         Bytes{6, 1, 255} + U16(99) + Bytes{1} + origin8, "sound weapons/r_exp3.wav"},
        {"sound: volume -1 and attenuation 320 both present", kP15, 6,
         Values({"-1", "320", "3", "12", "weapons/r_exp3.wav", "1 -2 3 "}),
         Bytes{6, 3, 255, 64} + U16(99) + Bytes{1} + origin8, "sound weapons/r_exp3.wav"},
        {"sound: an unknown name stores 255", kP15, 6, Values({"255", "64", "0", "1", "nothing.wav", "0 0 0 "}),
         Bytes{6, 0} + U16(8) + Bytes{255} + U16(0) + U16(0) + U16(0), "sound nothing.wav"},
        {"sound: repeated name resolves to the first row", kP15, 6,
         Values({"255", "64", "0", "1", "misc/talk.wav", "0 0 0 "}),
         Bytes{6, 0} + U16(8) + Bytes{2} + U16(0) + U16(0) + U16(0), "sound misc/talk.wav"},
        {"sound: halves round to even (0.0625 -> 0, 0.1875 -> 2, -0.0625 -> 0)", kP15, 6,
         Values({"255", "64", "0", "0", "weapons/r_exp3.wav", "0.0625 0.1875 -0.0625 "}),
         Bytes{6, 0} + U16(0) + Bytes{1} + U16(0) + U16(2) + U16(0), "sound weapons/r_exp3.wav"},
        {"sound, 15: an entity above 8191 wraps in the word", kP15, 6,
         Values({"255", "64", "5", "9000", "weapons/r_exp3.wav", "0 0 0 "}),
         Bytes{6, 0} + U16((9000 * 8 + 5) & 0xFFFF) + Bytes{1} + U16(0) + U16(0) + U16(0), "sound weapons/r_exp3.wav"},
        {"sound, 666: an entity above 8191 takes the wide form", kP666, 6,
         Values({"255", "64", "5", "9000", "weapons/r_exp3.wav", "0 0 0 "}),
         Bytes{6, 8} + U16(9000) + Bytes{5, 1} + U16(0) + U16(0) + U16(0), "sound weapons/r_exp3.wav"},
        {"sound, 666: a channel above 7 takes the wide form", kP666, 6,
         Values({"255", "64", "9", "12", "weapons/r_exp3.wav", "0 0 0 "}),
         Bytes{6, 8} + U16(12) + Bytes{9, 1} + U16(0) + U16(0) + U16(0), "sound weapons/r_exp3.wav"},
        {"sound, 666: a sound above 255 takes the wide form", kP666, 6,
         Values({"128", "64", "3", "12", "extra/300.wav", "0 0 0 "}),
         Bytes{6, 17, 128} + U16(99) + U16(300) + U16(0) + U16(0) + U16(0), "sound extra/300.wav"},
        {"time", kP15, 7, Values({"0.1"}), Bytes{7} + F32(0.1f), "time 0.1"},
        {"print: backslash-n becomes a line feed, the caption keeps it", kP15, 8, Values({"Hi\\nthere"}),
         Bytes{8} + Str("Hi\nthere"), "print Hi\\nthere"},
        {"stufftext: backslash-r", kP15, 9, Values({"a\\r\\nb\\x"}), Bytes{9} + Str("a\r\nb\\x"),
         "stufftext a\\r\\nb\\x"},
        {"setangle without the old message", kP15, 10, Values({"7"}), {10, 7, 0, 0}, "setangle"},
        {"setangle, 999 short angles", P999(2), 10, Values({"-1"}), Bytes{10} + U16(-1) + U16(0) + U16(0), "setangle"},
        {"setangle, 999 float angles", P999(4), 10, Values({"45.5"}), Bytes{10} + F32(45.5f) + F32(0) + F32(0),
         "setangle"},
        {"lightstyle", kP15, 12, Values({"3", "abc"}), Bytes{12, 3} + Str("abc"), "lightstyle"},
        {"updatename", kP15, 13, Values({"1", "Ran\\nger"}), Bytes{13, 1} + Str("Ran\nger"),
         "updatename \"Ran\\nger\""},
        {"updatefrags 40000", kP15, 14, Values({"2", "40000"}), Bytes{14, 2} + U16(40000), "updatefrags"},
        {"stopsound", kP15, 16, Values({"70000"}), Bytes{16} + U16(70000 & 0xFFFF), "stopsound"},
        {"updatecolors: the shirt nibble overflows", kP15, 17, Values({"1", "16", "3"}), {17, 1, 3}, "updatecolors"},
        {"spawnbaseline: 90 180 -90 -> 64 128 192; repeated names resolve to the first rows", kP15, 22,
         Values({"progs/ogre.mdl", "progs/player.mdl", "1", "2", "3", "1 -2 3 ", "90 180 -90 "}),
         Bytes{22} + U16(2) + Bytes{2, 1, 2, 3} + U16(8) + Bytes{64} + U16(-16) + Bytes{128} + U16(24) + Bytes{192},
         "spawnbaseline progs/player.mdl"},
        {"spawnbaseline: unknown names, 360 stores 0", kP15, 22,
         Values({"nobody", "nothing.mdl", "256", "0", "0", "0 0 0 ", "360 0 1.40625 "}),
         Bytes{22} + U16(-1) + Bytes{0, 0, 0, 0} + U16(0) + Bytes{0} + U16(0) + Bytes{0} + U16(0) + Bytes{1},
         "spawnbaseline nothing.mdl"},
        {"spawnbaseline: half steps follow 256/360 at extended precision (15.5 -> 15, -255.5 -> -255)", kP15, 22,
         Values({"Ranger", "progs/ogre.mdl", "0", "0", "0", "0 0 0 ", "21.796875 -359.296875 0 "}),
         Bytes{22} + U16(1) + Bytes{3, 0, 0, 0} + U16(0) + Bytes{15} + U16(0) + Bytes{1} + U16(0) + Bytes{0},
         "spawnbaseline progs/ogre.mdl"},
        {"spawnbaseline, 999 short angles and 32-bit coordinates", P999(130), 22,
         Values({"Ranger", "progs/ogre.mdl", "0", "0", "0", "1.5 -0.03125 0 ", "90 180 -90 "}),
         Bytes{22} + U16(1) + Bytes{3, 0, 0, 0} + U32(24) + U16(16384) + U32(0) + U16(32768) + U32(0) + U16(49152),
         "spawnbaseline progs/ogre.mdl"},
        {"spawnbaseline, 999 float angles and float coordinates", P999(20), 22,
         Values({"Ranger", "progs/ogre.mdl", "0", "0", "0", "0.1 -2.5 1000000 ", "-90 45.5 0 "}),
         Bytes{22} + U16(1) + Bytes{3, 0, 0, 0} + F32(0.1f) + F32(-90) + F32(-2.5f) + F32(45.5f) + F32(1e6f) + F32(0),
         "spawnbaseline progs/ogre.mdl"},
        {"spawnstaticsound: volume 1 -> 255, attenuation 0.5 -> 32", kP15, 29,
         Values({"1 -2 3", "ambience/wind2.wav", "1", "0.5"}), Bytes{29} + origin8 + Bytes{4, 255, 32},
         "spawnstaticsound ambience/wind2.wav"},
        {"spawnstaticsound, 999 24-bit coordinates", P999(8), 29,
         Values({"-2.6078431372549 2 -0.5", "nothing.wav", "0", "0"}),
         Bytes{29} + U16(-3) + Bytes{100} + U16(2) + Bytes{0} + U16(-1) + Bytes{127} + Bytes{255, 0, 0},
         "spawnstaticsound nothing.wav"},
        {"cdtrack", kP15, 32, Values({"2", "3"}), {32, 2, 3}, "cdtrack 2 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No old message is given here, so the encoder chooses each form itself: the hidden angles
        // of setangle become zero, and protocol 666 takes a wide form only when a number needs it.
        const TEncoded e = EncodeMsg(c.proto, c.type, c.values, lists.Get());
        EXPECT_EQ(e.Data, c.bytes);
        EXPECT_EQ(e.Caption, c.caption);
    }
}

TEST(CodecEncode, SoundVolumeByteComesAndGoes) {
    const Lists lists;
    // Sound number 2 is the first row of its repeated name, so the name resolves to the same
    // number and the final comparison with these bytes can hold.
    const Bytes plain = Bytes{6, 0} + U16(99) + Bytes{2} + U16(8) + U16(-16) + U16(24);
    TFieldTable rows = DecodeMsg(kP15, plain.data(), plain.size(), lists.Get());
    // Fatal checks, because the lines below index the first row and build on its value being the
    // default.
    ASSERT_EQ(rows.size(), 6u);
    ASSERT_EQ(rows[0].Value, "255");

    rows[0].Value = "128";
    // Changing the volume away from 255 must set the mask bit and insert a byte, although the old
    // message passed in has neither.
    const TEncoded louder = EncodeMsg(kP15, 6, rows, lists.Get(), plain.data(), plain.size());
    // Fatal, because the fixed positions and the range comparison below rely on exactly one added
    // byte.
    ASSERT_EQ(louder.Data.size(), plain.size() + 1);
    EXPECT_EQ(louder.Data[1], 1);    // mask bit 1
    EXPECT_EQ(louder.Data[2], 128);  // right after the mask
    // Everything after the inserted byte must be unchanged. The new message is compared from its
    // fourth byte, after type, mask and volume, with the old one from its third, after type and
    // mask.
    EXPECT_TRUE(std::equal(louder.Data.begin() + 3, louder.Data.end(), plain.begin() + 2));

    rows = DecodeMsg(kP15, louder.Data.data(), louder.Data.size(), lists.Get());
    EXPECT_EQ(rows[0].Value, "128");
    rows[0].Value = "255";
    // The old message passed here has the volume bit set, yet the byte disappears again. The bit
    // follows the value alone, unlike the wide bits of protocol 666, which are kept from the old
    // message.
    EXPECT_EQ(EncodeMsg(kP15, 6, rows, lists.Get(), louder.Data.data(), louder.Data.size()).Data, plain);
}

// Only the first angle has a row, so the other two must come from the old message: 10 1 2 3 with
// the new value 200 becomes 10 200 2 3. Short angles need 7 bytes, so an old message of 4 bytes
// doesn't fit that layout and the hidden angles become zero.
TEST(CodecEncode, SetangleKeepsTheAnglesItDoesNotShow) {
    const Lists lists;
    struct Case {
        TProtocol proto;
        Bytes old;
        const char* value;
        Bytes bytes;
    } cases[] = {
        {kP15, {10, 1, 2, 3}, "200", {10, 200, 2, 3}},
        {P999(2), Bytes{10} + U16(1) + U16(2) + U16(3), "7", Bytes{10} + U16(7) + U16(2) + U16(3)},
        // an old message of another layout gives nothing to keep
        {P999(2), {10, 1, 2, 3}, "7", Bytes{10} + U16(7) + U16(0) + U16(0)},
    };
    for (const Case& c : cases) {
        // The value in the failure text tells which case failed, as these cases have no
        // description.
        const TEncoded e = EncodeMsg(c.proto, 10, Values({c.value}), lists.Get(), c.old.data(), c.old.size());
        EXPECT_EQ(e.Data, c.bytes) << c.value;
    }
}

TEST(CodecEncode, ConversionErrors) {
    const Lists lists;
    // The separator is shared state that outlives a single test, so it is set here instead of
    // relying on what ran before. With a point in force, "1,5" has to be refused.
    SetDecimalSeparator('.');
    struct Case {
        const char* what;
        int type;
        // A list of three numbers takes the text before each blank as one item. "1 2 3" without a
        // last blank therefore leaves the third item empty, and two blanks in a row do the same in
        // the middle; the error then quotes ''. A row that is missing altogether also reads as
        // empty text.
        TFieldTable values;
        // Rows are converted in order, so when both "loud" and "soft" are wrong the message names
        // "loud". Limits apply after scaling: 1E10 is a valid number, but its scaled value doesn't
        // fit in 32 bits.
        const char* error;
    } cases[] = {
        {"comma where the separator is a point", 7, Values({"1,5"}), "'1,5' is not a valid floating point value"},
        {"integer", 3, Values({"1", "x1"}), "'x1' is not a valid integer value"},
        {"real in an integer field", 14, Values({"1", "2.5"}), "'2.5' is not a valid integer value"},
        {"first failing row wins", 6, Values({"loud", "soft", "3", "12", "misc/talk.wav", "a b c "}),
         "'loud' is not a valid integer value"},
        {"list without its final blank", 6, Values({"255", "64", "3", "12", "misc/talk.wav", "1 2 3"}),
         "'' is not a valid floating point value"},
        {"list with two blanks in a row", 22, Values({"Ranger", "progs/ogre.mdl", "0", "0", "0", "1  2 3 ", "0 0 0 "}),
         "'' is not a valid floating point value"},
        {"list item", 22, Values({"Ranger", "progs/ogre.mdl", "0", "0", "0", "1 2 3 ", "0 east 0 "}),
         "'east' is not a valid floating point value"},
        {"rounded coordinate beyond 32 bits", 22,
         Values({"Ranger", "progs/ogre.mdl", "0", "0", "0", "1E10 0 0 ", "0 0 0 "}),
         "Invalid floating point operation"},
        {"scaled volume beyond 32 bits", 29, Values({"0 0 0", "misc/talk.wav", "1E10", "1"}),
         "Invalid floating point operation"},
        {"time too large for a 32-bit real", 7, Values({"1E39"}), "Floating point overflow"},
        {"missing row", 32, Values({"2"}), "'' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            EncodeMsg(kP15, c.type, c.values, lists.Get());
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // Type 15 can be decoded to its single row but not encoded. Asking for it is reported as a
    // wrong argument, not as a conversion error.
    EXPECT_THROW(EncodeMsg(kP15, 15, Values({""}), lists.Get()), std::invalid_argument);
}

TEST(CodecEncode, LocaleSeparator) {
    const Lists lists;
    // Affects both directions: the decoder writes numbers with a comma, and the encoder has to
    // read the same texts back.
    SetDecimalSeparator(',');
    // The first coordinate is 12 eighths, or 1.5, and the volume is 200 / 255. Both give a
    // fraction, so the separator really appears in the rows.
    const Bytes msg = Bytes{29} + U16(12) + U16(0) + U16(0) + Bytes{1, 200, 32};
    const TFieldTable rows = DecodeMsg(kP15, msg.data(), msg.size(), lists.Get());
    EXPECT_EQ(rows[0].Value, "1,5 0 0");
    EXPECT_EQ(rows[2].Value, "0,784313725490196");
    // Encoded without the old message, so the bytes can only come from the texts with commas.
    EXPECT_EQ(EncodeMsg(kP15, 29, rows, lists.Get()).Data, msg);
    // Puts the point back for the tests that follow. The checks above are EXPECT, not ASSERT, so a
    // failed comparison doesn't return before this line.
    SetDecimalSeparator('.');
}

TEST(CodecText, EscapesAndRounding) {
    struct Escape {
        // Real strings, not pointers, because one input holds a zero byte and needs its explicit
        // length of 7. The shown text ends at that zero.
        std::string stored, shown;
    } escapes[] = {
        {"plain", "plain"},
        {"a\nb\rc", "a\\nb\\rc"},
        {"back\\slash", "back\\slash"},
        {std::string("cut\0off", 7), "cut"},
    };
    // A backslash isn't doubled when shown, so a line feed and a stored backslash followed by n
    // look alike. That is why such a message can't be relied on to keep its bytes.
    for (const auto& e : escapes) EXPECT_EQ(EscapeNewlines(e.stored), e.shown) << e.shown;

    struct Unescape {
        const char* shown;
        const char* stored;
    } unescapes[] = {
        {"a\\nb", "a\nb"},  {"\\r\\n", "\r\n"}, {"\\\\n", "\\\n"},  // the second backslash pairs with the n
        {"\\x\\", "\\x\\"},                                         // other escapes and a last backslash stay
        {"\\\nr", "\\\nr"},                                         // a line feed between backslash and r is no escape
    };
    // Each backslash is matched with the character right after it, and only n and r count.
    // Backslash, backslash, n becomes one backslash and a line feed, because the first backslash
    // has no n or r next to it.
    for (const auto& u : unescapes) EXPECT_EQ(UnescapeNewlines(u.shown), u.stored) << u.shown;

    struct Round {
        // Extended precision, as the scaling before rounding works with more digits than a double
        // holds on some platforms.
        long double x;
        long long n;
    } rounds[] = {{2.5L, 2},
                  {3.5L, 4},
                  {-2.5L, -2},
                  {-0.5L, 0},
                  {1.5L, 2},
                  {-1.5L, -2},
                  {0.4999L, 0},
                  {2.5001L, 3},
                  {-3.7L, -4},
                  {7, 7},
                  {-2147483648.0L, -2147483648LL}};
    // Exact halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while 2.5001 is past
    // the half and gives 3. The last entry is the lowest 32-bit value, which must still come
    // through.
    for (const auto& r : rounds) EXPECT_EQ(RoundHalfEven(r.x), r.n) << double(r.x);
}

// ---- the real demos ----------------------------------------------------------

namespace {

struct DemoMessage {
    // The protocol in force when the message was read. It is stored with each message because a
    // later server info can change it within one demo.
    TProtocol proto;
    // The block is counted from 0. The offset is the position in the whole file, not within the
    // block, so a reported failure can be looked up directly.
    size_t block, offset;
    Bytes bytes;
};

// A demo cut into messages, with the side lists as a loaded document holds them.
struct LoadedDemo {
    std::vector<DemoMessage> messages;
    std::vector<std::string> models, sounds, entities;
    std::vector<std::string> problems;  // messages that could not be measured
};

// Reads the file once from start to end, because later messages depend on earlier ones: server
// info sets the protocol and the name lists, and baselines fill the entity names from those lists.
// The result holds its own copies, so the file buffer can go when the function returns.
LoadedDemo Load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The parentheses around the first argument keep the line from being read as the declaration
    // of a function.
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadedDemo demo;
    size_t pos = 0;
    while (pos < file.size() && file[pos] != '\n') ++pos;
    // Steps over the line feed itself. In a file without one, pos ends up beyond the size and the
    // block loop doesn't start, which leaves the demo without messages.
    ++pos;  // the CD-track line
    // Declared outside the loops so that the protocol carries over from block to block until the
    // next server info replaces it.
    TProtocol proto;
    // A block starts with 16 bytes: a four-byte size and twelve more that aren't needed here.
    // Fewer than 16 bytes left ends the loop without a problem being recorded.
    for (size_t block = 0; pos + 16 <= file.size(); ++block) {
        int32_t size;
        // Copied instead of read through a pointer, because a block can start at any offset,
        // aligned or not.
        std::memcpy(&size, &file[pos], 4);
        const size_t start = pos + 16, end = start + size_t(size);
        // A negative size turns into a huge number in the sum above, so the sign is tested first
        // and end is not used in that case. Reading stops altogether, since the start of the next
        // block would be unknown.
        if (size < 0 || end > file.size()) {
            demo.problems.push_back("block " + std::to_string(block) + " runs past the end of the file");
            break;
        }
        for (size_t p = start; p < end;) {
            const TMeasure m = MeasureMsg(proto, &file[p], end - p);
            // Without a length the next message can't be found, so the rest of the block is given
            // up. The block's own size is still known, and the outer loop goes on with the next
            // block.
            if (m.Status != TMeasureStatus::Ok) {
                demo.problems.push_back("block " + std::to_string(block) + ", offset " + std::to_string(p) + ", code " +
                                        std::to_string(file[p]) + ": not measured");
                break;
            }
            const uint8_t* msg = &file[p];
            const int code = msg[0];
            if (code == 11) {
                TServerInfo info;
                if (ParseServerInfo(msg, m.Len, info)) {
                    // Set before the message is stored below, so the server info itself is already
                    // recorded with the protocol it announces.
                    proto = info.Protocol;
                    // Names are appended, not replaced. After a second server info the rows of the
                    // first one stay at the front and keep their numbers.
                    demo.models.insert(demo.models.end(), info.Models.begin(), info.Models.end());
                    demo.sounds.insert(demo.sounds.end(), info.Sounds.begin(), info.Sounds.end());
                }
            }
            TBaseline base;
            // Tested in this order so that base is read only after a successful parse, and a
            // negative entity is refused before the casts to size_t below.
            if ((code == 22 || code == 42) && ParseBaseline(proto, msg, m.Len, base) && base.Entity >= 0) {
                // Grows the list just far enough and never shrinks it. If the first baseline is
                // for entity 5, the list gets six rows, and rows 0 to 4 stay empty until something
                // fills them.
                if (demo.entities.size() < size_t(base.Entity) + 1) demo.entities.resize(size_t(base.Entity) + 1);
                // Model numbers start at 1, so 0 and numbers past the end have no name, and the
                // entity gets an empty text.
                const bool known = base.Model >= 1 && size_t(base.Model) <= demo.models.size();
                demo.entities[size_t(base.Entity)] = known ? demo.models[size_t(base.Model) - 1] : std::string();
            }
            if (code == 13 && m.Len >= 3) {
                // Player numbers start at 0 but their entities at 1, so player 0 belongs to row 1.
                const size_t row = size_t(msg[1]) + 1;
                // The player's name takes the place of the model name that a baseline put there. A
                // name for a row that doesn't exist yet is dropped and doesn't make the list grow.
                if (row < demo.entities.size()) demo.entities[row] = std::string(LeadingString(msg, m.Len, 1));
            }
            demo.messages.push_back({proto, block, p, Bytes(msg, msg + m.Len)});
            p += m.Len;
        }
        // Continues from the size in the block header, not from where the messages ended, so an
        // abandoned block doesn't shift the ones after it.
        pos = end;
    }
    return demo;
}

// A repeated name is the reason a number can change: the row shows the name only, and the encoder
// takes its first place in the list.
bool Repeated(const std::vector<std::string>& list, const std::string& name) {
    return std::count(list.begin(), list.end(), name) > 1;
}

// Whether a message may come back with other bytes, by the listed exceptions.
bool MayDiffer(const DemoMessage& m, const TFieldTable& rows, const TCodecLists& lists) {
    const Bytes& b = m.bytes;
    // A sound may store a volume of 255 or an attenuation of 64 explicitly, and the encoder leaves
    // those bytes out. The attenuation follows the volume if there is one, so it stands at index 3
    // for mask 3 and at index 2 for mask 2.
    if (b[0] == 6 && (((b[1] & 1) && b[2] == 255) || ((b[1] & 2) && b[2 + (b[1] & 1)] == 64))) return true;
    // Built with the length, so the search below goes on past zero bytes inside the message.
    const std::string_view raw(reinterpret_cast<const char*>(b.data()), b.size());
    // A backslash followed by n or r in the stored text is taken for an escape and becomes a
    // single control character, which makes the message shorter.
    if (raw.find("\\n") != raw.npos || raw.find("\\r") != raw.npos) return true;
    for (const TFieldRow& r : rows) {
        if (r.Type == "Sound" && Repeated(lists.Sounds, r.Value)) return true;
        if (r.Type == "Model" && Repeated(lists.Models, r.Value)) return true;
        if (r.Type == "Entity" && Repeated(lists.Entities, r.Value)) return true;
    }
    return false;
}

std::string Describe(const DemoMessage& m) {
    std::string s = "block " + std::to_string(m.block) + ", offset " + std::to_string(m.offset) + ", bytes";
    static const char* kHex = "0123456789abcdef";
    // The high half of the byte comes first, so 0x4B is written as 4b, with a blank before each
    // pair.
    for (uint8_t v : m.bytes) (s += ' ') += std::string{kHex[v >> 4], kHex[v & 15]};
    return s;
}

class CodecRealDemo : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(CodecRealDemo, UnchangedMessagesEncodeToTheirBytes) {
    // BRV_DEMO_DIR must be supplied by the build as a string literal; the parameter is a file name
    // within that directory.
    const std::filesystem::path path = std::filesystem::path(BRV_DEMO_DIR) / GetParam();
    // A missing demo skips its test instead of failing it, so the suite also runs where the demos
    // aren't installed.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no demo " << path;

    const LoadedDemo demo = Load(path);
    // A message that couldn't be measured is a failure in itself. The messages that were cut out
    // are still checked below.
    for (const std::string& p : demo.problems) ADD_FAILURE() << p;
    // Built after the whole demo has been read, so each message is decoded with the final names,
    // even if a name was set by a later message.
    const TCodecLists lists{demo.models, demo.sounds, demo.entities};

    size_t checked = 0, exceptions = 0, failures = 0;
    for (const DemoMessage& m : demo.messages) {
        if (!IsEditableType(m.proto, m.bytes[0])) continue;
        // Ends the loop after ten failures, so one mistake in the codec doesn't flood the output
        // with thousands of messages.
        if (failures >= 10) break;
        TFieldTable rows;
        try {
            rows = DecodeMsg(m.proto, m.bytes.data(), m.bytes.size(), lists);
        } catch (const EListError& e) {
            // The hand-made lists provoke this error on purpose, but in a real demo each number
            // must have its row. Without rows there is nothing to encode, so the loop moves on.
            ADD_FAILURE() << e.what() << " at " << Describe(m);
            ++failures;
            continue;
        }
        const TEncoded e = EncodeMsg(m.proto, m.bytes[0], rows, lists, m.bytes.data(), m.bytes.size());
        ++checked;
        // Checked before the bytes and without exceptions: an unchanged message may be written in
        // another form, but it must still show the same fields.
        if (DecodeMsg(m.proto, e.Data.data(), e.Data.size(), lists) != rows) {
            ADD_FAILURE() << "rows change at " << Describe(m);
            ++failures;
        } else if (e.Data != m.bytes) {
            // The reasons for a difference are looked for only once the bytes do differ, and the
            // original message is examined, not the new one.
            if (MayDiffer(m, rows, lists)) {
                ++exceptions;
            } else {
                ADD_FAILURE() << "bytes change at " << Describe(m);
                ++failures;
            }
        }
    }
    // Guards against a pass with nothing tested, for instance when the loader stops after a few
    // blocks.
    EXPECT_GT(checked, 200u);
    std::cout << GetParam() << ": " << checked << " messages encoded again, " << exceptions
              << " by the listed exceptions with other bytes\n";
}

INSTANTIATE_TEST_SUITE_P(Codec, CodecRealDemo,
                         ::testing::Values("e1m3.dem", "e1m4.dem", "e1m6.dem", "p666-swampy.dem",
                                           "p666-start-two-levels.dem", "p999-lqdm3-flags130.dem", "p999-e2m5.dem"),
                         [](const auto& test) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique within the suite. The extension is
                             // cut off at the first point and other characters are replaced, so
                             // p666-swampy.dem becomes p666_swampy.
                             std::string name = test.param;
                             name = name.substr(0, name.find('.'));
                             // Taken by reference to change the name in place. The cast to
                             // unsigned char is needed because isalnum is undefined for negative
                             // values other than EOF.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

namespace {

// The type table is what the codec shows: for each insertable type in each
// protocol, its default message decodes to the table's rows, whose kinds
// are those FieldKindAt gives the Edit Message window, and encodes back.
TEST(MsgTypeTable, RowsKindsAndDefaultsAgreeWithTheCodec) {
    const Lists lists;
    // One protocol for each way of storing an angle: bytes in 15 and 666, shorts and floats in
    // 999. The kind of a field can differ between them while its label stays the same.
    const TProtocol protos[] = {kP15, kP666, P999(kPrflShortAngle), P999(kPrflFloatAngle | kPrflFloatCoord)};
    int inserted = 0;
    for (int code = 0; code < 256; ++code) {
        const TMsgType* t = FindMsgType(code);
        // Codes without an entry and types without a default message can't be inserted, so they
        // are left out of the comparison and the count.
        if (!t || !t->Default) continue;
        ++inserted;
        // The default holds only what follows the type byte, so the code has to be put in front to
        // make a complete message.
        Bytes msg{uint8_t(code)};
        msg.insert(msg.end(), t->Default->begin(), t->Default->end());
        for (const TProtocol& proto : protos) {
            SCOPED_TRACE(std::string(t->Name) + " in " + std::to_string(proto.Version));
            // A fatal failure here ends the whole test, not just this protocol, since encoding a
            // type that isn't editable would throw further down.
            ASSERT_TRUE(IsEditableType(proto, code));
            const TFieldTable rows = DecodeMsg(proto, msg.data(), msg.size(), lists.Get());
            // Must hold before the loop, which uses the row number as an index into the table's
            // fields.
            ASSERT_EQ(rows.size(), t->FieldCount);
            for (size_t r = 0; r < rows.size(); ++r) {
                EXPECT_EQ(rows[r].Parameter, t->Fields[r].Label);
                EXPECT_EQ(rows[r].Type, FieldKindText(FieldKindAt(proto, code, r)));
            }
            // The first position after the last field must answer None, so a caller can ask for
            // fields in turn until there are no more.
            EXPECT_EQ(FieldKindAt(proto, code, rows.size()), TFieldKind::None);
            // Encoded once, as Insert does, the message is in the
            // protocol's own form and stays so.
            const TEncoded e = EncodeMsg(proto, code, rows, lists.Get(), msg.data(), msg.size());
            const TFieldTable again = DecodeMsg(proto, e.Data.data(), e.Data.size(), lists.Get());
            EXPECT_EQ(again, rows);
            // Encoding the codec's own output must change nothing more, otherwise a message would
            // drift each time it is opened and saved.
            EXPECT_EQ(EncodeMsg(proto, code, again, lists.Get(), e.Data.data(), e.Data.size()).Data, e.Data);
            // In protocol 15 the default is that form already (setangle's
            // holds more bytes than three angles of any protocol).
            if (proto.Version == 15 && code != mcSetAngle) {
                EXPECT_EQ(e.Data, msg);
            }
        }
    }
    // Shows that the loop really found the insertable types. The number has to be changed along
    // with the table when a type gains or loses its default message.
    EXPECT_EQ(inserted, 16);
    // The value dialog follows the kind: names for these three, a text box
    // for everything else.
    EXPECT_EQ(FieldKindAt(kP15, mcSound, 4), TFieldKind::Sound);
    EXPECT_EQ(FieldKindAt(kP15, mcSpawnBaseline, 1), TFieldKind::Model);
    EXPECT_EQ(FieldKindAt(kP15, mcSetView, 0), TFieldKind::Entity);
    // Server info has an entry in the type table, as the loop below confirms, but no field that
    // can be edited.
    EXPECT_EQ(FieldKindAt(kP15, mcServerInfo, 0), TFieldKind::None);
    // The same field is a byte in protocol 15, so the kind has to be asked for with the protocol
    // and can't be stored once per type.
    EXPECT_EQ(FieldKindAt(P999(kPrflFloatAngle), mcSetAngle, 0), TFieldKind::Float);
    // Every code up to cutscene has its entry; the entity updates none.
    for (int code = 0; code <= mcCutscene; ++code) EXPECT_NE(FindMsgType(code), nullptr) << code;
    EXPECT_EQ(FindMsgType(200), nullptr);
    // A code outside the byte range must give null as well, not an access outside the table.
    EXPECT_EQ(FindMsgType(-1), nullptr);
}

}  // namespace
