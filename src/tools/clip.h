#pragma once
// A clip of a demo by server time: the blocks of one level whose time lies
// in a range, after the header line and that level's opening (its
// serverinfo block and the two after it), so that the clip plays by itself.
// It streams like the file tools: demos of any length can be cut.
#include <cstdint>
#include <string>
#include <string_view>

#include "document/demofile.h"
#include "platform/host.h"

struct TClipOptions {
    double From = 0;  // seconds of the level's time, inclusive
    double To = 0;
    // The level to cut from, 1 for the first; 0 for the first level that
    // has a block in the range.
    int Level = 0;
};

struct TClipResult {
    int Level = 0;                           // the level cut from
    uint64_t Blocks = 0;                     // blocks in the range (the opening not counted)
    uint64_t FirstBlock = 0, LastBlock = 0;  // their indexes in the demo
    double FirstTime = 0, LastTime = 0;
    // Why the clip ends early: a damaged block (what came before it is
    // written; Blocks is 0 when the damage came first); empty when it ran
    // through.
    std::string Note;
};

// Reads src (after its header line, which is read here) and writes the
// clip to out. A block without a time message has the time of the block
// before it; a level's time starts again at its serverinfo. A damaged
// block (a wrong length, or the file ending inside it or its header) stops
// the clip there, as it stops the file tools: Note says why, and the blocks
// before it are written (none when it came before the range; a file sink
// holding only part of the clip is committed only when the user wants it).
// Throws EDemoError when no block lies in the range of an undamaged file
// (nothing is written then; a file sink is not to be committed).
TClipResult CutDemo(TDemoSource& src, TDemoSink& out, const TClipOptions& options, IHost& host);

// "75", "75.5", "1:15" or "1:15.5": seconds; false for anything else.
bool ParseClipTime(std::string_view text, double& seconds);
