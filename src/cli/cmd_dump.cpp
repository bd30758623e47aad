// dump and timeline: a demo as lines of text or JSON.
#include <cstdio>
#include <memory>

#include "cli/cli.h"
#include "cli/report.h"
#include "document/levels.h"
#include "document/numtext.h"
#include "editing/codec.h"
#include "editing/commands.h"
#include "timeline/timeline.h"

namespace cli {

int DumpSource(TCall& c);  // cmd_build.cpp

namespace {

// Writes the lines of one block's messages.
class TDumpWriter {
public:
    TDumpWriter(bool fields, bool json, const TCodecLists* lists) : fields_(fields), json_(json), lists_(lists) {}

    void Block(const TMessageBlock& block, size_t b) {
        for (size_t m = 0; m < block.MsgCount(); ++m) {
            std::string failed;
            if (fields_) {
                // As the Edit Message window shows them: the rows up to a
                // list index that has no row, then what went wrong.
                rows_.clear();
                const auto data = block.Data(m);
                try {
                    DecodeMsgInto(block.ProtocolAt(m), data.data(), data.size(), level_ ? *level_ : *lists_, rows_);
                } catch (const EListError& e) {
                    failed = e.what();
                }
                // A later level's messages name its own models and sounds.
                if (block.MsgType(m) == mcServerInfo && ++levels_ > 1) {
                    LevelListsOf(data, levelModels_, levelSounds_);
                    level_ = std::make_unique<TCodecLists>(TCodecLists{levelModels_, levelSounds_, lists_->Entities});
                }
            }
            if (json_) {
                line_ = MsgJson(b, m, block, fields_ ? &rows_ : nullptr, failed).dump();
                line_ += '\n';
            } else {
                line_.clear();
                AppendInt(line_, (long long)b);
                line_ += '\t';
                AppendInt(line_, (long long)m);
                line_ += '\t';
                line_ += Escaped(block.Caption(m));
                line_ += '\n';
                if (fields_) {
                    for (const TFieldRow& r : rows_) {
                        line_ += '\t';
                        line_ += Escaped(r.Parameter, true);
                        line_ += '\t';
                        line_ += Escaped(r.Type, true);
                        line_ += '\t';
                        line_ += Escaped(r.Value, true);
                        line_ += '\n';
                    }
                    if (!failed.empty()) line_ += "\terror: " + failed + "\n";
                }
            }
            std::fwrite(line_.data(), 1, line_.size(), stdout);
        }
    }

private:
    bool fields_, json_;
    const TCodecLists* lists_;
    int levels_ = 0;  // serverinfo messages passed
    std::vector<std::string> levelModels_, levelSounds_;
    std::unique_ptr<TCodecLists> level_;  // a later level's lists
    TFieldTable rows_;
    std::string line_;
};

// Streams the demo block by block: each block is written as soon as it is
// read and then let go. The field rows name models, sounds and entities by
// the rows the whole demo gives those lists (as in the Edit Message window
// once the demo is open; a later level's models and sounds by its own
// serverinfo), so --fields reads the demo a first time for the lists alone.
int RunDump(TCall& c) {
    if (c.Has("--source")) return DumpSource(c);
    const bool fields = c.Has("--fields"), json = c.Has("--json");
    std::FILE* spool = nullptr;
    struct TCloser {
        std::FILE*& f;
        ~TCloser() {
            if (f) std::fclose(f);
        }
    } closer{spool};
    TDemoDocument listed;
    std::unique_ptr<TDocLists> lists;
    if (fields) {
        TNullHost quiet;  // the second read says what there is to say
        TReadOptions first = ReadOptionsOf(c);
        first.OnBlock = [](const TMessageBlock&, int32_t) {};
        std::unique_ptr<TDemoSource> src = OpenSourceAgain(c.Args[0], spool);
        ReadDemoSource(listed, *src, c.Args[0], quiet, first);
        lists = std::make_unique<TDocLists>(listed);
    }
    TDumpWriter writer(fields, json, lists ? &lists->Lists : nullptr);
    TReadOptions o = ReadOptionsOf(c);
    o.OnBlock = [&](const TMessageBlock& block, int32_t b) { writer.Block(block, size_t(b)); };
    TDemoDocument doc;
    std::unique_ptr<TDemoSource> src = fields ? OpenSourceAgain(c.Args[0], spool) : OpenSource(c.Args[0]);
    const TReadResult res = ReadDemoSource(doc, *src, c.Args[0] == "-" ? "(standard input)" : c.Args[0], c.Host, o);
    if (res.Outcome == TReadOutcome::EmptyFile) return EmptyInput(c);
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

extern const TCommand kDumpCommand = {
    "dump",
    "[--fields] [--json] [--source] FILE",
    "One line per message: block index, message index, caption (line feeds as \\n). With --fields each "
    "message is followed by its field rows as the Edit Message window shows them: a tab, then parameter, "
    "type and value separated by tabs. With --json one JSON object per message and line. With --source the whole demo "
    "as text that build "
    "reads back into the same bytes: the header line, each block with its view angles, each message as its "
    "caption line and its field rows, or as its bytes in hex when its type has no rows or they would not "
    "give its bytes back; with --json too, the same as JSON lines: a header object, a block object with "
    "\"angles\", then the message objects of --fields, with \"hex\" in place of \"fields\" where there are none.",
    {{"--fields", nullptr, "the field rows of each message"},
     {"--json", nullptr, "JSON objects, one per line"},
     {"--source", nullptr, "the text (or with --json the JSON lines) that build reads back"}},
    1,
    1,
    RunDump};

extern const TCommand kTimelineCommand = {
    "timeline",
    "FILE",
    "The timeline as a table: one line per block with its number, its time (\"-\" before the first time "
    "message), its marks (level, print, centerprint, frag, pause, backward, jump) and its print texts, "
    "separated by tabs.",
    {},
    1,
    1,
    RunTimeline};

}  // namespace cli
