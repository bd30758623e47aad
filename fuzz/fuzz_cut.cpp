// One block's bytes cut into messages against a small loaded level (models,
// sounds, baselines, a player name), the way the reader cuts every block.
// The first input byte holds options: bit 0 Debug mode, bit 1 the view on
// entity 2, bits 2 and 3 the protocol (15, 666, 999), bits 4 to 7 the 999
// flags (short angles, float angles, 24-bit coordinates, 32-bit
// coordinates). Each message must measure within the bytes left and carry a
// caption that begins with its type's name; the cut never reads past the end
// of the block (the sanitizer watches the input's edge). The block then
// expands, from what the load noted, to the same messages and captions.
#include <cstring>

#include "document/catalogue.h"
#include "document/measure.h"
#include "document/reader.h"
#include "fuzzcheck.h"
#include "fuzzseeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const TByteVec level = fuzzseeds::SignOnDemo();

    TNullHost host;
    // The level is read into the document the block is then cut against.
    auto log = std::make_shared<TLoadLog>();
    TLoadContext ctx(*log);
    TDemoDocument& doc = ctx.Doc;
    ReadDemoBytes(doc, level.data(), level.size(), "level.dem", host);
    FUZZ_CHECK(doc.BlockCount() == 1 && !doc.Models().empty() && !doc.Sounds().empty() && doc.Entities().size() > 5);
    if (data[0] & 2) ctx.SetViewEntity(2);

    TProtocol proto;
    const int version = (data[0] >> 2) & 3;
    proto.Version = version == 1 ? 666 : version >= 2 ? 999 : 15;
    const uint32_t flagBits[4] = {2, 4, 8, 128};
    for (int i = 0; i < 4; ++i)
        if (data[0] & (16 << i)) proto.Flags |= flagBits[i];

    // The log a load would have made up to here: the rows as they stand.
    log->Debug = (data[0] & 1) != 0;
    for (size_t e = 0; e < doc.Entities().size(); ++e) {
        const TEntityRow& row = doc.Entities()[e];
        log->Events.push_back({int32_t(e), true, row.Text, bool(row.Pos), row.Pos ? *row.Pos : TPos{}});
    }
    log->Models.assign(doc.Models().begin(), doc.Models().end());
    log->Sounds.assign(doc.Sounds().begin(), doc.Sounds().end());
    const TBlockStart start{uint32_t(log->Events.size()), uint32_t(log->Models.size()), uint32_t(log->Sounds.size()),
                            doc.ViewEntity()};

    TMessageBlock block(doc.Pool());
    block.Protocol = proto;
    ctx.Block = &block;
    ctx.Proto = proto;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;
    size_t offset = 0;
    std::vector<std::string> caps;
    std::vector<size_t> starts;
    while (offset < n) {
        const TProtocol before = ctx.Proto;
        std::string caption;
        uint32_t len = 0;
        TCutResult cut = CutMessage(bytes + offset, n - offset, ctx, caption, len, log->Debug);
        if (cut != TCutResult::Ok) {
            FUZZ_CHECK(cut == TCutResult::Bad || cut == TCutResult::Truncated);
            break;
        }
        FUZZ_CHECK(len >= 1 && len <= n - offset);
        // the protocol before this message decides whether it is an update
        const char* name = IsEntityUpdateIn(before, bytes[offset]) ? "updateentity" : MsgTypeName(bytes[offset]);
        FUZZ_CHECK(caption.substr(0, std::strlen(name)) == name);
        caps.push_back(caption);
        starts.push_back(offset);
        offset += len;
    }
    // Expanded later from the log, the block shows the same messages with
    // the same captions.
    block.SetLoaded(nullptr, offset, {}, std::vector<uint8_t>(bytes, bytes + offset), 0, caps.size(), log, start);
    FUZZ_CHECK(size_t(block.BlockSize()) == offset);
    for (size_t i = 0; i < block.MsgCount(); ++i) {
        FUZZ_CHECK(size_t(block.Data(i).data() - block.Bytes().data()) == starts[i]);
        FUZZ_CHECK(block.MsgType(i) == bytes[starts[i]]);
        FUZZ_CHECK(block.Caption(i) == caps[i]);
        (void)block.Origin(i);
    }
    return 0;
}
