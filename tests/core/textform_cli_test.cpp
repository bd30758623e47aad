// dump --source, build and clips as a script calls them: through pipes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "document/demobuilder.h"
#include "platform/fileio.h"

#include "support/docbytes.h"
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
    const TRun r =
        Shell(Cli() + " clips --match 'line [24]' --before 0 --after 0.1 --jobs 1 " + in.string() + " " + in.string());
    EXPECT_EQ(r.Status, 0);
    const std::string d = (dir / "d-clip0").string();
    const std::string two = "\t0.200000002980232\tline 2\n", four = "\t0.400000005960464\tline 4\n";
    EXPECT_EQ(r.Out, d + "2.dem" + two + d + "3.dem" + four + d + "4.dem" + two + d + "5.dem" + four);
    // In parallel: four more names, none taken twice.
    const TRun p =
        Shell(Cli() + " clips --match 'line [24]' --before 0 --after 0.1 --jobs 2 " + in.string() + " " + in.string());
    EXPECT_EQ(p.Status, 0);
    EXPECT_EQ(std::count(p.Out.begin(), p.Out.end(), '\n'), 4);
    for (const char* n : {"6", "7", "8", "9"}) EXPECT_NE(p.Out.find(d + n + ".dem\t"), std::string::npos) << p.Out;
    EXPECT_EQ(Shell(Cli() + " clips " + in.string()).Status, 2);
    fs::remove_all(dir);
}

// A damaged block ends the run: once noted, exit status 3 whatever the
// damage is, with clips of what came before it or none, as a file tool
// that stopped at a damaged block ends.
TEST(TextFormCli, ClipsOfADamagedDemoAreNoFullSuccess) {
    const fs::path dir = Temp("damaged");
    fs::create_directories(dir);
    struct TCase {
        const char* What;
        TByteVec Tail;
        const char* Match;
        size_t Clips;
    };
    const TCase cases[] = {
        {"cut short", {100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, "line 2", 1},
        {"header cut short", {9, 0, 0}, "line 2", 1},
        {"negative length", {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "line 2", 1},
        {"no moment before it", {9, 0, 0}, "no such line", 0},
    };
    for (const TCase& c : cases) {
        TByteVec demo = SmallDemo();
        demo.insert(demo.end(), c.Tail.begin(), c.Tail.end());
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        const fs::path in = dir / "d.dem";
        SaveBytes(in.string(), demo);
        const TRun r = Shell(Cli() + " clips --match '" + c.Match + "' --before 0 --after 0.1 --out " +
                             (dir / "out").string() + " " + in.string() + " 2>&1");
        EXPECT_EQ(r.Status, 3) << c.What << "\n" << r.Out;
        size_t notes = 0, clips = 0;
        for (size_t at = 0; (at = r.Out.find("the clips end before it", at)) != std::string::npos; ++at) ++notes;
        for (const auto& e : fs::directory_iterator(dir / "out")) clips += e.path().extension() == ".dem";
        EXPECT_EQ(notes, 1u) << c.What << "\n" << r.Out;
        EXPECT_EQ(clips, c.Clips) << c.What;
    }
    fs::remove_all(dir);
}

// An empty file: dump says so in every form, as the other commands do.
TEST(TextFormCli, DumpOfAnEmptyFileSaysItIsEmpty) {
    const fs::path empty = Temp("empty.dem");
    SaveBytes(empty.string(), {});
    for (const char* form : {"", " --fields", " --json", " --source", " --source --json"}) {
        const TRun r = Shell(Cli() + " dump" + form + " " + empty.string() + " 2>&1");
        EXPECT_EQ(r.Status, 1) << form;
        EXPECT_EQ(r.Out, "error: " + empty.string() + " is empty; nothing written\n") << form;
        const TRun piped = Shell(Cli() + " dump" + form + " - < " + empty.string() + " 2>&1");
        EXPECT_EQ(piped.Status, 1) << form;
        EXPECT_EQ(piped.Out, "error: - is empty; nothing written\n") << form;
    }
    // As resave and the file tools say it, writing nothing; an OUT that
    // stands stays as it was.
    const fs::path out = Temp("none.dem");
    SaveBytes(out.string(), {'k'});
    const std::string e = empty.string(), o = out.string();
    for (const std::string& args : {"resave " + e + " " + o, "convert --protocol 666 " + e + " " + o,
                                    "compress " + e + " " + o, "cut --from 0 --to 9 " + e + " " + o, "split " + e}) {
        const TRun r = Shell(Cli() + " " + args + " 2>&1");
        EXPECT_EQ(r.Status, 1) << args;
        EXPECT_EQ(r.Out, "error: " + e + " is empty; nothing written\n") << args;
        EXPECT_EQ(ReadAll(o), TByteVec{'k'}) << args;
        const TRun piped = Shell(Cli() + " " + args.substr(0, args.find(e)) + "-" +
                                 args.substr(args.find(e) + e.size()) + " < " + e + " 2>&1");
        if (args.rfind("split", 0) == 0) continue;  // split reads a file
        EXPECT_EQ(piped.Status, 1) << args;
        EXPECT_EQ(piped.Out, "error: - is empty; nothing written\n") << args;
    }
    EXPECT_FALSE(fs::exists(Temp("empty.0")));
    const TRun clips = Shell(Cli() + " clips --events frag " + e + " 2>&1");
    EXPECT_EQ(clips.Status, 1);
    EXPECT_NE(clips.Out.find(e + ": the file is empty"), std::string::npos) << clips.Out;
    fs::remove(empty);
    fs::remove(out);
}
