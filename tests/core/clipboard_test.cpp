// The copy buffer, Cut, Copy, Paste, Delete and Find, without windows.
#include <gtest/gtest.h>

#include <filesystem>

#include "clipboard/copybuffer.h"
#include "document/catalogue.h"
#include "document/demobuilder.h"
#include "document/demofile.h"
#include "document/reader.h"
#include "document/writer.h"
#include "platform/errors.h"
#include "search/find.h"
#include "support/testkey.h"
#include "testhost.h"

namespace {

// Block 0 is the sign-on; block k (1..n-1) holds a time and k nops, so
// every block tells by its size which one it was.
TByteVec Numbered(int n) {
    TDemoBuilder b("1");
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}), msgs::SpawnBaseline(1, 2, {0, 0, 0}),
             msgs::SetView(1)});
    for (int k = 1; k < n; ++k) {
        std::vector<TByteVec> m{msgs::Time(float(k))};
        for (int j = 0; j < k; ++j) m.push_back(msgs::Nop());
        b.Block(m, {float(k), 0, 0});
    }
    return b.Bytes();
}

// The row numbers of the document's blocks, in order.
std::vector<int> Numbers(const TDemoDocument& doc) {
    std::vector<int> out;
    for (const auto& r : doc.Blocks()) out.push_back(r.Number);
    return out;
}

void SelectRows(TDemoDocument& doc, std::initializer_list<int> rows, int current) {
    doc.ClearSelection();
    for (int r : rows) doc.Select(r, true);
    doc.SetCurrent(current);
}

struct Fixture : ::testing::Test {
    TDemoDocument doc;
    TUndoHistory history;
    TCopyBuffer buffer;
    TByteVec original;
    void Open(int n) {
        LoadBytes(doc, Numbered(n));
        original = SavedBytes(doc);
    }
    // Undoes every step and checks the document is the one loaded.
    void ExpectUndoneToOriginal() {
        while (history.Undo(doc)) {}
        EXPECT_EQ(SavedBytes(doc), original);
        EXPECT_FALSE(doc.Modified());
    }
};

using CopyBuffer = Fixture;

}  // namespace

// Every change of the buffer is announced once, whatever it holds; one that
// changes nothing is not.
TEST_F(CopyBuffer, AnnouncesEachChange) {
    Open(10);
    int notices = 0;
    TSubscription s = buffer.Subscribe([&](const TChange& c) {
        EXPECT_EQ(c.Kind, TChangeKind::CopyBuffer);
        ++notices;
    });
    buffer.ClearCopyBuffer();  // empty already
    EXPECT_EQ(notices, 0);
    SelectRows(doc, {2, 3, 4, 5, 6, 7}, 3);
    EXPECT_EQ(CopyBlocks(doc, buffer), 6u);
    EXPECT_EQ(notices, 1);  // filled (it was empty)
    EXPECT_TRUE(CopyMsg(doc, buffer, 1, 0));
    EXPECT_EQ(notices, 3);  // emptied, filled
    EXPECT_TRUE(buffer.CopyHoldsMsg());
    EXPECT_FALSE(CopyMsg(doc, buffer, 1, 99));
    EXPECT_EQ(notices, 4);  // emptied, nothing to fill it with
    EXPECT_TRUE(CutMsg(doc, history, buffer, 1, 0));
    EXPECT_EQ(notices, 5);
    buffer.AddBlock(CopyRow(doc.Row(0)));
    EXPECT_EQ(notices, 6);
    EXPECT_FALSE(buffer.CopyHoldsMsg());
    buffer.ClearCopyBuffer();
    EXPECT_EQ(notices, 7);
}

TEST_F(CopyBuffer, CopyThenPasteAfterTheCurrentRow) {
    Open(10);
    SelectRows(doc, {2, 3, 4}, 3);
    EXPECT_EQ(CopyBlocks(doc, buffer), 3u);
    EXPECT_FALSE(buffer.CopyHoldsMsg());
    EXPECT_EQ(buffer[0].Caption, "block 2");
    EXPECT_FALSE(doc.Modified());

    TPasteOptions o;
    o.Pos = 5;
    o.Times = "5";  // blocks go in once whatever the count
    EXPECT_EQ(DoPaste(doc, history, buffer, o), TPasteResult::Pasted);
    EXPECT_EQ(Numbers(doc), (std::vector<int>{0, 1, 2, 3, 4, 5, 2, 3, 4, 6, 7, 8, 9}));
    EXPECT_EQ(doc.Block(6).BlockSize(), doc.Block(2).BlockSize());
    EXPECT_EQ(doc.Block(6).ViewAngles, doc.Block(2).ViewAngles);
    EXPECT_FLOAT_EQ(doc.Block(6).Time, 2);  // derived fields travel with the copy
    EXPECT_FALSE(doc.Selection().Selected(6));
    EXPECT_EQ(doc.Selection().Current(), 3);
    EXPECT_TRUE(doc.Modified());

    o.Reverse = true;
    o.Pos = 0;
    DoPaste(doc, history, buffer, o);
    EXPECT_EQ(Numbers(doc), (std::vector<int>{0, 4, 3, 2, 1, 2, 3, 4, 5, 2, 3, 4, 6, 7, 8, 9}));
    EXPECT_TRUE(doc.SizesConsistent());
    // The buffer keeps its blocks, and the pasted copies are the document's own.
    doc.Block(TestKey(), 1).InsertMsg(TMsg{mcNop, "nop", {1}});
    EXPECT_EQ(buffer[2].Row.Block->MsgCount(), 5u);
    ExpectUndoneToOriginal();
}

TEST_F(CopyBuffer, TheLastRowIsTakenWhenSelected) {
    Open(6);
    SelectRows(doc, {5}, 5);
    EXPECT_EQ(CopyBlocks(doc, buffer), 1u);
    EXPECT_EQ(buffer[0].Caption, "block 5");

    // Cut of every row leaves an empty list; Undo brings every block back.
    SelectRows(doc, {0, 1, 2, 3, 4, 5}, 2);
    ASSERT_TRUE(CutBlocks(doc, history, buffer));
    EXPECT_EQ(doc.BlockCount(), 0u);
    ASSERT_EQ(buffer.Count(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(buffer[size_t(k)].Row.Number, k);
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(history.UndoName(), "cut");
    ExpectUndoneToOriginal();
    EXPECT_EQ(Numbers(doc), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(CopyBuffer, CutAndDeleteTakeScatteredRowsInOneStep) {
    Open(10);
    SelectRows(doc, {1, 2, 5, 9}, 5);
    ASSERT_TRUE(CutBlocks(doc, history, buffer));
    EXPECT_EQ(Numbers(doc), (std::vector<int>{0, 3, 4, 6, 7, 8}));
    EXPECT_EQ(buffer.Count(), 4u);
    EXPECT_EQ(buffer[3].Caption, "block 9");
    EXPECT_EQ(history.Count(), 1u);

    SelectRows(doc, {0, 3, 5}, 0);
    ASSERT_TRUE(DeleteBlocks(doc, history));
    EXPECT_EQ(Numbers(doc), (std::vector<int>{3, 4, 7}));
    EXPECT_EQ(buffer.Count(), 4u);  // Delete leaves the buffer alone
    EXPECT_TRUE(doc.SizesConsistent());
    ExpectUndoneToOriginal();
}

TEST_F(CopyBuffer, NothingToTake) {
    Open(4);
    // No row selected: Copy and Cut take nothing; a Paste then does nothing
    // although the buffer said message before.
    ASSERT_TRUE(CopyMsg(doc, buffer, 1, 0));
    doc.ClearSelection();
    doc.SetCurrent(1);
    EXPECT_EQ(CopyBlocks(doc, buffer), 0u);
    EXPECT_FALSE(CutBlocks(doc, history, buffer));
    EXPECT_TRUE(buffer.Empty());
    EXPECT_TRUE(buffer.CopyHoldsMsg());
    TPasteOptions o;
    o.Pos = 1;
    EXPECT_EQ(DoPaste(doc, history, buffer, o), TPasteResult::Nothing);
    EXPECT_FALSE(doc.Modified());
    EXPECT_FALSE(CopyMsg(doc, buffer, 1, 9));
    EXPECT_FALSE(CutMsg(doc, history, buffer, 7, 0));
    EXPECT_EQ(SavedBytes(doc), original);
}

TEST_F(CopyBuffer, BlocksGoOnlyIntoTheBlocksWindow) {
    Open(4);
    SelectRows(doc, {1}, 1);
    CopyBlocks(doc, buffer);
    TPasteOptions o;
    o.Pos = 1;
    o.Target = TPasteTarget::Msgs;
    EXPECT_EQ(DoPaste(doc, history, buffer, o), TPasteResult::BlocksIntoMessages);
    o.Target = TPasteTarget::Blocks;
    o.Pos = -1;
    EXPECT_EQ(DoPaste(doc, history, buffer, o), TPasteResult::Nothing);
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(doc.BlockCount(), 4u);
}

TEST_F(CopyBuffer, MessagePasses) {
    struct Case {
        const char* times;
        const char* interval;
        int pos;
        std::vector<int> added;  // messages added to blocks 0..9
        bool modified;
    };
    const Case cases[] = {
        {"4", "2", 2, {0, 0, 1, 0, 1, 0, 1, 0, 1, 0}, true},
        {"3", "0", 4, {0, 0, 0, 0, 3, 0, 0, 0, 0, 0}, true},
        {"0", "1", 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"5", "3", 6, {0, 0, 0, 0, 0, 0, 1, 0, 0, 1}, true},  // the third pass is past the end
        {"2", "-9", 3, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, true},
        {"2", "1", -1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.times) + " times, interval " + c.interval + ", from " + std::to_string(c.pos));
        TDemoDocument d;
        TUndoHistory h;
        LoadBytes(d, Numbered(10));
        std::vector<size_t> before;
        for (size_t b = 0; b < 10; ++b) before.push_back(d.Block(b).MsgCount());
        ASSERT_TRUE(CopyMsg(d, buffer, 1, 0));  // time 1, 5 bytes
        EXPECT_TRUE(buffer.CopyHoldsMsg());
        TPasteOptions o;
        o.Times = c.times;
        o.Interval = c.interval;
        o.Pos = c.pos;
        DoPaste(d, h, buffer, o);
        for (size_t b = 0; b < 10; ++b) {
            ASSERT_EQ(d.Block(b).MsgCount(), before[b] + size_t(c.added[b])) << "block " << b;
            if (c.added[b]) {
                EXPECT_EQ(d.Block(b).Caption(d.Block(b).MsgCount() - 1), "time 1");
            }
        }
        EXPECT_EQ(d.Modified(), c.modified);
        EXPECT_TRUE(d.SizesConsistent());
        EXPECT_LE(h.Count(), 1u);
        while (h.Undo(d)) {}
        for (size_t b = 0; b < 10; ++b) EXPECT_EQ(d.Block(b).MsgCount(), before[b]);
    }
}

TEST_F(CopyBuffer, MessagePasteInTheMessagesWindowFollowsItsCurrentRow) {
    Open(6);
    ASSERT_TRUE(CopyMsg(doc, buffer, 1, 0));
    TPasteOptions o;
    o.Target = TPasteTarget::Msgs;
    o.Pos = 4;
    o.MsgBlock = 4;
    o.MsgRow = 1;
    o.Times = "2";
    o.Interval = "0";
    DoPaste(doc, history, buffer, o);
    const TMessageBlock& b = doc.Block(4);
    ASSERT_EQ(b.MsgCount(), 7u);
    EXPECT_EQ(b.Caption(0), "time 4");
    EXPECT_EQ(b.Caption(2), "time 1");
    EXPECT_EQ(b.Caption(3), "time 1");
    EXPECT_EQ(b.Caption(4), "NOP");
    EXPECT_EQ(b.BlockSize(), 5 + 4 + 10);
}

TEST_F(CopyBuffer, ABadNumberStopsThePaste) {
    Open(6);
    ASSERT_TRUE(CopyMsg(doc, buffer, 1, 0));
    TPasteOptions o;
    o.Pos = 2;
    o.Times = "x";
    try {
        DoPaste(doc, history, buffer, o);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
    EXPECT_FALSE(doc.Modified());
    // The interval is read after the first pass: that pass stays.
    o.Times = "3";
    o.Interval = "two";
    EXPECT_THROW(DoPaste(doc, history, buffer, o), EConvertError);
    EXPECT_EQ(doc.Block(2).MsgCount(), 4u);
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(history.Count(), 1u);
}

TEST_F(CopyBuffer, CutAndDeleteOfMessages) {
    Open(6);
    const TByteVec nop = msgs::Nop();
    // Block 4: time, nop, nop, nop, nop. Take the first, a middle one and the last.
    ASSERT_TRUE(CutMsg(doc, history, buffer, 4, 0));
    EXPECT_TRUE(buffer.CopyHoldsMsg());
    EXPECT_EQ(buffer[0].Caption, "time 4");
    EXPECT_EQ(doc.Block(4).BlockSize(), 4);
    EXPECT_EQ(doc.Block(4).Caption(0), "NOP");
    ASSERT_TRUE(DeleteMsg(doc, history, 4, 3));
    ASSERT_TRUE(DeleteMsg(doc, history, 4, 1));
    EXPECT_EQ(doc.Block(4).BlockSize(), 2);
    EXPECT_EQ(buffer.Count(), 1u);
    EXPECT_FALSE(DeleteMsg(doc, history, 4, 2));
    EXPECT_TRUE(doc.SizesConsistent());
    EXPECT_EQ(history.Count(), 3u);
    ExpectUndoneToOriginal();
}

TEST_F(CopyBuffer, DeleteOfOneSelectedRowTakesThatRow) {
    Open(6);
    // Ctrl+clicks left row 2 current but unselected, row 4 selected.
    SelectRows(doc, {4}, 2);
    ASSERT_TRUE(DeleteBlocks(doc, history));
    EXPECT_EQ(Numbers(doc), (std::vector<int>{0, 1, 2, 3, 5}));
    // With nothing selected, nothing goes but the document counts as modified.
    ExpectUndoneToOriginal();
    SelectRows(doc, {}, 2);
    EXPECT_TRUE(DeleteBlocks(doc, history));
    EXPECT_EQ(doc.BlockCount(), 6u);
    EXPECT_TRUE(doc.Modified());
    doc.SetCurrent(-1);
    EXPECT_FALSE(DeleteBlocks(doc, history));
}

TEST_F(CopyBuffer, DeleteOfAListRowLeavesModified) {
    Open(3);
    ASSERT_EQ(doc.Models().size(), 2u);
    ASSERT_TRUE(DeleteListRow(doc, history, TSideList::Models, 0));
    EXPECT_EQ(doc.Models(), std::vector<std::string>{"progs/player.mdl"});
    EXPECT_FALSE(doc.Modified());
    EXPECT_FALSE(DeleteListRow(doc, history, TSideList::Sounds, 1));
    ASSERT_TRUE(history.Undo(doc));
    EXPECT_EQ(doc.Models().size(), 2u);
}

TEST_F(CopyBuffer, UndoOfLargePasteAndDeleteIsExact) {
    LoadBytes(doc, MakeSampleDemo({.blocks = 1200}));
    original = SavedBytes(doc);
    SelectRows(doc, {}, 0);
    doc.SelectRange(100, 1099, true);
    ASSERT_EQ(CopyBlocks(doc, buffer), 1000u);
    TPasteOptions o;
    o.Pos = 1150;
    DoPaste(doc, history, buffer, o);
    EXPECT_EQ(doc.BlockCount(), 2200u);
    EXPECT_EQ(doc.Block(1151).Caption(0), doc.Block(100).Caption(0));
    doc.SelectRange(0, int(doc.BlockCount()) - 1, true);
    DeleteBlocks(doc, history);
    EXPECT_EQ(doc.BlockCount(), 0u);
    ASSERT_TRUE(history.Undo(doc));
    EXPECT_EQ(doc.BlockCount(), 2200u);
    ExpectUndoneToOriginal();
}

// Blocks of one demo pasted into another, saved and read again.
TEST_F(CopyBuffer, BlocksCarryIntoAnotherDemo) {
    const std::filesystem::path dir(BRV_DEMO_DIR);
    const std::filesystem::path from = dir / "e1m3.dem", into = dir / "e1m6.dem";
    TDemoDocument a;
    TScriptHost host;
    if (std::filesystem::exists(from) && std::filesystem::exists(into)) {
        ReadDemo(a, from.string(), host);
        ReadDemo(doc, into.string(), host);
    } else {
        LoadBytes(a, MakeSampleDemo({.blocks = 300}));
        LoadBytes(doc, Numbered(40));
    }
    SelectRows(a, {}, 200);
    a.SelectRange(200, 219, true);
    ASSERT_EQ(CopyBlocks(a, buffer), 20u);
    std::vector<TByteVec> copied;
    for (int k = 200; k < 220; ++k) {
        auto bytes = a.Block(size_t(k)).Bytes();
        copied.emplace_back(bytes.begin(), bytes.end());
    }
    const std::string caption(a.Block(210).Caption(0));
    a.Clear(TestKey());  // the demo copied from is gone

    const size_t n = doc.BlockCount();
    TPasteOptions o;
    o.Pos = 10;
    ASSERT_EQ(DoPaste(doc, history, buffer, o), TPasteResult::Pasted);
    EXPECT_EQ(doc.Block(21).Caption(0), caption);
    const TByteVec saved = SavedBytes(doc);
    TDemoDocument again;
    LoadBytes(again, saved);
    ASSERT_EQ(again.BlockCount(), n + 20);
    for (int k = 0; k < 20; ++k) {
        auto bytes = again.Block(size_t(11 + k)).Bytes();
        EXPECT_EQ(TByteVec(bytes.begin(), bytes.end()), copied[size_t(k)]) << k;
    }
}

// What comes from another protocol is converted to the one where it lands;
// only what does not fit it is refused, with the reason.
TEST_F(CopyBuffer, WhatComesFromAnotherProtocolIsConvertedOrRefusedWithTheReason) {
    // protocol 999 with 32-bit coordinates (sixteenths): block 1 moves
    // entity 1 to x = 100.5 (four bytes, two in protocol 15), block 2 to
    // x = 5000, beyond what protocol 15 holds; block 3 prints; block 4 a fog
    const TByteVec move999 = {0x82, 0x01, 0x48, 0x06, 0x00, 0x00};  // 1608 sixteenths
    const TByteVec far999 = {0x82, 0x01, 0x80, 0x38, 0x01, 0x00};   // 80000 sixteenths
    const TByteVec fog = {mcFog, 1, 2, 3, 4, 0, 0};
    TDemoDocument wide;
    LoadBytes(wide, TDemoBuilder("1")
                        .Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {"a.wav"}, 999, 1, 0, 128), msgs::SetView(1)})
                        .Block({msgs::Time(1.0f), move999})
                        .Block({msgs::Time(2.0f), far999})
                        .Block({msgs::Print("hello\n")})
                        .Block({fog})
                        .Bytes());
    ASSERT_EQ(wide.BlockCount(), 5u);
    Open(6);
    TPasteOptions o;
    o.Pos = 2;
    TProtocol refusedIn;
    std::string why;

    // beyond +-4096, and a message protocol 15 lacks: refused, nothing changes
    SelectRows(wide, {1, 2}, 1);
    ASSERT_EQ(CopyBlocks(wide, buffer), 2u);
    EXPECT_EQ(DoPaste(doc, history, buffer, o, &refusedIn, &why), TPasteResult::OtherProtocol);
    EXPECT_EQ(refusedIn.Version, 15);
    EXPECT_EQ(OtherProtocolText(refusedIn, why),
              "Cannot paste here: what was copied does not fit this demo's protocol 15 at this point: block 2 of 2: "
              "message 1 (updateentity): coordinate 5000 lies beyond -4096 to 4095.875, what protocol 15 holds");
    ASSERT_TRUE(CopyMsg(wide, buffer, 2, 1));
    o.Times = "3";
    EXPECT_EQ(DoPaste(doc, history, buffer, o, nullptr, &why), TPasteResult::OtherProtocol);
    EXPECT_EQ(why, "coordinate 5000 lies beyond -4096 to 4095.875, what protocol 15 holds");
    ASSERT_TRUE(CopyMsg(wide, buffer, 4, 0));
    EXPECT_EQ(DoPaste(doc, history, buffer, o, nullptr, &why), TPasteResult::OtherProtocol);
    EXPECT_EQ(why, "protocol 15 has no fog message");
    EXPECT_EQ(SavedBytes(doc), original);
    EXPECT_FALSE(doc.Modified());
    EXPECT_FALSE(history.CanUndo());

    // an update that fits goes in converted, three times (as a message) and
    // as its block, and reads back with its position
    ASSERT_TRUE(CopyMsg(wide, buffer, 1, 1));
    EXPECT_EQ(DoPaste(doc, history, buffer, o), TPasteResult::Pasted);
    SelectRows(wide, {1}, 1);
    ASSERT_EQ(CopyBlocks(wide, buffer), 1u);
    o.Pos = 1;
    EXPECT_EQ(DoPaste(doc, history, buffer, o), TPasteResult::Pasted);
    // the 999 print goes in as it is
    SelectRows(wide, {3}, 3);
    ASSERT_EQ(CopyBlocks(wide, buffer), 1u);
    EXPECT_EQ(DoPaste(doc, history, buffer, o), TPasteResult::Pasted);
    // and a serverinfo is rewritten to name protocol 15, so the blocks
    // after it read on as before
    SelectRows(wide, {0}, 0);
    ASSERT_EQ(CopyBlocks(wide, buffer), 1u);
    EXPECT_EQ(DoPaste(doc, history, buffer, o), TPasteResult::Pasted);

    TDemoDocument again;
    LoadBytes(again, SavedBytes(doc));
    ASSERT_EQ(again.BlockCount(), 9u);
    EXPECT_EQ(again.Protocols(), std::vector<TProtocol>({TProtocol{15}}));
    const TByteVec move15 = {0x82, 0x01, 0x24, 0x03};  // 804 eighths
    auto bytesOf = [&](size_t b, size_t m) {
        auto d = again.Block(b).Data(m);
        return TByteVec(d.begin(), d.end());
    };
    // blocks 0 and 1, the serverinfo, the print, the update, then blocks 2 to 5
    EXPECT_EQ(bytesOf(2, 0), msgs::ServerInfo("L", {"maps/a.bsp"}, {"a.wav"}, 15, 1, 0, 0));
    EXPECT_EQ(again.Block(3).Caption(0), wide.Block(3).Caption(0));
    EXPECT_EQ(bytesOf(4, 1), move15);
    EXPECT_EQ(again.Block(4).Origin(1)[0], 100.5f);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(bytesOf(5 + k, 3 + k), move15) << k;
    EXPECT_EQ(again.Block(8).MsgCount(), 6u);
    // the print alone, as a message, goes in too
    ASSERT_TRUE(CopyMsg(wide, buffer, 3, 0));
    o.Pos = 0;
    o.Times = "1";
    ASSERT_EQ(DoPaste(doc, history, buffer, o), TPasteResult::Pasted);
    const TMessageBlock& first = doc.Block(0);
    EXPECT_EQ(first.Caption(first.MsgCount() - 1), wide.Block(3).Caption(0));

    // within its own demo the same update goes anywhere as it is
    ASSERT_TRUE(CopyMsg(wide, buffer, 2, 1));
    o.Pos = 2;
    o.Times = "1";
    EXPECT_EQ(DoPaste(wide, history, buffer, o), TPasteResult::Pasted);
    ASSERT_EQ(wide.Block(2).MsgCount(), 3u);
    auto d = wide.Block(2).Data(2);
    EXPECT_EQ(TByteVec(d.begin(), d.end()), far999);
}

TEST_F(CopyBuffer, AMessagePastedAtIntervalZeroStopsWhereItsBlockIsFull) {
    Open(4);
    const std::string text(1000, 'x');
    TDemoDocument source;
    LoadBytes(source, TDemoBuilder("1").Block({msgs::Print(text)}).Bytes());
    ASSERT_TRUE(CopyMsg(source, buffer, 0, 0));
    TPasteOptions o;
    o.Pos = 2;
    o.Times = "1000000000";
    o.Interval = "0";
    EXPECT_EQ(DoPaste(doc, history, buffer, o), TPasteResult::BlockFull);
    const TMessageBlock& b = doc.Block(2);
    EXPECT_LE(size_t(b.BlockSize()), kMaxBlockBytes);
    EXPECT_GT(size_t(b.BlockSize()) + 1002, kMaxBlockBytes);
    EXPECT_TRUE(doc.Modified());
    // what went in is saved and loads again
    TDemoDocument again;
    LoadBytes(again, SavedBytes(doc));
    EXPECT_EQ(again.Block(2).MsgCount(), b.MsgCount());
    ExpectUndoneToOriginal();
}

// ---- Find

namespace {

// Block 1: print "Alpha", sound, sound; block 2: print "beta"; block 3: sound.
TByteVec FindDemo() {
    return TDemoBuilder("1")
        .Block({msgs::ServerInfo("L", {"maps/a.bsp"}, {"a.wav"}), msgs::SetView(1)})
        .Block({msgs::Print("Alpha"), msgs::Sound(0, 9, 1, {0, 0, 0}), msgs::Sound(0, 9, 1, {0, 0, 0})})
        .Block({msgs::Print("beta")})
        .Block({msgs::Sound(0, 9, 1, {0, 0, 0})})
        .Bytes();
}

std::pair<int, int> At(const std::optional<TFindHit>& h) { return h ? std::pair{h->Block, h->Msg} : std::pair{-1, -1}; }

}  // namespace

TEST(Find, StepsThroughMatchesAndStartsOver) {
    TDemoDocument doc;
    LoadBytes(doc, FindDemo());
    EXPECT_EQ(At(FindNext(doc, "SOUND")), (std::pair{1, 1}));
    EXPECT_TRUE(doc.Selection().Selected(1));
    EXPECT_EQ(doc.Selection().Current(), 1);
    EXPECT_EQ(At(FindNext(doc, "SOUND")), (std::pair{1, 2}));
    EXPECT_EQ(At(FindNext(doc, "sound")), (std::pair{3, 0}));
    EXPECT_EQ(doc.Selection().Count(), 2);
    EXPECT_EQ(At(FindNext(doc, "sound")), (std::pair{-1, -1}));  // Text not found
    EXPECT_EQ(doc.Selection().Count(), 0);                       // several were selected
    EXPECT_EQ(doc.CurBlock(), 0);
    EXPECT_EQ(At(FindNext(doc, "sound")), (std::pair{1, 1}));  // from the top again
    EXPECT_EQ(At(FindNext(doc, "")), (std::pair{-1, -1}));
}

TEST(Find, StartsAfterTheClickedMessage) {
    TDemoDocument doc;
    LoadBytes(doc, FindDemo());
    struct Case {
        int block, msg;
        const char* text;
        std::pair<int, int> hit;
    };
    const Case cases[] = {
        {1, 0, "alpha", {1, 0}},  // a click on the block or its first message starts at 0
        {1, 1, "sound", {1, 2}},  // after message 1
        {1, 1, "alpha", {-1, -1}}, {2, 0, "BETA", {2, 0}}, {9, 0, "sound", {-1, -1}},  // past the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        doc.SetSearchPosition(c.block, c.msg, -1);
        EXPECT_EQ(At(FindText(doc, c.text)), c.hit);
    }
}

// The search position is the selection's: the lists' choices set it with a
// Selection notice, and a load starts it over.
TEST(Find, ThePositionIsTheSelections) {
    TDemoDocument doc;
    LoadBytes(doc, FindDemo());
    std::vector<TChangeKind> told;
    const TSubscription sub = doc.Subscribe([&](const TChange& c) { told.push_back(c.Kind); });
    doc.ChooseBlock(1);
    doc.ChooseMsg(1);
    EXPECT_EQ(told, (std::vector<TChangeKind>{TChangeKind::Selection, TChangeKind::Selection}));
    EXPECT_EQ(doc.Selection().CurBlock(), 1);
    EXPECT_EQ(doc.CurMsg(), 1);
    EXPECT_EQ(At(FindNext(doc, "sound")), (std::pair{1, 2}));
    EXPECT_EQ(doc.CurMsg(), 0);
    EXPECT_EQ(doc.FindResume(), 3);
    told.clear();
    doc.ChooseBlock(99);  // no such row: nothing
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(doc.FindResume(), 3);
    doc.ChooseMsg(0);  // a click ends the resume point
    EXPECT_EQ(doc.FindResume(), -1);
    EXPECT_EQ(doc.CurBlock(), 1);
    LoadBytes(doc, FindDemo());
    EXPECT_EQ(doc.CurBlock(), 0);
    EXPECT_EQ(doc.CurMsg(), 0);
}

TEST(Find, AChangeOfTheDocumentEndsTheResumePoint) {
    TDemoDocument doc;
    TUndoHistory history;
    TCopyBuffer buffer;
    LoadBytes(doc, FindDemo());
    EXPECT_EQ(At(FindNext(doc, "sound")), (std::pair{1, 1}));
    EXPECT_EQ(doc.FindResume(), 2);
    // Taking out the hit would make the resume point skip the next sound.
    ASSERT_TRUE(DeleteMsg(doc, history, 1, 1));
    EXPECT_EQ(doc.FindResume(), -1);
    EXPECT_EQ(At(FindNext(doc, "sound")), (std::pair{1, 1}));
}

TEST(Find, SearchesWithoutExpandingAndSeesTheLoadsCaptions) {
    const std::filesystem::path path = std::filesystem::path(BRV_DEMO_DIR) / "p999-e2m5.dem";
    TDemoDocument doc;
    TScriptHost host;
    if (std::filesystem::exists(path)) {
        ReadDemo(doc, path.string(), host);
    } else {
        LoadBytes(doc, MakeSampleDemo({.blocks = 300}));
    }
    // Every caption the walk makes is the one an expansion shows.
    std::vector<std::vector<std::string>> walked(doc.BlockCount());
    for (size_t b = 0; b < doc.BlockCount(); ++b)
        ForEachCaption(doc.Block(b), [&](size_t, std::string_view c) { walked[b].emplace_back(c); });
    for (size_t b = 0; b < doc.BlockCount(); ++b) EXPECT_FALSE(doc.Block(b).Expanded()) << b;
    EXPECT_FALSE(FindText(doc, "no caption holds this").has_value());
    for (size_t b = 0; b < doc.BlockCount(); ++b) {
        ASSERT_EQ(walked[b].size(), doc.Block(b).MsgCount());
        for (size_t i = 0; i < walked[b].size(); ++i) ASSERT_EQ(walked[b][i], doc.Block(b).Caption(i)) << b << "/" << i;
    }
}
