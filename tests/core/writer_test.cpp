/*
 * Exercises turning a loaded demo document back into bytes and into files. A typical case builds
 * demo bytes in memory, loads them through the reader, perhaps edits the document, writes it, then
 * compares the bytes or loads them again to inspect lists, level boundaries and messages. The
 * checks hold the writer to two promises: an unedited document comes out as it went in, apart from
 * the bit added to clientdata, and writing leaves the document itself unchanged. The file cases
 * add that a save replaces its target as a whole or leaves it alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/bytereader.h"
#include "document/demobuilder.h"
#include "document/history.h"
#include "document/reader.h"
#include "document/writer.h"
#include "platform/errors.h"
#include "platform/fileio.h"
#include "support/tempname.h"
#include "support/testkey.h"
#include "testhost.h"

namespace fs = std::filesystem;

namespace {

// The third name has 22 characters, so with its closing zero byte it takes 23 bytes in a
// serverinfo. The list test relies on that number when it removes row 2.
const std::vector<std::string> kModels = {"maps/e1m1.bsp", "progs/player.mdl", "progs/soldier.mdl.xxxx"};
const std::vector<std::string> kSounds = {"a.wav", "b.wav"};

TByteVec Demo() {
    TDemoBuilder b("3");
    b.Block({msgs::Print("hello\n"), msgs::ServerInfo("Lvl", kModels, kSounds), msgs::SetView(1)}, {1, 2, 3});
    b.Block({msgs::SpawnBaseline(1, 2, {8, 16, 24})});
    // 0x4201 has the 0x0200 bit set already, so the writer has nothing to add to this clientdata
    // and the file can come back byte for byte. With 0x4001 the round trip would differ in one
    // byte.
    b.Block({msgs::Time(0.5f), msgs::ClientData(0x4201), msgs::UpdateEntity({})});
    return b.Bytes();
}

// Returns void because the ASSERT macros leave the function with a plain return. The host is
// local, so whatever loading reports stays out of the labels and counters that a test checks on
// its own host.
void LoadInto(TDemoDocument& doc, const TByteVec& bytes) {
    TScriptHost host;
    ASSERT_EQ(ReadDemoBytes(doc, bytes.data(), bytes.size(), "t", host).Outcome, TReadOutcome::Complete);
}

// Reads the four bytes right after the track line, which are the size of the first block.
// headerLen counts the line break: "3\n" gives 2.
int32_t LengthField(const TByteVec& file, size_t headerLen) {
    ByteReader r(file.data() + headerLen, 4);
    return r.i32();
}

struct TempDir {
    fs::path path;
    TempDir() {
        path = UniqueTempPath(std::string("brv-writer-") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Starts from an empty directory, because one test counts the entries and expects exactly
        // one.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(Writer, RoundTripIsIdentical) {
    TDemoDocument doc;
    LoadInto(doc, Demo());
    TScriptHost host;
    EXPECT_EQ(WriteDemoBytes(doc, host), Demo());
    EXPECT_EQ(host.Labels, (std::vector<std::string>{"Writing 0 of 3"}));
    EXPECT_EQ(host.ProgressMax, 3);
    EXPECT_EQ(host.Shows, 1);
    EXPECT_EQ(host.Hides, 1);
}

// The expected change is one byte at offset 20: 2 bytes of track line, 16 of block header (a
// 4-byte size and three 4-byte angles), then the type byte and the low flag byte. 0x0001 is stored
// as 01 00 and must come out as 01 02, with the file size unchanged.
TEST(Writer, ClientDataGetsItemsBit) {
    TByteVec in = TDemoBuilder("1").Block({msgs::ClientData(0x0001)}).Bytes();
    TDemoDocument doc;
    LoadInto(doc, in);
    TScriptHost host;
    TByteVec out = WriteDemoBytes(doc, host);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out[2 + 16 + 2], in[2 + 16 + 2] | 0x02);
    // only in the file: the document keeps what it read
    EXPECT_EQ(doc.Block(0).Data(0)[2], in[2 + 16 + 2]);
}

// Several clientdata messages of a block, one of them after a serverinfo
// the lists rebuild: each gets the bit in the file, in place, and the
// document keeps its bytes, so saving twice writes the same file.
TEST(Writer, ItemsBitOnlyInTheFileAroundARebuiltServerInfo) {
    TByteVec in = TDemoBuilder("1")
                      .Block({msgs::ClientData(0x0001), msgs::ServerInfo("lvl", {"maps/a.bsp", "a.mdl"}, {"a.wav"}),
                              msgs::Nop(), msgs::ClientData(0x0001), msgs::ClientData(0x0203)})
                      .Bytes();
    TDemoDocument doc;
    LoadInto(doc, in);
    // A copy, taken before the edit and both writes, so the later comparison covers all of them.
    const TByteVec before(doc.Block(0).Bytes().begin(), doc.Block(0).Bytes().end());
    {
        TUndoHistory history;
        TEditStep step(doc, history, "precache");
        // The new row makes the stored serverinfo out of date, so the writer has to rebuild it.
        // "b.wav" and its zero byte add 6 bytes, which moves the two clientdata messages behind
        // it; the bit must still land in their flags and not at the old offsets.
        step.InsertListRow(TSideList::Sounds, doc.Sounds().size(), "b.wav");
        step.Commit();
    }
    TScriptHost host;
    const TByteVec out = WriteDemoBytes(doc, host);
    EXPECT_EQ(WriteDemoBytes(doc, host), out);
    EXPECT_EQ(TByteVec(doc.Block(0).Bytes().begin(), doc.Block(0).Bytes().end()), before);

    TDemoDocument back;
    LoadInto(back, out);
    ASSERT_EQ(back.Block(0).MsgCount(), 5u);
    EXPECT_EQ(back.Sounds().back(), "b.wav");
    // Messages 0, 3 and 4 are the clientdata ones, on both sides of the serverinfo at 1. The first
    // two gain the bit, while 0x0203 has it already and must stay the same. The low byte is
    // compared too, to show that no other flag moved.
    for (size_t m : {size_t(0), size_t(3), size_t(4)}) {
        SCOPED_TRACE(m);
        ASSERT_EQ(back.Block(0).MsgType(m), mcClientData);
        EXPECT_EQ(back.Block(0).Data(m)[2], doc.Block(0).Data(m)[2] | 0x02);
        EXPECT_EQ(back.Block(0).Data(m)[1], doc.Block(0).Data(m)[1]);
    }
}

TEST(Writer, RebuildsServerInfoFromLists) {
    TDemoDocument doc;
    LoadInto(doc, Demo());
    const int32_t blockSize = doc.Block(0).BlockSize();
    doc.RemoveListRow(TestKey(), TSideList::Models, 2);  // a name of 22 characters
    TScriptHost host;
    TByteVec once = WriteDemoBytes(doc, host);
    // The block's size field and the whole file must shrink by the same 23 bytes. If only one of
    // them did, a reader would look for the next block in the wrong place.
    EXPECT_EQ(LengthField(once, 2), blockSize - 23);
    EXPECT_EQ(once.size(), Demo().size() - 23);
    EXPECT_EQ(doc.Block(0).BlockSize(), blockSize);  // memory unchanged
    EXPECT_EQ(WriteDemoBytes(doc, host), once);

    TDemoDocument again;
    LoadInto(again, once);
    EXPECT_EQ(again.Models(), (std::vector<std::string>{"maps/e1m1.bsp", "progs/player.mdl"}));
    EXPECT_EQ(again.Sounds(), kSounds);

    // a new level name and sound land in the file as well
    doc.SetLevelName(TestKey(), "Renamed");
    doc.InsertListRow(TestKey(), TSideList::Sounds, doc.Sounds().size(), "c.wav");
    TByteVec renamed = WriteDemoBytes(doc, host);
    TDemoDocument third;
    LoadInto(third, renamed);
    EXPECT_EQ(third.LevelName(), "Renamed");
    EXPECT_EQ(third.Sounds().size(), 3u);
}

TEST(Writer, SkipsEmptyBlocks) {
    TByteVec in = TDemoBuilder("1").Block({msgs::Nop()}).Block({}).Block({msgs::Nop()}).Bytes();
    TDemoDocument doc;
    LoadInto(doc, in);
    // Block 0 loses its only message here and block 1 was empty from the start, so both ways of
    // being empty are covered. Only the third block is left to write.
    doc.TakeMsg(TestKey(), 0, 0);
    TScriptHost host;
    TByteVec out = WriteDemoBytes(doc, host);
    EXPECT_EQ(out, TDemoBuilder("1").Block({msgs::Nop()}).Bytes());

    // A document without blocks still yields its track line, here "-1" and a line break.
    TDemoDocument none;
    none.SetCDTrack(TestKey(), -1);
    EXPECT_EQ(WriteDemoBytes(none, host), (TByteVec{'-', '1', '\n'}));
}

TEST(Writer, ProgressCountsWrittenBlocks) {
    TDemoBuilder b("1");
    b.Block({});
    for (int i = 0; i < 60; ++i) b.Block({msgs::Nop()});
    TDemoDocument doc;
    LoadInto(doc, b.Bytes());
    TScriptHost host;
    WriteDemoBytes(doc, host);
    // The total of 61 is the empty block plus the 60 with a message, so an empty block counts in
    // the total although it is not written. A run of this length gives just two labels, at 0 and
    // at 50.
    EXPECT_EQ(host.Labels, (std::vector<std::string>{"Writing 0 of 61", "Writing 50 of 61"}));
}

TEST(Writer, SavePathRule) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/home/u/demo", "/home/u/demo.dem"},
        {"/home/u/demo.dem", "/home/u/demo.dem"},
        {"/home/u/my.demos/clip", "/home/u/my.demos/clip"},
        {"clip.DEM", "clip.DEM"},
    };
    // An extension that is already there is kept whatever its case, so "clip.DEM" does not become
    // "clip.DEM.dem".
    for (const auto& c : cases) EXPECT_EQ(SavePathWithExtension(c.in), c.out);
}

// Paths are UTF-8 text in the core, whatever the system's own form.
TEST(Writer, NamesBeyondAsciiNameTheirFiles) {
    TempDir dir;
    // The bytes c3 a4 and c3 bc are two-byte UTF-8 letters. A hex escape runs on over any hex
    // digits that follow, so the character after each letter must not be one; "m" and "." are
    // fine.
    const std::string utf8 = PathText(dir.path) + "/D\xc3\xa4mo \xc3\xbc.dem";
    TDemoDocument doc;
    LoadInto(doc, Demo());
    TScriptHost host;
    WriteDemo(doc, utf8, host);
    EXPECT_TRUE(fs::exists(PathOf(utf8)));
    EXPECT_EQ(PathText(PathOf(utf8)), utf8);
    EXPECT_EQ(ReadWholeFile(utf8), Demo());
    TDemoDocument back;
    ReadDemo(back, utf8, host);
    EXPECT_EQ(back.BlockCount(), doc.BlockCount());
}

TEST(Writer, SaveReplacesOnlyWhenComplete) {
    TempDir dir;
    const std::string target = (dir.path / "out.dem").string();
    {
        // The inner scope closes the stream, so "old" is on disk and the file is no longer open
        // when the save replaces it.
        std::ofstream f(target, std::ios::binary);
        f << "old";
    }
    // Mode 0640 is not what a new file usually gets, so finding it again after the save shows that
    // the replacement took over the mode of the old file.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    TDemoDocument doc;
    LoadInto(doc, Demo());
    TScriptHost host;
    WriteDemo(doc, target, host);
    EXPECT_EQ(ReadWholeFile(target), Demo());
#ifdef _WIN32
    // Windows keeps one bit of them: whether the file is read-only.
    EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
#else
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    size_t files = 0;
    for (auto& e : fs::directory_iterator(dir.path)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);  // no temporary left behind

    // a target that cannot be written: the error is raised and nothing is left
    EXPECT_THROW(WriteDemo(doc, (dir.path / "missing" / "x.dem").string(), host), EDemoError);
    // A directory in the target's place must make the save fail and still be there afterwards. The
    // last check shows that neither failure touched the file saved earlier.
    fs::create_directory(dir.path / "adir");
    EXPECT_THROW(WriteDemo(doc, (dir.path / "adir").string(), host), EDemoError);
    EXPECT_TRUE(fs::is_directory(dir.path / "adir"));
    EXPECT_EQ(ReadWholeFile(target), Demo());
}

namespace {
// Two levels, each with its own serverinfo; 999 keeps its flags in the prefix.
TByteVec TwoLevels(int32_t protocol) {
    // The serverinfos sit in blocks 0 and 2, which the test addresses by index. In the joined
    // lists, models 0 to 2 and sound 0 belong to the first level, models 3 and 4 and sounds 1 and
    // 2 to the second.
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("One", {"maps/e1m1.bsp", "progs/a.mdl", "progs/b.mdl"}, {"a.wav"}, protocol)});
    b.Block({msgs::StuffText("reconnect\n")});
    b.Block({msgs::ServerInfo("Two", {"maps/e1m2.bsp", "progs/c.mdl"}, {"c.wav", "d.wav"}, protocol)});
    b.Block({msgs::Nop()});
    return b.Bytes();
}
}  // namespace

TEST(Writer, MultiLevelServerInfosAsStoredUntilTheListsChange) {
    for (int32_t protocol : {15, 666, 999}) {
        SCOPED_TRACE(protocol);
        const TByteVec in = TwoLevels(protocol);
        TDemoDocument doc;
        LoadInto(doc, in);
        ASSERT_EQ(doc.Models().size(), 5u);
        TScriptHost host;
        EXPECT_EQ(WriteDemoBytes(doc, host), in);  // nothing rebuilt

        // A change to the first level's rows: only the first serverinfo is
        // rebuilt, from the first level's rows; the second stays as stored.
        doc.RemoveListRow(TestKey(), TSideList::Models, 2);
        TDemoDocument again;
        LoadInto(again, WriteDemoBytes(doc, host));
        EXPECT_EQ(again.Models(),
                  (std::vector<std::string>{"maps/e1m1.bsp", "progs/a.mdl", "maps/e1m2.bsp", "progs/c.mdl"}));
        EXPECT_EQ(again.Sounds(), (std::vector<std::string>{"a.wav", "c.wav", "d.wav"}));
        EXPECT_EQ(again.Block(0).Caption(0), "serverinfo One");
        // Both serverinfos carry the same protocol, and the document lists it once.
        ASSERT_EQ(again.Protocols().size(), 1u);
        EXPECT_EQ(again.Protocols()[0].Version, protocol);
        EXPECT_EQ(again.Block(2).Data(0).size(), doc.Block(2).Data(0).size());

        // A row added at the end of the lists is the last level's, and a
        // later level's row removed goes from its serverinfo: each later
        // serverinfo is rebuilt from its own level's rows.
        doc.InsertListRow(TestKey(), TSideList::Models, doc.Models().size(), "progs/new.mdl");
        doc.RemoveListRow(TestKey(), TSideList::Sounds, 1);
        TDemoDocument third;
        LoadInto(third, WriteDemoBytes(doc, host));
        EXPECT_EQ(third.Models(), (std::vector<std::string>{"maps/e1m1.bsp", "progs/a.mdl", "maps/e1m2.bsp",
                                                            "progs/c.mdl", "progs/new.mdl"}));
        EXPECT_EQ(third.Sounds(), (std::vector<std::string>{"a.wav", "d.wav"}));
        EXPECT_EQ(third.Block(2).Caption(0), "serverinfo Two");
        // The ends are running totals, one past each level's last row. Models began as 3 and 5;
        // removing row 2 gives 2 and 4, and the row added at the end gives 2 and 5. Sounds go from
        // 1 and 3 to 1 and 2.
        EXPECT_EQ(third.LevelModelEnds(), (std::vector<size_t>{2, 5}));
        EXPECT_EQ(third.LevelSoundEnds(), (std::vector<size_t>{1, 2}));

        // A later level's first row removed and put back by Undo is that
        // level's again, not the level before's (where the two meet).
        TDemoDocument fresh;
        LoadInto(fresh, in);
        TUndoHistory history;
        {
            TEditStep step(fresh, history, "delete");
            // Row 3 is the boundary itself. After the removal the ends are 3 and 4, and a row put
            // back at 3 could close the first level (4 and 5) or open the second (3 and 5). Undo
            // has to choose the second, so the index alone is not enough.
            step.RemoveListRow(TSideList::Models, 3);  // the second level's map
            step.RemoveListRow(TSideList::Sounds, 1);
            step.Commit();
        }
        ASSERT_TRUE(history.Undo(fresh));
        EXPECT_EQ(fresh.LevelModelEnds(), (std::vector<size_t>{3, 5}));
        EXPECT_EQ(fresh.LevelSoundEnds(), (std::vector<size_t>{1, 3}));
        // A second round through Redo and Undo must find the same boundary as the first Undo did.
        ASSERT_TRUE(history.Redo(fresh));
        ASSERT_TRUE(history.Undo(fresh));
        EXPECT_EQ(fresh.LevelModelEnds(), (std::vector<size_t>{3, 5}));
        {
            TEditStep step(fresh, history, "insert");
            step.InsertListRow(TSideList::Models, fresh.Models().size(), "progs/new.mdl");
            step.Commit();
        }
        TDemoDocument fourth;
        LoadInto(fourth, WriteDemoBytes(fresh, host));
        EXPECT_EQ(fourth.LevelModelEnds(), (std::vector<size_t>{3, 6}));
        EXPECT_EQ(fourth.Models()[3], "maps/e1m2.bsp");
        EXPECT_EQ(fourth.Models().back(), "progs/new.mdl");
        EXPECT_EQ(fourth.MapName(), "maps/e1m2.bsp");
    }
}

TEST(Writer, RefusesAListThatWouldReadBackDifferently) {
    TDemoDocument doc;
    LoadInto(doc, Demo());
    doc.InsertListRow(TestKey(), TSideList::Models, 1, "");
    TScriptHost host;
    // The list alone makes the writer throw, before any path is involved. WriteDemo must pass the
    // same error on.
    EXPECT_THROW(WriteDemoBytes(doc, host), EDemoError);
    TempDir dir;
    const std::string target = (dir.path / "keep.dem").string();
    // Known contents have to be in place first, or the last comparison could not show that the
    // refused save left them alone.
    SaveBytes(target, Demo());
    EXPECT_THROW(WriteDemo(doc, target, host), EDemoError);
    EXPECT_EQ(ReadWholeFile(target), Demo());  // the file on disk is untouched
}
