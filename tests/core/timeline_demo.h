#pragma once
// A small demo with every kind of timeline mark at a known block, for the
// timeline's core and window tests.
#include <string>
#include <vector>

#include "document/demobuilder.h"

namespace timeline_demo {

constexpr int kBlocks = 60;
constexpr int kPrint = 10;  // a print in two pieces
constexpr int kCenterPrint = 15;
constexpr int kFrag = 20;
constexpr int kPause = 25;  // paused here, resumed at kResume
constexpr int kResume = 27;
constexpr int kBackward = 30;  // the time falls from 2.9 to 1.0
constexpr int kJump = 40;      // and leaps by 5 s
constexpr int kNoTime = 45;    // a block without a time message
constexpr int kLevel = 50;     // the second level, its time starting again

// The time message of block i (none for kNoTime).
inline float TimeOf(int i) {
    if (i < kBackward) return 0.1f * float(i);
    if (i < kJump) return 1.0f + 0.1f * float(i - kBackward);
    if (i < kLevel) return 7.0f + 0.1f * float(i - kJump);
    return 0.5f + 0.1f * float(i - kLevel);
}

inline TByteVec UpdateFrags(uint8_t player, int16_t frags) {
    return {14, player, uint8_t(frags & 0xff), uint8_t((frags >> 8) & 0xff)};
}
inline TByteVec SetPause(bool on) { return {24, uint8_t(on ? 1 : 0)}; }

inline TByteVec Make() {
    const std::vector<std::string> models = {"maps/start.bsp", "progs/player.mdl"};
    const std::vector<std::string> sounds = {"weapons/r_exp3.wav"};
    TDemoBuilder b("-1");
    for (int i = 0; i < kBlocks; ++i) {
        std::vector<TByteVec> m;
        if (i == 0) m.push_back(msgs::ServerInfo("First", models, sounds));
        if (i == kLevel) m.push_back(msgs::ServerInfo("Second", {"maps/e1m1.bsp", "progs/player.mdl"}, sounds));
        if (i != kNoTime) m.push_back(msgs::Time(TimeOf(i)));
        if (i == kPrint) {
            m.push_back(msgs::Print("You got the "));
            m.push_back(msgs::Print("Nailgun\n"));
        }
        if (i == kCenterPrint) m.push_back(msgs::CenterPrint("You found a secret area!"));
        if (i == kFrag) m.push_back(UpdateFrags(0, 1));
        if (i == kPause) m.push_back(SetPause(true));
        if (i == kResume) m.push_back(SetPause(false));
        m.push_back(msgs::Nop());
        b.Block(m);
    }
    return b.Bytes();
}

}  // namespace timeline_demo
