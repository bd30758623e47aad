#include "server/responder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "document/demo.h"
#include "server/session.h"

namespace {

void PutBig16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
}  // namespace

std::array<uint8_t, 32> ServerInfoReply() {
    std::array<uint8_t, 32> r{};
    PutBig16(&r[0], kFlagControl);
    PutBig16(&r[2], uint16_t(r.size()));
    r[4] = kReplyServerInfo;
    // Each text with its zero byte; the array starts zeroed.
    std::memcpy(&r[5], "127.0.0.1", 9);
    std::memcpy(&r[15], "Brovanta", 8);
    std::memcpy(&r[24], "v1.0", 4);
    r[29] = 0;   // players
    r[30] = 16;  // player limit
    r[31] = 3;   // network protocol version
    return r;
}

std::array<uint8_t, 9> AcceptReply(uint16_t port) {
    std::array<uint8_t, 9> r{};
    PutBig16(&r[0], kFlagControl);
    PutBig16(&r[2], uint16_t(r.size()));
    r[4] = kReplyAccept;
    // The client reads the port as a little-endian 32-bit number.
    r[5] = uint8_t(port);
    r[6] = uint8_t(port >> 8);
    r[7] = 0;
    r[8] = 0;
    return r;
}

TDatagram RejectReply(std::string_view reason) {
    TDatagram r(5 + reason.size() + 1, 0);
    PutBig16(&r[0], kFlagControl);
    PutBig16(&r[2], uint16_t(r.size()));
    r[4] = kReplyReject;
    std::copy(reason.begin(), reason.end(), r.begin() + 5);
    return r;
}

TResponse Respond(std::span<const uint8_t> datagram, uint16_t port) {
    TResponse out;
    if (datagram.size() < 5 || datagram[0] != 0x80 || datagram[1] != 0x00) return out;
    out.Control = true;
    out.LengthField = uint16_t((datagram[2] << 8) | datagram[3]);
    switch (datagram[4]) {
    case kCmdConnect: {
        const auto accept = AcceptReply(port);
        out.Replies.emplace_back(accept.begin(), accept.end());
        out.Connect = true;
        break;
    }
    case kCmdServerInfo: {
        const auto info = ServerInfoReply();
        out.Replies.emplace_back(info.begin(), info.end());
        break;
    }
    default: break;
    }
    return out;
}

int64_t TReplyLimiter::Refilled(const TAllowance& a, int64_t nowMs, int64_t burst, int64_t perSecond) {
    // A clock that went back refills nothing.
    const int64_t full = burst * 1000, missing = full - a.Credit;
    if (nowMs <= a.LastMs || missing <= 0 || perSecond <= 0) return std::min(a.Credit, full);
    // Past the time it takes to fill up the product could overflow.
    const uint64_t elapsed = uint64_t(nowMs) - uint64_t(a.LastMs);
    if (elapsed > uint64_t(missing / perSecond)) return full;
    return std::min(full, a.Credit + int64_t(elapsed) * perSecond);
}

void TReplyLimiter::Refill(TAllowance& a, int64_t nowMs, int64_t burst, int64_t perSecond) {
    a.Credit = Refilled(a, nowMs, burst, perSecond);
    a.LastMs = std::max(a.LastMs, nowMs);
}

void TReplyLimiter::MakeRoom(int64_t nowMs) {
    // Forgets one sender: of those whose allowance has filled up again
    // (forgetting them loses nothing), else of all, the one heard from
    // longest ago. Only looks: the times kept are those at which each
    // sender was last heard.
    auto oldest = senders_.end(), oldestFull = senders_.end();
    for (auto it = senders_.begin(); it != senders_.end(); ++it) {
        const auto older = [&](auto than) { return than == senders_.end() || it->second.LastMs < than->second.LastMs; };
        if (older(oldest)) oldest = it;
        if (Refilled(it->second, nowMs, kBurst, kPerSecond) >= kBurst * 1000 && older(oldestFull)) oldestFull = it;
    }
    if (oldestFull != senders_.end()) senders_.erase(oldestFull);
    else if (oldest != senders_.end()) senders_.erase(oldest);
}

bool TReplyLimiter::Allow(std::string_view sender, int64_t nowMs, size_t count) {
    if (count == 0) return true;
    auto it = senders_.find(std::string(sender));
    if (it == senders_.end()) {
        if (senders_.size() >= kMaxSenders) MakeRoom(nowMs);
        it = senders_.emplace(std::string(sender), TAllowance{kBurst * 1000, nowMs}).first;
    } else {
        Refill(it->second, nowMs, kBurst, kPerSecond);
    }
    Refill(all_, nowMs, allBurst_, allPerSecond_);
    const int64_t cost = int64_t(std::min<size_t>(count, size_t(kBurst) + 1)) * 1000;
    if (it->second.Credit < cost || all_.Credit < cost) return false;
    it->second.Credit -= cost;
    all_.Credit -= cost;
    return true;
}

TGameServer::TGameServer(uint16_t port) : port_(port) {}
TGameServer::~TGameServer() = default;

TGameServer::THandled TGameServer::Handle(std::span<const uint8_t> datagram, const TDemoDocument* doc,
                                          std::string_view sender, int64_t nowMs, uint16_t senderPort) {
    THandled out;
    TResponse r = Respond(datagram, port_);
    if (!r.Control) {
        if (game_ && sender == clientAddress_ && senderPort == clientPort_) {
            game_->Receive(datagram, nowMs);
            out.Replies = std::exchange(out_, {});
            DropEnded();
        }
        return out;
    }
    rows_.push_back(std::to_string(r.LengthField));
    if (rows_.size() > kMaxRows) rows_.pop_front();
    out.RowAdded = true;
    if (!r.Connect) {
        if (limiter_.Allow(sender, nowMs, r.Replies.size())) out.Replies = std::move(r.Replies);
        return out;
    }
    const bool sameClient = game_ && sender == clientAddress_ && senderPort == clientPort_;
    if (!doc || doc->BlockCount() == 0 || (game_ && !sameClient)) {
        // Nothing to play, or one client at a time.
        if (limiter_.Allow(sender, nowMs, 1))
            out.Replies.push_back(RejectReply(game_ ? "Server is full" : "No demo is open"));
        return out;
    }
    // The accept and the first fragment of the opening. A client that asks
    // again (its accept was lost, or it came back) starts its game anew.
    if (!limiter_.Allow(sender, nowMs, 2)) return out;
    game_.reset();
    out_.clear();
    clientAddress_ = std::string(sender);
    clientPort_ = senderPort;
    game_ = std::make_unique<TGameSession>(
        *doc, [this](std::span<const uint8_t> d) { out_.emplace_back(d.begin(), d.end()); }, nowMs, startBlock_);
    out.Replies = std::move(r.Replies);
    for (TDatagram& d : out_) out.Replies.push_back(std::move(d));
    out_.clear();
    return out;
}

std::vector<TDatagram> TGameServer::Tick(int64_t nowMs) {
    if (!game_) return {};
    game_->Tick(nowMs);
    std::vector<TDatagram> due = std::exchange(out_, {});
    DropEnded();
    return due;
}

std::vector<TDatagram> TGameServer::EndGame() {
    if (!game_) return {};
    game_->End();
    std::vector<TDatagram> last = std::exchange(out_, {});
    game_.reset();
    return last;
}

void TGameServer::DropEnded() {
    if (game_ && game_->State() == TGameSession::TState::Ended) game_.reset();
}
