#pragma once
// The 3D view's playback, without windows: when each block is due, which
// blocks are dropped, and the caption and time texts drawn over the scene.
//
// Demo time runs with the clock from the first block on: a block is due
// once the clock has gone as far past the start as its time lies past the
// first block's. Playback waits for a block that is not due yet; a due
// block is drawn unless the block after it is due as well, in which case it
// is only applied (drawing it would show a frame that is already past).
// When the time runs backwards (a new level starts its clock again) the
// clock is set anew, so that block is due at once. A block without a time
// message (time 0) is due at once.
#include <cstdint>
#include <string>

#include "document/demo.h"

// How long a printed text stays on screen, in demo seconds.
constexpr double kCaptionSeconds = 3.0;

class TPlayback {
public:
    explicit TPlayback(int64_t startTick) : baseTick_(startTick) {}

    // The tick (milliseconds) at which a block of time t is due, the clock
    // standing at now. Call once per block, in order.
    int64_t Due(float t, int64_t now);
    // Whether the block after the last one given to Due, of time next, is
    // due at now too (the last one is then dropped).
    bool NextDue(float next, int64_t now) const;

    // Notes a block for the caption: a block's printed text becomes the
    // caption and stays for kCaptionSeconds of demo time. A block of time 0
    // (no time message) counts as happening at the last timed block's time.
    void NoteCaption(float t, const std::string& printText);
    const std::string& Caption() const { return caption_; }

private:
    int64_t TickOf(double t) const;

    int64_t baseTick_ = 0;
    double baseTime_ = 0;
    double last_ = 0;
    bool based_ = false;
    std::string caption_;
    double captionTime_ = 0;
    double captionClock_ = 0;  // the time of the last timed block noted
    bool captionTimed_ = false;
};

// What the view does with one block: the five camera arguments, and in
// chain order the sounds it starts (rows of the Sounds list) and the
// entities it moves.
struct TSceneEvent {
    bool IsSound = false;
    int SoundRow = -1;  // the Sounds list row (sound number - 1)
    TVec3 Origin{};
    // An entity's model as its Entities row names it ("progs/zombie.mdl";
    // empty when the row has no name), and its frame, skin and angles
    // (pitch, yaw, roll in degrees) as the update gives them, else 0.
    std::string Model;
    int32_t ModelNumber = -1;  // the update's own model number, -1 when it has none
    int32_t Entity = 0;        // the entity's number
    int32_t Frame = 0, Skin = 0;
    TVec3 Angles{};
};
struct TBlockScene {
    float Camera[5] = {};
    std::vector<TSceneEvent> Events;
};
TBlockScene SceneOf(const TMessageBlock& block);

// The clock playback runs by: milliseconds, and a wait until a tick that
// lets the program's events through (a Stop press ends it early).
class IPlayClock {
public:
    virtual ~IPlayClock() = default;
    virtual int64_t Ticks() = 0;
    virtual void WaitUntil(int64_t tick) = 0;
    // Ends a wait that is running.
    virtual void Cancel() {}
};
