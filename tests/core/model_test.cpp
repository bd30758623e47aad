/*
 * Exercises the demo document model from the inside out: messages in a block, interned captions,
 * blocks and side lists in a document, the selection that follows block edits, lookups and the
 * information lines. Content changes go through calls that take the key from TestKey(), and the
 * document reports them to its subscribers as TChange notices, which several tests record and
 * compare. Rows are built with blocks obtained from the same document and then moved into
 * InsertBlocks. Static assertions between the tests check the key rule at compile time, so
 * breaking it stops the build instead of failing a test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "document/demo.h"
#include "document/history.h"
#include "platform/errors.h"
#include "sidewindows/infolines.h"
#include "sidewindows/lookups.h"
#include "support/testkey.h"

namespace {
// The type is stored twice, in MsgType and as the first data byte, so len must be at least 1.
// MakeMsg(8, 3) gives the bytes 8, 0, 0.
TMsg MakeMsg(int type, int len, const std::string& caption = "") {
    TMsg m;
    m.MsgType = type;
    m.Data.assign(size_t(len), 0);
    m.Data[0] = uint8_t(type);
    m.Caption = caption;
    return m;
}

// The number is a label of the row, not its position, which lets tests tell rows apart after
// others were removed. Each message is one byte long.
TBlockRow MakeRow(TDemoDocument& doc, int number, int msgs = 1) {
    TBlockRow r{number, doc.NewBlock()};
    for (int i = 0; i < msgs; ++i) r.Block->InsertMsg(MakeMsg(1, 1, "NOP"));
    return r;
}

// Records every notice a document sends.
struct TRecorder {
    std::vector<TChange> seen;
    // Declared after seen so that it is destroyed first: the subscription ends while the vector
    // its callback writes to still exists.
    TSubscription sub;
    // The callback holds this, so a recorder must stay at its address while subscribed. It sees
    // only notices sent after its construction, so tests create it once their setup is done.
    explicit TRecorder(TDemoDocument& doc) : sub(doc.Subscribe([this](const TChange& c) { seen.push_back(c); })) {}
};
}  // namespace

TEST(Block, InsertRemoveAndResizeKeepSizeAndOrder) {
    TDemoDocument doc;
    auto b = doc.NewBlock();
    b->InsertMsg(MakeMsg(7, 7, "time 1"));
    EXPECT_EQ(b->BlockSize(), 7);
    for (int len : {10, 20, 10}) b->InsertMsg(MakeMsg(1, len));
    b->InsertMsg(MakeMsg(8, 5, "print"));
    // 7 + 10 + 20 + 10 + 5 bytes.
    EXPECT_EQ(b->BlockSize(), 52);
    EXPECT_EQ(b->MsgType(4), 8);
    EXPECT_EQ(b->Caption(4), "print");

    TMsg taken = b->TakeMsg(1);
    EXPECT_EQ(taken.MsgLen(), 10);
    EXPECT_EQ(b->BlockSize(), 42);
    // The lengths are now 7, 20, 10, 5; putting the taken message in front makes them 10, 7, 20,
    // 10, 5, so index 2 below is the 20-byte message.
    b->InsertMsgAt(0, taken);
    EXPECT_EQ(b->MsgLen(0), 10);
    EXPECT_EQ(b->MsgType(1), 7);
    std::vector<uint8_t> longer(30, 9);
    b->SetMsgData(2, longer, "stufftext");
    EXPECT_EQ(b->MsgLen(2), 30);
    // No type was passed: it follows the first of the new bytes, which are all 9.
    EXPECT_EQ(b->MsgType(2), 9);
    EXPECT_EQ(b->Caption(2), "stufftext");
    // the messages after it moved with it
    EXPECT_EQ(b->MsgType(4), 8);
    EXPECT_EQ(b->BlockSize(), 10 + 7 + 30 + 10 + 5);
    // Five messages are left, so index 5 is already one past the last.
    EXPECT_THROW(b->TakeMsg(5), EListError);
    EXPECT_THROW(b->InsertMsgAt(7, MakeMsg(1, 1)), EListError);
}

TEST(Block, CloneIsDeepAndKeepsDerivedFields) {
    TDemoDocument doc;
    auto b = doc.NewBlock();
    TMsg m = MakeMsg(8, 40, "print \"x\"");
    // These fields lie outside the message bytes, so a clone that copied only the data would lose
    // them.
    m.Origin = {1, 2, 3};
    m.Entity = 12;
    m.FileOffset = 99;
    b->InsertMsg(m);
    b->ViewAngles = {1, 2, 3};
    b->Time = 4.5f;
    auto copy = b->Clone();
    ASSERT_EQ(copy->MsgCount(), 1u);
    EXPECT_NE(copy->Data(0).data(), b->Data(0).data());
    // MakeMsg filled this byte with 0, so a 42 showing up in b would mean that the two blocks
    // share storage.
    copy->MutableData(0)[1] = 42;
    EXPECT_EQ(b->Data(0)[1], 0);
    EXPECT_EQ(copy->ViewAngles, b->ViewAngles);
    EXPECT_EQ(copy->Time, 4.5f);
    TMsg back = copy->GetMsg(0);
    EXPECT_EQ(back.Origin, m.Origin);
    EXPECT_EQ(back.Entity, 12);
    EXPECT_EQ(back.FileOffset, 99);
    EXPECT_EQ(back.Caption, m.Caption);
}

TEST(Block, AnglesKeepByteAndShortPrecision) {
    for (int byte : {0, 1, 64, 128, 255}) {
        // The step is 1.40625 degrees, which a float holds exactly, as it does each product here
        // (64 gives 90). That is why the round trip can be compared for equality.
        const float deg = float(byte) * (360.0f / 256.0f);
        EXPECT_EQ(TurnToAngle(AngleToTurn(deg)), deg);
    }
    // Angles wrap by whole turns: -90 and 270 are the same direction, and 720 is two full turns,
    // so 0.
    EXPECT_EQ(AngleToTurn(-90.0f), AngleToTurn(270.0f));
    EXPECT_EQ(AngleToTurn(720.0f), 0);
}

TEST(Captions, SharedOnceAndStable) {
    TCaptionPool pool;
    const uint32_t a = pool.Intern("updateentity 12");
    // Joined at run time, so the match must come from comparing the characters, not the address of
    // a literal.
    const uint32_t b = pool.Intern(std::string("updateentity ") + "12");
    EXPECT_EQ(a, b);
    EXPECT_NE(pool.Intern("updateentity 13"), a);
    EXPECT_EQ(pool.Text(a), "updateentity 12");
    EXPECT_EQ(pool.Intern(""), 0u);
}

TEST(Document, ClearBlocksKeepsSideLists) {
    TDemoDocument doc;
    std::vector<TBlockRow> rows;
    for (int i = 0; i < 1000; ++i) rows.push_back(MakeRow(doc, i));
    doc.InsertBlocks(TestKey(), 0, std::move(rows));
    doc.InsertListRow(TestKey(), TSideList::Models, 0, "maps/e1m1.bsp");
    doc.InsertListRow(TestKey(), TSideList::Sounds, 0, "a.wav");
    EXPECT_EQ(doc.MessageCount(), 1000u);
    // Subscribed after the setup, so the single notice expected below is the one from ClearBlocks:
    // one Reset for 1000 blocks, not a removal per row.
    TRecorder rec(doc);
    doc.ClearBlocks(TestKey());
    EXPECT_EQ(doc.BlockCount(), 0u);
    EXPECT_EQ(doc.Models().size(), 1u);
    EXPECT_EQ(doc.Sounds().size(), 1u);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0].Kind, TChangeKind::Reset);
}

TEST(Document, NoticesSayWhatChanged) {
    TDemoDocument doc;
    TRecorder rec(doc);
    std::vector<TBlockRow> rows;
    for (int i = 0; i < 5; ++i) rows.push_back(MakeRow(doc, i, 2));
    doc.InsertBlocks(TestKey(), 0, std::move(rows));
    // Rows 0, 3 and 4 remain, at positions 0, 1 and 2. The calls below use these new positions.
    auto removed = doc.RemoveBlocks(TestKey(), 1, 2);
    doc.InsertMsgAt(TestKey(), 0, 1, MakeMsg(8, 3));
    doc.TakeMsg(TestKey(), 0, 0);
    const std::vector<uint8_t> bytes{9, 'x', 0};
    // Position 2 now holds the row numbered 4, and message 1 is the second of its two.
    doc.SetMsgData(TestKey(), 2, 1, bytes, "stufftext");
    doc.InsertListRow(TestKey(), TSideList::Sounds, 0, "a.wav");
    doc.RemoveListRow(TestKey(), TSideList::Sounds, 0);
    struct Want {
        TChangeKind kind;
        int first, count, block;
    };
    // One entry per call above, in call order. First and Count are rows or messages depending on
    // the kind; Block is the row position for message changes and -1 for the others.
    const Want want[] = {
        {TChangeKind::BlocksInserted, 0, 5, -1},  {TChangeKind::BlocksRemoved, 1, 2, -1},
        {TChangeKind::MsgsInserted, 1, 1, 0},     {TChangeKind::MsgsRemoved, 0, 1, 0},
        {TChangeKind::MsgsChanged, 1, 1, 2},      {TChangeKind::ListRowsInserted, 0, 1, -1},
        {TChangeKind::ListRowsRemoved, 0, 1, -1},
    };
    // An assertion, not an expectation, because the loop indexes seen by the length of want.
    ASSERT_EQ(rec.seen.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rec.seen[i].Kind, want[i].kind);
        EXPECT_EQ(rec.seen[i].First, want[i].first);
        EXPECT_EQ(rec.seen[i].Count, want[i].count);
        EXPECT_EQ(rec.seen[i].Block, want[i].block);
    }
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].Number, 1);
    EXPECT_EQ(doc.Row(1).Number, 3);
    EXPECT_TRUE(doc.SizesConsistent());
}

TEST(Document, SubscriptionEndsWithItsHandle) {
    TDemoDocument doc;
    int calls = 0;
    {
        // The handle dies with the inner scope, so the second reset must not reach the callback
        // and the count stays at 1.
        TSubscription s = doc.Subscribe([&](const TChange&) { ++calls; });
        doc.NotifyReset(TestKey());
    }
    doc.NotifyReset(TestKey());
    EXPECT_EQ(calls, 1);
}

TEST(Selection, FollowsInsertedAndRemovedBlocks) {
    TDemoDocument doc;
    std::vector<TBlockRow> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(MakeRow(doc, i));
    doc.InsertBlocks(TestKey(), 0, std::move(rows));
    // Both ends are included: rows 4, 5 and 6.
    doc.SelectRange(4, 6, true);
    doc.SetCurrent(5);
    doc.SetSearchPosition(5, 1, -1);
    EXPECT_EQ(doc.Selection().Rows(), (std::vector<int>{4, 5, 6}));

    std::vector<TBlockRow> more;
    more.push_back(MakeRow(doc, 100));
    more.push_back(MakeRow(doc, 101));
    // Two rows go in above the selection, so every position held by the document moves down by
    // two: 4 to 6 becomes 6 to 8, and 5 becomes 7.
    doc.InsertBlocks(TestKey(), 2, std::move(more));
    EXPECT_EQ(doc.Selection().Rows(), (std::vector<int>{6, 7, 8}));
    EXPECT_EQ(doc.Selection().Current(), 7);
    EXPECT_EQ(doc.CurBlock(), 7);  // Find's start stays on its block
    EXPECT_EQ(doc.CurMsg(), 1);

    doc.RemoveBlocks(TestKey(), 7, 3);  // the current row and two selected ones go
    EXPECT_EQ(doc.Selection().Rows(), (std::vector<int>{6}));
    EXPECT_EQ(doc.Selection().Count(), 1);
    // The current row keeps its position, not its block: rows 7 to 9 went, and the former row 10
    // is now at 7.
    EXPECT_EQ(doc.Selection().Current(), 7);
    EXPECT_EQ(doc.Selection().First(), 6);
    EXPECT_EQ(doc.CurBlock(), 7);  // its block went: the row that took its place, from its first message
    EXPECT_EQ(doc.CurMsg(), 0);
    doc.SelectOnly(0);
    EXPECT_EQ(doc.Selection().Rows(), (std::vector<int>{0}));
    EXPECT_EQ(doc.Selection().Current(), 0);
    // Runs of adjacent rows, cut at the limit.
    using TRuns = std::vector<std::pair<int, int>>;
    // 10 + 2 - 3 rows; the runs below reach the last one, row 8.
    ASSERT_EQ(doc.BlockCount(), 9u);
    // Adds to the selection, so row 0 from SelectOnly stays selected.
    doc.SelectRange(2, 3, true);
    doc.Select(5, true);
    doc.SelectRange(7, 8, true);
    EXPECT_EQ(doc.Selection().Runs(9), (TRuns{{0, 0}, {2, 3}, {5, 5}, {7, 8}}));
    // The limit is exclusive: with 8, the run 7 to 8 is cut to row 7 alone.
    EXPECT_EQ(doc.Selection().Runs(8), (TRuns{{0, 0}, {2, 3}, {5, 5}, {7, 7}}));
    EXPECT_EQ(doc.Selection().Runs(0), TRuns{});
    doc.ClearBlocks(TestKey());
    EXPECT_EQ(doc.Selection().Runs(9), TRuns{});
    EXPECT_EQ(doc.Selection().Count(), 0);
    EXPECT_EQ(doc.Selection().Current(), -1);
}

TEST(Selection, RunsSetTheWholeSelectionWithOneNotice) {
    TDemoDocument doc;
    std::vector<TBlockRow> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(MakeRow(doc, i));
    doc.InsertBlocks(TestKey(), 0, std::move(rows));
    doc.SelectRange(0, 9, true);
    doc.SetCurrent(3);
    int notices = 0;
    // The comparison adds 1 or 0, so other kinds of notice are not counted. Subscribing here
    // leaves out the two selection calls above.
    TSubscription s = doc.Subscribe([&](const TChange& c) { notices += c.Kind == TChangeKind::Selection; });
    using TRuns = std::vector<std::pair<int, int>>;
    // Overlapping runs and rows beyond the blocks count once.
    doc.SelectRuns({{-3, 1}, {1, 2}, {8, 40}});
    EXPECT_EQ(notices, 1);
    // The run from -3 to 1 is cut to 0 to 1 and joins 1 to 2; 8 to 40 is cut to 8 to 9. That makes
    // 3 + 2 = 5 rows.
    EXPECT_EQ(doc.Selection().Runs(10), (TRuns{{0, 2}, {8, 9}}));
    EXPECT_EQ(doc.Selection().Count(), 5);
    // The current row is kept apart from the selection: row 3 is no longer selected but stays
    // current.
    EXPECT_EQ(doc.Selection().Current(), 3);
    // The same selection again says nothing.
    doc.SelectRuns({{0, 2}, {8, 9}});
    EXPECT_EQ(notices, 1);
    doc.SelectRuns({});
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(doc.Selection().Count(), 0);
}

TEST(Document, ListEditsTrackTheFirstLevel) {
    TDemoDocument doc;
    for (const char* m : {"maps/a.bsp", "progs/a.mdl", "maps/b.bsp"}) doc.LoadModels(TestKey()).push_back(m);
    // The first two model rows belong to the first level, and no sound rows do.
    doc.SetFirstLevelRows(TestKey(), 2, 0);
    // Row 1 lies inside the first level, so its count drops from 2 to 1; the next removal hits row
    // 1 again, now beyond that count.
    doc.RemoveListRow(TestKey(), TSideList::Models, 1);
    EXPECT_EQ(doc.FirstLevelModels(), 1u);
    doc.RemoveListRow(TestKey(), TSideList::Models, 1);  // a later level's row
    EXPECT_EQ(doc.FirstLevelModels(), 1u);
    // Inserting exactly at the boundary extends the first level: row 1 with a count of 1 makes it
    // 2.
    doc.InsertListRow(TestKey(), TSideList::Models, 1, "progs/new.mdl");
    EXPECT_EQ(doc.FirstLevelModels(), 2u);
    EXPECT_TRUE(doc.ListsEdited());
}

TEST(Lookups, ExactFirstMatch) {
    TDemoDocument doc;
    doc.LoadSounds(TestKey()) = {"misc/talk.wav", "a.wav", "a.wav"};
    doc.LoadModels(TestKey()) = {"maps/e1m1.bsp", "progs/player.mdl"};
    auto& ents = doc.LoadEntities(TestKey());
    ents.resize(3);
    ents[1].Text = "player";
    ents[2].Text = "player";
    // Sound indexes are one above the list row, so the first sound is 1, while models and entities
    // below use the row itself. Duplicates give the first match, and case matters.
    EXPECT_EQ(IndexOfSound(doc, "misc/talk.wav"), 1);
    EXPECT_EQ(IndexOfSound(doc, "a.wav"), 2);
    EXPECT_EQ(IndexOfSound(doc, "MISC/TALK.WAV"), -1);
    EXPECT_EQ(IndexOfModel(doc, "maps/e1m1.bsp"), 0);
    EXPECT_EQ(IndexOfModel(doc, "Maps/e1m1.bsp"), -1);
    EXPECT_EQ(IndexOfEntity(doc, "player"), 1);
    EXPECT_EQ(IndexOfEntity(doc, ""), 0);
    EXPECT_EQ(IndexOfEntity(doc, "x"), -1);
}

TEST(Information, EmptyDocument) {
    TDemoDocument doc;
    auto lines = InfoLines(doc);
    EXPECT_EQ(lines[0], "Number of blocks: 0");
    EXPECT_EQ(lines[1], "Number of messages: 0");
    EXPECT_EQ(lines[2], "Map: ");
    EXPECT_EQ(lines[3], "Length (est): 0");
    EXPECT_EQ(lines[4], "Models: 0");
    EXPECT_EQ(lines[5], "Sounds: 0");
    EXPECT_EQ(lines[6], "Entities: 0");
    doc.SetLastTime(TestKey(), 61.3f);
    // The time is a float: 61.3f widened to double shows as 61.2999992370605 at 15 significant
    // digits.
    EXPECT_EQ(InfoLines(doc)[3], "Length (est): 61.2999992370605");
}

// Only the edit steps and the reader change a document: its changing
// operations ask for a key nobody else can make, and a block reached
// without one cannot be changed.
namespace {
// The document type is a template parameter because an ill-formed call then makes the requirement
// false; with the type written out it would be a compile error.
template <class D>
concept KeylessChange = requires(D& d, const TMsg& m) {
    d.InsertBlocks(size_t(0), std::vector<TBlockRow>{});
    d.InsertMsgAt(size_t(0), size_t(0), m);
    d.RemoveListRow(TSideList::Models, size_t(0));
}
|| requires(D& d) { d.ClearBlocks(); }
|| requires(D& d) { d.TakeBlocks(); }
|| requires(D& d) { d.Clear(); };
// The counterpart that keeps the check above meaningful: if a method were renamed, its keyless
// form would also fail to compile, but so would this one, and the assertion would catch it.
template <class D>
concept KeyedChange = requires(D& d, const TDocKey& k, const TMsg& m) {
    d.InsertBlocks(k, size_t(0), std::vector<TBlockRow>{});
    d.InsertMsgAt(k, size_t(0), size_t(0), m);
    d.RemoveListRow(k, TSideList::Models, size_t(0));
    d.ClearBlocks(k);
    d.TakeBlocks(k);
    d.Clear(k);
};
// Tries a plain member, a setter without the key and writing through a getter's result. A MapName
// returning std::string by value would trip it too, since assigning to a temporary string
// compiles.
template <class D>
concept KeylessValueChange = requires(D& d) {
    d.CDTrack = 1;
}
|| requires(D& d) { d.CDTrack() = 1; }
|| requires(D& d) { d.SetCDTrack(1); }
|| requires(D& d) { d.MapName() = "x"; }
|| requires(D& d) { d.Protocols().clear(); }
|| requires(D& d) { d.SetLastTime(1.f); };
template <class D>
concept KeyedValueChange = requires(D& d, const TDocKey& k) {
    d.SetCDTrack(k, 1);
    d.SetViewEntity(k, 1);
    d.SetMapName(k, "x");
    d.SetLevelName(k, "x");
    d.SetLastTime(k, 1.f);
    d.SetProtocols(k, std::vector<TProtocol>{});
    d.SetLevels(k, 1);
    d.SetListsEdited(k, true);
};
template <class D>
concept KeylessNotice = requires(D& d, const TChange& c) {
    d.Notify(c);
}
|| requires(D& d) { d.NotifyReset(); }
|| requires(D& d) { d.BlocksChanged(size_t(0)); };
template <class D>
concept KeylessBlockChange = requires(D& d, const TMsg& m) {
    d.Block(size_t(0)).InsertMsg(m);
};
// MakeRow changes a block through the same expression on its own TBlockRow; here it must be
// refused. A const row alone would not ensure that, as const on an ordinary pointer does not reach
// what it points to.
template <class D>
concept RowBlockChange = requires(D& d, const TMsg& m) {
    d.Row(size_t(0)).Block->InsertMsg(m);
};
}  // namespace
static_assert(!std::is_default_constructible_v<TDocKey>);
static_assert(!KeylessChange<TDemoDocument> && KeyedChange<TDemoDocument>);
static_assert(!KeylessBlockChange<TDemoDocument> && !RowBlockChange<TDemoDocument>);
static_assert(!KeylessValueChange<TDemoDocument> && KeyedValueChange<TDemoDocument>);
static_assert(!KeylessNotice<TDemoDocument>);
// An edit action has the key only as it is lent for its Undo or Redo: it
// can neither make one nor keep a copy.
static_assert(!std::is_copy_constructible_v<TDocKey> && !std::is_move_constructible_v<TDocKey> &&
              !std::is_copy_assignable_v<TDocKey>);
// Comparing the member pointer type pins the whole signature, including that the key arrives by
// const reference.
static_assert(std::is_abstract_v<TEditAction> &&
              std::is_same_v<decltype(&TEditAction::Undo), void (TEditAction::*)(TDemoDocument&, const TDocKey&)>);

// Each value set is announced once, and only when it changed.
TEST(Document, ValueChangesAreAnnounced) {
    TDemoDocument doc;
    std::vector<TChangeKind> kinds;
    TSubscription s = doc.Subscribe([&](const TChange& c) { kinds.push_back(c.Kind); });
    // Bound by reference, since the key cannot be copied.
    const TDocKey& k = TestKey();
    // Order matters for the final values: SetProtocols comes before AddProtocol, giving 15 and
    // 666. Each value must also differ from what the document holds by then, or its first call
    // would send no notice.
    const std::function<void()> sets[] = {
        [&] { doc.SetCDTrack(k, 3); },
        [&] { doc.SetViewEntity(k, 2); },
        [&] { doc.SetMapName(k, "maps/e1m1.bsp"); },
        [&] { doc.SetLevelName(k, "the Slipgate Complex"); },
        [&] { doc.SetLastTime(k, 12.5f); },
        [&] { doc.SetProtocols(k, {TProtocol{15}}); },
        [&] { doc.AddProtocol(k, TProtocol{666}); },
        [&] { doc.SetLevels(k, 2); },
        [&] { doc.SetFirstLevelRows(k, 4, 5); },
        [&] { doc.SetListsEdited(k, true); },
    };
    for (const auto& set : sets) {
        kinds.clear();
        set();
        EXPECT_EQ(kinds, std::vector<TChangeKind>{TChangeKind::Values});
        set();  // the same value again
        // The list was not cleared between the two calls, so a size of 1 means the repeat was
        // silent.
        EXPECT_EQ(kinds.size(), 1u);
    }
    EXPECT_EQ(doc.CDTrack(), 3);
    EXPECT_EQ(doc.ViewEntity(), 2);
    EXPECT_EQ(doc.MapName(), "maps/e1m1.bsp");
    EXPECT_EQ(doc.LevelName(), "the Slipgate Complex");
    EXPECT_EQ(doc.LastTime(), 12.5f);
    EXPECT_EQ(doc.Protocols(), (std::vector<TProtocol>{TProtocol{15}, TProtocol{666}}));
    EXPECT_EQ(doc.Levels(), 2);
    EXPECT_EQ(doc.FirstLevelModels(), 4u);
    EXPECT_EQ(doc.FirstLevelSounds(), 5u);
    EXPECT_TRUE(doc.ListsEdited());
    // -0 is another time than 0 (it is written as it is).
    kinds.clear();
    // One notice for 12.5 to 0 and one for 0 to -0. Comparing with == would miss the second,
    // because it treats both zeros as equal.
    doc.SetLastTime(k, 0.f);
    doc.SetLastTime(k, -0.f);
    EXPECT_EQ(kinds.size(), 2u);
}
