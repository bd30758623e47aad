#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "document/demo.h"
#include "platform/host.h"

class TDemoSource;

// How the editor lifts the block limit, named under the limit's message.
inline constexpr const char* kAnyLengthSettingText =
    "To load it whole, turn on \"Load demos of any length\" in File > Options.";

struct TReadOptions {
    TReadOptions(bool debug = false) : Debug(debug) {}
    bool Debug = false;  // the "Debug mode" setting: numbers in some captions
    // When set, each block is handed to it as soon as it is read (its
    // captions and fields are worked out from what the load noted then, as
    // they would be later) and then dropped: the document ends with the
    // lists and values of the whole demo but no blocks, and a demo of any
    // length is read in the memory of one block. index counts from 0.
    std::function<void(const TMessageBlock& block, int32_t index)> OnBlock;
    // The "Load demos of any length" setting: no block limit.
    bool AnyLength = false;
    // The line shown under kTooLargeText when the limit stops a load: how
    // this front end lifts it.
    std::string LimitHint = kAnyLengthSettingText;
};

enum class TReadOutcome {
    Complete,    // read to the end of the file
    EmptyFile,   // size 0: nothing changed
    BadMessage,  // stopped at a bad message; the blocks before it stay
    TooLarge,    // stopped at the block limit; the first 32501 blocks stay
                 // (never with TReadOptions::AnyLength)
};

struct TReadResult {
    TReadOutcome Outcome = TReadOutcome::Complete;
    int32_t Blocks = 0;
    int64_t Msgs = 0;
    int32_t LevelChanges = 0;
};

// The most blocks a document holds (indexes 0 to 32500), unless the load
// is asked for any length.
constexpr int32_t kMaxBlocks = 32501;

extern const char* const kTooLargeText;
extern const char* const kBadMessageText;
extern const char* const kMultiLevelText;

// Loads a demo file into doc. The document is emptied first and its
// Modified flag cleared, whatever the outcome. Throws EDemoError when the
// file cannot be opened, its header line is not a number or memory runs out
// (the document then holds no blocks).
TReadResult ReadDemo(TDemoDocument& doc, const std::string& FileName, IHost& host, const TReadOptions& options = {});

// The same from any source (read from where it stands); name is used in
// the status line.
TReadResult ReadDemoSource(TDemoDocument& doc, TDemoSource& src, const std::string& name, IHost& host,
                           const TReadOptions& options = {});

// The same from bytes already in memory; name is used in the status line.
TReadResult ReadDemoBytes(TDemoDocument& doc, const uint8_t* data, size_t size, const std::string& name, IHost& host,
                          const TReadOptions& options = {});
