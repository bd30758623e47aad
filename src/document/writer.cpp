#include "document/writer.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "document/demofile.h"
#include "document/measure.h"
#include "platform/errors.h"

namespace {

constexpr int kProgressEvery = 50;

// A serverinfo as rebuilt from the lists: the stored message up to its
// level name, then the level name, the level's model names and sound names,
// each list ended by an empty name.
struct TRebuilt {
    size_t Block = 0;
    size_t Index = 0;  // the message in its block
    std::vector<uint8_t> Bytes;
};

// The serverinfo messages of the document, in block order.
std::vector<std::pair<size_t, size_t>> ServerInfos(const TDemoDocument& doc) {
    std::vector<std::pair<size_t, size_t>> found;
    for (size_t b = 0; b < doc.BlockCount(); ++b) {
        const TMessageBlock& block = doc.Block(b);
        for (size_t i = 0; i < block.MsgCount(); ++i)
            if (block.MsgType(i) == mcServerInfo) found.emplace_back(b, i);
    }
    return found;
}

// The rows [from, to) of a list that are a level's, as its ends give them,
// cut to the list's end.
std::pair<size_t, size_t> LevelRows(const std::vector<size_t>& ends, size_t level, size_t listSize) {
    const size_t to = std::min(level < ends.size() ? ends[level] : 0, listSize);
    return {std::min(level > 0 && level <= ends.size() ? ends[level - 1] : 0, to), to};
}

// Serverinfo msg of block b rebuilt from the rows of a level; false when
// the stored message cannot be read as one.
bool Rebuild(const TDemoDocument& doc, size_t b, size_t msg, size_t level, TRebuilt& out) {
    auto data = doc.Block(b).Data(msg);
    TServerInfo info;
    if (!ParseServerInfo(data.data(), data.size(), info)) return false;
    const auto& models = doc.Models();
    const auto& sounds = doc.Sounds();
    const auto [m0, m1] = LevelRows(doc.LevelModelEnds(), level, models.size());
    const auto [s0, s1] = LevelRows(doc.LevelSoundEnds(), level, sounds.size());
    // An empty name would end its list early: the saved file would be
    // read differently from what is written. (The map, the level's first
    // row, is read whatever it holds.)
    if (m0 == m1) throw EDemoError("Cannot save: the Models list has no map.");
    for (size_t k = m0 + 1; k < m1; ++k)
        if (models[k].empty())
            throw EDemoError("Cannot save: row " + std::to_string(k) + " of the Models list is empty.");
    for (size_t k = s0; k < s1; ++k)
        if (sounds[k].empty())
            throw EDemoError("Cannot save: row " + std::to_string(k) + " of the Sounds list is empty.");

    TDemoMemorySink m;
    m.Write(data.data(), info.LevelOffset);
    // A single level's name is the document's; with several levels the
    // document holds the last one's, so each keeps its own.
    m.String(doc.Levels() <= 1 ? std::string_view(doc.LevelName()) : info.Level);
    for (size_t k = m0; k < m1; ++k) m.String(models[k]);
    m.String({});
    for (size_t k = s0; k < s1; ++k) m.String(sounds[k]);
    m.String({});
    out.Block = b;
    out.Index = msg;
    out.Bytes = std::move(m.Bytes);
    return true;
}

// The serverinfo messages to write in place of the stored ones, in block
// order: none while the lists are as loaded. The first block's serverinfo
// takes the first level's rows; when the document holds one serverinfo
// per level read, each later one takes its own level's rows too.
std::vector<TRebuilt> RebuildServerInfos(const TDemoDocument& doc) {
    std::vector<TRebuilt> out;
    if (!doc.ListsEdited() || doc.BlockCount() == 0) return out;
    const std::vector<std::pair<size_t, size_t>> infos = ServerInfos(doc);
    const size_t levels = doc.LevelModelEnds().size();
    const size_t rebuilt = levels > 1 && infos.size() == levels ? levels : std::min<size_t>(infos.size(), 1);
    for (size_t k = 0; k < rebuilt; ++k) {
        const auto [b, i] = infos[k];
        if (k == 0 && b != 0) continue;  // the first level's is the first block's
        TRebuilt r;
        if (Rebuild(doc, b, i, k, r)) out.push_back(std::move(r));
    }
    return out;
}

// Writes bytes[from, to) with bit 1 set in each byte at the offsets of
// clear (in order): the bits word of a clientdata message.
void WriteWithItemsBit(TDemoSink& out, std::span<const uint8_t> bytes, size_t from, size_t to,
                       const std::vector<size_t>& clear) {
    for (size_t at : clear) {
        if (at < from || at >= to) continue;
        out.Write(bytes.data() + from, at - from);
        const uint8_t set = uint8_t(bytes[at] | 0x02);
        out.Write(&set, 1);
        from = at + 1;
    }
    out.Write(bytes.data() + from, to - from);
}

void WriteAll(const TDemoDocument& doc, TDemoSink& out, IHost& host) {
    const int rows = int(doc.BlockCount());
    host.ProgressShow(0, rows);
    struct Hide {
        IHost& h;
        ~Hide() { h.ProgressHide(); }
    } hide{host};

    out.Header(std::to_string(doc.CDTrack()));

    const std::vector<TRebuilt> rebuilt = RebuildServerInfos(doc);
    size_t nextRebuilt = 0;
    int written = 0;
    std::vector<size_t> unclear;  // clientdata bytes whose bit 9 is clear
    for (int i = 0; i < rows; ++i) {
        const TMessageBlock& block = doc.Block(size_t(i));
        if (block.BlockSize() <= 0 || block.MsgCount() == 0) continue;
        // The rebuilt serverinfo messages of this block.
        const size_t firstRebuilt = nextRebuilt;
        while (nextRebuilt < rebuilt.size() && rebuilt[nextRebuilt].Block == size_t(i)) ++nextRebuilt;
        int64_t length = block.BlockSize();
        for (size_t r = firstRebuilt; r < nextRebuilt; ++r)
            length = length - block.MsgLen(rebuilt[r].Index) + int64_t(rebuilt[r].Bytes.size());
        out.BlockHeader(int32_t(length), block.ViewAngles);

        if (written % kProgressEvery == 0)
            host.ProgressUpdate(written, "Writing " + std::to_string(written) + " of " + std::to_string(rows));
        ++written;

        // Bit 9 (items) of every clientdata message is set in what is
        // written; the document keeps its bytes.
        unclear.clear();
        block.ForEachClientData([&block, &unclear](size_t offset, size_t len) {
            if (len >= 3 && !(block.Bytes()[offset + 2] & 0x02)) unclear.push_back(offset + 2);
        });
        const std::span<const uint8_t> bytes = block.Bytes();
        size_t from = 0;
        for (size_t r = firstRebuilt; r < nextRebuilt; ++r) {
            auto info = block.Data(rebuilt[r].Index);
            const size_t before = size_t(info.data() - bytes.data());
            WriteWithItemsBit(out, bytes, from, before, unclear);
            out.Write(rebuilt[r].Bytes.data(), rebuilt[r].Bytes.size());
            from = before + info.size();
        }
        WriteWithItemsBit(out, bytes, from, bytes.size(), unclear);
    }
}

}  // namespace

std::string SavePathWithExtension(const std::string& path) {
    return path.find('.') == std::string::npos ? path + ".dem" : path;
}

std::vector<uint8_t> WriteDemoBytes(const TDemoDocument& doc, IHost& host) {
    TDemoMemorySink out;
    WriteAll(doc, out, host);
    return std::move(out.Bytes);
}

void WriteDemo(const TDemoDocument& doc, const std::string& path, IHost& host) {
    TDemoFileSink out(path);
    WriteAll(doc, out, host);
    out.Commit();
}
