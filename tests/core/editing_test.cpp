#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "document/demobuilder.h"
#include "document/history.h"
#include "document/reader.h"
#include "document/writer.h"
#include "editing/commands.h"
#include "platform/errors.h"
#include "support/docbytes.h"
#include "testhost.h"

namespace {

// A level with a player and a block of 120 bytes.
TByteVec SmallDemo() {
    TByteVec pad = msgs::Print(std::string(120 - 2 - 5, 'x'));
    return TDemoBuilder("1")
        .Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}),
                msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SetView(1)})
        .Block({msgs::Time(1), pad})
        .Block({msgs::Time(2), msgs::Nop()})
        .Bytes();
}

}  // namespace

TEST(Insert, DefaultMessagesEncodeOnce) {
    TDemoDocument doc;
    LoadBytes(doc, SmallDemo());
    TUndoHistory history;
    ASSERT_EQ(doc.Block(1).BlockSize(), 120);
    const size_t at = InsertDefaultMsg(doc, history, 1, mcPrint);
    EXPECT_EQ(at, 2u);
    EXPECT_EQ(doc.Block(1).BlockSize(), 137);
    EXPECT_EQ(doc.Block(1).Caption(2), "print sample string \\n");
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(history.UndoName(), "insert Print");

    // Sound grows the block by 11; setangle ends as a valid three-angle message.
    const int before = doc.Block(2).BlockSize();
    InsertDefaultMsg(doc, history, 2, mcSound);
    EXPECT_EQ(doc.Block(2).BlockSize(), before + 11);
    EXPECT_EQ(doc.Block(2).Caption(2), "sound a.wav");
    InsertDefaultMsg(doc, history, 2, mcSetAngle);
    EXPECT_EQ(doc.Block(2).MsgLen(3), 4);

    for (int code : {0, 1, 11, 15, 22, 29, 34})
        EXPECT_THROW(InsertDefaultMsg(doc, history, 2, code), std::invalid_argument) << code;
    EXPECT_TRUE(doc.SizesConsistent());
}

TEST(Insert, DecodeFailureKeepsTheDefaultMessage) {
    TDemoDocument doc;
    LoadBytes(doc, TDemoBuilder("1").Block({msgs::Nop()}).Bytes());  // no sounds at all
    TUndoHistory history;
    EXPECT_THROW(InsertDefaultMsg(doc, history, 0, mcSound), EListError);
    ASSERT_EQ(doc.Block(0).MsgCount(), 2u);
    EXPECT_EQ(doc.Block(0).MsgLen(1), 11);
    EXPECT_EQ(doc.Block(0).Caption(1), "sound");
    EXPECT_EQ(doc.Block(0).BlockSize(), 12);
    ASSERT_TRUE(history.Undo(doc));
    EXPECT_EQ(doc.Block(0).MsgCount(), 1u);
}

// A later level's messages name its own models and sounds in the field
// table, and a name given there is encoded as that level's number.
TEST(Editing, LaterLevelsDecodeAndEncodeTheirOwnNames) {
    for (int proto : {15, 666, 999}) {
        TDemoDocument doc;
        LoadBytes(doc, TDemoBuilder("1")
                           .Block({msgs::ServerInfo("One", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}, proto),
                                   msgs::Sound(0, 9, 1, {0, 0, 0})})
                           .Block({msgs::ServerInfo("Two", {"maps/b.bsp", "progs/ogre.mdl"}, {"b.wav", "c.wav"}, proto),
                                   msgs::SpawnBaseline(2, 2, {0, 0, 0})})
                           .Block({msgs::Sound(0, 9, 1, {0, 0, 0})})
                           .Bytes());
        TUndoHistory history;
        auto valueOf = [&](size_t b, size_t m, const std::string& field) {
            TFieldTable rows;
            DecodeDocMsg(doc, b, m, rows);
            for (const TFieldRow& r : rows)
                if (r.Value.find(field) != std::string::npos) return r.Value;
            return std::string();
        };
        EXPECT_EQ(valueOf(0, 1, ".wav"), "a.wav") << proto;
        EXPECT_EQ(valueOf(2, 0, ".wav"), "b.wav") << proto;
        EXPECT_EQ(valueOf(1, 1, ".mdl"), "progs/ogre.mdl") << proto;

        TFieldTable rows;
        DecodeDocMsg(doc, 2, 0, rows);
        for (TFieldRow& r : rows)
            if (r.Value == "b.wav") r.Value = "c.wav";
        EncodeDocMsg(doc, history, 2, 0, rows, "edit Sound");
        EXPECT_EQ(valueOf(2, 0, ".wav"), "c.wav") << proto;
        EXPECT_EQ(doc.Block(2).Caption(0), "sound c.wav") << proto;
    }
}

TEST(Editing, FailedEncodeChangesNothing) {
    TDemoDocument doc;
    LoadBytes(doc, SmallDemo());
    TUndoHistory history;
    TFieldTable rows;
    DecodeDocMsg(doc, 1, 0, rows);  // time 1
    ASSERT_FALSE(rows.empty());
    const TByteVec bytes(doc.Block(1).Bytes().begin(), doc.Block(1).Bytes().end());
    rows[0].Value = "1,5";
    EXPECT_THROW(EncodeDocMsg(doc, history, 1, 0, rows, "edit Time"), EConvertError);
    EXPECT_EQ(TByteVec(doc.Block(1).Bytes().begin(), doc.Block(1).Bytes().end()), bytes);
    EXPECT_FALSE(doc.Modified());
    EXPECT_FALSE(history.CanUndo());
}

// A command that fails, and whose changes cannot all be taken back: the
// failure is told, the history is cleared (no step replays over a document
// in an unknown state) and the document counts as modified, even where it
// was saved.
TEST(History, FailedRollbackIsToldAndClearsTheHistory) {
    struct TStuck : TEditAction {
        void Undo(TDemoDocument&, const TDocKey&) override { throw EDemoError("stuck"); }
        void Redo(TDemoDocument&, const TDocKey&) override {}
        size_t Bytes() const override { return 1; }
    };
    TDemoDocument doc;
    LoadBytes(doc, SmallDemo());
    TUndoHistory history;
    std::vector<std::string> told;
    history.OnRollbackFailed = [&told](const std::string& text) { told.push_back(text); };
    {
        TEditStep step(doc, history, "precache");
        step.InsertListRow(TSideList::Sounds, doc.Sounds().size(), "b.wav");
        step.Commit();
    }
    history.MarkSaved(doc);
    ASSERT_TRUE(history.CanUndo());
    try {
        TEditStep step(doc, history, "failing");
        step.RemoveListRow(TSideList::Sounds, 0);
        step.Apply(std::make_unique<TStuck>());
        throw EConvertError("the command's own error");
    } catch (const EConvertError&) {}
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::string(kRollbackFailedText) + " (stuck)");
    EXPECT_EQ(history.LastRollbackFailure(), told[0]);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.Count(), 0u);
    EXPECT_TRUE(doc.Modified());

    // A rollback that succeeds tells nothing.
    {
        TEditStep step(doc, history, "fine");
        step.RemoveListRow(TSideList::Sounds, 0);
    }
    EXPECT_EQ(told.size(), 1u);
}

TEST(Editing, PrecacheRefusesAnEmptyName) {
    TDemoDocument doc;
    LoadBytes(doc, SmallDemo());
    TUndoHistory history;
    EXPECT_THROW(PrecacheName(doc, history, TSideList::Models, ""), EListError);
    EXPECT_EQ(doc.Models().size(), 2u);
    PrecacheName(doc, history, TSideList::Sounds, "b.wav");
    EXPECT_EQ(doc.Sounds().back(), "b.wav");
    // the rebuilt serverinfo carries it
    TDemoDocument again;
    LoadBytes(again, SavedBytes(doc));
    EXPECT_EQ(again.Sounds(), (std::vector<std::string>{"a.wav", "b.wav"}));
}

TEST(History, UndoEverythingSavesTheOriginalBytes) {
    const std::filesystem::path path = std::filesystem::path(BRV_DEMO_DIR) / "e1m4.dem";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no real demos at " << BRV_DEMO_DIR;
    const TByteVec original = ReadAll(path);
    TDemoDocument doc;
    LoadBytes(doc, original);
    TUndoHistory history;

    // A time edited, a print inserted, view angles set on three blocks, a
    // sound precached and a message taken out.
    size_t timeBlock = 0;
    while (doc.Block(timeBlock).MsgType(0) != mcTime) ++timeBlock;
    TFieldTable rows;
    DecodeDocMsg(doc, timeBlock, 0, rows);
    rows[0].Value = "12.5";
    EncodeDocMsg(doc, history, timeBlock, 0, rows, "edit Time");
    InsertDefaultMsg(doc, history, 40, mcPrint);
    SetBlocksViewAngle(doc, history, {4, 5, 6}, 1, 90, "edit Camera Y");
    PrecacheName(doc, history, TSideList::Sounds, "misc/new.wav");
    {
        TEditStep step(doc, history, "delete message");
        step.RemoveMsg(50, 1);
        step.SetModified();
        step.Commit();
    }
    EXPECT_EQ(history.Count(), 5u);
    EXPECT_EQ(doc.Block(5).ViewAngles[1], 90.0f);
    const TByteVec edited = SavedBytes(doc);
    ASSERT_NE(edited, original);

    while (history.Undo(doc)) {}
    EXPECT_FALSE(doc.Modified());
    EXPECT_TRUE(doc.SizesConsistent());
    EXPECT_EQ(SavedBytes(doc), original);

    while (history.Redo(doc)) {}
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(SavedBytes(doc), edited);
    TDemoDocument reread;
    LoadBytes(reread, edited);
    EXPECT_EQ(reread.Block(timeBlock).Time, 12.5f);
}

// Modified and the history announce every change of theirs, and only
// changes: what the menus and the unsaved-changes question follow.
TEST(History, ModifiedAndTheStepsAnnounceThemselves) {
    TDemoDocument doc;
    LoadBytes(doc, SmallDemo());
    TUndoHistory history;
    std::vector<bool> modified;  // the flag at each Modified notice
    int historyNotices = 0;
    const TSubscription docSub = doc.Subscribe([&](const TChange& c) {
        if (c.Kind == TChangeKind::Modified) modified.push_back(doc.Modified());
    });
    const TSubscription historySub = history.Subscribe([&](const TChange& c) {
        EXPECT_EQ(c.Kind, TChangeKind::History);
        ++historyNotices;
    });
    auto told = [&](std::vector<bool> flags, int steps) {
        EXPECT_EQ(modified, flags);
        EXPECT_EQ(historyNotices, steps);
        modified.clear();
        historyNotices = 0;
    };

    SetBlocksViewAngle(doc, history, {1}, 0, 10, "edit Camera X");
    told({true}, 1);
    SetBlocksViewAngle(doc, history, {1}, 0, 20, "edit Camera X");
    told({}, 1);  // modified already
    history.Undo(doc);
    history.Undo(doc);
    told({false}, 2);  // back at the load: unmodified
    history.Redo(doc);
    told({true}, 1);
    history.MarkSaved(doc);
    told({false}, 1);
    history.Undo(doc);
    told({true}, 1);  // before the save point
    history.Redo(doc);
    told({false}, 1);  // the save point again
    history.Redo(doc);
    told({true}, 1);  // after it

    // A command that counts as a change without one files no step.
    history.MarkSaved(doc);
    told({false}, 1);
    MarkModified(doc, history, "insert");
    told({true}, 0);
    EXPECT_EQ(history.Count(), 2u);

    // A failed command's rollback puts the flag back.
    {
        TEditStep step(doc, history, "edit Camera X");
        step.SetViewAngles(1, TVec3{1, 2, 3});
    }
    told({}, 0);
    history.MarkSaved(doc);
    modified.clear();
    historyNotices = 0;
    {
        TEditStep step(doc, history, "edit Camera X");
        step.SetViewAngles(1, TVec3{1, 2, 3});
        step.SetModified();
    }
    told({true, false}, 0);

    history.Clear();
    told({}, 1);
    EXPECT_FALSE(history.CanUndo());
}

// Emptying the block list and handing a demo read apart over go through
// the history: the first forgets the steps, which referred to the blocks
// gone; the second is one step of the document it goes into.
TEST(History, BlocksEmptiedOrHandedOverThroughTheHistory) {
    TDemoDocument doc;
    LoadBytes(doc, SmallDemo());
    TUndoHistory history;
    SetBlocksViewAngle(doc, history, {1}, 0, 10, "edit Camera X");
    std::vector<TChangeKind> kinds;
    const TSubscription sub = doc.Subscribe([&](const TChange& c) { kinds.push_back(c.Kind); });
    history.ClearBlocks(doc);
    EXPECT_EQ(doc.BlockCount(), 0u);
    EXPECT_EQ(doc.Models().size(), 2u);  // the side lists stay
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(kinds, std::vector<TChangeKind>{TChangeKind::Reset});

    TDemoDocument apart;
    LoadBytes(apart, SmallDemo());
    {
        TEditStep step(doc, history, "paste");
        EXPECT_THROW(step.TakeBlocks(doc), std::invalid_argument);
        step.InsertBlocks(0, step.TakeBlocks(apart));
        step.Commit();
    }
    EXPECT_EQ(apart.BlockCount(), 0u);
    EXPECT_EQ(doc.BlockCount(), 3u);
    ASSERT_TRUE(history.Undo(doc));
    EXPECT_EQ(doc.BlockCount(), 0u);
}

TEST(History, SavePointAndBudget) {
    TDemoDocument doc;
    LoadBytes(doc, SmallDemo());
    TUndoHistory history(4096);
    SetBlocksViewAngle(doc, history, {1}, 0, 10, "edit Camera X");
    history.MarkSaved(doc);
    SetBlocksViewAngle(doc, history, {1}, 0, 20, "edit Camera X");
    EXPECT_TRUE(doc.Modified());
    history.Undo(doc);
    EXPECT_FALSE(doc.Modified());  // back at the saved state
    history.Undo(doc);
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(doc.Block(1).ViewAngles[0], 0.0f);
    history.Redo(doc);
    EXPECT_FALSE(doc.Modified());

    // A new step drops what could be redone; a small budget keeps the newest steps only.
    for (int i = 0; i < 200; ++i) InsertDefaultMsg(doc, history, 2, mcNop + 1);
    EXPECT_LT(history.Count(), 200u);
    EXPECT_LE(history.Bytes(), 4096u);
    EXPECT_TRUE(history.CanUndo());
}

// A message put in or taken out comes back through Undo and Redo with every
// field it had (the undo record keeps it packed, or not at all while it is
// in the document), whether its block was expanded or not, and the budget
// counts it the same all the while.
TEST(History, MessagesInAndOutKeepTheirFields) {
    using TSnapshot = std::vector<std::tuple<std::string, TByteVec, int32_t, int32_t, TVec3, TVec3>>;
    auto snapshot = [](const TMessageBlock& b) {
        TSnapshot s;
        for (size_t i = 0; i < b.MsgCount(); ++i) {
            const TMsg m = b.GetMsg(i);
            s.emplace_back(m.Caption, m.Data, m.FileOffset, m.Entity, m.Origin, m.Angles);
        }
        return s;
    };
    const TByteVec demo =
        TDemoBuilder("1")
            .Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}),
                    msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SetView(1)})
            .Block({msgs::Time(1), msgs::UpdateEntity({.entity = 1, .hasX = true, .x = 80, .hasYaw = true, .yaw = 64}),
                    msgs::Print("hi\n")})
            .Block({msgs::Time(2), msgs::Nop(), msgs::Print("a print of more than fifteen letters\n")})
            .Bytes();
    struct TCase {
        const char* Name;
        bool Expand;  // the block is looked at message by message first
        bool Insert;  // a message goes in (else one comes out)
        size_t Block, At;
    };
    for (const TCase& c :
         {TCase{"append unexpanded", false, true, 2, 3}, TCase{"insert expanded", true, true, 1, 1},
          TCase{"remove unexpanded", false, false, 2, 2}, TCase{"remove expanded", true, false, 1, 1}}) {
        SCOPED_TRACE(c.Name);
        TDemoDocument doc;
        LoadBytes(doc, demo);
        TUndoHistory history;
        if (c.Expand) (void)doc.Block(c.Block).Caption(0);
        const TSnapshot before = snapshot(doc.Block(c.Block));
        const TByteVec original = SavedBytes(doc);
        {
            TEditStep step(doc, history, "edit");
            if (c.Insert) {
                TMsg m = doc.Block(c.Block).GetMsg(c.Block == 1 ? 1 : 2);  // an update or a long print
                m.FileOffset = 7;
                step.InsertMsg(c.Block, c.At, m);
            } else {
                step.RemoveMsg(c.Block, c.At);
            }
            step.SetModified();
            step.Commit();
        }
        const TSnapshot after = snapshot(doc.Block(c.Block));
        const TByteVec edited = SavedBytes(doc);
        const size_t budget = history.Bytes();
        EXPECT_GT(budget, 0u);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(history.Undo(doc));
            EXPECT_EQ(snapshot(doc.Block(c.Block)), before);
            EXPECT_EQ(SavedBytes(doc), original);
            ASSERT_TRUE(history.Redo(doc));
            EXPECT_EQ(snapshot(doc.Block(c.Block)), after);
            EXPECT_EQ(SavedBytes(doc), edited);
            EXPECT_EQ(history.Bytes(), budget);
        }
    }
}
