// brovanta-cli as a script would call it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "document/demobuilder.h"
#include "document/reader.h"
#include "platform/fileio.h"
#include "timeline_demo.h"

namespace fs = std::filesystem;

namespace {

// A status of -1 means that the command could not be started or did not exit normally; other
// values are exit statuses.
struct TCliRun {
    int status;
    std::string out;
    std::string err;
};

// args goes to the shell as it stands. This lets tests pass redirections such as "< in > out", but
// it also means that paths with spaces or shell characters need quoting by the caller. Standard
// output comes back through the pipe and standard error through a temporary file, so the two can
// be checked apart.
TCliRun Cli(const std::string& args) {
    // The process number keeps test programs running side by side from sharing the file. Within
    // one process the name is reused, which works because calls follow one another.
    const fs::path errFile = fs::temp_directory_path() / ("brv-cli-" + std::to_string(getpid()) + ".err");
    std::string cmd = std::string("\"") + BRV_CLI + "\" " + args + " 2>\"" + errFile.string() + "\"";
    TCliRun r{-1, {}, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    // pclose waits for the command to end, so the error file is complete when it is read below.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream err(errFile, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    fs::remove(errFile);
    return r;
}

// Makes a path and no file. The test that asks for it creates what it needs and removes it at the
// end.
fs::path Temp(const std::string& name) {
    return fs::temp_directory_path() / ("brv-cli-" + std::to_string(getpid()) + "-" + name);
}

}  // namespace

TEST(Cli, InfoDumpResaveAndSample) {
    const fs::path sample = Temp("sample.dem"), copy = Temp("copy");
    ASSERT_EQ(Cli("sample " + sample.string() + " 50").status, 0);

    TCliRun info = Cli("info " + sample.string());
    EXPECT_EQ(info.status, 0);
    // rfind with position 0 can match at the very start alone, so a result of 0 means "begins
    // with". The same check is used throughout these tests.
    EXPECT_EQ(info.out.rfind("Number of blocks: 50\nNumber of messages: ", 0), 0u) << info.out;
    EXPECT_NE(info.out.find("\nMap: maps/sample.bsp\nLength (est): "), std::string::npos);

    TCliRun dump = Cli("dump " + sample.string());
    EXPECT_EQ(dump.status, 0);
    // Block number, message number and caption, separated by tabs. Control characters are dumped
    // as escapes, so the expected text holds a backslash and "x02", not the byte 2.
    EXPECT_EQ(dump.out.rfind("0\t0\tprint \"\\x02\\nVERSION", 0), 0u) << dump.out.substr(0, 80);

    // With the field rows under each message, as the Edit Message window shows them.
    TCliRun fields = Cli("dump --fields " + sample.string());
    EXPECT_EQ(fields.status, 0);
    EXPECT_EQ(fields.out.rfind("0\t0\tprint \"\\x02\\nVERSION", 0), 0u);
    // A field row starts with an empty column, which sets it apart from a message row, followed by
    // the parameter, its type and its value.
    EXPECT_NE(fields.out.find("\n\tText\tString\t\\x02\\nVERSION"), std::string::npos) << fields.out.substr(0, 200);
    EXPECT_NE(fields.out.find("\tserverinfo "), std::string::npos);
    // A message without fields to edit still gets one row, with type and value left empty.
    EXPECT_NE(fields.out.find("\n\tNot editable\t\t\n"), std::string::npos);

    ASSERT_EQ(Cli("resave " + sample.string() + " " + copy.string()).status, 0);
    // copy was given without an extension and resave adds ".dem". Loading and saving an unchanged
    // demo must give back the same bytes.
    EXPECT_EQ(ReadWholeFile(copy.string() + ".dem"), ReadWholeFile(sample.string()));
    fs::remove(sample);
    fs::remove(copy.string() + ".dem");
}

// dump names a later level's models and sounds by that level's lists, in
// its captions and in its field rows alike.
TEST(Cli, DumpNamesALaterLevelsOwnSounds) {
    const fs::path two = Temp("two.dem");
    // Both levels play sound number 1, so the name shown depends entirely on which level's list is
    // consulted.
    SaveBytes(two.string(),
              TDemoBuilder("1")
                  .Block({msgs::ServerInfo("One", {"maps/a.bsp"}, {"a.wav"}), msgs::Sound(0, 9, 1, {0, 0, 0})})
                  .Block({msgs::ServerInfo("Two", {"maps/b.bsp"}, {"b.wav"}), msgs::Sound(0, 9, 1, {0, 0, 0})})
                  .Bytes());
    const TCliRun fields = Cli("dump --fields " + two.string());
    EXPECT_EQ(fields.status, 0);
    const size_t first = fields.out.find("0\t1\tsound a.wav\n"), second = fields.out.find("1\t1\tsound b.wav\n");
    ASSERT_NE(first, std::string::npos) << fields.out;
    ASSERT_NE(second, std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("\ta.wav\n", first), std::string::npos);
    // The search starts at the first sound message. Finding the row before the second message
    // shows that it belongs to the first level.
    EXPECT_LT(fields.out.find("\ta.wav\n", first), second);
    EXPECT_NE(fields.out.find("\tb.wav\n", second), std::string::npos) << fields.out.substr(second);
    // The text form names them so too, and builds the same bytes back.
    const fs::path source = Temp("two.txt"), built = Temp("built.dem");
    const TCliRun text = Cli("dump --source " + two.string());
    EXPECT_EQ(text.status, 0);
    const size_t level = text.out.find("serverinfo Two");
    ASSERT_NE(level, std::string::npos) << text.out;
    EXPECT_NE(text.out.find("b.wav", level), std::string::npos) << text.out.substr(level);
    // Searches from the second serverinfo to the end, where the first level's sound must no longer
    // be named.
    EXPECT_EQ(text.out.find("a.wav", level), std::string::npos) << text.out.substr(level);
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before build reads it.
    std::ofstream(source, std::ios::binary) << text.out;
    ASSERT_EQ(Cli("build " + source.string() + " " + built.string()).status, 0);
    EXPECT_EQ(ReadWholeFile(built.string()), ReadWholeFile(two.string()));
    fs::remove(two);
    fs::remove(source);
    fs::remove(built);
}

// The statuses told apart here are 1 for a file that cannot be read, 2 for a wrong command line
// and 3 for a demo that did not load completely.
TEST(Cli, BadInputFailsClearly) {
    const fs::path bad = Temp("bad.dem"), out = Temp("out.dem");
    // One good block, then a three-byte block whose second byte is message type 0, which has no
    // valid meaning. Loading stops there and leaves an incomplete demo.
    TByteVec bytes = TDemoBuilder("1").Block({msgs::Nop()}).RawBlock(3, {1, 0, 1}).Bytes();
    SaveBytes(bad.string(), bytes);
    EXPECT_EQ(Cli("info " + bad.string()).status, 3);
    const TCliRun refused = Cli("resave " + bad.string() + " " + out.string());
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.err.find("nothing written (use --partial)"), std::string::npos) << refused.err;
    // A refusal must leave no output file behind. The --partial run below uses the same path, so
    // this has to be checked first.
    EXPECT_FALSE(fs::exists(out));
    // A command without --partial names no way round it.
    const TCliRun render = Cli("render " + bad.string() + " " + Temp("bad.mp4").string());
    EXPECT_EQ(render.status, 3);
    EXPECT_NE(render.err.find("did not load completely; nothing written"), std::string::npos) << render.err;
    EXPECT_EQ(render.err.find("--partial"), std::string::npos) << render.err;
    // With --partial, writing what was loaded counts as success, so the status is 0 and not 3.
    EXPECT_EQ(Cli("resave --partial " + bad.string() + " " + out.string()).status, 0);
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(Cli("info /nonexistent/x.dem").status, 1);
    // A folder given as the text to build from is said to be one.
    const TCliRun folder = Cli("build " + fs::temp_directory_path().string() + " " + out.string());
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("Is a directory"), std::string::npos) << folder.err;
    EXPECT_EQ(Cli("frobnicate").status, 2);
    fs::remove(bad);
    fs::remove(out);
}

TEST(Cli, ResaveRefusesADemoBeyondTheBlockLimit) {
    const fs::path big = Temp("big.dem"), out = Temp("bigout.dem");
    // One block more than the 32501 that load without --any-length, as AnyLengthLoadsEveryBlock
    // shows.
    ASSERT_EQ(Cli("sample " + big.string() + " 32502").status, 0);
    EXPECT_EQ(Cli("resave " + big.string() + " " + out.string()).status, 3);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Cli("resave --partial " + big.string() + " " + out.string()).status, 0);
    EXPECT_TRUE(fs::exists(out));
    fs::remove(big);
    fs::remove(out);
}

TEST(Cli, AnyLengthLoadsEveryBlock) {
    const fs::path big = Temp("long.dem"), out = Temp("longout.dem");
    ASSERT_EQ(Cli("sample " + big.string() + " 40000").status, 0);
    // Without the option: the limit's message and how to lift it.
    const TCliRun limited = Cli("info " + big.string());
    EXPECT_EQ(limited.status, 3);
    // The blocks that did load are still reported on standard output; the status and the error
    // text tell that the count is not the whole demo.
    EXPECT_EQ(limited.out.rfind("Number of blocks: 32501\n", 0), 0u) << limited.out;
    EXPECT_NE(limited.err.find(std::string(kTooLargeText) + "\nUse --any-length to load it whole."), std::string::npos)
        << limited.err;
    // The option is accepted before the command as well as after it. The order of the last two
    // commands matters: fixtime overwrites the file resave wrote, so the final count below is
    // taken from fixtime's output.
    for (const std::string& cmd :
         {"info --any-length " + big.string(), "--any-length timeline " + big.string(),
          "dump --any-length " + big.string(), "resave --any-length " + big.string() + " " + out.string(),
          "fixtime --standardize --any-length " + big.string() + " " + out.string()}) {
        const TCliRun r = Cli(cmd);
        EXPECT_EQ(r.status, 0) << cmd << "\n" << r.err;
        EXPECT_EQ(r.err.find(kTooLargeText), std::string::npos) << cmd;
    }
    EXPECT_EQ(Cli("info --any-length " + big.string()).out.rfind("Number of blocks: 40000\n", 0), 0u);
    EXPECT_EQ(Cli("info --any-length " + out.string()).out.rfind("Number of blocks: 40000\n", 0), 0u);
    fs::remove(big);
    fs::remove(out);
}

TEST(Cli, InfoNamesTheProtocol) {
    const fs::path two = Temp("two.dem");
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("One", {"maps/a.bsp"}, {}, 666)});
    b.Block({msgs::StuffText("reconnect\n")});
    // The flags 2 and 128 appear in the report as short angles and 32-bit coordinates.
    b.Block({msgs::ServerInfo("Two", {"maps/b.bsp"}, {}, 999, 1, 0, 2 | 128)});
    SaveBytes(two.string(), b.Bytes());
    TCliRun info = Cli("info --protocol " + two.string());
    EXPECT_EQ(info.status, 0);
    // Each level has its own protocol, and the line lists them in the order of the levels.
    EXPECT_NE(info.out.find("\nProtocol: 666, 999 (short angles, 32-bit coordinates)\n"), std::string::npos)
        << info.out;
    TCliRun plain = Cli("info " + two.string());
    // The protocol line appears on request; scripts reading the plain report see no extra line.
    EXPECT_EQ(plain.out.find("Protocol:"), std::string::npos);
    fs::remove(two);
}

TEST(Cli, FileTools) {
    const fs::path dir = Temp("tools");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string s = (dir / "s.dem").string();
    ASSERT_EQ(Cli("sample " + s + " 250").status, 0);
    // split replaces the "dem" extension with the number of the part, so s.dem becomes s.0, s.1
    // and s.2.
    const std::string d = (dir / "s.").string();

    // 250 blocks at 100 a part give parts of 100, 100 and 50, and the names written are printed
    // one to a line.
    TCliRun split = Cli("split " + s + " --size 100");
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(split.out, d + "0\n" + d + "1\n" + d + "2\n");
    // splice takes its output first and then the parts in playing order. The joined demo has to
    // count 250 blocks again.
    TCliRun splice = Cli("splice " + (dir / "j.dem").string() + " " + d + "0 " + d + "1 " + d + "2");
    EXPECT_EQ(splice.status, 0);
    EXPECT_EQ(splice.out, (dir / "j.dem").string() + "\n");
    EXPECT_EQ(Cli("info " + (dir / "j.dem").string()).out.rfind("Number of blocks: 250\n", 0), 0u);
    EXPECT_EQ(Cli("compress " + s + " " + (dir / "c.dem").string() + " --lan --before 1 --events frag,print").status,
              0);
    EXPECT_TRUE(fs::exists(dir / "c.dem"));

    auto in = [&](const char* name) { return (dir / name).string(); };
    // Wrong use gives 2: a size of 3, an unknown event name, an option without its value, or a
    // single demo to splice. Files give 1: an output that is also the input, or an input that does
    // not exist.
    const std::pair<std::string, int> bad[] = {
        {"split " + s + " --size 3", 2},
        {"compress " + s + " " + in("c2.dem") + " --events nope", 2},
        {"compress " + s + " " + in("c2.dem") + " --before", 2},
        {"splice " + in("j2.dem") + " " + s, 2},
        {"compress " + s + " " + s, 1},
        {"split " + in("missing.dem"), 1},
    };
    for (const auto& [args, status] : bad) EXPECT_EQ(Cli(args).status, status) << args;
    // The two compress commands with wrong options must fail before they create their output.
    EXPECT_FALSE(fs::exists(dir / "c2.dem"));
    fs::remove_all(dir);
}

TEST(Cli, JsonReportsForScripts) {
    const fs::path dir = Temp("json");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string s = (dir / "s.dem").string();
    ASSERT_EQ(Cli("sample " + s + " 120").status, 0);
    std::vector<std::string> files = {s};
    for (const char* name : {"e1m3.dem", "p666-start-two-levels.dem", "p999-e2m5.dem"}) {
        const fs::path p = fs::path(BRV_DEMO_DIR) / name;
        // Recorded demos are added if they are present. Without them the list holds the sample
        // alone and the loop over the later files does nothing.
        if (fs::exists(p)) files.push_back(p.string());
    }
    std::string list;
    for (const auto& f : files) list += " " + f;

    // One object per file and line, in the order given, whether read in
    // parallel or one at a time; a bad file gives its error in its own
    // object and the exit status 1 at the end.
    const std::string missing = (dir / "missing.dem").string();
    // The missing file comes last, so the status must reflect an error while the objects of the
    // good files are still printed.
    TCliRun par = Cli("info --json" + list + " " + missing);
    TCliRun seq = Cli("info --json --jobs 1" + list + " " + missing);
    EXPECT_EQ(par.status, 1);
    EXPECT_EQ(seq.status, 1);
    // Equal text, not just equal sets of objects: files read in parallel may finish in another
    // order, but must be printed in the order given.
    EXPECT_EQ(par.out, seq.out);
    std::vector<nlohmann::json> objs;
    std::istringstream lines(par.out);
    for (std::string line; std::getline(lines, line);) objs.push_back(nlohmann::json::parse(line));
    // One object for each file and one for the missing file. The assertion also guards the
    // indexing below.
    ASSERT_EQ(objs.size(), files.size() + 1);
    EXPECT_EQ(objs.back()["file"], missing);
    EXPECT_TRUE(objs.back().contains("error"));
    const nlohmann::json& sample = objs[0];
    EXPECT_EQ(sample["blocks"], 120);
    EXPECT_EQ(sample["map"], "maps/sample.bsp");
    EXPECT_EQ(sample["loaded"], "complete");
    ASSERT_EQ(sample["levels"].size(), 1u);
    EXPECT_EQ(sample["levels"][0]["first_block"], 0);
    // Block numbers start at 0 and the last one is included, so 120 blocks end at 119.
    EXPECT_EQ(sample["levels"][0]["last_block"], 119);
    EXPECT_EQ(sample["info"][0], "Number of blocks: 120");
    EXPECT_TRUE(sample["prints"].is_array());
    for (size_t k = 1; k < files.size(); ++k) {
        const nlohmann::json& o = objs[k];
        EXPECT_FALSE(o.contains("error")) << files[k];
        EXPECT_GT(o["duration"].get<double>(), 0) << files[k];
        EXPECT_FALSE(o["protocols"].empty());
        // The file name chooses the extra checks, so renaming a demo drops them without a failure.
        if (files[k].find("two-levels") != std::string::npos) {
            EXPECT_EQ(o["levels"].size(), 2u);
        }
        if (files[k].find("p999") != std::string::npos) {
            EXPECT_EQ(o["protocols"][0]["version"], 999);
        }
    }

    // The prints hold the centerprints too.
    const fs::path marks = dir / "marks.dem";
    SaveBytes(marks.string(), timeline_demo::Make());
    const nlohmann::json m = nlohmann::json::parse(Cli("info --json " + marks.string()).out);
    std::vector<std::pair<int, std::string>> prints;
    for (const auto& p : m["prints"]) prints.emplace_back(p["block"].get<int>(), p["text"].get<std::string>());
    const std::vector<std::pair<int, std::string>> wanted = {{timeline_demo::kPrint, "You got the Nailgun"},
                                                             {timeline_demo::kCenterPrint, "You found a secret area!"}};
    // Compares the complete list, so a print missing, added or out of block order fails.
    EXPECT_EQ(prints, wanted);

    // dump --json: a message per line.
    TCliRun dump = Cli("dump --json --fields " + s);
    EXPECT_EQ(dump.status, 0);
    // The output is one object per line and not a single JSON document, so the first line is cut
    // off and parsed by itself.
    const nlohmann::json first = nlohmann::json::parse(dump.out.substr(0, dump.out.find('\n')));
    EXPECT_EQ(first["block"], 0);
    EXPECT_EQ(first["type"], 8);
    EXPECT_EQ(first["fields"][0]["parameter"], "Text");

    // Two serverinfos in one block make one level, named by the later one.
    const fs::path twice = dir / "twice.dem";
    SaveBytes(twice.string(),
              TDemoBuilder("1")
                  .Block({msgs::ServerInfo("a", {"maps/a.bsp"}, {}), msgs::ServerInfo("b", {"maps/b.bsp"}, {})})
                  .Block({msgs::Time(1.0f)})
                  .Block({msgs::Time(2.0f)})
                  .Bytes());
    const nlohmann::json t = nlohmann::json::parse(Cli("info --json " + twice.string()).out);
    ASSERT_EQ(t["levels"].size(), 1u);
    EXPECT_EQ(t["levels"][0]["map"], "maps/b.bsp");
    EXPECT_EQ(t["levels"][0]["first_block"], 0);
    // The later serverinfo changes the name of the level but not where it starts, so the level
    // covers blocks 0 to 2.
    EXPECT_EQ(t["levels"][0]["last_block"], 2);
    fs::remove_all(dir);
}

TEST(Cli, UnixConventions) {
    const fs::path dir = Temp("unix");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string s = (dir / "s.dem").string();
    ASSERT_EQ(Cli("sample " + s + " 200").status, 0);
    // Every command has its help; unknown commands and options are usage errors.
    for (const char* cmd : {"info", "dump", "resave", "sample", "split", "splice", "compress", "cut", "timeline"}) {
        TCliRun h = Cli(std::string(cmd) + " --help");
        EXPECT_EQ(h.status, 0) << cmd;
        // Help that was asked for goes to standard output with status 0, and its first line names
        // the command.
        EXPECT_EQ(h.out.rfind(std::string("usage: brovanta-cli ") + cmd, 0), 0u) << cmd;
    }
    EXPECT_EQ(Cli("--help").status, 0);
    TCliRun version = Cli("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("GNU GPL version 2 or later"), std::string::npos) << version.out;
    EXPECT_EQ(Cli("info --frobnicate " + s).status, 2);
    // A cut needs both ends; --from without --to is a usage error.
    EXPECT_EQ(Cli("cut " + s + " x.dem --from 1").status, 2);
    // "-" for standard input and output.
    const std::string copy = (dir / "copy.dem").string();
    // The shell inside Cli carries out these redirections. Nothing but the demo may go to standard
    // output here, or the byte comparison below fails.
    EXPECT_EQ(Cli("resave - - < " + s + " > " + copy).status, 0);
    EXPECT_EQ(ReadWholeFile(copy), ReadWholeFile(s));
    TCliRun info = Cli("info - < " + s);
    EXPECT_EQ(info.out.rfind("Number of blocks: 200\n", 0), 0u);
    // Results that cannot be written (a full disk behind standard output)
    // are an error, however small they are.
    if (fs::exists("/dev/full")) {
        for (const std::string& args : {"cut --from 1 --to 3 " + s + " -", "info --json " + s, "dump " + s,
                                        "timeline " + s, "resave " + s + " -"})
            EXPECT_EQ(Cli(args + " > /dev/full").status, 1) << args;
    }
    // cut: the clip plays by itself.
    const std::string clip = (dir / "clip.dem").string();
    // Times can be given as minutes and seconds or as plain seconds with a fraction.
    EXPECT_EQ(Cli("cut --from 0:02 --to 4.5 " + s + " " + clip).status, 0);
    TCliRun clipInfo = Cli("info " + clip);
    EXPECT_EQ(clipInfo.status, 0);
    // The range lies beyond the end of the demo, so there is nothing to cut: status 1, and no
    // empty file is left.
    EXPECT_EQ(Cli("cut --from 900 --to 901 " + s + " " + (dir / "none.dem").string()).status, 1);
    EXPECT_FALSE(fs::exists(dir / "none.dem"));
    // A recording that ends inside a block: the clip before it is written,
    // and the status tells that the tool stopped at a damaged block.
    TByteVec cutShort = ReadWholeFile(s);
    // A block header followed by too little data: the length 100 in four bytes, low byte first,
    // then twelve bytes of view angles, and just 2 of the 100 message bytes.
    const TByteVec lastBlock = {100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    cutShort.insert(cutShort.end(), lastBlock.begin(), lastBlock.end());
    const std::string shortDemo = (dir / "short.dem").string(), shortClip = (dir / "shortclip.dem").string();
    SaveBytes(shortDemo, cutShort);
    EXPECT_EQ(Cli("cut --from 0:02 --to 100 " + shortDemo + " " + shortClip).status, 3);
    EXPECT_FALSE(fs::exists(shortClip));  // only with --partial
    // Unlike resave --partial, which returns 0, cut writes the clip and still returns 3.
    EXPECT_EQ(Cli("cut --partial --from 0:02 --to 100 " + shortDemo + " " + shortClip).status, 3);
    // The damage lies after the clip's last block, so the clip itself must load completely.
    EXPECT_EQ(Cli("info " + shortClip).status, 0);
    // The manual page and the completion come from the same texts.
    TCliRun man = Cli("--man");
    EXPECT_NE(man.out.find(".SH EXIT STATUS"), std::string::npos);
    // The manual source writes each hyphen of an option as an escaped "\-", so that is what to
    // search for.
    EXPECT_NE(man.out.find("cut \\-\\-from T"), std::string::npos);
    EXPECT_NE(Cli("--bash-completion").out.find("complete -F _brovanta_cli"), std::string::npos);
    fs::remove_all(dir);
}

// The completion offers for each operand and option value the kind of file
// it names: demos, render's video, folders, any file for build's text, or
// nothing for a number.
TEST(Cli, CompletionOffersTheKindOfFileEachPlaceTakes) {
    const fs::path dir = Temp("completion");
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    // One file of each kind and a folder, so that each answer shows which kinds were let through.
    for (const char* f : {"a.dem", "b.mp4", "c.txt"}) std::ofstream(dir / f) << "x";
    const TCliRun script = Cli("--bash-completion");
    ASSERT_EQ(script.status, 0);
    // The script lies in the same folder, so it turns up among the files offered where any file
    // will do.
    std::ofstream(dir / "completion.bash") << script.out;
    // The last word of each case is the one being completed, and the answer is sorted and joined
    // by spaces. Option values must not count as operands: in "render --fps 30 --quake-dir sub
    // a.dem" the 30 and sub are skipped, a.dem is the first operand and the video comes next.
    const std::pair<const char*, const char*> cases[] = {
        {"render \"\"", "a.dem sub"},
        {"render a.dem \"\"", "b.mp4 sub"},
        {"render --fps 30 --quake-dir sub a.dem \"\"", "b.mp4 sub"},
        {"render --quake-dir \"\"", "sub"},
        {"--debug clips --out \"\"", "sub"},
        {"clips --jobs \"\"", ""},
        {"clips --match x a.dem \"\"", "a.dem sub"},
        {"build \"\"", "a.dem b.mp4 c.txt completion.bash sub"},
        {"build c.txt \"\"", "a.dem sub"},
        {"sample x.dem \"\"", ""},
        {"info a.dem a.dem \"\"", "a.dem sub"},
        {"cut --fr", "--from"},
        {"re", "render resave"},
    };
    for (const auto& [words, want] : cases) {
        // Does by hand what bash does on a Tab press: fills COMP_WORDS, points COMP_CWORD at the
        // last word and reads COMPREPLY after the call. extglob is set before the script is
        // sourced, because bash needs it on while parsing extended patterns. The whole script
        // stands in single quotes, so the words of a case may hold double quotes but no single
        // ones.
        const std::string cmd = "cd '" + dir.string() +
                                "' && bash -c 'shopt -s extglob; source ./completion.bash; "
                                "COMP_WORDS=(brovanta-cli " +
                                words +
                                "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _brovanta_cli; "
                                "printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort | tr \"\\n\" \" \"'";
        std::string got;
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_TRUE(p);
        std::array<char, 4096> buf;
        for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) got.append(buf.data(), n);
        pclose(p);
        while (!got.empty() && got.back() == ' ') got.pop_back();
        // tr leaves a space after the last entry, and no entries at all still print one empty
        // line. With trailing spaces stripped, that second case compares equal to an empty answer.
        EXPECT_EQ(got, want) << words;
    }
    fs::remove_all(dir);
}
