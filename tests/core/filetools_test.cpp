// Split, Splice and Compress on generated and real demo files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "document/demo.h"
#include "document/demobuilder.h"
#include "document/demofile.h"
#include "document/reader.h"
#include "platform/errors.h"
#include "platform/fileio.h"
#include "support/docbytes.h"
#include "support/tempname.h"
#include "testhost.h"
#include "tools/filetools.h"

namespace fs = std::filesystem;

namespace {

struct TFileBlocks {
    std::string Header;
    std::vector<TByteVec> Blocks;  // each: the 16 header bytes and the data
};

TFileBlocks ReadBlocks(const std::string& path) {
    TFileBlocks out;
    auto src = TDemoSource::Open(path);
    if (src->Size() == 0) return out;
    src->ReadHeader();
    out.Header = src->HeaderLine();
    TRawBlock b;
    while (src->Next(b)) {
        TByteVec bytes(b.Head.begin(), b.Head.end());
        bytes.insert(bytes.end(), b.Data, b.Data + b.Present);
        out.Blocks.push_back(std::move(bytes));
    }
    return out;
}

// A level's opening: serverinfo and sign-on, then n - 3 blocks each telling
// its number by its time.
void Level(TDemoBuilder& b, int n, const std::string& map, int first = 0) {
    b.Block({msgs::ServerInfo("L", {map, "progs/player.mdl"}, {"a.wav"}), msgs::SignOn(1)});
    b.Block({msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SignOn(2)});
    b.Block({msgs::SetView(1), msgs::SignOn(3)});
    for (int k = 3; k < n; ++k) b.Block({msgs::Time(float(first + k))});
}

TByteVec Numbered(int n) {
    TDemoBuilder b("-1");
    Level(b, n, "maps/a.bsp");
    return b.Bytes();
}

TByteVec Frag() { return {14, 0, 1, 0}; }

struct Tools : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir =
            UniqueTempPath("brv_tools_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    std::string Write(const std::string& name, const TByteVec& bytes) const {
        SaveBytes(Path(name), bytes);
        return Path(name);
    }
};

// Every file loads completely in the reader.
void ExpectLoads(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        TDemoDocument doc;
        TScriptHost host;
        EXPECT_EQ(ReadDemo(doc, f, host).Outcome, TReadOutcome::Complete) << f;
    }
}

std::string RealDemo(const char* name) {
    const fs::path p = fs::path(BRV_DEMO_DIR) / name;
    return fs::exists(p) ? p.string() : std::string();
}

}  // namespace

TEST(SplitStem, CutsAtTheExtensionOfTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/quake/id1/DEMO1.DEM", "/quake/id1/DEMO1."},
        {"/my.demos/a.dem", "/my.demos/a."},
        {"/demos/noext", "/demos/noext."},
        {"/demos/two.dots.dem", "/demos/two.dots."},
        {"rel/x.dem", "rel/x."},
    };
    for (auto [path, stem] : cases) EXPECT_EQ(SplitStem(path), stem) << path;
}

TEST_F(Tools, SplitCountsAndOpenings) {
    struct Case {
        int blocks, size;
        std::vector<size_t> counts;  // blocks per piece, the opening included
    };
    const Case cases[] = {
        {18, 4, {5, 8, 8, 6}},
        {20, 4, {5, 8, 8, 8, 3}},  // the split after the last block opens a piece of the opening only
        {10, 32497, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blocks) + " blocks, size " + std::to_string(c.size));
        const std::string in = Write("d.dem", Numbered(c.blocks));
        const TFileBlocks all = ReadBlocks(in);
        TScriptHost host;
        TSplitOptions o;
        o.SplitSize = [&] { return c.size; };
        const TToolResult r = SplitDemo(in, o, host);
        ASSERT_EQ(r.Files.size(), c.counts.size());
        EXPECT_TRUE(r.Notes.empty());
        size_t next = 0;
        for (size_t k = 0; k < r.Files.size(); ++k) {
            EXPECT_EQ(r.Files[k], Path("d." + std::to_string(k)));
            const TFileBlocks piece = ReadBlocks(r.Files[k]);
            EXPECT_EQ(piece.Header, "-1");
            ASSERT_EQ(piece.Blocks.size(), c.counts[k]) << k;
            size_t at = 0;
            if (k > 0) {
                for (; at < 3; ++at) EXPECT_EQ(piece.Blocks[at], all.Blocks[at]);
            }
            for (; at < piece.Blocks.size(); ++at) EXPECT_EQ(piece.Blocks[at], all.Blocks[next++]);
        }
        EXPECT_EQ(next, all.Blocks.size());
        ExpectLoads(r.Files);
        for (const auto& f : r.Files) fs::remove(f);
    }
}

TEST_F(Tools, SplitNeverWritesOverItsInput) {
    // "d.0" would be the first piece of itself.
    const std::string in = Write("d.0", Numbered(12));
    const auto before = ReadBlocks(in).Blocks;
    TScriptHost host;
    EXPECT_THROW(SplitDemo(in, {}, host), EDemoError);
    EXPECT_EQ(ReadBlocks(in).Blocks, before);
    EXPECT_FALSE(fs::exists(Path("d.1")));
    // An empty file writes nothing.
    EXPECT_TRUE(SplitDemo(Write("e.dem", {}), {}, host).Files.empty());
    EXPECT_FALSE(fs::exists(Path("e.0")));
}

TEST_F(Tools, LevelChangeStartsASeriesWithItsOwnOpening) {
    TDemoBuilder b("-1");
    Level(b, 8, "maps/a.bsp");
    b.Block({msgs::StuffText("reconnect\n")});
    Level(b, 9, "maps/b.bsp", 100);
    const std::string in = Write("two.dem", b.Bytes());
    const TFileBlocks all = ReadBlocks(in);

    TScriptHost host;
    host.Answers = {true};
    std::vector<std::string> names = {Path("two.dem"), Path("next.dem")};  // the first would replace two.0
    TSplitOptions o;
    o.SplitSize = [] { return 4; };
    o.PickLevelName = [&] {
        std::string n = names.front();
        names.erase(names.begin());
        return n;
    };
    const TToolResult r = SplitDemo(in, o, host);
    EXPECT_EQ(host.Questions, std::vector<std::string>{kLevelQuestionText});
    EXPECT_EQ(host.Messages.size(), 1u);  // the refused name
    ASSERT_EQ(r.Files, (std::vector<std::string>{Path("two.0"), Path("two.1"), Path("next.0"), Path("next.1")}));
    // two.1: level one's opening, then blocks 5 to 8 (the reconnect last).
    EXPECT_EQ(ReadBlocks(Path("two.1")).Blocks.size(), 3u + 4u);
    // next.0: the header line, then level two from its serverinfo on.
    const TFileBlocks n0 = ReadBlocks(Path("next.0"));
    ASSERT_EQ(n0.Blocks.size(), 5u);
    EXPECT_EQ(n0.Blocks[0], all.Blocks[9]);
    // next.1 opens with level two's first three blocks, not level one's.
    const TFileBlocks n1 = ReadBlocks(Path("next.1"));
    ASSERT_EQ(n1.Blocks.size(), 3u + 4u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(n1.Blocks[k], all.Blocks[9 + k]);
    EXPECT_EQ(n1.Blocks[3], all.Blocks[14]);
    ExpectLoads(r.Files);

    // No to the question: the pieces go on by size alone.
    TScriptHost no;
    const TToolResult plain = SplitDemo(in, o, no);
    EXPECT_EQ(no.Questions.size(), 1u);
    EXPECT_EQ(plain.Files.size(), 4u);
    EXPECT_EQ(plain.Files.back(), Path("two.3"));
}

TEST_F(Tools, SplitRealDemos) {
    struct Case {
        const char* file;
        int size;
    };
    const Case cases[] = {{"p666-swampy.dem", 4},
                          {"p999-lqdm3-flags130.dem", 4},
                          {"e1m3.dem", 1000},
                          {"p666-start-two-levels.dem", 1000},
                          {"p999-e2m5.dem", 1000}};
    for (const Case& c : cases) {
        const std::string src = RealDemo(c.file);
        if (src.empty()) GTEST_SKIP() << "no real demos at " << BRV_DEMO_DIR;
        SCOPED_TRACE(c.file);
        const std::string in = Path("real.dem");
        fs::copy_file(src, in, fs::copy_options::overwrite_existing);
        // The shared demos are read-only; the copy is the test's own.
        fs::permissions(in, fs::perms::owner_write, fs::perm_options::add);
        const TFileBlocks all = ReadBlocks(in);
        TScriptHost host;
        TSplitOptions o;
        o.SplitSize = [&] { return c.size; };
        const TToolResult r = SplitDemo(in, o, host);
        const size_t n = all.Blocks.size(), per = size_t(c.size) + 1;
        // The first piece holds size + 1 blocks, each later one the opening
        // and size + 1 more, the last what is left.
        ASSERT_EQ(r.Files.size(), n / per + 1);
        size_t seen = 0;
        for (size_t k = 0; k < r.Files.size(); ++k) {
            const size_t body = std::min(per, n - seen);
            EXPECT_EQ(ReadBlocks(r.Files[k]).Blocks.size(), (k ? 3 : 0) + body) << k;
            seen += body;
        }
        ExpectLoads(r.Files);
        for (const auto& f : r.Files) fs::remove(f);
    }
}

// A block of the given message bytes, as a file holds it.
TByteVec BlockBytes(const TByteVec& data, std::array<float, 3> angles = {0, 0, 0}) {
    TDemoBuilder b("");
    b.Block({data}, angles);
    const TByteVec& all = b.Bytes();
    return TByteVec(all.begin() + 1, all.end());  // without the empty header line
}

TEST_F(Tools, SpliceOpeningThenEveryonesPlay) {
    const std::string a = Write("a.dem", Numbered(10));
    TDemoBuilder cb("-1");
    Level(cb, 6, "maps/c.bsp", 50);
    const std::string c = Write("c.dem", cb.Bytes());
    const TFileBlocks fa = ReadBlocks(a), fc = ReadBlocks(c);
    TScriptHost host;
    const TToolResult r = SpliceDemos(Path("out.dem"), {a, c, a}, host);
    EXPECT_TRUE(r.Notes.empty());
    const TFileBlocks out = ReadBlocks(Path("out.dem"));
    // Each change of level: a reconnect, then the next level's whole opening.
    const TByteVec reconnect = BlockBytes(msgs::StuffText("reconnect\n"));
    std::vector<TByteVec> want(fa.Blocks.begin(), fa.Blocks.end());
    want.push_back(reconnect);
    want.insert(want.end(), fc.Blocks.begin(), fc.Blocks.end());
    want.push_back(reconnect);
    want.insert(want.end(), fa.Blocks.begin(), fa.Blocks.end());
    EXPECT_EQ(out.Blocks, want);
    ExpectLoads({Path("out.dem")});

    // A demo with itself: its opening, then its play twice.
    SpliceDemos(Path("self.dem"), {a, a}, host);
    EXPECT_EQ(ReadBlocks(Path("self.dem")).Blocks.size(), 3u + 2u * 7u);

    // A first input of a header alone gives the header; the next input's
    // opening goes out whole, as a first input's does.
    const std::string header = Write("header.dem", TByteVec{'2', '\n'});
    SpliceDemos(Path("late.dem"), {header, c}, host);
    const TFileBlocks late = ReadBlocks(Path("late.dem"));
    EXPECT_EQ(late.Blocks, fc.Blocks);
    ExpectLoads({Path("late.dem")});

    EXPECT_THROW(SpliceDemos(Path("x.dem"), {a}, host), EDemoError);
    EXPECT_THROW(SpliceDemos(a, {c, a}, host), EDemoError);  // would replace an input
    EXPECT_EQ(ReadBlocks(a).Blocks, fa.Blocks);
    EXPECT_FALSE(fs::exists(Path("x.dem")));
}

TEST_F(Tools, SpliceDropsTheDisconnectsThatWouldEndThePlay) {
    // Each input ends as recorded demos do; the second's last block holds a
    // disconnect among other messages. Only the last input keeps its
    // disconnect; a block left empty is left out (an empty block ends the
    // play too).
    auto ending = [](const TByteVec& last) {
        TDemoBuilder b("-1");
        Level(b, 6, "maps/a.bsp");
        b.Block({last});
        return b.Bytes();
    };
    const TByteVec disconnect = {mcDisconnect};
    const std::string a = Write("a.dem", ending(disconnect));
    TByteVec mixed = msgs::Time(9);
    mixed.push_back(mcDisconnect);
    const TByteVec print = msgs::Print("bye");
    mixed.insert(mixed.end(), print.begin(), print.end());
    const std::string b = Write("b.dem", ending(mixed));
    TScriptHost host;
    SpliceDemos(Path("out.dem"), {a, b, a}, host);
    const TFileBlocks fa = ReadBlocks(a);
    std::vector<TByteVec> want(fa.Blocks.begin(), fa.Blocks.end() - 1);
    want.insert(want.end(), fa.Blocks.begin() + 3, fa.Blocks.end() - 1);  // b's play: the same time blocks
    TByteVec kept = msgs::Time(9);
    kept.insert(kept.end(), print.begin(), print.end());
    want.push_back(BlockBytes(kept));
    want.insert(want.end(), fa.Blocks.begin() + 3, fa.Blocks.end());
    EXPECT_EQ(ReadBlocks(Path("out.dem")).Blocks, want);
    ExpectLoads({Path("out.dem")});
}

TEST_F(Tools, SpliceWalksTheLastBlockInItsOwnProtocol) {
    // In protocol 999 with 32-bit coordinates an entity update's origin
    // holds a byte 2 that a protocol-15 walk would take for a disconnect.
    const TByteVec update = {0x82, 0x01, 0x00, 0x00, 0x02, 0x00};
    struct TCase {
        const char* what;
        int32_t protocol;
        uint32_t flags;
        TByteVec last;  // the last block of the first input
        TByteVec kept;  // what is left of it
    } cases[] = {
        {"protocol 15", 15, 0, {0x82, 0x01, 0x00, 0x00, 0x02, 0x02}, {0x82, 0x01, 0x00, 0x00}},
        {"protocol 666", 666, 0, {0x82, 0x01, 0x00, 0x00, 0x02, 0x02}, {0x82, 0x01, 0x00, 0x00}},
        {"protocol 999, 32-bit coordinates", 999, 130, {0x82, 0x01, 0x00, 0x00, 0x02, 0x00, 0x02}, update},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TDemoBuilder d("-1");
        d.Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {}, c.protocol, 1, 0, c.flags), msgs::SignOn(1)});
        d.Block({msgs::SignOn(2)});
        d.Block({msgs::SignOn(3)});
        d.Block({msgs::Time(1)});
        d.Block({c.last});
        const std::string in = Write("in.dem", d.Bytes());
        TScriptHost host;
        SpliceDemos(Path("out.dem"), {in, in}, host);
        const TFileBlocks out = ReadBlocks(Path("out.dem"));
        ASSERT_EQ(out.Blocks.size(), 5u + 2u);
        EXPECT_EQ(out.Blocks[4], BlockBytes(c.kept));
        EXPECT_EQ(out.Blocks[6], ReadBlocks(in).Blocks[4]);  // the last input keeps it
    }
}

TEST_F(Tools, SpliceLeavesOutWhatAFileEndsInside) {
    TByteVec cut = Numbered(6);
    const TByteVec whole = cut;
    // A last block announcing 5 bytes with 2 present, then a bare header.
    TByteVec shortBlock = {5, 0, 0, 0};
    shortBlock.resize(16, 0);
    shortBlock.push_back(7);
    shortBlock.push_back(0);
    cut.insert(cut.end(), shortBlock.begin(), shortBlock.end());
    const std::string a = Write("a.dem", cut);
    TByteVec bare = whole;
    bare.resize(bare.size() + 16, 0);  // a header with no data after it
    const std::string b = Write("b.dem", bare);
    TScriptHost host;
    host.Answers = {true};  // keep what was read
    const TToolResult r = SpliceDemos(Path("out.dem"), {a, b}, host);
    ASSERT_EQ(r.Notes.size(), 1u);
    EXPECT_NE(r.Notes[0].find("cut short"), std::string::npos);
    EXPECT_EQ(host.Questions, (std::vector<std::string>{r.Notes[0] + "\n" + kKeepPartialText}));
    const TFileBlocks out = ReadBlocks(Path("out.dem"));
    // a's six blocks, then b's three after its opening; every block framed.
    EXPECT_EQ(out.Blocks.size(), 6u + 3u);
    ExpectLoads({Path("out.dem")});
}

TEST_F(Tools, AFailedRunLeavesTheFileItWouldReplace) {
    // An output that already exists keeps its bytes when the run fails
    // partway: nothing replaces it before the new file is complete, and no
    // half-written file is left beside it.
    const std::string good = Write("good.dem", Numbered(12));
    const std::string junk = Write("junk.dem", TByteVec{'n', 'o', ' ', 'd', 'e', 'm', 'o', '\n', 1, 2, 3});
    const std::string out = Write("out.dem", Numbered(5));
    const TByteVec before = ReadAll(out);
    const struct {
        const char* what;
        std::function<void(IHost&)> run;
    } cases[] = {
        {"splice, the second input no demo",
         [&](IHost& h) {
             SpliceDemos(out, {good, junk}, h);
         }},
        {"splice, the last input missing",
         [&](IHost& h) {
             SpliceDemos(out, {good, good, Path("gone.dem")}, h);
         }},
        {"compress of no demo", [&](IHost& h) { CompressDemo(junk, out, {}, h); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScriptHost host;
        EXPECT_ANY_THROW(c.run(host));
        EXPECT_EQ(ReadAll(out), before);
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
        EXPECT_EQ(files, 3u);
    }
}

TEST_F(Tools, DamagedLengthsEndARun) {
    // What came before the damage is written when it is to be kept.
    TByteVec bytes = Numbered(8);
    TByteVec neg = {0xF6, 0xFF, 0xFF, 0xFF};  // -10
    neg.resize(16, 0);
    bytes.insert(bytes.end(), neg.begin(), neg.end());
    bytes.insert(bytes.end(), 40, 0);
    const std::string in = Write("neg.dem", bytes);
    TScriptHost host;
    const TToolResult c = CompressDemo(in, Path("c.dem"), {}, host, TPartial::Keep);
    ASSERT_EQ(c.Notes.size(), 1u);
    EXPECT_TRUE(c.Damaged);
    EXPECT_NE(c.Notes[0].find("negative length"), std::string::npos);
    EXPECT_EQ(ReadBlocks(Path("c.dem")).Blocks.size(), 8u);
    const TToolResult s = SplitDemo(in, {}, host);
    ASSERT_EQ(s.Notes.size(), 1u);
    EXPECT_EQ(ReadBlocks(Path("neg.0")).Blocks.size(), 8u);
    const TToolResult j = SpliceDemos(Path("j.dem"), {in, in}, host, TPartial::Keep);
    EXPECT_EQ(j.Notes.size(), 1u);
    EXPECT_EQ(ReadBlocks(Path("j.dem")).Blocks.size(), 8u);
    EXPECT_TRUE(host.Questions.empty());
    // Dropped, nothing is there.
    const TToolResult d = SpliceDemos(Path("d.dem"), {in, in}, host, TPartial::Discard);
    EXPECT_TRUE(d.Files.empty());
    EXPECT_FALSE(fs::exists(Path("d.dem")));
}

TEST_F(Tools, CompressKeepsTheBlocksAroundEvents) {
    TDemoBuilder b("-1");
    Level(b, 1200, "maps/a.bsp");
    TByteVec bytes = b.Bytes();
    const std::string plain = Write("plain.dem", bytes);
    // The same demo with a frag in block 1000.
    TDemoBuilder fb("-1");
    fb.Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}), msgs::SignOn(1)});
    fb.Block({msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SignOn(2)});
    fb.Block({msgs::SetView(1), msgs::SignOn(3)});
    for (int k = 3; k < 1200; ++k) {
        if (k == 1000) fb.Block({msgs::Time(float(k)), Frag()});
        else fb.Block({msgs::Time(float(k))});
    }
    const std::string in = Write("frag.dem", fb.Bytes());
    const TFileBlocks all = ReadBlocks(in);

    struct Case {
        TCompressOptions options;
        std::vector<std::pair<size_t, size_t>> kept;  // inclusive ranges of block indexes
    };
    TCompressOptions lan;
    lan.Lan = true;
    lan.Before = 0;
    const Case cases[] = {
        // 60 blocks before, 30 after; the sign-on in blocks 0 to 2 keeps the opening up to 2 + 30
        {TCompressOptions{}, {{0, 32}, {940, 1030}}},
        {lan, {{0, 62}, {1000, 1060}}},  // nothing before, 60 after
    };
    for (const Case& c : cases) {
        TScriptHost host;
        const TToolResult r = CompressDemo(in, Path("out.dem"), c.options, host);
        EXPECT_TRUE(r.Notes.empty());
        std::vector<TByteVec> want;
        for (auto [from, to] : c.kept)
            for (size_t k = from; k <= to; ++k) want.push_back(all.Blocks[k]);
        const TFileBlocks out = ReadBlocks(Path("out.dem"));
        EXPECT_EQ(out.Header, "-1");
        EXPECT_EQ(out.Blocks.size(), want.size());
        EXPECT_TRUE(out.Blocks == want);
    }
    // Without events beyond the sign-on only the opening stays.
    TScriptHost host;
    CompressDemo(plain, Path("quiet.dem"), {}, host);
    EXPECT_EQ(ReadBlocks(Path("quiet.dem")).Blocks.size(), 33u);
    EXPECT_THROW(CompressDemo(in, in, {}, host), EDemoError);
    EXPECT_EQ(ReadBlocks(in).Blocks.size(), 1200u);
}

TEST(CompressWalk, MeasuresEveryProtocolAndStaysInTheBlock) {
    struct Case {
        const char* what;
        TByteVec bytes;
        std::vector<int> codes;
    };
    const TByteVec stuff = msgs::StuffText("bf\n"), sound = msgs::Sound(0, 9, 1, {0, 0, 0});
    auto cat = [](std::initializer_list<TByteVec> parts) {
        TByteVec out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Case cases[] = {
        {"a zero byte is a message of its own", cat({{0, 0}, stuff}), {0, 0, 9}},
        {"stufftext and sound apart", cat({stuff, sound}), {9, 6}},
        {"cutscene is a string, not an update", cat({{34, 'a', 'b', 0}, msgs::Time(1)}), {34, 7}},
        {"a text without its zero ends the walk", cat({msgs::Time(1), {8, 'a', 'b'}}), {7}},
        {"an unknown tempentity ends the walk", cat({{23, 99, 1, 2, 3}, msgs::Time(1)}), {}},
    };
    for (const Case& c : cases) {
        TProtocol p;
        EXPECT_EQ(WalkCodes(c.bytes.data(), c.bytes.size(), p), c.codes) << c.what;
    }
    // A serverinfo switches the rest of the walk to its protocol: in 666 a
    // code 41 is fog, in 15 an entity update.
    const TByteVec info = msgs::ServerInfo("L", {"maps/a.bsp"}, {}, 666);
    TByteVec fog = {41, 0, 0, 0, 0, 0, 0};
    TByteVec bytes = cat({info, fog, msgs::Time(2)});
    TProtocol p;
    EXPECT_EQ(WalkCodes(bytes.data(), bytes.size(), p), (std::vector<int>{11, 41, 7}));
    EXPECT_EQ(p.Version, 666);
}

TEST_F(Tools, CompressRealDemos) {
    for (const char* name : {"e1m3.dem", "p666-start-two-levels.dem", "p999-lqdm3-flags130.dem"}) {
        const std::string in = RealDemo(name);
        if (in.empty()) GTEST_SKIP() << "no real demos at " << BRV_DEMO_DIR;
        SCOPED_TRACE(name);
        const TFileBlocks all = ReadBlocks(in);
        for (bool lan : {false, true}) {
            TCompressOptions o;
            o.Lan = lan;
            TScriptHost host;
            const TToolResult r = CompressDemo(in, Path("c.dem"), o, host);
            EXPECT_TRUE(r.Notes.empty());
            const TFileBlocks out = ReadBlocks(Path("c.dem"));
            EXPECT_GT(out.Blocks.size(), 30u);
            EXPECT_LE(out.Blocks.size(), all.Blocks.size());
            // The kept blocks appear in the input, in order.
            size_t at = 0;
            for (const TByteVec& kept : out.Blocks) {
                while (at < all.Blocks.size() && all.Blocks[at] != kept) ++at;
                ASSERT_LT(at, all.Blocks.size());
                ++at;
            }
            ExpectLoads({Path("c.dem")});
        }
    }
}

TEST_F(Tools, StufftextIsItsOwnEventAndProgressIsReported) {
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {"a.wav"}), msgs::SignOn(1)});
    b.Block({msgs::SignOn(2)});
    b.Block({msgs::SignOn(3)});
    for (int k = 3; k < 400; ++k) {
        if (k == 200) b.Block({msgs::StuffText("bf\n")});
        else if (k == 300) b.Block({msgs::Sound(0, 9, 1, {0, 0, 0})});
        else b.Block({msgs::Time(float(k))});
    }
    const std::string in = Write("ev.dem", b.Bytes());
    const TFileBlocks all = ReadBlocks(in);
    TCompressOptions o;
    o.Events = {ceStuffText};
    TScriptHost host;
    CompressDemo(in, Path("out.dem"), o, host);
    const TFileBlocks out = ReadBlocks(Path("out.dem"));
    // The opening, then 140..230 around the stufftext; the sound is no event.
    ASSERT_EQ(out.Blocks.size(), 33u + 91u);
    EXPECT_EQ(out.Blocks[33], all.Blocks[140]);
    EXPECT_EQ(out.Blocks.back(), all.Blocks[230]);
    // Compress reports at blocks 0, 50, ...; the bar stays at 0 below 32000 bytes read.
    ASSERT_EQ(host.Labels.size(), 8u);
    EXPECT_EQ(host.Labels[0].rfind("Compressing ", 0), 0u);
    EXPECT_NE(host.Labels[0].find(" of " + std::to_string(fs::file_size(in))), std::string::npos);
    EXPECT_EQ(host.Shows, 1);
    EXPECT_EQ(host.Hides, 1);
    TScriptHost split;
    SplitDemo(in, {}, split);
    ASSERT_EQ(split.Labels.size(), 8u);  // after blocks 50, 100, ... 400
    EXPECT_EQ(split.Labels[0].rfind("Splitting ", 0), 0u);
    // Splice counts through all its files: the position never goes back.
    TScriptHost splice;
    SpliceDemos(Path("two.dem"), {in, in}, splice);
    const std::string total = std::to_string(2 * fs::file_size(in));
    ASSERT_GE(splice.Labels.size(), 2u);
    uint64_t last = 0;
    for (const std::string& l : splice.Labels) {
        ASSERT_EQ(l.rfind("Splicing ", 0), 0u) << l;
        EXPECT_EQ(l.substr(l.find(" of ") + 4), total) << l;
        const uint64_t pos = std::stoull(l.substr(9));
        EXPECT_GT(pos, last) << l;
        last = pos;
    }
    EXPECT_GT(last, fs::file_size(in));
}
