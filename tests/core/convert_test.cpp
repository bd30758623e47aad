// Protocol conversion: whole demos streamed, the open document as one undo
// step, and the command line.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "document/demobuilder.h"
#include "document/demofile.h"
#include "document/history.h"
#include "document/measure.h"
#include "platform/fileio.h"
#include "testhost.h"
#include "tools/convert.h"

namespace fs = std::filesystem;

namespace {

TByteVec Convert(const TByteVec& in, const TProtocol& target, TConvertReport* report = nullptr) {
    auto src = TDemoSource::Memory(in.data(), in.size());
    TDemoMemorySink sink;
    TNullHost host;
    TConvertReport r = ConvertDemo(*src, sink, target, host);
    if (report) *report = r;
    return sink.Bytes;
}

std::string Refusal(const TByteVec& in, const TProtocol& target) {
    try {
        Convert(in, target);
    } catch (const EConvertRefused& e) {
        return e.what();
    }
    return "(converted)";
}

// A demo of the protocol whose block 1 holds the messages given.
TByteVec OneBlock(int32_t protocol, uint32_t flags, const std::vector<TByteVec>& messages) {
    return TDemoBuilder("-1")
        .Block(
            {msgs::ServerInfo("L", {"maps/a.bsp", "progs/a.mdl"}, {"a.wav"}, protocol, 1, 0, flags), msgs::SetView(1)})
        .Block(messages)
        .Bytes();
}

TByteVec FileBytes(const fs::path& p) { return ReadWholeFile(p.string()); }

// ---- positions, decoded message by message with the document's own
// field decoder

struct TGeo {
    int Code = 0;  // spawnbaseline2 and spawnstatic2 as their protocol-15 forms
    int32_t Entity = 0;
    std::array<bool, 3> HasOrigin{}, HasAngle{};
    std::array<float, 3> Origin{}, Angles{};
};
struct TBlockGeo {
    std::array<float, 3> Camera{};
    std::vector<TGeo> Items;
};

std::vector<TBlockGeo> Geometry(const TByteVec& file) {
    std::vector<TBlockGeo> out;
    auto src = TDemoSource::Memory(file.data(), file.size());
    src->ReadHeader();
    TRawBlock b;
    TProtocol proto;
    while (src->Next(b)) {
        TBlockGeo g;
        g.Camera = b.Angles;
        TProtocol after = proto;
        WalkMessages(b.Bytes(), proto, [&](int type, size_t offset, size_t len, const TProtocol& p) {
            const uint8_t* m = b.Data + offset;
            TGeo x;
            if (type == mcServerInfo) ServerInfoProtocol(m, len, after);
            if (IsEntityUpdateIn(p, type)) {
                TEntityUpdate u;
                EXPECT_TRUE(ParseEntityUpdate(p, m, len, u));
                x = {0x80, u.Entity, u.HasOrigin, u.HasAngle, u.Origin, u.Angles};
            } else if (type == mcSpawnBaseline || type == mcSpawnStatic || type == mcSpawnBaseline2 ||
                       type == mcSpawnStatic2) {
                TBaseline base;
                EXPECT_TRUE(ParseBaseline(p, m, len, base));
                const int code = type == mcSpawnBaseline2 ? mcSpawnBaseline
                                 : type == mcSpawnStatic2 ? mcSpawnStatic
                                                          : type;
                x = {code, base.Entity, {true, true, true}, {true, true, true}, base.Origin, base.Angles};
            } else if (type == mcSetAngle) {
                ByteReader r(m + 1, len - 1);
                x.Code = type;
                for (size_t k = 0; k < 3; ++k) {
                    x.HasAngle[k] = true;
                    x.Angles[k] = p.ReadAngle(r);
                }
            } else {
                return;
            }
            g.Items.push_back(x);
        });
        proto = after;
        out.push_back(std::move(g));
    }
    return out;
}

double AngleApart(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

// Every entity's and the camera's position and angles of b within the
// rounding stated of a's.
void ExpectSameGeometry(const TByteVec& a, const TByteVec& b, double coordTol, double angleTol) {
    const auto ga = Geometry(a), gb = Geometry(b);
    ASSERT_EQ(ga.size(), gb.size());
    size_t compared = 0;
    for (size_t i = 0; i < ga.size(); ++i) {
        EXPECT_EQ(ga[i].Camera, gb[i].Camera) << "block " << i;
        ASSERT_EQ(ga[i].Items.size(), gb[i].Items.size()) << "block " << i;
        for (size_t k = 0; k < ga[i].Items.size(); ++k) {
            const TGeo &x = ga[i].Items[k], &y = gb[i].Items[k];
            ASSERT_EQ(x.Code, y.Code) << "block " << i << " item " << k;
            EXPECT_EQ(x.Entity, y.Entity);
            EXPECT_EQ(x.HasOrigin, y.HasOrigin);
            EXPECT_EQ(x.HasAngle, y.HasAngle);
            for (size_t c = 0; c < 3; ++c) {
                ASSERT_LE(std::fabs(double(x.Origin[c]) - double(y.Origin[c])), coordTol + 1e-4)
                    << "block " << i << " item " << k << " axis " << c;
                ASSERT_LE(AngleApart(x.Angles[c], y.Angles[c]), angleTol + 1e-4)
                    << "block " << i << " item " << k << " axis " << c;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 0u);
}

const fs::path kDemos(BRV_DEMO_DIR);

}  // namespace

// Protocol 15 to 666 or 999 (any flags) and back gives back every byte.
TEST(Convert, RoundTripsFromProtocol15GiveBackTheOriginalBytes) {
    std::vector<std::pair<std::string, TByteVec>> demos = {{"sample", MakeSampleDemo({.blocks = 300})}};
    for (const char* name : {"e1m3.dem", "e1m4.dem", "e1m6.dem"})
        if (fs::exists(kDemos / name)) demos.emplace_back(name, FileBytes(kDemos / name));
    const TProtocol targets[] = {{666}, {999, 0}, {999, 130}, {999, 8}, {999, 20}, {999, 128 | 4}};
    for (const auto& [name, original] : demos) {
        for (const TProtocol& t : targets) {
            SCOPED_TRACE(name + " via " + ProtocolText(t));
            TConvertReport there;
            const TByteVec wide = Convert(original, t, &there);
            TDemoDocument doc;
            LoadBytes(doc, wide);
            EXPECT_EQ(doc.Protocols(), std::vector<TProtocol>({t}));
            EXPECT_TRUE(there.DroppedMsgs.empty() && there.DroppedValues.empty());
            EXPECT_EQ(there.MaxAngleRounding, 0);
            // only 24-bit coordinates round eighths, within 1/510 unit
            EXPECT_LE(there.MaxCoordRounding, (t.Flags & kPrfl24BitCoord) ? 1.0 / 510 + 1e-12 : 0.0);
            EXPECT_EQ(Convert(wide, TProtocol{15}), original);
        }
    }
    if (demos.size() == 1) GTEST_SKIP() << "no shared protocol-15 demos in " << kDemos;
}

// The extended demos converted: positions and angles kept within the rounding.
TEST(Convert, PositionsAndAnglesStayWithinTheRounding) {
    struct TCase {
        const char* File;
        TProtocol Target;
        double CoordTol, AngleTol;
    } cases[] = {
        {"p666-swampy.dem", {15}, 0, 0},
        {"p666-start-two-levels.dem", {15}, 0, 0},
        {"p999-lqdm3-flags130.dem", {666}, 1.0 / 16, 180.0 / 256},
        {"p999-lqdm3-flags130.dem", {15}, 1.0 / 16, 180.0 / 256},
        {"p999-e2m5.dem", {666}, 0, 0},
        {"e1m3.dem", {999, 8}, 1.0 / 510, 0},
    };
    int ran = 0;
    for (const TCase& c : cases) {
        if (!fs::exists(kDemos / c.File)) continue;
        SCOPED_TRACE(std::string(c.File) + " to " + ProtocolText(c.Target));
        const TByteVec in = FileBytes(kDemos / c.File);
        TConvertReport report;
        const TByteVec out = Convert(in, c.Target, &report);
        ExpectSameGeometry(in, out, c.CoordTol, c.AngleTol);
        EXPECT_LE(report.MaxCoordRounding, c.CoordTol + 1e-12);
        EXPECT_LE(report.MaxAngleRounding, c.AngleTol);
        TDemoDocument doc;
        TScriptHost host;
        EXPECT_EQ(ReadDemoBytes(doc, out.data(), out.size(), "x.dem", host).Outcome, TReadOutcome::Complete);
        ++ran;
    }
    // a 999 demo built here: float coordinates and angles to 15
    const TByteVec fine =
        OneBlock(999, kPrflFloatCoord | kPrflFloatAngle,
                 {
                     {0x80 | 0x02 | 0x10, 0x01, 0x66, 0x66, 0xC8, 0x42, 0x00, 0x00, 0x34, 0x42},  // x 100.2, yaw 45
                 });
    TConvertReport report;
    const TByteVec out = Convert(fine, TProtocol{15}, &report);
    ExpectSameGeometry(fine, out, 1.0 / 16, 180.0 / 256);
    EXPECT_NEAR(report.MaxCoordRounding, 0.05, 1e-5);  // 100.2 written as 100.25
    EXPECT_NEAR(report.MaxAngleRounding, 0, 1e-9);     // 45 degrees is step 32
    if (ran == 0) GTEST_SKIP() << "no shared demos in " << kDemos;
}

// A value the target cannot hold refuses the whole conversion, naming the
// first such place.
TEST(Convert, RefusalsNameTheBlockTheMessageAndTheValue) {
    const TByteVec far999 = {0x82, 0x01, 0x80, 0x38, 0x01, 0x00};  // x = 5000 in sixteenths
    auto sound = [](std::initializer_list<uint8_t> head) {
        TByteVec m(head);
        m.insert(m.end(), 6, 0);
        return m;
    };
    TByteVec clientArmour = {15, 0x00, 0x80, 0x02};  // bits 15 and 17: the armour's high byte
    clientArmour.insert(clientArmour.end(), 12, 0);
    clientArmour.push_back(1);
    TByteVec nanParticle = {18};
    for (int k = 0; k < 3; ++k) nanParticle.insert(nanParticle.end(), {0x00, 0x00, 0xC0, 0x7F});
    nanParticle.insert(nanParticle.end(), 5, 0);
    TByteVec bigFloat = {0x82, 0x01};
    bigFloat.insert(bigFloat.end(), {0x80, 0x40, 0x1C, 0x47});  // 40000.5
    TByteVec staticSound2 = {44};
    staticSound2.insert(staticSound2.end(), 6, 0);
    staticSound2.insert(staticSound2.end(), {0x00, 0x01, 255, 64});

    // a block of 130,000 moves: 1,040,000 bytes, 1,820,000 with float coordinates
    std::vector<TByteVec> moves(130000, TByteVec{0x8E, 0x01, 0, 0, 0, 0, 0, 0});

    const std::string at = "block 1, message 0 ";
    struct TCase {
        const char* Name;
        TByteVec Demo;
        TProtocol Target;
        std::string Text;
    } cases[] = {
        {"model above 255",
         OneBlock(666, 0, {{0x81, 0x84, 0x04, 0x01, 0x2C, 0x01}}),
         {15},
         "Cannot convert to protocol 15: " + at + "(updateentity): model 300 is above 255, the most protocol 15 holds"},
        {"sound number above 255",
         OneBlock(666, 0, {sound({6, 0x10, 0x08, 0x00, 0x2C, 0x01})}),
         {15},
         "Cannot convert to protocol 15: " + at + "(sound): sound number 300 is above 255, the most protocol 15 holds"},
        {"sound entity above 8191",
         OneBlock(666, 0, {sound({6, 0x08, 0x28, 0x23, 1, 1})}),
         {15},
         "Cannot convert to protocol 15: " + at +
             "(sound): sound entity 9000 is above 8191, the most protocol 15 holds"},
        {"coordinate beyond 4096 in 15",
         OneBlock(999, 128, {far999}),
         {15},
         "Cannot convert to protocol 15: " + at +
             "(updateentity): coordinate 5000 lies beyond -4096 to 4095.875, what protocol 15 holds"},
        {"coordinate beyond 4096 in 666",
         OneBlock(999, 128, {msgs::Nop(), far999}),
         {666},
         "Cannot convert to protocol 666: block 1, message 1 (updateentity): coordinate 5000 lies beyond -4096 to "
         "4095.875, what protocol 666 holds"},
        {"coordinate beyond 24-bit",
         OneBlock(999, 16, {bigFloat}),
         {999, 8},
         "Cannot convert to protocol 999 (24-bit coordinates): " + at +
             "(updateentity): coordinate 40000.5 lies beyond -32768 to 32767.996, what protocol 999 (24-bit "
             "coordinates) holds"},
        {"frame above 255",
         OneBlock(666, 0, {{42, 1, 0, 2, 1, 0x2C, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
         {15},
         "Cannot convert to protocol 15: " + at +
             "(spawnbaseline2): frame 300 is above 255, the most protocol 15 holds"},
        {"static sound above 255",
         OneBlock(666, 0, {staticSound2}),
         {15},
         "Cannot convert to protocol 15: " + at +
             "(spawnstaticsound2): sound number 256 is above 255, the most protocol 15 holds"},
        {"armour above 255",
         OneBlock(666, 0, {clientArmour}),
         {15},
         "Cannot convert to protocol 15: " + at +
             "(clientdata): armour 256 or more is above 255, the most protocol 15 holds"},
        {"not a number",
         OneBlock(999, 16, {nanParticle}),
         {666},
         "Cannot convert to protocol 666: " + at + "(particle): a coordinate is not a finite number"},
        {"unreadable message",
         OneBlock(15, 0, {{0x00}}),
         {666},
         "Cannot convert to protocol 666: block 1, message 0: a message that cannot be read in protocol 15"},
        {"block past 1 MiB",
         OneBlock(15, 0, moves),
         {999, 16},
         "Cannot convert to protocol 999 (float coordinates): block 1, the block would grow to 1820000 bytes, more "
         "than the 1048576 a demo's block may hold"},
        {"damaged block",
         TDemoBuilder("-1").Block({msgs::Nop()}).RawBlock(100, {1}).Bytes(),
         {666},
         "Cannot convert to protocol 666: block 1 is damaged (its length is 100)"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Refusal(c.Demo, c.Target), c.Text) << c.Name;

    // the first case is named, whatever comes after it
    const TByteVec two = TDemoBuilder("-1")
                             .Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {}, 999, 1, 0, 128)})
                             .Block({msgs::Nop(), msgs::Nop(), far999})
                             .Block({sound({6, 0x10, 0x08, 0x00, 0x2C, 0x01})})
                             .Bytes();
    EXPECT_EQ(Refusal(two, TProtocol{15}),
              "Cannot convert to protocol 15: block 1, message 2 (updateentity): coordinate 5000 lies beyond -4096 "
              "to 4095.875, what protocol 15 holds");
}

// What protocol 15 lacks is dropped and counted; what fits is rewritten.
TEST(Convert, WhatTheTargetLacksIsDroppedAndCounted) {
    const TByteVec alphaUpdate = {0x81, 0x80, 0x01, 0x01, 0x80};                             // entity 1, alpha 128
    const TByteVec baseline2 = {42, 1, 0, 4, 1, 7, 0, 0, 8, 0, 0, 16, 0, 0, 24, 0, 0, 128};  // alpha 128
    const TByteVec in = OneBlock(666, 0,
                                 {msgs::Time(1),
                                  {mcFog, 1, 2, 3, 4, 0, 0},
                                  {mcSkybox, 's', 0},
                                  {mcBonusFlash},
                                  {mcBonusFlash},
                                  alphaUpdate,
                                  baseline2});
    TConvertReport report;
    const TByteVec out = Convert(in, TProtocol{15}, &report);
    EXPECT_EQ(ConvertNotes(report), (std::vector<std::string>{
                                        "Dropped 1 skybox message, which the target protocol lacks.",
                                        "Dropped 2 bf messages, which the target protocol lacks.",
                                        "Dropped 1 fog message, which the target protocol lacks.",
                                        "Dropped 2 alpha values, which the target protocol cannot hold.",
                                    }));
    TDemoDocument doc;
    LoadBytes(doc, out);
    ASSERT_EQ(doc.BlockCount(), 2u);
    EXPECT_EQ(doc.Protocols(), std::vector<TProtocol>({TProtocol{15}}));
    ASSERT_EQ(doc.Block(1).MsgCount(), 3u);
    auto bytes = [&](size_t m) {
        auto d = doc.Block(1).Data(m);
        return TByteVec(d.begin(), d.end());
    };
    EXPECT_EQ(bytes(1), (TByteVec{0x81, 0x00, 0x01}));
    EXPECT_EQ(bytes(2), (TByteVec{22, 1, 0, 1, 7, 0, 0, 8, 0, 0, 16, 0, 0, 24, 0, 0}));
    // and nothing is lost the other way
    TConvertReport back;
    const TByteVec wide = Convert(out, TProtocol{666}, &back);
    EXPECT_TRUE(ConvertNotes(back).empty());
    EXPECT_EQ(Convert(wide, TProtocol{15}), out);
}

// File > Convert Protocol: one step of the history, announced.
TEST(Convert, TheOpenDemoIsConvertedAsOneUndoStep) {
    const TByteVec in = OneBlock(999, 130, {msgs::Time(1), {0x82, 0x01, 0x48, 0x06, 0x00, 0x00}, msgs::Print("hi")});
    TDemoDocument doc;
    LoadBytes(doc, in);
    const TByteVec original = SavedBytes(doc);
    TUndoHistory history;
    TNullHost host;
    int notices = 0;
    std::vector<int32_t> seen;  // the protocol the document names when blocks come in
    TSubscription sub = doc.Subscribe([&](const TChange& c) {
        ++notices;
        if (c.Kind == TChangeKind::BlocksInserted) seen.push_back(doc.Protocols().at(0).Version);
    });

    ASSERT_TRUE(ConvertDocument(doc, history, TProtocol{15}, host));
    EXPECT_GT(notices, 0);
    EXPECT_EQ(history.Count(), 1u);
    EXPECT_EQ(history.UndoName(), "convert protocol");
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(doc.Protocols(), std::vector<TProtocol>({TProtocol{15}}));
    const TByteVec converted = SavedBytes(doc);
    EXPECT_EQ(converted, Convert(original, TProtocol{15}));
    EXPECT_EQ(doc.Block(1).Origin(1)[0], 100.5f);
    EXPECT_EQ(doc.Block(1).Protocol, TProtocol{15});
    // a demo already in the target is left alone
    EXPECT_FALSE(ConvertDocument(doc, history, TProtocol{15}, host));
    EXPECT_EQ(history.Count(), 1u);

    ASSERT_TRUE(history.Undo(doc));
    EXPECT_EQ(seen, (std::vector<int32_t>{15, 999}));
    EXPECT_EQ(SavedBytes(doc), original);
    EXPECT_EQ(doc.Protocols(), std::vector<TProtocol>({TProtocol{999, 130}}));
    EXPECT_FALSE(doc.Modified());
    ASSERT_TRUE(history.Redo(doc));
    EXPECT_EQ(SavedBytes(doc), converted);

    // a demo loaded beyond the block limit converts whole
    TDemoBuilder longer("-1");
    longer.Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {}, 666)});
    for (int k = 0; k < kMaxBlocks + 10; ++k) longer.Block({msgs::Time(float(k))});
    TDemoDocument big;
    TReadOptions any;
    any.AnyLength = true;
    ReadDemoBytes(big, longer.Bytes().data(), longer.Bytes().size(), "x.dem", host, any);
    ASSERT_EQ(big.BlockCount(), size_t(kMaxBlocks) + 11);
    TUndoHistory bigHistory;
    ASSERT_TRUE(ConvertDocument(big, bigHistory, TProtocol{15}, host));
    EXPECT_EQ(big.BlockCount(), size_t(kMaxBlocks) + 11);
    EXPECT_EQ(big.Block(big.BlockCount() - 1).Time, float(kMaxBlocks + 9));

    // refused: nothing changes, no step
    TDemoDocument far;
    LoadBytes(far, OneBlock(999, 128, {{0x82, 0x01, 0x80, 0x38, 0x01, 0x00}}));
    const TByteVec farBytes = SavedBytes(far);
    TUndoHistory farHistory;
    EXPECT_THROW(ConvertDocument(far, farHistory, TProtocol{666}, host), EConvertRefused);
    EXPECT_EQ(SavedBytes(far), farBytes);
    EXPECT_FALSE(farHistory.CanUndo());
    EXPECT_FALSE(far.Modified());
}
