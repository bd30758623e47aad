// The timeline: times and marks read from the blocks' bytes, kept in step
// with every change notice, folded into pixel columns, and printed by
// brovanta-cli.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include "clipboard/copybuffer.h"
#include "document/history.h"
#include "support/docbytes.h"
#include "support/testkey.h"
#include "testhost.h"
#include "timeline/timeline.h"
#include "timeline_demo.h"
#include "tools/effects.h"

namespace td = timeline_demo;

namespace {

// The index of block b's time message, or -1.
int TimeMsg(const TDemoDocument& doc, int b) {
    const TMessageBlock& block = doc.Block(size_t(b));
    // The first match counts. Callers cast the result to size_t, so they must pass a block that
    // has a time message; for kNoTime the -1 would turn into a huge index.
    for (size_t i = 0; i < block.MsgCount(); ++i)
        if (block.MsgType(i) == mcTime) return int(i);
    return -1;
}

// Flattens an entry to one line, so that a single comparison covers all its fields and a failure
// prints both sides in words. Times are rounded to four decimals, so a smaller difference goes
// unnoticed here.
std::string Describe(const TTimelineEntry& e) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d %.4f %.4f ", int(e.HasTime), double(e.FirstTime), double(e.Time));
    return buf + MarkWords(e.Marks) + " [" + e.Text + "]";
}

// Every entry of a followed timeline as a fresh read gives it.
void ExpectAsBuilt(const TTimeline& followed, const TDemoDocument& doc, const std::string& when) {
    TTimeline built;
    built.Build(doc);
    // The sizes must agree first, since the loop indexes both timelines by the fresh one's size. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(followed.Size(), built.Size()) << when;
    for (size_t i = 0; i < built.Size(); ++i)
        ASSERT_EQ(Describe(followed[i]), Describe(built[i])) << when << ", block " << i;
}

// A loaded document with a timeline that follows it. Members are destroyed in reverse order, so
// sub goes first, while the timeline and the document its callback uses still exist. The callback
// holds this, so an instance must stay where it was built.
struct TFollowed {
    TDemoDocument doc;
    TUndoHistory history;
    TTimeline timeline;
    TSubscription sub;
    TFollowed() {
        LoadBytes(doc, td::Make());
        // Built before subscribing, so the timeline starts from one full read of the loaded
        // document and later notices are applied on top of it. The read counts in the tests below
        // start from these 60 blocks.
        timeline.Build(doc);
        sub = doc.Subscribe([this](const TChange& c) { timeline.Follow(doc, c); });
    }
};

}  // namespace

TEST(Timeline, MarksOfAGeneratedDemo) {
    TDemoDocument doc;
    LoadBytes(doc, td::Make());
    ASSERT_EQ(doc.BlockCount(), size_t(td::kBlocks));
    TTimeline t;
    t.Build(doc);
    ASSERT_EQ(t.Size(), size_t(td::kBlocks));
    // Blocks not listed here must have no mark at all. The second level's first block has two,
    // because its time also falls, from 7.9 in block 49 to 0.5. Block 46 is unmarked although
    // block 45 has no time: the step from 7.4 to 7.6 is measured across the gap.
    const std::map<int, uint16_t> marked = {
        {0, tmLevel},
        {td::kPrint, tmPrint},
        {td::kCenterPrint, tmCenterPrint},
        {td::kFrag, tmFrag},
        {td::kPause, tmPause},
        {td::kResume, tmPause},
        {td::kBackward, tmBackward},
        {td::kJump, tmJump},
        {td::kLevel, tmLevel | tmBackward},
    };
    for (int i = 0; i < td::kBlocks; ++i) {
        const auto it = marked.find(i);
        EXPECT_EQ(MarkWords(t[size_t(i)].Marks), MarkWords(it == marked.end() ? 0 : it->second)) << "block " << i;
    }
    // The two print messages are joined without a separator and the closing newline is dropped.
    EXPECT_EQ(t[td::kPrint].Text, "You got the Nailgun");
    EXPECT_EQ(t[td::kCenterPrint].Text, "You found a secret area!");
    // Exact equality is fine: the demo was written from the same TimeOf value, and a float
    // survives its four bytes unchanged.
    EXPECT_EQ(t[td::kJump].Time, td::TimeOf(td::kJump));
    // A block without a time message shows the time before it and starts no step.
    EXPECT_FALSE(t[td::kNoTime].HasTime);
    // No block of the demo has the time -1, so the check below fails if TimeAt leaves the variable
    // untouched.
    float carried = -1;
    ASSERT_TRUE(t.TimeAt(td::kNoTime, carried));
    EXPECT_EQ(carried, td::TimeOf(td::kNoTime - 1));
    EXPECT_EQ(t.BlocksRead(), size_t(td::kBlocks));
}

TEST(Timeline, StepsInsideOneBlockAndBeforeTheFirstTime) {
    // Two time messages in one block that run backwards, a print in front of
    // every time, and a block whose time message holds no number.
    TDemoBuilder b("-1");
    b.Block({msgs::Print("first")});
    // The step back from 3.0 to 2.0 lies inside this block, so comparing only the last times of
    // neighbouring blocks would miss it. The entry keeps both ends, as FirstTime and Time.
    b.Block({msgs::Time(3.0f), msgs::Time(2.0f)});
    b.Block({msgs::Time(2.1f), msgs::CenterPrint("a\nb"), msgs::Print("c")});
    TByteVec nan = msgs::Time(0);
    // Byte 0 is the message type; the next four are the float, low byte first. They become
    // 0x7fc00000, a NaN, which must count as no time at all.
    nan[1] = 0;
    nan[2] = 0;
    nan[3] = 0xc0;
    nan[4] = 0x7f;
    b.Block({nan});
    b.Block({msgs::Time(2.2f)});
    TDemoDocument doc;
    LoadBytes(doc, b.Bytes());
    ASSERT_EQ(doc.BlockCount(), 5u);
    TTimeline t;
    t.Build(doc);
    float time = 0;
    EXPECT_FALSE(t.TimeAt(0, time));
    EXPECT_EQ(MarkWords(t[0].Marks), "print");
    EXPECT_EQ(MarkWords(t[1].Marks), "backward");
    EXPECT_EQ(t[1].FirstTime, 3.0f);
    EXPECT_EQ(t[1].Time, 2.0f);
    EXPECT_EQ(MarkWords(t[2].Marks), "print centerprint");
    // The newline inside the centerprint is dropped, and the texts of the two kinds of message are
    // parted by a bar.
    EXPECT_EQ(t[2].Text, "ab | c");
    EXPECT_FALSE(t[3].HasTime);
    // The step is measured from 2.1, the last real time, and not from the NaN block between, so
    // 2.2 gets no mark.
    EXPECT_EQ(MarkWords(t[4].Marks), "");
}

// What the reader noted of a block gives the entry that reading its bytes
// gives, in every protocol; a changed block is read again.
TEST(Timeline, NotesOfTheLoadGiveWhatTheBytesGive) {
    std::vector<std::pair<std::string, TByteVec>> demos = {{"generated", td::Make()}};
    for (const char* name : {"e1m4.dem", "p666-swampy.dem", "p999-e2m5.dem", "p999-lqdm3-flags130.dem"}) {
        const auto path = std::filesystem::path(BRV_DEMO_DIR) / name;
        // Demos that are not there are left out, and the generated one keeps the test meaningful
        // without them.
        if (std::filesystem::exists(path)) demos.push_back({name, ReadAll(path)});
    }
    for (const auto& [name, bytes] : demos) {
        TDemoDocument doc;
        LoadBytes(doc, bytes);
        ASSERT_GT(doc.BlockCount(), 0u) << name;
        size_t noted = 0;
        for (size_t i = 0; i < doc.BlockCount(); ++i) {
            const TMessageBlock& block = doc.Block(i);
            // Counted because a block without notes would still give the right entry from its
            // bytes, and the comparison below would then prove nothing about notes.
            noted += block.Notes() ? 1u : 0u;
            ASSERT_EQ(Describe(TimelineEntryOf(block)), Describe(ReadTimelineEntry(block))) << name << ", block " << i;
        }
        EXPECT_EQ(noted, doc.BlockCount()) << name;
    }
    TDemoDocument doc;
    LoadBytes(doc, td::Make());
    // A clone, so that the edit can be checked against the untouched original. It brings its notes
    // along, as the next line demands; otherwise their loss further down would show nothing.
    const auto copy = doc.Block(td::kJump).Clone();
    ASSERT_NE(copy->Notes(), nullptr);
    const int k = TimeMsg(doc, td::kJump);
    ASSERT_GE(k, 0);
    const float later = 99.5f;
    const TByteVec msg = msgs::Time(later);
    // Overwrites the old message in place, which works because a time message has the same length
    // whatever its value.
    std::memcpy(copy->MutableData(size_t(k)), msg.data(), msg.size());
    // Writing through MutableData has to discard the notes, or the entry would go on showing the
    // old time of 7.0 instead of 99.5.
    EXPECT_EQ(copy->Notes(), nullptr);
    EXPECT_EQ(TimelineEntryOf(*copy).Time, later);
    EXPECT_EQ(TimelineEntryOf(doc.Block(td::kJump)).Time, td::TimeOf(td::kJump));
}

TEST(Timeline, FollowsEveryChangeAsAFreshReadGivesIt) {
    struct TCase {
        const char* name;
        std::function<void(TDemoDocument&, TUndoHistory&)> change;
        // The value size_t(-1) means that the count is not checked for this case.
        size_t read;  // blocks read to follow it
    };
    const TCase cases[] = {
        {"the blocks around the backward step deleted",
         [](TDemoDocument& doc, TUndoHistory& h) {
             // Blocks 29 to 31 go, so block 28 at 2.8 now meets the old block 32 at 1.2. The
             // backward mark has to move there from the entries already held, without reading any
             // block.
             doc.SelectOnly(td::kBackward - 1);
             doc.SelectRange(td::kBackward - 1, td::kBackward + 1, true);
             ASSERT_TRUE(DeleteBlocks(doc, h));
         },
         0},
        {"the leap's time rewritten: the leap moves to the next block",
         [](TDemoDocument& doc, TUndoHistory& h) {
             // Block 40 now follows 1.9 with 2.0 and loses its mark, while block 41 at 7.1 gains
             // it. Only the rewritten block may be read, though its neighbour's marks change too.
             TEditStep step(doc, h, "fix");
             const TByteVec t = msgs::Time(2.0f);
             step.SetMsg(td::kJump, size_t(TimeMsg(doc, td::kJump)), t, "time 2");
             step.Commit();
         },
         1},
        {"a time message removed: the backward step moves on",
         [](TDemoDocument& doc, TUndoHistory& h) {
             // Block 30 now carries 2.9 from the block before, so the fall shows at block 31,
             // whose time is 1.1.
             TEditStep step(doc, h, "remove");
             step.RemoveMsg(td::kBackward, size_t(TimeMsg(doc, td::kBackward)));
             step.Commit();
         },
         1},
        {"a time message given to the block without one",
         [](TDemoDocument& doc, TUndoHistory& h) {
             // Two steps arise from one message: up from 7.4 to 100 at this block, and down to 7.6
             // at the next.
             TEditStep step(doc, h, "insert");
             TMsg m;
             m.MsgType = mcTime;
             m.Data = msgs::Time(100.0f);
             step.InsertMsg(td::kNoTime, 0, m);
             step.Commit();
         },
         1},
        {"blocks of the second level pasted into the first",
         [](TDemoDocument& doc, TUndoHistory& h) {
             // The rows are copied before the insertion, which moves the second level three blocks
             // down. In their new place they follow 0.4 with 0.5, so the first keeps its level
             // mark but no longer runs backwards, and the old block 5 now comes after 0.7.
             std::vector<TBlockRow> rows;
             for (int i = td::kLevel; i < td::kLevel + 3; ++i) rows.push_back(CopyRow(doc.Row(size_t(i))));
             TEditStep step(doc, h, "paste");
             step.InsertBlocks(5, std::move(rows));
             step.Commit();
         },
         3},
        {"every time message removed, last block first",
         [](TDemoDocument& doc, TUndoHistory& h) {
             TEditStep step(doc, h, "remove all");
             // Both loops count down, so a removal never shifts the index of a message still to be
             // visited.
             for (size_t b = doc.BlockCount(); b-- > 0;)
                 for (size_t m = doc.Block(b).MsgCount(); m-- > 0;)
                     if (doc.Block(b).MsgType(m) == mcTime) step.RemoveMsg(b, m);
             step.Commit();
         },
         size_t(-1)},
        {"every time message removed, first block first",
         [](TDemoDocument& doc, TUndoHistory& h) {
             TDemoDocument& d = doc;
             doc.SelectRange(0, int(d.BlockCount()) - 1, true);
             ASSERT_GT(RemoveMsgs(doc, h, mcTime, -1), 0u);
         },
         size_t(-1)},
        {"view angles changed (the whole block announced)",
         [](TDemoDocument& doc, TUndoHistory& h) {
             TEditStep step(doc, h, "angles");
             step.SetViewAngles(7, {1, 2, 3});
             step.Commit();
         },
         1},
    };
    for (const TCase& c : cases) {
        // A new document for each case, since the block numbers in the changes hold only for the
        // demo as it was made.
        TFollowed f;
        const size_t before = f.timeline.BlocksRead();
        c.change(f.doc, f.history);
        ExpectAsBuilt(f.timeline, f.doc, c.name);
        // The count is taken before undo and redo, which may read blocks of their own.
        if (c.read != size_t(-1)) {
            EXPECT_EQ(f.timeline.BlocksRead() - before, c.read) << c.name;
        }
        // Undo and redo change the document as well, so the timeline must match a fresh read after
        // each of them.
        ASSERT_TRUE(f.history.Undo(f.doc)) << c.name;
        ExpectAsBuilt(f.timeline, f.doc, std::string(c.name) + ", undone");
        ASSERT_TRUE(f.history.Redo(f.doc)) << c.name;
        ExpectAsBuilt(f.timeline, f.doc, std::string(c.name) + ", redone");
    }
}

TEST(Timeline, FollowsAClearedDocumentAndIgnoresTheSelection) {
    TFollowed f;
    f.doc.SelectRange(3, 9, true);
    // A change of selection touches no block, so the count stays at the 60 of the first build.
    EXPECT_EQ(f.timeline.BlocksRead(), size_t(td::kBlocks));
    f.doc.Clear(TestKey());
    EXPECT_EQ(f.timeline.Size(), 0u);
    // Even without blocks the fold has the requested number of columns; only HasTime tells that
    // there is nothing to draw.
    EXPECT_TRUE(FoldTimeline(f.timeline, 100).Columns.size() == 100);
    EXPECT_FALSE(FoldTimeline(f.timeline, 100).HasTime);
}

TEST(Timeline, ColumnsKeepEveryBlocksLowestAndHighestTime) {
    TDemoDocument doc;
    LoadBytes(doc, td::Make());
    TTimeline t;
    t.Build(doc);
    // Widths below, at and above the 60 blocks, so that both directions are covered: several
    // blocks in one column, and one block spread over several columns.
    for (int columns : {1, 7, 59, 60, 61, 150, 1600}) {
        const TTimelineColumns fold = FoldTimeline(t, columns);
        ASSERT_EQ(fold.Columns.size(), size_t(columns));
        // The demo folded without a timeline gives the same columns.
        const TTimelineColumns direct = FoldDemo(doc, columns);
        ASSERT_EQ(direct.Columns.size(), fold.Columns.size());
        EXPECT_EQ(std::make_tuple(direct.HasTime, direct.Min, direct.Max),
                  std::make_tuple(fold.HasTime, fold.Min, fold.Max));
        for (size_t c = 0; c < fold.Columns.size(); ++c) {
            const TTimelineColumn &a = direct.Columns[c], &b = fold.Columns[c];
            EXPECT_EQ(std::make_tuple(a.First, a.Last, a.HasTime, a.Min, a.Max, a.In, a.Out, a.Marks),
                      std::make_tuple(b.First, b.Last, b.HasTime, b.Min, b.Max, b.In, b.Out, b.Marks))
                << columns << " columns, column " << c;
        }
        const TColumnMap map{td::kBlocks, columns};
        int next = 0;  // no column empty, the blocks in order, none left out
        for (int c = 0; c < columns; ++c) {
            const TTimelineColumn& col = fold.Columns[size_t(c)];
            ASSERT_GE(col.First, 0);
            ASSERT_LE(col.First, col.Last);
            // When folding, each column starts right after the last block of the one before.
            // Otherwise a column may also repeat the previous block, which is next - 1.
            if (map.Folds()) ASSERT_EQ(col.First, next) << columns << " columns, column " << c;
            else ASSERT_TRUE(col.First == next || col.First == next - 1) << columns << " columns, column " << c;
            float lo = 1e9f, hi = -1e9f;
            uint16_t marks = 0;
            for (int b = col.First; b <= col.Last; ++b) {
                float time = 0;
                ASSERT_TRUE(t.TimeAt(size_t(b), time));
                // The lowest time also takes in a block's first time, which may lie apart from its
                // last one. A block without a time counts with the one carried to it, such as 7.4
                // for block 45.
                lo = std::min({lo, time, t[size_t(b)].HasTime ? t[size_t(b)].FirstTime : time});
                hi = std::max(hi, time);
                marks |= t[size_t(b)].Marks;
                // The map from blocks to columns must agree with the fold: a block found in column
                // c has c between its first and last column.
                EXPECT_LE(map.FirstColumn(b), c);
                EXPECT_GE(map.LastColumn(b), c);
            }
            EXPECT_EQ(col.Min, lo);
            EXPECT_EQ(col.Max, hi);
            EXPECT_EQ(col.Marks, marks);
            next = col.Last + 1;
        }
        EXPECT_EQ(next, td::kBlocks);
        EXPECT_EQ(map.FirstColumn(0), 0);
        EXPECT_EQ(map.LastColumn(td::kBlocks - 1), columns - 1);
        EXPECT_EQ(fold.Min, 0.0f);
        // The highest time is 7.9, at the end of the first level, and not the last block's 1.4.
        EXPECT_EQ(fold.Max, td::TimeOf(td::kLevel - 1));
    }
    // One column: the backward step and the leap are inside it, its ends are
    // the first and last block's times.
    const TTimelineColumn one = FoldTimeline(t, 1).Columns[0];
    EXPECT_EQ(one.In, 0.0f);
    EXPECT_EQ(one.Out, td::TimeOf(td::kBlocks - 1));
    // Masked, because the column also gathers print, pause and other marks; every warning bit has
    // to be set.
    EXPECT_EQ(one.Marks & kTimeWarnings, kTimeWarnings);
}

TEST(Timeline, NiceSteps) {
    struct TCase {
        double span;
        int ticks;
        double min;
        double step;
    };
    // Steps are 1, 2 or 5 times a power of ten, rounded up: 100 over 4 ticks is 25 and gives 50,
    // 32500 over 3 is about 10833 and gives 20000. The minimum wins over a smaller step, as for 7
    // over 20, and also serves a span of zero. Zero ticks must not divide by zero.
    const TCase cases[] = {
        {100, 10, 0, 10}, {100, 4, 0, 50}, {32500, 8, 1, 5000}, {32500, 3, 1, 20000}, {7, 20, 1, 1},
        {0.9, 4, 0, 0.5}, {3.3, 1, 0, 5},  {0, 5, 1, 1},        {1e-9, 0, 0, 1e-9},
    };
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(NiceStep(c.span, c.ticks, c.min), c.step) << c.span << " over " << c.ticks;
}

// Through a POSIX shell; on Windows scripts/windows.sh compares the tool with
// the Linux build.
#ifndef _WIN32
TEST(Timeline, CliPrintsTheTable) {
    namespace fs = std::filesystem;
    const fs::path demo = fs::temp_directory_path() / ("brv-timeline-" + std::to_string(getpid()) + ".dem");
    SaveBytes(demo.string(), td::Make());
    // Standard error is thrown away, so that only the table itself is compared.
    const std::string cmd = std::string("\"") + BRV_CLI + "\" timeline \"" + demo.string() + "\" 2>/dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    // Closed only after reading to the end, so the tool can't block on a full pipe; pclose waits
    // for it and returns its status.
    const int st = pclose(p);
    fs::remove(demo);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    // Searching backwards from position 0 makes this a test of the beginning. A row without text
    // ends after its marks, but keeps the tab before an empty marks column.
    EXPECT_EQ(out.rfind("block\ttime\tmarks\ttext\n0\t0.000\tlevel\n1\t0.100\t\n", 0), 0u) << out.substr(0, 120);
    EXPECT_NE(out.find("\n10\t1.000\tprint\tYou got the Nailgun\n"), std::string::npos);
    EXPECT_NE(out.find("\n30\t1.000\tbackward\n"), std::string::npos);
    EXPECT_NE(out.find("\n40\t7.000\tjump\n"), std::string::npos);
    // Block 45 has no time message and prints the time carried from block 44.
    EXPECT_NE(out.find("\n45\t7.400\t\n"), std::string::npos);
    EXPECT_NE(out.find("\n50\t0.500\tlevel backward\n"), std::string::npos);
    // One line for each block plus the heading, so no text may bring a newline of its own into the
    // table.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), td::kBlocks + 1);
}
#endif
