#include "view3d/playback.h"

#include <cmath>

#include "document/measure.h"

int64_t TPlayback::TickOf(double t) const { return baseTick_ + int64_t(std::llround((t - baseTime_) * 1000.0)); }

int64_t TPlayback::Due(float t, int64_t now) {
    if (!(t > 0) || !std::isfinite(t)) return now;
    if (!based_ || t < last_) {
        baseTick_ = now;
        baseTime_ = t;
        if (based_) captionTimed_ = false;  // a new level: the old caption's time means nothing now
        based_ = true;
    }
    last_ = t;
    return TickOf(t);
}

bool TPlayback::NextDue(float next, int64_t now) const {
    if (!(next > 0) || !std::isfinite(next)) return true;
    if (!based_ || next < last_) return false;
    return TickOf(next) <= now;
}

void TPlayback::NoteCaption(float t, const std::string& printText) {
    // A block without a time message happens when the last timed one did;
    // before the first timed block a caption's time is not known yet.
    if (t > 0 && std::isfinite(t)) captionClock_ = t;
    const bool timed = captionClock_ > 0;
    if (timed && !captionTimed_) {
        captionTime_ = captionClock_;
        captionTimed_ = true;
    }
    if (timed && captionClock_ - captionTime_ > kCaptionSeconds) caption_.clear();
    if (!printText.empty()) {
        caption_ = printText;
        captionTime_ = captionClock_;
        captionTimed_ = timed;
    }
}

TBlockScene SceneOf(const TMessageBlock& block) {
    TBlockScene s;
    const TVec3& c = block.CameraOrigin;
    s.Camera[0] = -c[0];
    s.Camera[1] = -c[2];
    s.Camera[2] = c[1];
    s.Camera[3] = 90.0f - block.ViewAngles[1];
    s.Camera[4] = block.ViewAngles[0];
    for (size_t i = 0; i < block.MsgCount(); ++i) {
        const int32_t type = block.MsgType(i);
        if (type == mcSound) {
            const auto data = block.Data(i);
            const int32_t n = SoundNumber(block.ProtocolAt(i), data.data(), data.size());
            if (n >= 1) s.Events.push_back({true, n - 1, {}});
        } else if (type > mcSellScreen) {
            const TVec3& o = block.Origin(i);
            if (o[0] != 0 || o[1] != 0 || o[2] != 0) s.Events.push_back({false, -1, o});
        }
    }
    return s;
}
