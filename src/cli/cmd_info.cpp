// info: the Information values of demos, read in parallel.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "cli/cli.h"
#include "cli/report.h"
#include "sidewindows/infolines.h"

namespace cli {
namespace {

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
        const TReadResult res = LoadDemo(doc, path, host, c);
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

}  // namespace

extern const TCommand kInfoCommand = {
    "info",
    "[--protocol] [--json] [--jobs N] FILE...",
    "The Information values of each demo: blocks, messages, map, estimated length, models, sounds, "
    "entities. With --json one JSON object per file and line: those values, the protocols, the levels "
    "with their maps and block ranges, the duration and the prints; a file that cannot be read gives an "
    "object with \"file\" and \"error\". Several files are read in parallel on all cores; the reports "
    "come out in the order given.",
    {{"--protocol", nullptr, "add a line naming the demo's protocol(s)"},
     {"--json", nullptr, "JSON objects, one per line"},
     {"--jobs", "N", "read at most N files at once (default: one per core)"}},
    1,
    kMany,
    RunInfo};

}  // namespace cli
