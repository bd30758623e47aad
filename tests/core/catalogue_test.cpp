/*
 * Feeds hand-built message bytes to CutMessage and checks the verdict, the measured length, the
 * caption, and what each message leaves behind in the document and the block. FillDoc supplies the
 * model, sound and entity names that captions look up, and CutOne wraps a single call with a log
 * and context of its own. State therefore passes from one cut to the next through the document and
 * block the test holds, and several tests rely on that. Two tests call CutMessage directly, one to
 * read the context afterwards, the other to pass a size smaller than the buffer.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "document/catalogue.h"
#include "document/demobuilder.h"
#include "support/testkey.h"

namespace {

struct TCutMsg {
    // The first byte as it stands, so an entity update keeps its flag bits here: 0x81 is stored as
    // 129.
    int32_t MsgType = 0;
    // Counts the type byte too, which is why a message without any data has length 1.
    int32_t MsgLen = 0;
    std::string Caption;
};

// msg keeps its zero defaults unless result is Ok, so look at result before trusting the rest.
struct Cut {
    TCutResult result;
    TCutMsg msg;
};

// The context and log end with this call, so a flag set in the context, such as LevelChange,
// cannot be read from the returned Cut. Changes to doc and block stay.
Cut CutOne(const TByteVec& bytes, TDemoDocument& doc, TMessageBlock& block, bool debug = false, TProtocol proto = {}) {
    TLoadLog log;
    TLoadContext ctx(TestKey(), doc, log);
    ctx.Block = &block;
    ctx.Proto = proto;
    Cut c;
    std::string caption;
    uint32_t len = 0;
    c.result = CutMessage(bytes.data(), bytes.size(), ctx, caption, len, debug);
    // The first byte is read after an Ok verdict alone. An empty message gives Truncated, so
    // bytes[0] is not touched on an empty vector.
    if (c.result == TCutResult::Ok) {
        c.msg.MsgType = bytes[0];
        c.msg.MsgLen = int32_t(len);
        c.msg.Caption = caption;
    }
    return c;
}

// A document with a map, two models, sounds, and entity 1 with a baseline.
void FillDoc(TDemoDocument& doc) {
    // Messages number these lists from 1: sound 2 is misc/talk.wav and model 3 is progs/ogre.mdl.
    // Changing the order changes the captions expected below.
    doc.LoadModels(TestKey()) = {"maps/e1m1.bsp", "progs/player.mdl", "progs/ogre.mdl"};
    doc.LoadSounds(TestKey()) = {"weapons/r_exp3.wav", "misc/talk.wav"};
    auto& ents = doc.LoadEntities(TestKey());
    // Row 2 exists but has no text, so its updates are captioned by number alone, while row 1
    // shows its text and its number.
    ents.resize(3);
    ents[1].Text = "player";
    // A baseline away from zero, so that a camera wrongly taken from it would show up in
    // ViewEntityUpdateSetsTheCamera.
    ents[1].Pos = std::make_unique<TPos>(TPos{{10, 20, 30}, {0, 90, 0}});
    doc.SetViewEntity(TestKey(), 1);
}

TByteVec Concat(TByteVec a, const TByteVec& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Only the key's holders change a document without notices: no one else
// makes a key, or a load context over a document of their choosing.
static_assert(!std::is_default_constructible_v<TDocKey>);
// Checked at compile time, so opening this way in breaks the build of the tests. A context over a
// given document takes the key first, as CutOne passes it.
static_assert(!std::is_constructible_v<TLoadContext, TDemoDocument&, TLoadLog&>);
static_assert(std::is_constructible_v<TLoadContext, TLoadLog&>);

TEST(Catalogue, LengthsAndCaptions) {
    struct Case {
        TByteVec bytes;
        // Each optional field present adds to the length. ClientData(0) takes 15 bytes, and 0x4001
        // with its two bits set takes 17; Sound with mask 0 takes 11, and with mask 3 it takes 13.
        int len;
        // Compared to the last character: "updatestat " and "clientdata " end in the space after
        // which the debug form puts its values.
        const char* caption;
        // The debug form adds raw values. Client data flags print as a signed 16-bit number, so
        // 0xF2FF, or 62207, appears as 62207 - 65536 = -3329. Entity flags leave out bit 7: 0x81
        // with high byte 0x40 gives 1 + 16384 = 16385.
        const char* debugCaption;
    } cases[] = {
        {msgs::Nop(), 1, "NOP", "NOP"},
        {{2}, 1, "disconnect", "disconnect"},
        {msgs::UpdateStat(11, -3), 6, "updatestat ", "updatestat 11 -3"},
        {msgs::Version(15), 5, "version 15", "version 15"},
        {msgs::SetView(-2), 3, "setview -2", "setview -2"},
        {msgs::Sound(3, 9, 2, {1, 2, 3}), 13, "sound misc/talk.wav", "sound misc/talk.wav"},
        {msgs::Sound(0, 9, 1, {1, 2, 3}), 11, "sound weapons/r_exp3.wav", "sound weapons/r_exp3.wav"},
        {msgs::Sound(0, 9, 7, {1, 2, 3}), 11, "sound 7", "sound 7"},
        {msgs::Time(0.1f), 5, "time 0.100000001490116", "time 0.100000001490116"},
        {msgs::Print("hi\n"), 5, "print \"hi\n\"", "print \"hi\n\""},
        {msgs::StuffText("bf\n"), 5, "stufftext \"bf\n\"", "stufftext \"bf\n\""},
        {{10, 1, 2, 3}, 4, "setangle", "setangle"},
        {msgs::LightStyle(3, "mmnm"), 7, "lightstyle", "lightstyle"},
        {msgs::UpdateName(0, "Ranger"), 9, "updatename \"Ranger\"", "updatename \"Ranger\""},
        {{14, 0, 5, 0}, 4, "updatefrags", "updatefrags"},
        {msgs::ClientData(0), 15, "clientdata ", "clientdata 0"},
        {msgs::ClientData(0x4001), 17, "clientdata ", "clientdata 16385"},
        {msgs::ClientData(0xF2FF), 15 + 8 + 3, "clientdata ", "clientdata -3329"},
        {{16, 9, 0}, 3, "stopsound", "stopsound"},
        {{17, 0, 4}, 3, "updatecolors", "updatecolors"},
        {TByteVec{18, 0, 0, 0, 0, 0, 0, 1, 2, 3, 9, 73}, 12, "particle", "particle"},
        {TByteVec{19, 0, 5, 0, 0, 0, 0, 0, 0}, 9, "damage", "damage"},
        {msgs::SpawnStatic(3, {0, 0, 0}), 14, "spawnstatic", "spawnstatic"},
        {{21}, 1, "spawnbinary...obselete", "spawnbinary...obselete"},
        {msgs::TempEntity(3), 8, "tempentity", "tempentity"},
        {msgs::TempEntity(11), 8, "tempentity", "tempentity"},
        {msgs::TempEntity(5), 16, "tempentity", "tempentity"},
        {msgs::TempEntity(9), 16, "tempentity", "tempentity"},
        {msgs::TempEntity(12), 10, "tempentity", "tempentity"},
        {msgs::TempEntity(13), 16, "tempentity", "tempentity"},
        {{24, 1}, 2, "setpause", "setpause"},
        {msgs::SignOn(2), 2, "signon - 2", "signon - 2"},
        {msgs::CenterPrint("Go"), 4, "centerprint \"Go\"", "centerprint \"Go\""},
        {{27}, 1, "killedmonster", "killedmonster"},
        {{28}, 1, "foundsecret", "foundsecret"},
        {TByteVec{29, 0, 0, 0, 0, 0, 0, 2, 255, 3}, 10, "spawnstaticsound misc/talk.wav",
         "spawnstaticsound misc/talk.wav"},
        {{30}, 1, "intermission", "intermission"},
        {TByteVec{31, 'T', 'h', 'e', ' ', 'e', 'n', 'd', 0}, 9, "finale", "finale"},
        {msgs::CDTrack(4, 5), 3, "cdtrack 4 5", "cdtrack 4 5"},
        {{33}, 1, "sellscreen", "sellscreen"},
        {TByteVec{34, 'c', 'u', 't', 0}, 5, "cutscene", "cutscene"},
        // entity updates: 0x80 = no flags, entity byte only
        {{0x80, 2}, 2, "updateentity 2", "updateentity 2 0"},
        {{0x80, 1}, 2, "updateentity player (1) ", "updateentity player (1) 0 0 0 0"},
        // 0x81 with high byte 0x40: a short entity number
        {{0x81, 0x40, 0x2C, 0x01}, 4, "updateentity 300", "updateentity 300 16385"},
        // code 35 is an entity update without bit 7 (flags 0x23: bits 0, 1, 5)
        {{35, 0x00, 2, 0x10, 0x00}, 5, "updateentity 2", "updateentity 2 35"},
    };
    for (const auto& c : cases) {
        for (bool debug : {false, true}) {
            // Cutting changes the document, so each run starts from a fresh one. With a shared one
            // the updatename row would rename entity 1, and the later row expecting "player (1)"
            // would fail.
            TDemoDocument doc;
            FillDoc(doc);
            TMessageBlock block(doc.Pool());
            Cut r = CutOne(c.bytes, doc, block, debug);
            const char* want = debug ? c.debugCaption : c.caption;
            // Stops here on a wrong verdict, because the message fields hold nothing but defaults
            // then.
            ASSERT_EQ(r.result, TCutResult::Ok) << want;
            EXPECT_EQ(r.msg.MsgLen, c.len) << want;
            EXPECT_EQ(r.msg.MsgType, c.bytes[0]) << want;
            EXPECT_EQ(r.msg.Caption, want);
        }
    }
}

// The types only the extended protocols have: each caption is its table
// entry's form.
TEST(Catalogue, CaptionsOfTheExtendedProtocols) {
    struct Case {
        TByteVec bytes;
        int len;
        const char* caption;
    };
    // The two-byte sound number makes spawnstaticsound2 one byte longer than spawnstaticsound: 11
    // against 10.
    const Case cases[] = {
        {TByteVec{35, 'a', 0, 'b', 0, 1, 2}, 7, "message35 \"a\""},
        {TByteVec{36, 'c', 0}, 3, "message36 \"c\""},
        {TByteVec{37, 's', 'k', 'y', 0}, 5, "skybox sky"},
        {TByteVec{52, 'z', 0}, 3, "message52 \"z\""},
        {{40}, 1, "bf"},
        {TByteVec{44, 0, 0, 0, 0, 0, 0, 2, 0, 255, 64}, 11, "spawnstaticsound2 misc/talk.wav"},
    };
    for (const auto& c : cases) {
        TDemoDocument doc;
        FillDoc(doc);
        TMessageBlock block(doc.Pool());
        // The protocol decides what a code means. Under the default one, used in
        // LengthsAndCaptions, code 35 is an entity update; here it is a message of two strings and
        // two bytes, 1 + 2 + 2 + 2 = 7 long.
        Cut r = CutOne(c.bytes, doc, block, false, TProtocol{666, 0});
        ASSERT_EQ(r.result, TCutResult::Ok) << c.caption;
        EXPECT_EQ(r.msg.MsgLen, c.len) << c.caption;
        EXPECT_EQ(r.msg.Caption, c.caption);
    }
}

TEST(Catalogue, BadAndTruncated) {
    TDemoDocument doc;
    FillDoc(doc);
    TMessageBlock block(doc.Pool());
    EXPECT_EQ(CutOne({0}, doc, block).result, TCutResult::Bad);
    // Kind 14 is one above the highest kind in the length table. An unknown kind has no known
    // length, so the verdict is Bad and not Truncated.
    EXPECT_EQ(CutOne(msgs::TempEntity(14), doc, block).result, TCutResult::Bad);
    EXPECT_EQ(CutOne({23, 200, 0, 0, 0, 0, 0, 0}, doc, block).result, TCutResult::Bad);

    // Every message cut short by one byte must not be measured past its end.
    const TByteVec whole[] = {
        msgs::Print("abc"),
        msgs::Sound(3, 1, 1, {0, 0, 0}),
        msgs::ClientData(0x40FF),
        msgs::Time(1),
        msgs::ServerInfo("L", {"m", "n"}, {"s"}),
        msgs::TempEntity(5),
        msgs::UpdateName(1, "x"),
        msgs::SpawnBaseline(2, 1, {0, 0, 0}),
        TByteVec{0x81, 0x40, 1, 0},
        TByteVec{0x82, 1, 0, 8},
        msgs::LightStyle(0, "a"),
        TByteVec{34, 'x', 0},
    };
    for (const auto& w : whole) {
        TByteVec shortened(w.begin(), w.end() - 1);
        // The shortened serverinfo still holds both model names in full and lacks just its last
        // byte. The count must not move, so the lists may be filled only once the whole message is
        // known to fit.
        size_t models = doc.Models().size();
        // The cast prints the type as a number; a bare byte would go to the stream as a character.
        EXPECT_EQ(CutOne(shortened, doc, block).result, TCutResult::Truncated) << int(w[0]);
        EXPECT_EQ(doc.Models().size(), models);
    }
}

TEST(Catalogue, SoundNumberOffsets) {
    // mask 3: volume and attenuation precede the entity word and the sound number
    TByteVec withBoth = msgs::Sound(3, 0x1234, 2, {0, 0, 0});
    // Sizes and offsets leave out the type byte. Mask, volume, attenuation, a two-byte entity
    // word, the sound number and three two-byte coordinates make 1 + 1 + 1 + 2 + 1 + 6 = 12, with
    // the sound number at offset 5.
    EXPECT_EQ(withBoth.size() - 1, 12u);
    EXPECT_EQ(withBoth[1 + 5], 2);
    TByteVec plain = msgs::Sound(0, 0x1234, 2, {0, 0, 0});
    // Without the two optional bytes the sound number moves up to offset 3 and the size drops to
    // 10.
    EXPECT_EQ(plain.size() - 1, 10u);
    EXPECT_EQ(plain[1 + 3], 2);
}

TEST(Catalogue, ServerInfoFillsLists) {
    TDemoDocument doc;
    TMessageBlock block(doc.Pool());
    // level 5, map 14, one further model 16 and one sound 18 characters long
    Cut r =
        CutOne(msgs::ServerInfo("Level", {"maps/e1m1x.bsp", "progs/player.mdl"}, {"weapons/ric1.wavxx"}), doc, block);
    ASSERT_EQ(r.result, TCutResult::Ok);
    // Version 4, two single bytes, "Level" 6, the map 15, the model 17, an end byte, the sound 19
    // and an end byte, each string counted with its zero: 4 + 2 + 6 + 15 + 17 + 1 + 19 + 1 = 65.
    EXPECT_EQ(r.msg.MsgLen - 1, 65);
    EXPECT_EQ(r.msg.Caption, "serverinfo Level");
    EXPECT_EQ(doc.Models(), (std::vector<std::string>{"maps/e1m1x.bsp", "progs/player.mdl"}));
    EXPECT_EQ(doc.Sounds(), (std::vector<std::string>{"weapons/ric1.wavxx"}));
    EXPECT_EQ(doc.MapName(), "maps/e1m1x.bsp");
    EXPECT_EQ(doc.LevelName(), "Level");

    // A later level appends to the lists.
    ASSERT_EQ(CutOne(msgs::ServerInfo("Two", {"maps/e1m2.bsp"}, {}), doc, block).result, TCutResult::Ok);
    // Two models from the first level and one from the second. The map name must follow the newest
    // level, not the head of the list.
    EXPECT_EQ(doc.Models().size(), 3u);
    EXPECT_EQ(doc.MapName(), "maps/e1m2.bsp");
    EXPECT_EQ(doc.LevelName(), "Two");
}

TEST(Catalogue, SpawnBaselineGrowsEntities) {
    TDemoDocument doc;
    FillDoc(doc);
    doc.LoadEntities(TestKey()).resize(10);
    TMessageBlock block(doc.Pool());
    Cut r = CutOne(msgs::SpawnBaseline(40, 3, {80, -16, 8}, {64, 0, 0}), doc, block);
    ASSERT_EQ(r.result, TCutResult::Ok);
    EXPECT_EQ(r.msg.Caption, "spawnbaseline 40 progs/ogre.mdl");
    // Row 40 needs 41 rows. The assertion guards the indexing below, which would run past the end
    // of a shorter list.
    ASSERT_EQ(doc.Entities().size(), 41u);
    for (size_t i = 10; i < 40; ++i) {
        EXPECT_TRUE(doc.Entities()[i].Text.empty());
        EXPECT_FALSE(doc.Entities()[i].Pos);
    }
    EXPECT_EQ(doc.Entities()[40].Text, "progs/ogre.mdl");
    ASSERT_TRUE(doc.Entities()[40].Pos);
    // Coordinates travel in eighths of a unit: 80, -16 and 8 become 10, -2 and 1.
    EXPECT_EQ(doc.Entities()[40].Pos->Origin, (TVec3{10, -2, 1}));
    // A byte holds a full turn in 256 steps, so 64 is 64 * 360 / 256 = 90 degrees.
    EXPECT_FLOAT_EQ(doc.Entities()[40].Pos->Angles[0], 90.0f);

    // model 0 and an unknown model leave the row's text empty
    EXPECT_EQ(CutOne(msgs::SpawnBaseline(5, 0, {0, 0, 0}), doc, block).msg.Caption, "spawnbaseline 5 ");
    EXPECT_EQ(doc.Entities()[5].Text, "");
}

TEST(Catalogue, ViewEntityUpdateSetsTheCamera) {
    TDemoDocument doc;
    FillDoc(doc);
    TMessageBlock block(doc.Pool());
    // no origin fields: the camera of the view entity resets
    block.CameraOrigin = {5, 5, 5};
    CutOne({0x80, 1}, doc, block);
    // Zero, although the baseline of entity 1 lies at 10 20 30: absent coordinates are not filled
    // in from it.
    EXPECT_EQ(block.CameraOrigin, (TVec3{0, 0, 0}));

    msgs::EntityUpdate u;
    u.entity = 1;
    u.hasX = u.hasZ = true;
    u.x = 800;
    u.z = -16;
    Cut r = CutOne(msgs::UpdateEntity(u), doc, block, true);
    EXPECT_EQ(block.CameraOrigin, (TVec3{100, 0, -2}));
    // The first number is the flags, 2 for x plus 8 for z; the camera follows, with y at 0 because
    // it was not sent.
    EXPECT_EQ(r.msg.Caption, "updateentity player (1) 10 100 0 -2");

    // another entity leaves the camera alone
    u.entity = 2;
    CutOne(msgs::UpdateEntity(u), doc, block);
    EXPECT_EQ(block.CameraOrigin, (TVec3{100, 0, -2}));
}

TEST(Catalogue, SideEffects) {
    TDemoDocument doc;
    FillDoc(doc);
    TMessageBlock block(doc.Pool());
    CutOne(msgs::Print("word\n"), doc, block);
    CutOne(msgs::Print("\x01more\x7f"), doc, block);
    // Both prints end up in one text, joined without a separator. The newline and the bytes 0x01
    // and 0x7f are left out.
    EXPECT_EQ(block.PrintText, "wordmore");

    CutOne(msgs::Time(61.3f), doc, block);
    EXPECT_EQ(block.Time, 61.3f);
    EXPECT_EQ(doc.LastTime(), 61.3f);

    CutOne(msgs::SetView(7), doc, block);
    EXPECT_EQ(doc.ViewEntity(), 7);

    CutOne(msgs::UpdateName(0, "Ranger"), doc, block);
    // Client numbers start at 0 and their entities at 1, so client 0 names row 1.
    EXPECT_EQ(doc.Entities()[1].Text, "Ranger");
    CutOne(msgs::UpdateName(9, "Ghost"), doc, block);  // no such row: nothing changes
    EXPECT_EQ(doc.Entities().size(), 3u);

    struct {
        const char* text;
        bool level;
    } stuff[] = {
        {"reconnect\n", true},
        {"reconnect", false},
        {"reconnect\nwait\n", false},
        {"Reconnect\n", false},
    };
    // The whole text has to equal "reconnect" plus a newline: a missing newline, a further command
    // or a capital letter leaves LevelChange unset. The context is built here so that the flag can
    // be read after the cut.
    for (const auto& s : stuff) {
        TLoadLog log;
        TLoadContext ctx(TestKey(), doc, log);
        ctx.Block = &block;
        std::string caption;
        uint32_t len;
        TByteVec b = msgs::StuffText(s.text);
        ASSERT_EQ(CutMessage(b.data(), b.size(), ctx, caption, len), TCutResult::Ok);
        EXPECT_EQ(ctx.LevelChange, s.level) << s.text;
    }
}

TEST(Catalogue, ReadsNothingPastTheBlock) {
    // The rule sees only the bytes it is given: a string without its zero
    // byte at the very end of the block is truncated, not read on.
    TDemoDocument doc;
    FillDoc(doc);
    TMessageBlock block(doc.Pool());
    // Five bytes of print and one of nop. Passing size 4 below ends just before the string's zero
    // byte, which does exist in the buffer, so reading on would wrongly give Ok.
    TByteVec bytes = Concat(msgs::Print("abc"), msgs::Nop());
    TLoadLog log;
    TLoadContext ctx(TestKey(), doc, log);
    ctx.Block = &block;
    std::string caption;
    uint32_t len;
    EXPECT_EQ(CutMessage(bytes.data(), 4, ctx, caption, len), TCutResult::Truncated);
    EXPECT_EQ(CutMessage(bytes.data(), 0, ctx, caption, len), TCutResult::Truncated);
}

TEST(Catalogue, Names) {
    EXPECT_STREQ(MsgTypeName(0), "bad");
    EXPECT_STREQ(MsgTypeName(21), "spawnbinary...obselete");
    EXPECT_STREQ(MsgTypeName(34), "cutscene");
    // Any code with bit 7 set is an entity update, whatever its other bits say; 200 is 0x80 + 72.
    EXPECT_STREQ(MsgTypeName(200), "updateentity");
    // The edit list has spellings of its own, so neither name can be derived from the other: the
    // caption for 17 is "updatecolors".
    EXPECT_STREQ(EditListName(17), "Updatecolor");
    EXPECT_STREQ(EditListName(32), "CDtrack");
    EXPECT_STREQ(EditListName(255), "UpdateEntity");
}
