/*
 * Plays a demo to one client over two kinds of datagram: reliable messages, queued in reliable_
 * and sent one fragment at a time, and unreliable ones that go out at once and are never repeated.
 * Receive drives the sign-on: acks move the queue forward, and the client's string commands reach
 * Command, which queues the next stage or starts play. Tick repeats a fragment left without an
 * ack, gives up on a silent client and lets PlayDue send the blocks whose time has come. Whatever
 * is sent leaves through send_, and once Finish has set Ended, Receive, Tick and End do nothing.
 */
#include "server/session.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "document/demo.h"
#include "server/responder.h"

namespace {

// What the client sends in its messages.
constexpr uint8_t kClcNop = 1;
constexpr uint8_t kClcDisconnect = 2;
constexpr uint8_t kClcStringCmd = 4;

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

// Big16 and Big32 do not check bounds: Receive makes sure of the eight header bytes before it
// reads at 0, 2 and 4.
uint16_t Big16(std::span<const uint8_t> d, size_t at) { return uint16_t((d[at] << 8) | d[at + 1]); }
uint32_t Big32(std::span<const uint8_t> d, size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// The length field counts the header too, so an ack without payload says 8 and a full datagram
// 1032. It has 16 bits; callers keep the payload within kMaxPayload.
std::vector<uint8_t> Datagram(uint16_t flags, uint32_t sequence, std::span<const uint8_t> payload) {
    std::vector<uint8_t> d(kPacketHeader + payload.size());
    PutBig16(&d[0], flags);
    PutBig16(&d[2], uint16_t(d.size()));
    PutBig32(&d[4], sequence);
    std::copy(payload.begin(), payload.end(), d.begin() + kPacketHeader);
    return d;
}

// An angle in the width the protocol gives it, rounded as servers do.
void PutAngle(std::vector<uint8_t>& out, float degrees, const TProtocol& proto) {
    const uint32_t f = proto.EffectiveFlags();
    if (f & kPrflFloatAngle) {
        uint8_t b[4];
        std::memcpy(b, &degrees, 4);  // little-endian on every target built for
        out.insert(out.end(), b, b + 4);
    } else if (f & kPrflShortAngle) {
        // The mask wraps negative angles into the unsigned range: 90 degrees gives 16384, -90
        // gives 49152. The one-byte form below does the same with 64 and 192.
        const auto v = uint16_t(std::lround(double(degrees) * 65536.0 / 360.0) & 0xffff);
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    } else {
        out.push_back(uint8_t(std::lround(double(degrees) * 256.0 / 360.0) & 0xff));
    }
}

// The value of the block's first time message.
bool BlockTime(const TMessageBlock& block, double& time) {
    // Leaves time untouched when it returns false; PlayDue relies on that to keep the last time
    // for a block without one.
    bool found = false;
    const std::span<const uint8_t> bytes = block.Bytes();
    block.ForEachMsg([&](int type, size_t offset, size_t len) {
        // A time message is its type byte and a four-byte float. One whose float is not finite is
        // passed over, so a later one in the block can still count.
        if (found || type != mcTime || len < 5 || offset + 5 > bytes.size()) return;
        float t;
        std::memcpy(&t, bytes.data() + offset + 1, 4);
        if (!std::isfinite(t)) return;
        time = t;
        found = true;
    });
    return found;
}

}  // namespace

TGameSession::TGameSession(const TDemoDocument& doc, TSend send, int64_t nowMs, int startBlock)
    : doc_(doc), send_(std::move(send)), sentMs_(nowMs), heardMs_(nowMs) {
    // The order matters: FindOpening fills cut_, which StartAt and QueueStage read. The first
    // fragment goes out from here, so the callback runs before the constructor has returned and
    // must already be usable.
    FindOpening();
    StartAt(startBlock);
    QueueStage(0);
    stage_ = 1;
    SendFragment(nowMs, false);
}

void TGameSession::StartAt(int block) {
    playBlock_ = cut_[2].Block;
    playMsg_ = cut_[2].Msg;
    // A row is taken only when it lies at or past the end of the opening. With the opening ending
    // at block 2, message 5, row 2 keeps that place, while row 3 starts at block 3, message 0.
    // Negative rows and rows past the document also fall back to the opening's end.
    if (block >= 0 && size_t(block) < doc_.BlockCount() &&
        (size_t(block) > playBlock_ || (size_t(block) == playBlock_ && playMsg_ == 0))) {
        playBlock_ = size_t(block);
        playMsg_ = 0;
    }
}

void TGameSession::PlayFrom(size_t block) {
    // StartAt takes an int, so larger rows are refused before the cast.
    if (state_ == TState::Ended || block > size_t(INT32_MAX)) return;
    StartAt(int(block));
    // The old pace belongs to another place in the demo; without it the chosen block is due at
    // once and sets a new one.
    paced_ = false;
}

void TGameSession::FindOpening() {
    const size_t count = doc_.BlockCount(), look = std::min(count, start_.Block + kOpeningBlocks);
    int found = 0;
    for (size_t b = start_.Block; b < look && found < 3; ++b) {
        const TMessageBlock& block = doc_.Block(b);
        const std::span<const uint8_t> bytes = block.Bytes();
        block.ForEachMsgIn([&](size_t i, int type, size_t offset, size_t len, const TProtocol&) {
            // In the starting block, messages before start_.Msg belong to what was played before
            // this opening.
            if (found >= 3 || (b == start_.Block && i < start_.Msg)) return;
            // The byte after the type is the sign-on number. Only the next one expected counts, so
            // a 2 that comes before any 1 is skipped.
            if (type != mcSignon || len < 2 || offset + 1 >= bytes.size() || bytes[offset + 1] != found + 1) return;
            // A cut is the place just after the signon message. As message 4 of a seven-message
            // block 0 it gives {0, 5}; as the last message of block 0 it gives {1, 0}.
            cut_[found++] = i + 1 < block.MsgCount() ? TPlace{b, i + 1} : TPlace{b + 1, 0};
        });
    }
    // With fewer than three found, the cuts already made are overwritten too. From block 0 they
    // become blocks 1, 2 and 3, held to the block count: a demo of two blocks gets 1, 2, 2 and an
    // empty third stage.
    if (found == 3) return;
    // No sign-on messages to go by: the usual layout of a block a stage.
    for (size_t k = 0; k < 3; ++k) cut_[k] = {std::min(start_.Block + k + 1, count), 0};
}

void TGameSession::QueueStage(int stage) {
    // The stage runs from one cut up to, but not including, the next, so a cut at message 0 takes
    // nothing from its block.
    const TPlace from = stage == 0 ? start_ : cut_[stage - 1], to = cut_[stage];
    // The first stage is one message: the client loads the level when it
    // reads the serverinfo, and takes no reliable message while it does.
    const size_t most = stage == 0 ? kMaxFirstStage : kMaxReliable;
    std::vector<uint8_t> message;
    for (size_t b = from.Block; b <= to.Block && b < doc_.BlockCount(); ++b) {
        const TMessageBlock& block = doc_.Block(b);
        const std::span<const uint8_t> bytes = block.Bytes();
        block.ForEachMsgIn([&](size_t i, int, size_t offset, size_t len, const TProtocol&) {
            if ((b == from.Block && i < from.Msg) || (b == to.Block && i >= to.Msg)) return;
            if (offset > bytes.size() || len > bytes.size() - offset) return;
            // Splits only between messages: with 7900 bytes held and 200 to come, the 7900 are
            // queued and the 200 start the next one. The check for empty lets a single message
            // over the limit go alone.
            if (!message.empty() && message.size() + len > most) QueueReliable(std::exchange(message, {}));
            message.insert(message.end(), bytes.begin() + ptrdiff_t(offset), bytes.begin() + ptrdiff_t(offset + len));
        });
    }
    if (!message.empty()) QueueReliable(std::move(message));
}

void TGameSession::NewLevel(TPlace at, int64_t nowMs) {
    start_ = at;
    FindOpening();
    // Taken before QueueStage fills the queue. If the part of the block before the serverinfo is
    // still waiting for its ack, the new stage stays behind it and Acked sends it in turn.
    const bool idle = inFlight_ == 0 && reliable_.empty();
    QueueStage(0);
    stage_ = 1;
    // Leaving Playing stops PlayDue until the client has gone through prespawn, spawn and begin
    // again.
    state_ = TState::SignOn;
    playBlock_ = cut_[2].Block;
    playMsg_ = cut_[2].Msg;
    if (idle) SendFragment(nowMs, false);
}

void TGameSession::QueueReliable(std::vector<uint8_t> message) { reliable_.push_back(std::move(message)); }

// With again set, the same bytes go out under the same sequence number, as offset_ and inFlight_
// have not moved. Without it a new fragment is taken, so nothing may be in flight then.
void TGameSession::SendFragment(int64_t nowMs, bool again) {
    if (reliable_.empty() || state_ == TState::Ended) return;
    const std::vector<uint8_t>& front = reliable_.front();
    if (!again) {
        // A message of 2500 bytes goes as 1024, 1024 and 452, and only the last carries the
        // end-of-message flag.
        inFlight_ = std::min(kMaxPayload, front.size() - offset_);
        // Counted up before sending, so the fragment in flight has the number sendSequence_ - 1,
        // which Acked compares with.
        ++sendSequence_;
    }
    const bool last = offset_ + inFlight_ == front.size();
    const auto fragment = Datagram(uint16_t(kFlagData | (last ? kFlagEndOfMessage : 0)), sendSequence_ - 1,
                                   std::span(front).subspan(offset_, inFlight_));
    sentMs_ = nowMs;
    send_(fragment);
}

void TGameSession::Acked(uint32_t sequence, int64_t nowMs) {
    // Only the ack of the fragment in flight counts; others are stale.
    if (inFlight_ == 0 || sequence != sendSequence_ - 1) return;
    offset_ += inFlight_;
    inFlight_ = 0;
    if (offset_ >= reliable_.front().size()) {
        reliable_.pop_front();
        offset_ = 0;
    }
    SendFragment(nowMs, false);
}

void TGameSession::Receive(std::span<const uint8_t> datagram, int64_t nowMs) {
    if (state_ == TState::Ended || datagram.size() < kPacketHeader) return;
    const uint16_t flags = Big16(datagram, 0);
    if (flags & kFlagControl) return;
    // The length field comes from the client, so it is held between the header size and what was
    // received: 200 in a 50-byte datagram counts as 50, and 3 counts as 8. The subtraction below
    // can then not wrap.
    const size_t length = std::clamp<size_t>(Big16(datagram, 2), kPacketHeader, datagram.size());
    const uint32_t sequence = Big32(datagram, 4);
    const std::span<const uint8_t> payload = datagram.subspan(kPacketHeader, length - kPacketHeader);
    // Acks and repeated datagrams count as signs of life too and put off the timeout in Tick.
    heardMs_ = nowMs;
    if (flags & kFlagAck) {
        Acked(sequence, nowMs);
    } else if (flags & kFlagData) {
        // Every reliable datagram is acked, a repeated one too (its ack may
        // have been lost); only the one expected next is taken.
        send_(Datagram(kFlagAck, sequence, {}));
        if (sequence != receiveSequence_) return;
        ++receiveSequence_;
        // The limit is on the whole message gathered so far, not on one fragment.
        if (received_.size() + payload.size() > kMaxClientMessage) {
            Finish(true);
            return;
        }
        received_.insert(received_.end(), payload.begin(), payload.end());
        if (flags & kFlagEndOfMessage) {
            const std::vector<uint8_t> message = std::move(received_);
            // A moved-from vector may hold anything, so it is emptied for the next message's first
            // fragment.
            received_.clear();
            ClientMessage(message, nowMs);
        }
    } else if (flags & kFlagUnreliable) {
        // Movement is not played; a disconnect ends the game.
        if (!payload.empty() && payload[0] == kClcDisconnect) Finish(false);
    }
}

void TGameSession::ClientMessage(std::span<const uint8_t> m, int64_t nowMs) {
    size_t i = 0;
    // The state is checked each time round because a command can end the session: a begin with no
    // blocks left to play goes through PlayDue to Finish.
    while (i < m.size() && state_ != TState::Ended) {
        const uint8_t c = m[i++];
        if (c == kClcNop) continue;
        if (c == kClcDisconnect) {
            Finish(false);
            return;
        }
        if (c != kClcStringCmd) return;  // movement or unknown: the rest cannot be read
        // Without a zero byte the text runs to the end of the message, and i then lands past the
        // end, which stops the loop.
        const auto zero = std::find(m.begin() + ptrdiff_t(i), m.end(), uint8_t(0));
        Command(std::string(m.begin() + ptrdiff_t(i), zero), nowMs);
        i = size_t(zero - m.begin()) + 1;
    }
}

void TGameSession::Command(const std::string& text, int64_t nowMs) {
    const size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos) return;
    // With no white space after the word the count comes out huge, and substr cuts it to the end
    // of the text.
    const std::string word = text.substr(start, text.find_first_of(" \t\n", start) - start);
    // Each stage is sent once, in order; repeats and the client's other
    // commands (name, color, ...) are ignored.
    const bool idle = inFlight_ == 0;
    if (word == "prespawn" && stage_ == 1) {
        QueueStage(1);
        stage_ = 2;
    } else if (word == "spawn" && stage_ == 2) {
        QueueStage(2);
        stage_ = 3;
    } else if (word == "begin" && stage_ == 3 && state_ == TState::SignOn) {
        state_ = TState::Playing;
        paced_ = false;
        PlayDue(nowMs);
        return;
    } else {
        return;
    }
    // If a fragment of the stage before is still in flight, Acked goes on to this one when its
    // turn comes.
    if (idle) SendFragment(nowMs, false);
}

void TGameSession::PlayDue(int64_t nowMs) {
    const double now = double(nowMs);
    size_t sent = 0;
    while (state_ == TState::Playing && playBlock_ < doc_.BlockCount()) {
        if (sent == kMaxBlocksPerTick) {
            paced_ = false;  // far behind: go on at the demo's pace from the next tick
            return;
        }
        if (inFlight_ != 0 || !reliable_.empty()) {
            // A block sent reliably is taken in before the next comes; the
            // pace goes on from then.
            paced_ = false;
            return;
        }
        const TMessageBlock& block = doc_.Block(playBlock_);
        // A block without a time message keeps the last time and due moment, so it goes out
        // together with the block before it.
        double t = lastTime_, due = lastDueMs_;
        bool rebase = false;
        const bool timed = BlockTime(block, t);
        if (!paced_) {
            rebase = true;
            due = now;
        } else if (timed) {
            // Due times are measured from a base, so late ticks do not add up. With base 10000 ms
            // at demo time 5.0, a block at 5.1 is due at 10100. If the next says 9.0, the gap is
            // over three seconds: it goes at 10100 as well and becomes the new base, so 9.1 is due
            // at 10200. Time that runs backwards is handled the same way.
            if (t < lastTime_ || (t - lastTime_) * 1000.0 > double(kMaxGapMs)) rebase = true;
            else due = baseMs_ + (t - baseTime_) * 1000.0;
        }
        // Nothing has been stored yet, so the next tick works out the same due time again.
        if (due > now) return;
        if (rebase) {
            paced_ = true;
            baseMs_ = due;
            baseTime_ = t;
        }
        lastTime_ = t;
        lastDueMs_ = due;
        const size_t from = playMsg_;
        // A serverinfo starts a new level: its opening is played as the
        // first one was, stage by stage on the client's commands.
        size_t level = SIZE_MAX;
        block.ForEachMsgIn([&](size_t i, int type, size_t, size_t, const TProtocol&) {
            if (i >= from && type == mcServerInfo && level == SIZE_MAX) level = i;
        });
        if (level != SIZE_MAX) {
            // What comes before the serverinfo still belongs to the old level and is sent first.
            if (level > from) SendBlock(block, from, level, nowMs);
            NewLevel({playBlock_, level}, nowMs);
            return;
        }
        ++playBlock_;
        playMsg_ = 0;
        SendBlock(block, from, SIZE_MAX, nowMs);
        ++sent;
    }
    // The queue must be empty, so a last block sent reliably is acked before the disconnect; until
    // then each Tick comes back to this check.
    if (state_ == TState::Playing && playBlock_ >= doc_.BlockCount() && reliable_.empty()) Finish(true);
}

void TGameSession::SendBlock(const TMessageBlock& block, size_t fromMsg, size_t endMsg, int64_t nowMs) {
    struct TPiece {
        size_t Offset, Len;
    };
    std::vector<TPiece> pieces;
    // The angles lead the payload, so their width follows the protocol given with the first
    // message sent, and the block's own only when no message is taken.
    TProtocol proto = block.Protocol;
    bool first = true, reliable = false;
    const std::span<const uint8_t> bytes = block.Bytes();
    block.ForEachMsgIn([&](size_t i, int type, size_t offset, size_t len, const TProtocol& p) {
        if (i < fromMsg || i >= endMsg || offset > bytes.size() || len > bytes.size() - offset) return;
        if (first) proto = p;
        first = false;
        pieces.push_back({offset, len});
        // Sign-on stages must come whole and in order, and a message longer
        // than a datagram cannot come otherwise.
        if (type == mcServerInfo || type == mcSignon || len > kMaxPayload - (1 + 3 * 4)) reliable = true;
    });
    // A setangle takes at most 13 bytes, which is why messages over 1011 bytes were marked
    // reliable above: any other fits in one datagram behind it.
    std::vector<uint8_t> payload{uint8_t(mcSetAngle)};
    for (float a : block.ViewAngles) PutAngle(payload, a, proto);
    if (reliable) {
        const bool idle = inFlight_ == 0 && reliable_.empty();
        for (const TPiece& piece : pieces) {
            if (payload.size() + piece.Len > kMaxReliable) QueueReliable(std::exchange(payload, {}));
            const auto msg = bytes.subspan(piece.Offset, piece.Len);
            payload.insert(payload.end(), msg.begin(), msg.end());
        }
        QueueReliable(std::move(payload));
        if (idle) SendFragment(nowMs, false);
        return;
    }
    for (const TPiece& piece : pieces) {
        // Datagrams are split only between messages, since each must be readable if another is
        // lost. Only the first carries the setangle.
        if (payload.size() + piece.Len > kMaxPayload) {
            SendUnreliable(payload);
            payload.clear();
        }
        const auto msg = bytes.subspan(piece.Offset, piece.Len);
        payload.insert(payload.end(), msg.begin(), msg.end());
    }
    if (!payload.empty()) SendUnreliable(payload);
}

void TGameSession::SendUnreliable(std::span<const uint8_t> payload) {
    // Unreliable datagrams have a number series of their own, apart from the reliable fragments.
    send_(Datagram(kFlagUnreliable, unreliableSequence_++, payload));
}

void TGameSession::Tick(int64_t nowMs) {
    if (state_ == TState::Ended) return;
    if (nowMs - heardMs_ > kTimeoutMs) {
        Finish(true);
        return;
    }
    // Each resend renews sentMs_, so the fragment is repeated about once a second until its ack or
    // the timeout.
    if (inFlight_ != 0 && nowMs - sentMs_ >= kResendMs) SendFragment(nowMs, true);
    if (state_ == TState::Playing) PlayDue(nowMs);
}

void TGameSession::End() { Finish(true); }

void TGameSession::Finish(bool tellClient) {
    if (state_ == TState::Ended) return;
    // False when the client itself has disconnected. The message goes out once and no ack is
    // waited for.
    if (tellClient) {
        const uint8_t disconnect = mcDisconnect;
        SendUnreliable(std::span(&disconnect, 1));
    }
    state_ = TState::Ended;
    reliable_.clear();
    inFlight_ = 0;
}

void TGameSession::BlocksInserted(size_t first, size_t count) {
    const auto shift = [&](TPlace& p) {
        // Rows put in exactly at a place with message 0 leave it alone, so they are played next; a
        // place inside a block moves with its block. Two rows inserted at 5 leave {5, 0} as it is
        // and turn {5, 3} into {7, 3}.
        if (first < p.Block || (first == p.Block && p.Msg > 0)) p.Block += count;
    };
    TPlace play{playBlock_, playMsg_};
    shift(play);
    playBlock_ = play.Block;
    for (TPlace& c : cut_) shift(c);
}

void TGameSession::BlocksRemoved(size_t first, size_t count) {
    const auto shift = [&](TPlace& p) {
        // Removing three rows at 2 turns {10, 4} into {7, 4}. Removing three at 9 takes away block
        // 10 itself, so the place becomes {9, 0}, the first row after the gap.
        if (first + count <= p.Block) p.Block -= count;
        else if (first < p.Block || (first == p.Block && p.Msg > 0)) p = {first, 0};
    };
    TPlace play{playBlock_, playMsg_};
    shift(play);
    playBlock_ = play.Block;
    playMsg_ = play.Msg;
    for (TPlace& c : cut_) shift(c);
}
