// clips: one clip for every moment a pattern or an event names, over many
// demos at once.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "cli/cli.h"
#include "cli/report.h"
#include "document/numtext.h"
#include "tools/clip.h"
#include "tools/clips.h"

namespace cli {
namespace {

// Cuts clips from many demos in parallel and reports them in the order the files were given.
// RunClips first turns the options into one TClipsOptions, so a wrong command line ends the call
// before a file is read. Worker threads then take file indexes from a shared counter, and each
// fills the TFileClips slot of its index, where a non-empty Error marks a file that failed.
// Printing starts only after every thread has been joined.
struct TFileClips {
    TClipsResult Result;
    std::string Error;
};

// An absent option yields the fallback, while one that is present but does not parse is a usage
// error and never falls back.
double Seconds(const TCall& c, const char* name, double fallback) {
    const std::string* v = c.Value(name);
    if (!v) return fallback;
    double t = 0;
    if (!ParseClipTime(*v, t)) throw EUsage(std::string(name) + " takes seconds or m:ss.ss, not '" + *v + "'");
    return t;
}

int RunClips(TCall& c) {
    TClipsOptions o;
    // The pattern is compiled once here and serves all files; a bad one surfaces as a usage error.
    if (const std::string* v = c.Value("--match")) {
        try {
            o.Match.emplace(*v, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            throw EUsage("--match takes a regular expression: " + std::string(e.what()));
        }
    }
    if (const std::string* v = c.Value("--events")) {
        size_t from = 0;
        // The <= lets a trailing comma end in one last empty name, which is skipped. For "a,,b"
        // from goes 0, 2, 3, 5: "a" is looked up, the empty name is passed over, "b" is looked up,
        // and 5 is past the size of 4.
        while (from <= v->size()) {
            // Without a further comma find returns npos, and npos + 1 would wrap from back to 0
            // and repeat the list forever; the size takes its place.
            const size_t comma = std::min(v->find(',', from), v->size());
            const std::string name = v->substr(from, comma - from);
            if (!name.empty()) {
                auto it = std::find_if(kCompressEvents.begin(), kCompressEvents.end(),
                                       [&](const TCompressEventInfo& e) { return name == e.Name; });
                if (it == kCompressEvents.end()) throw EUsage("no event named '" + name + "'");
                o.Events.push_back(it->Code);
            }
            from = comma + 1;
        }
    }
    // A LIST of nothing but commas adds no event, so it ends here as well.
    if (!o.Match && o.Events.empty()) throw EUsage("clips needs --match or --events");
    o.Before = Seconds(c, "--before", o.Before);
    o.After = Seconds(c, "--after", o.After);
    if (const std::string* v = c.Value("--out")) o.OutDir = *v;
    for (const std::string& f : c.Args)
        if (f == "-") throw EUsage("clips reads each file twice: standard input cannot be one");
    int jobs = int(std::thread::hardware_concurrency());
    if (const std::string* v = c.Value("--jobs")) jobs = ParseInt(*v, "--jobs");
    // hardware_concurrency may return 0 when the count is unknown; that, like a --jobs of 0 or
    // less, becomes one thread.
    jobs = std::clamp(jobs, 1, 256);

    const std::vector<std::string>& files = c.Args;
    // Sized before the threads start and not resized afterwards, so they can write to different
    // elements without a lock.
    std::vector<TFileClips> out(files.size());
    TClipNames names;
    // An exception that left a thread's function would end the whole program, so standard
    // exceptions become the text of the file's slot.
    auto one = [&](size_t k) {
        try {
            if (IsEmptyFile(files[k])) {
                out[k].Error = "the file is empty";
                return;
            }
            out[k].Result = MakeClips(files[k], o, names);
        } catch (const std::exception& e) {
            out[k].Error = e.what();
        }
    };
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    // No more threads than files: 8 jobs for 3 files start 3.
    for (int w = 0; w < std::min<int>(jobs, int(files.size())); ++w)
        workers.emplace_back([&] {
            // The atomic increment gives each index to one thread only. With 3 files and 2
            // threads, indexes 0 to 2 are handed out, then each thread draws 3 or 4 and stops.
            for (size_t k; (k = next++) < files.size();) one(k);
        });
    // The slots may be read only after this, and the threads use locals of this function by
    // reference, so they must end before it returns.
    for (auto& t : workers) t.join();

    const bool json = c.Has("--json");
    int status = kOk;
    for (size_t k = 0; k < files.size(); ++k) {
        if (!out[k].Error.empty()) {
            c.Host.ShowError(files[k] + ": " + out[k].Error);
            // Replaces a 3 set by an earlier file, and the test for kOk below keeps a later
            // damaged file from lowering it again: damaged, failed, damaged gives 3, 1, 1.
            status = kError;
            continue;
        }
        for (const TClipMade& m : out[k].Result.Clips) {
            if (json) {
                const nlohmann::json j = {{"file", JsonText(m.File)}, {"source", JsonText(files[k])},
                                          {"time", m.Moment.Time},    {"text", JsonText(m.Moment.Text)},
                                          {"block", m.Moment.Block},  {"level", m.Moment.Level},
                                          {"moments", m.Moments},     {"first_block", m.FirstBlock},
                                          {"last_block", m.LastBlock}};
                std::printf("%s\n", j.dump().c_str());
            } else {
                // The text is escaped because a tab or line break of its own would break the
                // one-line, tab-separated form.
                std::printf("%s\t%s\t%s\n", m.File.c_str(), FormatReal(m.Moment.Time).c_str(),
                            Escaped(m.Moment.Text).c_str());
            }
        }
        // Notes go through the host to standard error, so standard output holds nothing but clip
        // lines.
        for (const std::string& n : out[k].Result.Notes) c.Host.ShowMessage(files[k] + ": " + n);
        // Stopped at a damaged block: the clips are those of the part before it.
        if (status == kOk && out[k].Result.Damaged) status = kIncomplete;
    }
    return status;
}

}  // namespace

// The defaults of 6 and 3 seconds named here are not set in this table: RunClips keeps what
// TClipsOptions starts with, so the two have to be changed together.
extern const TCommand kClipsCommand = {
    "clips",
    "[--match REGEX] [--events LIST] [--before S] [--after S] [--out DIR] [--jobs N] [--json] FILE...",
    "Cuts one clip for every moment of each FILE: a print or centerprint whose text matches REGEX "
    "(ECMAScript syntax, searched anywhere in the text; Quake's coloured letters match as plain ones), or a "
    "block holding one of the Compress events in LIST. A clip is cut as cut cuts: the header line, the "
    "opening of the moment's level, then the level's blocks from S seconds before the moment to S after "
    "it; moments whose stretches overlap make one clip. Clips are named NAME-clipNN.dem, beside each "
    "input or in DIR; no existing file is replaced, the number moves on instead. One line per clip: its "
    "file, its (first) moment's time and text, separated by tabs. Files are read in parallel.",
    {{"--match", "REGEX", "the print and centerprint texts that are moments"},
     {"--events", "LIST", "comma list of Compress events that are moments (see compress)"},
     {"--before", "S", "seconds before a moment (default 6)"},
     {"--after", "S", "seconds after a moment (default 3)"},
     {"--out", "DIR", "the folder for the clips (default: beside each input)", TFileKind::Folder},
     {"--jobs", "N", "read at most N files at once (default: one per core)"},
     {"--json", nullptr, "one JSON object per clip and line"}},
    1,
    kMany,
    RunClips};

}  // namespace cli
