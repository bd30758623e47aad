#include "document/writer.h"

#include <span>

#include "document/bytereader.h"
#include "document/demofile.h"
#include "document/errors.h"
#include "document/measure.h"

namespace {

constexpr int kProgressEvery = 50;

// Where the bytes go: a file, or memory.
class TOut {
public:
    virtual ~TOut() = default;
    virtual void Put(const void* p, size_t n) = 0;
    void PutString(std::string_view s) {
        Put(s.data(), s.size());
        const uint8_t zero = 0;
        Put(&zero, 1);
    }
};

class TMemoryOut : public TOut {
public:
    std::vector<uint8_t> Bytes;
    void Put(const void* p, size_t n) override {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        Bytes.insert(Bytes.end(), b, b + n);
    }
};

class TFileOut : public TOut {
public:
    explicit TFileOut(const std::string& path) : sink(path) {}
    void Put(const void* p, size_t n) override { sink.Write(p, n); }
    TDemoSink sink;
};

// The first block's serverinfo as rebuilt from the lists: the stored
// message up to its level name, then the level name, the first level's
// model names and sound names, each list ended by an empty name.
struct TRebuilt {
    size_t Index = 0;          // the message in block 0
    std::span<const uint8_t> Prefix;
    std::string Level;
    int64_t Length = 0;
};

bool RebuildServerInfo(const TDemoDocument& doc, TRebuilt& out) {
    if (!doc.ListsEdited || doc.BlockCount() == 0) return false;
    const TMessageBlock& block = doc.Block(0);
    for (size_t i = 0; i < block.MsgCount(); ++i) {
        if (block.MsgType(i) != mcServerInfo) continue;
        auto data = block.Data(i);
        TServerInfo info;
        if (!ParseServerInfo(data.data(), data.size(), info)) return false;
        out.Index = i;
        out.Prefix = data.first(info.LevelOffset);
        // A single level's name is the document's; with several levels the
        // document holds the last one's, so the first keeps its own.
        if (doc.Levels <= 1) out.Level = doc.LevelName;
        else out.Level.assign(info.Level);
        int64_t r = int64_t(info.LevelOffset) + int64_t(out.Level.size()) + 1 + 2;
        const auto& models = doc.Models();
        const auto& sounds = doc.Sounds();
        const size_t nm = doc.FirstLevelModels < models.size() ? doc.FirstLevelModels : models.size();
        const size_t ns = doc.FirstLevelSounds < sounds.size() ? doc.FirstLevelSounds : sounds.size();
        // An empty name would end its list early: the saved file would be
        // read differently from what is written. (The map, row 0, is read
        // whatever it holds.)
        for (size_t k = 1; k < nm; ++k)
            if (models[k].empty())
                throw EDemoError("Cannot save: row " + std::to_string(k) + " of the Models list is empty.");
        for (size_t k = 0; k < ns; ++k)
            if (sounds[k].empty())
                throw EDemoError("Cannot save: row " + std::to_string(k) + " of the Sounds list is empty.");
        if (nm == 0) throw EDemoError("Cannot save: the Models list has no map.");
        for (size_t k = 0; k < nm; ++k) r += int64_t(models[k].size()) + 1;
        for (size_t k = 0; k < ns; ++k) r += int64_t(sounds[k].size()) + 1;
        out.Length = r;
        return true;
    }
    return false;
}

void WriteAll(TDemoDocument& doc, TOut& out, IHost& host) {
    const int rows = int(doc.BlockCount());
    host.ProgressShow(0, rows);
    struct Hide {
        IHost& h;
        ~Hide() { h.ProgressHide(); }
    } hide{host};

    const std::string header = std::to_string(doc.CDTrack);
    out.Put(header.data(), header.size());
    out.Put("\n", 1);

    TRebuilt rebuilt;
    const bool rebuild = RebuildServerInfo(doc, rebuilt);
    int written = 0;
    for (int i = 0; i < rows; ++i) {
        TMessageBlock& block = doc.Block(size_t(i));
        if (block.BlockSize() <= 0 || block.MsgCount() == 0) continue;
        const bool withRebuilt = rebuild && i == 0;
        int64_t length = block.BlockSize();
        if (withRebuilt) length = length - block.MsgLen(rebuilt.Index) + rebuilt.Length;

        uint8_t head[kBlockHeaderBytes];
        PutBlockHeader(head, int32_t(length), block.ViewAngles);
        out.Put(head, sizeof head);

        if (written % kProgressEvery == 0)
            host.ProgressUpdate(written, "Writing " + std::to_string(written) + " of " + std::to_string(rows));
        ++written;

        // Bit 9 (items) of every clientdata message is set, in memory too.
        std::vector<uint8_t>& bytes = block.RawBytes();
        block.ForEachClientData([&bytes](size_t offset, size_t len) {
            if (len >= 3) bytes[offset + 2] |= 0x02;
        });
        if (!withRebuilt) {
            out.Put(bytes.data(), bytes.size());
            continue;
        }
        auto info = block.Data(rebuilt.Index);
        const size_t before = size_t(info.data() - bytes.data());
        out.Put(bytes.data(), before);
        out.Put(rebuilt.Prefix.data(), rebuilt.Prefix.size());
        out.PutString(rebuilt.Level);
        const auto& models = doc.Models();
        const auto& sounds = doc.Sounds();
        for (size_t k = 0; k < doc.FirstLevelModels && k < models.size(); ++k) out.PutString(models[k]);
        out.Put("", 1);
        for (size_t k = 0; k < doc.FirstLevelSounds && k < sounds.size(); ++k) out.PutString(sounds[k]);
        out.Put("", 1);
        const size_t after = before + info.size();
        out.Put(bytes.data() + after, bytes.size() - after);
    }
}

}  // namespace

std::string SavePathWithExtension(const std::string& path) {
    return path.find('.') == std::string::npos ? path + ".dem" : path;
}

std::vector<uint8_t> WriteDemoBytes(TDemoDocument& doc, IHost& host) {
    TMemoryOut out;
    WriteAll(doc, out, host);
    return std::move(out.Bytes);
}

void WriteDemo(TDemoDocument& doc, const std::string& path, IHost& host) {
    TFileOut out(path);
    WriteAll(doc, out, host);
    out.sink.Commit();
}
