/*
 * Turns irregularly timed demo blocks into evenly spaced scenes. The TFrameMaker constructor walks
 * the blocks once, gathers the timed ones of the range into runs and counts each run's frames;
 * Next then finds the two blocks around each moment and blends their scenes. Next only moves
 * forward: its position, the two cached scenes and the captions carry over from call to call.
 * PickLevel stands apart and only rewrites the row bounds of a range.
 */
#include "video/frames.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "document/measure.h"
#include "document/msgcode.h"

namespace {

// Blocks with a zero, negative or non-finite time never bracket a frame, but their serverinfo and
// print texts still count.
bool Timed(float t) { return t > 0 && std::isfinite(t); }

// A moment falls on a block's time when it is that time as a block holds
// it (single-precision seconds), or within this of it.
constexpr double kSameTime = 1e-5;
// Both tests are needed: near 1000 seconds neighbouring floats lie about 0.00006 apart, more than
// the tolerance, while at small times the tolerance takes in moments that round to a neighbouring
// float.
bool SameTime(double t, float blockTime) { return float(t) == blockTime || std::fabs(t - blockTime) < kSameTime; }

bool Jumps(const float* a, const float* b) {
    for (int i = 0; i < 3; ++i)
        if (std::fabs(b[i] - a[i]) > kJump) return true;
    return false;
}

}  // namespace

float LerpAngle(float a, float b, float f) {
    float d = std::fmod(b - a, 360.0f);
    // From 350 to 10 the difference is -340, which becomes 20, so halfway is 360 and not 180. The
    // result is not wrapped back into 0 to 360.
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return a + f * d;
}

TFrameMaker::TFrameMaker(const TDemoDocument& doc, const TFrameRange& range, double fps) : doc_(doc) {
    fps_ = std::isfinite(fps) ? std::clamp(fps, 1.0, 1000.0) : 30.0;
    const size_t n = doc.BlockCount();
    const size_t last = std::min(range.Last, n ? n - 1 : 0);
    first_ = range.First;
    captionNext_ = range.First;
    // The levels: each serverinfo starts one; blocks before the first
    // belong to the first.
    levels_.push_back({});
    int level = 1;
    bool hadInfo = false;
    bool cut = true;  // the next timed block starts a run
    float prev = 0;
    // The walk starts at row 0 even when the range starts later, so that level numbers and maps
    // count from the start of the demo.
    for (size_t b = 0; n && b <= last; ++b) {
        const TMessageBlock& block = doc.Block(b);
        const auto bytes = block.Bytes();
        block.ForEachMsg([&](int type, size_t offset, size_t len) {
            if (type != mcServerInfo) return;
            TServerInfo info;
            TLevelInfo l;
            // A serverinfo that cannot be parsed, or that lists no models, still starts a level,
            // with an empty map name.
            if (ParseServerInfo(bytes.data() + offset, len, info) && !info.Models.empty())
                l.Map = std::string(info.Models.front());
            if (hadInfo) {
                levels_.push_back(std::move(l));
                ++level;
            } else {
                levels_.back() = std::move(l);
            }
            hadInfo = true;
            // The flag outlasts untimed blocks and rows before the range; the next timed block
            // inside it opens the run.
            cut = true;
        });
        if (b < range.First || !Timed(block.Time)) continue;
        const float t = block.Time;
        if (!cut && (t < prev || double(t) - double(prev) > kCutGap)) cut = true;
        if (cut || runs_.empty()) {
            runs_.push_back({});
            runs_.back().Level = level;
            cut = false;
        }
        runs_.back().Timed.push_back(b);
        prev = t;
    }
    // Each run's moments within From..To: from its first to before its last,
    // or the one moment of a run that is only one.
    for (TRun& r : runs_) {
        // A run from 10.0 to 12.0 at 30 frames a second gets 60 frames, the last at about 11.967.
        // The allowance below keeps a product such as 60.0001 from adding a 61st. A run wholly
        // outside From..To has t1 below t0 and keeps 0 frames.
        const double t0 = std::max(range.From, double(TimeOf(r.Timed.front())));
        const double t1 = std::min(range.To, double(TimeOf(r.Timed.back())));
        r.Start = t0;
        // a hundredth of a frame allowed for the single-precision times
        if (t1 > t0) r.Frames = std::max<size_t>(1, size_t(std::ceil((t1 - t0) * fps_ - 0.01)));
        else if (t1 == t0) r.Frames = 1;
        count_ += r.Frames;
    }
}

const TBlockScene& TFrameMaker::SceneAt(size_t row, bool later) {
    const int k = later ? 1 : 0;
    if (sceneRow_[k] != row) {
        // When playback passes a block, the old B becomes A, so its scene is copied from the other
        // slot instead of being built again.
        if (sceneRow_[1 - k] == row) {
            scene_[k] = scene_[1 - k];
        } else {
            scene_[k] = SceneOf(doc_.Block(row), level_.At(doc_, row));
        }
        sceneRow_[k] = row;
    }
    return scene_[k];
}

bool TFrameMaker::Next(TVideoFrame& out) {
    // A loop, because several runs in a row may have no frames.
    while (run_ < runs_.size() && frame_ >= runs_[run_].Frames) {
        ++run_;
        frame_ = 0;
        at_ = 0;
    }
    if (run_ >= runs_.size()) return false;
    const TRun& r = runs_[run_];
    // Worked out from the frame number rather than by adding up steps, so rounding errors do not
    // grow along a run.
    const double t = r.Start + double(frame_) / fps_;
    ++frame_;
    while (at_ + 1 < r.Timed.size() && double(TimeOf(r.Timed[at_])) < t && !SameTime(t, TimeOf(r.Timed[at_]))) ++at_;
    // With timed blocks at 1.00, 1.05 and 1.10 and 60 frames a second, frame 1 lies at 1.0167: B
    // is the block at 1.05, A the one at 1.00, and f comes to a third.
    const size_t rowB = r.Timed[at_];
    const double tb = TimeOf(rowB);
    // A is taken from the same run only, which is what keeps a cut from being blended over.
    const bool hasA = at_ > 0;
    const double ta = hasA ? TimeOf(r.Timed[at_ - 1]) : tb;
    out = TVideoFrame{};
    out.Block = rowB;
    out.Time = t;
    out.OnBlock = SameTime(t, TimeOf(rowB));
    out.Level = r.Level;
    const TLevelInfo& level = levels_[size_t(r.Level - 1)];
    out.Map = level.Map;
    float f = 1.0f;
    if (hasA && !out.OnBlock && tb > ta) f = float(std::clamp((t - ta) / (tb - ta), 0.0, 1.0));

    // A first: it is often the B of the frames before, kept in its place
    std::unordered_map<int32_t, const TSceneEvent*> before;
    const TBlockScene* a = nullptr;
    if (f < 1.0f) {
        a = &SceneAt(r.Timed[at_ - 1], false);
        // The map points into the scene of A. Fetching B below writes only the other slot, so
        // these pointers stay good.
        for (const TSceneEvent& e : a->Events)
            if (!e.IsSound) before[e.Entity] = &e;
    }
    const TBlockScene& b = SceneAt(rowB, true);
    for (int i = 0; i < 5; ++i) out.Camera[i] = b.Camera[i];
    if (a && !Jumps(a->Camera, b.Camera)) {
        for (int i = 0; i < 3; ++i) out.Camera[i] = a->Camera[i] + f * (b.Camera[i] - a->Camera[i]);
        for (int i = 3; i < 5; ++i) out.Camera[i] = LerpAngle(a->Camera[i], b.Camera[i], f);
    }
    for (const TSceneEvent& e : b.Events) {
        if (e.IsSound) continue;
        TFrameEntity fe;
        fe.Entity = e.Entity;
        fe.Origin = e.Origin;
        fe.Angles = e.Angles;
        fe.Frame = e.Frame;
        fe.Skin = e.Skin;
        fe.Model = e.Model;
        // An entity that A lacks appears at B's place at once, and one that B lacks is not drawn.
        const auto found = a ? before.find(e.Entity) : before.end();
        if (found != before.end() && !Jumps(found->second->Origin.data(), e.Origin.data())) {
            const TSceneEvent& p = *found->second;
            for (size_t k = 0; k < 3; ++k) {
                fe.Origin[k] = p.Origin[k] + f * (e.Origin[k] - p.Origin[k]);
                fe.Angles[k] = LerpAngle(p.Angles[k], e.Angles[k], f);
            }
            // Frame numbers of two different models have nothing to do with each other, so
            // vertices are blended only within one model.
            if (p.Model == e.Model && p.Frame != e.Frame) {
                fe.FromFrame = p.Frame;
                fe.Fraction = f;
            }
        }
        out.Entities.push_back(std::move(fe));
    }
    // the level's static entities, the weapon and the light styles, as the
    // 3D View hands them over for B
    const TLevelState& state = level_.At(doc_, rowB);
    for (const TStaticEntity& st : state.Statics) {
        TFrameEntity fe;
        fe.Origin = st.Origin;
        fe.Angles = st.Angles;
        fe.Model = ModelNameOf(st.Model, state.Models);
        out.Entities.push_back(std::move(fe));
    }
    out.LightStyles = state.LightStyles;
    if (b.HasClientData) {
        viewModel_ = b.ViewModelName;
        viewFrame_ = b.ViewFrame;
    }
    out.ViewModel = viewModel_;
    out.ViewFrame = viewFrame_;
    out.ViewEntity = doc_.ViewEntity();
    // the caption as playback has it when it reaches B
    if (captionNext_ < first_) captionNext_ = first_;
    // Each row is noted once, including untimed ones and those no frame lands on, so a print text
    // between two frames is not lost.
    for (; captionNext_ <= rowB; ++captionNext_) {
        const TMessageBlock& blk = doc_.Block(captionNext_);
        captions_.NoteCaption(blk.Time, blk.PrintText);
    }
    out.Caption = captions_.Caption();
    return true;
}

// Scans the whole document, ignoring the rows already in range, and leaves range alone when it
// returns false. With serverinfos in rows 0 and 400 of 900, level 2 gives rows 400 to 899.
bool PickLevel(const TDemoDocument& doc, TFrameRange& range, int level) {
    const size_t n = doc.BlockCount();
    int current = 1;
    bool hadInfo = false;
    size_t start = 0;
    bool found = false;
    for (size_t b = 0; b < n; ++b) {
        bool info = false;
        doc.Block(b).ForEachMsg([&](int type, size_t, size_t) { info = info || type == mcServerInfo; });
        if (info && hadInfo && b > start) {
            if (found) {
                range.First = start;
                range.Last = b - 1;
                return true;
            }
            ++current;
            start = b;
        }
        hadInfo = hadInfo || info;
        const float t = doc.Block(b).Time;
        // A level asked for by number needs no timed block and is not held against From..To.
        if (level ? current == level : Timed(t) && t >= range.From && t <= range.To) found = true;
    }
    if (!found) return false;
    range.First = start;
    range.Last = n - 1;
    return true;
}
