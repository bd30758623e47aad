// resave, fixtime and sample: whole demos loaded, changed and written.
#include <cstdio>
#include <optional>

#include "cli/cli.h"
#include "document/demobuilder.h"
#include "document/history.h"
#include "document/numtext.h"
#include "tools/effects.h"

namespace cli {
namespace {

// Nothing is changed between loading and writing; any difference between IN and OUT comes from the
// reading and writing themselves.
int RunResave(TCall& c) {
    TDemoDocument doc;
    const TReadResult res = LoadDemo(doc, c.Args[0], c.Host, c);
    // A result of 0 or more is the exit status to stop with; a negative one means the document may
    // be written.
    if (const int rc = Writable(c, res); rc >= 0) return rc;
    return WriteOut(c, doc);
}

// The document is changed in memory between the load and WriteOut, so IN has been read to its end
// before OUT is written.
int RunFixTime(TCall& c) {
    const bool standardize = c.Has("--standardize"), linearize = c.Has("--linearize");
    // The two are equal when both or neither were given, so one comparison refuses both cases.
    if (standardize == linearize) throw EUsage("fixtime takes one of --standardize and --linearize");
    // Converted before anything is read: a bad step changes nothing.
    float step = 0.1f;
    // Text that is no number and a number TimeStepOf turns down both leave typed empty and share
    // one message. The step is checked with --linearize too, so a bad one is refused there as
    // well.
    if (const std::string* v = c.Value("--step")) {
        double d = 0;
        const std::optional<float> typed = TryStrToFloat(*v, d) ? TimeStepOf(d) : std::nullopt;
        if (!typed) throw EUsage("--step takes a positive number of seconds, not '" + *v + "'");
        step = *typed;
    }
    TDemoDocument doc;
    const TReadResult res = LoadDemo(doc, c.Args[0], c.Host, c);
    if (const int rc = Writable(c, res); rc >= 0) return rc;
    // FixTime wants a history to work with. This one is local and is dropped with the document
    // when the command ends.
    TUndoHistory history;
    FixTime(doc, history, c.Host, standardize ? TTimeMethod::Standardize : TTimeMethod::Linearize, step);
    return WriteOut(c, doc);
}

// The demo is generated complete in memory before the first byte goes out, to standard output or
// to the named file.
int RunSample(TCall& c) {
    TSampleOptions opt;
    // Without N the default held by TSampleOptions stands, and it passes through the same range
    // check below.
    if (c.Args.size() == 2) opt.blocks = ParseInt(c.Args[1], "the block count");
    if (opt.blocks < 3 || opt.blocks > 1000000) throw EUsage("the sample needs 3 to 1000000 blocks");
    const TByteVec bytes = MakeSampleDemo(opt);
    if (c.Args[0] == "-") TDemoStreamSink(stdout).Write(bytes.data(), bytes.size());
    else SaveBytes(c.Args[0], bytes);
    return kOk;
}

}  // namespace

// Both arguments are required: the function reads Args[0] itself and leaves the output argument to
// WriteOut.
extern const TCommand kResaveCommand = {
    "resave",
    "[--partial] IN OUT",
    "Reads IN and writes OUT as File > Open then File > Save do. Refused when IN did not load completely "
    "(a bad message, or more blocks than a document holds) unless --partial is given.",
    {{"--partial", nullptr, "write what loaded before a bad message or the block limit"}},
    2,
    2,
    RunResave};

// The step's default appears twice, as 0.1f in RunFixTime and in the help here; change them
// together.
extern const TCommand kFixTimeCommand = {
    "fixtime",
    "--standardize|--linearize [--step S] [--partial] IN OUT",
    "Renumbers the time messages of IN as Edit > Fix Time does and writes OUT: every S seconds from 0 "
    "(--standardize), or steadily increasing by the differences IN holds (--linearize).",
    {{"--standardize", nullptr, "time messages 0, S, 2S, ..."},
     {"--linearize", nullptr, "a time that restarts or runs back continues upwards"},
     {"--step", "S", "seconds between time messages with --standardize (default 0.1)"},
     {"--partial", nullptr, "write what loaded before a bad message or the block limit"}},
    2,
    2,
    RunFixTime};

// From 1 to 2 arguments, as N may be left out. The kinds follow the argument order: OUT is a demo,
// N is no file.
extern const TCommand kSampleCommand = {"sample",
                                        "OUT [N]",
                                        "Writes the generated sample demo of N blocks (default 400).",
                                        {},
                                        1,
                                        2,
                                        RunSample,
                                        {TFileKind::Demo, TFileKind::None}};

}  // namespace cli
