// check: whether an engine would play each demo to its end, and if not,
// where it stops and why.
#include <cstdio>

#include "cli/cli.h"
#include "cli/report.h"
#include "tools/check.h"

namespace cli {
namespace {

// Checks demos one after another and prints, for each, its problems and a verdict, as plain lines
// or as one JSON object. RunCheck opens a file and passes its source to CheckDemo, and CheckJson
// shapes the result when --json is given. What one file yields touches the others only through two
// flags, which decide the exit status after the last file.
nlohmann::json CheckJson(const std::string& file, const TCheckResult& r) {
    nlohmann::json problems = nlohmann::json::array();
    for (const TCheckProblem& p : r.Problems) {
        nlohmann::json j = {{"block", p.Block},
                            {"offset", p.Offset},
                            {"severity", p.Severity == TCheckSeverity::Error ? "error" : "warning"},
                            {"text", p.Text}};
        // The key is left out when Msg is negative, so whoever reads the JSON has to allow for a
        // problem without "msg".
        if (p.Msg >= 0) j["msg"] = p.Msg;
        problems.push_back(std::move(j));
    }
    nlohmann::json j = {{"file", JsonText(file)},          {"blocks", r.Blocks},
                        {"plays_to_end", r.PlaysToEnd},    {"levels", r.Levels},
                        {"problems", std::move(problems)}, {"verdict", CheckVerdict(r)}};
    // The three stop keys appear together or not at all; "plays_to_end" tells which to expect.
    if (!r.PlaysToEnd) {
        j["stop_block"] = r.StopBlock;
        j["stop_offset"] = r.StopOffset;
        j["stop"] = r.StopIsError ? "error" : "end";
    }
    return j;
}

int RunCheck(TCall& c) {
    const bool json = c.Has("--json");
    bool error = false, short_ = false;
    for (const std::string& file : c.Args) {
        // The try sits inside the loop so that a file that cannot be read does not keep the later
        // ones from being checked.
        try {
            std::unique_ptr<TDemoSource> src = OpenSource(file);
            const TCheckResult r = CheckDemo(*src, c.Host.progress ? &c.Host : nullptr);
            if (json) {
                std::printf("%s\n", CheckJson(file, r).dump().c_str());
            } else {
                for (const TCheckProblem& p : r.Problems) std::printf("%s\n", CheckLine(file, p).c_str());
                std::printf("%s: %s\n", file.c_str(), CheckVerdict(r).c_str());
            }
            if (!r.PlaysToEnd) short_ = true;
        } catch (const std::exception& e) {
            error = true;
            // With --json the failure goes to standard output as an object too, so each file still
            // has its line there.
            if (json)
                std::printf("%s\n",
                            nlohmann::json{{"file", JsonText(file)}, {"error", JsonText(e.what())}}.dump().c_str());
            else std::fprintf(stderr, "error: %s: %s\n", file.c_str(), e.what());
        }
        // Flushed after each file, so a reader on a pipe gets each result as it comes and the
        // lines keep their order beside those on standard error.
        std::fflush(stdout);
    }
    // A failure outranks a demo that stops early: with one unreadable file and one short demo the
    // status is 1, not 3.
    return error ? kError : short_ ? kIncomplete : kOk;
}

}  // namespace

extern const TCommand kCheckCommand = {
    "check",
    "[--json] FILE...",
    "Tells, without an engine, whether an engine would play each demo to its end. One line per problem, "
    "as compilers write them (FILE:BLOCK:MSG: error: text, or warning:), then FILE: plays to the end, or "
    "FILE: plays to block N of M (the block where the play stops: a disconnect, a message an engine "
    "cannot read, an entity or sound number it refuses, a block cut short by the end of the file). "
    "Warnings name what an engine plays on past: a model or sound past the lists, time running "
    "backwards, a level change without a reconnect. With --json one JSON object per file and line. "
    "Exit status 0 when every file plays to its end, 3 when one does not, 1 when a file cannot be read.",
    {{"--json", nullptr, "JSON objects, one per line"}},
    1,
    kMany,
    RunCheck};

}  // namespace cli
