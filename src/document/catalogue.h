#pragma once
// The message catalogue: for every type code, how long the message is, what
// the Messages window shows for it and what it changes in the document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/demo.h"

// The reader's name of a type code (the word that begins its caption).
const char* MsgTypeName(int code);
// The name under which the Edit Message window lists a type (index 34
// stands for every entity update).
const char* EditListName(int code);

// What cutting one block's messages needs and changes: the document being
// built, the block, the protocol in force and a cache of entity-update
// captions (they depend only on the entity and its row's text).
struct TCutContext {
    TCutContext(TDemoDocument& doc, bool debug) : Doc(doc), Debug(debug) {}
    TDemoDocument& Doc;
    TMessageBlock* Block = nullptr;
    TProtocol Proto;
    bool Debug = false;
    // Set when the message was a level change ("reconnect\n" stufftext).
    bool LevelChange = false;
    std::vector<uint32_t> UpdateCaptions;  // by entity number; 0 = not made yet
    uint32_t NameCaptions[256] = {};       // captions that are the type's name alone
    // Set when a baseline changed (the next block starts from new ones).
    bool BaselinesChanged = false;
    // Forgets the cached caption of an entity whose row text changed.
    void EntityRenamed(int32_t entity);
};

enum class TCutResult {
    Ok,
    Bad,        // type byte 0, or a type the protocol does not define
    Truncated,  // the message would run past the end of its block
};

// Measures the message whose type byte is msg[0] (avail bytes are left in the
// block, msg[0] included), sets caption to the id of its caption in the
// document's pool and len to its length, and applies its side effects to
// the document and the block. Reads no byte at or past msg + avail.
TCutResult CutMessage(const uint8_t* msg, size_t avail, TCutContext& ctx, uint32_t& caption, uint32_t& len);

// The printable-text filter: keeps bytes 32 to 126.
void AppendPrintable(std::string& out, const char* text, size_t n);
