#pragma once
// The local game server's packet logic: one received datagram in, the
// datagrams to send back out. It speaks the control part of Quake's network
// protocol: a server-information request is answered with a fixed
// description of a server at 127.0.0.1, a connect request with an accept
// reply, after which one client at a time is served the open demo by a game
// session (server/session.h). No sockets here; the server window feeds it.
//
// Header fields are big-endian, as on the wire.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TDemoDocument;
class TGameSession;

using TDatagram = std::vector<uint8_t>;

// The game's network port.
constexpr uint16_t kGamePort = 26000;
// The most of a received datagram that is looked at; the rest is dropped.
constexpr size_t kReceiveSize = 1024;
// The largest data datagram sent: its 8-byte header and 1024 bytes of
// payload, the most a client takes in one.
constexpr size_t kPacketHeader = 8;
constexpr size_t kPacketSize = kPacketHeader + 1024;
// The window's list of length rows keeps this many, the latest.
constexpr size_t kMaxRows = 1000;

// Header flags (the upper half of the first 32-bit word).
constexpr uint16_t kFlagData = 0x0001;
constexpr uint16_t kFlagEndOfMessage = 0x0008;
constexpr uint16_t kFlagControl = 0x8000;

// Control commands and replies.
constexpr uint8_t kCmdConnect = 0x01;
constexpr uint8_t kCmdServerInfo = 0x02;
constexpr uint8_t kReplyAccept = 0x81;
constexpr uint8_t kReplyReject = 0x82;
constexpr uint8_t kReplyServerInfo = 0x83;

// The 32-byte server-information reply: address "127.0.0.1", host name
// "Brovanta", map "v1.0", 0 players of 16, network protocol 3.
std::array<uint8_t, 32> ServerInfoReply();
// The 9-byte accept reply. The client takes the last four bytes as the
// port (a little-endian 32-bit number) it talks to from then on, and drops
// data from any other port: so they name the port the server answers from.
std::array<uint8_t, 9> AcceptReply(uint16_t port);
// The reject reply: the reason, with its zero byte.
TDatagram RejectReply(std::string_view reason);

// What one datagram asks for, before any limit on replies.
struct TResponse {
    // A control packet: the length field is noted as a row.
    bool Control = false;
    // A connect request: a game starts when the accept goes out.
    bool Connect = false;
    uint16_t LengthField = 0;
    std::vector<TDatagram> Replies;
};
// Reads nothing beyond the datagram; one shorter than the five bytes of a
// control header is ignored whole.
TResponse Respond(std::span<const uint8_t> datagram, uint16_t port);

// Limits the datagrams sent, so that requests with forged senders cannot
// turn the server into an amplifier. Each sender address may take kBurst
// datagrams at once and kPerSecond a second after that; all senders
// together may take kAllBurst at once and kAllPerSecond a second, however
// many addresses the requests claim. A request is answered whole or not at
// all, and only when both allowances have room for it. At most kMaxSenders
// addresses are tracked; when a new one comes and the table is full, those
// whose allowance has filled up again are forgotten first, then the one
// heard from longest ago.
class TReplyLimiter {
public:
    static constexpr int64_t kBurst = 8;
    static constexpr int64_t kPerSecond = 4;
    static constexpr int64_t kAllBurst = 16;
    static constexpr int64_t kAllPerSecond = 8;
    static constexpr size_t kMaxSenders = 256;

    // allBurst and allPerSecond: the allowance of all senders together.
    explicit TReplyLimiter(int64_t allBurst = kAllBurst, int64_t allPerSecond = kAllPerSecond)
        : allBurst_(allBurst), allPerSecond_(allPerSecond), all_{allBurst * 1000, INT64_MIN} {}

    // True (and the allowance taken) when sender may be sent count
    // datagrams at nowMs, a steady clock in milliseconds.
    bool Allow(std::string_view sender, int64_t nowMs, size_t count);
    size_t Tracked() const { return senders_.size(); }
    bool Tracks(std::string_view sender) const { return senders_.count(std::string(sender)) != 0; }

private:
    struct TAllowance {
        int64_t Credit = 0;  // in thousandths of a datagram
        int64_t LastMs = 0;  // when it was last refilled: when last heard from
    };
    // The credit a would have at nowMs, up to burst datagrams.
    static int64_t Refilled(const TAllowance& a, int64_t nowMs, int64_t burst, int64_t perSecond);
    static void Refill(TAllowance& a, int64_t nowMs, int64_t burst, int64_t perSecond);
    void MakeRoom(int64_t nowMs);

    std::unordered_map<std::string, TAllowance> senders_;
    int64_t allBurst_, allPerSecond_;
    TAllowance all_;
};

// The server's state between datagrams: the list of length rows, the reply
// limiter and the game of the connected client.
class TGameServer {
public:
    // port: the one the accept reply names (the one bound).
    explicit TGameServer(uint16_t port = kGamePort);
    ~TGameServer();
    TGameServer(const TGameServer&) = delete;
    TGameServer& operator=(const TGameServer&) = delete;
    void SetPort(uint16_t port) { port_ = port; }

    struct THandled {
        bool RowAdded = false;
        std::vector<TDatagram> Replies;  // to send to the sender, in order
    };
    // Handles one received datagram from sender (its address, without the
    // port) and senderPort at nowMs. doc is null when there is no demo to
    // serve. A connect from the connected client starts its game again;
    // one from anyone else while a game runs is rejected. The datagrams of
    // the connected client go to its game.
    THandled Handle(std::span<const uint8_t> datagram, const TDemoDocument* doc, std::string_view sender, int64_t nowMs,
                    uint16_t senderPort = 0);
    // The game's datagrams due at nowMs (resends, blocks, the end), to send
    // to the client.
    std::vector<TDatagram> Tick(int64_t nowMs);
    // Ends the game with a disconnect: the datagram to send to the client.
    std::vector<TDatagram> EndGame();
    // Where the next game starts to play (-1: after the opening).
    void SetStartBlock(int block) { startBlock_ = block; }

    // The game being played, or null.
    const TGameSession* Game() const { return game_.get(); }
    TGameSession* Game() { return game_.get(); }
    const std::string& ClientAddress() const { return clientAddress_; }
    uint16_t ClientPort() const { return clientPort_; }

    // The length fields of the control packets received, in decimal, the
    // latest kMaxRows.
    const std::deque<std::string>& Rows() const { return rows_; }

private:
    void DropEnded();

    uint16_t port_;
    std::deque<std::string> rows_;
    TReplyLimiter limiter_;
    std::unique_ptr<TGameSession> game_;
    std::string clientAddress_;
    uint16_t clientPort_ = 0;
    int startBlock_ = -1;
    // Where the game's callback puts what it sends.
    std::vector<TDatagram> out_;
};
