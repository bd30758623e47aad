#include "document/writer.h"

#include <span>

#include "document/demofile.h"
#include "document/measure.h"
#include "platform/errors.h"

namespace {

constexpr int kProgressEvery = 50;

// The first block's serverinfo as rebuilt from the lists: the stored
// message up to its level name, then the level name, the first level's
// model names and sound names, each list ended by an empty name.
struct TRebuilt {
    size_t Index = 0;  // the message in block 0
    std::vector<uint8_t> Bytes;
};

bool RebuildServerInfo(const TDemoDocument& doc, TRebuilt& out) {
    if (!doc.ListsEdited() || doc.BlockCount() == 0) return false;
    const TMessageBlock& block = doc.Block(0);
    for (size_t i = 0; i < block.MsgCount(); ++i) {
        if (block.MsgType(i) != mcServerInfo) continue;
        auto data = block.Data(i);
        TServerInfo info;
        if (!ParseServerInfo(data.data(), data.size(), info)) return false;
        const auto& models = doc.Models();
        const auto& sounds = doc.Sounds();
        const size_t nm = doc.FirstLevelModels() < models.size() ? doc.FirstLevelModels() : models.size();
        const size_t ns = doc.FirstLevelSounds() < sounds.size() ? doc.FirstLevelSounds() : sounds.size();
        // An empty name would end its list early: the saved file would be
        // read differently from what is written. (The map, row 0, is read
        // whatever it holds.)
        if (nm == 0) throw EDemoError("Cannot save: the Models list has no map.");
        for (size_t k = 1; k < nm; ++k)
            if (models[k].empty())
                throw EDemoError("Cannot save: row " + std::to_string(k) + " of the Models list is empty.");
        for (size_t k = 0; k < ns; ++k)
            if (sounds[k].empty())
                throw EDemoError("Cannot save: row " + std::to_string(k) + " of the Sounds list is empty.");

        TDemoMemorySink m;
        m.Write(data.data(), info.LevelOffset);
        // A single level's name is the document's; with several levels the
        // document holds the last one's, so the first keeps its own.
        m.String(doc.Levels() <= 1 ? std::string_view(doc.LevelName()) : info.Level);
        for (size_t k = 0; k < nm; ++k) m.String(models[k]);
        m.String({});
        for (size_t k = 0; k < ns; ++k) m.String(sounds[k]);
        m.String({});
        out.Index = i;
        out.Bytes = std::move(m.Bytes);
        return true;
    }
    return false;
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

    TRebuilt rebuilt;
    const bool rebuild = RebuildServerInfo(doc, rebuilt);
    int written = 0;
    std::vector<size_t> unclear;  // clientdata bytes whose bit 9 is clear
    for (int i = 0; i < rows; ++i) {
        const TMessageBlock& block = doc.Block(size_t(i));
        if (block.BlockSize() <= 0 || block.MsgCount() == 0) continue;
        const bool withRebuilt = rebuild && i == 0;
        int64_t length = block.BlockSize();
        if (withRebuilt) length = length - block.MsgLen(rebuilt.Index) + int64_t(rebuilt.Bytes.size());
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
        if (!withRebuilt) {
            WriteWithItemsBit(out, bytes, 0, bytes.size(), unclear);
            continue;
        }
        auto info = block.Data(rebuilt.Index);
        const size_t before = size_t(info.data() - bytes.data());
        const size_t after = before + info.size();
        WriteWithItemsBit(out, bytes, 0, before, unclear);
        out.Write(rebuilt.Bytes.data(), rebuilt.Bytes.size());
        WriteWithItemsBit(out, bytes, after, bytes.size(), unclear);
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
