#include "document/writer.h"

#include "document/bytereader.h"
#include "platform/fileio.h"

namespace {

constexpr int kProgressEvery = 50;

void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

void PutString(std::vector<uint8_t>& out, const std::string& s) {
    Put(out, s.data(), s.size());
    out.push_back(0);
}

int64_t RebuiltServerInfoLength(const TDemoDocument& doc) {
    int64_t r = 7 + int64_t(doc.LevelName.size()) + 1 + 1 + 1;
    for (const auto& m : doc.Models) r += int64_t(m.size()) + 1;
    for (const auto& s : doc.Sounds) r += int64_t(s.size()) + 1;
    return r;
}

}  // namespace

std::string SavePathWithExtension(const std::string& path) {
    return path.find('.') == std::string::npos ? path + ".dem" : path;
}

std::vector<uint8_t> WriteDemoBytes(TDemoDocument& doc, IHost& host) {
    const int rows = int(doc.Blocks.size());
    host.ProgressShow(0, rows);
    struct Hide {
        IHost& h;
        ~Hide() { h.ProgressHide(); }
    } hide{host};

    std::vector<uint8_t> out;
    size_t expected = 64;
    for (const auto& row : doc.Blocks) expected += 16 + size_t(row.Block->BlockSize > 0 ? row.Block->BlockSize : 0);
    out.reserve(expected);
    std::string header = std::to_string(doc.CDTrack);
    Put(out, header.data(), header.size());
    out.push_back('\n');

    const int64_t rebuilt = RebuiltServerInfoLength(doc);
    int written = 0;
    for (int i = 0; i < rows; ++i) {
        TMessageBlock& block = *doc.Blocks[size_t(i)].Block;
        if (block.BlockSize <= 0 || block.MsgCount() == 0) continue;

        // Only the first block's serverinfo is rebuilt from the lists; a
        // later level's is written as it was read.
        const TMsg* serverInfo = nullptr;
        int64_t length = block.BlockSize;
        if (i == 0) {
            for (const auto& m : block.Msgs())
                if (m->MsgType == mcServerInfo) { serverInfo = m.get(); break; }
            if (serverInfo) length = length - serverInfo->MsgLen + rebuilt;
        }

        uint8_t head[16];
        PutU32(head, uint32_t(int32_t(length)));
        for (int k = 0; k < 3; ++k) PutF32(head + 4 + 4 * k, block.ViewAngles[size_t(k)]);
        Put(out, head, sizeof head);

        if (written % kProgressEvery == 0)
            host.ProgressUpdate(written, "Writing " + std::to_string(written) + " of " + std::to_string(rows));
        ++written;

        for (const auto& mp : block.Msgs()) {
            TMsg& m = *mp;
            if (m.MsgType == mcClientData && m.Data.size() >= 3) m.Data[2] |= 0x02;  // bit 9: items
            if (&m == serverInfo) {
                Put(out, m.Data.data(), m.Data.size() < 7 ? m.Data.size() : 7);
                PutString(out, doc.LevelName);
                for (const auto& name : doc.Models) PutString(out, name);
                out.push_back(0);
                for (const auto& name : doc.Sounds) PutString(out, name);
                out.push_back(0);
            } else {
                Put(out, m.Data.data(), m.Data.size());
            }
        }
    }
    return out;
}

void WriteDemo(TDemoDocument& doc, const std::string& path, IHost& host) {
    std::vector<uint8_t> bytes = WriteDemoBytes(doc, host);
    WriteFileReplacing(path, bytes.data(), bytes.size());
}
