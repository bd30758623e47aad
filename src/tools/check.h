#pragma once
// Check: would an engine play this demo to its end, and if not, where does
// it stop and why. It reads the file block by block as an engine does (one
// block in memory, whatever the file's length) and applies the engine's own
// rules, which are in places more lenient and in places stricter than the
// editor's reader:
//
// - An engine ends the play, without an error, at the first disconnect
//   message, at a block without any message, and at a block the file ends
//   inside (that block does not play).
// - It stops with an error at a message it cannot read (code 0, a code it
//   does not know, a message running past its block), at a block longer
//   than 64000 bytes, at an entity number outside 0 to 8191, at an entity
//   update before the first serverinfo, at a sound number of 2048 or more,
//   at a sound of an entity above 8192, and at a serverinfo of a protocol
//   it does not speak.
// - It plays on past a model or sound number beyond the lists of the
//   serverinfo (nothing is drawn or heard for it), past time running
//   backwards, and past a new level whose serverinfo comes without a
//   reconnect before it: those are warnings.
// - In every protocol it reads the extended messages 37 and 40 to 44 and
//   52, so a protocol-15 demo holding one still plays (the editor reads
//   such a code as an entity update: a warning).
#include <cstdint>
#include <string>
#include <vector>

#include "document/demofile.h"
#include "platform/host.h"

enum class TCheckSeverity { Error, Warning };

struct TCheckProblem {
    uint64_t Block = 0;
    int Msg = -1;         // the message's index in its block; -1 for the block as a whole
    uint64_t Offset = 0;  // the file position of the message (of the block's header for -1)
    TCheckSeverity Severity = TCheckSeverity::Error;
    std::string Text;
};

struct TCheckResult {
    std::vector<TCheckProblem> Problems;  // in file order
    uint64_t Blocks = 0;                  // blocks in the file, one cut short by its end included
    // Whether an engine plays the file to its end, and where the play
    // stops: the block whose disconnect (or error, or missing bytes) ends
    // it; for a file that plays to its end, its last block when that ends
    // the play (a disconnect), else the number of blocks (the file's end).
    bool PlaysToEnd = true;
    uint64_t StopBlock = 0;
    // The stop is an engine error (a "Host_Error"), not a quiet end.
    bool StopIsError = false;
    uint64_t StopOffset = 0;  // the file position of the stop block's header
    // The serverinfo messages read up to the stop (or the end): the levels
    // that play.
    int Levels = 0;

    bool HasErrors() const;
};

// Checks the demo of src (its header line is read here; EConvertError when
// it is no number). Progress goes to host when given ("Checking i of n").
TCheckResult CheckDemo(TDemoSource& src, IHost* host = nullptr);
// The same for a file; EDemoError when it cannot be opened.
TCheckResult CheckDemoFile(const std::string& path, IHost* host = nullptr);

// The last line of the report: "plays to the end" or "plays to block N of M".
std::string CheckVerdict(const TCheckResult& r);
// The report File > Check shows: the first maxProblems problems' lines
// (and how many more there are), then "FILE: " and the verdict.
std::string CheckReport(const std::string& file, const TCheckResult& r, size_t maxProblems = 12);
// A problem as compilers write them: "FILE:BLOCK:MSG: error: text" (no MSG
// for a problem of the block as a whole).
std::string CheckLine(const std::string& file, const TCheckProblem& p);
