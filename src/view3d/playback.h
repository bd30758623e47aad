#pragma once
// The 3D view's playback, without windows: when each block is due, which
// blocks are dropped, how the user steers it (speed, pause, steps, a jump
// to another block), and the caption drawn over the scene.
//
// Demo time runs with the clock from the first block on: a block is due
// once the clock has gone as far past the start as its time lies past the
// first block's. Playback waits for a block that is not due yet; a due
// block is drawn unless the block after it is due as well, in which case it
// is only applied (drawing it would show a frame that is already past).
// When the time runs backwards (a new level starts its clock again) the
// clock is set anew, so that block is due at once. A block without a time
// message (time 0) is due at once. At another speed the demo's seconds are
// that much shorter or longer on the clock.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/demo.h"

// How long a printed text stays on screen, in demo seconds.
constexpr double kCaptionSeconds = 3.0;

// The speeds playback runs at, as factors of real time, slowest first.
inline constexpr double kPlaySpeeds[] = {0.25, 0.5, 1.0, 2.0, 4.0};
inline constexpr int kPlaySpeedCount = int(sizeof(kPlaySpeeds) / sizeof(kPlaySpeeds[0]));
inline constexpr int kNormalSpeed = 2;  // the index of 1x

// Where a playback is and how it runs: the row it shows, its speed, and
// whether it is paused. The window's loop takes up the block at Row(),
// waits until it is due (not while paused), shows it and Advance()s; the
// user's steering (speed, pause, a step, a jump to another row) lands
// between those steps and the loop follows it.
class TPlayback {
public:
    explicit TPlayback(int64_t startTick, int firstRow = 0, double speed = 1.0)
        : baseTick_(startTick), speed_(speed > 0 ? speed : 1.0), row_(firstRow) {}

    // The tick (milliseconds) at which a block of time t is due, the clock
    // standing at now. Call once per block, in order.
    int64_t Due(float t, int64_t now);
    // The same for the block given to Due last, at the present speed (it
    // moves when the speed changes during the wait).
    int64_t LastDue() const;
    // Whether the block after the last one given to Due, of time next, is
    // due at now too (the last one is then dropped).
    bool NextDue(float next, int64_t now) const;

    // The speed, a factor of real time. A change keeps the demo's present
    // moment: the block waited for comes sooner or later, none is skipped.
    void SetSpeed(double speed, int64_t now);
    double Speed() const { return speed_; }

    // While paused no block becomes due; Resume goes on from the block
    // shown last as though it had just been reached.
    void Pause();
    void Resume(int64_t now);
    bool Paused() const { return paused_; }

    // The row playback shows (or is about to).
    int Row() const { return row_; }
    // The loop takes up the block at Row().
    void Take() { moved_ = false; }
    // The block taken has been shown: on to the next row, unless playback
    // was moved in the meantime.
    void Advance();
    // Whether playback was moved (MoveTo, Step) since the last Take.
    bool Moved() const { return moved_; }
    // Playback goes on from row: that block is due at once and the demo's
    // clock starts afresh there; the caption goes.
    void MoveTo(int row);
    // While paused: one block back (delta -1) or forward (+1), among count
    // rows. False when not paused or at either end.
    bool Step(int delta, size_t count);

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
    int64_t lastUntimed_ = 0;  // when the last block was taken, if it had no time
    bool lastTimed_ = false;
    bool based_ = false;
    double speed_ = 1.0;
    bool paused_ = false;
    int row_ = 0;
    bool moved_ = false;
    std::string caption_;
    double captionTime_ = 0;
    double captionClock_ = 0;  // the time of the last timed block noted
    bool captionTimed_ = false;
};

// What the view does with one block: the five camera arguments, and in
// chain order the sounds it starts (rows of the Sounds list) and the
// entities it moves (those at 0, 0, 0 left out, but for the level's own
// brush models, "*1" ..., which stand there until they move).
struct TSceneEvent {
    bool IsSound = false;
    int SoundRow = -1;  // the Sounds list row (sound number - 1)
    TVec3 Origin{};
    // An entity's model ("progs/zombie.mdl"; empty for none): with the
    // level at hand the level's model of the update's own number, else of
    // the entity's baseline in that level, else the name of its Entities
    // row; and its frame, skin and angles (pitch, yaw, roll in degrees) as
    // the update gives them, else 0.
    std::string Model;
    int32_t ModelNumber = -1;  // the update's own model number, -1 when it has none
    int32_t Entity = 0;        // the entity's number
    int32_t Frame = 0, Skin = 0;
    TVec3 Angles{};
};
struct TBlockScene {
    float Camera[5] = {};
    std::vector<TSceneEvent> Events;
    float Time = 0;  // the block's time message, 0 without one
    // The player's weapon as the block's (last) clientdata gives it: a
    // model number into the level's list (0 none), the model it names
    // there when the level is at hand, and its frame.
    bool HasClientData = false;
    int32_t ViewModel = 0;
    std::string ViewModelName;
    int32_t ViewFrame = 0;
    // The block's lightstyle messages in order: style and pattern.
    std::vector<std::pair<int32_t, std::string>> LightStyles;
};
struct TLevelState;
// The scene of a block alone, its entities named by their Entities rows.
TBlockScene SceneOf(const TMessageBlock& block);
// The scene of a block with its level as it stands at the block's end
// (TLevelTrack::At of the same row): models and the weapon named from that
// level's own list.
TBlockScene SceneOf(const TMessageBlock& block, const TLevelState& level);

// The model a model number names in the Models list (row number - 1); ""
// for none.
std::string ModelNameOf(int32_t number, const std::vector<std::string>& models);

// The weapon of a clientdata message (type byte first) in its protocol:
// the model number (0 when the message gives none) and its frame. False
// when the bytes end before the fields do.
bool ClientDataWeapon(const TProtocol& proto, const uint8_t* msg, size_t len, int32_t& model, int32_t& frame);

// What a level has set up by a block: its own Models and Sounds lists (the
// first level's as the Models and Sounds windows hold them, a later one's as its serverinfo
// gives it), the light styles in force (what its lightstyle messages have
// set by the block's end), the model of each entity's baseline, and the
// static entities it has spawned (torches and their flames); a serverinfo
// starts a level with none of these but its list.
struct TStaticEntity {
    int32_t Model = 0;  // a model number into the Models list
    TVec3 Origin{};
    TVec3 Angles{};  // pitch, yaw, roll in degrees
};
struct TLevelState {
    static constexpr size_t kStyles = 256;
    std::vector<std::string> Models;                 // the map first; number n names Models[n - 1]
    std::vector<std::string> Sounds;                 // number n names Sounds[n - 1]
    std::vector<std::string> LightStyles;            // indexed by style, kStyles of them; "" for a style not set
    std::unordered_map<int32_t, int32_t> Baselines;  // entity -> model number
    std::vector<TStaticEntity> Statics;
};

// The level state at each block. A block after the last one asked, in the
// same level, is the last state and the messages of the blocks up to it;
// any other block is worked out from the start of its level, in time
// linear in the blocks between. Reset after a change of the document.
class TLevelTrack {
public:
    const TLevelState& At(const TDemoDocument& doc, size_t row);
    void Reset() {
        row_ = kNone;
        looked_ = false;
    }

private:
    static constexpr size_t kNone = SIZE_MAX;
    void Clear();
    void Apply(const TDemoDocument& doc, size_t row);
    size_t row_ = kNone;
    size_t firstInfo_ = kNone;  // the row of the demo's first serverinfo, once looked for
    bool looked_ = false;
    TLevelState state_;
};

// The clock playback runs by: milliseconds, and a wait until a tick that
// lets the program's events through (a Stop press ends it early).
class IPlayClock {
public:
    virtual ~IPlayClock() = default;
    virtual int64_t Ticks() = 0;
    virtual void WaitUntil(int64_t tick) = 0;
    // A wait without an end (a pause), letting the events through until
    // Cancel.
    virtual void Hold() = 0;
    // Ends a wait that is running.
    virtual void Cancel() {}
};
