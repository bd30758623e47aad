#pragma once
// The whole-file tools: Split, Splice and Compress. They work on demo files
// on disk, never on the open document, and stream: each holds one block
// (Compress its queue of undecided blocks) in memory, so files of any
// length are handled, also those too long for the reader. Blocks are copied
// byte for byte (Splice leaves out the disconnects that would end the play
// early); every output is written to a temporary file beside it and
// put in place only once it is complete, and no tool writes over one of its
// own inputs.
//
// A damaged block (a negative length, a length longer than any demo block,
// a block or block header the file ends inside) ends a run: the result's
// Notes say where and Damaged is set. (Splice leaves out a block cut short
// by the end of one input and goes on with the next.) What was written
// before it replaces an existing output only when the user wants it (see
// TPartial); Split keeps the pieces written. Errors of the files themselves
// (one that cannot be opened or created, an input that is no demo) throw
// EDemoError or EConvertError.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "document/demofile.h"
#include "document/protocol.h"
#include "platform/host.h"
#include "platform/settings.h"

// What a run wrote, and what it has to say besides.
struct TToolResult {
    std::vector<std::string> Files;  // the outputs, in the order written
    std::vector<std::string> Notes;  // blocks left out and the like
    bool Damaged = false;            // a damaged input cut the result short
};

// What becomes of an output that a damaged input cut short: the host is
// asked (kKeepPartialText after the notes), it is kept, or it is dropped
// and the file that was there stays as it was.
enum class TPartial { Ask, Keep, Discard };
extern const char* const kKeepPartialText;

// ---- Split

extern const char* const kLevelQuestionText;

struct TSplitOptions {
    // Blocks per piece after the first three; read after every block and
    // kept within 4 to 32497.
    std::function<int()> SplitSize = [] { return kSplitSizeMax; };
    // After Yes to the level question: the path whose name starts the new
    // series of pieces; empty to go on with the current one. Asked again
    // (after a message through the host) while its pieces would replace a
    // file this run wrote or the input.
    std::function<std::string()> PickLevelName;
};

// The name stem of the pieces of path: the path without the extension of
// its file name, and a dot ("a/demo1.dem" gives "a/demo1."; a name without
// extension gets the dot appended). Piece n is the stem followed by n.
std::string SplitStem(const std::string& path);

// Cuts path into pieces: the first holds the header line and the first
// SplitSize + 1 blocks, each later one the series' opening (its header line
// and first three blocks) and the next SplitSize + 1 blocks. A block whose
// only message is the stufftext "reconnect\n" marks a level change; the
// host is asked kLevelQuestionText and, on Yes and a picked name, a new
// series begins with the header line and the next level's blocks, taking
// its opening from its own first three blocks. An empty file writes
// nothing. The pieces written stay when an error ends the run.
TToolResult SplitDemo(const std::string& path, const TSplitOptions& options, IHost& host);

// ---- Splice

extern const char* const kSpliceTooFewText;

// Writes out: the header line and first three blocks of the first input,
// then every input's blocks from the fourth on, in order, so that an engine
// plays every input through:
// - the last block of every input but the last loses its disconnect
//   messages (an engine ends the play at the first one), and is left out
//   when nothing else is in it (an empty block ends the play too);
// - an input whose first serverinfo (in its first three blocks) differs from
//   the last serverinfo before it changes level as a recorded demo does: a
//   block holding the stufftext "reconnect\n", then the input's blocks from
//   its serverinfo block on (its opening included).
// Messages are framed in each block's own protocol. A header without data
// at the end of an input is dropped; a block cut short by the end of an
// input is left out (a note says so). Throws EDemoError with
// kSpliceTooFewText for fewer than two inputs, and when out is one of the
// inputs; nothing is written then, nor when a run ends with an error.
TToolResult SpliceDemos(const std::string& out, const std::vector<std::string>& inputs, IHost& host,
                        TPartial partial = TPartial::Ask);
// The same into any sink (standard output, memory); no output file is named.
TToolResult SpliceDemos(TDemoSink& out, const std::vector<std::string>& inputs, IHost& host);

// ---- Compress

// Message type codes an event box adds.
enum TCompressEvent : int {
    ceFrag = 14,
    ceConnect = 13,
    ceCenterPrint = 26,
    cePause = 24,
    cePrint = 8,
    ceStuffText = 9,
    ceUpdateColors = 17,
    ceDamage = 19,
    ceKilledMonster = 27,
    ceFoundSecret = 28,
};

// The events a compress can look for, in the order of the dialog's boxes:
// the box's caption, the name on the command line, and whether it is
// checked at first.
struct TCompressEventInfo {
    TCompressEvent Code;
    const char* Caption;
    const char* Name;
    bool ByDefault;
};
inline constexpr std::array<TCompressEventInfo, 10> kCompressEvents = {{
    {ceFrag, "Frag", "frag", true},
    {ceConnect, "Player connect/disconnect", "connect", true},
    {ceCenterPrint, "Centerprint", "centerprint", true},
    {cePause, "Pause/unpause", "pause", true},
    {cePrint, "Print", "print", false},
    {ceStuffText, "Stufftext", "stufftext", false},
    {ceUpdateColors, "Updatecolors", "updatecolors", false},
    {ceDamage, "Damage", "damage", false},
    {ceKilledMonster, "Killed monster", "killedmonster", false},
    {ceFoundSecret, "Found secret", "foundsecret", false},
}};

// The events checked at first.
inline std::vector<int> DefaultCompressEvents() {
    std::vector<int> codes;
    for (const TCompressEventInfo& e : kCompressEvents)
        if (e.ByDefault) codes.push_back(e.Code);
    return codes;
}

struct TCompressOptions {
    bool Lan = false;  // recorded on a LAN: 20 blocks a second, else 10
    int Before = 6;    // seconds kept before an event
    int After = 3;     // seconds kept after an event
    // The checked events (disconnect and signon always count).
    std::vector<int> Events = DefaultCompressEvents();
};

// Writes the header line and the blocks of in around its events to out:
// block k is kept when an event block lies within k - After·rate and
// k + Before·rate, or when k <= After·rate + 3 and no event comes before
// k + Before·rate. Throws EDemoError when out is in; nothing is written
// then, nor when a run ends with an error.
TToolResult CompressDemo(const std::string& in, const std::string& out, const TCompressOptions& options, IHost& host,
                         TPartial partial = TPartial::Ask);
// The same from any source into any sink; inName names the input in notes.
TToolResult CompressDemo(TDemoSource& in, TDemoSink& out, const TCompressOptions& options, IHost& host,
                         const std::string& inName);

// The message codes of a block's message bytes as Compress walks them, in
// the protocol given (which a serverinfo among them changes for the rest).
// A zero byte counts as a message of its own and the walk goes on; a
// message the protocol does not define, or one running past the bytes,
// ends the walk.
std::vector<int> WalkCodes(const uint8_t* data, size_t size, TProtocol& proto);

// Whether a result that a damaged input cut short is kept in out; when it
// is not, a note says that nothing was written.
bool KeepPartial(TPartial partial, TToolResult& res, const std::string& out, IHost& host);

// True when two paths name the same file (or would, once written).
bool SameFile(const std::string& a, const std::string& b);
