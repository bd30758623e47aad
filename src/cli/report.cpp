/*
 * Turns a loaded demo, or one of its messages, into JSON and text for the command line. InfoJson
 * copies the document's totals and lists, then walks all blocks once to find the levels, their
 * times and the printed texts, and finally works out each level's last block and duration. Text
 * taken from the demo passes through JsonText, because a JSON string has to be UTF-8 while a
 * demo's bytes may be anything.
 */
#include "cli/report.h"

#include "document/measure.h"
#include "document/numtext.h"
#include "document/protocol.h"
#include "sidewindows/infolines.h"
#include "timeline/timeline.h"

using nlohmann::json;

std::string JsonText(std::string_view bytes) {
    // Valid UTF-8 passes as it is; anything else is taken byte by byte as Latin-1.
    auto valid = [&] {
        for (size_t i = 0; i < bytes.size();) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            // The top bits of the first byte give the length of the sequence, and 0 marks a byte
            // that cannot start one. A lone 0xE9, a Latin-1 e with an acute accent, announces
            // three bytes; at the end of the text they are not there, so the whole string is
            // converted from Latin-1.
            const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (n == 0 || i + n > bytes.size()) return false;
            for (size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 2) return false;
            i += n;
        }
        return true;
    };
    return valid() ? std::string(bytes) : Latin1ToUtf8(bytes);
}

std::string ProtocolLine(const TDemoDocument& doc) {
    std::string line = "Protocol: ";
    // A document without any protocol is described by a default TProtocol, so the line is never
    // left without a value.
    if (doc.Protocols().empty()) return line + ProtocolText(TProtocol{});
    for (size_t i = 0; i < doc.Protocols().size(); ++i) {
        if (i) line += ", ";
        line += ProtocolText(doc.Protocols()[i]);
    }
    return line;
}

json InfoJson(const TDemoDocument& doc, const std::string& file, const TReadResult& result) {
    json j;
    j["file"] = JsonText(file);
    switch (result.Outcome) {
    case TReadOutcome::Complete: j["loaded"] = "complete"; break;
    case TReadOutcome::EmptyFile: j["loaded"] = "empty"; break;
    case TReadOutcome::BadMessage: j["loaded"] = "stopped at a bad message"; break;
    case TReadOutcome::TooLarge: j["loaded"] = "stopped at the block limit"; break;
    }
    j["blocks"] = doc.BlockCount();
    j["messages"] = doc.MessageCount();
    j["map"] = JsonText(doc.MapName());
    j["length_est"] = doc.LastTime();
    j["cd_track"] = doc.CDTrack();
    j["models"] = doc.Models().size();
    j["sounds"] = doc.Sounds().size();
    j["entities"] = doc.Entities().size();
    j["info"] = json::array();
    for (const std::string& line : InfoLines(doc)) j["info"].push_back(JsonText(line));

    j["protocols"] = json::array();
    for (const TProtocol& p : doc.Protocols()) {
        json pj = {{"version", p.Version}, {"text", ProtocolText(p)}};
        // The flags are reported for kProtocolRmq only, so a script has to expect the key to be
        // absent.
        if (p.Version == kProtocolRmq) pj["flags"] = p.Flags;
        j["protocols"].push_back(pj);
    }

    // Levels: from each serverinfo to the block before the next one; the
    // blocks before the first serverinfo belong to the first level.
    json levels = json::array();
    json prints = json::array();
    double duration = 0;
    struct TLevel {
        size_t First = 0;
        std::string Map;
        bool HadInfo = false;
        bool HasTime = false;
        float FirstTime = 0, LastTime = 0;
    };
    std::vector<TLevel> found;
    // Carried from block to block: a print in a block without a time message gets the last time
    // seen, or 0 before the first one.
    float time = 0;
    for (size_t b = 0; b < doc.BlockCount(); ++b) {
        const TMessageBlock& block = doc.Block(b);
        const auto bytes = block.Bytes();
        bool hasTime = false;
        block.ForEachMsg([&](int type, size_t offset, size_t len) {
            if (type == mcServerInfo) {
                TServerInfo info;
                std::string map;
                if (ParseServerInfo(bytes.data() + offset, len, info) && !info.Models.empty())
                    map = std::string(info.Models.front());
                if (found.empty()) found.push_back({0, map, true});
                else if (!found.back().HadInfo) found.back().Map = map, found.back().HadInfo = true;
                else if (found.back().First == b) found.back().Map = map;  // two in one block: the later one holds
                else found.push_back({b, map, true});
            }
            if (type == mcTime) hasTime = true;
        });
        // Blocks ahead of any serverinfo open a level without a map. The first serverinfo then
        // fills in that level instead of starting another, so its range still begins at block 0.
        if (found.empty()) found.push_back({0, std::string(), false});
        if (hasTime) {
            time = block.Time;
            // Looked up after the block's messages were walked, so the time of a block that starts
            // a level counts for the new level.
            TLevel& l = found.back();
            if (!l.HasTime) l.FirstTime = time;
            l.HasTime = true;
            l.LastTime = time;
        }
        // Its print and centerprint texts, as the timeline shows them.
        const TTimelineEntry entry = ReadTimelineEntry(block);
        if (!entry.Text.empty()) prints.push_back({{"block", b}, {"time", time}, {"text", JsonText(entry.Text)}});
    }
    for (size_t k = 0; k < found.size(); ++k) {
        const TLevel& l = found[k];
        // A level is added only at a block after the start of the one before it, so First - 1
        // cannot wrap. Levels starting at 0 and 10 in a demo of 25 blocks cover 0 to 9 and 10 to
        // 24.
        const size_t last = k + 1 < found.size() ? found[k + 1].First - 1 : doc.BlockCount() - 1;
        const double d = l.HasTime ? double(l.LastTime) - double(l.FirstTime) : 0;
        // Summing per level keeps the total right when the clock starts again on a new map: levels
        // running from 1 to 61 and from 1 to 31 seconds give 60 + 30 = 90.
        duration += d;
        levels.push_back({{"map", JsonText(l.Map)}, {"first_block", l.First}, {"last_block", last}, {"duration", d}});
    }
    if (doc.BlockCount() == 0) levels = json::array();
    j["levels"] = levels;
    j["duration"] = duration;
    j["prints"] = prints;
    return j;
}

// fieldError is reported only along with rows, and the rows read before the error are kept beside
// it.
json MsgJson(size_t block, size_t msg, const TMessageBlock& b, const TFieldTable* rows, const std::string& fieldError) {
    json j = {{"block", block}, {"msg", msg}, {"type", b.MsgType(msg)}, {"caption", JsonText(b.Caption(msg))}};
    if (rows) {
        json f = json::array();
        for (const TFieldRow& r : *rows)
            f.push_back(
                {{"parameter", JsonText(r.Parameter)}, {"type", JsonText(r.Type)}, {"value", JsonText(r.Value)}});
        j["fields"] = f;
        if (!fieldError.empty()) j["fields_error"] = fieldError;
    }
    return j;
}
