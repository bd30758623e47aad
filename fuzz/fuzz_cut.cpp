// One block's bytes cut into messages against a small loaded level (models,
// sounds, baselines, a player name), the way the reader cuts every block.
// The first input byte holds options: bit 0 Debug mode, bit 1 the view on
// entity 2, bits 2 and 3 the protocol (15, 666, 999), bits 4 to 7 the 999
// flags (short angles, float angles, 24-bit coordinates, 32-bit
// coordinates). Each message must measure within the bytes left and carry a
// caption that begins with its type's name; the cut never reads past the end
// of the block (the sanitizer watches the input's edge). The block then
// expands to the same message boundaries.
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
    TDemoDocument doc;
    ReadDemoBytes(doc, level.data(), level.size(), "level.dem", host);
    FUZZ_CHECK(doc.BlockCount() == 1 && !doc.Models().empty() && !doc.Sounds().empty() && doc.Entities().size() > 5);
    if (data[0] & 2) doc.ViewEntity = 2;

    TProtocol proto;
    const int version = (data[0] >> 2) & 3;
    proto.Version = version == 1 ? 666 : version >= 2 ? 999 : 15;
    const uint32_t flagBits[4] = {2, 4, 8, 128};
    for (int i = 0; i < 4; ++i)
        if (data[0] & (16 << i)) proto.Flags |= flagBits[i];

    TMessageBlock block(doc.Pool());
    block.Protocol = proto;
    TCutContext ctx(doc, (data[0] & 1) != 0);
    ctx.Block = &block;
    ctx.Proto = proto;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;
    size_t offset = 0;
    std::vector<uint32_t> caps;
    std::vector<size_t> starts;
    while (offset < n) {
        const TProtocol before = ctx.Proto;
        uint32_t caption = 0, len = 0;
        TCutResult cut = CutMessage(bytes + offset, n - offset, ctx, caption, len);
        if (cut != TCutResult::Ok) {
            FUZZ_CHECK(cut == TCutResult::Bad || cut == TCutResult::Truncated);
            break;
        }
        FUZZ_CHECK(len >= 1 && len <= n - offset);
        const std::string_view text = doc.Pool()->Text(caption);
        // the protocol before this message decides whether it is an update
        const char* name = IsEntityUpdateIn(before,
                                            bytes[offset])
                               ? "updateentity"
                               : MsgTypeName(bytes[offset]);
        FUZZ_CHECK(text.substr(0, std::strlen(name)) == name);
        caps.push_back(caption);
        starts.push_back(offset);
        offset += len;
    }
    block.RawBytes().assign(bytes, bytes + offset);
    block.AdoptCaptions(caps.data(), caps.size(), offset);
    FUZZ_CHECK(size_t(block.BlockSize()) == offset);
    for (size_t i = 0; i < block.MsgCount(); ++i) {
        FUZZ_CHECK(size_t(block.Data(i).data() - block.Bytes().data()) == starts[i]);
        FUZZ_CHECK(block.MsgType(i) == bytes[starts[i]]);
        (void)block.Origin(i);
    }
    return 0;
}
