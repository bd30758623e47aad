// The extended protocols 666 and 999: message lengths, derived positions
// and a protocol change in mid-demo, on fixtures built byte by byte.
#include <gtest/gtest.h>

#include <functional>

#include "document/demobuilder.h"
#include "document/measure.h"
#include "document/reader.h"
#include "document/writer.h"
#include "support/testkey.h"
#include "testhost.h"

namespace {

// Checks message measuring on its own and then through whole loads. The first tests hand single
// messages to MeasureMsg. The position, baseline and level-change tests build a demo in memory,
// read it with ReadDemoBytes and compare the document with values worked out by hand; two of them
// also write it back and expect the same bytes. The last test edits one block step by step and
// compares ProtocolAt with a plain walk over the messages. A demo's protocol comes from its
// serverinfo, so that message has to stand before any bytes in the extended sizes.
const TProtocol kNet{15, 0}, kFitz{666, 0};
// The flags are bits that pick field sizes: 2 short angles, 4 float angles, 8 24-bit coordinates,
// 16 float coordinates, 128 32-bit coordinates. They combine, so 130 is 128 | 2.
TProtocol Rmq(uint32_t flags) { return TProtocol{999, flags}; }

// Any status but Ok becomes 0, which cannot pass for a real length because a message has at least
// its type byte.
uint32_t Len(const TProtocol& p, const TByteVec& m) {
    TMeasure r = MeasureMsg(p, m.data(), m.size());
    return r.Status == TMeasureStatus::Ok ? r.Len : 0;
}

}  // namespace

TEST(Protocols, MessageLengths) {
    // For example {0x81, 0x80, 0x0E, 5, 1, 1, 9}: bit 0 of 0x81 announces a second flag byte, bit
    // 7 of that one announces extend1, and 0x0E = 2 | 4 | 8 asks for frame2, model2 and lerp.
    // After entity 5 come those three bytes, 7 in all.
    struct Case {
        const char* what;
        TProtocol proto;
        TByteVec bytes;  // exactly one message
    } cases[] = {
        // entity updates: flag bytes of 666, and the fields they add at the end
        {"update, no extension", kFitz, {0x80, 5}},
        {"update, second flag byte", kFitz, {0x81, 0x00, 5}},
        {"update, extend1: alpha", kFitz, {0x81, 0x80, 0x01, 5, 128}},
        {"update, extend1: frame2 model2 lerp", kFitz, {0x81, 0x80, 0x0E, 5, 1, 1, 9}},
        {"update, extend1: scale", kFitz, {0x81, 0x80, 0x10, 5, 16}},
        {"update, extend2 byte", kFitz, {0x81, 0x80, 0x80, 0x00, 5}},
        {"update, long entity and model", kFitz, {0x81, 0x44, 0x2C, 0x01, 7}},
        {"update, origin x in 999 float coords", Rmq(16), {0x82, 5, 0, 0, 0x80, 0x3F}},
        {"update, origin x in 999 24-bit coords", Rmq(8), {0x82, 5, 1, 0, 128}},
        {"update, origin x in 999 32-bit coords", Rmq(128), {0x82, 5, 16, 0, 0, 0}},
        {"update, angle 0 in 999 short angles", Rmq(2), {0x81, 0x01, 5, 0, 64}},
        {"update, angle 0 in 999 float angles", Rmq(4), {0x81, 0x01, 5, 0, 0, 0xB4, 0x42}},
        // sound: large entity and large sound
        {"sound, plain", kFitz, {6, 0, 0x11, 0, 3, 0, 0, 0, 0, 0, 0}},
        {"sound, large entity", kFitz, {6, 8, 0x2C, 0x01, 2, 3, 0, 0, 0, 0, 0, 0}},
        {"sound, large sound", kFitz, {6, 16, 0x11, 0, 0x2C, 0x01, 0, 0, 0, 0, 0, 0}},
        {"sound, both and volume", kFitz, {6, 1 | 8 | 16, 200, 0x2C, 0x01, 2, 0x2C, 0x01, 0, 0, 0, 0, 0, 0}},
        {"sound, 999 32-bit coords", Rmq(128), {6, 0, 0x11, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // clientdata: the extension flag bytes and their fields
        {"clientdata, plain", kFitz, TByteVec{15, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 1}},
        {"clientdata, extend1 with weapon2", kFitz,
         TByteVec{15, 0x00, 0x80, 0x01, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 1, 7}},
        {"clientdata, extend2 with weaponframe2 and alpha", kFitz,
         TByteVec{15, 0x00, 0x80, 0x80, 0x03, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 1, 7, 8}},
        // setangle and the others in 999's sizes
        {"setangle, short angles", Rmq(2), {10, 0, 64, 0, 0, 0, 0}},
        {"particle, float coords", Rmq(16), TByteVec{18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 9, 73}},
        {"tempentity gunshot, 24-bit coords", Rmq(8), {23, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"spawnbaseline, 32-bit coords and short angles", Rmq(130),
         TByteVec{22, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // the new messages
        {"skybox", kFitz, {37, 's', 'k', 'y', 0}},
        {"bonus flash", kFitz, {40}},
        {"fog", kFitz, {41, 1, 2, 3, 4, 0x10, 0x00}},
        {"spawnbaseline2, plain", kFitz, TByteVec{42, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"spawnbaseline2, large model and frame, alpha", kFitz,
         TByteVec{42, 1, 0, 1 | 2 | 4, 0x2C, 0x01, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}},
        {"spawnbaseline2, scale in 999", Rmq(0), TByteVec{42, 1, 0, 8, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}},
        {"spawnstatic2", kFitz, TByteVec{43, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"spawnstaticsound2", kFitz, TByteVec{44, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 255, 64}},
        {"message 35", kFitz, {35, 'a', 0, 'b', 0, 1, 2}},
        {"message 52", kFitz, {52, 'x', 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Len(c.proto, c.bytes), c.bytes.size());
        // one byte short: never measured past the end
        TByteVec shortened(c.bytes.begin(), c.bytes.end() - 1);
        // The bonus flash is a single byte, so cutting it leaves nothing to measure.
        if (!shortened.empty()) {
            // Only Ok is ruled out here; which of the other statuses a cut message gets is left
            // open.
            EXPECT_NE(MeasureMsg(c.proto, shortened.data(), shortened.size()).Status, TMeasureStatus::Ok);
        }
    }
}

TEST(Protocols, CodesEachProtocolRejects) {
    // In 666 and 999 only bit-7 codes are entity updates; the gaps are bad.
    for (int code : {38, 39, 45, 51, 53, 100, 127}) {
        // Sixteen bytes hold every field these codes ask for when protocol 15 takes them as update
        // flags, so the statuses below depend on the code and not on a short buffer.
        TByteVec m(16, 0);
        m[0] = uint8_t(code);
        EXPECT_EQ(MeasureMsg(kFitz, m.data(), m.size()).Status, TMeasureStatus::Bad) << code;
        EXPECT_EQ(MeasureMsg(kNet, m.data(), m.size()).Status, TMeasureStatus::Ok) << code;  // an update in 15
    }
    TByteVec sky{37, 's', 0};
    // 37 is 0x20 | 0x04 | 0x01, so protocol 15 takes 's' as the second flag byte and 0 as the
    // entity, then finds no bytes left for origin y. In 666 the same bytes are a whole skybox
    // message of length 3.
    EXPECT_NE(Len(kNet, sky), 3u);  // protocol 15 reads it as an entity update
}

TEST(Protocols, PositionsInEverySize) {
    // Entity 1 updated with origin x, y, z and angle 0; expected values by hand.
    struct Case {
        uint32_t flags;
        // By default a coordinate is a 16-bit count of eighths: 0x0050 is 80 / 8 = 10 and 0xFFF0
        // is -16 / 8 = -2. With flag 8 it is a 16-bit whole part and a byte of 255ths, 51 / 255 =
        // 0.2; with flag 128 a 32-bit count of sixteenths, 0xA0 / 16 = 10. Angles divide the full
        // turn by 256 or 65536, so 64 and 0x4000 are both 90 degrees.
        TByteVec coordX, coordY, coordZ, angle0;
        TVec3 origin;
        float angle;
    } cases[] = {
        {0, {0x50, 0x00}, {0xF0, 0xFF}, {0x04, 0x00}, {64}, {10.0f, -2.0f, 0.5f}, 90.0f},
        {2, {0x50, 0x00}, {0xF0, 0xFF}, {0x04, 0x00}, {0x00, 0x80}, {10.0f, -2.0f, 0.5f}, 180.0f},
        {4, {0x50, 0x00}, {0xF0, 0xFF}, {0x04, 0x00}, {0x00, 0x00, 0x34, 0x42}, {10.0f, -2.0f, 0.5f}, 45.0f},
        {8, {0x0A, 0x00, 0}, {0xFE, 0xFF, 0}, {0x00, 0x00, 51}, {64}, {10.0f, -2.0f, 0.2f}, 90.0f},
        {16, {0, 0, 0x20, 0x41}, {0, 0, 0, 0xC0}, {0, 0, 0, 0x3F}, {64}, {10.0f, -2.0f, 0.5f}, 90.0f},
        {128, {0xA0, 0, 0, 0}, {0xE0, 0xFF, 0xFF, 0xFF}, {0x08, 0, 0, 0}, {64}, {10.0f, -2.0f, 0.5f}, 90.0f},
        {130, {0xA0, 0, 0, 0}, {0xE0, 0xFF, 0xFF, 0xFF}, {0x08, 0, 0, 0}, {0x00, 0x40}, {10.0f, -2.0f, 0.5f}, 90.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // flags: more bits, origin x, y, z; high byte: angle 0
        TByteVec update{0x80 | 0x01 | 0x02 | 0x04 | 0x08, 0x01, 1};
        update.insert(update.end(), c.coordX.begin(), c.coordX.end());
        // Coordinates and angles alternate in an update, so angle 0 goes between x and y. Appended
        // after z, its bytes would be read as part of y.
        update.insert(update.end(), c.angle0.begin(), c.angle0.end());
        update.insert(update.end(), c.coordY.begin(), c.coordY.end());
        update.insert(update.end(), c.coordZ.begin(), c.coordZ.end());
        TDemoBuilder b("-1");
        // The view is set to entity 1 so that its update in the next block also moves the camera,
        // which CameraOrigin is checked for below.
        b.Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {}, 999, 1, 0, c.flags), msgs::SetView(1)});
        b.Block({update, msgs::Time(1)});
        TDemoDocument doc;
        TScriptHost host;
        ASSERT_EQ(ReadDemoBytes(doc, b.Bytes().data(), b.Bytes().size(), "p", host).Outcome, TReadOutcome::Complete);
        const TMessageBlock& blk = doc.Block(1);
        ASSERT_EQ(blk.MsgCount(), 2u);
        EXPECT_EQ(blk.Origin(0)[0], c.origin[0]);
        EXPECT_EQ(blk.Origin(0)[1], c.origin[1]);
        // x and y are exact in binary in each case, but 0.2 is not, so z is compared with a
        // tolerance.
        EXPECT_FLOAT_EQ(blk.Origin(0)[2], c.origin[2]);
        EXPECT_FLOAT_EQ(blk.Angles(0)[0], c.angle);
        EXPECT_FLOAT_EQ(blk.CameraOrigin[2], c.origin[2]);
        EXPECT_EQ(blk.Time, 1.0f);
    }
}

TEST(Protocols, BaselinesAndLargeNumbers) {
    std::vector<std::string> models{"maps/a.bsp"};
    // Model i of the vector is named m<i>, while messages count from 1: model number 300 is index
    // 299, progs/m299.mdl. The sounds work the same way, so numbers 299 and 260 name s298.wav and
    // s259.wav.
    for (int i = 1; i < 300; ++i) models.push_back("progs/m" + std::to_string(i) + ".mdl");
    std::vector<std::string> sounds;
    for (int i = 0; i < 300; ++i) sounds.push_back("s" + std::to_string(i) + ".wav");
    TDemoBuilder b("-1");
    // The numbers are chosen above 255 so that one byte cannot hold them: 0x2C, 0x01 is 300, 0x2B,
    // 0x01 is 299 and 0x04, 0x01 is 260. A reader that dropped the high byte would name a wrong
    // entry or lose its place.
    b.Block({msgs::ServerInfo("L", models, sounds, 666),
             // spawnbaseline2 of entity 5, large model 300, origin (1, 2, 3)
             TByteVec{42, 5, 0, 1, 0x2C, 0x01, 0, 0, 0, 8, 0, 0, 16, 0, 0, 24, 0, 0},
             // spawnstaticsound2 with sound 299
             TByteVec{44, 0, 0, 0, 0, 0, 0, 0x2B, 0x01, 255, 64},
             // sound with large entity 300 and large sound 260
             TByteVec{6, 8 | 16, 0x2C, 0x01, 2, 0x04, 0x01, 0, 0, 0, 0, 0, 0}});
    b.Block({TByteVec{0x80, 5}});  // entity 5, no fields: its baseline
    TDemoDocument doc;
    TScriptHost host;
    ASSERT_EQ(ReadDemoBytes(doc, b.Bytes().data(), b.Bytes().size(), "p", host).Outcome, TReadOutcome::Complete);
    EXPECT_EQ(doc.Models().size(), 300u);
    EXPECT_EQ(doc.Sounds().size(), 300u);
    // Entities are indexed by entity number, so entity 5 needs at least six entries.
    ASSERT_GE(doc.Entities().size(), 6u);
    EXPECT_EQ(doc.Entities()[5].Text, "progs/m299.mdl");
    EXPECT_EQ(doc.Block(0).Caption(1), "spawnbaseline2 5 progs/m299.mdl");
    EXPECT_EQ(doc.Block(0).Caption(2), "spawnstaticsound2 s298.wav");
    EXPECT_EQ(doc.Block(0).Caption(3), "sound s259.wav");
    EXPECT_EQ(doc.Block(1).Origin(0), (TVec3{1, 2, 3}));
    TScriptHost save;
    EXPECT_EQ(WriteDemoBytes(doc, save), b.Bytes());
}

TEST(Protocols, ChangeAtALaterServerInfo) {
    // Level one in 15, level two in 999 with 32-bit coordinates: the same
    // update bytes measure differently on each side of the change.
    const TByteVec update{0x82, 1, 0x50, 0x00, 0x00, 0x00};  // origin x
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("One", {"maps/a.bsp"}, {}), msgs::SetView(1)});
    b.Block({TByteVec{0x82, 1, 0x50, 0x00}});
    b.Block({msgs::StuffText("reconnect\n")});
    // The update shares the block with the serverinfo, so the new protocol must apply from the
    // very next message. Measured by protocol 15 it would end after 4 bytes and leave two zeros
    // over.
    b.Block({msgs::ServerInfo("Two", {"maps/b.bsp"}, {}, 999, 1, 0, 128), update});
    b.Block({update});
    TDemoDocument doc;
    TScriptHost host;
    ASSERT_EQ(ReadDemoBytes(doc, b.Bytes().data(), b.Bytes().size(), "p", host).Outcome, TReadOutcome::Complete);
    ASSERT_EQ(doc.Protocols().size(), 2u);
    EXPECT_EQ(doc.Protocols()[0].Version, 15);
    EXPECT_EQ(doc.Protocols()[1].Version, 999);
    EXPECT_EQ(ProtocolText(doc.Protocols()[1]), "999 (32-bit coordinates)");
    EXPECT_EQ(doc.Block(1).Origin(0)[0], 10.0f);  // 0x50 eighths
    EXPECT_EQ(doc.Block(3).MsgLen(1), 6);         // measured after the change, in its block
    EXPECT_EQ(doc.Block(3).Origin(1)[0], 5.0f);   // 0x50 sixteenths
    // This block has no serverinfo of its own; it starts with the protocol that block 3 ended
    // with.
    EXPECT_EQ(doc.Block(4).Protocol.Version, 999);
    EXPECT_EQ(doc.Block(4).Origin(0)[0], 5.0f);
    EXPECT_EQ(doc.Block(3).ProtocolAt(1).Flags, 128u);
    TScriptHost save;
    EXPECT_EQ(WriteDemoBytes(doc, save), b.Bytes());
}

TEST(Protocols, TimeMessageValue) {
    // 1.5f is 0x3FC00000, stored little-endian
    const uint8_t msg[] = {7, 0x00, 0x00, 0xC0, 0x3F};
    float t = -1;
    EXPECT_TRUE(TimeMsgValue(msg, sizeof msg, t));
    EXPECT_EQ(t, 1.5f);
    // Back to a value the message does not hold, so that a failed call that wrote to it would show
    // at the end.
    t = -1;
    EXPECT_FALSE(TimeMsgValue(msg, 4, t));  // cut short
    EXPECT_FALSE(TimeMsgValue(msg, 0, t));
    const uint8_t print[] = {8, 0x00, 0x00, 0xC0, 0x3F};
    // The payload is the same valid float; only the type byte differs, so it alone must cause the
    // refusal.
    EXPECT_FALSE(TimeMsgValue(print, sizeof print, t));
    EXPECT_EQ(t, -1.0f);  // untouched
}

namespace {

// The protocol at message i as a walk from the block's start finds it.
TProtocol WalkedProtocolAt(const TMessageBlock& block, size_t i) {
    TProtocol p = block.Protocol;
    // Message i itself is left out: a serverinfo changes the protocol only for the messages after
    // it.
    for (size_t k = 0; k < i && k < block.MsgCount(); ++k) {
        const auto d = block.Data(k);
        TProtocol q;
        if (block.MsgType(k) == mcServerInfo && ServerInfoProtocol(d.data(), d.size(), q)) p = q;
    }
    return p;
}

TMsg MsgOf(const TByteVec& bytes) {
    TMsg m;
    // The type is held apart from the data, so it must repeat the first byte; an empty vector is
    // not allowed here.
    m.MsgType = bytes[0];
    m.Data = bytes;
    return m;
}

}  // namespace

TEST(Protocols, ProtocolAtFollowsEveryChangeToTheBlock) {
    // The protocol in force at each message, kept per block, stays right
    // through inserts, removals, replaced messages and changes in place.
    TDemoBuilder b("-1");
    b.Block({msgs::Nop(), msgs::ServerInfo("A", {"maps/a.bsp"}, {}, 666), msgs::Nop(), msgs::Nop(),
             msgs::ServerInfo("B", {"maps/b.bsp"}, {}, 999, 1, 0, 128), msgs::Nop()});
    TDemoDocument doc;
    LoadBytes(doc, b.Bytes());
    ASSERT_EQ(doc.BlockCount(), 1u);
    TMessageBlock& block = doc.Block(TestKey(), 0);
    // Flags 2 differ from the 128 of serverinfo B, so a stale answer shows in the flags even where
    // both versions are 999.
    const TByteVec info999 = msgs::ServerInfo("C", {"maps/c.bsp"}, {}, 999, 1, 0, 2);
    // The steps build on each other, so their order and indices matter. After the two inserts and
    // the removal the block is nop, serverinfo A, three nops, serverinfo B, nop, which is why
    // index 1 is the one replaced next.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"as loaded", [] {}},
        {"serverinfo inserted first", [&] { block.InsertMsgAt(0, MsgOf(info999)); }},
        {"nop inserted in the middle", [&] { block.InsertMsgAt(3, MsgOf(msgs::Nop())); }},
        {"first serverinfo removed", [&] { block.TakeMsg(0); }},
        {"serverinfo replaced by a nop", [&] { block.SetMsgData(1, msgs::Nop(), "NOP"); }},
        {"nop replaced by a serverinfo", [&] { block.SetMsgData(0, info999, "serverinfo C"); }},
        {"version changed in place", [&] { block.MutableData(0)[1] = 15; }},
        {"a cut-short serverinfo names none",
         [&] {
             // Only one byte of the version is left, so the block's starting protocol stays in
             // force until serverinfo B at index 5.
             block.SetMsgData(0, TByteVec{11, 0x9A}, "serverinfo");
         }},
        {"a nop changed in place", [&] { block.MutableData(1)[0] = mcNop; }},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        // The index runs one past the last message, to cover the protocol in force at the block's
        // end. Asking after every step also means each edit meets a block that has already been
        // queried, where an outdated kept answer would show.
        for (size_t i = 0; i <= block.MsgCount(); ++i) {
            const TProtocol want = WalkedProtocolAt(block, i);
            EXPECT_EQ(block.ProtocolAt(i).Version, want.Version) << "message " << i;
            EXPECT_EQ(block.ProtocolAt(i).Flags, want.Flags) << "message " << i;
        }
    }
}
