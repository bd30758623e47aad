#pragma once
// Where a demo's levels start: its serverinfo messages, and the model and
// sound names a later level's serverinfo gives its own messages.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/document.h"

// The first (or, with last, the last) serverinfo among the messages of
// block before message end; false when there is none. A loaded block's
// notes answer for most blocks without a walk.
bool ServerInfoIn(const TMessageBlock& block, size_t end, bool last, size_t& msg);
inline bool HoldsServerInfo(const TMessageBlock& block) {
    size_t msg = 0;
    return ServerInfoIn(block, SIZE_MAX, false, msg);
}

// The demo's first serverinfo.
bool FirstServerInfo(const TDemoDocument& doc, size_t& block, size_t& msg);
// The serverinfo that starts the level of message limit of block b: the
// last one in block b before that message, else in the blocks before.
bool ServerInfoBefore(const TDemoDocument& doc, size_t b, size_t limit, size_t& block, size_t& msg);

// The names of the serverinfo message info (type byte first): a later
// level's Models and Sounds lists. Empty when the message does not parse.
void LevelListsOf(std::span<const uint8_t> info, std::vector<std::string>& models, std::vector<std::string>& sounds);
