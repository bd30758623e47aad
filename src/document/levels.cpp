/*
 * Searches a demo's blocks forwards or backwards for serverinfo messages, both ways through the
 * one-block search ServerInfoIn, and copies the name lists out of such a message.
 */
#include "document/levels.h"

#include <string_view>

#include "document/measure.h"

bool ServerInfoIn(const TMessageBlock& block, size_t end, bool last, size_t& msg) {
    if (const TBlockNotes* n = block.Notes(); n && !n->Holds(mcServerInfo)) return false;
    bool found = false;
    block.ForEachMsgIn([&](size_t k, int type, size_t, size_t, const TProtocol&) {
        if (k < end && type == mcServerInfo && (last || !found)) {
            msg = k;
            found = true;
        }
    });
    return found;
}

bool FirstServerInfo(const TDemoDocument& doc, size_t& block, size_t& msg) {
    for (size_t i = 0; i < doc.BlockCount(); ++i)
        if (ServerInfoIn(doc.Block(i), SIZE_MAX, false, msg)) {
            block = i;
            return true;
        }
    return false;
}

bool ServerInfoBefore(const TDemoDocument& doc, size_t b, size_t limit, size_t& block, size_t& msg) {
    // Comparing before the decrement keeps the unsigned index from wrapping below 0: with b = 2
    // the loop visits 2, 1, 0. Only block b is cut off at limit.
    for (size_t i = b + 1; i-- > 0;)
        if (ServerInfoIn(doc.Block(i), i == b ? limit : SIZE_MAX, true, msg)) {
            block = i;
            return true;
        }
    return false;
}

void LevelListsOf(std::span<const uint8_t> info, std::vector<std::string>& models, std::vector<std::string>& sounds) {
    models.clear();
    sounds.clear();
    TServerInfo parsed;
    if (!ParseServerInfo(info.data(), info.size(), parsed)) return;
    // The parsed names are views into info, so they are copied into strings that can outlive it.
    for (std::string_view m : parsed.Models) models.emplace_back(m);
    for (std::string_view s : parsed.Sounds) sounds.emplace_back(s);
}
