// A demo as text and JSON lines that build reads back, and clips of the
// moments a pattern or an event names.
#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "document/demobuilder.h"
#include "document/reader.h"
#include "platform/fileio.h"
#include "testhost.h"
#include "tools/clips.h"
#include "tools/filetools.h"
#include "tools/textform.h"

namespace fs = std::filesystem;

namespace {

std::string Source(const TByteVec& demo, TTextForm form) {
    auto src = TDemoSource::Memory(demo.data(), demo.size());
    std::string text;
    const TSourceResult r = WriteDemoSource(*src, form, [&](std::string_view s) { text.append(s); });
    EXPECT_EQ(r.Note, "");
    return text;
}

TByteVec Build(const std::string& text, const std::string& name = "t") {
    std::istringstream in(text);
    TDemoMemorySink out;
    BuildDemo(in, name, out);
    return out.Bytes;
}

// The blocks of a demo as their angles and message bytes.
struct TBlockMsgs {
    std::array<float, 3> Angles;
    std::vector<TByteVec> Msgs;
    bool operator==(const TBlockMsgs&) const = default;
};
std::vector<TBlockMsgs> Blocks(const TByteVec& demo) {
    TDemoDocument doc;
    TScriptHost host;
    const TReadResult r = ReadDemoBytes(doc, demo.data(), demo.size(), "d", host);
    EXPECT_EQ(r.Outcome, TReadOutcome::Complete);
    std::vector<TBlockMsgs> out;
    for (size_t b = 0; b < doc.BlockCount(); ++b) {
        const TMessageBlock& block = doc.Block(b);
        TBlockMsgs m{block.ViewAngles, {}};
        for (size_t i = 0; i < block.MsgCount(); ++i) {
            const auto d = block.Data(i);
            m.Msgs.emplace_back(d.begin(), d.end());
        }
        out.push_back(std::move(m));
    }
    return out;
}

fs::path Temp(const std::string& name) {
    return fs::temp_directory_path() / ("brv-text-" + std::to_string(getpid()) + "-" + name);
}

// A small level whose lists give the rows names: two models, two sounds.
TByteVec SmallDemo() {
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav", "b.wav"}), msgs::SignOn(1)});
    b.Block({msgs::SpawnBaseline(1, 2, {8, 16, -24}, {64, 0, 255}), msgs::SignOn(2)});
    b.Block({msgs::SetView(1), msgs::SignOn(3)}, {1.5f, -90, 0.1f});
    for (int k = 1; k <= 6; ++k)
        b.Block({msgs::Time(float(k) / 10), msgs::Print("line " + std::to_string(k) + "\n"),
                 msgs::Sound(0, uint16_t(1 * 8 + 1), 2, {8, 0, 0})});
    return b.Bytes();
}

}  // namespace

// Every real demo of the three protocols, through both forms, back to the
// same bytes.
TEST(TextForm, RealDemosReadBackExactly) {
    const fs::path dir(BRV_DEMO_DIR);
    if (!fs::exists(dir)) GTEST_SKIP() << "no real demos at " << BRV_DEMO_DIR;
    int seen = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".dem") continue;
        SCOPED_TRACE(e.path().string());
        const std::vector<uint8_t> bytes = ReadWholeFile(e.path().string());
        for (TTextForm form : {TTextForm::Text, TTextForm::Json}) {
            const std::string text = Source(bytes, form);
            EXPECT_TRUE(Build(text) == bytes) << (form == TTextForm::Text ? "text" : "json");
        }
        ++seen;
    }
    EXPECT_GE(seen, 7);
}

// What the text shows: rows where they read back, hex elsewhere, and the
// block's angles.
TEST(TextForm, TextShowsRowsHexAndAngles) {
    const std::string text = Source(SmallDemo(), TTextForm::Text);
    EXPECT_NE(text.find("header -1\nblock 0 0 0\nserverinfo L\n\thex\t0b0f000000"), std::string::npos) << text;
    EXPECT_NE(text.find("block 1.5 -90 0.100000001490116\n"), std::string::npos);
    EXPECT_NE(text.find("\n\tText\tString\tline 1\\n\n"), std::string::npos);
    EXPECT_NE(text.find("\n\tSound\tSound\tb.wav\n\tOrigin\tCoord\t1 0 0 \n"), std::string::npos);
    // Its entity has no row before it: the baseline goes as its bytes.
    EXPECT_NE(text.find("\n\thex\t160100020000000800"), std::string::npos) << text;
    const std::string json = Source(SmallDemo(), TTextForm::Json);
    EXPECT_EQ(json.substr(0, json.find('\n')), "{\"header\":\"-1\"}");
    EXPECT_NE(json.find("{\"block\":2,\"angles\":[1.5,-90.0,0.10000000149011612]}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"type\":8,\"caption\":\"print \\\"line 1\\n\\\"\",\"fields\":[{\"parameter\":\"Text\","
                        "\"type\":\"String\",\"value\":\"line 1\\\\n\"}]}"),
              std::string::npos);
}

// A field changed, a message deleted and a print added in the text: the
// built demo differs from the original exactly there.
TEST(TextForm, EditsInTheTextAreExactlyTheChanges) {
    const TByteVec demo = SmallDemo();
    std::string text = Source(demo, TTextForm::Text);
    // block 4 (the second timed one): its time becomes 2.5
    const std::string time = "time 0.200000002980232\n\tTime stamp\tFloat\t0.200000002980232\n";
    ASSERT_NE(text.find(time), std::string::npos) << text;
    text.replace(text.find(time), time.size(), "time\n\tTime stamp\tFloat\t2.5\n");
    // block 5: its print goes
    const std::string print = "print \"line 3\\n\"\n\tText\tString\tline 3\\n\n";
    ASSERT_NE(text.find(print), std::string::npos);
    text.erase(text.find(print), print.size());
    // block 8, the last: a print by its type and its one row
    text += "# added\nPrint\n\tText\tString\tGood shot\\n\n";

    std::vector<TBlockMsgs> want = Blocks(demo);
    want[4].Msgs[0] = msgs::Time(2.5f);
    want[5].Msgs.erase(want[5].Msgs.begin() + 1);
    want[8].Msgs.push_back(msgs::Print("Good shot\n"));
    EXPECT_TRUE(Blocks(Build(text)) == want);

    // The same edits in the JSON lines.
    std::string json = Source(demo, TTextForm::Json);
    const std::string jtime = "\"value\":\"0.200000002980232\"";
    ASSERT_NE(json.find(jtime), std::string::npos);
    json.replace(json.find(jtime), jtime.size(), "\"value\":\"2.5\"");
    const std::regex line3("\\{\"block\":5,\"msg\":1,[^\\n]*\\n");
    json = std::regex_replace(json, line3, "");
    json +=
        "{\"type\":\"print\",\"fields\":[{\"parameter\":\"Text\",\"type\":\"String\",\"value\":\"Good shot\\\\n\"}]}\n";
    EXPECT_TRUE(Blocks(Build(json)) == want);
}

// Rows a message leaves out come from its type's default message.
TEST(TextForm, MissingRowsComeFromTheDefaultMessage) {
    const std::string head = Source(SmallDemo(), TTextForm::Text);
    const TByteVec built = Build(head + "block 0 0 0\nsound\n\tSound\tSound\ta.wav\ncdtrack\nstufftext\n");
    const TBlockMsgs last = Blocks(built).back();
    ASSERT_EQ(last.Msgs.size(), 3u);
    EXPECT_TRUE(last.Msgs[0] == (TByteVec{6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(last.Msgs[1] == (TByteVec{32, 0, 0}));
    EXPECT_TRUE(last.Msgs[2] == msgs::StuffText("sample string \n"));
}

// Each fault of the input with the line and column it is at.
TEST(TextForm, BuildErrorsNameLineAndColumn) {
    const std::string head = Source(SmallDemo(), TTextForm::Text);
    const uint64_t n = uint64_t(std::count(head.begin(), head.end(), '\n'));
    struct TCase {
        std::string Tail;
        uint64_t Line, Column;
        std::string Text;
    };
    const std::vector<TCase> cases = {
        {"updatestat\n\tKey\tByte\tx1\n", 2, 11, "'x1' is not a valid integer value"},
        {"time\n\tTime stamp\tFloat\t1,5\n", 2, 19, "'1,5' is not a valid floating point value"},
        {"block 0 zz 0\n", 1, 9, "'zz' is not a valid floating point value"},
        {"frobnicate 3\n", 1, 1, "no message type is named \"frobnicate\""},
        {"print\n\tColour\tString\tred\n", 2, 2, "a Print message has no field \"Colour\""},
        {"print\n\tText\tByte\tred\n", 2, 7,
         "the field \"Text\" of a Print message is of type \"String\", not \"Byte\""},
        {"sound\n\tSound\tSound\tc.wav\n", 2, 14, "no row of the Sounds list reads \"c.wav\""},
        {"setview\n\tEntity\tEntity\tprogs/nothing.mdl\n", 2, 16,
         "no row of the Entities list reads \"progs/nothing.mdl\""},
        {"print\n\thex\t08zz00\n", 2, 8, "'z' is not a hex digit"},
        {"print\n\thex\t080\n", 2, 8, "an odd number of hex digits"},
        {"print\n\thex\t084141\n", 2, 6, "the bytes are not one whole message (protocol 15)"},
        {"spawnbaseline\n", 1, 1, "a Spawnbaseline message needs its field \"Entity\""},
        {"serverinfo\n\tLevel\tString\tx\n", 1, 1, "a Serverinfo message has no field rows: give its bytes as hex"},
        {"print\n\tText\tString\n", 2, 2,
         "a field row is a tab, then the parameter, the type and the value separated by tabs"},
        {"header -1\n", 1, 1, "the header line comes before the first block"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Tail);
        try {
            Build(head + c.Tail, "in.txt");
            ADD_FAILURE() << "no error";
        } catch (const EBuildError& e) {
            EXPECT_EQ(e.Text, c.Text);
            EXPECT_EQ(e.Line, n + c.Line);
            EXPECT_EQ(e.Column, c.Column);
            EXPECT_EQ(std::string(e.what()),
                      "in.txt:" + std::to_string(n + c.Line) + ":" + std::to_string(c.Column) + ": error: " + c.Text);
        }
    }
    // Faults before any block, and in the JSON form.
    const std::vector<TCase> alone = {
        {"header -1\nprint\n", 2, 1, "a message comes before the first block"},
        {"header CD\n", 1, 1, "the header line is to be a number (the CD track), not 'CD'"},
        {"header -1\n\tText\tString\tx\n", 2, 1, "a field row with no message before it"},
        {"{\"header\":\"-1\"}\n{\"block\":0,\"angles\":[0,0,0]}\n{\"type\":\"nosuch\"}\n", 3, 1,
         "no message type is \"nosuch\""},
        {"{\"header\":\"-1\"}\n{\"block\":0,\"angles\":[0,0]}\n", 2, 1, "\"angles\" is to be a list of three numbers"},
        {"{\"header\":\"-1\"}\n{\"block\":0,\"hex\":\"0\"}\n", 2, 1, "\"hex\": an odd number of hex digits"},
        {"{\"header\":\"-1\"}\n{\"block\":0,\n", 2, 12, "not a JSON object"},
    };
    for (const TCase& c : alone) {
        SCOPED_TRACE(c.Tail);
        try {
            Build(c.Tail);
            ADD_FAILURE() << "no error";
        } catch (const EBuildError& e) {
            EXPECT_EQ(e.Text, c.Text);
            EXPECT_EQ(e.Line, c.Line);
            EXPECT_EQ(e.Column, c.Column);
        }
    }
}

// Escapes that must read back: the header's backslashes and control bytes,
// values with control bytes, angles that are no plain number.
TEST(TextForm, OddBytesReadBack) {
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {}), msgs::SignOn(1)}, {-0.0f, std::nanf(""), 1e-30f});
    b.Block({msgs::Print("tab\there \\x41 \xC7\xEF\n"), msgs::UpdateName(0, "\x01\x7f")});
    const TByteVec demo = b.Bytes();
    for (TTextForm form : {TTextForm::Text, TTextForm::Json}) EXPECT_TRUE(Build(Source(demo, form)) == demo);
    // JSON texts of characters up to U+00FF are those bytes; any other text is its UTF-8.
    const std::string json =
        "{\"header\":\"-1\"}\n{\"block\":0,\"angles\":[0,0,0]}\n"
        "{\"type\":8,\"fields\":[{\"parameter\":\"Text\",\"type\":\"String\",\"value\":\"\u00e9\"}]}\n"
        "{\"type\":8,\"fields\":[{\"parameter\":\"Text\",\"type\":\"String\",\"value\":\"\u00e9\u20ac\"}]}\n";
    const std::vector<TByteVec> got = Blocks(Build(json)).at(0).Msgs;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0] == msgs::Print("\xE9"));
    EXPECT_TRUE(got[1] == msgs::Print("\xC3\xA9\xE2\x82\xAC"));
}

// ---- clips

namespace {

// A level: serverinfo, two sign-on blocks, then a block every 0.1 s, each
// holding the messages extra gives for its number.
template <class Extra>
TByteVec Level(int blocks, Extra extra) {
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}), msgs::SignOn(1)});
    b.Block({msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SignOn(2)});
    b.Block({msgs::SetView(1), msgs::SignOn(3)});
    for (int k = 1; k <= blocks; ++k) {
        std::vector<TByteVec> m{msgs::Time(float(k) / 10)};
        for (TByteVec& x : extra(k)) m.push_back(std::move(x));
        b.Block(m);
    }
    return b.Bytes();
}

TByteVec UpdateFrags(uint8_t player, int16_t frags) { return {14, player, uint8_t(frags & 0xff), uint8_t(frags >> 8)}; }

}  // namespace

TEST(Clips, GrenadeLauncherOnE1m3) {
    const fs::path demo = fs::path(BRV_DEMO_DIR) / "e1m3.dem";
    if (!fs::exists(demo)) GTEST_SKIP() << "no real demos at " << BRV_DEMO_DIR;
    const fs::path dir = Temp("gl");
    fs::create_directories(dir);
    TClipsOptions o;
    o.Match.emplace("Grenade Launcher");
    o.OutDir = dir.string();
    TClipNames names;
    const TClipsResult r = MakeClips(demo.string(), o, names);
    ASSERT_EQ(r.Clips.size(), 1u);
    const TClipMade& c = r.Clips[0];
    EXPECT_EQ(c.Moment.Block, 264u);
    EXPECT_LE(c.FirstBlock, 264u);
    EXPECT_GE(c.LastBlock, 264u);
    EXPECT_EQ(c.File, (dir / "e1m3-clip01.dem").string());
    const std::vector<uint8_t> clip = ReadWholeFile(c.File);
    TDemoDocument doc;
    TScriptHost host;
    EXPECT_EQ(ReadDemoBytes(doc, clip.data(), clip.size(), "c", host).Outcome, TReadOutcome::Complete);
    EXPECT_EQ(doc.BlockCount(), 3 + c.Blocks);
    fs::remove_all(dir);
}

// Overlapping stretches join; a stretch apart makes its own clip; coloured
// letters match as plain ones; the blocks are the stretch's, after the
// opening.
TEST(Clips, OverlappingMomentsMakeOneClip) {
    const TByteVec demo = Level(100, [](int k) {
        std::vector<TByteVec> m;
        if (k == 20) m.push_back(msgs::Print("Good shot\n"));
        if (k == 40) m.push_back(msgs::CenterPrint("\xC7\xEF\xEF\xE4 shot"));  // coloured
        if (k == 90) m.push_back(msgs::Print("good shot, but lower case\n"));
        if (k == 95) m.push_back(msgs::Print("Good shot again\n"));
        return m;
    });
    const fs::path dir = Temp("overlap");
    fs::create_directories(dir);
    const fs::path in = dir / "d.dem";
    SaveBytes(in.string(), demo);
    TClipsOptions o;
    o.Match.emplace("Good shot");
    o.Before = 1;
    o.After = 2;
    TClipNames names;
    const TClipsResult r = MakeClips(in.string(), o, names);
    ASSERT_EQ(r.Clips.size(), 2u);
    EXPECT_EQ(r.Clips[0].Moments, 2u);
    EXPECT_EQ(r.Clips[0].Moment.Text, "Good shot");
    EXPECT_FLOAT_EQ(float(r.Clips[0].Moment.Time), 2.0f);
    // 1.0 s to 6.0 s: blocks 3 + 10 to 3 + 60
    EXPECT_EQ(r.Clips[0].FirstBlock, 12u);
    EXPECT_EQ(r.Clips[0].LastBlock, 62u);
    EXPECT_EQ(r.Clips[1].Moment.Block, 97u);
    EXPECT_EQ(r.Clips[1].File, (dir / "d-clip02.dem").string());
    // The clip is the opening, then the stretch's blocks as they are.
    const std::vector<uint8_t> clip = ReadWholeFile(r.Clips[0].File);
    const std::vector<TBlockMsgs> all = Blocks(demo), got = Blocks(TByteVec(clip.begin(), clip.end()));
    std::vector<TBlockMsgs> want(all.begin(), all.begin() + 3);
    want.insert(want.end(), all.begin() + 12, all.begin() + 63);
    EXPECT_TRUE(got == want);
    fs::remove_all(dir);
}

// --events frag: the moments are the blocks Compress counts as frag events,
// and Compress keeps each of them.
TEST(Clips, FragEventsAreThoseCompressKeeps) {
    const TByteVec demo = Level(300, [](int k) {
        std::vector<TByteVec> m;
        if (k == 50 || k == 51 || k == 200) m.push_back(UpdateFrags(0, int16_t(k)));
        return m;
    });
    TClipsOptions o;
    o.Events = {ceFrag};
    auto src = TDemoSource::Memory(demo.data(), demo.size());
    std::vector<uint64_t> blocks;
    for (const TClipMoment& m : FindMoments(*src, o)) {
        blocks.push_back(m.Block);
        EXPECT_EQ(m.Text, "frag");
    }
    EXPECT_EQ(blocks, (std::vector<uint64_t>{52, 53, 202}));

    TCompressOptions co;
    co.Events = {ceFrag};
    auto in = TDemoSource::Memory(demo.data(), demo.size());
    TDemoMemorySink out;
    TScriptHost host;
    CompressDemo(*in, out, co, host, "d");
    size_t kept = 0;
    for (const TBlockMsgs& b : Blocks(out.Bytes))
        for (const TByteVec& m : b.Msgs)
            if (m[0] == 14) ++kept;
    EXPECT_EQ(kept, blocks.size());
}

// Clips never replace a file: the number moves on past every name taken.
TEST(Clips, OutputsNeverOverwrite) {
    const TByteVec demo = Level(
        50, [](int k) { return k == 20 ? std::vector<TByteVec>{msgs::Print("mark\n")} : std::vector<TByteVec>{}; });
    const fs::path dir = Temp("names");
    fs::create_directories(dir);
    const fs::path in = dir / "d.dem";
    SaveBytes(in.string(), demo);
    SaveBytes((dir / "d-clip01.dem").string(), {'k', 'e', 'e', 'p'});
    TClipsOptions o;
    o.Match.emplace("mark");
    for (const char* want : {"d-clip02.dem", "d-clip03.dem"}) {
        TClipNames names;
        const TClipsResult r = MakeClips(in.string(), o, names);
        ASSERT_EQ(r.Clips.size(), 1u);
        EXPECT_EQ(r.Clips[0].File, (dir / want).string());
    }
    EXPECT_TRUE(ReadWholeFile((dir / "d-clip01.dem").string()) == (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    fs::remove_all(dir);
}

// A damaged block ends the text with a note; what came before still builds.
TEST(TextForm, DamageEndsTheTextBeforeIt) {
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {}), msgs::SignOn(1)});
    b.Block({msgs::Time(0.5f)});
    const TByteVec whole = b.Bytes();
    for (const TByteVec& tail :
         {TByteVec{40, 0, 0, 0, 0, 0}, TByteVec{50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}}) {
        TByteVec demo = whole;
        demo.insert(demo.end(), tail.begin(), tail.end());
        auto src = TDemoSource::Memory(demo.data(), demo.size());
        std::string text;
        const TSourceResult r = WriteDemoSource(*src, TTextForm::Text, [&](std::string_view s) { text.append(s); });
        // A header the file ends inside is said as every reader and tool says it.
        EXPECT_EQ(r.Note,
                  tail.size() < 16
                      ? "Block 2: the file ends inside a block header (6 of 16 bytes): the text ends before it."
                      : "Block 2 is damaged (its length is " + std::to_string(tail[0]) + "): the text ends before it.");
        EXPECT_TRUE(Build(text) == whole);
    }
}
