// The frames of a video at its own rate: interpolation between blocks,
// the cuts that stop it, and the moments of a range.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>

#include "document/demo.h"
#include "document/demobuilder.h"
#include "document/reader.h"
#include "platform/host.h"
#include "video/frames.h"

namespace fs = std::filesystem;

namespace {

void LoadDemo(TDemoDocument& doc, const TByteVec& bytes) {
    const fs::path p = fs::temp_directory_path() / ("brv-video-" + std::to_string(getpid()) + ".dem");
    SaveBytes(p.string(), bytes);
    TNullHost host;
    ReadDemo(doc, p.string(), host, {});
    fs::remove(p);
}

// Timed blocks: the player (entity 1, the view) and a monster (entity 2,
// model 2 of the level) at x units, the view turned to yaw; a block may
// start a new level or print a text.
struct TStep {
    TStep(float time, int16_t player, int16_t monster, float yaw, bool newLevel = false)
        : Time(time), Player(player), Monster(monster), Yaw(yaw), NewLevel(newLevel) {}
    float Time;
    int16_t Player, Monster;  // x in units
    float Yaw;
    bool NewLevel;
    std::string Print;
};

TByteVec Demo(const std::vector<TStep>& steps) {
    TDemoBuilder b;
    b.Block({msgs::ServerInfo("one", {"maps/one.bsp", "progs/ogre.mdl"}, {"a.wav"}), msgs::SetView(1)});
    for (const TStep& s : steps) {
        std::vector<TByteVec> m;
        if (s.NewLevel) m.push_back(msgs::ServerInfo("two", {"maps/two.bsp", "progs/knight.mdl"}, {"a.wav"}));
        m.push_back(msgs::Time(s.Time));
        msgs::EntityUpdate p{
            .entity = 1, .hasX = true, .hasY = true, .hasZ = true, .x = int16_t(s.Player * 8), .y = 8, .z = 8};
        msgs::EntityUpdate o{.entity = 2,
                             .hasX = true,
                             .hasY = true,
                             .hasZ = true,
                             .x = int16_t(s.Monster * 8),
                             .y = 80,
                             .z = 80,
                             .hasModel = true,
                             .model = 2};
        m.push_back(msgs::UpdateEntity(p));
        m.push_back(msgs::UpdateEntity(o));
        if (!s.Print.empty()) m.push_back(msgs::Print(s.Print));
        b.Block(m, {0, s.Yaw, 0});
    }
    return b.Bytes();
}

std::vector<TVideoFrame> Frames(const TDemoDocument& doc, const TFrameRange& range, double fps) {
    TFrameMaker maker(doc, range, fps);
    std::vector<TVideoFrame> all;
    TVideoFrame f;
    while (maker.Next(f)) all.push_back(f);
    EXPECT_EQ(all.size(), maker.Count());
    return all;
}

const TFrameEntity* EntityOf(const TVideoFrame& f, int32_t n) {
    for (const TFrameEntity& e : f.Entities)
        if (e.Entity == n) return &e;
    return nullptr;
}

}  // namespace

TEST(VideoFrames, MomentsBetweenBlocksAreInterpolatedAndBlockTimesShowTheBlock) {
    TDemoDocument doc;
    LoadDemo(doc, Demo({{1.0f, 0, 40, 10}, {1.1f, 20, 60, 30}, {1.2f, 40, 80, 50}}));
    // 40 frames a second: 1.0, 1.025, 1.05, 1.075, 1.1, ... up to before 1.2
    const std::vector<TVideoFrame> f = Frames(doc, {}, 40);
    ASSERT_EQ(f.size(), 8u);
    // on block 1's time: block 1 as the 3D View draws it
    const TBlockScene at1 = SceneOf(doc.Block(1));
    EXPECT_TRUE(f[0].OnBlock);
    EXPECT_EQ(f[0].Block, 1u);
    EXPECT_EQ(std::vector<float>(f[0].Camera, f[0].Camera + 5), std::vector<float>(at1.Camera, at1.Camera + 5));
    // halfway to block 2: camera, view angle and monster halfway
    EXPECT_FALSE(f[2].OnBlock);
    EXPECT_EQ(f[2].Block, 2u);
    EXPECT_NEAR(f[2].Camera[0], -10.0f, 1e-3);  // the camera's x goes to the renderer negated
    EXPECT_NEAR(f[2].Camera[3], 90.0f - 20.0f, 1e-3);
    ASSERT_NE(EntityOf(f[2], 2), nullptr);
    EXPECT_NEAR(EntityOf(f[2], 2)->Origin[0], 50.0f, 1e-3);
    EXPECT_NEAR(EntityOf(f[1], 2)->Origin[0], 45.0f, 1e-3);
    // the model named by the level's list, as the update gives its number
    EXPECT_EQ(EntityOf(f[2], 2)->Model, "progs/ogre.mdl");
    EXPECT_EQ(f[2].Map, "maps/one.bsp");
    EXPECT_TRUE(f[4].OnBlock);
    EXPECT_EQ(f[4].Block, 2u);
    EXPECT_NEAR(EntityOf(f[4], 2)->Origin[0], 60.0f, 1e-4);
}

TEST(VideoFrames, AnglesTurnTheShortWayRound) {
    const struct {
        float A, B, F, Want;
    } cases[] = {
        {350, 10, 0.5f, 360}, {10, 350, 0.5f, 0}, {0, 90, 0.25f, 22.5f}, {-170, 170, 0.5f, -180}, {30, 30, 0.7f, 30}};
    for (const auto& c : cases) EXPECT_NEAR(LerpAngle(c.A, c.B, c.F), c.Want, 1e-4) << c.A << " to " << c.B;
}

TEST(VideoFrames, JumpsAndLevelChangesCutWithoutInterpolating) {
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
        int SecondLevel;
    };
    const std::vector<TCase> cases = {
        {"time runs backwards", {{5.0f, 0, 40, 0}, {5.1f, 4, 44, 0}, {1.0f, 100, 90, 0}, {1.1f, 104, 94, 0}}, 1},
        {"a gap of seconds", {{1.0f, 0, 40, 0}, {1.1f, 4, 44, 0}, {4.0f, 60, 90, 0}, {4.1f, 64, 94, 0}}, 1},
        {"a new level", {{5.0f, 0, 40, 0}, {5.1f, 4, 44, 0}, {5.15f, 60, 90, 0, true}, {5.25f, 64, 94, 0}}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDemoDocument doc;
        LoadDemo(doc, Demo(c.Steps));
        const std::vector<TVideoFrame> f = Frames(doc, {}, 20);
        // two runs of 0.1 s: two frames each, the second run from its own start
        ASSERT_EQ(f.size(), 4u);
        EXPECT_TRUE(f[2].OnBlock);
        EXPECT_EQ(f[2].Block, 3u);
        EXPECT_NEAR(EntityOf(f[2], 2)->Origin[0], 90.0f, 1e-4);
        EXPECT_NEAR(EntityOf(f[3], 2)->Origin[0], 92.0f, 1e-3);
        EXPECT_EQ(f[2].Level, c.SecondLevel);
        if (c.SecondLevel == 2) {
            EXPECT_EQ(f[2].Map, "maps/two.bsp");
            EXPECT_EQ(EntityOf(f[2], 2)->Model, "progs/knight.mdl");
        }
    }
}

TEST(VideoFrames, ATeleportJumpsAndAnEntityNewInBlockBStandsStill) {
    TDemoDocument doc;
    // the player leaps 300 units; the monster appears only in the second block
    TDemoBuilder b;
    b.Block({msgs::ServerInfo("one", {"maps/one.bsp"}, {"a.wav"}), msgs::SetView(1)});
    b.Block({msgs::Time(1.0f), msgs::UpdateEntity({.entity = 1, .hasX = true, .x = 0})});
    b.Block({msgs::Time(1.1f), msgs::UpdateEntity({.entity = 1, .hasX = true, .x = 300 * 8}),
             msgs::UpdateEntity({.entity = 3, .hasX = true, .hasY = true, .x = 40 * 8, .y = 8})});
    LoadDemo(doc, b.Bytes());
    const std::vector<TVideoFrame> f = Frames(doc, {.From = 1.05, .To = 1.1}, 20);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_FLOAT_EQ(f[0].Camera[0], -300.0f);
    ASSERT_NE(EntityOf(f[0], 3), nullptr);
    EXPECT_FLOAT_EQ(EntityOf(f[0], 3)->Origin[0], 40.0f);
    EXPECT_EQ(EntityOf(f[0], 3)->Model, "");
}

TEST(VideoFrames, ARangeGivesItsSecondsTimesTheRateAndTheCaptionsOfPlayback) {
    std::vector<TStep> steps;
    for (int i = 0; i <= 50; ++i) steps.push_back({10.0f + 0.1f * float(i), int16_t(i), 0, 0});
    steps[12].Print = "You got the shells\n";
    TDemoDocument doc;
    LoadDemo(doc, Demo(steps));
    // two seconds at 30 frames a second
    const std::vector<TVideoFrame> f = Frames(doc, {.From = 11.0, .To = 13.0}, 30);
    ASSERT_EQ(f.size(), 60u);
    EXPECT_NEAR(f.front().Time, 11.0, 1e-9);
    EXPECT_NEAR(f.back().Time, 11.0 + 59.0 / 30.0, 1e-9);
    // frames on a block's time every third frame
    EXPECT_TRUE(f[3].OnBlock);
    EXPECT_EQ(f[3].Block, 12u);
    // shown from the first frame that moves towards its block
    EXPECT_EQ(f[3].Caption, "");
    EXPECT_EQ(f[4].Caption, "You got the shells");
    // three demo seconds after its block the text is gone
    const std::vector<TVideoFrame> longer = Frames(doc, {.From = 11.0, .To = 15.0}, 10);
    ASSERT_EQ(longer.size(), 40u);
    EXPECT_EQ(longer[31].Caption, "You got the shells");
    EXPECT_EQ(longer[33].Caption, "");
    // the range of rows, open in time: the whole run from its first block
    const std::vector<TVideoFrame> rows = Frames(doc, {.First = 11, .Last = 21}, 10);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front().Block, 11u);
    EXPECT_EQ(rows.back().Block, 20u);
    // a range no block reaches gives no frames
    EXPECT_EQ(TFrameMaker(doc, {.From = 100, .To = 200}, 30).Count(), 0u);
}

// A splice of two levels whose lists differ: from the second serverinfo on,
// model numbers (of updates, baselines, static entities and the weapon)
// name the second level's models, both in the scene the 3D View draws and
// in the video's frames, in each protocol.
TEST(VideoFrames, EachLevelNamesModelsAndSoundsFromItsOwnLists) {
    for (int protocol : {15, 666, 999}) {
        SCOPED_TRACE(protocol);
        TDemoBuilder b;
        // level 1: 2 the axe, 3 the zombie; level 2: 2 the shotgun, 3 the
        // ogre, 4 a door. The clientdata's weapon is number 2.
        b.Block({msgs::ServerInfo("one", {"maps/a.bsp", "progs/v_axe.mdl", "progs/zombie.mdl"}, {"a.wav"}, protocol),
                 msgs::SetView(1), msgs::SpawnBaseline(2, 3, {8, 8, 8}), msgs::SpawnStatic(3, {80, 0, 0})});
        b.Block({msgs::Time(1.0f), msgs::ClientData(0x4000), msgs::UpdateEntity({.entity = 2, .hasX = true, .x = 16})});
        b.Block({msgs::Time(1.1f), msgs::ClientData(0x4000), msgs::UpdateEntity({.entity = 2, .hasX = true, .x = 24})});
        b.Block(
            {msgs::ServerInfo("two", {"maps/b.bsp", "progs/v_shot.mdl", "progs/ogre.mdl", "*1"}, {"b.wav"}, protocol),
             msgs::SetView(1), msgs::SpawnBaseline(2, 3, {8, 8, 8}), msgs::SpawnBaseline(4, 4, {0, 0, 0}),
             msgs::SpawnStatic(3, {160, 0, 0})});
        const auto second = [] {
            return std::vector<TByteVec>{
                msgs::ClientData(0x4000), msgs::UpdateEntity({.entity = 2, .hasX = true, .x = 16}),
                msgs::UpdateEntity({.entity = 4}),
                msgs::UpdateEntity({.entity = 5, .hasX = true, .x = 8, .hasModel = true, .model = 3})};
        };
        std::vector<TByteVec> at4 = second(), at5 = second();
        at4.insert(at4.begin(), msgs::Time(0.5f));
        at5.insert(at5.begin(), msgs::Time(0.6f));
        b.Block(at4);
        b.Block(at5);
        TDemoDocument doc;
        LoadDemo(doc, b.Bytes());
        ASSERT_EQ(doc.BlockCount(), 6u);

        struct TWant {
            const char* Weapon;
            std::vector<std::pair<int32_t, std::string>> Models;  // entity and model, in order
            const char* Static;
        };
        const TWant level1{"progs/v_axe.mdl", {{2, "progs/zombie.mdl"}}, "progs/zombie.mdl"};
        const TWant level2{
            "progs/v_shot.mdl", {{2, "progs/ogre.mdl"}, {4, "*1"}, {5, "progs/ogre.mdl"}}, "progs/ogre.mdl"};
        const auto sceneModels = [](const TBlockScene& s) {
            std::vector<std::pair<int32_t, std::string>> v;
            for (const TSceneEvent& e : s.Events)
                if (!e.IsSound) v.emplace_back(e.Entity, e.Model);
            return v;
        };
        // the 3D View's path: the level at the block names the models, in
        // order and after a jump back
        TLevelTrack track;
        for (size_t row : {1u, 4u, 2u, 5u, 1u}) {
            const TWant& want = row < 3 ? level1 : level2;
            const TLevelState& level = track.At(doc, row);
            const TBlockScene s = SceneOf(doc.Block(row), level);
            EXPECT_EQ(s.ViewModelName, want.Weapon) << row;
            EXPECT_EQ(sceneModels(s), want.Models) << row;
            ASSERT_EQ(level.Statics.size(), 1u) << row;
            EXPECT_EQ(ModelNameOf(level.Statics[0].Model, level.Models), want.Static) << row;
            EXPECT_EQ(level.Sounds, std::vector<std::string>{row < 3 ? "a.wav" : "b.wav"}) << row;
        }
        // the video's frames name them the same way
        const std::vector<TVideoFrame> frames = Frames(doc, {}, 20);
        ASSERT_EQ(frames.size(), 4u);
        for (const TVideoFrame& f : frames) {
            const TWant& want = f.Level == 1 ? level1 : level2;
            EXPECT_EQ(f.ViewModel, want.Weapon) << f.Block;
            std::vector<std::pair<int32_t, std::string>> models;
            std::vector<std::string> statics;
            for (const TFrameEntity& e : f.Entities) {
                if (e.Entity) models.emplace_back(e.Entity, e.Model);
                else statics.push_back(e.Model);
            }
            EXPECT_EQ(models, want.Models) << f.Block;
            EXPECT_EQ(statics, std::vector<std::string>{want.Static}) << f.Block;
        }
    }
}

// Between two blocks an alias model's frame goes from A's to B's as far as
// the moment lies between them; on a block, with the same frame in both,
// or across a jump, B's frame stands alone.
TEST(VideoFrames, ModelFramesGoFromTheBlockBeforeToTheNext) {
    TDemoBuilder b;
    b.Block({msgs::ServerInfo("one", {"maps/one.bsp", "progs/ogre.mdl"}, {"a.wav"}), msgs::SetView(1),
             msgs::SpawnBaseline(2, 2, {8, 8, 8})});
    const auto step = [&](float t, int16_t x, uint8_t frame) {
        b.Block(
            {msgs::Time(t), msgs::UpdateEntity({.entity = 2, .hasX = true, .x = x, .hasFrame = true, .frame = frame})});
    };
    step(1.0f, 80, 3);
    step(1.1f, 88, 5);
    step(1.2f, 96, 5);
    step(1.3f, 8000, 7);  // a teleport
    step(1.4f, 8008, 7);
    TDemoDocument doc;
    LoadDemo(doc, b.Bytes());
    const std::vector<TVideoFrame> f = Frames(doc, {}, 40);
    ASSERT_EQ(f.size(), 16u);
    const struct {
        size_t Frame;
        int32_t Shown, From;
        float Fraction;
    } cases[] = {{0, 3, -1, 1.0f}, {1, 5, 3, 0.25f},  {2, 5, 3, 0.5f},  {4, 5, -1, 1.0f},
                 {6, 5, -1, 1.0f}, {10, 7, -1, 1.0f}, {14, 7, -1, 1.0f}};
    for (const auto& c : cases) {
        const TFrameEntity* e = EntityOf(f[c.Frame], 2);
        ASSERT_NE(e, nullptr) << c.Frame;
        EXPECT_EQ(e->Frame, c.Shown) << c.Frame;
        EXPECT_EQ(e->FromFrame, c.From) << c.Frame;
        EXPECT_NEAR(e->Fraction, c.Fraction, 1e-4) << c.Frame;
    }
}
