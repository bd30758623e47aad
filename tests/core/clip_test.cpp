// Cutting a clip out of a demo by server time.
#include <gtest/gtest.h>

#include <filesystem>

#include "document/demobuilder.h"
#include "document/reader.h"
#include "platform/errors.h"
#include "testhost.h"
#include "tools/clip.h"

namespace fs = std::filesystem;

namespace {

// A level: serverinfo, two sign-on blocks, then blocks every 0.1 s from
// 0.1 on, every fifth without a time message.
void Level(TDemoBuilder& b, const char* map, int blocks) {
    b.Block({msgs::ServerInfo("L", {map, "progs/player.mdl"}, {"a.wav"}), msgs::SignOn(1)});
    b.Block({msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SignOn(2)});
    b.Block({msgs::SetView(1), msgs::SignOn(3)});
    for (int k = 1; k <= blocks; ++k) {
        if (k % 5 == 0) b.Block({msgs::Nop()});
        else b.Block({msgs::Time(float(k) / 10)});
    }
}

TByteVec TwoLevels() {
    TDemoBuilder b("-1");
    Level(b, "maps/a.bsp", 50);  // 0.1 .. 5.0 s
    b.Block({msgs::StuffText("reconnect\n")});
    Level(b, "maps/b.bsp", 100);  // 0.1 .. 10.0 s
    return b.Bytes();
}

struct TClipped {
    TClipResult Result;
    TByteVec Bytes;
};

TClipped Cut(const TByteVec& demo, TClipOptions o) {
    auto src = TDemoSource::Memory(demo.data(), demo.size());
    TDemoMemorySink out;
    TScriptHost host;
    TClipped c;
    c.Result = CutDemo(*src, out, o, host);
    c.Bytes = std::move(out.Bytes);
    return c;
}

}  // namespace

TEST(ClipTime, SecondsOrMinutes) {
    const std::pair<const char*, double> good[] = {{"75", 75},  {"75.25", 75.25}, {"1:15", 75}, {"1:15.5", 75.5},
                                                   {"0:05", 5}, {"12:00", 720},   {"0", 0}};
    for (auto [text, want] : good) {
        double t = -1;
        EXPECT_TRUE(ParseClipTime(text, t)) << text;
        EXPECT_DOUBLE_EQ(t, want) << text;
    }
    for (const char* bad : {"", "1:5", "1:75", "-3", "abc", "1:15x", "1::15", "1e3"}) {
        double t;
        EXPECT_FALSE(ParseClipTime(bad, t)) << bad;
    }
}

TEST(Clip, BlocksInRangeAfterTheirLevelsOpening) {
    const TByteVec demo = TwoLevels();
    struct Case {
        const char* what;
        TClipOptions options;
        int level;
        uint64_t first, blocks;
        const char* map;
    };
    const Case cases[] = {
        // 1.0 to 2.0 s of level one: block 2 + k holds k / 10 s, or the
        // time before it when k is a multiple of 5; blocks 13 to 22
        {"level one", {1.0, 2.0, 0}, 1, 13, 10, "maps/a.bsp"},
        // a time only level two reaches (it starts at block 54); the ends
        // of the range are compared as the demo stores its times
        {"past level one's end", {7.0, 7.3, 0}, 2, 56 + 71, 3, "maps/b.bsp"},
        {"level two by number", {1.0, 1.15, 2}, 2, 56 + 11, 1, "maps/b.bsp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TClipped clip = Cut(demo, c.options);
        EXPECT_EQ(clip.Result.Level, c.level);
        EXPECT_EQ(clip.Result.FirstBlock, c.first);
        EXPECT_EQ(clip.Result.Blocks, c.blocks);
        TDemoDocument doc;
        LoadBytes(doc, clip.Bytes);
        ASSERT_EQ(doc.BlockCount(), 3 + c.blocks);
        EXPECT_EQ(doc.MapName(), c.map);
        EXPECT_EQ(doc.Block(0).Caption(0).substr(0, 10), "serverinfo");
        EXPECT_GE(clip.Result.FirstTime, float(c.options.From));
        EXPECT_LE(clip.Result.LastTime, float(c.options.To));
    }
    EXPECT_THROW(Cut(demo, {20, 30, 0}), EDemoError);
    EXPECT_THROW(Cut(demo, {7, 8, 1}), EDemoError);
}

TEST(Clip, ShowsItsProgress) {
    // Level two's clip reads all 157 blocks: reports at the blocks 0, 50,
    // 100 and 150, then the bar goes.
    const TByteVec demo = TwoLevels();
    auto src = TDemoSource::Memory(demo.data(), demo.size());
    TDemoMemorySink out;
    TScriptHost host;
    CutDemo(*src, out, {1.0, 2.0, 2}, host);
    ASSERT_EQ(host.Labels.size(), 4u);
    EXPECT_EQ(host.Labels[0].rfind("Cutting ", 0), 0u);
    EXPECT_NE(host.Labels[0].find(" of " + std::to_string(demo.size())), std::string::npos) << host.Labels[0];
    EXPECT_EQ(host.Shows, 1);
    EXPECT_EQ(host.Hides, 1);
}

TEST(Clip, StopsAtADamagedBlockKeepingWhatCameBefore) {
    // The recording ends inside a block (10 bytes claimed, 1 there), or a
    // block's length is negative, after level two's range has begun: the
    // clip holds the blocks before it and says why it ends. Damage before
    // the range says the same, with nothing to clip.
    struct Case {
        const char* what;
        int32_t length;
        TByteVec bytes;
    };
    const Case cases[] = {{"cut short", 10, {1}}, {"negative length", -5, {1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDemoBuilder b("-1");
        Level(b, "maps/a.bsp", 50);
        b.Block({msgs::StuffText("reconnect\n")});
        Level(b, "maps/b.bsp", 20);  // 0.1 .. 2.0 s in blocks 57 to 76
        b.RawBlock(c.length, c.bytes);
        const TByteVec demo = b.Bytes();
        const TClipped clip = Cut(demo, {1.0, 100, 2});
        EXPECT_EQ(clip.Result.Level, 2);
        // block 66 carries 0.9 s; 1.1 s to 2.0 s in blocks 67 to 76
        EXPECT_EQ(clip.Result.FirstBlock, 67u);
        EXPECT_EQ(clip.Result.LastBlock, 76u);
        EXPECT_EQ(clip.Result.Blocks, 10u);
        EXPECT_NE(clip.Result.Note.find("Block 77 "), std::string::npos) << clip.Result.Note;
        TDemoDocument doc;
        LoadBytes(doc, clip.Bytes);
        EXPECT_EQ(doc.BlockCount(), 3u + 10);
        EXPECT_EQ(doc.MapName(), "maps/b.bsp");
        // A range the damage comes before.
        const TClipped none = Cut(demo, {3.0, 4.0, 2});
        EXPECT_EQ(none.Result.Blocks, 0u);
        EXPECT_TRUE(none.Bytes.empty());
        EXPECT_NE(none.Result.Note.find("Block 77 "), std::string::npos) << none.Result.Note;
    }
    // Running through gives no note.
    EXPECT_EQ(Cut(TwoLevels(), {1.0, 2.0, 0}).Result.Note, "");
}

TEST(Clip, RealDemosHoldExactlyTheBlocksInRange) {
    for (const char* name : {"e1m3.dem", "p999-e2m5.dem"}) {
        const fs::path path = fs::path(BRV_DEMO_DIR) / name;
        if (!fs::exists(path)) GTEST_SKIP() << "no real demos at " << BRV_DEMO_DIR;
        SCOPED_TRACE(name);
        TDemoDocument doc;
        TScriptHost host;
        ReadDemo(doc, path.string(), host);
        // Each block's time, carried over blocks without a time message; the
        // range: 2 s to 4 s after the time at the end of the opening.
        std::vector<float> times;
        float t = 0;
        for (size_t b = 0; b < doc.BlockCount(); ++b) {
            const TMessageBlock& block = doc.Block(b);
            for (size_t i = 0; i < block.MsgCount(); ++i)
                if (block.MsgType(i) == mcTime) t = block.Time;
            times.push_back(t);
        }
        const float from = times[3] + 2, to = from + 2;
        std::vector<size_t> want;
        for (size_t b = 3; b < doc.BlockCount(); ++b)
            if (times[b] >= from && times[b] <= to) want.push_back(b);
        ASSERT_FALSE(want.empty());
        auto src = TDemoSource::Open(path.string());
        TDemoMemorySink out;
        const TClipResult r = CutDemo(*src, out, {from, to, 0}, host);
        EXPECT_EQ(r.Blocks, want.size());
        TDemoDocument clip;
        LoadBytes(clip, out.Bytes);
        ASSERT_EQ(clip.BlockCount(), 3 + want.size());
        for (size_t k = 0; k < 3; ++k) {
            auto a = doc.Block(k).Bytes(), c = clip.Block(k).Bytes();
            EXPECT_TRUE(std::equal(a.begin(), a.end(), c.begin(), c.end())) << k;
        }
        for (size_t k = 0; k < want.size(); ++k) {
            auto a = doc.Block(want[k]).Bytes(), c = clip.Block(3 + k).Bytes();
            ASSERT_TRUE(std::equal(a.begin(), a.end(), c.begin(), c.end())) << k;
        }
    }
}
