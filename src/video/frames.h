#pragma once
// The scenes of a video: frame k shows the demo at time t0 + k / F, not at
// the demo's own block times. Between the timed block before that moment
// (A) and the first one at or after it (B) the camera and the entities of
// B move and turn as far as the moment lies between the two, as engines
// draw them, and an alias model's vertices go from A's frame to B's; B's
// skin and model hold. A frame that falls on B's time shows B exactly as
// the 3D View draws it.
//
// The blocks are cut into runs that are not interpolated across: a level
// change (a serverinfo), time running backwards, or a gap between two
// timed blocks longer than kCutGap each start a new run. The runs follow
// one another in the video, each from its first moment in the range to its
// last. An entity or camera that moves further than kJump on an axis
// between A and B jumps there (a teleport, a respawn).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "document/document.h"
#include "view3d/playback.h"

inline constexpr double kCutGap = 1.0;  // seconds between two timed blocks
inline constexpr float kJump = 100.0f;  // units on one axis, as engines take a teleport

struct TFrameEntity {
    int32_t Entity = 0;
    TVec3 Origin{};
    TVec3 Angles{};  // pitch, yaw, roll in degrees
    // Its model as the 3D View names it (TSceneEvent::Model, from the
    // level's own list); empty for a marker.
    std::string Model;
    int32_t Frame = 0, Skin = 0;
    // Between A and B an alias model's frame goes from A's (FromFrame) to
    // B's, Fraction of the way (-1 and 1 when it shows B's frame alone).
    int32_t FromFrame = -1;
    float Fraction = 1.0f;
};

struct TVideoFrame {
    size_t Block = 0;                    // B: the document row the frame moves towards
    double Time = 0;                     // the moment shown, in the level's seconds
    bool OnBlock = false;                // the moment is B's own time: B exactly
    int Level = 0;                       // 1 for the first level of the demo
    std::string Map;                     // the level's map ("maps/e1m3.bsp")
    float Camera[5] = {};                // as SceneOf gives them to the renderer
    std::vector<TFrameEntity> Entities;  // the level's static entities after those of B
    int32_t ViewEntity = 0;              // the player's entity, whose model the view does not draw
    // The player's weapon as the last clientdata up to B gives it ("" none),
    // and the light styles in force at B, as the 3D View hands them over.
    std::string ViewModel;
    int32_t ViewFrame = 0;
    std::vector<std::string> LightStyles;
    std::string Caption;  // the print text the 3D View shows then (Latin-1)
};

// What to film: the document rows First to Last, and of them the moments
// From to To (level seconds; the whole runs when left open).
struct TFrameRange {
    size_t First = 0;
    size_t Last = std::numeric_limits<size_t>::max();
    double From = -std::numeric_limits<double>::infinity();
    double To = std::numeric_limits<double>::infinity();
};

class TFrameMaker {
public:
    // fps from 1 to 1000. The document must not change while frames are made.
    TFrameMaker(const TDemoDocument& doc, const TFrameRange& range, double fps);

    // The frames in all, and the video's length in seconds.
    size_t Count() const { return count_; }
    double Seconds() const { return double(count_) / fps_; }
    // The next frame, in order; false after the last.
    bool Next(TVideoFrame& out);

private:
    struct TRun {
        int Level = 0;
        std::vector<size_t> Timed;  // rows of its timed blocks, in order
        double Start = 0;
        size_t Frames = 0;
    };
    struct TLevelInfo {
        std::string Map;
    };
    const TBlockScene& SceneAt(size_t row, bool later);
    float TimeOf(size_t row) const { return doc_.Block(row).Time; }

    const TDemoDocument& doc_;
    double fps_ = 30;
    std::vector<TLevelInfo> levels_;
    std::vector<TRun> runs_;
    size_t count_ = 0;
    size_t first_ = 0;
    // where Next stands
    size_t run_ = 0, frame_ = 0, at_ = 0;
    // the captions as playback notes them, block by block up to B
    TPlayback captions_{0};
    size_t captionNext_ = 0;
    // the scenes of A and B, kept while the frames lie between them
    size_t sceneRow_[2] = {size_t(-1), size_t(-1)};
    TBlockScene scene_[2];
    TLevelTrack level_;
    std::string viewModel_;
    int32_t viewFrame_ = 0;
};

// Narrows range to the rows of one level, as cut picks it: level (1 for
// the first) when it is not 0, else the first level with a timed block in
// From..To. False when there is no such level.
bool PickLevel(const TDemoDocument& doc, TFrameRange& range, int level);

// a + f * (b - a) for angles in degrees, the short way round.
float LerpAngle(float a, float b, float f);
