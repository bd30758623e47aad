/*
 * Finds the moments of a demo that match the options and cuts clips around them by copying raw
 * blocks. MakeClips runs over the file twice: FindMoments gathers the moments in the first pass,
 * these are sorted and joined into stretches, and the second pass writes the blocks that fall
 * inside each stretch. Both passes count levels and times with a TLevelWalk of their own, so a
 * moment's level and time find the same place again. One clip is open at a time, and the index of
 * the current clip moves forward only.
 */
#include "tools/clips.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "document/demo.h"
#include "document/measure.h"
#include "document/numtext.h"
#include "platform/errors.h"
#include "platform/fileio.h"
#include "tools/filetools.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxMomentText = 4096;

// Levels and times as cut counts them: a serverinfo starts a level (the
// first one's too when blocks came before it), whose first three blocks
// are its opening; a block without a time message has the time before it.
class TLevelWalk {
public:
    struct TStep {
        bool NewLevel = false;
        bool Opening = false;
    };
    TStep Next(const TRawBlock& b) {
        TStep s;
        bool serverInfo = false;
        // Held aside until the whole block has been walked, so that before_ can still record the
        // protocol the block began in. If several serverinfos name a known protocol, the last one
        // stands.
        TProtocol after = proto_;
        bool hasTime = false;
        float t = 0;
        WalkMessages({b.Data, b.Present}, proto_, [&](int type, size_t offset, size_t len, const TProtocol&) {
            if (type == mcServerInfo) {
                serverInfo = true;
                TProtocol p;
                if (ServerInfoProtocol(b.Data + offset, len, p) && p.Known()) after = p;
            }
            if (TimeMsgValue(b.Data + offset, len, t)) hasTime = true;
        });
        before_ = proto_;
        proto_ = after;
        if (serverInfo) {
            // A serverinfo in the first block of the demo stays in level 1, since nothing was
            // counted before it. With two blocks ahead of it opening_ is 2, so those blocks keep
            // level 1 and the serverinfo starts level 2.
            if (started_ || opening_ > 0) ++level_;
            started_ = true;
            opening_ = 0;
            // The reset comes before the block's own time is stored below, so a block with both a
            // serverinfo and a time message ends up timed.
            time_ = 0;
            timed_ = false;
            s.NewLevel = true;
        }
        if (hasTime) time_ = t, timed_ = true;
        // Comes after the reset above, so the serverinfo's own block is the first of the three.
        if (opening_ < 3) {
            ++opening_;
            s.Opening = true;
        }
        return s;
    }
    int Level() const { return level_; }
    float Time() const { return time_; }
    // Whether the level has had a time message yet.
    bool Timed() const { return timed_; }
    // The protocol the block began in.
    const TProtocol& Before() const { return before_; }

private:
    TProtocol proto_, before_;
    int level_ = 1;
    bool started_ = false;
    int opening_ = 0;
    float time_ = 0;
    bool timed_ = false;
};

bool Damaged(const TRawBlock& b) { return b.ShortHead() || b.Length < 0 || b.TooLong || b.Present < size_t(b.Length); }

std::string DamageNote(uint64_t i, const TRawBlock& b) {
    if (b.ShortHead()) return "Block " + std::to_string(i) + ": " + ShortHeadText(b) + ": the clips end before it.";
    return "Block " + std::to_string(i) + " is damaged (its length is " + std::to_string(b.Length) +
           "): the clips end before it.";
}

const char* EventName(int code) {
    for (const TCompressEventInfo& e : kCompressEvents)
        if (e.Code == code) return e.Name;
    return "event";
}

}  // namespace

// The high bit goes first, so that a coloured number glyph also becomes a digit: byte 146 turns
// into 18 and then into '0'. Each byte gives one byte, so the length stays the same.
std::string PlainText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 128) c = static_cast<unsigned char>(c - 128);
        if (c >= 18 && c <= 27) c = static_cast<unsigned char>('0' + (c - 18));
        out += char(c);
    }
    return out;
}

std::vector<TClipMoment> FindMoments(TDemoSource& src, const TClipsOptions& options, std::string* note) {
    std::vector<TClipMoment> found;
    src.ReadHeader();
    TLevelWalk walk;
    TRawBlock b;
    // Moments before the level's first time message take that time.
    size_t untimed = 0;
    for (uint64_t i = 0; src.Next(b); ++i) {
        if (Damaged(b)) {
            if (note) *note = DamageNote(i, b);
            break;
        }
        const bool newLevel = walk.Next(b).NewLevel;
        // Moments of the old level that were still waiting for a time message keep the time 0 they
        // were recorded with; the new level's time must not reach them.
        if (newLevel) untimed = found.size();
        if (walk.Timed())
            for (; untimed < found.size(); ++untimed) found[untimed].Time = walk.Time();
        auto add = [&](std::string text) { found.push_back({i, walk.Level(), double(walk.Time()), std::move(text)}); };
        if (options.Match) {
            // Next has already moved the walk on to the protocol that holds after this block, so
            // the messages are read with the one it began in.
            WalkMessages({b.Data, b.Present}, walk.Before(),
                         [&](int type, size_t offset, size_t len, const TProtocol&) {
                             if (type != mcPrint && type != mcCenterPrint) return;
                             const char* p = reinterpret_cast<const char*>(b.Data + offset + 1);
                             // No engine prints more; the bound keeps the regex's own
                             // recursion shallow whatever the file holds.
                             const std::string_view raw(p, strnlen(p, std::min<size_t>(len - 1, kMaxMomentText)));
                             std::string text = PlainText(raw);
                             // The pattern sees the text with its line ends still on; they are cut
                             // from the kept text only after a match.
                             if (std::regex_search(text, *options.Match)) {
                                 while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                                 add(std::move(text));
                             }
                         });
        }
        if (!options.Events.empty()) {
            // The codes as Compress walks them, so that the same blocks count.
            TProtocol proto = walk.Before();
            for (int code : WalkCodes(b.Data, b.Present, proto))
                if (std::find(options.Events.begin(), options.Events.end(), code) != options.Events.end()) {
                    add(EventName(code));
                    // One event moment for a block is enough, named after the first listed code
                    // found in it.
                    break;
                }
        }
        // Once the level is timed, this block's moments already have their time, so nothing is
        // left waiting. Until then the index stays put and moments gather behind it.
        if (walk.Timed()) untimed = found.size();
    }
    return found;
}

std::string TClipNames::Next(const std::string& folder, const std::string& stem) {
    // Held through the search and the insert, so two threads cannot be given the same name.
    std::lock_guard<std::mutex> lock(m_);
    // Every name below the last one given was taken then.
    unsigned& next = next_[(fs::path(folder) / stem).string()];
    for (unsigned n = std::max(next, 1u);; ++n) {
        char num[16];
        std::snprintf(num, sizeof num, "%02u", n);
        const std::string name = (fs::path(folder) / (stem + "-clip" + num + ".dem")).string();
        std::error_code ec;
        // A name may be given out before its file exists, so the disk alone cannot tell. The link
        // itself is looked at, so a link that points nowhere also counts as taken.
        if (taken_.count(name) || fs::exists(fs::symlink_status(name, ec))) continue;
        taken_.insert(name);
        next = n + 1;
        return name;
    }
}

TClipsResult MakeClips(const std::string& path, const TClipsOptions& options, TClipNames& names) {
    TClipsResult res;
    // Two passes: a pipe would be used up by the first.
    if (IsStreamPath(path))
        throw EDemoError(
            "Cannot make clips of a pipe or device: clips read a file twice, and it can be read once only.");
    std::vector<TClipMoment> moments;
    {
        auto src = TDemoSource::Open(path);
        std::string note;
        moments = FindMoments(*src, options, &note);
        // No moment past the damage was looked for.
        if (!note.empty()) {
            res.Notes.push_back(note);
            res.Damaged = true;
        }
    }
    // The stretches, level by level in time order; overlapping ones join.
    std::stable_sort(moments.begin(), moments.end(), [](const TClipMoment& a, const TClipMoment& b) {
        return a.Level != b.Level ? a.Level < b.Level : a.Time < b.Time;
    });
    std::vector<TClipMade> clips;
    for (const TClipMoment& m : moments) {
        const double from = m.Time - options.Before, to = m.Time + options.After;
        // The sort lets each moment be compared with the last clip alone. With 6 seconds before
        // and 3 after, moments at 10 and 18 give 4 to 13 and 12 to 21, which join as 4 to 21.
        if (!clips.empty() && clips.back().Moment.Level == m.Level && from <= clips.back().To) {
            clips.back().To = std::max(clips.back().To, to);
            ++clips.back().Moments;
            continue;
        }
        TClipMade c;
        c.Moment = m;
        c.From = from;
        c.To = to;
        clips.push_back(std::move(c));
    }
    if (clips.empty()) return res;

    const fs::path in(path);
    const std::string folder = options.OutDir.empty() ? in.parent_path().string() : options.OutDir;
    const std::string stem = in.stem().string();
    auto src = TDemoSource::Open(path);
    src->ReadHeader();
    const std::string header = src->HeaderLine();
    TLevelWalk walk;
    // The current level's opening blocks, heads included, kept because several clips of one level
    // each start with them.
    std::vector<uint8_t> opening;
    std::unique_ptr<TDemoFileSink> sink;
    size_t cur = 0;
    // Ends clip cur: committed when it holds blocks.
    auto finish = [&] {
        TClipMade& c = clips[cur];
        if (sink) {
            sink->Commit();
            sink.reset();
            res.Clips.push_back(c);
        } else {
            res.Notes.push_back("The moment at " + FormatReal(c.Moment.Time) + " s (block " +
                                std::to_string(c.Moment.Block) + ") has no block after its level's opening: no clip.");
        }
        ++cur;
    };
    TRawBlock b;
    for (uint64_t i = 0; cur < clips.size() && src->Next(b); ++i) {
        // Leaving the loop here still keeps the clip being written: the loop after this one
        // commits it with the blocks it has.
        if (Damaged(b)) {
            if (!res.Damaged) res.Notes.push_back(DamageNote(i, b));
            res.Damaged = true;
            break;
        }
        const TLevelWalk::TStep step = walk.Next(b);
        // Clips of earlier levels can get no more blocks, so they are finished before the new
        // level's opening is gathered.
        if (step.NewLevel) {
            while (cur < clips.size() && clips[cur].Moment.Level < walk.Level()) finish();
            opening.clear();
        }
        if (step.Opening) {
            opening.insert(opening.end(), b.Head.begin(), b.Head.end());
            opening.insert(opening.end(), b.Data, b.Data + b.Present);
            continue;
        }
        const double t = walk.Time();
        // A clip ends at the first block past its stretch.
        while (cur < clips.size() && clips[cur].Moment.Level == walk.Level() && t > clips[cur].To) finish();
        // A stretch may start before the level does: a moment at 2 seconds with 6 before has From
        // at -4, and its clip begins with the first block after the opening.
        if (cur >= clips.size() || clips[cur].Moment.Level != walk.Level() || t < clips[cur].From) continue;
        TClipMade& c = clips[cur];
        if (!sink) {
            // The name is asked for when the first block is ready, so a moment that gets no clip
            // uses up no number.
            c.File = names.Next(folder, stem);
            sink = std::make_unique<TDemoFileSink>(c.File);
            sink->Header(header);
            sink->Write(opening.data(), opening.size());
            c.FirstBlock = i;
        }
        sink->Write(b.Head.data(), b.Head.size());
        sink->Write(b.Data, b.Present);
        c.LastBlock = i;
        ++c.Blocks;
    }
    while (cur < clips.size()) finish();
    return res;
}
