// The local game server's packet logic: the replies to server-information
// and connect requests, the first datagram of the opening, what is
// ignored, the bounded row list and the per-sender reply limit.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "document/demo.h"
#include "document/demobuilder.h"
#include "document/reader.h"
#include "server/responder.h"

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Bytes(std::initializer_list<int> list) {
    TBytes out;
    for (int v : list) out.push_back(uint8_t(v));
    return out;
}

TBytes Concat(const std::vector<TBytes>& parts) {
    TBytes out;
    for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What a client sends: the control header, the command, "QUAKE" and the
// network protocol version, as a real client does.
TBytes Request(uint8_t command) {
    return Bytes({0x80, 0x00, 0x00, 0x0c, command, 'Q', 'U', 'A', 'K', 'E', 0x00, 0x03});
}

uint16_t Big16(const TBytes& d, size_t at) { return uint16_t((d[at] << 8) | d[at + 1]); }
uint32_t Big32(const TBytes& d, size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// A print message of exactly len bytes (type, text, zero byte).
TBytes PrintOf(size_t len) { return msgs::Print(std::string(len - 2, 'a')); }

// A document loaded from a demo file made of the given blocks.
std::unique_ptr<TDemoDocument> Loaded(const std::vector<std::vector<TBytes>>& blocks) {
    TDemoBuilder b;
    for (const auto& m : blocks) b.Block(m, {10.f, -20.f, 30.f});
    auto doc = std::make_unique<TDemoDocument>();
    TNullHost host;
    ReadDemoBytes(*doc, b.Bytes().data(), b.Bytes().size(), "t.dem", host);
    return doc;
}

const TBytes kServerInfo = Concat({
    Bytes({0x80, 0x00, 0x00, 0x20, 0x83}),
    Bytes({'1', '2', '7', '.', '0', '.', '0', '.', '1', 0}),
    Bytes({'B', 'r', 'o', 'v', 'a', 'n', 't', 'a', 0}),
    Bytes({'v', '1', '.', '0', 0}),
    Bytes({0x00, 0x10, 0x03}),
});

}  // namespace

TEST(GameServer, ServerInfoReplyIsTheFixed32BytesWhateverFollowsTheCommand) {
    ASSERT_EQ(kServerInfo.size(), 32u);
    const std::vector<TBytes> requests = {
        Bytes({0x80, 0x00, 0x00, 0x05, 0x02}),                                // the command byte alone
        Request(0x02),                                                        // what a real client sends
        Bytes({0x80, 0x00, 0xff, 0xff, 0x02, 0x01, 0x02, 0x03}),              // a length field that is not the size
        Concat({Bytes({0x80, 0x00, 0x04, 0x00, 0x02}), TBytes(1019, 0xee)}),  // a full receive buffer
    };
    for (const TBytes& r : requests) {
        const TResponse resp = Respond(r, kGamePort);
        ASSERT_EQ(resp.Replies.size(), 1u) << r.size();
        EXPECT_EQ(resp.Replies[0], kServerInfo) << r.size();
        EXPECT_TRUE(resp.Control);
        EXPECT_EQ(resp.LengthField, Big16(r, 2));
    }
    EXPECT_EQ(Respond(Request(2), kGamePort).Replies, std::vector<TBytes>{kServerInfo});
}

TEST(GameServer, AcceptReplyNamesTheServersPortAsTheClientReadsIt) {
    // The client reads a little-endian 32-bit number.
    struct TCase {
        uint16_t port;
        TBytes tail;
    };
    for (const TCase& c : {TCase{26000, Bytes({0x90, 0x65, 0, 0})}, TCase{27500, Bytes({0x6c, 0x6b, 0, 0})},
                           TCase{65535, Bytes({0xff, 0xff, 0, 0})}}) {
        const TResponse resp = Respond(Request(1), c.port);
        // The accept reply only: the game sends the rest.
        ASSERT_EQ(resp.Replies.size(), 1u);
        EXPECT_EQ(resp.Replies[0], Concat({Bytes({0x80, 0x00, 0x00, 0x09, 0x81}), c.tail})) << c.port;
    }
}

TEST(GameServer, ConnectSendsTheFirstBlocksMessagesAsOneDataDatagram) {
    const TBytes a = PrintOf(6), b = PrintOf(10), c = PrintOf(20);
    ASSERT_EQ(a.size() + b.size() + c.size(), 36u);
    // The second block is not served; the view angles are not sent.
    auto doc = Loaded({{a, b, c}, {PrintOf(7)}});
    ASSERT_EQ(doc->BlockCount(), 2u);
    ASSERT_EQ(doc->Block(0).BlockSize(), 36);

    TGameServer server;
    for (int connect = 0; connect < 2; ++connect) {
        const auto h = server.Handle(Request(1), doc.get(), "127.0.0.1", 1000);
        ASSERT_EQ(h.Replies.size(), 2u) << connect;
        EXPECT_EQ(h.Replies[0], Bytes({0x80, 0x00, 0x00, 0x09, 0x81, 0x90, 0x65, 0x00, 0x00}));
        const TBytes& p = h.Replies[1];
        ASSERT_EQ(p.size(), 44u);
        EXPECT_EQ(Big16(p, 0), 0x0009) << "data and end of message";
        EXPECT_EQ(Big16(p, 2), 44) << "the length field is the datagram's size";
        EXPECT_EQ(Big32(p, 4), 0u) << "sequence 0 every time";
        EXPECT_EQ(TBytes(p.begin() + 8, p.end()), Concat({a, b, c}));
    }
    EXPECT_EQ(server.Rows(), (std::deque<std::string>{"12", "12"}));
}

TEST(GameServer, DatagramsOfAnyOtherShapeAreIgnored) {
    auto doc = Loaded({{PrintOf(6)}});
    struct TCase {
        const char* what;
        TBytes datagram;
        bool row;  // a control packet is noted even when it asks for nothing
    };
    const TCase cases[] = {
        {"empty", {}, false},
        {"one byte", Bytes({0x80}), false},
        {"four bytes, no command", Bytes({0x80, 0x00, 0x00, 0x0c}), false},
        {"a data packet", Bytes({0x00, 0x01, 0x00, 0x0c, 0x01, 0, 0, 0, 0, 0, 0, 0}), false},
        {"data with end of message", Bytes({0x00, 0x09, 0x00, 0x05, 0x02}), false},
        {"control with other flags", Bytes({0x80, 0x01, 0x00, 0x05, 0x02}), false},
        {"first byte not 0x80", Bytes({0x81, 0x00, 0x00, 0x05, 0x01}), false},
        {"command 0", Bytes({0x80, 0x00, 0x00, 0x05, 0x00}), true},
        {"player info request", Bytes({0x80, 0x00, 0x00, 0x06, 0x03, 0x00}), true},
        {"rule info request", Bytes({0x80, 0x00, 0x00, 0x06, 0x04, 0x00}), true},
        {"an accept reply", Bytes({0x80, 0x00, 0x00, 0x09, 0x81, 0x90, 0x65, 0, 0}), true},
        {"a server-information reply", kServerInfo, true},
        {"command 0xff", Bytes({0x80, 0x00, 0x00, 0x05, 0xff}), true},
    };
    for (const TCase& c : cases) {
        TGameServer server;
        // Each datagram is handed over in a buffer of exactly its size, so
        // that the sanitizer catches a read past its end.
        const auto exact = std::make_unique<uint8_t[]>(c.datagram.size());
        std::copy(c.datagram.begin(), c.datagram.end(), exact.get());
        const auto h = server.Handle({exact.get(), c.datagram.size()}, doc.get(), "127.0.0.1", 0);
        EXPECT_TRUE(h.Replies.empty()) << c.what;
        EXPECT_EQ(h.RowAdded, c.row) << c.what;
        EXPECT_EQ(server.Rows().size(), c.row ? 1u : 0u) << c.what;
    }
}

TEST(GameServer, RowsNoteTheLengthFieldInDecimalAndKeepTheLatestThousand) {
    TGameServer server;
    server.Handle(Bytes({0x80, 0x00, 0xab, 0xcd, 0x02}), nullptr, "a", 0);
    ASSERT_EQ(server.Rows().size(), 1u);
    EXPECT_EQ(server.Rows().back(), "43981");

    for (int i = 1; i <= 1204; ++i) {
        const TBytes d = Bytes({0x80, 0x00, (i >> 8) & 0xff, i & 0xff, 0x07});
        server.Handle(d, nullptr, "a", 0);
    }
    ASSERT_EQ(server.Rows().size(), kMaxRows);
    EXPECT_EQ(server.Rows().front(), "205");
    EXPECT_EQ(server.Rows().back(), "1204");
}

TEST(GameServer, RepliesToOneSenderAreLimitedToAFewASecond) {
    auto doc = Loaded({{PrintOf(6)}});
    TGameServer server;
    const auto connect = [&](const char* sender, int64_t ms) {
        return server.Handle(Request(1), doc.get(), sender, ms).Replies.size();
    };
    // A connect is two datagrams: four answered at once, then none.
    std::vector<size_t> sent;
    for (int i = 0; i < 6; ++i) sent.push_back(connect("10.0.0.1", 5000));
    EXPECT_EQ(sent, (std::vector<size_t>{2, 2, 2, 2, 0, 0}));
    // Every request is noted all the same.
    EXPECT_EQ(server.Rows().size(), 6u);
    // Another sender has an allowance of its own (and is told that the
    // server is full: one datagram).
    EXPECT_EQ(connect("10.0.0.2", 5000), 1u);
    // Half a second later there is room for one connect again, not two.
    EXPECT_EQ(connect("10.0.0.1", 5500), 2u);
    EXPECT_EQ(connect("10.0.0.1", 5500), 0u);
    // A clock that goes back grants nothing.
    EXPECT_EQ(connect("10.0.0.1", 0), 0u);
    // An idle sender gets its whole allowance back, and no more.
    sent.clear();
    for (int i = 0; i < 6; ++i) sent.push_back(connect("10.0.0.1", 5500 + 3'600'000'000'000));
    EXPECT_EQ(sent, (std::vector<size_t>{2, 2, 2, 2, 0, 0}));
}

TEST(GameServer, ReplyLimiterAnswersARequestWholeOrNotAtAll) {
    TReplyLimiter limiter;
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(limiter.Allow("s", 0, 1));
    // One datagram of allowance left: a two-datagram reply is refused whole
    // and takes nothing, so a one-datagram reply still goes.
    EXPECT_FALSE(limiter.Allow("s", 0, 2));
    EXPECT_TRUE(limiter.Allow("s", 0, 1));
    EXPECT_FALSE(limiter.Allow("s", 0, 1));
    // A quarter of a second gives back one datagram.
    EXPECT_FALSE(limiter.Allow("s", 249, 1));
    EXPECT_TRUE(limiter.Allow("s", 250, 1));
    // A request for nothing is always allowed and costs nothing.
    EXPECT_TRUE(limiter.Allow("s", 250, 0));
    // More than the whole allowance at once is never allowed.
    EXPECT_FALSE(limiter.Allow("fresh", 0, size_t(TReplyLimiter::kBurst) + 1));
    EXPECT_FALSE(limiter.Allow("huge", 0, size_t(-1)));
}

TEST(GameServer, ReplyLimiterTracksABoundedNumberOfSenders) {
    TReplyLimiter limiter;
    // A flood from many addresses at one moment: every table entry is
    // drained, so the oldest makes room.
    for (int i = 0; i < 5000; ++i) {
        const std::string sender = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        for (int k = 0; k < 8; ++k) limiter.Allow(sender, i, 1);
        ASSERT_LE(limiter.Tracked(), TReplyLimiter::kMaxSenders);
    }
    EXPECT_EQ(limiter.Tracked(), TReplyLimiter::kMaxSenders);
    // The latest sender is still known and still drained.
    EXPECT_FALSE(limiter.Allow("10.0.19.135", 4999, 1));
}

TEST(GameServer, ReplyLimiterForgetsTheSenderHeardFromLongestAgo) {
    // A budget for all senders together that never runs out here, so that
    // only the table decides.
    TReplyLimiter limiter(int64_t(TReplyLimiter::kMaxSenders) * TReplyLimiter::kBurst, 1000);
    const auto name = [](size_t i) { return "10.1.0." + std::to_string(i); };
    // A full table, every sender drained, heard in the order of its number.
    for (size_t i = 0; i < TReplyLimiter::kMaxSenders; ++i)
        ASSERT_TRUE(limiter.Allow(name(i), int64_t(i), size_t(TReplyLimiter::kBurst)));
    // The first is heard again (and refused): now the second is the oldest.
    EXPECT_FALSE(limiter.Allow(name(0), 300, size_t(TReplyLimiter::kBurst)));
    EXPECT_FALSE(limiter.Allow("10.2.0.1", 301, size_t(TReplyLimiter::kBurst) + 1));
    EXPECT_EQ(limiter.Tracked(), TReplyLimiter::kMaxSenders);
    EXPECT_TRUE(limiter.Tracks("10.2.0.1"));
    EXPECT_FALSE(limiter.Tracks(name(1)));
    for (size_t i : {size_t(0), size_t(2), TReplyLimiter::kMaxSenders - 1}) EXPECT_TRUE(limiter.Tracks(name(i))) << i;
    // and it keeps its debt
    EXPECT_FALSE(limiter.Allow(name(0), 302, 2));
}

namespace {

// Ten seconds of connect requests from the victim every 10 ms, spoofed
// fresh senders between each two of them; the datagrams sent to the victim
// and to everyone.
struct TFlood {
    size_t Victim = 0, All = 0, BytesIn = 0, BytesOut = 0;
};
TFlood Flood(const TDemoDocument& doc, size_t spoofedBetween, int64_t stepMs) {
    TGameServer server;
    TFlood f;
    const TBytes request = Request(kCmdConnect);
    size_t fresh = 0;
    for (int64_t ms = 0; ms < 10'000; ms += stepMs) {
        for (size_t k = 0; k <= spoofedBetween; ++k) {
            const bool victim = k == spoofedBetween;
            // (a fresh sender's name is its number)
            const std::string sender = victim ? std::string("192.0.2.1") : std::to_string(fresh++);
            const auto h = server.Handle(request, &doc, sender, ms);
            f.BytesIn += request.size();
            for (const TDatagram& d : h.Replies) f.BytesOut += d.size();
            f.All += h.Replies.size();
            if (victim) f.Victim += h.Replies.size();
        }
    }
    return f;
}

}  // namespace

TEST(GameServer, SpoofedSendersDrawNoMoreThanTheBudgetOfAllSenders) {
    auto doc = Loaded({{PrintOf(1000)}});
    constexpr size_t kOwn = size_t(TReplyLimiter::kBurst + 10 * TReplyLimiter::kPerSecond);
    constexpr size_t kAll = size_t(TReplyLimiter::kAllBurst + 10 * TReplyLimiter::kAllPerSecond);
    struct TCase {
        size_t Spoofed;
        int64_t StepMs;
    };
    // The victim alone gets its own allowance.
    const TFlood alone = Flood(*doc, 0, 10);
    EXPECT_LE(alone.Victim, kOwn);
    EXPECT_GE(alone.Victim, kOwn - 2);
    for (const TCase& c : {TCase{16, 10}, TCase{255, 10}, TCase{1000, 100}}) {
        const TFlood f = Flood(*doc, c.Spoofed, c.StepMs);
        EXPECT_LE(f.Victim, kOwn) << c.Spoofed;
        EXPECT_LE(f.All, kAll) << c.Spoofed;
        // the budget is used, not refused outright
        EXPECT_GE(f.All, kAll - 2) << c.Spoofed;
    }
    // 10^5 fresh senders in ten seconds: a few kilobytes out for 1.2 MB in.
    const TFlood f = Flood(*doc, 99, 10);
    EXPECT_EQ(f.BytesIn, 100'000u * Request(kCmdConnect).size());
    EXPECT_LE(f.BytesOut, kAll / 2 * (AcceptReply(kGamePort).size() + kPacketSize));
    EXPECT_LT(double(f.BytesOut) / double(f.BytesIn), 0.05);
}
