/*
 * Cuts a time range out of one level in a single pass over the source. CutDemo keeps the current
 * level's first three blocks in memory, and Facts tells it of each block whether a level starts
 * there and what time it has. The sink is first touched when a block in the range turns up: the
 * header line and the kept opening go out before it. The protocol must be carried from block to
 * block, as messages cannot be walked without it.
 */
#include "tools/clip.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "document/demo.h"
#include "document/measure.h"
#include "document/numtext.h"
#include "platform/errors.h"
#include "tools/toolprogress.h"

namespace {

struct TBlockFacts {
    bool ServerInfo = false;
    bool HasTime = false;
    float Time = 0;
};

// What the clip needs of a block; proto becomes the protocol after it.
TBlockFacts Facts(const TRawBlock& b, TProtocol& proto) {
    TBlockFacts f;
    // The new protocol is gathered apart and handed over after the walk, so that proto does not
    // change while the walk it was given to is running.
    TProtocol after = proto;
    WalkMessages({b.Data, b.Present}, proto, [&](int type, size_t offset, size_t len, const TProtocol&) {
        if (type == mcServerInfo) {
            f.ServerInfo = true;
            TProtocol p;
            if (ServerInfoProtocol(b.Data + offset, len, p) && p.Known()) after = p;
        }
        if (TimeMsgValue(b.Data + offset, len, f.Time)) f.HasTime = true;
    });
    proto = after;
    return f;
}

}  // namespace

bool ParseClipTime(std::string_view text, double& seconds) {
    if (text.empty()) return false;
    double minutes = 0;
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        int m = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + colon, m);
        // The whole part before the colon must be a number, so ":15" and "1x:15" fail; from_chars
        // accepts a minus sign, hence the test for it.
        if (ec != std::errc() || p != text.data() + colon || m < 0) return false;
        minutes = m;
        text.remove_prefix(colon + 1);
        // "1:5" is no clock time: the seconds have two digits
        if (text.size() < 2 || text[0] < '0' || text[0] > '5' || text[1] < '0' || text[1] > '9') return false;
    }
    double s = 0;
    // The fixed format stops at an exponent, so "1e3" fails for its unread rest. "inf" and "nan"
    // do parse and need the isfinite test. For "1:15.5", minutes is 1 and s is 15.5, which gives
    // 75.5.
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), s, std::chars_format::fixed);
    if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(s) || s < 0) return false;
    seconds = minutes * 60 + s;
    return true;
}

TClipResult CutDemo(TDemoSource& src, TDemoSink& out, const TClipOptions& options, IHost& host) {
    TClipResult res;
    // Times are compared as the demo stores them: "7.3" names the block of 7.3f.
    const float from = float(options.From), to = float(options.To);
    src.ReadHeader();
    const std::string header = src.HeaderLine();
    TProtocol proto;
    std::vector<uint8_t> opening;  // the current level's first three blocks
    int openingBlocks = 0;
    int level = 1;
    bool levelStarted = false;  // a serverinfo was seen in this level
    float time = 0;
    bool writing = false, done = false;
    uint64_t index = 0;
    TToolProgress progress(host, "Cutting ", src.SizeKnown() ? src.Size() : 0);
    TRawBlock b;
    while (!done && src.Next(b)) {
        const uint64_t i = index++;
        if (i % TToolProgress::kEvery == 0) progress.Update(b.EndPos);
        // Tested before Facts, so that only undamaged blocks are walked and written.
        if (std::string what = BlockDamageText(b); !what.empty()) {
            // A recording cut off at its end still gives the clip before it.
            res.Note = "Block " + std::to_string(i) + what + ": the clip cannot go on past it.";
            break;
        }
        const TBlockFacts f = Facts(b, proto);
        if (f.ServerInfo) {
            // A serverinfo starts the next level (the first one's too, when
            // blocks came before it).
            if (levelStarted || openingBlocks > 0) {
                // A clip holds blocks of one level only, so the next level ends it even when its
                // times would fit the range.
                if (writing) {
                    done = true;
                    break;
                }
                ++level;
            }
            levelStarted = true;
            opening.clear();
            openingBlocks = 0;
            // The reset comes before the block's own time is taken, so a time message in the
            // serverinfo block still counts.
            time = 0;
        }
        if (f.HasTime) time = f.Time;
        if (openingBlocks < 3) {
            opening.insert(opening.end(), b.Head.begin(), b.Head.end());
            opening.insert(opening.end(), b.Data, b.Data + b.Present);
            ++openingBlocks;
            // Opening blocks are not tested against the range: they go into the clip anyway, and
            // writing them here as well would double them.
            continue;
        }
        const bool wanted = options.Level == 0 || options.Level == level;
        if (!wanted) continue;
        // A time past the range does not end the loop: time can run back within a level, and
        // blocks that return to the range are written too.
        if (time >= from && time <= to) {
            if (!writing) {
                writing = true;
                res.Level = level;
                res.FirstBlock = i;
                res.FirstTime = time;
                out.Header(header);
                out.Write(opening.data(), opening.size());
            }
            out.Write(b.Head.data(), b.Head.size());
            out.Write(b.Data, b.Present);
            ++res.Blocks;
            res.LastBlock = i;
            res.LastTime = time;
        }
    }
    // After damage the result is returned with its Note even when nothing was written; only a
    // search that met no damage throws.
    if (!writing && res.Note.empty()) {
        std::string which = options.Level ? " in level " + std::to_string(options.Level) : std::string();
        throw EDemoError("No block" + which + " has a time from " + FormatReal(options.From) + " to " +
                         FormatReal(options.To) + " seconds.");
    }
    return res;
}
