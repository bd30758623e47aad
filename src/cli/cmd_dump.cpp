// dump and timeline: a demo as lines of text or JSON.
#include <cstdio>

#include "cli/cli.h"
#include "cli/report.h"
#include "document/numtext.h"
#include "editing/codec.h"
#include "editing/commands.h"
#include "timeline/timeline.h"

namespace cli {

int DumpSource(TCall& c);  // cmd_build.cpp

namespace {

int RunDump(TCall& c) {
    if (c.Has("--source")) return DumpSource(c);
    TDemoDocument doc;
    const TReadResult res = LoadDemo(doc, c.Args[0], c.Host, c);
    const bool fields = c.Has("--fields"), json = c.Has("--json");
    std::string line;
    const TDocLists lists(doc);
    TFieldTable rows;
    for (size_t b = 0; b < doc.BlockCount(); ++b) {
        const TMessageBlock& block = doc.Block(b);
        for (size_t m = 0; m < block.MsgCount(); ++m) {
            std::string failed;
            if (fields) {
                // As the Edit Message window shows them: the rows up to a
                // list index that has no row, then what went wrong.
                rows.clear();
                const auto data = block.Data(m);
                try {
                    DecodeMsgInto(block.ProtocolAt(m), data.data(), data.size(), lists.Lists, rows);
                } catch (const EListError& e) {
                    failed = e.what();
                }
            }
            if (json) {
                line = MsgJson(b, m, block, fields ? &rows : nullptr, failed).dump();
                line += '\n';
            } else {
                line.clear();
                AppendInt(line, (long long)b);
                line += '\t';
                AppendInt(line, (long long)m);
                line += '\t';
                line += Escaped(block.Caption(m));
                line += '\n';
                if (fields) {
                    for (const TFieldRow& r : rows) {
                        line += '\t';
                        line += Escaped(r.Parameter, true);
                        line += '\t';
                        line += Escaped(r.Type, true);
                        line += '\t';
                        line += Escaped(r.Value, true);
                        line += '\n';
                    }
                    if (!failed.empty()) line += "\terror: " + failed + "\n";
                }
            }
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    }
    return Incomplete(res) ? kIncomplete : kOk;
}

int RunTimeline(TCall& c) {
    TDemoDocument doc;
    const TReadResult res = LoadDemo(doc, c.Args[0], c.Host, c);
    TTimeline timeline;
    timeline.Build(doc);
    std::string out;
    AppendTimelineTable(out, timeline);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return Incomplete(res) ? kIncomplete : kOk;
}

}  // namespace

extern const TCommand kDumpCommand = {"dump", "[--fields] [--json] [--source] FILE",
    "One line per message: block index, message index, caption (line feeds as \\n). With --fields each "
    "message is followed by its field rows as the Edit Message window shows them: a tab, then parameter, "
    "type and value separated by tabs. With --json one JSON object per message and line. With --source the whole demo as text that build "
    "reads back into the same bytes: the header line, each block with its view angles, each message as its "
    "caption line and its field rows, or as its bytes in hex when its type has no rows or they would not "
    "give its bytes back; with --json too, the same as JSON lines: a header object, a block object with "
    "\"angles\", then the message objects of --fields, with \"hex\" in place of \"fields\" where there are none.",
    {{"--fields", nullptr, "the field rows of each message"}, {"--json", nullptr, "JSON objects, one per line"},
     {"--source", nullptr, "the text (or with --json the JSON lines) that build reads back"}},
    1, 1, RunDump};

extern const TCommand kTimelineCommand = {"timeline", "FILE",
    "The timeline as a table: one line per block with its number, its time (\"-\" before the first time "
    "message), its marks (level, print, centerprint, frag, pause, backward, jump) and its print texts, "
    "separated by tabs.",
    {}, 1, 1, RunTimeline};

}  // namespace cli
