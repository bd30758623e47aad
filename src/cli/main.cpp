// brovanta-cli: the editor's batch companion.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/demobuilder.h"
#include "document/numtext.h"
#include "document/protocol.h"
#include "document/reader.h"
#include "document/writer.h"
#include "document/errors.h"
#include "editing/commands.h"
#include "sidewindows/infolines.h"
#include "tools/effects.h"

namespace {

const char* const kUsage =
    "usage: brovanta-cli [--debug] [--yes] COMMAND ...\n"
    "  info [--protocol] FILE\n"
    "                     the Information lines of a demo (and its protocols)\n"
    "  dump [--fields] FILE\n"
    "                     one line per message: block, message, caption (with\n"
    "                     --fields, its field rows under it: a tab, then\n"
    "                     parameter, type and value separated by tabs)\n"
    "  resave IN OUT      read IN and write it to OUT as Open and Save do\n"
    "                     (refused when IN did not load completely: a bad message\n"
    "                     or more blocks than a document holds; --partial writes\n"
    "                     what loaded)\n"
    "  sample OUT [N]     write the generated sample demo (N blocks, default 400)\n"
    "  fixtime IN OUT --standardize|--linearize [--step S]\n"
    "                     renumber IN's time messages as Edit > Fix Time does and\n"
    "                     write OUT: every S seconds (default 0.1), or steadily\n"
    "                     increasing by the differences IN holds\n"
    "options:\n"
    "  --debug            captions as in Debug mode\n"
    "  --yes              answer Yes to questions (default No)\n"
    "  --partial          resave also what loaded before a bad message or the limit\n"
    "  --protocol         info: add a line naming the demo's protocol(s)\n";

// Messages go to standard error; questions are answered from the flags.
class TCliHost : public IHost {
public:
    bool yes = false;
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    bool AskYesNo(const std::string& text) override {
        std::fprintf(stderr, "%s [%s]\n", text.c_str(), yes ? "Yes" : "No");
        return yes;
    }
    void ShowError(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    void SetStatus(const std::string& text) override { status = text; }
    void ProgressShow(int, int) override {}
    void ProgressUpdate(int, const std::string&) override {}
    void ProgressHide() override {}
    std::string status;
};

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

// Exit status 3: the demo did not load completely (a bad message, or more
// blocks than a document holds).
int Load(TDemoDocument& doc, const std::string& path, TCliHost& host, bool debug, TReadResult& res) {
    res = ReadDemo(doc, path, host, TReadOptions{debug});
    if (res.Outcome == TReadOutcome::BadMessage || res.Outcome == TReadOutcome::TooLarge) return 3;
    return 0;
}

// "Protocol: 15", or the protocols in order when the demo changes protocol.
std::string ProtocolLine(const TDemoDocument& doc) {
    std::string line = "Protocol: ";
    if (doc.Protocols.empty()) return line + ProtocolText(TProtocol{});
    for (size_t i = 0; i < doc.Protocols.size(); ++i) {
        if (i) line += ", ";
        line += ProtocolText(doc.Protocols[i]);
    }
    return line;
}

// fixtime IN OUT --standardize|--linearize [--step S]; args[0] is the command.
int FixTimeCommand(const std::vector<std::string>& args, TCliHost& host, bool debug, bool partial) {
    std::vector<std::string> files;
    int method = -1;
    std::string stepText = "0.1";
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--standardize" || a == "--linearize") {
            const int m = a == "--standardize" ? int(TTimeMethod::Standardize) : int(TTimeMethod::Linearize);
            if (method >= 0 && method != m) return -1;
            method = m;
        } else if (a == "--step") {
            if (++i >= args.size()) return -1;
            stepText = args[i];
        } else {
            files.push_back(a);
        }
    }
    if (method < 0 || files.size() != 2) return -1;
    // Converted before anything is read: a bad step changes nothing.
    const float step = float(StrToFloat(stepText));
    TDemoDocument doc;
    TReadResult res;
    const int rc = Load(doc, files[0], host, debug, res);
    if (rc != 0 && !partial) {
        std::fprintf(stderr, "error: %s did not load completely; nothing written (use --partial)\n", files[0].c_str());
        return rc;
    }
    if (res.Outcome == TReadOutcome::EmptyFile) {
        std::fprintf(stderr, "error: %s is empty; nothing written\n", files[0].c_str());
        return 1;
    }
    TUndoHistory history;
    FixTime(doc, history, host, TTimeMethod(method), step);
    WriteDemo(doc, SavePathWithExtension(files[1]), host);
    std::fprintf(stderr, "%s\n", host.status.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    TCliHost host;
    bool debug = false, partial = false, protocol = false, fields = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--debug") debug = true;
        else if (a == "--yes") host.yes = true;
        else if (a == "--partial") partial = true;
        else if (a == "--protocol") protocol = true;
        else if (a == "--fields") fields = true;
        else if (a == "--help" || a == "-h") { std::fputs(kUsage, stdout); return 0; }
        else args.push_back(a);
    }
    if (args.empty()) { std::fputs(kUsage, stderr); return 2; }
    const std::string& cmd = args[0];
    try {
        if (cmd == "info" && args.size() == 2) {
            TDemoDocument doc;
            TReadResult res;
            int rc = Load(doc, args[1], host, debug, res);
            for (const auto& line : InfoLines(doc)) std::printf("%s\n", line.c_str());
            if (protocol) std::printf("%s\n", ProtocolLine(doc).c_str());
            return rc;
        }
        if (cmd == "dump" && args.size() == 2) {
            TDemoDocument doc;
            TReadResult res;
            int rc = Load(doc, args[1], host, debug, res);
            std::string line;
            const TDocLists lists(doc);
            TFieldTable rows;
            for (size_t b = 0; b < doc.BlockCount(); ++b) {
                const TMessageBlock& block = doc.Block(b);
                for (size_t m = 0; m < block.MsgCount(); ++m) {
                    line.clear();
                    AppendInt(line, (long long)b);
                    line += '\t';
                    AppendInt(line, (long long)m);
                    line += '\t';
                    line += Escaped(block.Caption(m));
                    line += '\n';
                    if (fields) {
                        // As the Edit Message window shows them: the rows up to
                        // a list index that has no row, then what went wrong.
                        rows.clear();
                        const auto data = block.Data(m);
                        std::string failed;
                        try {
                            DecodeMsgInto(block.ProtocolAt(m), data.data(), data.size(), lists.Lists, rows);
                        } catch (const EListError& e) {
                            failed = e.what();
                        }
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
                    std::fwrite(line.data(), 1, line.size(), stdout);
                }
            }
            return rc;
        }
        if (cmd == "resave" && args.size() == 3) {
            TDemoDocument doc;
            TReadResult res;
            int rc = Load(doc, args[1], host, debug, res);
            if (rc != 0 && !partial) {
                std::fprintf(stderr, "error: %s did not load completely; nothing written (use --partial)\n",
                             args[1].c_str());
                return rc;
            }
            if (res.Outcome == TReadOutcome::EmptyFile) {
                std::fprintf(stderr, "error: %s is empty; nothing written\n", args[1].c_str());
                return 1;
            }
            WriteDemo(doc, SavePathWithExtension(args[2]), host);
            std::fprintf(stderr, "%s\n", host.status.c_str());
            return 0;
        }
        if (cmd == "sample" && (args.size() == 2 || args.size() == 3)) {
            TSampleOptions opt;
            if (args.size() == 3) opt.blocks = StrToInt(args[2]);
            if (opt.blocks < 3 || opt.blocks > 1000000) {
                std::fprintf(stderr, "error: the sample needs 3 to 1000000 blocks\n");
                return 2;
            }
            SaveBytes(args[1], MakeSampleDemo(opt));
            return 0;
        }
        if (cmd == "fixtime") {
            const int rc = FixTimeCommand(args, host, debug, partial);
            if (rc >= 0) return rc;
        }
    } catch (const std::exception& e) {
        host.ShowError(e.what());
        return 1;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
