// One block's bytes cut into messages against a small loaded level (models,
// sounds, baselines, a player name), the way the reader cuts every block.
// The first input byte holds options: bit 0 Debug mode, bit 1 the view on
// entity 2. Each message must measure within the bytes left, keep its type
// and carry a caption that begins with its type's name; the cut never reads
// past the end of the block (the sanitizer watches the input's edge).
#include <cstring>

#include "document/catalogue.h"
#include "document/reader.h"
#include "fuzzcheck.h"
#include "fuzzseeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const TByteVec level = fuzzseeds::SignOnDemo();

    TNullHost host;
    TDemoDocument doc;
    ReadDemoBytes(doc, level.data(), level.size(), "level.dem", host);
    FUZZ_CHECK(doc.Blocks.size() == 1 && !doc.Models.empty() && !doc.Sounds.empty() && doc.Entities.size() > 5);
    if (data[0] & 2) doc.ViewEntity = 2;

    TMessageBlock block;
    TCutContext ctx{doc, block, (data[0] & 1) != 0};
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;
    size_t offset = 0;
    while (offset < n) {
        auto msg = std::make_unique<TMsg>();
        ctx.LevelChange = false;
        TCutResult cut = CutMessage(bytes + offset, n - offset, ctx, *msg);
        if (cut != TCutResult::Ok) {
            FUZZ_CHECK(cut == TCutResult::Bad || cut == TCutResult::Truncated);
            break;
        }
        FUZZ_CHECK(msg->MsgLen >= 1 && size_t(msg->MsgLen) <= n - offset);
        FUZZ_CHECK(msg->MsgType == bytes[offset]);
        const char* name = MsgTypeName(msg->MsgType);
        FUZZ_CHECK(msg->Caption.starts_with(name));
        msg->Data.assign(bytes + offset, size_t(msg->MsgLen));
        offset += size_t(msg->MsgLen);
        block.InsertMsg(std::move(msg));
    }
    FUZZ_CHECK(block.BlockSize == block.MessageBytes());
    FUZZ_CHECK(size_t(block.BlockSize) == offset);
    return 0;
}
