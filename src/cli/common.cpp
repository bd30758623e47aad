// The helpers the brovanta-cli commands share.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/cli.h"
#include "document/numtext.h"
#include "document/writer.h"
#include "platform/errors.h"
#include "platform/fileio.h"
#include "tools/clip.h"

namespace cli {

// Text that TryStrToInt rejects is thrown as EUsage, which main() turns into the exit status
// kUsage; what names the option or operand in the message.
int ParseInt(const std::string& text, const char* what) {
    int32_t v = 0;
    if (!TryStrToInt(text, v)) throw EUsage(std::string(what) + " takes a whole number, not '" + text + "'");
    return v;
}

namespace {

// Standard input can be read once: a second "-" finds it used up.
void TakeStdin() {
    // exchange sets the flag and returns what it held before, so the first call gets false and
    // goes on, and every later one throws, even if two threads arrive together.
    static std::atomic<bool> taken{false};
    if (taken.exchange(true)) throw EDemoError("Standard input can be read only once.");
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}

}  // namespace

namespace {

// Both overloads below end here. Standard input goes through OpenSource, which claims it by
// TakeStdin, and is read under a fixed name since it has no path.
TReadResult LoadDemo(TDemoDocument& doc, const std::string& path, IHost& host, const TReadOptions& options) {
    if (path == "-") {
        std::unique_ptr<TDemoSource> src = OpenSource(path);
        return ReadDemoSource(doc, *src, "(standard input)", host, options);
    }
    return ReadDemo(doc, path, host, options);
}

}  // namespace

TReadOptions ReadOptionsOf(const TCall& c) {
    TReadOptions options;
    options.Debug = c.Debug;
    options.AnyLength = c.AnyLength;
    options.LimitHint = "Use --any-length to load it whole.";
    return options;
}

TReadResult LoadDemo(TDemoDocument& doc, const std::string& path, IHost& host, const TCall& c) {
    return LoadDemo(doc, path, host, ReadOptionsOf(c));
}

TReadResult LoadDemo(TDemoDocument& doc, const std::string& path, IHost& host, bool debug) {
    TReadOptions options;
    options.Debug = debug;
    options.LimitHint = "Use --any-length to load it whole.";
    return LoadDemo(doc, path, host, options);
}

std::unique_ptr<TDemoSource> OpenSource(const std::string& path) {
    if (path == "-") {
        TakeStdin();
        return TDemoSource::Stream(stdin, false);
    }
    return TDemoSource::Open(path);
}

// For input that is read more than once: each call gives a source at the beginning of the data. A
// regular file is simply opened anew. Anything else is copied into spool on the first call and
// rewound on later ones, so the caller has to keep spool between calls.
std::unique_ptr<TDemoSource> OpenSourceAgain(const std::string& path, std::FILE*& spool) {
    std::error_code ec;
    // A path that does not exist goes to Open as well, so that a missing file is reported from
    // there and not by the copying below.
    if (!spool && path != "-" && (std::filesystem::is_regular_file(path, ec) || !std::filesystem::exists(path, ec)))
        return TDemoSource::Open(path);
    if (!spool) {
        // Standard input, or a pipe named as a file: it can be read once, so
        // a copy is read instead, in an anonymous file only its owner can read
        // that is gone once closed.
        std::FILE* from = stdin;
        if (path == "-") TakeStdin();
        else from = OpenForReading(path);
        spool = std::tmpfile();
        bool ok = spool != nullptr;
        std::vector<char> buf(size_t(1) << 20);
        // ok is tested before fread, so without a spool file nothing is read, and a short write,
        // as on a full disk, ends the copy.
        for (size_t n; ok && (n = std::fread(buf.data(), 1, buf.size(), from)) > 0;)
            ok = std::fwrite(buf.data(), 1, n, spool) == n;
        // fread returns 0 both at the end and on an error. ferror tells them apart, and has to be
        // asked before fclose ends the stream.
        const bool readOk = !std::ferror(from);
        if (from != stdin) std::fclose(from);
        if (!ok) throw EDemoError("Cannot make a temporary copy of " + path);
        if (!readOk) throw EDemoError("Cannot read " + path);
    }
    // Needed on every call that uses the copy: C allows reading after writing only once the stream
    // is flushed or repositioned, and a repeated read has to start at the first byte again.
    if (std::fflush(spool) != 0 || std::fseek(spool, 0, SEEK_SET) != 0)
        throw EDemoError("Cannot read the temporary copy of " + path);
    return TDemoSource::Stream(spool, false);
}

bool Incomplete(const TReadResult& r) {
    return r.Outcome == TReadOutcome::BadMessage || r.Outcome == TReadOutcome::TooLarge;
}

std::string Escaped(std::string_view s, bool field) {
    // A field text's only escapes are those of its control bytes.
    if (field) return ControlBytesShown(s);
    std::string out;
    out.reserve(s.size());
    AppendOneLine(out, s);
    return out;
}

// Returns -1 when the command may write, or else the exit status it should return at once.
// --partial lets an incomplete demo through, but an empty file is turned away either way.
int Writable(TCall& c, const TReadResult& res) {
    if (Incomplete(res) && !c.Has("--partial")) {
        // The way round it, where the command has one.
        const bool partial = c.Cmd && std::any_of(c.Cmd->Options.begin(), c.Cmd->Options.end(), [](const TOption& o) {
                                 return std::string_view(o.Name) == "--partial";
                             });
        c.Host.ShowError(c.Args[0] + " did not load completely; nothing written" + (partial ? " (use --partial)" : ""));
        return kIncomplete;
    }
    if (res.Outcome == TReadOutcome::EmptyFile) return EmptyInput(c);
    return -1;
}

int EmptyInput(TCall& c) {
    c.Host.ShowError(c.Args[0] + " is empty; nothing written");
    return kError;
}

bool IsEmptyFile(const std::string& path) {
    std::error_code ec;
    // A pipe fails the regular-file test before its size is asked for. When file_size fails it
    // returns the largest value, not 0, and sets ec.
    return path != "-" && std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 &&
           !ec;
}

int WriteOut(TCall& c, TDemoDocument& doc) {
    if (c.Args[1] == "-") {
        const std::vector<uint8_t> bytes = WriteDemoBytes(doc, c.Host);
        TDemoStreamSink(stdout).Write(bytes.data(), bytes.size());
        return kOk;
    }
    WriteDemo(doc, SavePathWithExtension(c.Args[1]), c.Host);
    // The status goes to standard error, so that standard output carries nothing but results.
    if (!c.Host.status.empty()) std::fprintf(stderr, "%s\n", c.Host.status.c_str());
    return kOk;
}

int ToolDone(const TToolResult& r, TCliHost& host) {
    for (const std::string& f : r.Files) std::printf("%s\n", f.c_str());
    for (const std::string& n : r.Notes) host.ShowMessage(n);
    // A single note makes the status kIncomplete, even when files were made and listed.
    return r.Notes.empty() ? kOk : kIncomplete;
}

double ClipTime(const TCall& c, const char* name) {
    const std::string* v = c.Value(name);
    // main() checks the number of operands but not which options were given, so a required option
    // is enforced here.
    if (!v) throw EUsage(std::string(name) + " is needed");
    double t = 0;
    if (!ParseClipTime(*v, t)) throw EUsage(std::string(name) + " takes seconds or m:ss.ss, not '" + *v + "'");
    return t;
}

}  // namespace cli
