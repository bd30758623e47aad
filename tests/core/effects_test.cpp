/*
 * Runs the editing effects (time fixing, slow and fast motion, fades, camera changes and message
 * removal) on small built demos and on real ones when these are present. Nearly every test takes
 * the same path: bytes are loaded into a TDemoDocument, blocks are selected, the effect runs with
 * a TUndoHistory and often a TScriptHost that records what the user would be told, and then bytes,
 * captions and messages are compared. Many go on to undo the step and expect the old bytes back.
 * Looking at a block's messages expands it, so checks on unexpanded blocks must come before
 * anything that shows them. The decimal separator is shared by the whole process and has to be a
 * point again when a test ends.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include "document/demobuilder.h"
#include "document/history.h"
#include "document/measure.h"
#include "document/numtext.h"
#include "document/reader.h"
#include "document/writer.h"
#include "support/docbytes.h"
#include "testhost.h"
#include "tools/effects.h"

namespace {

// A level with the player (entity 1) and a monster (entity 2), then one
// block per time value; a value below 0 makes a block without a time
// message (a nop instead).
TByteVec TimedDemo(const std::vector<float>& times) {
    // The level takes block 0, so times[k] ends up in block k + 1; the tests add that 1 wherever
    // they turn an index into a block number.
    TDemoBuilder b("-1");
    // Coordinates are given in eighths of a unit: the 800 of entity 2 puts it at 100 units along
    // x.
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl", "progs/ogre.mdl"}, {"a.wav"}),
             msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SpawnBaseline(2, 3, {800, 0, 0}), msgs::SetView(1)});
    // The trailing nop gives each of these blocks exactly two messages, with or without a time.
    // Tests rely on that count, for example when they expect 2 for an untouched block and 4 after
    // two appended commands.
    for (float t : times) b.Block({t < 0 ? msgs::Nop() : msgs::Time(t), msgs::Nop()});
    return b.Bytes();
}

// Copies the bytes out of the document, so a snapshot taken before an effect stays as it was while
// the blocks are edited. Comparing two snapshots covers both the content and the number of blocks.
std::vector<TByteVec> Snapshot(const TDemoDocument& doc) {
    std::vector<TByteVec> out;
    for (size_t b = 0; b < doc.BlockCount(); ++b) {
        const auto bytes = doc.Block(b).Bytes();
        out.emplace_back(bytes.begin(), bytes.end());
    }
    return out;
}

// Every message of every block as the windows show it: its caption, file
// offset, entity and bytes (every block expands).
std::vector<std::string> Shown(const TDemoDocument& doc) {
    std::vector<std::string> out;
    for (size_t b = 0; b < doc.BlockCount(); ++b)
        for (size_t i = 0; i < doc.Block(b).MsgCount(); ++i) {
            // Reading the message is what expands the block. Call Shown only after the checks on
            // Expanded() and Notes(), or they would see the state this function made.
            const TMsg m = doc.Block(b).GetMsg(i);
            out.push_back(m.Caption + "|" + std::to_string(m.FileOffset) + "|" + std::to_string(m.Entity) + "|" +
                          std::string(m.Data.begin(), m.Data.end()));
        }
    return out;
}

// Only asks for the flag and reads no message, so counting does not itself expand a block as Shown
// does.
size_t ExpandedBlocks(const TDemoDocument& doc) {
    size_t n = 0;
    for (size_t b = 0; b < doc.BlockCount(); ++b) n += doc.Block(b).Expanded() ? 1u : 0u;
    return n;
}

// Sets the process-wide decimal separator to a comma for the length of a scope. The destructor
// puts back a point, not whatever was set before, so nesting two of these would end the comma
// early; the destructor also runs when an assertion leaves the test.
struct DecimalComma {
    DecimalComma() { SetDecimalSeparator(','); }
    ~DecimalComma() { SetDecimalSeparator('.'); }
};

}  // namespace

TEST(Effects, ConsoleNumbersUseAPointAndNoExponent) {
    // The comma stays in force for the whole test, so a console number that followed the user's
    // locale would fail on the first row.
    DecimalComma comma;
    // The values marked f are floats widened to double, so their text shows the float's own
    // rounding to 15 significant digits: 0.05f reads 0.0500000007450581 and not 0.05. The plain
    // doubles such as 1e-5 have no such tail.
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0.05f, "0.0500000007450581"},
        {0.1f, "0.100000001490116"},
        {0.2f, "0.200000002980232"},
        {1e-5, "0.00001"},
        {0.000012345f, "0.0000123449999591685"},
        {2, "2"},
        {123456.5, "123456.5"},
        {1e20, "100000000000000000000"},
        {-0.5, "-0.5"},
        {0, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(ConsoleReal(c.v), c.text) << c.v;
    // the general text would have said 0,0500000007450581 and 1E-5
    EXPECT_EQ(FormatReal(1e-5), "1E-5");
}

TEST(Effects, StuffTextMessage) {
    const TMsg m = StuffTextMsg("host_framerate 0\n");
    EXPECT_EQ(m.MsgType, mcStuffText);
    // One code byte, 17 characters including the line feed, and the closing zero: 1 + 17 + 1 = 19.
    // The fade and slow motion tests use the same rule, text length plus 2, for how much a block
    // grows.
    EXPECT_EQ(m.MsgLen(), 19);
    EXPECT_EQ(m.Data.front(), 9);
    EXPECT_EQ(m.Data.back(), 0);
    EXPECT_EQ(m.Caption, "stufftext host_framerate 0\n");
}

// ---- Fix time

TEST(FixTime, MethodsGiveTheFiguresOfTheirDefinition) {
    const float lan = 0.05f;
    // The before and after lists hold one time per block from block 1 on, and selected holds
    // indexes into those lists. In the linearize row the running sum takes the size of each step:
    // 5 to 5.1 gives 0.1, the drop from 5.1 to 0.2 adds 4.9 and gives 5.0, and 0.2 to 0.3 adds 0.1
    // and gives 5.1.
    const struct {
        const char* name;
        TTimeMethod method;
        float step;
        std::vector<float> before;
        std::vector<int> selected;
        std::vector<float> after;
    } cases[] = {
        {"standardize LAN", TTimeMethod::Standardize, lan, {7, 3, 9}, {}, {0, lan, lan + lan}},
        {"linearize", TTimeMethod::Linearize, 0.1f, {5, 5.1f, 0.2f, 0.3f}, {}, {0, 0.1f, 5.0f, 5.1f}},
        // a zero makes the next message start its difference from itself
        {"linearize after 0", TTimeMethod::Linearize, 0.1f, {0, 2, 3}, {}, {0, 0, 1}},
        // the selected blocks 1 and 2 move to their predecessor + 0.5; the
        // next unselected block keeps its old time
        {"selected", TTimeMethod::SelectedBlocks, 0.5f, {1, 2, 3, 4, 5}, {1, 2}, {1, 1.5f, 2, 4, 5}},
        // the demo's first time message, selected, moves up by the base
        {"selected first", TTimeMethod::SelectedBlocks, 0.5f, {1, 2, 3}, {0, 1}, {1.5f, 2, 3}},
        // fewer than two selected rows: nothing counts as selected
        {"one selected", TTimeMethod::SelectedBlocks, 0.5f, {1, 2, 3}, {1}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDemoDocument doc;
        LoadBytes(doc, TimedDemo(c.before));
        // Shifts by one because block 0 is the level: the indexes {1, 2} select blocks 2 and 3.
        for (int r : c.selected) doc.Select(r + 1, true);
        TUndoHistory history;
        TScriptHost host;
        FixTime(doc, history, host, c.method, c.step);
        for (size_t k = 0; k < c.after.size(); ++k) {
            // The tolerance covers the rounding of sums made in float; near 5 two neighbouring
            // floats are about 5e-7 apart.
            EXPECT_NEAR(TimeOf(doc, k + 1), c.after[k], 2e-6) << k;
            // The time message, the block's own Time and the caption must agree after the edit. A
            // change that wrote the message but left one of the others stale would pass the check
            // above and fail here.
            EXPECT_EQ(doc.Block(k + 1).Time, TimeOf(doc, k + 1)) << k;
            EXPECT_EQ(doc.Block(k + 1).Caption(0), "time " + FormatReal(TimeOf(doc, k + 1))) << k;
        }
        EXPECT_EQ(host.Messages, std::vector<std::string>{kFixedTimeText});
        // Holds for each row, also for the one with a single selected block, where the times come
        // out as they went in: the run still counts as a change.
        EXPECT_TRUE(doc.Modified());
        EXPECT_TRUE(doc.SizesConsistent());
    }
}

TEST(FixTime, StandardizeSumsInFloat32AndIsOneUndoStep) {
    TDemoDocument doc;
    // Block 2 has no time message. The step counts time messages and not blocks, so block 3 gets
    // one step and block 4 two, although they are the third and fourth blocks after the level.
    LoadBytes(doc, TimedDemo({7, -1, 3, 9}));
    // one block looked at before the fix, the others not
    EXPECT_EQ(doc.Block(3).Caption(0), "time 3");
    const auto before = Snapshot(doc);
    TUndoHistory history;
    TScriptHost host;
    FixTime(doc, history, host, TTimeMethod::Standardize, 0.05f);
    const float lan = 0.05f;
    EXPECT_EQ(TimeOf(doc, 1), 0.0f);
    EXPECT_EQ(TimeOf(doc, 3), lan);
    // Compared exactly, not within a tolerance: the sum has to be made in float, as lan + lan is
    // here. A sum kept in double and rounded to other digits for the caption would show up in the
    // texts below.
    EXPECT_EQ(TimeOf(doc, 4), lan + lan);
    EXPECT_EQ(doc.Block(3).Caption(0), "time 0.0500000007450581");
    EXPECT_EQ(doc.Block(4).Caption(0), "time 0.100000001490116");
    EXPECT_EQ(doc.Block(4).Time, lan + lan);
    EXPECT_EQ(doc.Block(2).Time, 0.0f);  // no time message: untouched
    EXPECT_EQ(doc.LastTime(), lan + lan);
    // The total counts all blocks including the level: four time values plus block 0 make 5.
    EXPECT_EQ(host.Labels.front(), "Fixing 0 of 5");
    EXPECT_EQ(host.Shows, 1);
    EXPECT_EQ(host.Hides, 1);

    ASSERT_TRUE(history.Undo(doc));
    // Undo has to bring back the cached values as well as the bytes, both for block 3, which was
    // looked at before the fix, and for block 4, which was not; hence the captions, Time and
    // LastTime below. Modified goes back to false because the document is again as it was loaded.
    EXPECT_EQ(Snapshot(doc), before);
    EXPECT_EQ(doc.Block(3).Caption(0), "time 3");
    EXPECT_EQ(doc.Block(4).Caption(0), "time 9");
    EXPECT_EQ(doc.Block(4).Time, 9.0f);
    EXPECT_EQ(doc.LastTime(), 9.0f);
    EXPECT_FALSE(doc.Modified());
    ASSERT_TRUE(history.Redo(doc));
    EXPECT_EQ(TimeOf(doc, 4), lan + lan);
    EXPECT_FALSE(history.CanRedo());
}

TEST(FixTime, ProgressEveryFiftyBlocks) {
    TDemoDocument doc;
    LoadBytes(doc, TimedDemo(std::vector<float>(120, 1.0f)));
    TUndoHistory history;
    TScriptHost host;
    FixTime(doc, history, host, TTimeMethod::Standardize, 0.1f);
    EXPECT_EQ(host.ProgressMax, 121);
    // 120 times and the level make 121 blocks. Reports come at 0, 50 and 100, and there is no
    // closing one at 121.
    EXPECT_EQ(host.Labels, (std::vector<std::string>{"Fixing 0 of 121", "Fixing 50 of 121", "Fixing 100 of 121"}));
    EXPECT_EQ(host.Positions, (std::vector<int>{0, 50, 100}));
}

// ---- Slow and Fast Mo

TEST(ChangeMo, WritesHalfOrTwiceTheAverageFrameTime) {
    // blocks 1 to 10 selected; block 11 (F + n) holds 21.0
    std::vector<float> times(11, 20.5f);
    times[0] = 20.0f;
    times[10] = 21.0f;
    const struct {
        const char* name;
        int mode;
        bool comma;
        std::vector<float> times;
        const char* start;
    } cases[] = {
        {"slow", 0, false, times, "host_framerate 0.0500000007450581\n"},
        {"slow, comma locale", 0, true, times, "host_framerate 0.0500000007450581\n"},
        {"fast", 1, false, times, "host_framerate 0.200000002980232\n"},
        // the first selected block holds no time message: the next one's
        // time is taken, not 0
        {"first without time", 0, false,
         [] {
             // The first time now stands in block 2, but the divisor is still the 10 selected
             // blocks: (21 - 20) / 10 * 0.5 = 0.05. Dividing by the 9 blocks that are left would
             // give another text.
             std::vector<float> t(11, -1);
             t[1] = 20.0f;
             t[10] = 21.0f;
             return t;
         }(),
         "host_framerate 0.0500000007450581\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDemoDocument doc;
        LoadBytes(doc, TimedDemo(c.times));
        doc.SelectRange(1, 10, true);
        TUndoHistory history;
        TScriptHost host;
        if (c.comma) SetDecimalSeparator(',');
        // The sizes must be read before the effect runs: the growth checks and the ones after Undo
        // both compare with them.
        const int size1 = doc.Block(1).BlockSize(), size10 = doc.Block(10).BlockSize();
        EXPECT_TRUE(ChangeMo(doc, history, host, c.mode));
        // Put back before the checks and in every row, whether or not the comma was set, so that
        // neither the next row nor a later test inherits it.
        SetDecimalSeparator('.');
        EXPECT_TRUE(host.Messages.empty());
        EXPECT_EQ(LastText(doc, 1), c.start);
        EXPECT_EQ(LastText(doc, 10), "host_framerate 0\n");
        // The closing command is 17 characters long, plus the code byte and the closing zero. The
        // start command in block 1 varies in length, so its growth is worked out from the expected
        // text.
        EXPECT_EQ(doc.Block(10).BlockSize(), size10 + 19);
        EXPECT_EQ(doc.Block(1).BlockSize(), size1 + int(std::strlen(c.start)) + 2);
        EXPECT_EQ(doc.Block(1).Caption(doc.Block(1).MsgCount() - 1), std::string("stufftext ") + c.start);
        EXPECT_TRUE(doc.Modified());
        EXPECT_TRUE(doc.SizesConsistent());
        // one step takes both messages back
        history.Undo(doc);
        EXPECT_EQ(doc.Block(1).BlockSize(), size1);
        EXPECT_EQ(doc.Block(10).BlockSize(), size10);
        EXPECT_FALSE(doc.Modified());
    }
}

TEST(ChangeMo, ScatteredSelectionsAndRefusals) {
    // times 0, 0.5, 1, ... in blocks 1 to 12
    std::vector<float> times;
    // Block r holds (r - 1) * 0.5: block 3 is at 1.0 and block 6 at 2.5, the two times the first
    // case works with.
    for (int k = 0; k < 12; ++k) times.push_back(float(k) * 0.5f);
    {
        // rows 3, 4 and 8: the average uses the row at 3 + 3; the end goes to 4
        TDemoDocument doc;
        LoadBytes(doc, TimedDemo(times));
        for (int r : {3, 4, 8}) doc.Select(r, true);
        TUndoHistory history;
        TScriptHost host;
        const size_t msgs8 = doc.Block(8).MsgCount();
        // All three selected rows count for n, so the average runs from block 3 to block 3 + 3 = 6
        // and comes to (2.5 - 1) / 3 = 0.5, halved to 0.25. The closing command goes to the end of
        // the unbroken run, block 4, so block 8 gets no message though it is selected.
        ASSERT_TRUE(ChangeMo(doc, history, host, 0));
        // (2.5 - 1) / 3 * 0.5
        EXPECT_EQ(LastText(doc, 3), "host_framerate " + ConsoleReal(1.5f / 3.0f * 0.5f) + "\n");
        EXPECT_EQ(LastText(doc, 4), "host_framerate 0\n");
        EXPECT_EQ(doc.Block(8).MsgCount(), msgs8);
        // twice: two more messages, the earlier ones stay
        ASSERT_TRUE(ChangeMo(doc, history, host, 0));
        // The time and the nop from the builder plus one start command for each of the two calls;
        // block 4 counts the same way with its closing commands.
        EXPECT_EQ(doc.Block(3).MsgCount(), 4u);
        EXPECT_EQ(doc.Block(4).MsgCount(), 4u);
    }
    // Each row breaks one precondition. One row is not a group. Rows 11 and 12 need block 11 + 2 =
    // 13, but the last is 12. Rows 2 and 3 need a time from block 4 on, and neither 4 nor 5 has
    // one. Times 5, 4, 3 give a span of 3 - 5 = -2, and equal times give 0; neither makes a usable
    // frame rate.
    const struct {
        const char* name;
        std::vector<float> times;
        std::vector<int> rows;
        const char* text;
    } refusals[] = {
        {"one row", times, {3}, kSelectGroupText},
        {"selection to the end", times, {11, 12}, kNoTimeAfterText},
        {"no time after", {1, 2, 3, -1, -1}, {2, 3}, kNoTimeAfterText},
        {"time runs back", {5, 4, 3, 2}, {1, 2}, kNoTimeSpanText},
        {"time stands", {5, 5, 5, 5}, {1, 2}, kNoTimeSpanText},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        TDemoDocument doc;
        LoadBytes(doc, TimedDemo(c.times));
        for (int r : c.rows) doc.Select(r, true);
        const auto before = Snapshot(doc);
        TUndoHistory history;
        TScriptHost host;
        EXPECT_FALSE(ChangeMo(doc, history, host, 0));
        EXPECT_EQ(host.Messages, std::vector<std::string>{c.text});
        EXPECT_EQ(Snapshot(doc), before);
        EXPECT_FALSE(doc.Modified());
        // A refused call must leave no empty step in the history, or the user's next Undo would
        // seem to do nothing.
        EXPECT_FALSE(history.CanUndo());
    }
}

// ---- Fade

TEST(Fade, StrengthsRunFromOneEndToTheOther) {
    // The level for direction 0 is 255 * (n - 1 - k) / (n - 1), rounded. With n = 3 the middle is
    // 127.5 and becomes 128; direction 1 is expected to be 255 minus that, so 127 and not 128.
    const struct {
        int n;
        std::vector<int> in;
    } cases[] = {
        {2, {255, 0}},
        {3, {255, 128, 0}},
        {4, {255, 170, 85, 0}},
        {6, {255, 204, 153, 102, 51, 0}},
    };
    for (const auto& c : cases) {
        for (int k = 0; k < c.n; ++k) {
            EXPECT_EQ(FadeLevel(0, k, c.n), c.in[size_t(k)]) << c.n << " " << k;
            EXPECT_EQ(FadeLevel(1, k, c.n), 255 - c.in[size_t(k)]) << c.n << " " << k;
        }
    }
    // 400 blocks: the strength moves all the way, never beyond 0..255
    for (int dir : {0, 1}) {
        // Starts one step outside the range, so the first comparison holds for any legal level and
        // only the later ones test the direction.
        int prev = dir == 0 ? 256 : -1;
        for (int k = 0; k < 400; ++k) {
            const int l = FadeLevel(dir, k, 400);
            EXPECT_TRUE(dir == 0 ? l <= prev : l >= prev) << k;
            EXPECT_GE(l, 0);
            EXPECT_LE(l, 255);
            prev = l;
        }
        EXPECT_EQ(FadeLevel(dir, 0, 400), dir == 0 ? 255 : 0);
        EXPECT_EQ(FadeLevel(dir, 399, 400), dir == 0 ? 0 : 255);
    }
}

TEST(Fade, AppendsOneCommandToEveryBlockOfTheRun) {
    TDemoDocument doc;
    LoadBytes(doc, TimedDemo(std::vector<float>(25, 1.0f)));
    TUndoHistory history;
    TScriptHost host;
    // Nothing is selected yet, so the call must refuse. The message it leaves stays in the host,
    // and this is the only place the list is checked.
    EXPECT_FALSE(DoFade(doc, history, host, 0, TFadeColour::Black));
    EXPECT_EQ(host.Messages, std::vector<std::string>{kSelectGroupText});

    doc.SelectRange(10, 13, true);
    const int size10 = doc.Block(10).BlockSize();
    ASSERT_TRUE(DoFade(doc, history, host, 0, TFadeColour::Black));
    const char* in[] = {"v_cshift 0 0 0 255\n", "v_cshift 0 0 0 170\n", "v_cshift 0 0 0 85\n", "v_cshift 0 0 0 0\n"};
    // Four blocks make three steps of 85, so both the first and the last block get an end value.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(LastText(doc, size_t(10 + k)), in[k]);
    // The text is 19 characters long, plus the code byte and the closing zero.
    EXPECT_EQ(doc.Block(10).BlockSize(), size10 + 21);
    EXPECT_EQ(doc.Block(9).MsgCount(), 2u);
    EXPECT_EQ(doc.Block(14).MsgCount(), 2u);
    EXPECT_TRUE(doc.Modified());
    EXPECT_TRUE(doc.SizesConsistent());
    history.Undo(doc);
    EXPECT_EQ(doc.Block(10).BlockSize(), size10);

    // scattered rows 10, 11 and 20: the run is 10 and 11, white when no
    // colour was chosen, fading out
    doc.ClearSelection();
    for (int r : {10, 11, 20}) doc.Select(r, true);
    // The run has two blocks, so the levels are the two ends, 0 and 255. If block 20 counted
    // towards the length, block 11 would get a middle value instead.
    ASSERT_TRUE(DoFade(doc, history, host, 1, TFadeColour::None));
    EXPECT_EQ(LastText(doc, 10), "v_cshift 255 255 255 0\n");
    EXPECT_EQ(LastText(doc, 11), "v_cshift 255 255 255 255\n");
    EXPECT_EQ(doc.Block(20).MsgCount(), 2u);
}

// A fade over blocks nobody looked at leaves them unexpanded, and shows,
// undoes and redoes exactly what a fade over expanded blocks does: the
// appended messages keep the caption and fields they were given.
TEST(Fade, LeavesTheBlocksUnexpandedAndShowsWhatAnExpandedFadeShows) {
    const auto real = std::filesystem::path(BRV_DEMO_DIR) / "e1m4.dem";
    const TByteVec bytes = std::filesystem::exists(real) ? ReadAll(real) : TimedDemo(std::vector<float>(300, 1.0f));
    const auto shown = Shown;
    std::vector<std::string> faded[2];
    // The first pass fades blocks as they were loaded, the second fades blocks that Shown has
    // expanded beforehand. Both must give the same list at the end.
    for (int expanded = 0; expanded < 2; ++expanded) {
        TDemoDocument doc;
        LoadBytes(doc, bytes);
        const size_t n = doc.BlockCount();
        const auto before = Snapshot(doc);
        // a block whose serverinfo may change the protocol takes the long way
        size_t levels = 0;
        // Taken straight after loading, when each block is still expected to carry its notes: the
        // pointer is used without a check, so this has to stay ahead of the call to Shown. In the
        // built demo only block 0 counts, which makes levels 1.
        for (size_t b = 0; b < n; ++b) levels += doc.Block(b).Notes()->Holds(mcServerInfo) ? 1u : 0u;
        if (expanded) (void)shown(doc);
        doc.SelectRange(0, int(n) - 1, true);
        TUndoHistory history;
        TScriptHost host;
        ASSERT_TRUE(DoFade(doc, history, host, 0, TFadeColour::White));
        size_t grown = 0, noted = 0;
        for (size_t b = 0; b < n; ++b) {
            grown += doc.Block(b).Expanded() ? 1u : 0u;
            noted += doc.Block(b).Notes() ? 1u : 0u;
        }
        if (!expanded) {
            EXPECT_EQ(grown, levels);
            // A block has either notes or expanded messages after the fade. With the built demo of
            // 301 blocks that is 1 expanded and 300 with notes.
            EXPECT_EQ(noted, n - levels);
            // Undo takes the messages off as they came; Redo puts them back.
            history.Undo(doc);
            EXPECT_EQ(Snapshot(doc), before);
            EXPECT_NE(doc.Block(n - 1).Notes(), nullptr);
            EXPECT_FALSE(doc.Block(n - 1).Expanded());
            // The comparison at the end needs the faded state, so the step is put back. The first
            // pass therefore also shows that messages restored by Redo keep their captions and
            // fields, while the second pass is shown without that round trip.
            history.Redo(doc);
            EXPECT_FALSE(doc.Block(n - 1).Expanded());
        }
        EXPECT_EQ(LastText(doc, 0), "v_cshift 255 255 255 255\n");
        EXPECT_TRUE(doc.SizesConsistent());
        // Expands all the blocks, so it has to come after the counts and the checks on Expanded()
        // above.
        faded[size_t(expanded)] = shown(doc);
        history.Undo(doc);
        EXPECT_EQ(Snapshot(doc), before);
    }
    EXPECT_EQ(faded[0], faded[1]);
}

// Removing messages from blocks nobody looked at leaves them unexpanded
// (up to a few messages a block), and shows, undoes and redoes what a
// removal from expanded blocks does: the messages after a removed one keep
// their file offsets and captions.
TEST(Remove, LeavesTheBlocksUnexpandedAndShowsWhatAnExpandedRemovalShows) {
    const auto real = std::filesystem::path(BRV_DEMO_DIR) / "e1m4.dem";
    const TByteVec bytes = std::filesystem::exists(real) ? ReadAll(real) : TimedDemo(std::vector<float>(300, 1.0f));
    // The built demo holds no sound, so there the middle type removes nothing and the snapshots
    // before and after are the same. That is why only time messages get a lower bound on the
    // count.
    for (int type : {int(mcTime), int(mcSound), int(mcNop)}) {
        std::vector<std::string> removed[2], undone[2], redone[2];
        TByteVec saved[2];  // the clientdata messages found where they moved
        for (int expanded = 0; expanded < 2; ++expanded) {
            TDemoDocument doc;
            LoadBytes(doc, bytes);
            const size_t n = doc.BlockCount();
            const auto before = Snapshot(doc);
            if (expanded) (void)Shown(doc);
            doc.SelectRange(0, int(n) - 1, true);
            TUndoHistory history;
            // The -1 stands for no entity: messages are picked by their type alone.
            const size_t count = RemoveMsgs(doc, history, type, -1);
            if (type == mcTime) {
                // Guards against an empty test: without it a removal that found nothing would pass
                // all the comparisons below.
                ASSERT_GT(count, n / 2) << type;
            }
            if (!expanded && type == mcTime) {
                // one time message a block: none expands
                EXPECT_EQ(ExpandedBlocks(doc), 0u);
                history.Undo(doc);
                EXPECT_EQ(Snapshot(doc), before);
                EXPECT_EQ(ExpandedBlocks(doc), 0u);
                EXPECT_NE(doc.Block(n - 1).Notes(), nullptr);
                // Leaves the document in the removed state again, which the snapshot, the saved
                // bytes and the list below are taken from.
                history.Redo(doc);
                EXPECT_EQ(ExpandedBlocks(doc), 0u);
            }
            EXPECT_TRUE(doc.SizesConsistent());
            const auto after = Snapshot(doc);
            // Saved before Shown is called, so in the first pass the writer works on blocks as the
            // removal left them, and not on ones expanded just for this check.
            saved[size_t(expanded)] = SavedBytes(doc);
            removed[size_t(expanded)] = Shown(doc);
            history.Undo(doc);
            EXPECT_EQ(Snapshot(doc), before) << type;
            undone[size_t(expanded)] = Shown(doc);
            history.Redo(doc);
            EXPECT_EQ(Snapshot(doc), after) << type;
            redone[size_t(expanded)] = Shown(doc);
        }
        EXPECT_EQ(saved[0], saved[1]) << type;
        EXPECT_EQ(removed[0], removed[1]) << type;
        EXPECT_EQ(undone[0], undone[1]) << type;
        EXPECT_EQ(redone[0], redone[1]) << type;
    }
}

// ---- ReCamera

TEST(ReCamera, AimsAtTheTarget) {
    // The camera stands at the origin, so the target is also the direction. Looking up gives a
    // negative pitch: 100 along and 100 up is -45. Straight up is -90, while straight down and a
    // target in the camera's own place both give -270. Yaw runs from 0 up to but not including
    // 360, so 100 along -y is 270 and not -90.
    const struct {
        TVec3 target;
        TVec3 angles;
    } cases[] = {
        {{100, 0, 0}, {0, 0, 0}},      {{0, 100, 0}, {0, 90, 0}},
        {{-100, 0, 0}, {0, 180, 0}},   {{100, 0, 100}, {-45, 0, 0}},
        {{0, 0, 100}, {-90, 0, 0}},    {{0, 0, -100}, {-270, 0, 0}},
        {{0, 0, 0}, {-270, 0, 0}},     {{0, -100, 0}, {0, 270, 0}},
        {{100, -1e-7f, 0}, {0, 0, 0}},  // yaw stays below 360
    };
    for (const auto& c : cases) {
        const TVec3 a = AimAngles({0, 0, 0}, c.target);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(a[k], c.angles[k], 1e-4) << c.target[0] << "," << c.target[1] << "," << c.target[2];
        // Matters for the last row: the yaw there is about -6e-8 degrees, and adding 360 to that
        // in float rounds to exactly 360, which is out of range.
        EXPECT_GE(a[1], 0.0f);
        EXPECT_LT(a[1], 360.0f);
    }
    // from a camera away from the origin
    const TVec3 a = AimAngles({10, 10, 10}, {10, 110, 10});
    EXPECT_FLOAT_EQ(a[1], 90.0f);
}

namespace {

// The player (1) at the origin, the ogre (2) at 100 units along +x; block 3
// moves the ogre to 100 along +y, block 5 moves the player down 100.
TByteVec CameraDemo() {
    msgs::EntityUpdate ogre;
    ogre.entity = 2;
    // Only the flagged coordinates travel in the update; the rest keep their last value. The ogre
    // needs both x and y to leave (100, 0, 0) for (0, 100, 0), while the player's update carries z
    // alone.
    ogre.hasX = ogre.hasY = true;
    ogre.x = 0;
    ogre.y = 800;
    msgs::EntityUpdate player;
    player.entity = 1;
    player.hasZ = true;
    player.z = -800;
    TDemoBuilder b("-1");
    // The baseline for entity 4 stretches the entity list over 0 to 4. That makes entity 3 a valid
    // index without a position, which is a different refusal from an index past the end.
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl", "progs/ogre.mdl"}, {"a.wav"}),
             msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SpawnBaseline(2, 3, {800, 0, 0}),
             msgs::SpawnBaseline(4, 3, {0, 0, 0})});
    b.Block({msgs::Time(1)});
    b.Block({msgs::Time(2)});
    b.Block({msgs::Time(3), msgs::UpdateEntity(ogre)});
    b.Block({msgs::Time(4)});
    b.Block({msgs::Time(5), msgs::UpdateEntity(player)});
    // Block 6 has no messages at all, so aiming must not depend on a block having any.
    b.Block({});
    return b.Bytes();
}

}  // namespace

TEST(ReCamera, SetviewOnlyWithoutTracking) {
    TDemoDocument doc;
    LoadBytes(doc, CameraDemo());
    for (int r : {2, 3, 5}) doc.Select(r, true);
    TUndoHistory history;
    TScriptHost host;
    const auto before = Snapshot(doc);
    // The fields are the entity to look from, whether to track, and the entity to look at. Without
    // tracking the third one is not used and no view angles change.
    ASSERT_TRUE(ReCamera(doc, history, host, {1, false, 2}));
    EXPECT_EQ(host.Messages, std::vector<std::string>{kDoneText});
    const TMessageBlock& b2 = doc.Block(2);
    const auto d = b2.Data(b2.MsgCount() - 1);
    // The code 5 and then the entity number in two bytes, low byte first: entity 1 is 1, 0. These
    // three bytes are also the growth checked below.
    EXPECT_EQ(TByteVec(d.begin(), d.end()), (TByteVec{5, 1, 0}));
    EXPECT_EQ(b2.Caption(b2.MsgCount() - 1), "setview progs/player.mdl (1)");
    EXPECT_EQ(b2.BlockSize(), int(before[2].size()) + 3);
    for (size_t b : {3u, 5u}) EXPECT_EQ(Snapshot(doc)[b], before[b]);
    for (size_t b = 0; b < doc.BlockCount(); ++b) EXPECT_EQ(doc.Block(b).ViewAngles, (TVec3{0, 0, 0}));
    EXPECT_TRUE(doc.Modified());
    history.Undo(doc);
    EXPECT_EQ(Snapshot(doc), before);
    EXPECT_FALSE(doc.Modified());
}

TEST(ReCamera, TracksFromTheBaselinesThroughTheUpdates) {
    TDemoDocument doc;
    LoadBytes(doc, CameraDemo());
    // Two ranges with a gap at block 4: the positions must carry on across the unselected block
    // while its own angles stay as they were.
    doc.SelectRange(2, 3, true);
    doc.SelectRange(5, 6, true);
    TUndoHistory history;
    TScriptHost host;
    ASSERT_TRUE(ReCamera(doc, history, host, {1, true, 2}));
    // block 2: both at their baselines; block 3: its own update moves the
    // ogre first; block 5: the player has gone down 100 (the z the update
    // carries) and looks up at 45 degrees
    EXPECT_EQ(doc.Block(1).ViewAngles, (TVec3{0, 0, 0}));
    EXPECT_EQ(doc.Block(2).ViewAngles, (TVec3{0, 0, 0}));
    EXPECT_NEAR(doc.Block(3).ViewAngles[1], 90, 1e-4);
    // The player is at (0, 0, -100) and the ogre at (0, 100, 0), so the direction is (0, 100,
    // 100): as far up as along, which gives pitch -45 and yaw 90.
    EXPECT_NEAR(doc.Block(5).ViewAngles[0], -45, 1e-4);
    EXPECT_NEAR(doc.Block(5).ViewAngles[1], 90, 1e-4);
    EXPECT_EQ(doc.Block(4).ViewAngles, (TVec3{0, 0, 0}));  // not selected
    // an empty selected block aims as well; the setview went to block 2 only
    EXPECT_NEAR(doc.Block(6).ViewAngles[1], 90, 1e-4);
    EXPECT_EQ(doc.Block(6).MsgCount(), 0u);
    EXPECT_EQ(doc.Block(2).MsgType(doc.Block(2).MsgCount() - 1), mcSetView);
    EXPECT_TRUE(doc.SizesConsistent());
    history.Undo(doc);
    EXPECT_EQ(doc.Block(5).ViewAngles, (TVec3{0, 0, 0}));
    // Back to the single time message: one Undo takes off both the setview and all the angles.
    EXPECT_EQ(doc.Block(2).MsgCount(), 1u);
}

// Tracking follows the updates through the bytes as the records give them,
// in every protocol, and leaves the blocks unexpanded (but the one that
// takes the setview).
TEST(ReCamera, TracksThroughTheBytesAsThroughTheRecords) {
    int tried = 0;
    for (const char* name : {"e1m4.dem", "p666-swampy.dem", "p999-e2m5.dem"}) {
        const auto path = std::filesystem::path(BRV_DEMO_DIR) / name;
        if (!std::filesystem::exists(path)) continue;
        ++tried;
        const TByteVec bytes = ReadAll(path);
        std::vector<TVec3> aimed[2];
        for (int expanded = 0; expanded < 2; ++expanded) {
            TDemoDocument doc;
            LoadBytes(doc, bytes);
            const size_t n = doc.BlockCount();
            if (expanded)
                for (size_t b = 0; b < n; ++b)
                    if (doc.Block(b).MsgCount()) (void)doc.Block(b).Caption(0);
            // the view entity watches the first other entity with a baseline
            int target = -1;
            // The index starts at 1, leaving out entity 0, and an entity only counts if it has a
            // position from a baseline, since tracking refuses one without.
            for (size_t k = 1; k < doc.Entities().size() && target < 0; ++k)
                if (doc.Entities()[k].Pos && int(k) != doc.ViewEntity()) target = int(k);
            ASSERT_GE(target, 0) << name;
            doc.SelectRange(0, int(n) - 1, true);
            TUndoHistory history;
            TScriptHost host;
            ASSERT_TRUE(ReCamera(doc, history, host, {doc.ViewEntity(), true, target})) << name;
            size_t grown = 0;
            // Reads angles and flags only, so the loop does not expand what it is counting.
            for (size_t b = 0; b < n; ++b) {
                aimed[size_t(expanded)].push_back(doc.Block(b).ViewAngles);
                grown += doc.Block(b).Expanded() ? 1u : 0u;
            }
            if (!expanded) {
                EXPECT_LE(grown, 1u) << name;
            }
        }
        ASSERT_EQ(aimed[0].size(), aimed[1].size());
        // Compared exactly: both ways must decode the same positions, so there is no rounding to
        // allow for.
        for (size_t b = 0; b < aimed[0].size(); ++b) ASSERT_EQ(aimed[0][b], aimed[1][b]) << name << ", block " << b;
    }
    // Skips only when none of the three demos was found; one of them is enough for the test to
    // count.
    if (tried == 0) GTEST_SKIP() << "no real demos at " << BRV_DEMO_DIR;
}

TEST(ReCamera, RefusesWithoutAPositionToStartFrom) {
    TDemoDocument doc;
    LoadBytes(doc, CameraDemo());
    doc.SelectRange(2, 3, true);
    const auto before = Snapshot(doc);
    TUndoHistory history;
    {
        // entity 3 has no baseline
        TScriptHost host;
        // Each block has a host of its own, so the list checked holds only the messages of that
        // one call.
        EXPECT_FALSE(ReCamera(doc, history, host, {1, true, 3}));
        EXPECT_EQ(host.Messages, std::vector<std::string>{"Entity 3 has no baseline: its position is not known"});
    }
    {
        // without tracking the position does not matter
        TScriptHost host;
        EXPECT_TRUE(ReCamera(doc, history, host, {3, false, 0}));
        // The call before this one succeeded and changed the document. Taking it back is what lets
        // the last two checks compare with the snapshot made at the start.
        history.Undo(doc);
    }
    {
        TScriptHost host;
        // The list ends at 4, so 9 is out of range. This goes to the host's errors, where the
        // missing baseline above went to its messages.
        EXPECT_FALSE(ReCamera(doc, history, host, {9, false, 0}));
        EXPECT_EQ(host.Errors, std::vector<std::string>{"List index out of bounds (9)"});
    }
    TDemoDocument empty;
    // No serverinfo and no baseline, so the demo has no entities, and even entity 0 is refused.
    LoadBytes(empty, TDemoBuilder("-1").Block({msgs::Time(1)}).Block({msgs::Time(2)}).Bytes());
    empty.SelectRange(0, 1, true);
    TScriptHost host;
    EXPECT_FALSE(ReCamera(empty, history, host, {0, false, 0}));
    EXPECT_EQ(host.Messages, std::vector<std::string>{kNoEntitiesText});
    EXPECT_EQ(Snapshot(doc), before);
    EXPECT_FALSE(doc.Modified());
}

// ---- Remove

TEST(Remove, TypesAndEntities) {
    auto update = [](uint16_t e) {
        msgs::EntityUpdate u;
        u.entity = e;
        u.hasX = true;
        return msgs::UpdateEntity(u);
    };
    TByteVec cutscene = {34};
    for (char c : std::string("the end")) cutscene.push_back(uint8_t(c));
    cutscene.push_back(0);
    TDemoBuilder b("-1");
    b.Block(
        {msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl"}, {"a.wav"}), msgs::SpawnBaseline(300, 2, {0, 0, 0})});
    // Entities 300 and 44 share their low byte (300 = 256 + 44), so a comparison that looked at
    // one byte only would take both. The cases below for 300 and for 44 each expect the other to
    // stay.
    b.Block({msgs::Time(1), update(300), update(44), msgs::Print("a"), update(3)});
    b.Block({update(300), msgs::Time(2), cutscene});
    b.Block({msgs::Time(3)});
    b.Block({msgs::Time(4), update(3)});  // not selected
    const TByteVec demo = b.Bytes();

    // Before the removal blocks 1 to 4 hold 5, 3, 1 and 2 messages. Type and entity work as two
    // separate picks: type 8 with entity 3 takes the print and the update of 3, leaving 3 in block
    // 1. A type of -1 picks by entity alone and gives the same as the entity row.
    const struct {
        const char* name;
        int type, entity;
        std::vector<size_t> left;  // messages left in blocks 1 to 4
        int removed;
    } cases[] = {
        {"time", 7, -1, {4, 2, 0, 2}, 3},
        {"entity 300, not 44", kRemoveEntityRow, 300, {4, 2, 1, 2}, 2},
        {"entity 44", kRemoveEntityRow, 44, {4, 3, 1, 2}, 1},
        // updates only: the cutscene (code 34) stays
        {"entity 3", kRemoveEntityRow, 3, {4, 3, 1, 2}, 1},
        {"print and entity 3", 8, 3, {3, 3, 1, 2}, 2},
        {"no row", -1, 300, {4, 2, 1, 2}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDemoDocument doc;
        LoadBytes(doc, demo);
        // The baseline for entity 300 makes the list run from 0 to 300.
        ASSERT_EQ(doc.Entities().size(), 301u);
        doc.SelectRange(1, 3, true);
        const auto before = Snapshot(doc);
        TUndoHistory history;
        EXPECT_EQ(RemoveMsgs(doc, history, c.type, c.entity), size_t(c.removed));
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(doc.Block(k + 1).MsgCount(), c.left[k]) << k;
        EXPECT_TRUE(doc.SizesConsistent());
        EXPECT_EQ(doc.Modified(), c.removed > 0);
        if (c.type == 7) {
            // A time message is its code and a four-byte float. Block 3 held nothing else, so it
            // ends up with size 0 but stays in the document as an empty block.
            EXPECT_EQ(doc.Block(1).BlockSize(), int(before[1].size()) - 5);
            EXPECT_EQ(doc.Block(3).BlockSize(), 0);
        }
        if (c.type == kRemoveEntityRow) {
            EXPECT_EQ(doc.Block(2).MsgType(doc.Block(2).MsgCount() - 1), 34);
        }
        history.Undo(doc);
        EXPECT_EQ(Snapshot(doc), before);
    }
}

// ---- real demos

namespace {

// Gives an empty string when the demo is not there, which the tests take as the sign to skip.
std::string RealDemoPath(const char* name) {
    const std::filesystem::path p = std::filesystem::path(BRV_DEMO_DIR) / name;
    return std::filesystem::exists(p) ? p.string() : std::string();
}

// The origin of entity e after the last of its updates in blocks before
// `before` and in block `before`, as the reader worked them out.
bool LastOrigin(const TDemoDocument& doc, int e, size_t before, TVec3& at) {
    // Writes to at only when an update is found, so with a false result the caller's value is
    // untouched and the caller falls back to the baseline. Later finds overwrite earlier ones,
    // which leaves the last. The protocol is asked for at each message, since it decides which
    // codes are entity updates.
    bool found = false;
    for (size_t b = 0; b <= before; ++b) {
        const TMessageBlock& block = doc.Block(b);
        for (size_t m = 0; m < block.MsgCount(); ++m)
            if (IsEntityUpdateIn(block.ProtocolAt(m), block.MsgType(m)) && block.Entity(m) == e) {
                at = block.Origin(m);
                found = true;
            }
    }
    return found;
}

}  // namespace

TEST(EffectsOnRealDemos, LinearizeSlowMoReCameraSaveAndLoadAgain) {
    const std::string path = RealDemoPath("e1m3.dem");
    if (path.empty()) GTEST_SKIP() << "no real demos at " << BRV_DEMO_DIR;
    TDemoDocument doc;
    TScriptHost host;
    ReadDemo(doc, path, host);
    TUndoHistory history;
    // Linearizing adds up the sizes of the steps, so the times no longer run back. ChangeMo needs
    // that, as it refuses a span that is not above zero.
    FixTime(doc, history, host, TTimeMethod::Linearize, 0.1f);
    doc.SelectRange(1000, 1199, true);
    ASSERT_TRUE(ChangeMo(doc, history, host, 0));
    const int player = doc.ViewEntity();
    ASSERT_GT(player, 0);
    int camera = -1;
    // Takes the first entity other than the player that has a baseline. Without one ReCamera with
    // tracking would refuse to start.
    for (size_t e = 1; e < doc.Entities().size() && camera < 0; ++e)
        if (doc.Entities()[e].Pos && int(e) != player) camera = int(e);
    ASSERT_TRUE(ReCamera(doc, history, host, {camera, true, player}));
    EXPECT_TRUE(doc.SizesConsistent());

    TDemoDocument again;
    // Goes through the writer and the reader, so the loop below compares what a user would get on
    // opening the saved file, with angles and times block by block.
    LoadBytes(again, SavedBytes(doc));
    ASSERT_EQ(again.BlockCount(), doc.BlockCount());
    EXPECT_EQ(again.MessageCount(), doc.MessageCount());
    for (size_t b = 0; b < doc.BlockCount(); ++b) {
        EXPECT_EQ(again.Block(b).ViewAngles, doc.Block(b).ViewAngles) << b;
        EXPECT_EQ(again.Block(b).Time, doc.Block(b).Time) << b;
    }
    // the start command, then the setview, at the end of the first selected block
    const TMessageBlock& first = again.Block(1000);
    // ChangeMo ran before ReCamera, so its command is the last message but one and the setview the
    // last. Turning the two calls round would turn these round too.
    const auto start = first.Data(first.MsgCount() - 2);
    // The code byte 9, the 14 letters of the command and a space make 16 characters; the number
    // after them depends on the demo. The hex escape ends at the h only because h is no hex digit.
    EXPECT_EQ(std::string(start.begin(), start.end()).substr(0, 16), "\x09host_framerate ");
    EXPECT_EQ(first.MsgType(first.MsgCount() - 1), mcSetView);
    // the player, 1000 blocks in, is somewhere: the aim follows it
    TVec3 cam{}, target{};
    ASSERT_TRUE(LastOrigin(doc, player, 1100, target));
    // An entity that was never updated up to this block still stands at its baseline.
    if (!LastOrigin(doc, camera, 1100, cam)) cam = doc.Entities()[size_t(camera)].Pos->Origin;
    EXPECT_EQ(doc.Block(1100).ViewAngles, AimAngles(cam, target));
}

TEST(EffectsOnRealDemos, ReCameraAndRemoveInProtocol999) {
    const std::string path = RealDemoPath("p999-lqdm3-flags130.dem");
    if (path.empty()) GTEST_SKIP() << "no real demos at " << BRV_DEMO_DIR;
    TDemoDocument doc;
    TScriptHost host;
    ReadDemo(doc, path, host);
    const int player = doc.ViewEntity();
    ASSERT_GT(player, 0);
    int camera = -1;
    for (size_t e = 1; e < doc.Entities().size() && camera < 0; ++e)
        if (doc.Entities()[e].Pos && int(e) != player) camera = int(e);
    ASSERT_GT(camera, 0);
    const size_t last = doc.BlockCount() - 1;
    doc.SelectRange(1, int(last), true);
    TUndoHistory history;
    ASSERT_TRUE(ReCamera(doc, history, host, {camera, true, player}));
    // every selected block looks from the camera's position then at the
    // player's, as the reader decoded them
    int aimed = 0;
    // LastOrigin starts again from block 0 on each call, so checking each block would take time
    // with the square of the length; every 97th is sampled instead.
    for (size_t b = 1; b <= last; b += 97) {
        TVec3 cam{}, target{};
        // Passes over samples before the player's first update, and the count after the loop makes
        // sure that enough of them were really compared.
        if (!LastOrigin(doc, player, b, target)) continue;
        if (!LastOrigin(doc, camera, b, cam)) cam = doc.Entities()[size_t(camera)].Pos->Origin;
        EXPECT_EQ(doc.Block(b).ViewAngles, AimAngles(cam, target)) << b;
        ++aimed;
    }
    EXPECT_GT(aimed, 5);

    // Remove takes exactly the player's updates, by the 999 layout
    size_t updates = 0;
    // Counts over the selected blocks only, from 1 on. An update of the player in block 0 would
    // stay, so counting it would make the expected number too high.
    for (size_t b = 1; b <= last; ++b) {
        const TMessageBlock& block = doc.Block(b);
        for (size_t m = 0; m < block.MsgCount(); ++m)
            if (IsEntityUpdateIn(block.ProtocolAt(m), block.MsgType(m)) && block.Entity(m) == player) ++updates;
    }
    ASSERT_GT(updates, 100u);
    const size_t msgs = doc.MessageCount();
    // The selection from before ReCamera is still in force, and the setview that ReCamera appended
    // is not an entity update, so it does not disturb the count.
    EXPECT_EQ(RemoveMsgs(doc, history, kRemoveEntityRow, player), updates);
    EXPECT_EQ(doc.MessageCount(), msgs - updates);
    for (size_t b = 1; b <= last; ++b)
        for (size_t m = 0; m < doc.Block(b).MsgCount(); ++m)
            EXPECT_FALSE(IsEntityUpdateIn(doc.Block(b).ProtocolAt(m), doc.Block(b).MsgType(m)) &&
                         doc.Block(b).Entity(m) == player)
                << b << " " << m;
    TDemoDocument again;
    LoadBytes(again, SavedBytes(doc));
    EXPECT_EQ(again.MessageCount(), doc.MessageCount());
    EXPECT_TRUE(again.SizesConsistent());
}

// ---- brovanta-cli fixtime (through a POSIX shell; on Windows the tool's
// results are compared with the Linux build's by scripts/windows.sh)

#ifndef _WIN32
namespace {

// Quotes the path of the tool but passes args as they are, so callers must quote file names
// themselves. Output is thrown away and only the exit status counts; a tool that did not exit
// normally gives -1, which matches none of the expected values.
int RunCli(const std::string& args) {
    const std::string cmd = std::string("\"") + BRV_CLI + "\" " + args + " >/dev/null 2>&1";
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

TEST(FixTimeCli, StandardizesOrLinearizesIntoANewFile) {
    // The process number in the name keeps test runs that go on at the same time out of each
    // other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("brv-fixtime-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "in.dem").string(), out = (dir / "out.dem").string();
    SaveBytes(in, TimedDemo({5, 5.1f, 0.2f, 0.3f}));
    // Without --step the step is 0.1, as the third row shows. The two number rows parse well but
    // do not fit a float: 1e39 is above its largest value, about 3.4e38, and 1e-50 is below its
    // smallest, about 1.4e-45, and would turn into 0. No method, two methods and a --step without
    // a value are refused with the same status 2.
    const struct {
        std::string args;
        int status;
        std::vector<float> times;  // of out.dem; empty: not written
    } cases[] = {
        {"--linearize", 0, {0, 0.1f, 5.0f, 5.1f}},
        {"--standardize --step 0.05", 0, {0, 0.05f, 0.1f, 0.15f}},
        {"--standardize", 0, {0, 0.1f, 0.2f, 0.3f}},
        {"--standardize --step x", 2, {}},
        // past the range of a time message, or below its smallest step
        {"--standardize --step 1e39", 2, {}},
        {"--standardize --step 1e-50", 2, {}},
        {"", 2, {}},
        {"--standardize --linearize", 2, {}},
        {"--step", 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Clears what the row before wrote. Otherwise the check for existence would find an old
        // file and say nothing about this run.
        std::filesystem::remove(out);
        EXPECT_EQ(RunCli("fixtime \"" + in + "\" \"" + out + "\" " + c.args), c.status);
        EXPECT_EQ(std::filesystem::exists(out), !c.times.empty());
        if (c.times.empty()) continue;
        TDemoDocument doc;
        TScriptHost host;
        ReadDemo(doc, out, host);
        // One block for each time and the level in front. An assertion, because the loop below
        // reads the blocks by number.
        ASSERT_EQ(doc.BlockCount(), c.times.size() + 1);
        for (size_t k = 0; k < c.times.size(); ++k) EXPECT_NEAR(TimeOf(doc, k + 1), c.times[k], 2e-6) << k;
    }
    std::filesystem::remove_all(dir);
}
#endif
