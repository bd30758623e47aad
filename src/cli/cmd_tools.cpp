// split, splice, compress and cut: the file tools, streaming block by block.
#include <algorithm>
#include <cstdio>

#include "cli/cli.h"
#include "document/numtext.h"
#include "platform/errors.h"
#include "platform/fileio.h"
#include "tools/clip.h"

namespace cli {
namespace {

// SplitDemo asks for the piece size and the level names through callbacks; this sets them up with
// fixed answers from the command line.
int RunSplit(TCall& c) {
    TSplitOptions o;
    int size = kSplitSizeMax;
    if (const std::string* v = c.Value("--size")) size = ParseInt(*v, "--size");
    // The limits are inclusive, and the default is the upper one.
    if (size < kSplitSizeMin || size > kSplitSizeMax)
        throw EUsage("--size takes " + std::to_string(kSplitSizeMin) + " to " + std::to_string(kSplitSizeMax) +
                     " blocks");
    // Tested ahead of SplitDemo, so an empty input is answered the same way as in the other
    // commands and gives no pieces.
    if (IsEmptyFile(c.Args[0])) return EmptyInput(c);
    // The size is captured by value, as it is final by now. The level name callback below captures
    // by reference, because its counter has to advance with each call.
    o.SplitSize = [size] { return size; };
    // Each further level gets the file's name with its number.
    int level = 1;
    // The last character of the stem is cut off before the number is added. With a stem of "a."
    // the first call gives "a-2.dem" and the next "a-3.dem"; level starts at 1 and is raised
    // before use, since the first level keeps the plain name.
    const std::string base = SplitStem(c.Args[0]);
    o.PickLevelName = [&] { return base.substr(0, base.size() - 1) + "-" + std::to_string(++level) + ".dem"; };
    // The choice to start a series per level travels in the host and not in the split options, so
    // it must be set before SplitDemo runs.
    c.Host.yes = c.Has("--levels");
    return ToolDone(SplitDemo(c.Args[0], o, c.Host), c.Host);
}

// What becomes of an output that a damaged input cut short.
TPartial PartialOf(const TCall& c) { return c.Has("--partial") ? TPartial::Keep : TPartial::Discard; }

// OUT comes first here, unlike in the other tools, and every argument after it is an input. Only
// the file route passes on --partial: bytes sent to standard output cannot be taken back.
int RunSplice(TCall& c) {
    const std::vector<std::string> inputs(c.Args.begin() + 1, c.Args.end());
    if (c.Args[0] == "-") {
        TDemoStreamSink out(stdout);
        TToolResult r = SpliceDemos(out, inputs, c.Host);
        return ToolDone(r, c.Host);
    }
    return ToolDone(SpliceDemos(c.Args[0], inputs, c.Host, PartialOf(c)), c.Host);
}

// The event names of compress --events.
int EventCode(const std::string& name) {
    // The match is exact, including case. An unknown name throws, so a typing error cannot
    // silently drop an event from the list.
    for (const TCompressEventInfo& e : kCompressEvents)
        if (name == e.Name) return e.Code;
    throw EUsage("no event named '" + name + "'");
}

// Two routes: when either end is "-", source and sink are opened here; with two real paths,
// CompressDemo takes the names and handles the files itself.
int RunCompress(TCall& c) {
    TCompressOptions o;
    o.Lan = c.Has("--lan");
    if (const std::string* v = c.Value("--before")) o.Before = ParseInt(*v, "--before");
    if (const std::string* v = c.Value("--after")) o.After = ParseInt(*v, "--after");
    if (const std::string* v = c.Value("--events")) {
        // A given list replaces the default events and does not add to them.
        o.Events.clear();
        size_t from = 0;
        // "frag,print" has 10 characters: the first round ends at comma 4 and takes "frag", the
        // second starts at 5, finds no comma, is clamped to 10 and takes "print", then 11 ends the
        // loop. Empty names, as in "frag,,print", are skipped.
        while (from <= v->size()) {
            const size_t comma = std::min(v->find(',', from), v->size());
            const std::string name = v->substr(from, comma - from);
            if (!name.empty()) o.Events.push_back(EventCode(name));
            from = comma + 1;
        }
    }
    const std::string& in = c.Args[0];
    const std::string& out = c.Args[1];
    if (IsEmptyFile(in)) return EmptyInput(c);
    if (in == "-" || out == "-") {
        std::unique_ptr<TDemoSource> src = OpenSource(in);
        // A stream can only be judged empty once it is open, so this check is needed besides the
        // one by name above.
        if (src->AtEnd()) return EmptyInput(c);
        if (out == "-") {
            TDemoStreamSink sink(stdout);
            return ToolDone(CompressDemo(*src, sink, o, c.Host, in), c.Host);
        }
        TDemoFileSink sink(out);
        TToolResult r = CompressDemo(*src, sink, o, c.Host, in);
        // Decides whether the sink replaces OUT. Without the commit the file is not listed in
        // r.Files either, so the result names only what was written.
        if (KeepPartial(PartialOf(c), r, out, c.Host)) {
            sink.Commit();
            r.Files.push_back(out);
        }
        return ToolDone(r, c.Host);
    }
    return ToolDone(CompressDemo(in, out, o, c.Host, PartialOf(c)), c.Host);
}

// Copies the blocks of a time range from one source to one sink. Its result is a TClipResult, so
// the file route bridges to the TToolResult that KeepPartial works with.
int RunCut(TCall& c) {
    TClipOptions o;
    o.From = ClipTime(c, "--from");
    o.To = ClipTime(c, "--to");
    // A range of one single moment is allowed.
    if (o.To < o.From) throw EUsage("--to comes before --from");
    if (const std::string* v = c.Value("--level")) {
        o.Level = ParseInt(*v, "--level");
        if (o.Level < 1) throw EUsage("--level counts from 1");
    }
    const std::string& in = c.Args[0];
    const std::string& out = c.Args[1];
    // The input is read while the clip is being written, so both names must not lead to one file.
    // "-" names no file and is left out of the comparison.
    if (in != "-" && out != "-" && SameFile(in, out)) throw EDemoError("Cannot cut " + in + " into itself.");
    std::unique_ptr<TDemoSource> src = OpenSource(in);
    if (src->AtEnd()) return EmptyInput(c);
    TClipResult r;
    if (out == "-") {
        TDemoStreamSink sink(stdout);
        r = CutDemo(*src, sink, o, c.Host);
    } else {
        TDemoFileSink sink(out);
        r = CutDemo(*src, sink, o, c.Host);
        // A clip cut short by damage replaces OUT only with --partial.
        TToolResult t;
        // Any note from CutDemo counts as damage here, which makes KeepPartial apply --partial to
        // it.
        t.Damaged = !r.Note.empty();
        // Blocks are tested first, so an empty clip is never committed, not even with --partial.
        // KeepPartial may leave notes in t, which are joined to the clip's own below.
        if (r.Blocks > 0 && KeepPartial(PartialOf(c), t, out, c.Host)) {
            sink.Commit();
            std::printf("%s\n", out.c_str());
        } else if (r.Blocks == 0) {
            t.Notes.push_back("Nothing was written to " + out + ".");
        }
        for (const std::string& n : t.Notes) r.Note += "\n" + n;
    }
    // Goes to standard error because standard output may be carrying the clip itself. The casts
    // match %llu whatever the width of the block counters.
    if (r.Blocks > 0)
        std::fprintf(stderr, "level %d, blocks %llu to %llu (%llu blocks), %s to %s s\n", r.Level,
                     (unsigned long long)r.FirstBlock, (unsigned long long)r.LastBlock, (unsigned long long)r.Blocks,
                     FormatReal(r.FirstTime).c_str(), FormatReal(r.LastTime).c_str());
    // Any note, including one added above for an empty clip, turns the exit status into
    // kIncomplete.
    if (!r.Note.empty()) {
        c.Host.ShowMessage(r.Note);
        return kIncomplete;
    }
    return kOk;
}

}  // namespace

// The limits in this help are typed by hand, while RunSplit checks against kSplitSizeMin and
// kSplitSizeMax; keep them in step.
extern const TCommand kSplitCommand = {
    "split",
    "[--size N] [--levels] FILE",
    "Cuts FILE into pieces named like it with the piece number as extension (a.dem gives a.0, a.1, ...): "
    "the first holds N + 1 blocks, every later one the demo's opening (header line and first three "
    "blocks) and the next N + 1. Prints the pieces written.",
    {{"--size", "N", "blocks per piece after the opening, 4 to 32497 (default 32497)"},
     {"--levels", nullptr, "start a series of its own at every level change: a-2.0, a-3.0, ..."}},
    1,
    1,
    RunSplit};

// The --partial of the tools that replace OUT.
const TOption kToolPartial = {
    "--partial", nullptr,
    "when a damaged input ends the run early, write what was read before the damage (else OUT stays as it was)"};

// At least 3 arguments, OUT and two inputs, which also keeps the Args.begin() + 1 in RunSplice
// valid. kToolPartial has to stay defined above its users, as objects in one file are initialised
// from top to bottom.
extern const TCommand kSpliceCommand = {
    "splice",
    "[--partial] OUT IN IN...",
    "Joins demos: the header line and first three blocks of the first IN, then the blocks of every IN "
    "from the fourth on. Prints the file written.",
    {kToolPartial},
    3,
    kMany,
    RunSplice};

// The names accepted by --events come from kCompressEvents; a new event has to be added to this
// text as well.
extern const TCommand kCompressCommand = {
    "compress",
    "[--lan] [--before S] [--after S] [--events LIST] [--partial] IN OUT",
    "Keeps the blocks around events and drops the rest: from S seconds before to S seconds after each "
    "block holding an event. Prints the file written.",
    {{"--lan", nullptr, "the demo was recorded on a LAN (20 blocks a second, else 10)"},
     {"--before", "S", "seconds kept before an event (default 6)"},
     {"--after", "S", "seconds kept after an event (default 3)"},
     {"--events", "LIST",
      "comma list of frag, connect, centerprint, pause, print, stufftext, updatecolors, damage, "
      "killedmonster, foundsecret (default frag,connect,centerprint,pause)"},
     kToolPartial},
    2,
    2,
    RunCompress};

// --from and --to are written without brackets because RunCut asks ClipTime for both every time,
// unlike render, which asks only for those given.
extern const TCommand kCutCommand = {
    "cut",
    "--from T --to T [--level N] [--partial] IN OUT",
    "Writes the blocks whose server time lies from --from to --to, after the header line and the opening "
    "of their level (its serverinfo block and the two after it), so that the clip plays by itself. A "
    "level's time starts again at its serverinfo: the times name moments of the first level that has a "
    "block in the range, or of level N. Times are seconds (75.5) or m:ss.ss (1:15.5).",
    {{"--from", "T", "the first moment"},
     {"--to", "T", "the last moment"},
     {"--level", "N", "the level to cut from, 1 for the first"},
     kToolPartial},
    2,
    2,
    RunCut};

}  // namespace cli
