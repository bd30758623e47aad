#include "view3d/playback.h"

#include <algorithm>
#include <cmath>

#include "document/measure.h"

int64_t TPlayback::TickOf(double t) const {
    return baseTick_ + int64_t(std::llround((t - baseTime_) * 1000.0 / speed_));
}

int64_t TPlayback::Due(float t, int64_t now) {
    if (!(t > 0) || !std::isfinite(t)) {
        lastTimed_ = false;
        lastUntimed_ = now;
        return now;
    }
    if (!based_ || t < last_) {
        baseTick_ = now;
        baseTime_ = t;
        if (based_) captionTimed_ = false;  // a new level: the old caption's time means nothing now
        based_ = true;
    }
    last_ = t;
    lastTimed_ = true;
    return TickOf(t);
}

int64_t TPlayback::LastDue() const { return lastTimed_ ? TickOf(last_) : lastUntimed_; }

bool TPlayback::NextDue(float next, int64_t now) const {
    if (!(next > 0) || !std::isfinite(next)) return true;
    if (!based_ || next < last_) return false;
    return TickOf(next) <= now;
}

void TPlayback::SetSpeed(double speed, int64_t now) {
    if (!(speed > 0) || !std::isfinite(speed)) return;
    if (based_ && !paused_) {
        // the demo's present moment stays where it is
        baseTime_ += double(now - baseTick_) * speed_ / 1000.0;
        baseTick_ = now;
    }
    speed_ = speed;
}

void TPlayback::Pause() { paused_ = true; }

void TPlayback::Resume(int64_t now) {
    if (!paused_) return;
    paused_ = false;
    if (based_) {
        baseTick_ = now;
        baseTime_ = last_;
    }
}

void TPlayback::Advance() {
    if (!moved_) ++row_;
}

void TPlayback::MoveTo(int row) {
    row_ = row;
    moved_ = true;
    based_ = false;
    caption_.clear();
    captionTimed_ = false;
}

bool TPlayback::Step(int delta, size_t count) {
    if (!paused_) return false;
    const int64_t target = int64_t(row_) + delta;
    if (target < 0 || uint64_t(target) >= count) return false;
    MoveTo(int(target));
    return true;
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
            if (n >= 1) {
                TSceneEvent e;
                e.IsSound = true;
                e.SoundRow = n - 1;
                s.Events.push_back(std::move(e));
            }
        } else if (type > mcSellScreen) {
            const TVec3& o = block.Origin(i);
            if (o[0] == 0 && o[1] == 0 && o[2] == 0) continue;
            TSceneEvent e;
            e.Origin = o;
            e.Entity = block.Entity(i);
            const auto data = block.Data(i);
            TEntityUpdate u;
            if (ParseEntityUpdate(block.ProtocolAt(i), data.data(), data.size(), u)) {
                e.ModelNumber = u.Model;
                e.Frame = std::max(u.Frame, 0);
                e.Skin = std::max(u.Skin, 0);
                for (size_t a = 0; a < 3; ++a) e.Angles[a] = u.HasAngle[a] ? u.Angles[a] : 0.0f;
            }
            // the caption reads "updateentity NAME (N) ..." when the row has a name
            const std::string_view cap = block.Caption(i);
            constexpr std::string_view kStart = "updateentity ";
            const size_t open = cap.find(" (", kStart.size());
            if (cap.substr(0, kStart.size()) == kStart && open != std::string_view::npos && open > kStart.size())
                e.Model = std::string(cap.substr(kStart.size(), open - kStart.size()));
            s.Events.push_back(std::move(e));
        }
    }
    return s;
}
