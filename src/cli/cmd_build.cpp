// dump --source and build: a demo as text that reads back, and back again.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/cli.h"
#include "tools/textform.h"

namespace cli {

// Turns a demo into text on standard output and builds a demo back from such text. DumpSource
// passes each piece of text on as WriteDemoSource hands it over, so the whole text is never
// gathered here. RunBuild chooses an input stream and a sink, and both output forms go through the
// same BuildDemo call. Standard output may carry the demo itself, so counts and build errors go to
// standard error.
int DumpSource(TCall& c) {
    std::unique_ptr<TDemoSource> src = OpenSource(c.Args[0]);
    if (src->AtEnd()) return EmptyInput(c);
    const TTextForm form = c.Has("--json") ? TTextForm::Json : TTextForm::Text;
    const TSourceResult r =
        WriteDemoSource(*src, form, [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
    // The text written so far is already out by now, so a note changes only the exit status, to 3.
    if (!r.Note.empty()) {
        c.Host.ShowMessage(r.Note);
        return kIncomplete;
    }
    return kOk;
}

namespace {

int RunBuild(TCall& c) {
    const std::string& in = c.Args[0];
    const std::string& out = c.Args[1];
    std::ifstream file;
    std::vector<char> buf(size_t(1) << 20);
    std::istream* text = &std::cin;
    if (in != "-") {
        // The buffer has to be set before open, since libstdc++ ignores a buffer offered to a file
        // that is already open.
        file.rdbuf()->pubsetbuf(buf.data(), std::streamsize(buf.size()));
        // A folder opens as a stream that reads nothing: said as what it is.
        std::error_code ec;
        // With ec given, a path that is missing or cannot be examined counts as no folder instead
        // of throwing, and the open below reports it.
        if (std::filesystem::is_directory(in, ec))
            throw EDemoError("Cannot open file \"" + in + "\". " + std::strerror(EISDIR));
        file.open(in, std::ios::binary);
        if (!file) throw EDemoError("Cannot open file \"" + in + "\".");
        text = &file;
    } else {
        // Has to come before the first read of std::cin, which may then buffer its input on its
        // own instead of staying in step with stdin.
        std::ios::sync_with_stdio(false);
    }
    try {
        TBuildResult r;
        if (out == "-") {
            TDemoStreamSink sink(stdout);
            r = BuildDemo(*text, in, sink);
        } else {
            // Nothing takes the place of OUT until the whole demo is built.
            TDemoFileSink sink(out);
            r = BuildDemo(*text, in, sink);
            sink.Commit();
        }
        if (text->bad()) throw EDemoError("Cannot read \"" + in + "\".");
        std::fprintf(stderr, "%llu blocks, %llu messages\n", (unsigned long long)r.Blocks, (unsigned long long)r.Msgs);
    } catch (const EBuildError& e) {
        // The text goes out without a prefix because it already has the IN:LINE:COLUMN: error:
        // form. Other exceptions pass through to the caller.
        std::fprintf(stderr, "%s\n", e.what());
        return kError;
    }
    return kOk;
}

}  // namespace

// A const object at namespace scope is local to its file by default; extern lets the command table
// refer to it.
extern const TCommand kBuildCommand = {
    "build",
    "IN OUT",
    "Builds the demo OUT from the text of dump --source (or its JSON lines, when IN starts with '{'), block "
    "by block, so demos of any length go through. The text form: lines starting with '#' are comments; "
    "\"header TEXT\" is the header line; \"block X Y Z\" starts a block with its view angles; any other "
    "line starts a message, its first word naming the type (the rest, the caption, is not read); each "
    "message is followed by its field rows, a tab, then parameter, type and value separated by tabs, as the "
    "Edit Message window shows them, or by one line of a tab, \"hex\", a tab and its bytes. A message given "
    "by its type and some rows takes the rest from the type's default message, as Insert makes it. Values "
    "are encoded as the Edit Message window encodes them; Sound, Model and Entity values are to be rows of "
    "the lists as they stand at that message. Block sizes follow the messages. An error is reported as "
    "IN:LINE:COLUMN: error: TEXT, with exit status 1, and OUT is then left as it was. Example, \"> \" before every "
    "print text: brovanta-cli dump --source a.dem | sed '/^print /{n;s/^\\tText\\tString\\t/&> /}' "
    "| brovanta-cli build - b.dem",
    {},
    2,
    2,
    RunBuild,
    {TFileKind::Any, TFileKind::Demo}};

}  // namespace cli
