#include "timeline/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/catalogue.h"
#include "document/measure.h"
#include "document/numtext.h"

namespace {

const char* const kMarkNames[kMarkKinds] = {"level", "print", "centerprint", "frag", "pause", "backward", "jump"};

// The warnings of a step from time before to time after.
uint16_t StepMarks(float before, float after) {
    if (after < before) return tmBackward;
    if (after - before > kJumpSeconds) return tmJump;
    return 0;
}

// The warnings of timed entries met in order: their own, and those of the
// step from the last time before them.
struct TStepWarner {
    bool Have = false;
    float Before = 0;
    template <class TEntry>
    void Warn(TEntry& e) {
        e.Marks = uint16_t((e.Marks & ~kTimeWarnings) | e.InnerWarnings);
        if (Have) e.Marks |= StepMarks(Before, e.FirstTime);
        Have = true;
        Before = e.Time;
    }
};

// The text of a print or centerprint: the bytes after the type up to the
// terminating zero (or the message's end), printable ones only.
// Prints run on as the game shows them; a centerprint stands apart.
void AppendMsgText(std::string& out, int& lastType, int type, std::span<const uint8_t> bytes, size_t offset,
                   size_t len) {
    if (offset >= bytes.size() || len < 2) return;
    len = std::min(len, bytes.size() - offset);
    const char* text = reinterpret_cast<const char*>(bytes.data() + offset + 1);
    const size_t n = len - 1;
    const void* end = std::memchr(text, 0, n);
    const size_t size = end ? size_t(static_cast<const char*>(end) - text) : n;
    std::string piece;
    AppendPrintable(piece, text, size);
    if (piece.empty()) return;
    if (!out.empty() && (type != lastType || type == mcCenterPrint)) out += " | ";
    out += piece;
    lastType = type;
}

}  // namespace

const char* MarkName(uint16_t mark) {
    for (int k = 0; k < kMarkKinds; ++k)
        if (mark == MarkOfKind(k)) return kMarkNames[k];
    return "";
}

std::string MarkWords(uint16_t marks) {
    std::string out;
    for (int k = 0; k < kMarkKinds; ++k) {
        if (!(marks & MarkOfKind(k))) continue;
        if (!out.empty()) out += ' ';
        out += kMarkNames[k];
    }
    return out;
}

TTimelineEntry ReadTimelineEntry(const TMessageBlock& block) {
    TTimelineEntry e;
    int lastText = -1;
    const std::span<const uint8_t> bytes = block.Bytes();
    block.ForEachMsg([&](int type, size_t offset, size_t len) {
        switch (type) {
        case mcTime: {
            const size_t have = offset < bytes.size() ? std::min(len, bytes.size() - offset) : 0;
            float t;
            if (!TimeMsgValue(bytes.data() + offset, have, t) || std::isnan(t)) break;
            if (!e.HasTime) e.FirstTime = t;
            else e.InnerWarnings |= StepMarks(e.Time, t);
            e.Time = t;
            e.HasTime = true;
            break;
        }
        case mcPrint:
            e.Marks |= tmPrint;
            AppendMsgText(e.Text, lastText, type, bytes, offset, len);
            break;
        case mcCenterPrint:
            e.Marks |= tmCenterPrint;
            AppendMsgText(e.Text, lastText, type, bytes, offset, len);
            break;
        case mcServerInfo: e.Marks |= tmLevel; break;
        case mcUpdateFrags: e.Marks |= tmFrag; break;
        case mcSetPause: e.Marks |= tmPause; break;
        default: break;
        }
    });
    e.Marks |= e.InnerWarnings;
    return e;
}

namespace {

// What a fold reads of a block: its times and marks.
struct TPoint {
    float FirstTime = 0;
    float Time = 0;
    uint16_t Marks = 0;
    uint16_t InnerWarnings = 0;
    bool HasTime = false;
};

// A block as the reader left it tells its time and marks by its notes;
// false for one with several times, or without notes, and where the texts
// are wanted too, for one with texts: it is read.
bool PointFromNotes(const TMessageBlock& block, TPoint& p, bool texts) {
    const TBlockNotes* notes = block.Notes();
    if (!notes || notes->Times > 1) return false;
    const bool print = notes->Holds(mcPrint), centerPrint = notes->Holds(mcCenterPrint);
    if (texts && (print || centerPrint)) return false;
    if (print) p.Marks |= tmPrint;
    if (centerPrint) p.Marks |= tmCenterPrint;
    if (notes->Times == 1 && !std::isnan(notes->FirstTime)) {
        p.FirstTime = p.Time = notes->FirstTime;
        p.HasTime = true;
    }
    if (notes->Holds(mcServerInfo)) p.Marks |= tmLevel;
    if (notes->Holds(mcUpdateFrags)) p.Marks |= tmFrag;
    if (notes->Holds(mcSetPause)) p.Marks |= tmPause;
    return true;
}

}  // namespace

TTimelineEntry TimelineEntryOf(const TMessageBlock& block) {
    TPoint p;
    if (!PointFromNotes(block, p, true)) return ReadTimelineEntry(block);
    TTimelineEntry e;
    e.FirstTime = p.FirstTime;
    e.Time = p.Time;
    e.HasTime = p.HasTime;
    e.Marks = p.Marks;
    return e;
}

void TTimeline::Build(const TDemoDocument& doc) {
    // Each entry written once, in order (a million blocks take 48 MB).
    const size_t n = doc.BlockCount();
    entries_.clear();
    entries_.reserve(n);
    // The warnings against the block before are worked out on the way, as
    // Warn does over the whole demo; the index of the times is made when
    // first asked.
    TStepWarner warner;
    for (size_t i = 0; i < n; ++i) {
        TTimelineEntry& e = entries_.emplace_back(TimelineEntryOf(doc.Block(i)));
        if (e.HasTime) warner.Warn(e);
    }
    timedStale_ = true;
    read_ = n;
}

void TTimeline::Read(const TDemoDocument& doc, size_t first, size_t count) {
    for (size_t i = first; i < first + count && i < entries_.size() && i < doc.BlockCount(); ++i) {
        const bool had = entries_[i].HasTime;
        entries_[i] = TimelineEntryOf(doc.Block(i));
        if (had != entries_[i].HasTime) MarkTimed(i, entries_[i].HasTime);
    }
    read_ += count;
}

void TTimeline::IndexTimed() const {
    if (!timedStale_) return;
    const size_t n = entries_.size();
    timed_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        timed_[i] += entries_[i - 1].HasTime ? 1u : 0u;
        const size_t up = i + (i & (~i + 1));
        if (up <= n) timed_[up] += timed_[i];
    }
    timedStale_ = false;
}

void TTimeline::MarkTimed(size_t i, bool timed) {
    if (timedStale_) return;  // made again when next asked
    for (size_t k = i + 1; k < timed_.size(); k += k & (~k + 1)) timed ? ++timed_[k] : --timed_[k];
}

size_t TTimeline::TimedUpTo(size_t n) const {
    size_t sum = 0;
    for (size_t k = std::min(n, entries_.size()); k > 0; k -= k & (~k + 1)) sum += timed_[k];
    return sum;
}

size_t TTimeline::NthTimed(size_t k) const {
    // The smallest n with TimedUpTo(n) >= k, less one.
    size_t pos = 0;
    size_t step = 1;
    while (step * 2 <= entries_.size()) step *= 2;
    for (; step > 0; step /= 2)
        if (pos + step <= entries_.size() && timed_[pos + step] < k) {
            pos += step;
            k -= timed_[pos];
        }
    return pos;  // entries_[pos] is the k-th one with a time
}

size_t TTimeline::TimedBefore(size_t i) const {
    IndexTimed();
    const size_t k = TimedUpTo(i);
    return k == 0 ? kNone : NthTimed(k);
}

size_t TTimeline::TimedFrom(size_t i) const {
    IndexTimed();
    const size_t k = TimedUpTo(i) + 1;
    return k > TimedUpTo(entries_.size()) ? kNone : NthTimed(k);
}

void TTimeline::Warn(size_t first, size_t last) {
    if (first >= entries_.size()) return;
    // The last time before first.
    const size_t prior = TimedBefore(first);
    TStepWarner warner{prior != kNone, prior != kNone ? entries_[prior].Time : 0};
    const auto warn = [&](TTimelineEntry& e) { warner.Warn(e); };
    // The entries named are walked (they were just read); the first one
    // with a time after them is looked up.
    const size_t end = std::min(last + 1, entries_.size());
    for (size_t i = first; i < end; ++i)
        if (entries_[i].HasTime) warn(entries_[i]);
    if (const size_t next = TimedFrom(end); next != kNone) warn(entries_[next]);
}

namespace {
// From an insert of this many blocks on, an insert that more than doubles
// the timeline reads it afresh.
constexpr size_t kRebuildFrom = 4096;
}  // namespace

bool TTimeline::Follow(const TDemoDocument& doc, const TChange& c) {
    switch (c.Kind) {
    case TChangeKind::Reset: Build(doc); return true;
    case TChangeKind::BlocksInserted: {
        const size_t first = std::min(size_t(std::max(c.First, 0)), entries_.size());
        const size_t count = size_t(std::max(c.Count, 0));
        if (entries_.size() + count != doc.BlockCount()) break;
        if (count >= kRebuildFrom && count >= entries_.size()) {
            // More blocks than there were: the entries are read afresh into
            // a list of their own, rather than grown with the old list
            // beside the new one (two lists of a million entries and more).
            entries_.clear();
            entries_.shrink_to_fit();
            Build(doc);
            return true;
        }
        entries_.insert(entries_.begin() + long(first), count, TTimelineEntry{});
        timedStale_ = true;
        Read(doc, first, count);
        Warn(first, first + count);
        return true;
    }
    case TChangeKind::BlocksRemoved: {
        const size_t first = std::min(size_t(std::max(c.First, 0)), entries_.size());
        const size_t count = std::min(size_t(std::max(c.Count, 0)), entries_.size() - first);
        if (entries_.size() - count != doc.BlockCount()) break;
        entries_.erase(entries_.begin() + long(first), entries_.begin() + long(first + count));
        timedStale_ = true;
        Warn(first, first);
        return true;
    }
    case TChangeKind::BlocksChanged: {
        const size_t first = size_t(std::max(c.First, 0));
        const size_t count = size_t(std::max(c.Count, 0));
        if (entries_.size() != doc.BlockCount() || first >= entries_.size()) break;
        const size_t n = std::min(count, entries_.size() - first);
        Read(doc, first, n);
        Warn(first, first + n);
        return true;
    }
    case TChangeKind::MsgsInserted:
    case TChangeKind::MsgsRemoved:
    case TChangeKind::MsgsChanged: {
        if (entries_.size() != doc.BlockCount() || c.Block < 0 || size_t(c.Block) >= entries_.size()) break;
        Read(doc, size_t(c.Block), 1);
        Warn(size_t(c.Block), size_t(c.Block));
        return true;
    }
    default: return false;
    }
    // The notice does not fit what is held: read everything again rather
    // than show something wrong.
    Build(doc);
    return true;
}

bool TTimeline::TimeAt(size_t i, float& time) const {
    const size_t k = TimedBefore(std::min(i + 1, entries_.size()));
    if (k == kNone) return false;
    time = entries_[k].Time;
    return true;
}

namespace {

// The fold of n blocks whose entries entryAt(b) gives, asked in order (a
// block that spans several columns is asked once for each).
template <class TEntryAt>
TTimelineColumns Fold(long long n, int columns, TEntryAt&& entryAt) {
    TTimelineColumns out;
    if (columns <= 0) return out;
    out.Columns.resize(size_t(columns));
    if (n == 0) return out;
    const TColumnMap map{n, columns};
    bool have = false;
    float carry = 0;
    for (int c = 0; c < columns; ++c) {
        TTimelineColumn& col = out.Columns[size_t(c)];
        col.First = int(map.FirstBlock(c));
        col.Last = int(map.LastBlock(c));
        for (long long b = col.First; b <= col.Last; ++b) {
            const auto& e = entryAt(size_t(b));
            col.Marks |= e.Marks;
            float lo, hi, in;
            if (e.HasTime) {
                lo = std::min(e.FirstTime, e.Time);
                hi = std::max(e.FirstTime, e.Time);
                in = e.FirstTime;
                carry = e.Time;
                have = true;
            } else if (have) {
                lo = hi = in = carry;
            } else {
                continue;
            }
            if (!col.HasTime) {
                col.HasTime = true;
                col.Min = lo;
                col.Max = hi;
                col.In = in;
            } else {
                col.Min = std::min(col.Min, lo);
                col.Max = std::max(col.Max, hi);
            }
            col.Out = carry;
        }
        if (!col.HasTime) continue;
        if (!out.HasTime) {
            out.HasTime = true;
            out.Min = col.Min;
            out.Max = col.Max;
        } else {
            out.Min = std::min(out.Min, col.Min);
            out.Max = std::max(out.Max, col.Max);
        }
    }
    return out;
}

}  // namespace

TTimelineColumns FoldTimeline(const TTimeline& timeline, int columns) {
    return Fold((long long)timeline.Size(), columns, [&](size_t b) -> const TTimelineEntry& { return timeline[b]; });
}

TTimelineColumns FoldDemo(const TDemoDocument& doc, int columns) {
    constexpr size_t kAhead = 48;
    const size_t n = doc.BlockCount();
    // The points as Build makes the entries, one at a time: the block's
    // own, and the warnings against the last time before it. A block of
    // fewer than there are columns is asked for by each of its columns.
    TPoint last;
    size_t at = size_t(-1);
    TStepWarner warner;
    return Fold((long long)n, columns, [&](size_t b) -> TPoint {
        if (b == at) return last;
        at = b;
        // The blocks lie apart in memory: the notes of the ones a few steps
        // ahead are fetched while this one is read.
        if (b + kAhead < n) doc.Block(b + kAhead).PrefetchNotes();
        TPoint p;
        const TMessageBlock& block = doc.Block(b);
        // A fold shows that a block holds texts, not what they say.
        if (!PointFromNotes(block, p, false)) {
            const TTimelineEntry e = ReadTimelineEntry(block);
            p.FirstTime = e.FirstTime;
            p.Time = e.Time;
            p.HasTime = e.HasTime;
            p.Marks = e.Marks;
            p.InnerWarnings = e.InnerWarnings;
        }
        if (p.HasTime) warner.Warn(p);
        last = p;
        return p;
    });
}

double NiceStep(double span, int maxTicks, double minStep) {
    if (!(span > 0) || !std::isfinite(span)) return std::max(minStep, 1.0);
    const double raw = span / std::max(maxTicks, 1);
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10 * p;
    for (double m : {1.0, 2.0, 5.0})
        if (m * p >= raw * (1 - 1e-9)) {
            step = m * p;
            break;
        }
    return std::max(step, minStep);
}

void AppendTimelineTable(std::string& out, const TTimeline& timeline) {
    out += "block\ttime\tmarks\ttext\n";
    bool have = false;
    float t = 0;
    for (size_t i = 0; i < timeline.Size(); ++i) {
        const TTimelineEntry& e = timeline[i];
        AppendInt(out, (long long)i);
        out += '\t';
        if (e.HasTime) {
            have = true;
            t = e.Time;
        }
        if (have) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "%.3f", double(t));
            out += buf;
        } else {
            out += '-';
        }
        out += '\t';
        out += MarkWords(e.Marks);
        if (!e.Text.empty()) {
            out += '\t';
            out += e.Text;
        }
        out += '\n';
    }
}
