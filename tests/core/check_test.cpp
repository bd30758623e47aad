// check: the engine's rules applied without an engine (the engine tests
// hold them against the real one), in every protocol, and the command's
// lines and exit statuses.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdio>
#include <filesystem>

#include "document/demobuilder.h"
#include "document/demofile.h"
#include "tools/check.h"

namespace fs = std::filesystem;

namespace {

// A level of n blocks in the protocol given: serverinfo (two models, one
// sound), sign-on, then a time message a block; extra goes at the end of
// block at.
TByteVec Level(int32_t protocol, uint32_t flags, int n, int at = -1, const TByteVec& extra = {}, bool cut = false) {
    TDemoBuilder b("-1");
    for (int k = 0; k < n; ++k) {
        std::vector<TByteVec> m;
        if (k == 0)
            m = {msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}, protocol, 1, 0, flags),
                 msgs::SignOn(1)};
        else m = {msgs::Time(float(k))};
        if (k == at) m.push_back(extra);
        b.Block(m);
    }
    TByteVec bytes = b.Bytes();
    if (cut) bytes.resize(bytes.size() - 2);
    return bytes;
}

TCheckResult Check(const TByteVec& bytes) {
    auto src = TDemoSource::Memory(bytes.data(), bytes.size());
    return CheckDemo(*src);
}

}  // namespace

TEST(Check, StopsWhereAnEngineStopsInEveryProtocol) {
    const struct {
        const char* what;
        TByteVec extra;
        bool whole;
        bool error;   // an engine error, not a quiet end
        int warning;  // 1: a warning; 2: a warning in protocol 15 only
    } cases[] = {
        {"nothing wrong", {1}, true, false, 0},
        {"a disconnect in the middle", {2}, false, false, 0},
        {"a code no engine knows", {0x7f}, false, true, 0},
        {"a zero byte", {0}, false, true, 0},
        {"an extended message 52 (read in every protocol)", {52, 'x', 0}, true, false, 2},
        {"a print running past its block", {8, 'a', 'b'}, false, true, 0},
        {"entity 8192", {0x81, 0x40, 0x00, 0x20}, false, true, 0},
        {"model 3 of 2: nothing drawn, the play goes on", {0x81, 0x04, 0x01, 0x03}, true, false, 1},
        {"time running backwards", msgs::Time(0.5f), true, false, 1},
    };
    for (const int32_t protocol : {15, 666, 999}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", protocol " + std::to_string(protocol));
            // 999 with 32-bit coordinates; the messages here hold none.
            const TCheckResult r = Check(Level(protocol, protocol == 999 ? 130 : 0, 20, 10, c.extra));
            EXPECT_EQ(r.Blocks, 20u);
            EXPECT_EQ(r.Levels, 1);
            EXPECT_EQ(r.PlaysToEnd, c.whole) << CheckVerdict(r);
            EXPECT_EQ(r.StopBlock, c.whole ? 20u : 10u);
            if (!c.whole) {
                EXPECT_EQ(r.StopIsError, c.error);
            }
            const bool warning = c.warning == 1 || (c.warning == 2 && protocol == 15);
            EXPECT_EQ(!r.Problems.empty(), !c.whole || warning);
            if (warning) {
                EXPECT_EQ(r.Problems[0].Severity, TCheckSeverity::Warning);
            }
            if (!r.Problems.empty()) {
                EXPECT_EQ(r.Problems[0].Block, 10u);
                EXPECT_EQ(r.Problems[0].Msg, 1);
            }
        }
    }
    // In protocol 15 a code above 34 that no engine reads is no entity update.
    EXPECT_FALSE(Check(Level(15, 0, 20, 10, {0x40})).PlaysToEnd);
}

TEST(Check, TheEndsOfAFile) {
    // A disconnect in the last block is the end; so is the file's end.
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {}), msgs::SignOn(1)});
    b.Block({msgs::Time(1)});
    b.Block({TByteVec{2}});
    TCheckResult r = Check(b.Bytes());
    EXPECT_TRUE(r.PlaysToEnd);
    EXPECT_TRUE(r.Problems.empty());
    EXPECT_EQ(r.StopBlock, 2u);
    // A last block cut short does not play; an empty block ends the play.
    r = Check(Level(15, 0, 8, -1, {}, true));
    EXPECT_FALSE(r.PlaysToEnd);
    EXPECT_EQ(r.StopBlock, 7u);
    EXPECT_NE(CheckVerdict(r).find("plays to block 7 of 8"), std::string::npos);
    TDemoBuilder e("-1");
    e.Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {}), msgs::SignOn(1)});
    e.RawBlock(0, {});
    e.Block({msgs::Time(1)});
    r = Check(e.Bytes());
    EXPECT_EQ(r.StopBlock, 1u);
    EXPECT_NE(r.Problems.at(0).Text.find("the 1 blocks after it never play"), std::string::npos);
    // Nothing to play: no bytes, or a header line alone.
    for (const TByteVec& nothing : {TByteVec{}, TByteVec{'-', '1', '\n'}}) {
        r = Check(nothing);
        EXPECT_FALSE(r.PlaysToEnd);
        EXPECT_TRUE(r.HasErrors());
    }
    // An entity update before any serverinfo.
    TDemoBuilder u("-1");
    u.Block({TByteVec{0x81, 0x04, 0x01, 0x01}});
    r = Check(u.Bytes());
    EXPECT_TRUE(r.StopIsError);
    EXPECT_EQ(r.StopBlock, 0u);
}

TEST(Check, ALevelWithoutAReconnectIsAWarning) {
    TByteVec two = Level(15, 0, 6);
    const TByteVec second = Level(666, 0, 6);
    two.insert(two.end(), second.begin() + 3, second.end());  // without its header line
    TCheckResult r = Check(two);
    EXPECT_TRUE(r.PlaysToEnd);
    EXPECT_EQ(r.Levels, 2);
    ASSERT_EQ(r.Problems.size(), 1u);
    EXPECT_EQ(r.Problems[0].Block, 6u);
    EXPECT_EQ(r.Problems[0].Severity, TCheckSeverity::Warning);
}

#ifndef _WIN32
// (brovanta-cli runs through a POSIX shell.)
TEST(Check, TheCommandsLinesAndStatus) {
    const fs::path dir = fs::temp_directory_path() / ("brv-check-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string good = (dir / "good.dem").string(), bad = (dir / "bad.dem").string();
    SaveBytes(good, Level(15, 0, 10));
    SaveBytes(bad, Level(666, 0, 10, 4, {2}));
    auto run = [](const std::string& args, std::string& out) {
        FILE* p = popen(("\"" BRV_CLI "\" check " + args + " 2>/dev/null").c_str(), "r");
        out.clear();
        std::array<char, 4096> buf;
        for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
        const int st = pclose(p);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    std::string out;
    EXPECT_EQ(run(good, out), 0);
    EXPECT_EQ(out, good + ": plays to the end\n");
    EXPECT_EQ(run(good + " " + bad, out), 3);
    EXPECT_NE(out.find(bad + ":4:1: error: a disconnect"), std::string::npos) << out;
    EXPECT_NE(out.find(bad + ": plays to block 4 of 10\n"), std::string::npos) << out;
    EXPECT_EQ(run(good + " " + (dir / "none.dem").string(), out), 1);
    EXPECT_EQ(run("--json " + bad, out), 3);
    EXPECT_NE(out.find("\"stop_block\":4"), std::string::npos) << out;
    EXPECT_NE(out.find("\"verdict\":\"plays to block 4 of 10\""), std::string::npos) << out;
    fs::remove_all(dir);
}
#endif
