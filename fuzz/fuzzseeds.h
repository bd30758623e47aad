#pragma once
// The demos and blocks that the fuzzers start from, all made here: the
// generated sample demo in a few sizes, one block of every message type,
// and the broken shapes the reader must survive.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/demobuilder.h"

namespace fuzzseeds {

using TSeeds = std::vector<std::pair<std::string, TByteVec>>;

inline TByteVec Msg(std::initializer_list<int> bytes) {
    TByteVec v;
    for (int b : bytes) v.push_back(uint8_t(b));
    return v;
}

inline TByteVec Cat(std::initializer_list<TByteVec> parts) {
    TByteVec v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Sign-on of a small level: models, sounds, baselines of entities 1 to 5
// and the player's name, the view on entity 1.
inline std::vector<TByteVec> SignOnMessages() {
    const std::vector<std::string> models = {"maps/fuzz.bsp", "*1", "progs/player.mdl", "progs/soldier.mdl",
                                             "progs/dog.mdl"};
    const std::vector<std::string> sounds = {"weapons/r_exp3.wav", "misc/talk.wav", "dog/dsight.wav"};
    std::vector<TByteVec> m = {msgs::Print("\002\nVERSION 1.09 SERVER\n"),
                               msgs::ServerInfo("Fuzz Yard", models, sounds), msgs::CDTrack(3, 3), msgs::SetView(1),
                               msgs::SignOn(1)};
    m.push_back(msgs::SpawnBaseline(1, 3, {0, 0, 192}));
    for (int16_t e = 2; e <= 5; ++e)
        m.push_back(msgs::SpawnBaseline(e, uint8_t(e % 2 ? 4 : 5), {int16_t(100 * e), 64, 24}, {0, 64, 0}));
    m.push_back(msgs::UpdateName(0, "player"));
    m.push_back(msgs::SignOn(2));
    return m;
}

// One of every message type, each valid on its own.
inline std::vector<TByteVec> EveryMessage() {
    std::vector<TByteVec> m;
    m.push_back(msgs::Nop());
    m.push_back(Msg({2}));  // disconnect
    m.push_back(msgs::UpdateStat(3, 100));
    m.push_back(msgs::Version(15));
    m.push_back(msgs::SetView(2));
    m.push_back(msgs::Sound(3, 1 * 8 + 1, 2, {8, 16, 24}, 200, 64));
    m.push_back(msgs::Sound(0, 2 * 8 + 2, 9, {8, 16, 24}));
    m.push_back(msgs::Time(1.25f));
    m.push_back(msgs::Print("You got the shells\n"));
    m.push_back(msgs::StuffText("bf\n"));
    m.push_back(Msg({10, 0, 64, 0}));  // setangle
    m.push_back(msgs::LightStyle(1, "mmnmmommommnonmmonqnmmo"));
    m.push_back(msgs::UpdateName(1, "grunt"));
    m.push_back(Msg({14, 0, 5, 0}));  // updatefrags
    m.push_back(msgs::ClientData(0x4201));
    m.push_back(msgs::ClientData(0x7FFF));
    m.push_back(Msg({16, 9, 0}));                               // stopsound
    m.push_back(Msg({17, 0, 0x44}));                            // updatecolors
    m.push_back(Msg({18, 0, 1, 0, 2, 0, 3, 1, 2, 3, 20, 73}));  // particle
    m.push_back(Msg({19, 10, 10, 0, 1, 0, 2, 0, 3}));           // damage
    m.push_back(msgs::SpawnStatic(2, {-256, 256, 256}));
    m.push_back(Msg({21}));  // spawnbinary
    m.push_back(msgs::SpawnBaseline(7, 4, {1, 2, 3}));
    for (int kind : {0, 3, 5, 12}) m.push_back(msgs::TempEntity(uint8_t(kind)));
    m.push_back(Msg({24, 1}));  // setpause
    m.push_back(msgs::SignOn(3));
    m.push_back(msgs::CenterPrint("The Slipgate Complex"));
    m.push_back(Msg({27}));                                        // killedmonster
    m.push_back(Msg({28}));                                        // foundsecret
    m.push_back(Msg({29, 0, 1, 0, 2, 0, 3, 2, 255, 64}));          // spawnstaticsound
    m.push_back(Msg({30}));                                        // intermission
    m.push_back(Msg({31, 't', 'h', 'e', ' ', 'e', 'n', 'd', 0}));  // finale
    m.push_back(msgs::CDTrack(4, 4));
    m.push_back(Msg({33}));                    // sellscreen
    m.push_back(Msg({34, 'c', 'u', 't', 0}));  // cutscene
    msgs::EntityUpdate u;
    u.entity = 1;
    u.hasX = u.hasY = u.hasZ = u.hasYaw = true;
    u.x = 80;
    u.y = -80;
    u.z = 192;
    m.push_back(msgs::UpdateEntity(u));
    u.entity = 300;
    u.hasFrame = u.hasModel = true;
    m.push_back(msgs::UpdateEntity(u));
    // long entity number, model, colour map, skin, effects, x, pitch and roll
    m.push_back(Msg({0x80 | 0x01 | 0x02, 0x7F, 4, 1, 2, 3, 4, 5, 0, 1, 9, 0}));
    return m;
}

// Messages of protocols 666 and 999 (laid out for 666 and no 999 flags).
inline std::vector<TByteVec> ExtendedMessages() {
    return {
        Msg({0x81, 0x80, 0x1F, 1, 5, 6, 7, 8, 9}),     // update with every extension byte
        Msg({0x8B, 0x44, 0x2C, 0x01, 2, 0, 1, 0, 2}),  // long entity, model, coords
        Msg({6, 8 | 16, 0x2C, 0x01, 2, 0x04, 0x01, 0, 0, 0, 0, 0, 0}),
        Msg({15, 0x00, 0x80, 0x81, 0x03, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 1, 7, 8, 9}),
        Msg({37, 's', 'k', 'y', 0}),
        Msg({40}),
        Msg({41, 1, 2, 3, 4, 0x10, 0x00}),
        Msg({42, 1, 0, 1 | 2 | 4, 0x02, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}),
        Msg({43, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        Msg({44, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 255, 64}),
        Msg({35, 'a', 0, 'b', 0, 1, 2}),
        Msg({36, 'c', 0}),
        Msg({52, 'x', 0}),
    };
}

inline TByteVec SignOnDemo() {
    TDemoBuilder b("-1");
    b.Block(SignOnMessages());
    return b.Bytes();
}

inline TSeeds ReadSeeds() {
    TSeeds s;
    s.push_back({"sample4", MakeSampleDemo(TSampleOptions{4, 1})});
    s.push_back({"sample30", MakeSampleDemo(TSampleOptions{30, 6})});
    s.push_back({"sample150", MakeSampleDemo(TSampleOptions{150, 2})});
    s.push_back({"signon", SignOnDemo()});
    {
        TDemoBuilder b("2");
        b.Block(SignOnMessages());
        for (const auto& m : EveryMessage()) b.Block({msgs::Time(0.5f), m}, {10.0f, 90.0f, 0.0f});
        b.Block(EveryMessage());
        s.push_back({"every", b.Bytes()});
    }
    {
        TDemoBuilder b("-1");
        b.Block(SignOnMessages());
        b.Block({msgs::Time(1.0f), msgs::StuffText("reconnect\n")});
        b.Block(SignOnMessages());
        b.Block({msgs::Time(2.0f), msgs::Print("second level\n")});
        s.push_back({"twolevels", b.Bytes()});
    }
    {
        TDemoBuilder b("-1");
        b.Block(SignOnMessages());
        b.Block({});
        b.RawBlock(-5, {});
        s.push_back({"negative", b.Bytes()});
    }
    {
        TDemoBuilder b("-1");
        b.Block(SignOnMessages());
        b.RawBlock(40, Cat({msgs::Time(3.0f), msgs::Nop()}));  // runs past the end of the file
        s.push_back({"short", b.Bytes()});
    }
    {
        TDemoBuilder b("-1");
        b.RawBlock(12, Cat({msgs::Time(3.0f), Msg({0, 0, 0, 0, 0, 0, 0})}));
        s.push_back({"badtype", b.Bytes()});
    }
    {
        TDemoBuilder b("-1");
        b.Block({msgs::Time(3.0f)});
        TByteVec v = b.Bytes();
        v.resize(v.size() - 3);  // header of a block cut short
        s.push_back({"cut", v});
    }
    // the extended protocols: their new messages and wider fields
    for (uint32_t flags : {0u, 2u, 4u, 8u, 16u, 130u}) {
        TDemoBuilder b("-1");
        b.Block({msgs::ServerInfo("Ext", {"maps/x.bsp", "progs/a.mdl", "progs/b.mdl"}, {"a.wav"}, flags ? 999 : 666, 1,
                                  0, flags),
                 msgs::SetView(1)});
        b.Block(ExtendedMessages());
        b.Block({msgs::StuffText("reconnect\n")});
        b.Block({msgs::ServerInfo("Back", {"maps/y.bsp"}, {"b.wav"}), msgs::Time(1.0f)});
        s.push_back({"ext" + std::to_string(flags), b.Bytes()});
    }
    s.push_back({"headeronly", TByteVec{'2', '\n'}});
    s.push_back({"nolf", TByteVec{'1', '5'}});
    s.push_back({"hex", TDemoBuilder("$10").Block({msgs::Nop()}).Bytes()});
    return s;
}

// Inputs of the cut fuzzer: an options byte (bit 0: Debug mode, bit 1: view
// on entity 2 instead of 1, bits 2-3 the protocol, bits 4-7 999 flags), then
// the bytes of one block.
inline TSeeds CutSeeds() {
    TSeeds s;
    auto add = [&s](const std::string& name, uint8_t options, const TByteVec& block) {
        TByteVec v{options};
        v.insert(v.end(), block.begin(), block.end());
        s.push_back({name, v});
    };
    add("signon", 0, Cat({SignOnMessages()[0], SignOnMessages()[1]}));
    int i = 0;
    for (const auto& m : EveryMessage()) {
        add("msg" + std::to_string(i), uint8_t(i % 4), m);
        ++i;
    }
    TByteVec all;
    for (const auto& m : EveryMessage()) all.insert(all.end(), m.begin(), m.end());
    add("every", 0, all);
    add("everydebug", 3, all);
    TByteVec ext;
    for (const auto& m : ExtendedMessages()) ext.insert(ext.end(), m.begin(), m.end());
    add("ext666", 4, ext);
    add("ext999", 8, ext);
    add("ext999wide", 8 | 16 | 128, ext);
    // game blocks of the sample demo: time, clientdata, entity updates
    const TByteVec sample = MakeSampleDemo(TSampleOptions{12, 3});
    size_t pos = 2;  // "2\n"
    int block = 0;
    while (pos + 16 <= sample.size()) {
        uint32_t len = uint32_t(sample[pos]) | uint32_t(sample[pos + 1]) << 8 | uint32_t(sample[pos + 2]) << 16 |
                       uint32_t(sample[pos + 3]) << 24;
        pos += 16;
        if (len > sample.size() - pos) break;
        add("sampleblock" + std::to_string(block), uint8_t(block % 4),
            TByteVec(sample.begin() + std::ptrdiff_t(pos), sample.begin() + std::ptrdiff_t(pos + len)));
        pos += len;
        ++block;
    }
    return s;
}

}  // namespace fuzzseeds
