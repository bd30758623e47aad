// brovanta-cli: the editor's batch companion. Each command reads demo files
// with the editor's own core; results go to standard output, messages and
// errors to standard error. "-" names standard input or output where one
// file is read or written.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/report.h"
#include "document/demobuilder.h"
#include "document/demofile.h"
#include "document/errors.h"
#include "document/numtext.h"
#include "document/protocol.h"
#include "document/reader.h"
#include "document/writer.h"
#include "editing/commands.h"
#include "sidewindows/infolines.h"
#include "platform/settings.h"
#include "timeline/timeline.h"
#include "tools/clip.h"
#include "tools/effects.h"
#include "tools/filetools.h"

namespace {

// Exit statuses.
enum : int { kOk = 0, kError = 1, kUsage = 2, kIncomplete = 3 };

// ---- the host: messages to standard error, questions answered from --yes,
// a progress line while standard error is a terminal.

class TCliHost : public IHost {
public:
    bool yes = false;
    bool progress = false;
    std::string status;

    void ShowMessage(const std::string& text) override {
        ClearLine();
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    bool AskYesNo(const std::string& text) override {
        ClearLine();
        std::fprintf(stderr, "%s [%s]\n", text.c_str(), yes ? "Yes" : "No");
        return yes;
    }
    void ShowError(const std::string& text) override {
        ClearLine();
        std::fprintf(stderr, "error: %s\n", text.c_str());
    }
    void SetStatus(const std::string& text) override { status = text; }
    void ProgressShow(int, int) override {}
    void ProgressUpdate(int, const std::string& label) override {
        if (!progress) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        std::fprintf(stderr, "\r%s\033[K", label.c_str());
        shown_ = true;
    }
    void ProgressHide() override { ClearLine(); }

private:
    void ClearLine() {
        if (!shown_) return;
        std::fputs("\r\033[K", stderr);
        shown_ = false;
    }
    std::chrono::steady_clock::time_point last_{};
    bool shown_ = false;
};

// ---- the commands and their help

struct TOption {
    const char* Name;   // "--size"
    const char* Value;  // "N", or nullptr for a flag
    const char* Help;
};

struct TCall;
using TRun = int (*)(TCall&);

struct TCommand {
    const char* Name;
    const char* Args;  // the synopsis after the name
    const char* Help;
    std::vector<TOption> Options;
    size_t MinArgs, MaxArgs;
    TRun Run;
};

struct TCall {
    const TCommand* Cmd = nullptr;
    std::vector<std::string> Args;
    std::map<std::string, std::string> Values;
    std::set<std::string> Flags;
    TCliHost Host;
    bool Debug = false;
    bool Has(const char* flag) const { return Flags.count(flag) > 0; }
    const std::string* Value(const char* name) const {
        auto it = Values.find(name);
        return it == Values.end() ? nullptr : &it->second;
    }
};

const std::vector<TOption> kGlobalOptions = {
    {"--debug", nullptr, "captions as in the editor's Debug mode"},
    {"--yes", nullptr, "answer Yes to questions (default No)"},
    {"--help", nullptr, "this help, or with a command the command's help"},
};

const char* const kExitText =
    "0  done\n"
    "1  an error: a file that cannot be read or written, a header line that is no number\n"
    "2  a usage error\n"
    "3  a demo did not load completely (a bad message, or more than 32,501 blocks), or a\n"
    "   file tool stopped at a damaged block; with several files, any one of them\n";

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int ParseInt(const std::string& text, const char* what) {
    int32_t v = 0;
    if (!TryStrToInt(text, v)) throw EUsage(std::string(what) + " takes a whole number, not '" + text + "'");
    return v;
}

// ---- reading and writing files, "-" included

std::vector<uint8_t> ReadStdin() {
    std::vector<uint8_t> bytes;
    uint8_t buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    return bytes;
}

std::vector<uint8_t>& StdinBytes() {
    static std::vector<uint8_t> bytes = ReadStdin();
    return bytes;
}

TReadResult LoadDemo(TDemoDocument& doc, const std::string& path, IHost& host, bool debug) {
    if (path == "-") {
        auto& bytes = StdinBytes();
        return ReadDemoBytes(doc, bytes.data(), bytes.size(), "(standard input)", host, TReadOptions{debug});
    }
    return ReadDemo(doc, path, host, TReadOptions{debug});
}

std::unique_ptr<TDemoSource> OpenSource(const std::string& path) {
    if (path == "-") {
        auto& bytes = StdinBytes();
        return TDemoSource::Memory(bytes.data(), bytes.size());
    }
    return TDemoSource::Open(path);
}

bool Incomplete(const TReadResult& r) {
    return r.Outcome == TReadOutcome::BadMessage || r.Outcome == TReadOutcome::TooLarge;
}

// A text on one line of its own: control bytes become escapes. A caption
// shows its line breaks as \n and doubles its backslashes; a field text
// keeps its backslashes (the field table's own \n escapes among them), so
// only \xNN escapes are added to it.
std::string Escaped(std::string_view s, bool field = false) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (!field && c == '\n') out += "\\n";
        else if (!field && c == '\r') out += "\\r";
        else if (!field && c == '\t') out += "\\t";
        else if (!field && c == '\\') out += "\\\\";
        else if (c < 32 || c == 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else out += char(c);
    }
    return out;
}

// ---- info

// What one file gives: its report text, the exit status it asks for.
struct TFileReport {
    std::string Text;
    int Status = kOk;
};

TFileReport InfoOf(const std::string& path, const TCall& c, IHost& host) {
    TFileReport r;
    const bool json = c.Has("--json");
    try {
        TDemoDocument doc;
        const TReadResult res = LoadDemo(doc, path, host, c.Debug);
        if (Incomplete(res)) r.Status = kIncomplete;
        if (json) {
            r.Text = InfoJson(doc, path, res).dump() + "\n";
        } else {
            for (const auto& line : InfoLines(doc)) r.Text += line + "\n";
            if (c.Has("--protocol")) r.Text += ProtocolLine(doc) + "\n";
        }
    } catch (const std::exception& e) {
        r.Status = kError;
        if (json) r.Text = nlohmann::json{{"file", JsonText(path)}, {"error", JsonText(e.what())}}.dump() + "\n";
        else r.Text = std::string("error: ") + e.what() + "\n";
    }
    return r;
}

int RunInfo(TCall& c) {
    const std::vector<std::string>& files = c.Args;
    int jobs = int(std::thread::hardware_concurrency());
    if (const std::string* v = c.Value("--jobs")) jobs = ParseInt(*v, "--jobs");
    jobs = std::clamp(jobs, 1, 256);
    std::vector<TFileReport> reports(files.size());
    if (files.size() == 1) {
        reports[0] = InfoOf(files[0], c, c.Host);
    } else {
        // Files are read on all cores; the reports come out in the order given.
        std::atomic<size_t> next{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < std::min<int>(jobs, int(files.size())); ++w)
            workers.emplace_back([&] {
                TNullHost quiet;  // the report carries what went wrong
                for (size_t k; (k = next++) < files.size();) reports[k] = InfoOf(files[k], c, quiet);
            });
        for (auto& t : workers) t.join();
    }
    int status = kOk;
    bool error = false;
    for (size_t k = 0; k < files.size(); ++k) {
        const TFileReport& r = reports[k];
        if (files.size() > 1 && !c.Has("--json")) std::printf("%s==> %s <==\n", k ? "\n" : "", files[k].c_str());
        // Text errors go to standard error; a JSON error object is a result.
        if (r.Status == kError && !c.Has("--json")) std::fputs(r.Text.c_str(), stderr);
        else std::fputs(r.Text.c_str(), stdout);
        if (r.Status == kError) error = true;
        else status = std::max(status, r.Status);
    }
    // An error outranks an incomplete load.
    return error ? kError : status;
}

// ---- dump

int RunDump(TCall& c) {
    TDemoDocument doc;
    const TReadResult res = LoadDemo(doc, c.Args[0], c.Host, c.Debug);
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

// ---- resave, sample

// Refuses a demo that did not load completely (unless --partial) or is
// empty; returns -1 when it may be written.
int Writable(TCall& c, const TReadResult& res) {
    if (Incomplete(res) && !c.Has("--partial")) {
        c.Host.ShowError(c.Args[0] + " did not load completely; nothing written (use --partial)");
        return kIncomplete;
    }
    if (res.Outcome == TReadOutcome::EmptyFile) {
        c.Host.ShowError(c.Args[0] + " is empty; nothing written");
        return kError;
    }
    return -1;
}

// Writes the document to the second argument ("-": standard output).
int WriteOut(TCall& c, TDemoDocument& doc) {
    if (c.Args[1] == "-") {
        const std::vector<uint8_t> bytes = WriteDemoBytes(doc, c.Host);
        TDemoStreamSink(stdout).Write(bytes.data(), bytes.size());
        return kOk;
    }
    WriteDemo(doc, SavePathWithExtension(c.Args[1]), c.Host);
    if (!c.Host.status.empty()) std::fprintf(stderr, "%s\n", c.Host.status.c_str());
    return kOk;
}

int RunResave(TCall& c) {
    TDemoDocument doc;
    const TReadResult res = LoadDemo(doc, c.Args[0], c.Host, c.Debug);
    if (const int rc = Writable(c, res); rc >= 0) return rc;
    return WriteOut(c, doc);
}

int RunFixTime(TCall& c) {
    const bool standardize = c.Has("--standardize"), linearize = c.Has("--linearize");
    if (standardize == linearize) throw EUsage("fixtime takes one of --standardize and --linearize");
    // Converted before anything is read: a bad step changes nothing.
    float step = 0.1f;
    if (const std::string* v = c.Value("--step")) {
        double d = 0;
        if (!TryStrToFloat(*v, d) || !(d > 0)) throw EUsage("--step takes a positive number of seconds, not '" + *v + "'");
        step = float(d);
    }
    TDemoDocument doc;
    const TReadResult res = LoadDemo(doc, c.Args[0], c.Host, c.Debug);
    if (const int rc = Writable(c, res); rc >= 0) return rc;
    TUndoHistory history;
    FixTime(doc, history, c.Host, standardize ? TTimeMethod::Standardize : TTimeMethod::Linearize, step);
    return WriteOut(c, doc);
}

int RunSample(TCall& c) {
    TSampleOptions opt;
    if (c.Args.size() == 2) opt.blocks = ParseInt(c.Args[1], "the block count");
    if (opt.blocks < 3 || opt.blocks > 1000000) throw EUsage("the sample needs 3 to 1000000 blocks");
    const TByteVec bytes = MakeSampleDemo(opt);
    if (c.Args[0] == "-") TDemoStreamSink(stdout).Write(bytes.data(), bytes.size());
    else SaveBytes(c.Args[0], bytes);
    return kOk;
}

// ---- the file tools

// Prints what a file tool wrote and said: 0 when it ran through, 3 when it
// stopped at a damaged block.
int ToolDone(const TToolResult& r, TCliHost& host) {
    for (const std::string& f : r.Files) std::printf("%s\n", f.c_str());
    for (const std::string& n : r.Notes) host.ShowMessage(n);
    return r.Notes.empty() ? kOk : kIncomplete;
}

int RunSplit(TCall& c) {
    TSplitOptions o;
    int size = kSplitSizeMax;
    if (const std::string* v = c.Value("--size")) size = ParseInt(*v, "--size");
    if (size < kSplitSizeMin || size > kSplitSizeMax)
        throw EUsage("--size takes " + std::to_string(kSplitSizeMin) + " to " + std::to_string(kSplitSizeMax) + " blocks");
    o.SplitSize = [size] { return size; };
    // Each further level gets the file's name with its number.
    int level = 1;
    const std::string base = SplitStem(c.Args[0]);
    o.PickLevelName = [&] { return base.substr(0, base.size() - 1) + "-" + std::to_string(++level) + ".dem"; };
    c.Host.yes = c.Has("--levels");
    return ToolDone(SplitDemo(c.Args[0], o, c.Host), c.Host);
}

int RunSplice(TCall& c) {
    const std::vector<std::string> inputs(c.Args.begin() + 1, c.Args.end());
    if (c.Args[0] == "-") {
        TDemoStreamSink out(stdout);
        TToolResult r = SpliceDemos(out, inputs, c.Host);
        return ToolDone(r, c.Host);
    }
    return ToolDone(SpliceDemos(c.Args[0], inputs, c.Host), c.Host);
}

// The event names of compress --events.
int EventCode(const std::string& name) {
    for (const TCompressEventInfo& e : kCompressEvents)
        if (name == e.Name) return e.Code;
    throw EUsage("no event named '" + name + "'");
}

int RunCompress(TCall& c) {
    TCompressOptions o;
    o.Lan = c.Has("--lan");
    if (const std::string* v = c.Value("--before")) o.Before = ParseInt(*v, "--before");
    if (const std::string* v = c.Value("--after")) o.After = ParseInt(*v, "--after");
    if (const std::string* v = c.Value("--events")) {
        o.Events.clear();
        size_t from = 0;
        while (from <= v->size()) {
            const size_t comma = std::min(v->find(',', from), v->size());
            const std::string name = v->substr(from, comma - from);
            if (!name.empty()) o.Events.push_back(EventCode(name));
            from = comma + 1;
        }
    }
    const std::string& in = c.Args[0];
    const std::string& out = c.Args[1];
    if (in == "-" || out == "-") {
        std::unique_ptr<TDemoSource> src = OpenSource(in);
        if (out == "-") {
            TDemoStreamSink sink(stdout);
            return ToolDone(CompressDemo(*src, sink, o, c.Host, in), c.Host);
        }
        TDemoFileSink sink(out);
        TToolResult r = CompressDemo(*src, sink, o, c.Host, in);
        sink.Commit();
        r.Files.push_back(out);
        return ToolDone(r, c.Host);
    }
    return ToolDone(CompressDemo(in, out, o, c.Host), c.Host);
}

double ClipTime(const TCall& c, const char* name) {
    const std::string* v = c.Value(name);
    if (!v) throw EUsage(std::string(name) + " is needed");
    double t = 0;
    if (!ParseClipTime(*v, t)) throw EUsage(std::string(name) + " takes seconds or m:ss.ss, not '" + *v + "'");
    return t;
}

int RunCut(TCall& c) {
    TClipOptions o;
    o.From = ClipTime(c, "--from");
    o.To = ClipTime(c, "--to");
    if (o.To < o.From) throw EUsage("--to comes before --from");
    if (const std::string* v = c.Value("--level")) {
        o.Level = ParseInt(*v, "--level");
        if (o.Level < 1) throw EUsage("--level counts from 1");
    }
    const std::string& in = c.Args[0];
    const std::string& out = c.Args[1];
    if (in != "-" && out != "-" && SameFile(in, out)) throw EDemoError("Cannot cut " + in + " into itself.");
    std::unique_ptr<TDemoSource> src = OpenSource(in);
    TClipResult r;
    if (out == "-") {
        TDemoStreamSink sink(stdout);
        r = CutDemo(*src, sink, o, c.Host);
    } else {
        TDemoFileSink sink(out);
        r = CutDemo(*src, sink, o, c.Host);
        sink.Commit();
        std::printf("%s\n", out.c_str());
    }
    std::fprintf(stderr, "level %d, blocks %llu to %llu (%llu blocks), %s to %s s\n", r.Level,
                 (unsigned long long)r.FirstBlock, (unsigned long long)r.LastBlock, (unsigned long long)r.Blocks,
                 FormatReal(r.FirstTime).c_str(), FormatReal(r.LastTime).c_str());
    if (!r.Note.empty()) {
        c.Host.ShowMessage(r.Note);
        return kIncomplete;
    }
    return kOk;
}

// ---- timeline

int RunTimeline(TCall& c) {
    TDemoDocument doc;
    const TReadResult res = LoadDemo(doc, c.Args[0], c.Host, c.Debug);
    TTimeline timeline;
    timeline.Build(doc);
    std::string out;
    AppendTimelineTable(out, timeline);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return Incomplete(res) ? kIncomplete : kOk;
}

const size_t kMany = size_t(-1);

const std::vector<TCommand> kCommands = {
    {"info", "[--protocol] [--json] [--jobs N] FILE...",
     "The Information values of each demo: blocks, messages, map, estimated length, models, sounds, "
     "entities. With --json one JSON object per file and line: those values, the protocols, the levels "
     "with their maps and block ranges, the duration and the prints; a file that cannot be read gives an "
     "object with \"file\" and \"error\". Several files are read in parallel on all cores; the reports "
     "come out in the order given.",
     {{"--protocol", nullptr, "add a line naming the demo's protocol(s)"},
      {"--json", nullptr, "JSON objects, one per line"},
      {"--jobs", "N", "read at most N files at once (default: one per core)"}},
     1, kMany, RunInfo},
    {"dump", "[--fields] [--json] FILE",
     "One line per message: block index, message index, caption (line feeds as \\n). With --fields each "
     "message is followed by its field rows as the Edit Message window shows them: a tab, then parameter, "
     "type and value separated by tabs. With --json one JSON object per message and line.",
     {{"--fields", nullptr, "the field rows of each message"}, {"--json", nullptr, "JSON objects, one per line"}},
     1, 1, RunDump},
    {"resave", "[--partial] IN OUT",
     "Reads IN and writes OUT as File > Open then File > Save do. Refused when IN did not load completely "
     "(a bad message, or more blocks than a document holds) unless --partial is given.",
     {{"--partial", nullptr, "write what loaded before a bad message or the block limit"}}, 2, 2, RunResave},
    {"fixtime", "--standardize|--linearize [--step S] [--partial] IN OUT",
     "Renumbers the time messages of IN as Edit > Fix Time does and writes OUT: every S seconds from 0 "
     "(--standardize), or steadily increasing by the differences IN holds (--linearize).",
     {{"--standardize", nullptr, "time messages 0, S, 2S, ..."},
      {"--linearize", nullptr, "a time that restarts or runs back continues upwards"},
      {"--step", "S", "seconds between time messages with --standardize (default 0.1)"},
      {"--partial", nullptr, "write what loaded before a bad message or the block limit"}},
     2, 2, RunFixTime},
    {"sample", "OUT [N]", "Writes the generated sample demo of N blocks (default 400).", {}, 1, 2, RunSample},
    {"split", "[--size N] [--levels] FILE",
     "Cuts FILE into pieces named like it with the piece number as extension (a.dem gives a.0, a.1, ...): "
     "the first holds N + 1 blocks, every later one the demo's opening (header line and first three "
     "blocks) and the next N + 1. Prints the pieces written.",
     {{"--size", "N", "blocks per piece after the opening, 4 to 32497 (default 32497)"},
      {"--levels", nullptr, "start a series of its own at every level change: a-2.0, a-3.0, ..."}},
     1, 1, RunSplit},
    {"splice", "OUT IN IN...",
     "Joins demos: the header line and first three blocks of the first IN, then the blocks of every IN "
     "from the fourth on. Prints the file written.",
     {}, 3, kMany, RunSplice},
    {"compress", "[--lan] [--before S] [--after S] [--events LIST] IN OUT",
     "Keeps the blocks around events and drops the rest: from S seconds before to S seconds after each "
     "block holding an event. Prints the file written.",
     {{"--lan", nullptr, "the demo was recorded on a LAN (20 blocks a second, else 10)"},
      {"--before", "S", "seconds kept before an event (default 6)"},
      {"--after", "S", "seconds kept after an event (default 3)"},
      {"--events", "LIST",
       "comma list of frag, connect, centerprint, pause, print, stufftext, updatecolors, damage, "
       "killedmonster, foundsecret (default frag,connect,centerprint,pause)"}},
     2, 2, RunCompress},
    {"cut", "--from T --to T [--level N] IN OUT",
     "Writes the blocks whose server time lies from --from to --to, after the header line and the opening "
     "of their level (its serverinfo block and the two after it), so that the clip plays by itself. A "
     "level's time starts again at its serverinfo: the times name moments of the first level that has a "
     "block in the range, or of level N. Times are seconds (75.5) or m:ss.ss (1:15.5).",
     {{"--from", "T", "the first moment"}, {"--to", "T", "the last moment"},
      {"--level", "N", "the level to cut from, 1 for the first"}},
     2, 2, RunCut},
    {"timeline", "FILE",
     "The timeline as a table: one line per block with its number, its time (\"-\" before the first time "
     "message), its marks (level, print, centerprint, frag, pause, backward, jump) and its print texts, "
     "separated by tabs.",
     {}, 1, 1, RunTimeline},
};

const TCommand* FindCommand(const std::string& name) {
    for (const TCommand& c : kCommands)
        if (name == c.Name) return &c;
    return nullptr;
}

// Wraps text at width, each line after the first indented by indent.
std::string Wrap(const std::string& text, size_t indent, size_t width = 78) {
    std::string out, line;
    size_t pos = 0;
    const std::string pad(indent, ' ');
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(pos, end - pos);
        if (!line.empty() && line.size() + 1 + word.size() + indent > width) {
            out += line + "\n" + pad;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        pos = end + 1;
    }
    return out + line;
}

void PrintOptions(std::FILE* f, const std::vector<TOption>& options) {
    for (const TOption& o : options) {
        std::string head = std::string("  ") + o.Name + (o.Value ? std::string(" ") + o.Value : "");
        if (head.size() < 20) head.resize(20, ' ');
        else head += "\n" + std::string(20, ' ');
        std::fprintf(f, "%s%s\n", head.c_str(), Wrap(o.Help, 20).c_str());
    }
}

void PrintUsage(std::FILE* f) {
    std::fputs("usage: brovanta-cli [--debug] [--yes] COMMAND [OPTIONS] ARGS...\n"
               "       brovanta-cli COMMAND --help\n\ncommands:\n",
               f);
    for (const TCommand& c : kCommands)
        std::fprintf(f, "  %s %s\n", c.Name, c.Args);
    std::fputs("\noptions of every command:\n", f);
    PrintOptions(f, kGlobalOptions);
    std::fputs("\n\"-\" stands for standard input or output where one file is read or written.\n\nexit status:\n", f);
    std::fputs(kExitText, f);
}

void PrintCommandHelp(const TCommand& c) {
    std::printf("usage: brovanta-cli %s %s\n\n%s\n", c.Name, c.Args, Wrap(c.Help, 0).c_str());
    if (!c.Options.empty()) {
        std::puts("\noptions:");
        PrintOptions(stdout, c.Options);
    }
}

// The manual page, in roff, from the same texts.
std::string RoffEscape(const std::string& s) {
    std::string out;
    for (char ch : s) {
        if (ch == '\\') out += "\\e";
        else if (ch == '-') out += "\\-";
        else out += ch;
    }
    return out;
}

void PrintMan() {
    std::puts(".TH BROVANTA-CLI 1 \"\" \"Brovanta 0.95\" \"User Commands\"");
    std::puts(".SH NAME\nbrovanta\\-cli \\- read, cut, join and compress Quake demo files");
    std::puts(".SH SYNOPSIS");
    for (const TCommand& c : kCommands)
        std::printf(".B brovanta\\-cli\n%s\n.br\n", RoffEscape(std::string(c.Name) + " " + c.Args).c_str());
    std::puts(".SH DESCRIPTION\nThe command\\-line companion of the Brovanta demo editor. Results go to standard "
              "output, messages and errors to standard error. \"\\-\" stands for standard input or output where "
              "one file is read or written. A long run on a terminal shows a progress line.");
    std::puts(".SH COMMANDS");
    for (const TCommand& c : kCommands) {
        std::printf(".TP\n.B %s\n%s\n", RoffEscape(std::string(c.Name) + " " + c.Args).c_str(),
                    RoffEscape(c.Help).c_str());
        for (const TOption& o : c.Options)
            std::printf(".RS\n.TP\n.B %s\n%s\n.RE\n",
                        RoffEscape(std::string(o.Name) + (o.Value ? std::string(" ") + o.Value : "")).c_str(),
                        RoffEscape(o.Help).c_str());
    }
    std::puts(".SH OPTIONS");
    for (const TOption& o : kGlobalOptions) std::printf(".TP\n.B %s\n%s\n", RoffEscape(o.Name).c_str(), RoffEscape(o.Help).c_str());
    std::puts(".SH EXIT STATUS");
    std::string exits = kExitText;
    size_t pos = 0;
    while (pos < exits.size()) {
        const size_t nl = exits.find('\n', pos);
        std::string line = exits.substr(pos, nl - pos);
        pos = nl == std::string::npos ? exits.size() : nl + 1;
        if (line.size() > 3 && line[0] != ' ') std::printf(".TP\n.B %s\n%s\n", line.substr(0, 1).c_str(), RoffEscape(line.substr(3)).c_str());
        else std::printf("%s\n", RoffEscape(line.substr(std::min<size_t>(3, line.size()))).c_str());
    }
    std::puts(".SH SEE ALSO\n.BR brovanta (1)");
}

// Completion for bash, from the same tables.
void PrintBashCompletion() {
    std::string commands, cases;
    for (const TCommand& c : kCommands) {
        commands += std::string(commands.empty() ? "" : " ") + c.Name;
        std::string opts = "--debug --yes --help";
        for (const TOption& o : c.Options) opts += std::string(" ") + o.Name;
        cases += std::string("    ") + c.Name + ") opts=\"" + opts + "\" ;;\n";
    }
    std::printf("# bash completion for brovanta-cli\n"
                "_brovanta_cli() {\n"
                "  local cur cmd opts i\n"
                "  cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
                "  cmd=\"\"\n"
                "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
                "    case \"${COMP_WORDS[i]}\" in -*) ;; *) cmd=\"${COMP_WORDS[i]}\"; break ;; esac\n"
                "  done\n"
                "  if [ -z \"$cmd\" ]; then\n"
                "    COMPREPLY=($(compgen -W \"%s --debug --yes --help\" -- \"$cur\"))\n"
                "    return\n"
                "  fi\n"
                "  case \"$cmd\" in\n%s"
                "    *) opts=\"\" ;;\n"
                "  esac\n"
                "  if [[ \"$cur\" == -* ]]; then\n"
                "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
                "  else\n"
                "    COMPREPLY=($(compgen -f -X '!*.@(dem|DEM|[0-9]*)' -- \"$cur\") $(compgen -d -- \"$cur\"))\n"
                "  fi\n"
                "}\n"
                "complete -F _brovanta_cli -o filenames brovanta-cli\n",
                commands.c_str(), cases.c_str());
}

const TOption* FindOption(const std::vector<TOption>& options, const std::string& name) {
    for (const TOption& o : options)
        if (name == o.Name) return &o;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    TCall call;
    bool help = false;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) rest.emplace_back(argv[i]);
    try {
        // The command is the first word that is not an option.
        size_t at = 0;
        for (; at < rest.size(); ++at) {
            const std::string& a = rest[at];
            if (a == "--man") {
                PrintMan();
                return kOk;
            }
            if (a == "--bash-completion") {
                PrintBashCompletion();
                return kOk;
            }
            if (a == "--help" || a == "-h") help = true;
            else if (a == "--debug") call.Debug = true;
            else if (a == "--yes") call.Host.yes = true;
            else if (a.size() > 1 && a[0] == '-') throw EUsage("unknown option " + a);
            else break;
        }
        if (at == rest.size()) {
            PrintUsage(help ? stdout : stderr);
            return help ? kOk : kUsage;
        }
        call.Cmd = FindCommand(rest[at]);
        if (!call.Cmd) throw EUsage("no command named '" + rest[at] + "'");
        for (++at; at < rest.size(); ++at) {
            const std::string& a = rest[at];
            if (a == "--help" || a == "-h") {
                help = true;
            } else if (a == "--debug") {
                call.Debug = true;
            } else if (a == "--yes") {
                call.Host.yes = true;
            } else if (a.size() > 1 && a[0] == '-') {
                const TOption* o = FindOption(call.Cmd->Options, a);
                if (!o) throw EUsage(std::string(call.Cmd->Name) + " has no option " + a);
                if (o->Value) {
                    if (at + 1 >= rest.size()) throw EUsage(a + " needs a value");
                    call.Values[a] = rest[++at];
                } else {
                    call.Flags.insert(a);
                }
            } else {
                call.Args.push_back(a);
            }
        }
        if (help) {
            PrintCommandHelp(*call.Cmd);
            return kOk;
        }
        if (call.Args.size() < call.Cmd->MinArgs || call.Args.size() > call.Cmd->MaxArgs)
            throw EUsage(std::string("usage: brovanta-cli ") + call.Cmd->Name + " " + call.Cmd->Args);
        call.Host.progress = isatty(fileno(stderr)) != 0;
        const int status = call.Cmd->Run(call);
        // Results still in the buffer are written now: a full disk or a
        // closed stream behind standard output is an error, not success.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            call.Host.ShowError("Cannot write the results to standard output");
            return kError;
        }
        return status;
    } catch (const EUsage& e) {
        std::fprintf(stderr, "brovanta-cli: %s\n(brovanta-cli --help lists the commands)\n", e.what());
        return kUsage;
    } catch (const std::exception& e) {
        call.Host.ShowError(e.what());
        return kError;
    }
}
