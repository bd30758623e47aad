// One datagram handed to the local game server, with a first block of
// messages whose lengths the input chooses. The first input byte: bits 0
// to 3 the number of messages, bit 4 no demo loaded; then a 16-bit length
// for each message; the rest is the datagram. Every reply must be one of
// the three the server sends, within the packet size, its length field
// true, the data datagram a whole-message prefix of the block; nothing may
// be read past the datagram's end (the sanitizer watches the edge).
#include <algorithm>
#include <cstring>
#include <memory>

#include "document/demo.h"
#include "fuzzcheck.h"
#include "server/responder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t count = data[0] & 15;
    const bool loaded = (data[0] & 16) == 0;
    size_t at = 1;
    TDemoDocument doc;
    auto block = doc.NewBlock();
    std::vector<size_t> ends;
    for (size_t k = 0; k < count && at + 2 <= size; ++k, at += 2) {
        TMsg m;
        m.MsgType = mcNop;
        m.Data.assign(1 + ((data[at] | data[at + 1] << 8) & 4095), uint8_t(k));
        block->InsertMsg(m);
        ends.push_back(size_t(block->BlockSize()));
    }
    // The datagram in a buffer of its own size, as the socket hands it over.
    const size_t n = std::min(size - at, kReceiveSize);
    auto datagram = std::make_unique<uint8_t[]>(n);
    std::memcpy(datagram.get(), data + at, n);

    TGameServer server;
    const auto h = server.Handle({datagram.get(), n}, loaded ? block.get() : nullptr, "127.0.0.1", 0);
    FUZZ_CHECK(h.Replies.size() <= 2);
    FUZZ_CHECK(h.RowAdded == (n >= 5 && datagram[0] == 0x80 && datagram[1] == 0));
    for (const TDatagram& r : h.Replies) {
        FUZZ_CHECK(r.size() >= 8 && r.size() <= kPacketSize);
        FUZZ_CHECK(size_t(r[2] << 8 | r[3]) == r.size());
    }
    if (h.Replies.size() == 1) FUZZ_CHECK(h.Replies[0].size() == 32 || h.Replies[0].size() == 9);
    if (h.Replies.size() == 2) {
        FUZZ_CHECK(loaded && h.Replies[0].size() == 9);
        const TDatagram& p = h.Replies[1];
        const size_t sent = p.size() - kPacketHeader;
        FUZZ_CHECK(sent == 0 || std::find(ends.begin(), ends.end(), sent) != ends.end());
        // the next message would not have fitted
        const auto next = std::upper_bound(ends.begin(), ends.end(), sent);
        FUZZ_CHECK(next == ends.end() || *next > kPacketSize - kPacketHeader);
        FUZZ_CHECK(std::equal(p.begin() + kPacketHeader, p.end(), block->Bytes().begin()));
    }
    return 0;
}
