// dump --source, build and clips as a script calls them: through pipes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "document/demobuilder.h"
#include "platform/fileio.h"

#include "support/shell.h"

namespace fs = std::filesystem;

namespace {

fs::path Temp(const std::string& name) {
    return fs::temp_directory_path() / ("brv-textcli-" + std::to_string(getpid()) + "-" + name);
}

using TRun = TShellRun;
std::string Cli() { return std::string("\"") + BRV_CLI + "\""; }

TByteVec SmallDemo() {
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav", "b.wav"}), msgs::SignOn(1)});
    b.Block({msgs::SpawnBaseline(1, 2, {8, 16, -24}), msgs::SignOn(2)});
    b.Block({msgs::SetView(1), msgs::SignOn(3)}, {1.5f, -90, 0.1f});
    for (int k = 1; k <= 6; ++k) b.Block({msgs::Time(float(k) / 10), msgs::Print("line " + std::to_string(k) + "\n")});
    return b.Bytes();
}

}  // namespace

// The command line streams through a pipe, both ways; a failed build leaves
// an existing OUT as it was.
TEST(TextFormCli, PipesAndKeepsOutOnError) {
    const TByteVec demo = SmallDemo();
    const fs::path in = Temp("in.dem"), out = Temp("out.dem"), bad = Temp("bad.txt");
    SaveBytes(in.string(), demo);
    for (const char* form : {"", " --json"}) {
        fs::remove(out);
        const TRun r = Shell(Cli() + " dump --source" + form + " " + in.string() + " | " + Cli() + " build - " +
                             out.string() + " 2>&1");
        EXPECT_EQ(r.Status, 0) << r.Out;
        EXPECT_TRUE(ReadWholeFile(out.string()) == demo) << form;
    }
    std::ofstream(bad) << "header -1\nblock 0 0 0\nprint\n\tText\tString\tok\nblock 0 0\n";
    const TRun r = Shell(Cli() + " build " + bad.string() + " " + out.string() + " 2>&1");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, bad.string() + ":5:10: error: a block has three view angles\n");
    EXPECT_TRUE(ReadWholeFile(out.string()) == demo);
    // Standard output takes the demo as it is built.
    const TRun piped = Shell(Cli() + " dump --source " + in.string() + " | " + Cli() + " build - -");
    EXPECT_EQ(piped.Status, 0);
    EXPECT_TRUE(TByteVec(piped.Out.begin(), piped.Out.end()) == demo);
    fs::remove(in);
    fs::remove(out);
    fs::remove(bad);
}

// One line per clip; the names move on past the files already there, also
// between the files of one run.
TEST(TextFormCli, ClipsListsEachClip) {
    const fs::path dir = Temp("clips");
    fs::create_directories(dir);
    const fs::path in = dir / "d.dem";
    SaveBytes(in.string(), SmallDemo());
    SaveBytes((dir / "d-clip01.dem").string(), {'k'});
    const TRun r = Shell(Cli() + " clips --match 'line [24]' --before 0 --after 0.1 --jobs 1 " + in.string() + " " + in.string());
    EXPECT_EQ(r.Status, 0);
    const std::string d = (dir / "d-clip0").string();
    const std::string two = "\t0.200000002980232\tline 2\n", four = "\t0.400000005960464\tline 4\n";
    EXPECT_EQ(r.Out, d + "2.dem" + two + d + "3.dem" + four + d + "4.dem" + two + d + "5.dem" + four);
    // In parallel: four more names, none taken twice.
    const TRun p = Shell(Cli() + " clips --match 'line [24]' --before 0 --after 0.1 --jobs 2 " + in.string() + " " + in.string());
    EXPECT_EQ(p.Status, 0);
    EXPECT_EQ(std::count(p.Out.begin(), p.Out.end(), '\n'), 4);
    for (const char* n : {"6", "7", "8", "9"}) EXPECT_NE(p.Out.find(d + n + ".dem\t"), std::string::npos) << p.Out;
    EXPECT_EQ(Shell(Cli() + " clips " + in.string()).Status, 2);
    fs::remove_all(dir);
}
