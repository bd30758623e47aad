#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "document/bytereader.h"
#include "document/demobuilder.h"
#include "document/demofile.h"
#include "document/measure.h"
#include "document/reader.h"
#include "platform/errors.h"
#include "support/tempname.h"
#include "support/testkey.h"
#include "testhost.h"

namespace {

TReadResult Load(TDemoDocument& doc, const TByteVec& bytes, TScriptHost& host, const std::string& name = "x.dem") {
    return ReadDemoBytes(doc, bytes.data(), bytes.size(), name, host);
}

TByteVec SignonBlock() { return msgs::ServerInfo("Lvl", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}); }

}  // namespace

TEST(ByteReader, BytesWholeOrZeroedAndFailed) {
    const uint8_t data[] = {1, 2, 3, 4, 5};
    ByteReader r(data, sizeof data);
    uint8_t got[3] = {9, 9, 9};
    EXPECT_TRUE(r.bytes(got, 3));
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[2], 3);
    EXPECT_TRUE(r.bytes(got, 0));
    EXPECT_FALSE(r.bytes(got, 3));  // two bytes left: none is taken
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[2], 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(Reader, EmptyFileChangesNothing) {
    TDemoDocument doc;
    TScriptHost host;
    TReadResult r = Load(doc, {}, host);
    EXPECT_EQ(r.Outcome, TReadOutcome::EmptyFile);
    EXPECT_TRUE(doc.BlockCount() == 0);
    EXPECT_EQ(host.Shows, 0);
    EXPECT_TRUE(host.Statuses.empty());
}

TEST(Reader, HeaderOnly) {
    TDemoDocument doc;
    TScriptHost host;
    Load(doc, TDemoBuilder("2").Bytes(), host, "only.dem");
    EXPECT_EQ(doc.CDTrack(), 2);
    EXPECT_TRUE(doc.BlockCount() == 0);
    ASSERT_EQ(host.Statuses.size(), 1u);
    EXPECT_EQ(host.Statuses[0], "only.dem loaded, 0 blocks, 0 msgs");
    EXPECT_EQ(host.Shows, 1);
    EXPECT_EQ(host.Hides, 1);
    EXPECT_EQ(host.BlocksEnabled, (std::vector<bool>{false, true}));
}

TEST(Reader, BlocksMessagesAndOffsets) {
    TDemoBuilder b("2");
    b.Block({SignonBlock(), msgs::SetView(1)}, {1.5f, 2.5f, -3});
    b.Block({});
    b.Block({msgs::Time(1.25f), msgs::Print("hi\n")});
    TDemoDocument doc;
    TScriptHost host;
    TReadResult r = Load(doc, b.Bytes(), host);
    EXPECT_EQ(r.Outcome, TReadOutcome::Complete);
    ASSERT_EQ(doc.BlockCount(), 3u);
    EXPECT_EQ(doc.Row(2).Caption(), "block 2");
    const TMessageBlock& first = doc.Block(0);
    EXPECT_EQ(first.ViewAngles, (TVec3{1.5f, 2.5f, -3}));
    EXPECT_EQ(first.FileOffset(0), 18);  // "2\n" and the block header
    EXPECT_EQ(first.FileOffset(1), 18 + first.MsgLen(0));
    EXPECT_EQ(doc.Block(1).MsgCount(), 0u);
    EXPECT_EQ(doc.Block(1).BlockSize(), 0);
    const TMessageBlock& third = doc.Block(2);
    EXPECT_EQ(third.Time, 1.25f);
    EXPECT_EQ(third.PrintText, "hi");
    EXPECT_EQ(third.Data(0).size(), 5u);
    EXPECT_EQ(doc.ViewEntity(), 1);
    EXPECT_EQ(doc.MapName(), "maps/a.bsp");
    EXPECT_TRUE(doc.SizesConsistent());
    EXPECT_EQ(host.Statuses.back(), "x.dem loaded, 3 blocks, 4 msgs");
}

TEST(Reader, ProgressEveryFiftyBlocks) {
    // a small file: the bar stays at 0 while the label moves on
    TDemoBuilder small("1");
    for (int i = 0; i < 120; ++i) small.Block({msgs::Nop()});
    ASSERT_LT(small.Bytes().size(), 32000u);
    TDemoDocument doc;
    TScriptHost host;
    Load(doc, small.Bytes(), host);
    EXPECT_EQ(host.ProgressMin, 0);
    EXPECT_EQ(host.ProgressMax, 32000);
    ASSERT_EQ(host.Labels.size(), 3u);  // after blocks 0, 50 and 100
    EXPECT_EQ(host.Labels[0], "Parsing 19 of " + std::to_string(small.Bytes().size()));
    for (int p : host.Positions) EXPECT_EQ(p, 0);

    // a large file: position = file position div (size div 32000)
    TDemoBuilder big("1");
    for (int i = 0; i < 200; ++i) big.Block({msgs::Print(std::string(300, 'x'))});
    TDemoDocument doc2;
    TScriptHost host2;
    Load(doc2, big.Bytes(), host2);
    const long long size = (long long)big.Bytes().size();
    ASSERT_EQ(host2.Positions.size(), 4u);
    long long pos50 = 2 + 51LL * (16 + 302);
    EXPECT_EQ(host2.Positions[1], pos50 / (size / 32000));
    EXPECT_EQ(host2.Positions[3], 32000);  // held at the bar's end
}

TEST(Reader, BlockLimit) {
    TDemoBuilder b("-1");
    for (int i = 0; i < 32502; ++i) b.Block({msgs::Nop()});
    TDemoDocument doc;
    TScriptHost host;
    TReadResult r = Load(doc, b.Bytes(), host, "big.dem");
    EXPECT_EQ(r.Outcome, TReadOutcome::TooLarge);
    // The limit's message, and under it how to lift the limit.
    EXPECT_EQ(host.Messages, (std::vector<std::string>{std::string(kTooLargeText) + "\n" + kAnyLengthSettingText}));
    ASSERT_EQ(doc.BlockCount(), 32501u);
    EXPECT_EQ(doc.Row(doc.BlockCount() - 1).Caption(), "block 32500");
    EXPECT_EQ(host.Statuses.back(), "big.dem loaded, 32501 blocks, 32501 msgs");
}

TEST(Reader, AnyLengthHasNoBlockLimit) {
    TDemoBuilder b("-1");
    for (int i = 0; i < 40000; ++i) b.Block({msgs::Nop()});
    TDemoDocument doc;
    TScriptHost host;
    TReadOptions any;
    any.AnyLength = true;
    const TReadResult r = ReadDemoBytes(doc, b.Bytes().data(), b.Bytes().size(), "long.dem", host, any);
    EXPECT_EQ(r.Outcome, TReadOutcome::Complete);
    EXPECT_TRUE(host.Messages.empty());
    ASSERT_EQ(doc.BlockCount(), 40000u);
    EXPECT_EQ(doc.Row(39999).Caption(), "block 39999");
    EXPECT_EQ(host.Statuses.back(), "long.dem loaded, 40000 blocks, 40000 msgs");
}

TEST(Reader, MultiLevelQuestion) {
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("One", {"maps/e1m1.bsp", "progs/player.mdl"}, {"a.wav"})});
    b.Block({msgs::StuffText("reconnect"), msgs::StuffText("reconnect\nx")});
    b.Block({msgs::StuffText("reconnect\n")});
    b.Block({msgs::ServerInfo("Two", {"maps/e1m2.bsp"}, {"b.wav"})});
    TDemoDocument doc;
    TScriptHost host;
    host.Answers = {true};  // the answer does not stop the load
    TReadResult r = Load(doc, b.Bytes(), host);
    EXPECT_EQ(r.Outcome, TReadOutcome::Complete);
    EXPECT_EQ(host.Questions, (std::vector<std::string>{kMultiLevelText}));
    EXPECT_EQ(doc.BlockCount(), 4u);
    EXPECT_EQ(doc.Models(), (std::vector<std::string>{"maps/e1m1.bsp", "progs/player.mdl", "maps/e1m2.bsp"}));
    EXPECT_EQ(doc.MapName(), "maps/e1m2.bsp");
    EXPECT_EQ(doc.LevelName(), "Two");
}

TEST(Reader, StopsAtBadInput) {
    // Each broken file keeps what was read before the fault, with every
    // block's size equal to its messages.
    struct Case {
        const char* what;
        TByteVec bytes;
        size_t blocks;
        size_t lastBlockMsgs;
        std::string message = kBadMessageText;
    };
    auto prefix = [] {
        TDemoBuilder b("-1");
        for (int i = 0; i < 7; ++i) b.Block({msgs::Time(float(i)), msgs::Nop()});
        return b;
    };
    std::vector<Case> cases;
    {
        TDemoBuilder b = prefix();
        TByteVec bytes = msgs::Time(7);
        bytes.push_back(0);
        bytes.push_back(1);
        b.RawBlock(int32_t(bytes.size()), bytes);
        cases.push_back({"zero type byte in block 7", b.Bytes(), 8, 1});
    }
    {
        TDemoBuilder b = prefix();
        b.RawBlock(-5, {1, 1, 1});
        cases.push_back({"negative length", b.Bytes(), 8, 0});
    }
    {
        TDemoBuilder b = prefix();
        b.RawBlock(0x7FFFFFFF, msgs::Nop());
        cases.push_back({"length past the end of the file", b.Bytes(), 8, 1});
    }
    {
        TDemoBuilder b = prefix();
        b.RawBlock(4, {1, 8, 'a', 'b'});
        b.Block({msgs::Nop()});
        cases.push_back({"string runs past its block", b.Bytes(), 8, 1});
    }
    {
        TDemoBuilder b = prefix();
        b.Block({msgs::Nop(), msgs::TempEntity(14)});
        cases.push_back({"unknown tempentity kind", b.Bytes(), 8, 1});
    }
    // A header cut short by the end of the file makes no block: the
    // seven before it stay.
    for (size_t n : {size_t(1), size_t(3), size_t(9), size_t(15)}) {
        TDemoBuilder b = prefix();
        b.Raw(TByteVec(n, 0));
        cases.push_back({"truncated block header", b.Bytes(), 7, 2,
                         "The file ends inside a block header (" + std::to_string(n) + " of 16 bytes)."});
    }
    for (const auto& c : cases) {
        TDemoDocument doc;
        TScriptHost host;
        TReadResult r = Load(doc, c.bytes, host);
        EXPECT_EQ(r.Outcome, TReadOutcome::BadMessage) << c.what;
        EXPECT_EQ(host.Messages, (std::vector<std::string>{c.message})) << c.what;
        EXPECT_TRUE(host.Statuses.empty()) << c.what;
        ASSERT_EQ(doc.BlockCount(), c.blocks) << c.what;
        EXPECT_EQ(doc.Block(doc.BlockCount() - 1).MsgCount(), c.lastBlockMsgs) << c.what;
        EXPECT_TRUE(doc.SizesConsistent()) << c.what;
        EXPECT_EQ(host.Shows, host.Hides) << c.what;
        EXPECT_EQ(host.BlocksEnabled.back(), true) << c.what;
    }
}

TEST(Reader, BadHeaderAndMissingFile) {
    TDemoDocument doc;
    TScriptHost host;
    TByteVec bytes = TDemoBuilder("two").Block({msgs::Nop()}).Bytes();
    try {
        Load(doc, bytes, host);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'two' is not a valid integer value");
    }
    EXPECT_TRUE(doc.BlockCount() == 0);
    EXPECT_EQ(host.Shows, host.Hides);

    TByteVec noDemo(100000, 'A');
    try {
        Load(doc, noDemo, host);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "'" + std::string(40, 'A') + "...' is not a valid integer value");
    }

    EXPECT_THROW(ReadDemo(doc, "/nonexistent/dir/none.dem", host), EDemoError);
    EXPECT_THROW(ReadDemo(doc, std::filesystem::temp_directory_path().string(), host), EDemoError);
}

TEST(Reader, AHostileHeaderLineIsShownSafely) {
    // Terminal escapes and zero bytes of a header line reach the message as
    // \xNN, as dump shows them: nothing drives the terminal, nothing cuts
    // the message short.
    struct Case {
        std::string header;
        std::string shown;
    };
    const Case cases[] = {
        {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
        {std::string(3, '\0') + "7", "\\x00\\x00\\x007"},
        {"1\r", "1\\x0d"},
        {"\x7f\tc:\\demo", "\\x7f\\x09c:\\demo"},
        {std::string(39, 'A') + "\x1b[31m", std::string(39, 'A') + "\\x1b..."},
    };
    for (const Case& c : cases) {
        TByteVec bytes(c.header.begin(), c.header.end());
        bytes.push_back('\n');
        const TByteVec rest = TDemoBuilder("1").Block({msgs::Nop()}).Bytes();
        bytes.insert(bytes.end(), rest.begin() + 2, rest.end());
        TDemoDocument doc;
        TScriptHost host;
        try {
            Load(doc, bytes, host);
            ADD_FAILURE() << c.shown << ": loaded";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + c.shown + "' is not a valid integer value");
        }
    }
}

TEST(Reader, DebugCaptions) {
    TByteVec bytes = TDemoBuilder("1").Block({msgs::UpdateStat(3, 7), msgs::ClientData(0x0200)}).Bytes();
    TDemoDocument doc;
    TScriptHost host;
    ReadDemoBytes(doc, bytes.data(), bytes.size(), "d", host, TReadOptions{true});
    EXPECT_EQ(doc.Block(0).Caption(0), "updatestat 3 7");
    EXPECT_EQ(doc.Block(0).Caption(1), "clientdata 512");
}

TEST(Reader, CaptionsAreThoseOfTheLoad) {
    // Captions are made when a block is first looked at, from what the load
    // noted: the names in force where the block stood, whatever was renamed
    // or edited since, and in whatever order the blocks are looked at.
    msgs::EntityUpdate u;
    u.entity = 1;
    TByteVec bytes = TDemoBuilder("1")
                         .Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}),
                                 msgs::SpawnBaseline(1, 2, {8, 16, 24}), msgs::UpdateName(0, "Ranger")})
                         .Block({msgs::UpdateEntity(u), msgs::Sound(0, 9, 1, {0, 0, 0})})
                         .Block({msgs::UpdateEntity(u), msgs::UpdateName(0, "Ghost"), msgs::UpdateEntity(u)})
                         .Block({msgs::UpdateEntity(u)})
                         .Bytes();
    TDemoDocument doc;
    TScriptHost host;
    Load(doc, bytes, host);
    ASSERT_EQ(doc.BlockCount(), 4u);
    EXPECT_FALSE(doc.Block(1).Expanded());
    doc.RemoveListRow(TestKey(), TSideList::Sounds, 0);
    EXPECT_EQ(doc.Block(3).Caption(0), "updateentity Ghost (1) ");
    EXPECT_EQ(doc.Block(2).Caption(0), "updateentity Ranger (1) ");
    EXPECT_EQ(doc.Block(2).Caption(2), "updateentity Ghost (1) ");
    EXPECT_EQ(doc.Block(1).Caption(0), "updateentity Ranger (1) ");
    EXPECT_EQ(doc.Block(1).Caption(1), "sound a.wav");
    EXPECT_EQ(doc.Block(0).Caption(1), "spawnbaseline 1 progs/player.mdl");
    EXPECT_EQ(doc.Block(1).Origin(0), (TVec3{1, 2, 3}));

    // A copy shares the file's bytes until either changes, and outlives
    // the document.
    auto copy = doc.Block(1).Clone();
    EXPECT_TRUE(copy->SharesFileBytes());
    copy->MutableData(1)[1] = 3;
    EXPECT_FALSE(copy->SharesFileBytes());
    EXPECT_EQ(doc.Block(1).Data(1)[1], 0);
    auto other = doc.Block(3).Clone();
    doc.Clear(TestKey());
    EXPECT_EQ(copy->Caption(0), "updateentity Ranger (1) ");
    EXPECT_EQ(other->Caption(0), "updateentity Ghost (1) ");
    EXPECT_EQ(other->Data(0)[1], 1);
}

// In a demo of several levels a message's model and sound numbers name its
// own level's names, though the lists run on over every level.
TEST(Reader, LaterLevelsNameTheirOwnModelsAndSounds) {
    for (int proto : {15, 666, 999}) {
        msgs::EntityUpdate u;
        u.entity = 2;
        const TByteVec bytes =
            TDemoBuilder("1")
                .Block({msgs::ServerInfo("One", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}, proto),
                        msgs::SpawnBaseline(1, 2, {0, 0, 0})})
                .Block({msgs::Sound(0, 9, 1, {0, 0, 0})})
                .Block({msgs::Sound(0, 9, 1, {0, 0, 0}),
                        msgs::ServerInfo("Two", {"maps/b.bsp", "progs/ogre.mdl", "progs/knight.mdl"},
                                         {"b.wav", "c.wav"}, proto),
                        msgs::Sound(0, 9, 2, {0, 0, 0}), msgs::SpawnBaseline(2, 3, {0, 0, 0})})
                .Block({msgs::Sound(0, 9, 1, {0, 0, 0}), msgs::UpdateEntity(u)})
                .Bytes();
        const std::vector<std::vector<std::string>> want = {
            {"serverinfo One", "spawnbaseline 1 progs/player.mdl"},
            {"sound a.wav"},
            {"sound a.wav", "serverinfo Two", "sound c.wav", "spawnbaseline 2 progs/knight.mdl"},
            {"sound b.wav", "updateentity progs/knight.mdl (2) "},
        };
        TScriptHost host;
        TDemoDocument searched, expanded;
        Load(searched, bytes, host);
        Load(expanded, bytes, host);
        ASSERT_EQ(expanded.BlockCount(), want.size()) << proto;
        EXPECT_EQ(expanded.Models().size(), 5u);
        ASSERT_GT(expanded.Entities().size(), 2u);
        EXPECT_EQ(expanded.Entities()[2].Text, "progs/knight.mdl") << proto;
        // Looked at in any order, expanded or walked without expanding.
        for (size_t b = want.size(); b-- > 0;) {
            std::vector<std::string> walked;
            ForEachCaption(searched.Block(b), [&](size_t, std::string_view c) { walked.emplace_back(c); });
            EXPECT_EQ(walked, want[b]) << proto << " block " << b;
            std::vector<std::string> shown;
            for (size_t i = 0; i < expanded.Block(b).MsgCount(); ++i) shown.emplace_back(expanded.Block(b).Caption(i));
            EXPECT_EQ(shown, want[b]) << proto << " block " << b;
        }
    }
}

TEST(Reader, NextDemoStartsFresh) {
    TDemoDocument doc;
    TScriptHost host;
    TByteVec first = TDemoBuilder("1")
                         .Block({msgs::ServerInfo("A", {"maps/a.bsp"}, {"a.wav"}), msgs::SetView(3), msgs::Time(9)})
                         .Bytes();
    Load(doc, first, host);
    doc.ClearBlocks(TestKey());
    Load(doc, TDemoBuilder("1").Block({msgs::Nop()}).Bytes(), host);
    EXPECT_TRUE(doc.Models().empty());
    EXPECT_TRUE(doc.Sounds().empty());
    EXPECT_EQ(doc.MapName(), "");
    EXPECT_EQ(doc.ViewEntity(), 0);
    EXPECT_EQ(doc.LastTime(), 0.0f);

    // a file that cannot be opened leaves no side lists of the last demo
    Load(doc, first, host);
    doc.ClearBlocks(TestKey());
    EXPECT_THROW(ReadDemo(doc, "/nonexistent/x.dem", host), EDemoError);
    EXPECT_TRUE(doc.Models().empty());
}

TEST(Reader, ShortLastBlockReadsMissingBytesAsZero) {
    // The file ends one byte early: the print's zero byte is missing. It
    // reads as zero, so the print loads; the zeros after it end the load.
    TByteVec print = msgs::Print("hello");
    TDemoBuilder b("-1");
    b.Block({msgs::Nop()});
    TByteVec tail = print;
    tail.pop_back();
    b.RawBlock(int32_t(print.size() + 3), tail);
    TDemoDocument doc;
    TScriptHost host;
    TReadResult r = Load(doc, b.Bytes(), host);
    EXPECT_EQ(r.Outcome, TReadOutcome::BadMessage);
    ASSERT_EQ(doc.BlockCount(), 2u);
    const TMessageBlock& last = doc.Block(1);
    ASSERT_EQ(last.MsgCount(), 1u);
    EXPECT_EQ(last.Caption(0), "print \"hello\"");
    EXPECT_EQ(last.BlockSize(), int32_t(print.size()));
    EXPECT_TRUE(std::equal(print.begin(), print.end(), last.Data(0).begin()));
}

TEST(Reader, HostileFilesStayBounded) {
    // A block of a million and more one-byte messages is no demo: the load
    // stops there instead of making a message of each byte.
    TDemoBuilder b("-1");
    b.Block({msgs::Nop()});
    b.RawBlock(int32_t(kMaxBlockBytes + 1), TByteVec(kMaxBlockBytes + 1, 1));
    TDemoDocument doc;
    TScriptHost host;
    EXPECT_EQ(Load(doc, b.Bytes(), host).Outcome, TReadOutcome::BadMessage);
    ASSERT_EQ(doc.BlockCount(), 2u);
    EXPECT_EQ(doc.Block(1).MsgCount(), 0u);
    EXPECT_EQ(doc.Block(1).BlockSize(), 0);

    // A block just within the limit loads.
    TDemoBuilder ok("-1");
    ok.RawBlock(int32_t(kMaxBlockBytes), TByteVec(kMaxBlockBytes, 1));
    TDemoDocument doc2;
    EXPECT_EQ(Load(doc2, ok.Bytes(), host).Outcome, TReadOutcome::Complete);
    EXPECT_EQ(doc2.Block(0).MsgCount(), size_t(kMaxBlockBytes));
}

TEST(Reader, HugeNonDemoIsRefusedAtItsHeader) {
    // A sparse file of 3 GB: reading it whole would take seconds and
    // gigabytes; the header check looks at its first bytes only.
    const auto path = UniqueTempPath("brv_huge_header.bin");
    {
        std::FILE* f = std::fopen(path.string().c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("GIF89a", f);
        std::fclose(f);
        std::error_code ec;
        std::filesystem::resize_file(path, 3ull << 30, ec);
        if (ec) GTEST_SKIP() << "no sparse files here";
    }
    TDemoDocument doc;
    TScriptHost host;
    EXPECT_THROW(ReadDemo(doc, path.string(), host), EConvertError);
    std::filesystem::remove(path);
}

TEST(Reader, FailedOrEmptyLoadLeavesNothingToSave) {
    TDemoDocument doc;
    TScriptHost host;
    Load(doc, TDemoBuilder("1").Block({msgs::Nop()}).Bytes(), host);
    for (const TByteVec& bad : {TByteVec{'x', '\n'}, TByteVec{}}) {
        doc.SetModified(TestKey(), true);
        try {
            Load(doc, bad, host);
        } catch (const EDemoError&) {}
        EXPECT_FALSE(doc.Modified());
        EXPECT_EQ(doc.BlockCount(), 0u);
    }
    doc.SetModified(TestKey(), true);
    EXPECT_THROW(ReadDemo(doc, "/nonexistent/x.dem", host), EDemoError);
    EXPECT_FALSE(doc.Modified());
}

TEST(Reader, EntityUpdateOriginsFromBaselineAndFields) {
    // Entity 3's baseline sits at (8, 16, 24) units with yaw 90. The
    // updates carry byte fields (model, frame, colour map, skin) before
    // their coordinates, which must not be read as coordinates.
    TDemoBuilder b("-1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/a.mdl", "progs/b.mdl"}, {}),
             msgs::SpawnBaseline(3, 2, {64, 128, 192}, {0, 64, 0}), msgs::SetView(3)});
    // flags: more bits (1), origin x (2), frame (64) | model (1024), colour map (2048), skin (4096), origin z (8)
    const TByteVec withBytes{0x80 | 0x01 | 0x02 | 0x08 | 0x40,
                             0x04 | 0x08 | 0x10,
                             3,
                             /*model*/ 2,
                             /*frame*/ 7,
                             /*colour map*/ 1,
                             /*skin*/ 5,
                             /*x*/ 0x50,
                             0x00,
                             /*z*/ 0xF0,
                             0xFF};
    const TByteVec none{0x80, 3};
    // another entity without a baseline, with y only
    const TByteVec other{0x80 | 0x04, 9, 0x10, 0x00};
    b.Block({withBytes, none, other});
    TDemoDocument doc;
    TScriptHost host;
    ASSERT_EQ(Load(doc, b.Bytes(), host).Outcome, TReadOutcome::Complete);
    const TMessageBlock& blk = doc.Block(1);
    ASSERT_EQ(blk.MsgCount(), 3u);
    EXPECT_EQ(blk.MsgLen(0), int32_t(withBytes.size()));
    EXPECT_EQ(blk.Origin(0), (TVec3{10.0f, 16.0f, -2.0f}));  // 0x50 / 8, baseline y, -16 / 8
    EXPECT_FLOAT_EQ(blk.Angles(0)[1], 90.0f);
    EXPECT_EQ(blk.Entity(0), 3);
    EXPECT_EQ(blk.Origin(1), (TVec3{8.0f, 16.0f, 24.0f}));
    EXPECT_EQ(blk.Origin(2), (TVec3{0.0f, 2.0f, 0.0f}));
    EXPECT_EQ(blk.Entity(2), 9);
    // the view entity's last update in the block sets the camera
    EXPECT_EQ(blk.CameraOrigin, (TVec3{0, 0, 0}));
    EXPECT_EQ(doc.Block(0).Entity(1), 3);  // the spawnbaseline names its entity
    EXPECT_EQ(doc.Block(0).Origin(1), (TVec3{0, 0, 0}));
}

// A demo is read apart and put in whole: while the load runs (the Progress
// dialog and the multi-level question let windows repaint) the document
// still shows the demo before, untouched and with no notice; then one Reset
// brings the new one. A load that fails leaves an empty document, with one
// Reset too.
TEST(Reader, TheLoadedDemoComesInWholeWithOneReset) {
    struct TWatchingHost : TScriptHost {
        const TDemoDocument* doc = nullptr;
        std::vector<size_t> seen;  // the block count whenever the host is called
        void ProgressUpdate(int pos, const std::string& label) override {
            seen.push_back(doc->BlockCount());
            TScriptHost::ProgressUpdate(pos, label);
        }
        bool AskYesNo(const std::string& t) override {
            seen.push_back(doc->BlockCount());
            return TScriptHost::AskYesNo(t);
        }
    };
    TDemoDocument doc;
    LoadBytes(doc, TDemoBuilder("1").Block({SignonBlock()}).Block({msgs::Nop()}).Bytes());
    ASSERT_EQ(doc.BlockCount(), 2u);
    std::vector<TChangeKind> notices;
    auto sub = doc.Subscribe([&](const TChange& c) { notices.push_back(c.Kind); });

    TDemoBuilder next("7");
    next.Block({SignonBlock()});
    for (int i = 0; i < 120; ++i) next.Block({msgs::Time(float(i))});
    next.Block({msgs::StuffText("reconnect\n")});
    TWatchingHost host;
    host.doc = &doc;
    notices.clear();
    const TByteVec bytes = next.Bytes();
    ReadDemoBytes(doc, bytes.data(), bytes.size(), "next.dem", host);
    EXPECT_EQ(host.seen, std::vector<size_t>(4, 2u));  // three progress steps and the question
    EXPECT_EQ(notices, std::vector<TChangeKind>{TChangeKind::Reset});
    EXPECT_EQ(doc.BlockCount(), 122u);
    EXPECT_EQ(doc.CDTrack(), 7);
    EXPECT_EQ(doc.Sounds(), std::vector<std::string>{"a.wav"});
    EXPECT_EQ(doc.Block(5).Caption(0), "time 4");
    EXPECT_EQ(doc.Selection().Current(), -1);

    notices.clear();
    const TByteVec bad{'x', '\n'};
    EXPECT_THROW(ReadDemoBytes(doc, bad.data(), bad.size(), "bad.dem", host), EDemoError);
    EXPECT_EQ(notices, std::vector<TChangeKind>{TChangeKind::Reset});
    EXPECT_EQ(doc.BlockCount(), 0u);
    EXPECT_TRUE(doc.Sounds().empty());
}

// Bytes in memory longer than one chunk of the source: a block that
// straddles the chunk's end reads on from where the chunk stopped.
TEST(Reader, BytesInMemoryBeyondOneChunk) {
    TDemoBuilder b("1");
    const std::string text(50000, 'x');
    const size_t blocks = kSourceChunk / 50000 + 10;
    for (size_t k = 0; k < blocks; ++k) b.Block({msgs::Time(float(k)), msgs::Print(text)});
    TDemoDocument doc;
    TScriptHost host;
    const TByteVec& bytes = b.Bytes();
    ASSERT_GT(bytes.size(), kSourceChunk);
    EXPECT_EQ(ReadDemoBytes(doc, bytes.data(), bytes.size(), "x.dem", host).Outcome, TReadOutcome::Complete);
    ASSERT_EQ(doc.BlockCount(), blocks);
    EXPECT_EQ(doc.Block(blocks - 1).Time, float(blocks - 1));
    EXPECT_EQ(SavedBytes(doc), bytes);
}
