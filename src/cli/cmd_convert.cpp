// convert: a demo rewritten in another protocol, streaming block by block.
#include <cstdio>

#include "cli/cli.h"
#include "platform/errors.h"
#include "tools/convert.h"

namespace cli {
namespace {

// Options are judged before IN is opened, so a usage error costs no reading. ConvertDemo then runs
// once, with a memory sink for standard output or a file sink for a path.
int RunConvert(TCall& c) {
    const std::string* version = c.Value("--protocol");
    if (!version) throw EUsage("--protocol is needed");
    int flags = 0;
    if (const std::string* v = c.Value("--flags")) flags = ParseInt(*v, "--flags");
    // This has to come before the cast to uint32_t below, where -1 would turn into 4294967295 and
    // pass as a set of flags.
    if (flags < 0) throw EUsage("--flags takes a number from 0 up");
    TProtocol target;
    std::string why;
    if (!ParseTargetProtocol(ParseInt(*version, "--protocol"), uint32_t(flags), target, why)) throw EUsage(why);

    const std::string& in = c.Args[0];
    const std::string& out = c.Args[1];
    // "-" is a stream and not a path, so only two real names are compared. IN is still being read
    // while the output is produced, so the two must differ.
    if (in != "-" && out != "-" && SameFile(in, out)) throw EDemoError("Cannot convert " + in + " into itself.");
    std::unique_ptr<TDemoSource> src = OpenSource(in);
    // Leaves before a sink exists, so an empty input does not touch OUT.
    if (src->AtEnd()) return EmptyInput(c);
    TConvertReport report;
    if (out == "-") {
        // Held until it is complete: a refusal writes nothing.
        TDemoMemorySink sink;
        report = ConvertDemo(*src, sink, target, c.Host);
        TDemoStreamSink(stdout).Write(sink.Bytes.data(), sink.Bytes.size());
    } else {
        TDemoFileSink sink(out);
        report = ConvertDemo(*src, sink, target, c.Host);
        // Reached only when ConvertDemo returned. An exception from it skips the commit and the
        // printed name.
        sink.Commit();
        std::printf("%s\n", out.c_str());
    }
    for (const std::string& note : ConvertNotes(report)) c.Host.ShowMessage(note);
    return kOk;
}

}  // namespace

// A const object at namespace scope is private to its file by default; extern lets the table in
// commands.cpp link to it.
extern const TCommand kConvertCommand = {
    "convert",
    "--protocol 15|666|999 [--flags N] IN OUT",
    "Rewrites IN in another protocol and writes OUT: every serverinfo names the new protocol and every "
    "message is laid out as it reads it (coordinate and angle widths, the extended forms of entity "
    "updates, baselines and sounds). Messages the target lacks are dropped, and coordinates and angles "
    "are rounded to its steps; notes on standard error count what was dropped and give the largest "
    "rounding. A value the target cannot hold (a model number above 255 in protocol 15, a coordinate "
    "beyond its range, ...) refuses the whole conversion, naming the block and message: nothing is "
    "written, exit status 1.",
    {{"--protocol", "P", "the protocol to write: 15, 666 or 999"},
     {"--flags", "N",
      "the protocol-999 flags: 2 short angles, 4 float angles, 8 24-bit coordinates, "
      "16 float coordinates, 32 entity scale, 128 32-bit coordinates (added up; default 0)"}},
    2,
    2,
    RunConvert};

}  // namespace cli
