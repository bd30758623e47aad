#pragma once
// Clips of the moments a demo names: every print or centerprint whose text
// matches a pattern, every block holding one of the Compress events. Each
// clip is cut as cut cuts (the header line, the opening of the moment's
// level, then the level's blocks from Before seconds before the moment to
// After seconds after it); moments whose stretches overlap make one clip.
// Two passes over the file, each streaming block by block.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "document/demofile.h"

struct TClipsOptions {
    std::optional<std::regex> Match;  // matched against print and centerprint texts
    std::vector<int> Events;          // TCompressEvent codes
    double Before = 6;                // seconds
    double After = 3;
    std::string OutDir;  // empty: beside the input
};

struct TClipMoment {
    uint64_t Block = 0;  // the block that holds it
    int Level = 1;       // counted from 1, as cut counts
    double Time = 0;     // the level's time at that block
    std::string Text;    // the print's plain text, or the event's name
};

struct TClipMade {
    std::string File;
    TClipMoment Moment;  // the first of its moments
    size_t Moments = 1;  // how many it holds
    double From = 0, To = 0;
    uint64_t FirstBlock = 0, LastBlock = 0, Blocks = 0;  // the blocks after the opening
};

struct TClipsResult {
    std::vector<TClipMade> Clips;
    // A moment whose stretch holds no block after its level's opening makes
    // no clip; a damaged block ends the run (clips before it are kept).
    std::vector<std::string> Notes;
    // A damaged block ended the run: what lies past it was not used.
    bool Damaged = false;
};

// Quake's coloured letters (bytes 128 and up) as their plain forms, and the
// number glyphs (bytes 18 to 27) as digits.
std::string PlainText(std::string_view text);

// The moments of a demo, in file order.
std::vector<TClipMoment> FindMoments(TDemoSource& src, const TClipsOptions& options, std::string* note = nullptr);

// The names clips are given, shared by the files of one run: NAME-clipNN.dem
// in the folder, the number moving on past every name that exists or was
// given already. Never the name of an existing file.
class TClipNames {
public:
    std::string Next(const std::string& folder, const std::string& stem);

private:
    std::mutex m_;
    std::set<std::string> taken_;
    std::map<std::string, unsigned> next_;
};

// Finds the moments of path and writes one clip for each stretch.
// Throws EDemoError when the file cannot be read or a clip written.
TClipsResult MakeClips(const std::string& path, const TClipsOptions& options, TClipNames& names);
