// A client's game on the local server, played against a scripted client
// that speaks the protocol: the sign-on stages fragmented and acked, resends,
// the game blocks at the demo's pace, one client at a time, the end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "document/demo.h"
#include "document/demobuilder.h"
#include "document/reader.h"
#include "server/responder.h"
#include "server/session.h"

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Concat(const std::vector<TBytes>& parts) {
    TBytes out;
    for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

uint16_t Big16(const TBytes& d, size_t at) { return uint16_t((d[at] << 8) | d[at + 1]); }
uint32_t Big32(const TBytes& d, size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

TBytes Header(uint16_t flags, uint32_t sequence, const TBytes& payload) {
    TBytes d(8);
    const size_t size = 8 + payload.size();
    d[0] = uint8_t(flags >> 8), d[1] = uint8_t(flags), d[2] = uint8_t(size >> 8), d[3] = uint8_t(size);
    d[4] = uint8_t(sequence >> 24), d[5] = uint8_t(sequence >> 16), d[6] = uint8_t(sequence >> 8);
    d[7] = uint8_t(sequence);
    return Concat({d, payload});
}

TBytes Payload(const TBytes& d) { return TBytes(d.begin() + 8, d.end()); }

// The client's string commands, as one reliable message.
TBytes Commands(const std::vector<std::string>& commands) {
    TBytes m;
    for (const std::string& c : commands) {
        m.push_back(4);
        m.insert(m.end(), c.begin(), c.end());
        m.push_back(0);
    }
    return m;
}

std::unique_ptr<TDemoDocument> Load(const TDemoBuilder& b) {
    auto doc = std::make_unique<TDemoDocument>();
    TNullHost host;
    ReadDemoBytes(*doc, b.Bytes().data(), b.Bytes().size(), "t.dem", host);
    return doc;
}

std::vector<std::string> ManyModels(size_t n) {
    std::vector<std::string> models;
    for (size_t i = 0; i < n; ++i) models.push_back("progs/model" + std::to_string(i) + ".mdl");
    return models;
}

// A demo laid out as servers record it: a 2.3 KB first block, a block per
// sign-on stage, then game blocks timed 1, 1.0625, 1.125 and 3.125 with view
// angles of their own.
struct TDemo {
    std::vector<TBytes> Stage[3];
    std::unique_ptr<TDemoDocument> Doc;
    explicit TDemo(int32_t protocol = 15, uint32_t flags = 0) {
        Stage[0] = {msgs::Print("hello\n"),
                    msgs::ServerInfo("The Yard", ManyModels(130), {"a.wav"}, protocol, 1, 0, flags), msgs::SetView(1),
                    msgs::SignOn(1)};
        Stage[1] = {msgs::UpdateName(0, "player"), msgs::SignOn(2)};
        Stage[2] = {msgs::LightStyle(0, "m"), msgs::SignOn(3)};
        TDemoBuilder b;
        for (const auto& s : Stage) b.Block(s);
        const float times[] = {1.0f, 1.0625f, 1.125f, 3.125f};
        for (int i = 0; i < 4; ++i)
            b.Block({msgs::Time(times[i]), msgs::Print("block " + std::to_string(i + 3) + "\n")},
                    {10.f * float(i + 1), -20.f, 30.f});
        Doc = Load(b);
    }
};

// A scripted client talking to a session: it keeps what it was sent, acks
// the reliable fragments when asked to and joins them into messages.
struct TClient {
    std::vector<TBytes> Sent;  // everything the session sent, in order
    std::vector<TBytes> Reliable;
    std::vector<TBytes> Unreliable;
    std::unique_ptr<TGameSession> Game;
    int64_t Now = 0;
    uint32_t SendSequence = 0, ReceiveSequence = 0;
    TBytes Partial;
    size_t Read = 0;

    TClient(const TDemoDocument& doc, int startBlock = -1) {
        Game = std::make_unique<TGameSession>(
            doc, [this](std::span<const uint8_t> d) { Sent.emplace_back(d.begin(), d.end()); }, Now, startBlock);
    }
    // Takes in what was sent since the last look; acks reliable fragments
    // (ack false: drops them, as if lost). Returns the datagrams looked at.
    std::vector<TBytes> Take(bool ack = true) {
        std::vector<TBytes> got(Sent.begin() + ptrdiff_t(Read), Sent.end());
        Read = Sent.size();
        for (const TBytes& d : got) {
            const uint16_t flags = Big16(d, 0);
            EXPECT_EQ(Big16(d, 2), d.size()) << "the length field is the datagram's size";
            EXPECT_LE(d.size(), 8 + TGameSession::kMaxPayload);
            if (flags & kFlagUnreliable) Unreliable.push_back(Payload(d));
            if (!(flags & kFlagData) || !ack) continue;
            const uint32_t seq = Big32(d, 4);
            if (seq == ReceiveSequence) {
                ++ReceiveSequence;
                const TBytes p = Payload(d);
                Partial.insert(Partial.end(), p.begin(), p.end());
                if (flags & kFlagEndOfMessage) Reliable.push_back(std::exchange(Partial, {}));
            }
            Game->Receive(Header(kFlagAck, seq, {}), Now);
        }
        return got;
    }
    // Takes in and acks until the session sends nothing more.
    void Settle() {
        while (!Take().empty()) {}
    }
    void SendReliable(const TBytes& message) {
        Game->Receive(Header(kFlagData | kFlagEndOfMessage, SendSequence++, message), Now);
    }
    void At(int64_t ms) {
        Now = ms;
        Game->Tick(Now);
    }
};

}  // namespace

TEST(GameSession, SignOnCommandsGetTheOpeningStagesInOrderFragmentedAndAcked) {
    TDemo demo;
    ASSERT_EQ(demo.Doc->BlockCount(), 7u);
    ASSERT_GT(demo.Doc->Block(0).BlockSize(), 2048) << "three fragments";
    TClient c(*demo.Doc);

    // The first stage, one fragment at a time: the next only after the ack.
    std::vector<TBytes> got = c.Take(false);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Big16(got[0], 0), kFlagData) << "not the end of the message";
    EXPECT_EQ(Big32(got[0], 4), 0u);
    EXPECT_EQ(got[0].size(), 8 + TGameSession::kMaxPayload);
    c.Game->Receive(Header(kFlagAck, 0, {}), 0);
    got = c.Take(false);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Big32(got[0], 4), 1u);
    // Acked again (the client does so for a repeat): nothing is skipped.
    c.Game->Receive(Header(kFlagAck, 0, {}), 0);
    EXPECT_TRUE(c.Take(false).empty());
    // Start over as a client would see it: a fresh session, all acked.
    TClient d(*demo.Doc);
    d.Settle();
    ASSERT_EQ(d.Reliable.size(), 1u);
    EXPECT_EQ(d.Reliable[0], Concat(demo.Stage[0]));
    EXPECT_EQ(d.ReceiveSequence, 3u) << "three fragments, numbered in turn";
    EXPECT_EQ(d.Game->Stage(), 1);

    // Nothing comes before it is asked for, and "spawn" before "prespawn"
    // asks for nothing.
    d.At(500);
    d.SendReliable(Commands({"spawn 0 0"}));
    std::vector<TBytes> acks = d.Take();
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0], Header(kFlagAck, 0, {})) << "the client's reliable datagrams are acked";

    d.SendReliable(Commands({"prespawn"}));
    d.Settle();
    ASSERT_EQ(d.Reliable.size(), 2u);
    EXPECT_EQ(d.Reliable[1], Concat(demo.Stage[1]));
    // A repeat of the client's datagram is acked and otherwise ignored.
    d.Game->Receive(Header(kFlagData | kFlagEndOfMessage, 1, Commands({"prespawn"})), d.Now);
    acks = d.Take();
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0], Header(kFlagAck, 1, {}));

    // The client's second reply holds several commands.
    d.SendReliable(Commands({"name \"player\"\n", "color 0 0\n", "spawn "}));
    d.Settle();
    ASSERT_EQ(d.Reliable.size(), 3u);
    EXPECT_EQ(d.Reliable[2], Concat(demo.Stage[2]));
    EXPECT_TRUE(d.Unreliable.empty());
    EXPECT_EQ(d.Game->State(), TGameSession::TState::SignOn);

    d.SendReliable(Commands({"begin"}));
    d.Settle();
    EXPECT_EQ(d.Game->State(), TGameSession::TState::Playing);
    EXPECT_EQ(d.Unreliable.size(), 1u) << "the first game block at once";
}

TEST(GameSession, AFragmentWhoseAckIsLostIsSentAgainAfterASecond) {
    TDemo demo;
    TClient c(*demo.Doc);
    const std::vector<TBytes> first = c.Take(false);
    ASSERT_EQ(first.size(), 1u);
    c.At(999);
    EXPECT_TRUE(c.Take(false).empty());
    c.At(1000);
    EXPECT_EQ(c.Take(false), first) << "the same fragment, the same sequence";
    // A stale ack moves nothing; the right one goes on.
    c.Game->Receive(Header(kFlagAck, 7, {}), 1100);
    EXPECT_TRUE(c.Take(false).empty());
    c.At(1500);
    EXPECT_TRUE(c.Take(false).empty()) << "the resend restarts the wait";
    c.At(2000);
    EXPECT_EQ(c.Take(false), first);
    c.At(3000);
    c.Settle();
    EXPECT_EQ(c.Reliable.size(), 1u);
    EXPECT_EQ(c.Reliable[0], Concat(demo.Stage[0]));
}

namespace {

// Signs c on and begins at ms 10000.
void SignOn(TClient& c) {
    c.Settle();
    c.SendReliable(Commands({"prespawn"}));
    c.Settle();
    c.SendReliable(Commands({"spawn "}));
    c.Settle();
    c.At(10000);
    c.SendReliable(Commands({"begin"}));
    c.Settle();
}

}  // namespace

TEST(GameSession, GameBlocksArriveAtTheDemosPaceEachWithTheBlocksViewAngles) {
    TDemo demo;
    TClient c(*demo.Doc);
    SignOn(c);
    // Block 3 (time 1) at once, block 4 62.5 ms later, block 5 at 125 ms,
    // block 6 two seconds after that; then the end.
    const auto block = [&](size_t b, int angle) {
        const auto bytes = demo.Doc->Block(b).Bytes();
        return Concat({{10, uint8_t(angle), 242, 21}, TBytes(bytes.begin(), bytes.end())});
    };
    ASSERT_EQ(c.Unreliable.size(), 1u);
    // 10° = 7.1 256ths, -20° = -14.2 (242), 30° = 21.3.
    EXPECT_EQ(c.Unreliable[0], block(3, 7));
    const struct {
        int64_t ms;
        size_t count;
    } steps[] = {{10062, 1}, {10063, 2}, {10124, 2}, {10125, 3}, {12124, 3}, {12125, 5}};
    for (const auto& s : steps) {
        c.At(s.ms);
        c.Take();
        EXPECT_EQ(c.Unreliable.size(), s.count) << s.ms;
    }
    EXPECT_EQ(c.Unreliable[1], block(4, 14));
    EXPECT_EQ(c.Unreliable[2], block(5, 21));
    EXPECT_EQ(c.Unreliable[3], block(6, 28));
    EXPECT_EQ(c.Unreliable[4], TBytes{2}) << "a disconnect ends the demo";
    EXPECT_EQ(c.Game->State(), TGameSession::TState::Ended);
    // The unreliable datagrams are numbered in turn.
    std::vector<uint32_t> seqs;
    for (const TBytes& d : c.Sent)
        if (Big16(d, 0) & kFlagUnreliable) seqs.push_back(Big32(d, 4));
    EXPECT_EQ(seqs, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    c.At(20000);
    EXPECT_TRUE(c.Take().empty());
}

TEST(GameSession, TheSetanglesWidthFollowsTheProtocol) {
    struct TCase {
        int32_t protocol;
        uint32_t flags;
        TBytes angles;  // 10°, -20°, 30°
    };
    float ten = 10.f, minus20 = -20.f, thirty = 30.f;
    TBytes floats(12);
    std::memcpy(&floats[0], &ten, 4);
    std::memcpy(&floats[4], &minus20, 4);
    std::memcpy(&floats[8], &thirty, 4);
    const TCase cases[] = {
        {666, 0, {7, 242, 21}},
        {999, 0, {7, 242, 21}},
        // 10° = 1820.4 65536ths, -20° = -3640.9 (61895), 30° = 5461.3
        {999, kPrflShortAngle, {0x1c, 0x07, 0xc7, 0xf1, 0x55, 0x15}},
        {999, kPrflFloatAngle | kPrflShortAngle, floats},
    };
    for (const TCase& k : cases) {
        TDemo demo(k.protocol, k.flags);
        TClient c(*demo.Doc);
        SignOn(c);
        ASSERT_EQ(c.Unreliable.size(), 1u) << k.protocol;
        const TBytes setangle = Concat({{10}, k.angles});
        EXPECT_EQ(TBytes(c.Unreliable[0].begin(), c.Unreliable[0].begin() + ptrdiff_t(setangle.size())), setangle)
            << k.protocol << " " << k.flags;
    }
}

TEST(GameSession, ALaterLevelSignsOnAsTheFirstDid) {
    // A level change in block 4: the messages before its serverinfo are
    // the last of the first level; its opening runs to signon 3 in block 6.
    TDemo demo;
    TDemoBuilder b;
    for (const auto& s : demo.Stage) b.Block(s);
    b.Block({msgs::Time(1.0f)});
    const std::vector<TBytes> before = {msgs::Time(1.0625f), msgs::Print("next\n")};
    const std::vector<TBytes> stage[3] = {
        {msgs::ServerInfo("Next", ManyModels(80), {}), msgs::CDTrack(2, 2), msgs::SignOn(1)},
        {msgs::UpdateName(0, "p"), msgs::SignOn(2)},
        {msgs::LightStyle(0, "a"), msgs::SignOn(3)},
    };
    std::vector<TBytes> change = before;
    change.insert(change.end(), stage[0].begin(), stage[0].end());
    b.Block(change, {0, 90, 0});
    b.Block(stage[1]);
    b.Block(stage[2]);
    b.Block({msgs::Time(5.0f), msgs::Print("on\n")});
    auto doc = Load(b);
    TClient c(*doc);
    SignOn(c);
    ASSERT_EQ(c.Unreliable.size(), 1u);
    c.At(10063);
    c.Settle();
    ASSERT_EQ(c.Unreliable.size(), 2u);
    EXPECT_EQ(c.Unreliable[1], Concat({{10, 0, 64, 0}, Concat(before)}));
    ASSERT_EQ(c.Reliable.size(), 4u);
    EXPECT_EQ(c.Reliable[3], Concat(stage[0])) << "one message: the client loads the level as it reads it";
    EXPECT_EQ(c.Game->State(), TGameSession::TState::SignOn);
    // Nothing more until the client asks.
    c.At(15000);
    EXPECT_TRUE(c.Take().empty());
    c.SendReliable(Commands({"prespawn"}));
    c.Settle();
    c.SendReliable(Commands({"spawn "}));
    c.Settle();
    ASSERT_EQ(c.Reliable.size(), 6u);
    EXPECT_EQ(c.Reliable[4], Concat(stage[1]));
    EXPECT_EQ(c.Reliable[5], Concat(stage[2]));
    EXPECT_EQ(c.Unreliable.size(), 2u);
    c.SendReliable(Commands({"begin"}));
    c.Settle();
    ASSERT_EQ(c.Unreliable.size(), 4u) << "the next level plays at once, to the end";
    const auto last = doc->Block(7).Bytes();
    EXPECT_EQ(TBytes(c.Unreliable[2].begin() + 4, c.Unreliable[2].end()), TBytes(last.begin(), last.end()));
    EXPECT_EQ(c.Unreliable[3], TBytes{2});
}

TEST(GameSession, ABlockWithASignOnMessageComesReliablyAndTheNextWaitsForIt) {
    TDemo demo;
    TDemoBuilder b;
    for (const auto& s : demo.Stage) b.Block(s);
    b.Block({msgs::Time(1.0f)});
    b.Block({msgs::Time(1.0625f), msgs::SignOn(4)}, {0, 90, 0});
    b.Block({msgs::Time(1.125f)});
    auto doc = Load(b);
    TClient c(*doc);
    SignOn(c);
    c.At(10063);
    const std::vector<TBytes> first = c.Take(false);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(Big16(first[0], 0), kFlagData | kFlagEndOfMessage);
    // Unacked, it holds the next block back however late it is.
    c.At(10500);
    c.Take(false);
    EXPECT_EQ(c.Unreliable.size(), 1u);
    c.At(11100);  // the fragment again, now acked
    c.Settle();
    ASSERT_EQ(c.Reliable.size(), 4u);
    EXPECT_EQ(c.Reliable[3], Concat({{10, 0, 64, 0}, msgs::Time(1.0625f), msgs::SignOn(4)}));
    c.At(11101);
    c.Take();
    ASSERT_EQ(c.Unreliable.size(), 3u) << "then play goes on at once, to the end";
    EXPECT_EQ(c.Unreliable[2], TBytes{2});
}

TEST(GameSession, AnOpeningOfOtherBlocksIsCutAtItsSignOnMessages) {
    // The whole opening in one block, the first game messages after it; a
    // recorded setangle stays where it is.
    const std::vector<TBytes> stage[3] = {
        {msgs::ServerInfo("X", {"m"}, {}), msgs::SignOn(1)},
        {msgs::SpawnBaseline(1, 1, {0, 0, 0}), msgs::SignOn(2)},
        {msgs::LightStyle(0, "a"), msgs::SignOn(3)},
    };
    const TBytes setangle{10, 64, 0, 0};
    const std::vector<TBytes> game = {msgs::Time(1.f), setangle, msgs::Print("go\n")};
    std::vector<TBytes> all;
    for (const auto& s : stage) all.insert(all.end(), s.begin(), s.end());
    all.insert(all.end(), game.begin(), game.end());
    TDemoBuilder one;
    one.Block(all, {0, 90, 0});
    one.Block({msgs::Time(1.1f)}, {0, 180, 0});
    auto doc = Load(one);
    TClient c(*doc);
    SignOn(c);
    ASSERT_EQ(c.Reliable.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.Reliable[size_t(k)], Concat(stage[k])) << k;
    ASSERT_EQ(c.Unreliable.size(), 1u);
    EXPECT_EQ(c.Unreliable[0], Concat({{10, 0, 64, 0}, Concat(game)}));
}

TEST(GameSession, PlayStartsAtTheChosenBlockAndFollowsEdits) {
    TDemo demo;
    {
        // A row inside the opening counts as the block after it.
        TClient c(*demo.Doc, 1);
        SignOn(c);
        EXPECT_EQ(c.Game->Block(), 4u);
    }
    TClient c(*demo.Doc, 5);
    SignOn(c);
    ASSERT_EQ(c.Unreliable.size(), 1u);
    EXPECT_EQ(c.Game->Block(), 6u) << "block 5 sent";
    // Rows removed before the play position keep it on its block.
    c.Game->BlocksRemoved(0, 2);
    EXPECT_EQ(c.Game->Block(), 4u);
    c.Game->PlayFrom(3);
    c.At(10001);
    c.Take();
    ASSERT_GE(c.Unreliable.size(), 2u);
    const auto bytes = demo.Doc->Block(3).Bytes();
    EXPECT_EQ(TBytes(c.Unreliable[1].begin() + 4, c.Unreliable[1].end()), TBytes(bytes.begin(), bytes.end()));
}

TEST(GameSession, TheClientsDisconnectOrSilenceEndsTheGame) {
    TDemo demo;
    {
        TClient c(*demo.Doc);
        SignOn(c);
        // Movement is ignored; a disconnect in an unreliable datagram ends it.
        c.Game->Receive(Header(kFlagUnreliable, 0, {3, 0, 0, 0, 0}), c.Now);
        EXPECT_EQ(c.Game->State(), TGameSession::TState::Playing);
        c.Game->Receive(Header(kFlagUnreliable, 1, {2}), c.Now);
        EXPECT_EQ(c.Game->State(), TGameSession::TState::Ended);
        c.At(20000);
        EXPECT_TRUE(c.Take().empty()) << "nothing more, not even a disconnect";
    }
    {
        // In a reliable message too.
        TClient c(*demo.Doc);
        c.Settle();
        c.SendReliable({1, 2});
        EXPECT_EQ(c.Game->State(), TGameSession::TState::Ended);
    }
    {
        // A client not heard from for long is told the game is over.
        TClient c(*demo.Doc);
        c.Settle();
        c.At(TGameSession::kTimeoutMs);
        EXPECT_EQ(c.Game->State(), TGameSession::TState::SignOn);
        c.At(TGameSession::kTimeoutMs + 1);
        EXPECT_EQ(c.Game->State(), TGameSession::TState::Ended);
        c.Take();
        EXPECT_EQ(c.Unreliable, std::vector<TBytes>{TBytes{2}});
    }
}

TEST(GameServer, OneClientAtATimeTheOthersAreToldTheServerIsFull) {
    TDemo demo;
    TGameServer server(27000);
    const TBytes connect{0x80, 0x00, 0x00, 0x0c, 0x01, 'Q', 'U', 'A', 'K', 'E', 0x00, 0x03};
    auto h = server.Handle(connect, demo.Doc.get(), "127.0.0.1", 0, 5000);
    ASSERT_EQ(h.Replies.size(), 2u);
    EXPECT_EQ(h.Replies[0], (TBytes{0x80, 0x00, 0x00, 0x09, 0x81, 0x78, 0x69, 0, 0}));
    EXPECT_EQ(Big16(h.Replies[1], 0), kFlagData);
    ASSERT_NE(server.Game(), nullptr);

    const TBytes full = Concat({{0x80, 0x00, 0x00, 0x14, 0x82},
                                TBytes{'S', 'e', 'r', 'v', 'e', 'r', ' ', 'i', 's', ' ', 'f', 'u', 'l', 'l', 0}});
    // Another port is another client.
    h = server.Handle(connect, demo.Doc.get(), "127.0.0.1", 10, 5001);
    EXPECT_EQ(h.Replies, std::vector<TBytes>{full});
    // The client's own datagrams reach its game; another's do not.
    h = server.Handle(Header(kFlagAck, 0, {}), demo.Doc.get(), "127.0.0.1", 20, 5001);
    EXPECT_TRUE(h.Replies.empty());
    h = server.Handle(Header(kFlagAck, 0, {}), demo.Doc.get(), "127.0.0.1", 20, 5000);
    ASSERT_EQ(h.Replies.size(), 1u);
    EXPECT_EQ(Big32(h.Replies[0], 4), 1u) << "the second fragment";
    // The client's disconnect frees the server for the next.
    h = server.Handle(Header(kFlagUnreliable, 0, {2}), demo.Doc.get(), "127.0.0.1", 30, 5000);
    EXPECT_EQ(server.Game(), nullptr);
    h = server.Handle(connect, demo.Doc.get(), "127.0.0.1", 40, 5001);
    EXPECT_EQ(h.Replies.size(), 2u);
    EXPECT_EQ(server.ClientPort(), 5001);
    // Ending the game sends the disconnect.
    EXPECT_EQ(server.EndGame(), std::vector<TBytes>{Header(kFlagUnreliable, 0, {2})});
    EXPECT_EQ(server.Game(), nullptr);
    // With no demo a connect is refused with a reason.
    TDemoDocument empty;
    h = server.Handle(connect, &empty, "127.0.0.1", 50, 5002);
    ASSERT_EQ(h.Replies.size(), 1u);
    EXPECT_EQ(h.Replies[0][4], kReplyReject);
    EXPECT_EQ(server.Game(), nullptr);
}
