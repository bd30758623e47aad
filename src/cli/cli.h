#pragma once
// What every brovanta-cli command shares: the host that talks on the
// terminal, the command and option tables, the parsed call, and the ways
// of reading and writing demos ("-" included) that the commands have in
// common. Each command lives in a file of its own (cmd_*.cpp) and is
// listed once in commands.cpp.
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "document/demo.h"
#include "document/demofile.h"
#include "document/reader.h"
#include "platform/host.h"
#include "tools/filetools.h"

namespace cli {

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

// ---- the commands and their options

// What a value or an operand names, for the shell's completion: a demo
// (the default of an operand), an MP4 video, a folder, any file, or no file
// at all (the default of an option's value: a number, a time, a list).
enum class TFileKind { None, Demo, Video, Folder, Any };

struct TOption {
    const char* Name;   // "--size"
    const char* Value;  // "N", or nullptr for a flag
    const char* Help;
    TFileKind Kind = TFileKind::None;  // what the value names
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
    // What the operands name, in order, the last kind for every operand
    // after it; none given: every operand is a demo.
    std::vector<TFileKind> Operands = {};
};

inline constexpr size_t kMany = size_t(-1);

struct TCall {
    const TCommand* Cmd = nullptr;
    std::vector<std::string> Args;
    std::map<std::string, std::string> Values;
    std::set<std::string> Flags;
    TCliHost Host;
    bool Debug = false;
    bool AnyLength = false;  // --any-length: no block limit on a whole load
    bool Has(const char* flag) const { return Flags.count(flag) > 0; }
    const std::string* Value(const char* name) const {
        auto it = Values.find(name);
        return it == Values.end() ? nullptr : &it->second;
    }
};

// Every command, in the order the help lists them (commands.cpp).
const std::vector<const TCommand*>& Commands();
const TCommand* FindCommand(const std::string& name);

// The options every command takes, and the exit statuses (help.cpp).
extern const std::vector<TOption> kGlobalOptions;
extern const char* const kExitText;

// A wrong command line: exit status 2 with the text.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A whole number, or a usage error naming what it was for.
int ParseInt(const std::string& text, const char* what);

// ---- reading and writing demos, "-" included

// A whole demo loaded as the call asks (--debug, --any-length).
// The reader's options a call asks for (--debug, --any-length).
TReadOptions ReadOptionsOf(const TCall& c);
TReadResult LoadDemo(TDemoDocument& doc, const std::string& path, IHost& host, const TCall& c);
TReadResult LoadDemo(TDemoDocument& doc, const std::string& path, IHost& host, bool debug);
// A demo file, or standard input streamed for "-" (which can be read once).
std::unique_ptr<TDemoSource> OpenSource(const std::string& path);
// The same for a command that reads its input twice: standard input or a
// pipe is copied to a temporary file (spool, which the caller closes) on the
// first call, and every call reads it from its start.
std::unique_ptr<TDemoSource> OpenSourceAgain(const std::string& path, std::FILE*& spool);
bool Incomplete(const TReadResult& r);

// A text on one line of its own: control bytes become escapes. A caption
// shows its line breaks as \n and doubles its backslashes; a field text
// keeps its backslashes (the field table's own \n escapes among them), so
// only \xNN escapes are added to it.
std::string Escaped(std::string_view s, bool field = false);

// Refuses a demo that did not load completely (unless --partial) or is
// empty; returns -1 when it may be written.
int Writable(TCall& c, const TReadResult& res);
// Says that the first argument is an empty file, as every command says it;
// returns the exit status.
int EmptyInput(TCall& c);
// A file there of 0 bytes (not standard input, not a missing file).
bool IsEmptyFile(const std::string& path);

// Writes the document to the second argument ("-": standard output).
int WriteOut(TCall& c, TDemoDocument& doc);

// Prints what a file tool wrote and said: 0 when it ran through, 3 when it
// stopped at a damaged block.
int ToolDone(const TToolResult& r, TCliHost& host);

// A time option in seconds or m:ss.ss; a usage error when missing or bad.
double ClipTime(const TCall& c, const char* name);

}  // namespace cli
