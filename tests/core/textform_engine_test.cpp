// A real engine plays what build and clips write, to the end.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/shell.h"

namespace fs = std::filesystem;

namespace {

using TRun = TShellRun;

const fs::path kDemos(BRV_DEMO_DIR);
const fs::path kPlay = kDemos.parent_path() / "engine" / "play.sh";
std::string Cli() { return std::string("\"") + BRV_CLI + "\""; }

// The frames the engine played, or -1 when it stopped at an error; skips
// the test when the engine cannot run here.
long Play(const fs::path& demo) {
    const TRun r = Shell("\"" + kPlay.string() + "\" \"" + demo.string() + "\" 120 2>&1");
    if (r.Status == 2) return -2;
    long n = -1;
    if (r.Status == 0 && std::sscanf(r.Out.c_str(), "played %ld frames", &n) == 1) return n;
    ADD_FAILURE() << r.Out;
    return -1;
}

long Blocks(const fs::path& demo) {
    const TRun r = Shell(Cli() + " info \"" + demo.string() + "\"");
    long n = -1;
    std::sscanf(r.Out.c_str(), "Number of blocks: %ld", &n);
    return n;
}

}  // namespace

TEST(EnginePlays, BuiltAndClippedDemos) {
    const fs::path e1m3 = kDemos / "e1m3.dem";
    if (!fs::exists(e1m3) || !fs::exists(kPlay)) GTEST_SKIP() << "no demos or engine scripts";
    const fs::path dir = fs::temp_directory_path() / ("brv-engine-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Every print text changed in the text, then built.
    const fs::path built = dir / "built.dem";
    const TRun b =
        Shell(Cli() + " dump --source \"" + e1m3.string() + "\" | sed '/^print /{n;s/^\\tText\\tString\\t/&> /}' | " +
              Cli() + " build - \"" + built.string() + "\" 2>&1");
    ASSERT_EQ(b.Status, 0) << b.Out;
    long played = Play(built);
    if (played == -2) GTEST_SKIP() << "the engine cannot run here";
    EXPECT_EQ(played, Blocks(built) - 6);
    // A clip of a moment.
    const TRun c =
        Shell(Cli() + " clips --match \"Grenade Launcher\" --out \"" + dir.string() + "\" \"" + e1m3.string() + "\"");
    ASSERT_EQ(c.Status, 0);
    const fs::path clip = dir / "e1m3-clip01.dem";
    ASSERT_TRUE(fs::exists(clip)) << c.Out;
    // A clip starts after its opening, so the engine plays at least every
    // block but the opening's and the last few.
    EXPECT_GE(Play(clip), Blocks(clip) - 6);
    fs::remove_all(dir);
}
