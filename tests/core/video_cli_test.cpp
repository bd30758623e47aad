// brovanta-cli render as a whole process: the renderer library drawing
// offscreen (no display needed) and ffmpeg encoding, checked with ffprobe;
// and OUT left as it was whenever no complete video came out. Skipped when
// ffmpeg, the renderer library or the shared data are absent.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../boxmap.h"
#include "document/demobuilder.h"
#include "platform/settings.h"
#include "support/shell.h"

namespace fs = std::filesystem;

namespace {

// The shell's exit status tells whether the program is on the PATH; its output is thrown away.
bool Have(const char* program) { return Shell(std::string("command -v ") + program + " >/dev/null 2>&1").Status == 0; }

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, which is written by closing the string, adding an escaped quote and opening it again:
// a'b becomes 'a'\''b'.
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that can't be opened gives an empty text, so a comparison with the old contents fails if
// OUT has vanished.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A folder of its own for each process and test, emptied at the start and removed at the end, also
// when an ASSERT leaves the test early. It takes its name from the running test, so it can only be
// made inside one.
struct TTemp {
    fs::path Path;
    TTemp() {
        Path = fs::temp_directory_path() / ("brv-video-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~TTemp() { fs::remove_all(Path); }
};

// The CLI with the user's settings kept out of it (a settings folder of the
// test's own), its standard error joined to its output.
TShellRun Render(const TTemp& t, const std::string& args, const std::string& env = "") {
    // Both args and env go into the command line as they are, so callers quote paths themselves.
    // Assignments in env stand before the program and hold for this run alone, which lets a case
    // replace PATH for the CLI without touching the test's own.
    return Shell("XDG_CONFIG_HOME=" + Quoted((t.Path / "config").string()) + " " + env + " " + BRV_CLI + " render " +
                 args + " 2>&1");
}

// The box room and a demo looking round it for two seconds.
void MakeBoxGame(const fs::path& dir) {
    fs::create_directories(dir / "id1" / "maps");
    const testdata::TBytes map = testdata::MakeBoxRoom();
    // The stream is a temporary, closed at the end of the statement, so the map is fully written
    // before anything reads it.
    std::ofstream(dir / "id1" / "maps" / "box.bsp", std::ios::binary)
        .write(reinterpret_cast<const char*>(map.data()), std::streamsize(map.size()));
    TDemoBuilder b;
    b.Block({msgs::ServerInfo("box", {"maps/box.bsp"}, {"a.wav"}), msgs::SetView(1)});
    // 21 blocks from 1.0 to 3.0 seconds, the view turning 9 degrees with each, from 0 to 180. The
    // block before them has no time.
    for (int i = 0; i <= 20; ++i)
        b.Block({msgs::Time(1.0f + 0.1f * float(i)),
                 msgs::UpdateEntity({.entity = 1, .hasX = true, .hasY = true, .hasZ = true, .x = 0, .y = 0, .z = 0})},
                {0, float(i * 9), 0});
    SaveBytes((dir / "box.dem").string(), b.Bytes());
}

}  // namespace

TEST(RenderCommand, TwoSecondsOfE1m3At320x180) {
    const fs::path demo = fs::path(BRV_DEMO_DIR) / "e1m3.dem";
    if (!Have("ffmpeg") || !Have("ffprobe")) GTEST_SKIP() << "no ffmpeg or ffprobe";
    if (!fs::exists(demo) || !fs::exists(fs::path(BRV_QUAKE_DIR) / "id1")) GTEST_SKIP() << "no shared demos or game";
    TTemp t;
    const fs::path out = t.Path / "e1m3.mp4";
    const TShellRun r = Render(t, "--from 20 --to 22 --size 320x180 --fps 30 --quake-dir " + Quoted(BRV_QUAKE_DIR) +
                                      " " + Quoted(demo.string()) + " " + Quoted(out.string()));
    ASSERT_EQ(r.Status, 0) << r.Out;
    // With -count_frames the frames are decoded and counted, not taken from the file's header, and
    // nw=1 leaves plain key=value lines for the loop below.
    const TShellRun probe = Shell(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,nb_read_frames:format=duration,format_name "
        "-of default=nw=1 " +
        Quoted(out.string()));
    ASSERT_EQ(probe.Status, 0) << probe.Out;
    std::map<std::string, std::string> v;
    std::istringstream lines(probe.Out);
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_NE(v["format_name"].find("mp4"), std::string::npos);
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(v["height"], "180");
    // Two seconds at 30 frames a second are 60 frames, give or take one at the ends; the duration
    // below has the same leeway of one frame.
    EXPECT_NEAR(std::stoi(v["nb_read_frames"]), 60, 1);
    EXPECT_NEAR(std::stod(v["duration"]), 2.0, 1.0 / 30);
    // no temporary file stays beside it
    EXPECT_EQ(std::distance(fs::directory_iterator(t.Path), fs::directory_iterator()), 1) << "only OUT is left";
}

TEST(RenderCommand, WithoutACompleteVideoOutStaysAsItWas) {
    TTemp t;
    MakeBoxGame(t.Path);
    const fs::path bin = t.Path / "bin";
    fs::create_directories(bin);
    // an ffmpeg that fails at once, as one without the H.264 encoder does
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\necho \"Unknown encoder 'libx264'\" >&2\nexit 1\n";
    // Without the execute permission the shell script could not be started as ffmpeg, and the case
    // would not reach its error message.
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    const fs::path empty = t.Path / "nothing";
    // Serves twice: as a PATH holding no program, and as a Quake directory that has its id1 folder
    // but no map.
    fs::create_directories(empty / "id1");
    struct TCase {
        const char* Name;
        std::string Env, QuakeDir, Said;
    } cases[] = {
        {"ffmpeg missing", "PATH=" + Quoted(empty.string()), t.Path.string(), "ffmpeg was not found"},
        {"ffmpeg failing", "PATH=" + Quoted(bin.string()), t.Path.string(), "Unknown encoder 'libx264'"},
        {"the map missing", "", empty.string(), "Unable to load maps/box.bsp"},
    };
    const fs::path out = t.Path / "old.mp4";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Written anew for each case, so that one case can't pass or fail by what an earlier one
        // left in OUT.
        std::ofstream(out) << "the video before";
        const TShellRun r = Render(t,
                                   "--size 64x48 --quake-dir " + Quoted(c.QuakeDir) + " " +
                                       Quoted((t.Path / "box.dem").string()) + " " + Quoted(out.string()),
                                   c.Env);
        // A failed render ends with 1, while the usage errors in the last test end with 2.
        EXPECT_EQ(r.Status, 1) << r.Out;
        EXPECT_NE(r.Out.find(c.Said), std::string::npos) << r.Out;
        EXPECT_EQ(ReadText(out), "the video before");
        for (const auto& e : fs::directory_iterator(t.Path)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
    // the program without the renderer library beside it
    const fs::path lone = t.Path / "lone";
    fs::create_directories(lone);
    // Only the program is copied, so its search for the library in its own folder finds nothing
    // there.
    fs::copy_file(BRV_CLI, lone / "brovanta-cli");
    // Written out in full because Render runs the CLI at its usual place, where the library is
    // found.
    const TShellRun r =
        Shell("XDG_CONFIG_HOME=" + Quoted((t.Path / "config").string()) + " " +
              Quoted((lone / "brovanta-cli").string()) + " render --quake-dir " + Quoted(t.Path.string()) + " " +
              Quoted((t.Path / "box.dem").string()) + " " + Quoted(out.string()) + " 2>&1");
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find("Unable to load the renderer library " + (lone / "libbrovanta.so").string()),
              std::string::npos)
        << r.Out;
    EXPECT_EQ(ReadText(out), "the video before");
}

TEST(RenderCommand, TheEditorsQuakeDirectoryUnlessOneIsGiven) {
    if (!Have("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
    TTemp t;
    MakeBoxGame(t.Path);
    fs::create_directories(t.Path / "config" / "brovanta");
    {
        // The inner scope ends the store's life, after the flush, before the CLI reads the same
        // file.
        TSettingsStore settings((t.Path / "config" / "brovanta" / "settings.reg").string());
        settings.WriteString("Config", "Quake", t.Path.string());
        settings.Flush();
    }
    const std::string files = Quoted((t.Path / "box.dem").string()) + " " + Quoted((t.Path / "box.mp4").string());
    // No Quake directory is given, so the map can be found only through the setting written above.
    const TShellRun set = Render(t, "--size 64x48 --from 1.2 --to 1.5 " + files);
    EXPECT_EQ(set.Status, 0) << set.Out;
    // From 1.2 to 1.5 are 0.3 seconds, which at 30 frames a second makes 9 frames.
    EXPECT_NE(set.Out.find("9 frames, 0.3 s, 64x48 at 30 frames a second (EGL"), std::string::npos) << set.Out;
    // a range no block of the level reaches
    const TShellRun none = Render(t, "--to 0.5 " + files);
    EXPECT_EQ(none.Status, 1) << none.Out;
    EXPECT_NE(none.Out.find("No block has a time of 0.5 seconds or earlier."), std::string::npos) << none.Out;
    // This test never creates the bin folder, so the map is missing there. The failure shows that
    // the option wins over the setting, with which the first run succeeded.
    const TShellRun given = Render(t, "--size 64x48 --quake-dir " + Quoted((t.Path / "bin").string()) + " " + files);
    EXPECT_EQ(given.Status, 1) << given.Out;
    EXPECT_NE(given.Out.find("Unable to load maps/box.bsp"), std::string::npos) << given.Out;
}

TEST(RenderCommand, BadOptionsAreUsageErrors) {
    TTemp t;
    const struct {
        const char* Args;
        // A part of the expected message, enough to tell that the error is about this very option.
        const char* Said;
    } cases[] = {
        {"--size 321x180", "even"},
        {"--size 320", "WIDTHxHEIGHT"},
        {"--size 8x8", "16 to"},
        {"--fps 0", "frame rate"},
        {"--mode shaded", "textured, solid or wireframe"},
        {"--from 5 --to 4", "before --from"},
        {"--level 0", "counts from 1"},
    };
    for (const auto& c : cases) {
        // The test creates no in.dem, so the options have to be refused before the demo is needed.
        const TShellRun r = Render(t, std::string(c.Args) + " in.dem out.mp4");
        EXPECT_EQ(r.Status, 2) << c.Args << ": " << r.Out;
        EXPECT_NE(r.Out.find(c.Said), std::string::npos) << c.Args << ": " << r.Out;
    }
}
