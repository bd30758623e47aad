#pragma once
// The message catalogue: for every type code, how long the message is, what
// the Messages window shows for it and what it changes in the document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document/demo.h"

// The reader's name of a type code (the word that begins its caption).
const char* MsgTypeName(int code);
// The name under which the Edit Message window lists a type (index 34 and
// above: every entity update).
const char* EditListName(int code);

struct TCutContext {
    TDemoDocument& Doc;
    TMessageBlock& Block;
    bool Debug = false;
    // Set when the message was a level change ("reconnect\n" stufftext).
    bool LevelChange = false;
};

enum class TCutResult {
    Ok,
    Bad,        // type byte 0, or a type the catalogue cannot measure
    Truncated,  // the message would run past the end of its block
};

// Measures the message whose type byte is msg[0] (avail bytes are left in the
// block, msg[0] included), fills out.MsgType, MsgLen, Caption, Origin, Angles
// and Entity, and applies its side effects to the document and the block.
// Reads no byte at or past msg + avail. Data and FileOffset are left to the
// caller.
TCutResult CutMessage(const uint8_t* msg, size_t avail, TCutContext& ctx, TMsg& out);

// The printable-text filter: keeps bytes 32 to 126.
void AppendPrintable(std::string& out, const char* text, size_t n);
