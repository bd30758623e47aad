// The helpers the brovanta-cli commands share.
#include <cstdio>

#include "cli/cli.h"
#include "document/numtext.h"
#include "document/writer.h"
#include "tools/clip.h"

namespace cli {

int ParseInt(const std::string& text, const char* what) {
    int32_t v = 0;
    if (!TryStrToInt(text, v)) throw EUsage(std::string(what) + " takes a whole number, not '" + text + "'");
    return v;
}

namespace {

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

}  // namespace

namespace {

TReadResult LoadDemo(TDemoDocument& doc, const std::string& path, IHost& host, const TReadOptions& options) {
    if (path == "-") {
        auto& bytes = StdinBytes();
        return ReadDemoBytes(doc, bytes.data(), bytes.size(), "(standard input)", host, options);
    }
    return ReadDemo(doc, path, host, options);
}

}  // namespace

TReadResult LoadDemo(TDemoDocument& doc, const std::string& path, IHost& host, const TCall& c) {
    TReadOptions options;
    options.Debug = c.Debug;
    options.AnyLength = c.AnyLength;
    options.LimitHint = "Use --any-length to load it whole.";
    return LoadDemo(doc, path, host, options);
}

TReadResult LoadDemo(TDemoDocument& doc, const std::string& path, IHost& host, bool debug) {
    TReadOptions options;
    options.Debug = debug;
    options.LimitHint = "Use --any-length to load it whole.";
    return LoadDemo(doc, path, host, options);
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

std::string Escaped(std::string_view s, bool field) {
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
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

int ToolDone(const TToolResult& r, TCliHost& host) {
    for (const std::string& f : r.Files) std::printf("%s\n", f.c_str());
    for (const std::string& n : r.Notes) host.ShowMessage(n);
    return r.Notes.empty() ? kOk : kIncomplete;
}

double ClipTime(const TCall& c, const char* name) {
    const std::string* v = c.Value(name);
    if (!v) throw EUsage(std::string(name) + " is needed");
    double t = 0;
    if (!ParseClipTime(*v, t)) throw EUsage(std::string(name) + " takes seconds or m:ss.ss, not '" + *v + "'");
    return t;
}

}  // namespace cli
