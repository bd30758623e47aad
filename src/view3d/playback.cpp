/*
 * Times the playback of a demo's blocks and works out what the 3D view shows for each. TPlayback
 * turns demo seconds into clock ticks from a base pair, baseTick_ and baseTime_, which is set anew
 * whenever the time line breaks. Due must see a block before LastDue or NextDue is asked, since
 * both measure from the block it noted. Apart from the clock, TLevelTrack replays messages to
 * build a level's lists, styles, baselines and statics, and SceneOf uses that state to turn one
 * block into camera, sounds and entities.
 */
#include "view3d/playback.h"

#include <algorithm>
#include <cmath>

#include "document/bytereader.h"
#include "document/levels.h"
#include "document/measure.h"

// Demo time past baseTime_ is stretched by the speed and added to baseTick_: at speed 2 a block
// 0.5 s past the base is due 250 ms after it. The constructor and SetSpeed keep speed_ above 0, so
// the division holds.
int64_t TPlayback::TickOf(double t) const {
    return baseTick_ + int64_t(std::llround((t - baseTime_) * 1000.0 / speed_));
}

int64_t TPlayback::Due(float t, int64_t now) {
    // Written as !(t > 0) so that NaN lands here too. last_ and the base stay as they were, so the
    // next timed block is still measured against the last timed one.
    if (!(t > 0) || !std::isfinite(t)) {
        lastTimed_ = false;
        lastUntimed_ = now;
        return now;
    }
    // The base moves only for the first block, after MoveTo, or when time runs backwards;
    // otherwise rounding and late drawing would add up from block to block.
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
    // An untimed block is due as soon as it is reached, so it counts as due here too.
    if (!(next > 0) || !std::isfinite(next)) return true;
    // A time before last_ means Due will set the clock anew for that block. Answering false lets
    // the old level's last block be drawn and not dropped.
    if (!based_ || next < last_) return false;
    return TickOf(next) <= now;
}

// Moves the base to the present before the factor changes. With base tick 1000, base time 10 and
// speed 1, a change to 2 at tick 1500 makes the base 10.5 at 1500, so a block of time 11 is due at
// 1750 and no longer at 2000. While paused only the factor is stored, as Resume sets the base
// itself.
void TPlayback::SetSpeed(double speed, int64_t now) {
    if (!(speed > 0) || !std::isfinite(speed)) return;
    if (based_ && !paused_) {
        // the demo's present moment stays where it is
        baseTime_ += double(now - baseTick_) * speed_ / 1000.0;
        // Must follow the line above, which still needs the old tick and the old speed.
        baseTick_ = now;
    }
    speed_ = speed;
}

void TPlayback::Pause() { paused_ = true; }

void TPlayback::Resume(int64_t now) {
    if (!paused_) return;
    paused_ = false;
    // Without a base (MoveTo was called during the pause) there is nothing to restore: the next
    // Due sets one from the block it is given.
    if (based_) {
        baseTick_ = now;
        baseTime_ = last_;
    }
}

void TPlayback::Advance() {
    // After a move row_ already names the row to show next, and counting on would skip it.
    if (!moved_) ++row_;
}

void TPlayback::MoveTo(int row) {
    row_ = row;
    moved_ = true;
    // Makes the next Due take its block as the start of the clock, whether it lies before or after
    // the old position.
    based_ = false;
    caption_.clear();
    captionTimed_ = false;
}

bool TPlayback::Step(int delta, size_t count) {
    if (!paused_) return false;
    // Added in 64 bits so the sum cannot overflow; the test for a negative target comes before the
    // unsigned comparison. With 10 rows, a step of +1 from row 9 gives 10 and is refused.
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
    // Gives a start time to a caption that has none: one printed before the first timed block, or
    // one whose time Due dropped when the clock went back. Its seconds on screen count from here.
    if (timed && !captionTimed_) {
        captionTime_ = captionClock_;
        captionTimed_ = true;
    }
    // Expiry comes before the new text, so a block's own text is not wiped by the age of the one
    // before. A text of time 5 is still there at 8.0 and goes with the first block past it.
    if (timed && captionClock_ - captionTime_ > kCaptionSeconds) caption_.clear();
    if (!printText.empty()) {
        caption_ = printText;
        captionTime_ = captionClock_;
        captionTimed_ = timed;
    }
}

namespace {

// The longest pattern a lightstyle message gives the scene; the game's are
// at most 64 letters.
constexpr size_t kMaxStylePattern = 64;

// The style is a single byte, 0 to 255, so it fits the kStyles entries that Apply indexes with it.
bool LightStyleOf(const uint8_t* msg, size_t len, int32_t& style, std::string& pattern) {
    if (len < 2 || msg[0] != mcLightStyle) return false;
    ByteReader r(msg + 1, len - 1);
    style = r.u8();
    const std::string_view p = r.cstring();
    pattern.assign(p.substr(0, kMaxStylePattern));
    return true;
}

}  // namespace

// The fields have no tags: the bits say which are present, so even unwanted ones must be read in
// order to reach the weapon's. model and frame are written before the final check, so they count
// only when the result is true.
bool ClientDataWeapon(const TProtocol& proto, const uint8_t* msg, size_t len, int32_t& model, int32_t& frame) {
    if (len < 1 || msg[0] != mcClientData) return false;
    ByteReader r(msg + 1, len - 1);
    uint32_t bits = r.u16();
    if (proto.Extended()) {
        // Each further byte of bits is announced by the top bit of those before it, so bit 23 can
        // be tested only after the third byte is in.
        if (bits & (1u << 15)) bits |= uint32_t(r.u8()) << 16;
        if (bits & (1u << 23)) bits |= uint32_t(r.u8()) << 24;
    }
    for (int b = 0; b < 8; ++b)  // view height, ideal pitch, punch and velocity
        if (bits & (1u << b)) r.u8();
    r.u32();  // items
    const int32_t weaponFrame = (bits & (1u << 12)) ? r.u8() : 0;
    if (bits & (1u << 13)) r.u8();  // armour
    const int32_t weapon = (bits & (1u << 14)) ? r.u8() : 0;
    r.skip(2 + 1 + 4 + 1);  // health, ammunition, its four kinds, the active weapon
    model = weapon;
    frame = weaponFrame;
    if (proto.Extended()) {
        // The high bytes come after all the plain fields: a low byte of 5 and a high byte of 1
        // make model 261.
        if (bits & (1u << 16)) model |= int32_t(r.u8()) << 8;
        for (int b = 17; b <= 22; ++b)
            if (bits & (1u << b)) r.u8();
        if (bits & (1u << 24)) frame |= int32_t(r.u8()) << 8;
    }
    return r.ok();
}

std::string ModelNameOf(int32_t number, const std::vector<std::string>& models) {
    return number >= 1 && size_t(number) <= models.size() ? models[size_t(number) - 1] : std::string();
}

void TLevelTrack::Clear() {
    state_.Models.clear();
    state_.Sounds.clear();
    // Apply stores by style number without a bounds test, so the list must have its full size
    // before any message is applied.
    state_.LightStyles.assign(TLevelState::kStyles, std::string());
    state_.Baselines.clear();
    state_.Statics.clear();
}

void TLevelTrack::Apply(const TDemoDocument& doc, size_t row) {
    if (state_.LightStyles.size() != TLevelState::kStyles) Clear();
    // The search runs once per Reset. A demo without a serverinfo leaves kNone, which no row
    // equals.
    if (!looked_) {
        size_t block = 0, msg = 0;
        firstInfo_ = FirstServerInfo(doc, block, msg) ? block : kNone;
        looked_ = true;
    }
    const TMessageBlock& block = doc.Block(row);
    const std::span<const uint8_t> bytes = block.Bytes();
    bool firstOfBlock = true;
    block.ForEachMsgIn([&](size_t, int type, size_t offset, size_t len, const TProtocol& proto) {
        if (type == mcServerInfo) {
            Clear();
            // Only the block's first serverinfo stands for the windows' lists; a second one in the
            // same block starts another level and is read from its own bytes.
            if (row == firstInfo_ && firstOfBlock) {
                // the first level's lists are the Models and Sounds windows', which saving writes back
                const auto& models = doc.Models();
                state_.Models.assign(models.begin(),
                                     models.begin() + std::ptrdiff_t(std::min(doc.FirstLevelModels(), models.size())));
                const auto& sounds = doc.Sounds();
                state_.Sounds.assign(sounds.begin(),
                                     sounds.begin() + std::ptrdiff_t(std::min(doc.FirstLevelSounds(), sounds.size())));
            } else {
                LevelListsOf(bytes.subspan(offset, len), state_.Models, state_.Sounds);
            }
            firstOfBlock = false;
        } else if (type == mcSpawnBaseline || type == mcSpawnBaseline2) {
            TBaseline b;
            if (ParseBaseline(proto, bytes.data() + offset, len, b) && b.Entity >= 0)
                state_.Baselines[b.Entity] = b.Model;
        } else if (type == mcLightStyle) {
            int32_t style = 0;
            std::string pattern;
            if (LightStyleOf(bytes.data() + offset, len, style, pattern))
                state_.LightStyles[size_t(style)] = std::move(pattern);
        } else if (type == mcSpawnStatic || type == mcSpawnStatic2) {
            TBaseline b;
            if (ParseBaseline(proto, bytes.data() + offset, len, b) && b.Model > 0)
                state_.Statics.push_back({b.Model, b.Origin, b.Angles});
        }
    });
}

// The reference is to the track's own state, so the next call changes what it shows.
const TLevelState& TLevelTrack::At(const TDemoDocument& doc, size_t row) {
    if (row >= doc.BlockCount()) {
        Reset();
        Clear();
        return state_;
    }
    if (row_ != kNone && row == row_) return state_;
    // back to the block of the level's serverinfo, or to the last block
    // asked when that lies in the same level, then forward
    const size_t stop = row_ != kNone && row > row_ ? row_ : 0;
    size_t start = row;
    while (start > stop && !HoldsServerInfo(doc.Block(start))) --start;
    // Equal only when no later serverinfo lies between. With serverinfos at rows 0 and 60 and row
    // 40 asked last, row 50 walks back to 40 and applies 41 to 50; row 70 stops at 60 and row 30
    // goes back to 0, and both rebuild.
    if (start == row_) {
        for (size_t i = row_ + 1; i <= row; ++i) Apply(doc, i);
        row_ = row;
        return state_;
    }
    // Needed when the walk ended at row 0 without a serverinfo, since Apply would then add to the
    // old state.
    Clear();
    for (size_t i = start; i <= row; ++i) Apply(doc, i);
    row_ = row;
    return state_;
}

namespace {

TBlockScene SceneOfBlock(const TMessageBlock& block, const TLevelState* level) {
    TBlockScene s;
    s.Time = block.Time;
    // The camera takes the negated position with the second and third axes swapped, and the yaw
    // turned: origin (10, 20, 30) with angles 5 and 90 gives -10, -30, 20, 0, 5.
    const TVec3& c = block.CameraOrigin;
    s.Camera[0] = -c[0];
    s.Camera[1] = -c[2];
    s.Camera[2] = c[1];
    s.Camera[3] = 90.0f - block.ViewAngles[1];
    s.Camera[4] = block.ViewAngles[0];
    for (size_t i = 0; i < block.MsgCount(); ++i) {
        const int32_t type = block.MsgType(i);
        if (type == mcLightStyle) {
            const auto data = block.Data(i);
            std::pair<int32_t, std::string> ls;
            if (LightStyleOf(data.data(), data.size(), ls.first, ls.second)) s.LightStyles.push_back(std::move(ls));
        } else if (type == mcClientData) {
            const auto data = block.Data(i);
            int32_t model = 0, frame = 0;
            if (ClientDataWeapon(block.ProtocolAt(i), data.data(), data.size(), model, frame)) {
                s.HasClientData = true;
                s.ViewModel = model;
                if (level) s.ViewModelName = ModelNameOf(model, level->Models);
                s.ViewFrame = frame;
            }
        } else if (type == mcSound) {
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
            TSceneEvent e;
            // the caption reads "updateentity NAME (N) ..." when the row has a name
            e.Entity = block.Entity(i);
            const auto data = block.Data(i);
            TEntityUpdate u;
            // When parsing fails the event is still made, with model number -1 and frame, skin and
            // angles 0; its name can then come from the baseline or the caption.
            const bool parsed = ParseEntityUpdate(block.ProtocolAt(i), data.data(), data.size(), u);
            if (parsed) {
                e.ModelNumber = u.Model;
                e.Frame = std::max(u.Frame, 0);
                e.Skin = std::max(u.Skin, 0);
                for (size_t a = 0; a < 3; ++a) e.Angles[a] = u.HasAngle[a] ? u.Angles[a] : 0.0f;
            }
            // The level names the model by number: the update's own, else
            // the baseline's. Without the level (or a number it knows), the
            // caption "updateentity NAME (N) ..." names the row's model.
            int32_t number = e.ModelNumber;
            // An update with no number (-1) or with 0 falls back to the baseline: baseline 7 names
            // Models[6].
            if (level && number < 1) {
                const auto found = level->Baselines.find(e.Entity);
                if (found != level->Baselines.end()) number = found->second;
            }
            if (level) e.Model = ModelNameOf(number, level->Models);
            // With a level and a number of 1 or more the name stays empty if the list does not
            // reach that far; the caption is not asked.
            if (e.Model.empty() && !(level && number >= 1)) {
                const std::string_view cap = block.Caption(i);
                constexpr std::string_view kStart = "updateentity ";
                // In "updateentity progs/zombie.mdl (12)" the name ends at the " (" found past the
                // prefix; "updateentity (12)" has none there and gives no name.
                const size_t open = cap.find(" (", kStart.size());
                if (cap.substr(0, kStart.size()) == kStart && open != std::string_view::npos && open > kStart.size())
                    e.Model = std::string(cap.substr(kStart.size(), open - kStart.size()));
            }
            // an entity at 0, 0, 0 has no place, but for the level's own
            // brush models, which stand where the level put them (a door
            // that has not moved)
            if (o[0] == 0 && o[1] == 0 && o[2] == 0 && e.Model.rfind('*', 0) != 0) continue;
            e.Origin = o;
            s.Events.push_back(std::move(e));
        }
    }
    return s;
}

}  // namespace

TBlockScene SceneOf(const TMessageBlock& block) { return SceneOfBlock(block, nullptr); }

TBlockScene SceneOf(const TMessageBlock& block, const TLevelState& level) { return SceneOfBlock(block, &level); }
