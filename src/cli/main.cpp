// brovanta-cli: the editor's batch companion. Each command reads demo files
// with the editor's own core; results go to standard output, messages and
// errors to standard error. "-" names standard input or output where one
// file is read or written.
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h, whose types it uses
#include <shellapi.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/help.h"
#include "platform/tempfiles.h"
#include "platform/version.h"

using namespace cli;

namespace {

const TOption* FindOption(const std::vector<TOption>& options, const std::string& name) {
    for (const TOption& o : options)
        if (name == o.Name) return &o;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Demos go through "-" byte for byte, and every text line ends in \n
    // as on other systems.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // Ctrl+C or a termination signal takes the half-written output with it.
    RemoveTempFilesOnSignals();
    TCall call;
    bool help = false;
    std::vector<std::string> rest;
#ifdef _WIN32
    // The arguments as the system has them (wide), in the core's UTF-8: a
    // file name with letters beyond the code page still names its file.
    (void)argv;
    int wargc = 0;
    if (wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc)) {
        for (int i = 1; i < wargc; ++i) {
            const int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
            std::string arg(size_t(n > 0 ? n - 1 : 0), '\0');
            if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, arg.data(), n, nullptr, nullptr);
            rest.push_back(std::move(arg));
        }
        LocalFree(wargv);
    }
    argc = 0;
#endif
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
            if (a == "--version") {
                std::printf("brovanta-cli %s\n%s", kProgramVersion, kLicenceNotice);
                return kOk;
            }
            if (a == "--bash-completion") {
                PrintBashCompletion();
                return kOk;
            }
            if (a == "--help" || a == "-h") help = true;
            else if (a == "--debug") call.Debug = true;
            else if (a == "--any-length") call.AnyLength = true;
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
            } else if (a == "--any-length") {
                call.AnyLength = true;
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
