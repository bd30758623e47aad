// Datagrams handed to the local game server and its game, with a demo of
// blocks whose message lengths the input chooses. The first input byte:
// bits 0 to 3 the number of messages of each of four blocks, bit 4 no demo
// loaded, bit 5 a connect first; then a 16-bit length for each message;
// the rest is a run of datagrams, each a byte of milliseconds that pass, a
// 16-bit size and its bytes. Every datagram sent must be a control reply
// or a data datagram within the packet size, its length field true; nothing
// may be read past a datagram's end (the sanitizer watches the edge).
#include <algorithm>
#include <cstring>
#include <memory>

#include "document/catalogue.h"
#include "document/demo.h"
#include "document/history.h"
#include "fuzzcheck.h"
#include "server/responder.h"
#include "server/session.h"

namespace {

void CheckSent(const std::vector<TDatagram>& sent) {
    for (const TDatagram& r : sent) {
        FUZZ_CHECK(r.size() >= 5 && r.size() <= kPacketHeader + TGameSession::kMaxPayload);
        FUZZ_CHECK(size_t(r[2] << 8 | r[3]) == r.size());
        if (r[0] == 0x80) continue;
        FUZZ_CHECK(r.size() >= kPacketHeader);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t count = data[0] & 15;
    const bool loaded = (data[0] & 16) == 0, connectFirst = (data[0] & 32) != 0;
    size_t at = 1;
    TDemoDocument doc;
    std::vector<TBlockRow> rows;
    for (int b = 0; b < 4; ++b) {
        auto block = doc.NewBlock();
        for (size_t k = 0; k < count && at + 2 <= size; ++k, at += 2) {
            TMsg m;
            m.MsgType = (data[at + 1] & 0x80) ? mcSignon : mcNop;
            m.Data.assign(1 + ((data[at] | data[at + 1] << 8) & 4095), uint8_t(k));
            m.Data[0] = uint8_t(m.MsgType);
            block->InsertMsg(m);
        }
        rows.push_back({b, std::move(block)});
    }
    if (loaded) {
        // Put in as a command puts blocks in.
        TUndoHistory history;
        TEditStep step(doc, history, "insert");
        step.InsertBlocks(0, std::move(rows));
        step.Commit();
    }

    TGameServer server;
    int64_t now = 0;
    if (connectFirst) {
        static const uint8_t connect[] = {0x80, 0x00, 0x00, 0x0c, 0x01, 'Q', 'U', 'A', 'K', 'E', 0x00, 0x03};
        CheckSent(server.Handle(connect, &doc, "127.0.0.1", now, 1).Replies);
    }
    while (at + 3 <= size) {
        now += data[at];
        const size_t n =
            std::min<size_t>(size_t(data[at + 1] | data[at + 2] << 8), std::min(size - at - 3, kReceiveSize));
        at += 3;
        // The datagram in a buffer of its own size, as the socket hands it over.
        auto datagram = std::make_unique<uint8_t[]>(n);
        if (n) std::memcpy(datagram.get(), data + at, n);
        at += n;
        const auto h = server.Handle({datagram.get(), n}, &doc, "127.0.0.1", now, 1);
        FUZZ_CHECK(h.RowAdded == (n >= 5 && datagram[0] == 0x80 && datagram[1] == 0));
        CheckSent(h.Replies);
        CheckSent(server.Tick(now));
    }
    CheckSent(server.Tick(now + 100000));
    CheckSent(server.EndGame());
    return 0;
}
