// Damaged inputs through every reader and tool, as a script meets them on
// the command line: the same words and the same status wherever the damage
// lies, no block made up, and no good output replaced by part of a result
// unless asked for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "document/demobuilder.h"
#include "document/demofile.h"
#include "platform/fileio.h"
#include "testhost.h"
#include "tools/filetools.h"

namespace fs = std::filesystem;

namespace {

struct TRun {
    int status = -1;
    std::string out, err;
};

// brovanta-cli with args (a shell command line), its standard error kept.
TRun Cli(const std::string& args) {
    static int n = 0;
    const fs::path errFile =
        fs::temp_directory_path() / ("brv-damage-err-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    const std::string cmd = std::string("\"") + BRV_CLI + "\" " + args + " 2>" + errFile.string();
    TRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t k;
    while ((k = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), k);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    const TByteVec err = ReadWholeFile(errFile.string());
    r.err.assign(err.begin(), err.end());
    fs::remove(errFile);
    return r;
}

// A level of n blocks, block k telling its time k / 10.
TByteVec Level(int n) {
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}), msgs::SignOn(1)});
    b.Block({msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SignOn(2)});
    b.Block({msgs::SetView(1), msgs::SignOn(3)});
    for (int k = 3; k < n; ++k) b.Block({msgs::Time(float(k) / 10), msgs::Nop()});
    return b.Bytes();
}

struct Damage : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("brv_damage_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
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

// The ways a file can end early or lie about a length.
struct TDamageKind {
    const char* what;
    TByteVec tail;      // appended after the good blocks
    const char* words;  // what the tools say of it
};

std::vector<TDamageKind> DamageKinds() {
    TByteVec negative = {0xF6, 0xFF, 0xFF, 0xFF};  // -10
    negative.resize(16, 0);
    negative.insert(negative.end(), 40, 1);
    TByteVec huge = {0x00, 0x00, 0x00, 0x40};  // 1 GiB, more than 1 MiB of it there
    huge.resize(16, 0);
    huge.insert(huge.end(), kMaxBlockBytes + 40, 1);
    TByteVec cutShort = {10, 0, 0, 0};
    cutShort.resize(16, 0);
    cutShort.push_back(1);
    return {
        {"9 bytes of a header", TByteVec(9, 0), "the file ends inside a block header (9 of 16 bytes)"},
        {"1 byte of a header", TByteVec{7}, "the file ends inside a block header (1 of 16 bytes)"},
        {"a negative length", negative, "negative length"},
        {"a length past any block", huge, "more than any demo block"},
        {"a block cut short", cutShort, "cut short"},
    };
}

}  // namespace

TEST_F(Damage, EveryToolSaysTheSameOfAShortHeader) {
    // good.dem and 9 zero bytes: no tool writes a block that is not there or
    // claims success, and the reader counts the blocks there are.
    const TByteVec good = Level(40);
    TByteVec bad = good;
    bad.insert(bad.end(), 9, 0);
    const std::string in = Write("bad.dem", bad), ok = Write("good.dem", good);
    const std::string words = "the file ends inside a block header (9 of 16 bytes)";
    struct Case {
        const char* what;
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"info", "info " + in, 3},
        {"dump", "dump " + in, 3},
        {"split", "split " + in, 3},
        {"splice", "splice --partial " + Path("j.dem") + " " + ok + " " + in, 3},
        {"compress", "compress --partial " + in + " " + Path("c.dem"), 3},
        {"cut", "cut --partial --from 0 --to 100 " + in + " " + Path("cut.dem"), 3},
        {"compress from standard input", "compress --partial - - < " + in + " > " + Path("p.dem"), 3},
        {"dump --source", "dump --source " + in, 3},
        {"convert (refuses a damaged demo)", "convert --protocol 666 " + in + " " + Path("v.dem"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TRun r = Cli(c.args);
        EXPECT_EQ(r.status, c.status);
        std::string lower = r.err;
        for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(lower.find(words), std::string::npos) << r.err;
    }
    EXPECT_NE(Cli("info " + in).out.find("Number of blocks: 40\n"), std::string::npos);
    // Every output holds the good blocks and no more.
    const size_t goodBlocks = 40;
    auto blocks = [](const std::string& path) {
        auto src = TDemoSource::Open(path);
        src->ReadHeader();
        size_t n = 0;
        for (TRawBlock b; src->Next(b);) {
            EXPECT_FALSE(b.ShortHead()) << path;
            ++n;
        }
        return n;
    };
    EXPECT_EQ(blocks(Path("bad.0")), goodBlocks);
    EXPECT_EQ(fs::file_size(Path("bad.0")), good.size());
    EXPECT_EQ(blocks(Path("c.dem")), blocks(Path("p.dem")));
    EXPECT_EQ(blocks(Path("j.dem")), goodBlocks + goodBlocks - 3);
    EXPECT_EQ(blocks(Path("cut.dem")), goodBlocks);
    EXPECT_EQ(fs::file_size(Path("cut.dem")), good.size());
}

TEST_F(Damage, AGoodOutputIsReplacedOnlyByACompleteResultOrWhenAsked) {
    // Whatever the damage and wherever it lies (in the first block after
    // the opening or further on), splice, compress and cut exit 3 and
    // leave an existing OUT as it was; with --partial they write what came
    // before the damage.
    const TByteVec old = Level(5);
    for (const TDamageKind& d : DamageKinds()) {
        for (int at : {3, 30}) {
            SCOPED_TRACE(std::string(d.what) + " in block " + std::to_string(at));
            TByteVec bad = Level(at);
            bad.insert(bad.end(), d.tail.begin(), d.tail.end());
            const std::string in = Write("in.dem", bad), ok = Write("ok.dem", Level(20));
            const std::string out = Path("out.dem");
            const std::string runs[] = {
                "splice %s " + out + " " + ok + " " + in,
                "compress --after 600 %s " + in + " " + out,
                "cut --from 0 --to 100 %s " + in + " " + out,
                "compress --after 600 %s - " + out + " < " + in,
            };
            for (const std::string& run : runs) {
                SCOPED_TRACE(run);
                const size_t hole = run.find("%s");
                SaveBytes(out, old);
                const TRun r = Cli(std::string(run).replace(hole, 2, ""));
                EXPECT_EQ(r.status, 3);
                EXPECT_NE(r.err.find(d.words), std::string::npos) << r.err;
                EXPECT_NE(r.err.find("Nothing was written to " + out), std::string::npos) << r.err;
                EXPECT_EQ(ReadWholeFile(out), old);
                const TRun p = Cli(std::string(run).replace(hole, 2, "--partial"));
                EXPECT_EQ(p.status, 3);
                const bool clipEmpty = run.rfind("cut", 0) == 0 && at == 3;  // nothing of the range came first
                if (clipEmpty) {
                    EXPECT_EQ(ReadWholeFile(out), old);
                    continue;
                }
                TScriptHost host;
                TDemoDocument doc;
                EXPECT_EQ(ReadDemo(doc, out, host).Outcome, TReadOutcome::Complete);
                EXPECT_EQ(doc.BlockCount(), size_t(run.rfind("splice", 0) == 0 ? 20 + at - 3 : at));
            }
        }
    }
    // The editor asks; No keeps the file, Yes writes what came first.
    const std::string out = Path("out.dem");
    TByteVec bad = Level(30);
    const TByteVec tail = DamageKinds()[0].tail;
    bad.insert(bad.end(), tail.begin(), tail.end());
    const std::string in = Write("in.dem", bad);
    for (bool yes : {false, true}) {
        SaveBytes(out, old);
        TScriptHost host;
        host.Answers = {yes};
        const TToolResult r = CompressDemo(in, out, {}, host);
        EXPECT_TRUE(r.Damaged);
        ASSERT_EQ(host.Questions.size(), 1u);
        EXPECT_EQ(host.Questions[0], r.Notes[0] + "\n" + kKeepPartialText);
        EXPECT_EQ(r.Files.empty(), !yes);
        EXPECT_EQ(ReadWholeFile(out) == old, !yes);
    }
}

namespace {

// Runs brovanta-cli with args, its standard input fed from a pipe: first
// the bytes of head, then (once the command has written something, or after
// 20 seconds) those of rest. True when output came while the input was still
// open, that is, the command streams its input; out takes what it wrote.
bool OutputBeforeInputEnds(const std::vector<std::string>& args, const TByteVec& head, const TByteVec& rest,
                           std::string& out) {
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], from[2];
    if (pipe(in) != 0 || pipe(from) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(from[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(in[0]), close(in[1]), close(from[0]), close(from[1]), close(null);
        std::vector<char*> argv{const_cast<char*>(BRV_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(BRV_CLI, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(from[1]);
    std::atomic<bool> seen{false}, closed{false};
    std::thread writer([&] {
        auto put = [&](const TByteVec& bytes) {
            for (size_t at = 0; at < bytes.size();) {
                const ssize_t n = write(in[1], bytes.data() + at, bytes.size() - at);
                if (n <= 0) return;
                at += size_t(n);
            }
        };
        put(head);
        for (int k = 0; k < 2000 && !seen; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        put(rest);
        closed = true;
        close(in[1]);
    });
    bool early = false;
    char buf[65536];
    for (ssize_t n; (n = read(from[0], buf, sizeof buf)) > 0;) {
        if (!seen) early = !closed;
        seen = true;
        out.append(buf, size_t(n));
    }
    writer.join();
    close(from[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return early;
}

}  // namespace

TEST(Streams, StandardInputIsReadAsItComes) {
    // dump and compress write the first blocks of a demo on standard input
    // before its end has come: neither holds the whole input first.
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {}), msgs::SignOn(1)});
    b.Block({msgs::SignOn(2)});
    b.Block({msgs::SignOn(3)});
    const std::string pattern(60000, 'm');
    for (int k = 0; k < 100; ++k)
        b.Block({msgs::Time(float(k)), msgs::LightStyle(0, pattern), msgs::Print(std::string(100, 'p'))});
    const TByteVec head = b.Bytes();
    TDemoBuilder tail("");
    tail.Block({msgs::Time(500), msgs::Nop()});
    const TByteVec rest(tail.Bytes().begin() + 1, tail.Bytes().end());  // without the header's line feed
    struct Case {
        std::vector<std::string> args;
        std::string last;  // what the output ends with
    };
    const Case cases[] = {
        {{"dump", "-"}, "103\t1\tNOP\n"},
        {{"dump", "--json", "-"}, "\"caption\":\"NOP\",\"msg\":1,\"type\":1}\n"},
        {{"compress", "--before", "0", "--after", "1000", "-", "-"}, std::string(1, '\x01')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::string out;
        EXPECT_TRUE(OutputBeforeInputEnds(c.args, head, rest, out));
        ASSERT_GE(out.size(), c.last.size());
        EXPECT_EQ(out.substr(out.size() - c.last.size()), c.last);
    }
}

TEST_F(Damage, DumpNamesFieldsByTheWholeDemosLists) {
    // dump reads block by block, yet a field row names a sound by the Sounds
    // list of the whole demo, as the Edit Message window does once the demo
    // is open: sound 2 of level one is the second level's b.wav. The caption
    // shows the number, as it stood when the message was read. Standard
    // input gives the same.
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("One", {"maps/a.bsp"}, {"a.wav"}), msgs::SignOn(1)});
    b.Block({msgs::SignOn(2)});
    b.Block({msgs::SignOn(3)});
    b.Block({msgs::Sound(0, 8, 2, {0, 0, 0}), msgs::Sound(0, 8, 1, {0, 0, 0})});
    b.Block({msgs::StuffText("reconnect\n")});
    b.Block({msgs::ServerInfo("Two", {"maps/b.bsp"}, {"b.wav"})});
    const std::string in = Write("two.dem", b.Bytes());
    const TRun fields = Cli("dump --fields " + in);
    EXPECT_EQ(fields.status, 0);
    EXPECT_NE(fields.out.find("3\t0\tsound 2\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("\tSound\tSound\tb.wav\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("3\t1\tsound a.wav\n"), std::string::npos) << fields.out;
    EXPECT_EQ(Cli("dump --fields - < " + in).out, fields.out);
    const TRun json = Cli("dump --json --fields " + in);
    EXPECT_EQ(Cli("dump --json --fields - < " + in).out, json.out);
    EXPECT_NE(json.out.find("\"value\":\"b.wav\""), std::string::npos) << json.out;
    EXPECT_EQ(Cli("dump - < " + in).out, Cli("dump " + in).out);
    // A second "-" finds standard input used up and says so.
    EXPECT_EQ(Cli("info - - < " + in).status, 1);
    // A pipe named as a file is read as the stream it is.
    const std::string fifo = Path("pipe.dem");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(std::system(("cat " + in + " > " + fifo + " & \"" + BRV_CLI + "\" dump --fields " + fifo + " > " +
                           Path("fifo.txt"))
                              .c_str()),
              0);
    const TByteVec piped = ReadWholeFile(Path("fifo.txt"));
    EXPECT_EQ(std::string(piped.begin(), piped.end()), fields.out);
}
