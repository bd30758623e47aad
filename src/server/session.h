#pragma once
// One client's game on the local server: the open demo played to a
// connected NetQuake client as a server would run the recorded game. No
// sockets and no clock of its own: it is fed the client's data datagrams and
// the time, and hands the datagrams to send to a callback.
//
// The opening goes as reliable messages, one per sign-on stage: the first
// after the accept, the second on the client's "prespawn", the third on its
// "spawn". The stages are cut after the demo's signon 1, 2 and 3 messages;
// an opening without them is taken as blocks 0, 1 and 2. On "begin" the
// blocks after the opening go as unreliable datagrams at the pace of their
// time messages, each led by a setangle with the block's view angles (the
// client keeps its own view angles over the network, where a demo's blocks
// carry the recorder's). A later serverinfo starts the next level's opening,
// played stage by stage as the first one. A block with a signon message or
// a message too long for a datagram goes reliably instead, and the next
// block waits until it is acked. The end of the demo sends a disconnect.
//
// The document is read when a stage or a block is sent, so edits made
// while serving are seen as play reaches them.
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "document/protocol.h"
#include "server/responder.h"

class TDemoDocument;
class TMessageBlock;

// Header flags of data datagrams (upper half of the first word).
constexpr uint16_t kFlagAck = 0x0002;
constexpr uint16_t kFlagUnreliable = 0x0010;

class TGameSession {
public:
    using TSend = std::function<void(std::span<const uint8_t>)>;

    // The most payload one datagram carries, reliable fragment or not.
    static constexpr size_t kMaxPayload = kPacketSize - kPacketHeader;
    // A reliable message holds the demo's messages up to this size (a
    // single larger message goes alone): what the original client takes.
    static constexpr size_t kMaxReliable = 8000;
    // The first stage goes as one message up to this size: the most a
    // client of the extended protocols takes.
    static constexpr size_t kMaxFirstStage = 64000;
    // The largest reliable message taken from the client; a longer one
    // ends the session.
    static constexpr size_t kMaxClientMessage = 8192;
    // A fragment not acked within this time is sent again.
    static constexpr int64_t kResendMs = 1000;
    // A client not heard from for this long is gone.
    static constexpr int64_t kTimeoutMs = 30000;
    // The opening is looked for in this many blocks at most.
    static constexpr size_t kOpeningBlocks = 64;
    // A pause between blocks longer than this is cut short.
    static constexpr int64_t kMaxGapMs = 3000;
    // At most this many blocks go out in one tick; when more are due, the
    // pace starts again from that moment.
    static constexpr size_t kMaxBlocksPerTick = 32;

    enum class TState { SignOn, Playing, Ended };

    // Sends the first stage at once. startBlock: where play starts after
    // the opening (-1: the block after it; a row inside the opening counts
    // as that too).
    TGameSession(const TDemoDocument& doc, TSend send, int64_t nowMs, int startBlock = -1);

    // A datagram from the client (control packets are not for the session).
    void Receive(std::span<const uint8_t> datagram, int64_t nowMs);
    // Resends, game blocks that are due, the end.
    void Tick(int64_t nowMs);
    // Ends the game with a disconnect (nothing when it has ended).
    void End();

    TState State() const { return state_; }
    // The sign-on stages sent (1 to 3).
    int Stage() const { return stage_; }
    // The next block to play (during sign-on: where play will start).
    size_t Block() const { return playBlock_; }
    // Goes on playing from block (in sign-on: starts there; a row inside
    // the opening counts as the block after it).
    void PlayFrom(size_t block);
    // Keeps the play position on the same block when rows before it come
    // or go.
    void BlocksInserted(size_t first, size_t count);
    void BlocksRemoved(size_t first, size_t count);

private:
    struct TPlace {
        size_t Block = 0;
        size_t Msg = 0;
    };
    void FindOpening();
    void StartAt(int block);
    // Queues the messages from one place to the next as reliable messages.
    void QueueStage(int stage);
    void QueueReliable(std::vector<uint8_t> message);
    void SendFragment(int64_t nowMs, bool again);
    void Acked(uint32_t sequence, int64_t nowMs);
    void ClientMessage(std::span<const uint8_t> message, int64_t nowMs);
    void Command(const std::string& text, int64_t nowMs);
    void PlayDue(int64_t nowMs);
    // Sends messages fromMsg to endMsg (exclusive) of the block.
    void SendBlock(const TMessageBlock& block, size_t fromMsg, size_t endMsg, int64_t nowMs);
    // A serverinfo at a place in play: its level's opening goes as the
    // first one did.
    void NewLevel(TPlace at, int64_t nowMs);
    void SendUnreliable(std::span<const uint8_t> payload);
    void Finish(bool tellClient);

    const TDemoDocument& doc_;
    TSend send_;
    TState state_ = TState::SignOn;
    int stage_ = 0;
    // Where the level's opening starts, and the ends of its three stages:
    // after the signon 1, 2 and 3 messages.
    TPlace start_;
    TPlace cut_[3];

    // Reliable messages waiting, the front one being sent fragment by
    // fragment; offset_ is where the fragment in flight starts in it.
    std::deque<std::vector<uint8_t>> reliable_;
    size_t offset_ = 0;
    size_t inFlight_ = 0;  // its length; 0 when nothing waits for an ack
    uint32_t sendSequence_ = 0;
    int64_t sentMs_ = 0;
    uint32_t unreliableSequence_ = 0;

    // The client's reliable messages.
    uint32_t receiveSequence_ = 0;
    std::vector<uint8_t> received_;
    int64_t heardMs_ = 0;

    // Play: the next block, the message it starts at, and the pace.
    size_t playBlock_ = 0;
    size_t playMsg_ = 0;
    bool paced_ = false;
    double baseMs_ = 0;
    double baseTime_ = 0;
    double lastTime_ = 0;
    double lastDueMs_ = 0;
};
