// render: a demo, or a stretch of it, drawn offscreen and written as an MP4
// video through ffmpeg.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/cli.h"
#include "document/numtext.h"
#include "platform/settings.h"
#include "tools/clip.h"
#include "video/export.h"

namespace cli {
namespace {

#if !defined(_WIN32)
// The editor's Quake Directory when it has none set: as the editor's own
// default.
std::string DefaultQuakeDirectory() {
    // An unset HOME and an empty one are treated alike: both give "./quake" and not "/quake" at
    // the root.
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/quake";
}
#endif

// Works from cheap to costly: options, then settings, then loading the demo, then the export. A
// wrong option is therefore reported before a long load starts. The Windows build compiles only
// the refusal.
int RunRender(TCall& c) {
#if defined(_WIN32)
    c.Host.ShowError(
        "render is not available in the Windows build (it needs ffmpeg through a pipe and an "
        "offscreen OpenGL context)");
    return kError;
#else
    TVideoOptions o;
    if (const std::string* v = c.Value("--size")) {
        // Splits at the first x of either case: in "1280x720" it stands at 4, which gives "1280"
        // and "720". A second x stays in the height text and is left to ParseInt.
        const size_t x = v->find_first_of("xX");
        if (x == std::string::npos) throw EUsage("--size takes WIDTHxHEIGHT, not '" + *v + "'");
        o.Width = ParseInt(v->substr(0, x), "--size");
        o.Height = ParseInt(v->substr(x + 1), "--size");
    }
    if (const std::string* v = c.Value("--fps")) o.Fps = ParseInt(*v, "--fps");
    if (const std::string* v = c.Value("--mode")) {
        if (*v == "wireframe") o.Mode = 1;
        else if (*v == "solid") o.Mode = 2;
        else if (*v == "textured") o.Mode = 3;
        else throw EUsage("--mode takes textured, solid or wireframe, not '" + *v + "'");
    }
    // Run once all three options are in, so defaults and given values are judged together. An
    // empty text means there is no objection.
    const std::string options = VideoOptionsError(o);
    if (!options.empty()) throw EUsage(options);
    TFrameRange range;
    // Kept apart from the range, because a demo asked for without times or level skips PickLevel
    // altogether and is filmed whole.
    const bool timed = c.Value("--from") || c.Value("--to");
    if (c.Value("--from")) range.From = ClipTime(c, "--from");
    if (c.Value("--to")) range.To = ClipTime(c, "--to");
    // Equal moments pass here; only a reversed range is a usage error.
    if (range.To < range.From) throw EUsage("--to comes before --from");
    // 0 stands for "no level asked for", which is why a typed level has to be 1 or more.
    int level = 0;
    if (const std::string* v = c.Value("--level")) {
        level = ParseInt(*v, "--level");
        if (level < 1) throw EUsage("--level counts from 1");
    }
    const std::string& in = c.Args[0];
    const std::string& out = c.Args[1];
    // Standard output carries the name of the finished file, printed at the end.
    if (out == "-") throw EUsage("render writes a file: OUT cannot be standard output");

    // the Quake and Game Directories of the editor's settings, unless given
    {
        // The inner block closes the settings store before the demo is loaded. The stored
        // directories go in first so that --quake-dir and --game-dir, read after it, override them
        // one by one.
        TSettingsStore settings;
        o.QuakeDir = settings.ReadString("Config", "Quake", DefaultQuakeDirectory());
        o.GameDir = settings.ReadString("Config", "GameDir", "");
    }
    if (const std::string* v = c.Value("--quake-dir")) o.QuakeDir = *v;
    if (const std::string* v = c.Value("--game-dir")) o.GameDir = *v;

    TDemoDocument doc;
    const TReadResult res = LoadDemo(doc, in, c.Host, c);
    // Writable answers with an exit status to leave with, 0 included, or with a negative number to
    // carry on. Testing for non-zero would be wrong.
    if (const int w = Writable(c, res); w >= 0) return w;
    if ((timed || level) && !PickLevel(doc, range, level)) {
        // An end that was not given is not finite, and the wording follows from that: both ends
        // give "from ... to ...", --from alone "or later", --to alone "or earlier". With --level
        // the span is built but not shown, since the message names the level instead.
        const bool from = std::isfinite(range.From), to = std::isfinite(range.To);
        const std::string span = from && to
                                     ? "from " + FormatReal(range.From) + " to " + FormatReal(range.To) + " seconds"
                                 : from ? "of " + FormatReal(range.From) + " seconds or later"
                                        : "of " + FormatReal(range.To) + " seconds or earlier";
        c.Host.ShowError(level ? "The demo has no level " + std::to_string(level) + "."
                               : "No block has a time " + span + ".");
        return kError;
    }
    c.Host.ProgressShow(0, 100);
    // Percent in whole numbers, multiplied before dividing: frame 45 of 300 gives 4500 / 300 = 15,
    // where 45 / 300 first would give 0. The lambda holds c by reference, so o must not outlive
    // this call.
    o.Progress = [&](size_t done, size_t total) {
        c.Host.ProgressUpdate(int(done * 100 / total),
                              "frame " + std::to_string(done) + " of " + std::to_string(total));
        return true;
    };
    const TVideoResult r = ExportVideo(doc, range, o, out);
    // Taken down on success and failure alike, before any message is shown.
    c.Host.ProgressHide();
    if (!r.Ok) {
        c.Host.ShowError(r.Error);
        // Added only when frames were made or a context was set. A failure before that shows the
        // error alone.
        if (r.Frames > 0 || !r.Context.empty()) c.Host.ShowMessage("Nothing was written to " + out + ".");
        return kError;
    }
    // The bare name goes to standard output for scripts to pick up; the figures for people go to
    // standard error.
    std::printf("%s\n", out.c_str());
    std::fprintf(stderr, "%zu frames, %s s, %dx%d at %d frames a second (%s)\n", r.Frames,
                 FormatReal(r.Seconds).c_str(), o.Width, o.Height, o.Fps, r.Context.c_str());
    return kOk;
#endif
}

}  // namespace

// The two numbers are the least and the most arguments, here exactly IN and OUT. RunRender reads
// Args[0] and Args[1] without checking the size, so they must stay at 2. The last list gives the
// file kinds in the same order.
extern const TCommand kRenderCommand = {
    "render",
    "[--from T] [--to T] [--level N] [--size WxH] [--fps F] [--mode textured|solid|wireframe] "
    "[--quake-dir DIR] [--game-dir DIR] IN OUT.mp4",
    "Draws the demo as the 3D View does, without a window, and writes it as an MP4 video (H.264) "
    "through ffmpeg: frame k shows the moment T0 + k / F, the camera and the entities moved between the "
    "blocks before and after it; a level change or a jump in time cuts. Without --from and --to the whole "
    "demo; with them the moments of one level, as cut takes them (seconds or m:ss.ss). OUT is replaced "
    "only once ffmpeg has finished it. The Quake and Game Directories are the editor's unless given.",
    {{"--from", "T", "the first moment"},
     {"--to", "T", "the moment the video ends before"},
     {"--level", "N", "the level to film, 1 for the first"},
     {"--size", "WxH", "the picture's size in pixels, even numbers (default 1280x720)"},
     {"--fps", "F", "frames a second, 1 to 240 (default 30)"},
     {"--mode", "MODE", "textured (default), solid or wireframe"},
     {"--quake-dir", "DIR", "the Quake Directory (default: the editor's)", TFileKind::Folder},
     {"--game-dir", "DIR", "the Game Directory (default: the editor's)", TFileKind::Folder}},
    2,
    2,
    RunRender,
    {TFileKind::Demo, TFileKind::Video}};

}  // namespace cli
