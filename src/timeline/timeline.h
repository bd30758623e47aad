#pragma once
// The timeline of a demo: the server time of every block and the moments a
// demo maker looks for (level changes, prints, frags, pauses, and the places
// where the time runs backwards or leaps), worked out from the messages'
// bytes without expanding any block. The Timeline window draws it and
// brovanta-cli prints it as a table.
//
// The times are read from the time messages themselves, not from a block's
// Time (the value of its load), so that a rewritten time message shows at
// once. A block without a time message carries the time of the last block
// before it that has one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/demo.h"

enum TTimelineMark : uint16_t {
    tmLevel = 1 << 0,        // a serverinfo: a level starts
    tmPrint = 1 << 1,        // a print
    tmCenterPrint = 1 << 2,  // a centerprint
    tmFrag = 1 << 3,         // an updatefrags
    tmPause = 1 << 4,        // a setpause (pause or resume)
    tmBackward = 1 << 5,     // the time runs backwards into this block
    tmJump = 1 << 6,         // the time leaps forward by more than kJumpSeconds into this block
};
constexpr uint16_t kTimeWarnings = tmBackward | tmJump;
constexpr int kMarkKinds = 7;
// A forward step longer than this is a leap (frames come 10 to 20 a second).
constexpr float kJumpSeconds = 1.0f;

// The mark of kind k (0 .. kMarkKinds-1) and its word: "level", "print",
// "centerprint", "frag", "pause", "backward", "jump".
constexpr uint16_t MarkOfKind(int k) { return uint16_t(1u << k); }
const char* MarkName(uint16_t mark);
// The words of every mark in marks, separated by blanks.
std::string MarkWords(uint16_t marks);

struct TTimelineEntry {
    float FirstTime = 0;  // the block's first time message
    float Time = 0;       // its last time message
    bool HasTime = false;
    uint16_t Marks = 0;
    uint16_t InnerWarnings = 0;  // the warnings between its own time messages
    std::string Text;            // its print and centerprint texts, printable bytes only, " | " between them
};

// What block's own messages give (the time warnings inside it among them);
// the warnings against the block before it are the timeline's to add.
TTimelineEntry ReadTimelineEntry(const TMessageBlock& block);
// The same, taken from what the reader noted of the block where that is
// enough (most blocks: no texts, at most one time message).
TTimelineEntry TimelineEntryOf(const TMessageBlock& block);

class TTimeline {
public:
    // Reads every block of doc.
    void Build(const TDemoDocument& doc);
    // Brings the entries in step with a change notice of doc, reading only
    // the blocks it names. False when the notice changes nothing shown
    // (a side list, the selection).
    bool Follow(const TDemoDocument& doc, const TChange& change);

    size_t Size() const { return entries_.size(); }
    const TTimelineEntry& operator[](size_t i) const { return entries_[i]; }
    const std::vector<TTimelineEntry>& Entries() const { return entries_; }

    // The time shown for block i: its last time message, or that of the
    // last block before it with one. False before the first time message.
    bool TimeAt(size_t i, float& time) const;
    // How many blocks were read since the last Build (a Build counts its own).
    size_t BlocksRead() const { return read_; }

private:
    static constexpr size_t kNone = size_t(-1);

    void Read(const TDemoDocument& doc, size_t first, size_t count);
    // Works out the warnings against the block before for entries first to
    // last and for the first block with a time after last.
    void Warn(size_t first, size_t last);
    // The last entry with a time before i, and the first at or after i;
    // kNone when there is none. Logarithmic in the entries, so that a walk
    // over a demo whose times were removed stays linear.
    size_t TimedBefore(size_t i) const;
    size_t TimedFrom(size_t i) const;
    // The index of the entries with a time (a Fenwick tree of counts),
    // made again after entries were inserted or erased.
    void MarkTimed(size_t i, bool timed);
    void IndexTimed() const;
    size_t TimedUpTo(size_t n) const;  // how many of the first n entries have a time
    size_t NthTimed(size_t k) const;   // the entry of the k-th time (from 1)

    std::vector<TTimelineEntry> entries_;
    size_t read_ = 0;
    mutable std::vector<uint32_t> timed_;
    mutable bool timedStale_ = true;
};

// How blocks spread over pixel columns. With at least as many blocks as
// columns, column c shows the blocks b with b * columns / blocks == c (one
// or more); with fewer, block b fills the columns c with
// c * blocks / columns == b (one or more), so no column is left empty.
struct TColumnMap {
    long long Blocks = 0;  // both > 0
    int Columns = 1;

    bool Folds() const { return Blocks >= Columns; }
    long long FirstBlock(int c) const { return Folds() ? (c * Blocks + Columns - 1) / Columns : c * Blocks / Columns; }
    long long LastBlock(int c) const { return Folds() ? FirstBlock(c + 1) - 1 : FirstBlock(c); }
    int FirstColumn(long long b) const {
        return int(Folds() ? b * Columns / Blocks : (b * Columns + Blocks - 1) / Blocks);
    }
    int LastColumn(long long b) const { return Folds() ? FirstColumn(b) : FirstColumn(b + 1) - 1; }
};

// What one pixel column shows: the lowest and highest time of its blocks,
// so that no spike is lost between pixels.
struct TTimelineColumn {
    int First = -1;  // its first and last block; -1 when there are none
    int Last = -1;
    bool HasTime = false;  // false before the first time message
    float Min = 0;         // the lowest and highest time of its blocks
    float Max = 0;
    float In = 0;  // the time it starts and ends with
    float Out = 0;
    uint16_t Marks = 0;  // every mark of its blocks
};

struct TTimelineColumns {
    std::vector<TTimelineColumn> Columns;
    bool HasTime = false;  // some block has a time
    float Min = 0;         // over every block
    float Max = 0;
};

TTimelineColumns FoldTimeline(const TTimeline& timeline, int columns);
// The same for the timeline doc would give, read block by block on the way
// and kept nowhere: a first picture of a demo needs no timeline.
TTimelineColumns FoldDemo(const TDemoDocument& doc, int columns);

// A tick step of 1, 2 or 5 times a power of ten, at least span / maxTicks
// (span > 0, maxTicks >= 1); at least minStep (1 for block numbers).
double NiceStep(double span, int maxTicks, double minStep = 0);

// The table of brovanta-cli timeline: a heading line, then one line per
// block: its number, its time ("-" before the first time message) and its
// marks (words), separated by tabs; a block with texts adds them after a
// tab (printable bytes only, so a row stays one line).
void AppendTimelineTable(std::string& out, const TTimeline& timeline);
