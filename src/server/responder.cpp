#include "server/responder.h"

#include <algorithm>
#include <cstring>

#include "document/demo.h"

namespace {

void PutBig16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void PutBig32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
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
    r[29] = 0;     // players
    r[30] = 16;    // player limit
    r[31] = 3;     // network protocol version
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

TDatagram BlockPacket(const TMessageBlock& block) {
    // Messages lie back to back in the block's bytes, so the whole ones that
    // fit are the bytes up to the end of the last one that fits.
    constexpr size_t room = kPacketSize - kPacketHeader;
    size_t end = 0;
    bool full = false;
    block.ForEachMsg([&](int, size_t offset, size_t len) {
        if (full || offset != end || len > room - end) {
            full = true;
            return;
        }
        end = offset + len;
    });
    const std::span<const uint8_t> bytes = block.Bytes();
    end = std::min(end, bytes.size());

    TDatagram p(kPacketHeader + end);
    PutBig16(&p[0], kFlagData | kFlagEndOfMessage);
    PutBig16(&p[2], uint16_t(p.size()));
    PutBig32(&p[4], 0);  // sequence
    std::copy_n(bytes.begin(), end, p.begin() + kPacketHeader);
    return p;
}

TResponse Respond(std::span<const uint8_t> datagram, const TMessageBlock* firstBlock, uint16_t port) {
    TResponse out;
    if (datagram.size() < 5 || datagram[0] != 0x80 || datagram[1] != 0x00) return out;
    out.Control = true;
    out.LengthField = uint16_t((datagram[2] << 8) | datagram[3]);
    switch (datagram[4]) {
    case kCmdConnect: {
        const auto accept = AcceptReply(port);
        out.Replies.emplace_back(accept.begin(), accept.end());
        if (firstBlock) out.Replies.push_back(BlockPacket(*firstBlock));
        break;
    }
    case kCmdServerInfo: {
        const auto info = ServerInfoReply();
        out.Replies.emplace_back(info.begin(), info.end());
        break;
    }
    default:
        break;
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
        const auto older = [&](auto than) {
            return than == senders_.end() || it->second.LastMs < than->second.LastMs;
        };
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

TGameServer::THandled TGameServer::Handle(std::span<const uint8_t> datagram, const TMessageBlock* firstBlock,
                                          std::string_view sender, int64_t nowMs) {
    THandled out;
    TResponse r = Respond(datagram, firstBlock, port_);
    if (!r.Control) return out;
    rows_.push_back(std::to_string(r.LengthField));
    if (rows_.size() > kMaxRows) rows_.pop_front();
    out.RowAdded = true;
    if (limiter_.Allow(sender, nowMs, r.Replies.size())) out.Replies = std::move(r.Replies);
    return out;
}
