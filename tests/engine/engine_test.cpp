// Every kind of file the program writes, made from a real demo, played in a
// real engine: it must play to its end with the frame count its blocks give,
// and `check` must say where each damaged file stops, as the engine does.
//
// The engine counts one frame a block, less six for the opening and three
// more for every further level (the frames its sign-on takes), so a file
// that plays to block N (a disconnect, an empty block or a block cut short
// there, or N = the number of blocks when the file just ends) shows
// N + 1 - 6 - 3 * (levels - 1) frames. At an error the engine shows no
// count: then the file cut before the stop block must play whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>

#include "clipboard/copybuffer.h"
#include "document/demo.h"
#include "document/demobuilder.h"
#include "document/demofile.h"
#include "document/history.h"
#include "document/reader.h"
#include "document/writer.h"
#include "editing/codec.h"
#include "editing/commands.h"
#include "support/tempname.h"
#include "tools/check.h"
#include "tools/effects.h"

namespace fs = std::filesystem;

namespace {

class TQuietHost : public IHost {
public:
    std::vector<std::string> Said;
    void ShowMessage(const std::string& t) override { Said.push_back(t); }
    bool AskYesNo(const std::string&) override { return false; }
    void ShowError(const std::string& t) override { ADD_FAILURE() << t; }
    void SetStatus(const std::string&) override {}
    void ProgressShow(int, int) override {}
    void ProgressUpdate(int, const std::string&) override {}
    void ProgressHide() override {}
};

std::string Demo(const char* name) { return (fs::path(BRV_DEMO_DIR) / name).string(); }

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The line the engine prints: "played N frames" or its error.
std::string Play(const std::string& file) {
    const std::string cmd = Quoted(std::string(BRV_ENGINE_DIR) + "/play.sh") + " " + Quoted(file) + " 300 2>&1";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "cannot run play.sh";
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

long Frames(const std::string& line) {
    std::smatch m;
    return std::regex_match(line, m, std::regex("played ([0-9]+) frames")) ? std::stol(m[1]) : -1;
}

// The frames an engine shows for a play that ends quietly after block last.
long FramesTo(uint64_t last, int levels) { return long(last) + 1 - 6 - 3 * (levels - 1); }

void Shell(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }
std::string Cli(const std::string& args) { return Quoted(BRV_CLI) + " " + args + " >/dev/null"; }

struct Engine : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = UniqueTempPath("brv_engine_" +
                             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // Plays the files side by side; each must play to its end, as check
    // says, with the frames its blocks and levels give (or the count
    // given).
    void ExpectWhole(const std::vector<std::string>& files, const std::vector<long>& want = {}) {
        std::vector<std::future<std::string>> plays;
        for (const std::string& f : files) plays.push_back(std::async(std::launch::async, Play, f));
        for (size_t k = 0; k < files.size(); ++k) {
            SCOPED_TRACE(files[k]);
            const TCheckResult r = CheckDemoFile(files[k]);
            const std::string line = plays[k].get();
            EXPECT_TRUE(r.PlaysToEnd) << CheckVerdict(r);
            EXPECT_FALSE(r.HasErrors());
            const long expect = k < want.size() ? want[k] : FramesTo(r.StopBlock, r.Levels);
            EXPECT_EQ(Frames(line), expect) << line;
        }
    }
};

// ---- the command-line writers

TEST_F(Engine, ResaveCompressCutFixtime) {
    const std::string e = Demo("e1m3.dem"), s = Demo("p666-swampy.dem");
    Shell(Cli("resave " + Quoted(e) + " " + Quoted(Path("resave.dem"))));
    Shell(Cli("resave " + Quoted(s) + " " + Quoted(Path("resave666.dem"))));
    Shell(Cli("compress " + Quoted(e) + " " + Quoted(Path("compress.dem"))));
    Shell(Cli("cut --from 10 --to 30 " + Quoted(e) + " " + Quoted(Path("cut.dem"))));
    Shell(Cli("fixtime --standardize " + Quoted(s) + " " + Quoted(Path("standard.dem"))));
    Shell(Cli("fixtime --linearize " + Quoted(s) + " " + Quoted(Path("linear.dem"))));
    ExpectWhole({Path("resave.dem"), Path("resave666.dem"), Path("compress.dem"), Path("cut.dem"), Path("standard.dem"),
                 Path("linear.dem")},
                {4592, 285});
}

TEST_F(Engine, EverySplitPiecePlaysAlone) {
    // e1m3 in pieces of 1500 blocks and the two-level demo in pieces of 500.
    fs::copy_file(Demo("e1m3.dem"), Path("e1m3.dem"));
    Shell(Cli("split --size 1500 " + Quoted(Path("e1m3.dem"))));
    std::vector<std::string> pieces;
    for (int n = 0; fs::exists(Path("e1m3." + std::to_string(n))); ++n)
        pieces.push_back(Path("e1m3." + std::to_string(n)));
    ASSERT_EQ(pieces.size(), 4u);
    // At its level change the two-level demo starts a series of its own.
    fs::copy_file(Demo("p666-start-two-levels.dem"), Path("two.dem"));
    Shell(Cli("split --size 500 --levels " + Quoted(Path("two.dem"))));
    for (const char* stem : {"two.", "two-2."})
        for (int n = 0; fs::exists(Path(stem + std::to_string(n))); ++n)
            pieces.push_back(Path(stem + std::to_string(n)));
    ASSERT_EQ(pieces.size(), 4u + 5u);
    ExpectWhole(pieces);
}

TEST_F(Engine, SplicePlaysEveryInput) {
    // The same level goes on (the second opening is left out); another
    // level comes after a reconnect with its own opening. With X and Y
    // ending in a block holding only their disconnect: X + Y frames and 2
    // on the same level, 3 across a change of level.
    const std::string e = Demo("e1m3.dem"), s = Demo("p666-swampy.dem");
    Shell(Cli("splice " + Quoted(Path("ee.dem")) + " " + Quoted(e) + " " + Quoted(e)));
    Shell(Cli("splice " + Quoted(Path("es.dem")) + " " + Quoted(e) + " " + Quoted(s)));
    Shell(Cli("splice " + Quoted(Path("ses.dem")) + " " + Quoted(s) + " " + Quoted(e) + " " + Quoted(s)));
    ExpectWhole({Path("ee.dem"), Path("es.dem"), Path("ses.dem")},
                {4592 + 4592 + 2, 4592 + 285 + 3, 285 + 4592 + 285 + 3 + 3});
}

// ---- the editor's writers, through the core

struct TOpen {
    TDemoDocument doc;
    TUndoHistory history;
    TQuietHost host;
    explicit TOpen(const std::string& path) {
        const TReadResult r = ReadDemo(doc, path, host);
        EXPECT_EQ(r.Outcome, TReadOutcome::Complete);
    }
    void Select(int first, int last) {
        doc.ClearSelection();
        doc.SelectRange(first, last, true);
        doc.SetCurrent(first);
    }
    void Save(const std::string& path) { WriteDemo(doc, path, host); }
};

TEST_F(Engine, Effects) {
    const std::string s = Demo("p666-swampy.dem");
    {
        TOpen o(s);
        o.Select(100, 200);
        TReCameraOptions opt;
        opt.Camera = 1;
        ASSERT_TRUE(ReCamera(o.doc, o.history, o.host, opt));
        o.Save(Path("recamera.dem"));
    }
    {
        TOpen o(s);
        o.Select(100, 200);
        ASSERT_TRUE(DoFade(o.doc, o.history, o.host, 1, TFadeColour::Black));
        o.Save(Path("fade.dem"));
    }
    // The time stands still all through p666-swampy: Slow and Fast Mo
    // measure it on e1m3.
    for (int mode : {0, 1}) {
        TOpen o(Demo("e1m3.dem"));
        o.Select(100, 200);
        ASSERT_TRUE(ChangeMo(o.doc, o.history, o.host, mode)) << (o.host.Said.empty() ? "" : o.host.Said.back());
        o.Save(Path(mode ? "fastmo.dem" : "slowmo.dem"));
    }
    {
        TOpen o(Demo("e1m3.dem"));
        o.Select(0, int(o.doc.BlockCount()) - 1);
        ASSERT_GT(RemoveMsgs(o.doc, o.history, mcSound, -1), 0u);
        o.Save(Path("remove.dem"));
    }
    ExpectWhole({Path("recamera.dem"), Path("fade.dem"), Path("slowmo.dem"), Path("fastmo.dem"), Path("remove.dem")});
}

TEST_F(Engine, EditInsertPasteDelete) {
    const std::string e = Demo("e1m3.dem");
    {
        // A time message edited in the Edit Message window.
        TOpen o(e);
        const size_t b = 2000;
        ASSERT_EQ(o.doc.Block(b).MsgType(0), mcTime);
        TFieldTable rows;
        DecodeDocMsg(o.doc, b, 0, rows);
        ASSERT_FALSE(rows.empty());
        rows.back().Value = std::to_string(std::stod(rows.back().Value) + 0.01);
        EncodeDocMsg(o.doc, o.history, b, 0, rows, "edit");
        o.Save(Path("edit.dem"));
    }
    {
        TOpen o(e);
        InsertDefaultMsg(o.doc, o.history, 2000, mcPrint);
        InsertDefaultMsg(o.doc, o.history, 2001, mcCenterPrint);
        o.Save(Path("insert.dem"));
    }
    {
        TOpen o(e);
        o.Select(1000, 1099);
        TCopyBuffer buffer;
        ASSERT_EQ(CopyBlocks(o.doc, buffer), 100u);
        TPasteOptions p;
        p.Pos = 3000;
        ASSERT_EQ(DoPaste(o.doc, o.history, buffer, p), TPasteResult::Pasted);
        ASSERT_EQ(o.doc.BlockCount(), 4598u + 100u);
        // The pasted blocks send the time 2000 blocks back, and the engine
        // crashes playing them (check warns of the time): the
        // time is fixed after the paste, as a user has to.
        const std::vector<uint8_t> pasted = WriteDemoBytes(o.doc, o.host);
        const TCheckResult r = CheckDemo(*TDemoSource::Memory(pasted.data(), pasted.size()));
        ASSERT_FALSE(r.Problems.empty());
        EXPECT_EQ(r.Problems[0].Block, 3001u);
        EXPECT_NE(r.Problems[0].Text.find("time runs backwards"), std::string::npos);
        FixTime(o.doc, o.history, o.host, TTimeMethod::Standardize, 0.1f);
        o.Save(Path("paste.dem"));
    }
    {
        TOpen o(e);
        o.Select(1000, 1499);
        ASSERT_TRUE(DeleteBlocks(o.doc, o.history));
        o.Save(Path("delete.dem"));
    }
    ExpectWhole({Path("edit.dem"), Path("insert.dem"), Path("paste.dem"), Path("delete.dem")},
                {4592, 4592, 4692, 4092});
}

// ---- check against the engine, on damaged files

struct TBlocks {
    std::string Header;
    std::vector<std::array<uint8_t, kBlockHeaderBytes>> Heads;
    std::vector<std::vector<uint8_t>> Data;
};

TBlocks Blocks(const std::string& path) {
    TBlocks out;
    auto src = TDemoSource::Open(path);
    src->ReadHeader();
    out.Header = src->HeaderLine();
    TRawBlock b;
    while (src->Next(b)) {
        out.Heads.push_back(b.Head);
        out.Data.emplace_back(b.Data, b.Data + b.Present);
    }
    return out;
}

std::vector<uint8_t> Bytes(const TBlocks& d) {
    TDemoMemorySink out;
    out.Header(d.Header);
    for (size_t k = 0; k < d.Data.size(); ++k) {
        std::array<float, 3> angles{};
        std::memcpy(angles.data(), d.Heads[k].data() + 4, 12);
        out.BlockHeader(int32_t(d.Data[k].size()), angles);
        out.Write(d.Data[k].data(), d.Data[k].size());
    }
    return out.Bytes;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& what) {
    to.insert(to.end(), what.begin(), what.end());
}

TEST_F(Engine, CheckSaysWhereTheEngineStops) {
    const TBlocks s = Blocks(Demo("p666-swampy.dem")), e = Blocks(Demo("e1m3.dem"));
    const TBlocks start = Blocks(Demo("p666-start-two-levels.dem"));
    struct TCase {
        const char* name;
        std::vector<uint8_t> bytes;
        bool whole;  // plays to the end
        uint64_t stop;
        bool error;
    };
    std::vector<TCase> cases;
    auto add = [&](const char* name, const TBlocks& d, bool whole, uint64_t stop, bool error, size_t cut = 0) {
        std::vector<uint8_t> b = Bytes(d);
        b.resize(b.size() - cut);
        cases.push_back({name, std::move(b), whole, stop, error});
    };
    {
        TBlocks d = s;
        Append(d.Data[150], {0x7f});  // no message has this code
        add("bad byte", d, false, 150, true);
    }
    {
        TBlocks d = e;
        Append(d.Data[2000], {0x40});  // protocol 15: no entity update, no message
        add("bad byte, protocol 15", d, false, 2000, true);
    }
    {
        TBlocks d = s;
        Append(d.Data[150], {mcDisconnect});
        add("disconnect in the middle", d, false, 150, false);
    }
    {
        TBlocks d = s;
        d.Data[150].clear();
        add("empty block in the middle", d, false, 150, false);
    }
    {
        // Model 200 of 132, then one past the engine's own limit: it draws
        // nothing and plays on.
        TBlocks d = s;
        Append(d.Data[150], {0x81, 0x84, 0x04, 0x01, 200, 0});
        Append(d.Data[151], {0x81, 0x84, 0x04, 0x01, 0xA0, 0x0F});  // model 4000
        add("model past the Models list", d, true, 0, false);
    }
    {
        TBlocks d = e;
        Append(d.Data[2000], {0x81, 0x40, 0x00, 0x20});  // entity 8192
        add("entity number too high", d, false, 2000, true);
    }
    {
        TBlocks d = s;
        Append(d.Data[150], {mcSound, 16, 8, 0, 0x00, 0x08, 0, 0, 0, 0, 0, 0});  // sound 2048
        add("sound number too high", d, false, 150, true);
    }
    {
        TBlocks d = s;
        Append(d.Data[150], {mcSound, 8, 0x28, 0x23, 0, 1, 0, 0, 0, 0, 0, 0});  // entity 9000, its large form
        add("sound of an entity number too high", d, false, 150, true);
    }
    {
        TBlocks d = s;
        d.Data.pop_back();
        d.Heads.pop_back();
        add("last block cut short", d, false, 289, false, 50);
    }
    add("disconnect block cut short", s, false, 290, false, 1);
    {
        // A second level straight after the first, the reconnect missing:
        // the engine plays on through it.
        TBlocks d = s;
        d.Data.pop_back();
        d.Heads.pop_back();
        d.Data.insert(d.Data.end(), start.Data.begin(), start.Data.end());
        d.Heads.insert(d.Heads.end(), start.Heads.begin(), start.Heads.end());
        add("two levels, no reconnect", d, true, 0, false);
    }
    {
        TBlocks d = s;
        std::vector<uint8_t> update = {0x81, 0x04, 0x01, 0x01};
        update.insert(update.end(), d.Data[0].begin(), d.Data[0].end());
        d.Data[0] = update;
        add("entity update before the serverinfo", d, false, 0, true);
    }

    std::vector<std::string> files;
    for (const TCase& c : cases) {
        files.push_back(Path(std::string(c.name) + ".dem"));
        SaveBytes(files.back(), c.bytes);
    }
    std::vector<std::future<std::string>> plays;
    for (const std::string& f : files) plays.push_back(std::async(std::launch::async, Play, f));
    std::vector<std::string> before;  // the errors' files cut before the stop block
    std::vector<long> beforeFrames;
    for (size_t k = 0; k < cases.size(); ++k) {
        const TCase& c = cases[k];
        SCOPED_TRACE(c.name);
        const TCheckResult r = CheckDemoFile(files[k]);
        const std::string line = plays[k].get();
        EXPECT_EQ(r.PlaysToEnd, c.whole) << CheckVerdict(r);
        if (c.whole) {
            EXPECT_FALSE(r.HasErrors());
            EXPECT_EQ(Frames(line), FramesTo(r.StopBlock, r.Levels)) << line;
            continue;
        }
        EXPECT_EQ(r.StopBlock, c.stop) << CheckVerdict(r);
        EXPECT_EQ(r.StopIsError, c.error);
        if (!c.error) {
            EXPECT_EQ(Frames(line), FramesTo(r.StopBlock, r.Levels)) << line;
            continue;
        }
        // The engine stops with its error; at times its count of the frames
        // before the stop block comes out first.
        if (Frames(line) < 0) EXPECT_NE(line.find("Host_Error"), std::string::npos) << line;
        else EXPECT_EQ(Frames(line), FramesTo(r.StopBlock, r.Levels)) << line;
        if (r.StopBlock < 6) continue;
        std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.begin() + std::ptrdiff_t(r.StopOffset));
        before.push_back(files[k] + ".before");
        SaveBytes(before.back(), cut);
        beforeFrames.push_back(FramesTo(r.StopBlock, r.Levels));
    }
    ExpectWhole(before, beforeFrames);
}

bool Have(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!::testing::GTEST_FLAG(list_tests)) {
        std::string missing;
        if (!Have("command -v quakespasm || test -x /usr/games/quakespasm")) missing = "quakespasm";
        else if (!Have("command -v Xvfb")) missing = "Xvfb";
        else if (!fs::exists(fs::path(BRV_ENGINE_DIR) / "play.sh")) missing = std::string(BRV_ENGINE_DIR) + "/play.sh";
        else if (!fs::exists(Demo("e1m3.dem")) || !fs::exists(Demo("p666-swampy.dem")))
            missing = "the demos in " + std::string(BRV_DEMO_DIR);
        if (!missing.empty()) {
            std::printf("skipped: %s is absent, so no demo is played in an engine\n", missing.c_str());
            return 77;
        }
    }
    return RUN_ALL_TESTS();
}
