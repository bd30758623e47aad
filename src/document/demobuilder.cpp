/*
 * Turns demo content into bytes in three layers. Functions in msgs each encode one message, and
 * TDemoBuilder frames joined messages as blocks behind a header line. MakeSampleDemo drives both
 * to script a small level, starting with three sign-on blocks and following with one block per
 * game frame. No layer checks that the values make sense together, so a caller must keep indexes,
 * entity numbers and sign-on order consistent. The sample uses no clock or random source, so equal
 * options give equal bytes.
 */
#include "document/demobuilder.h"

#include <cmath>
#include <cstring>

#include "document/bytereader.h"
#include "document/numtext.h"
#include "platform/fileio.h"

namespace {

// Collects one message. The constructor puts the type byte first, and each append returns the
// object so that fields chain in stored order.
struct Out {
    TByteVec b;
    explicit Out(uint8_t type) { b.push_back(type); }
    Out& u8(unsigned v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Out& i16(int v) {
        b.push_back(uint8_t(v));
        // Low byte first: 0x4201 is stored as 01 42. Going through unsigned keeps the bit pattern
        // of negative values, so -2 becomes FE FF.
        b.push_back(uint8_t(unsigned(v) >> 8));
        return *this;
    }
    Out& i32(int32_t v) {
        uint8_t t[4];
        PutU32(t, uint32_t(v));
        b.insert(b.end(), t, t + 4);
        return *this;
    }
    Out& f32(float f) {
        uint8_t t[4];
        PutF32(t, f);
        b.insert(b.end(), t, t + 4);
        return *this;
    }
    Out& str(std::string_view s) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return *this;
    }
};

}  // namespace

namespace msgs {
TByteVec Nop() { return Out(1).b; }
TByteVec Time(float t) { return Out(7).f32(t).b; }
TByteVec Print(std::string_view text) { return Out(8).str(text).b; }
TByteVec StuffText(std::string_view text) { return Out(9).str(text).b; }
TByteVec SetView(int16_t entity) { return Out(5).i16(entity).b; }
TByteVec CenterPrint(std::string_view text) { return Out(26).str(text).b; }
TByteVec Version(int32_t v) { return Out(4).i32(v).b; }
TByteVec SignOn(uint8_t stage) { return Out(25).u8(stage).b; }
TByteVec CDTrack(uint8_t track, uint8_t loop) { return Out(32).u8(track).u8(loop).b; }
TByteVec LightStyle(uint8_t style, std::string_view pattern) { return Out(12).u8(style).str(pattern).b; }
TByteVec UpdateName(uint8_t player, std::string_view name) { return Out(13).u8(player).str(name).b; }
TByteVec UpdateStat(uint8_t index, int32_t value) { return Out(3).u8(index).i32(value).b; }

TByteVec ServerInfo(std::string_view level, const std::vector<std::string>& models,
                    const std::vector<std::string>& sounds, int32_t protocol, uint8_t maxClients, uint8_t gameType,
                    uint32_t flags) {
    Out o(11);
    o.i32(protocol);
    // The flags field exists only under protocol 999; under other values the flags argument is
    // ignored.
    if (protocol == 999) o.i32(int32_t(flags));
    o.u8(maxClients).u8(gameType).str(level);
    for (const auto& m : models) o.str(m);
    // An empty string ends each list, so an empty name among the models would end that list early.
    o.u8(0);
    for (const auto& s : sounds) o.str(s);
    o.u8(0);
    return o.b;
}

TByteVec Sound(uint8_t mask, uint16_t entityChannel, uint8_t sound, std::array<int16_t, 3> c, uint8_t volume,
               uint8_t attenuation) {
    Out o(6);
    o.u8(mask);
    // Bits 1 and 2 of the mask announce these optional bytes. Without its bit, a volume or
    // attenuation passed in is dropped.
    if (mask & 1) o.u8(volume);
    if (mask & 2) o.u8(attenuation);
    o.i16(entityChannel).u8(sound).i16(c[0]).i16(c[1]).i16(c[2]);
    return o.b;
}

TByteVec ClientData(uint16_t bits, int16_t health) {
    Out o(15);
    o.i16(int16_t(bits));
    // Each of the low eight bits adds one byte, in bit order. Bits 8 to 11 and 15 stay in the
    // stored word but add nothing here: 0x4201 gives one byte for bit 0 and one for bit 14, 17
    // bytes in all with the type.
    for (int bit = 0; bit < 8; ++bit)
        if (bits & (1u << bit)) o.u8(bit == 0 ? 22 : 0);
    o.i32(1);  // the items, always there
    for (int bit = 12; bit < 15; ++bit)
        if (bits & (1u << bit)) o.u8(bit == 14 ? 2 : 0);
    o.i16(health).u8(25).u8(25).u8(0).u8(0).u8(0).u8(1);
    return o.b;
}

TByteVec SpawnBaseline(int16_t entity, uint8_t model, std::array<int16_t, 3> c, std::array<uint8_t, 3> a) {
    Out o(22);
    o.i16(entity).u8(model).u8(0).u8(0).u8(0);
    // Coordinates and angles alternate axis by axis; they are not two separate triples.
    for (int i = 0; i < 3; ++i) o.i16(c[size_t(i)]).u8(a[size_t(i)]);
    return o.b;
}

TByteVec SpawnStatic(uint8_t model, std::array<int16_t, 3> c) {
    Out o(20);
    o.u8(model).u8(0).u8(0).u8(0);
    for (int i = 0; i < 3; ++i) o.i16(c[size_t(i)]).u8(0);
    return o.b;
}

TByteVec TempEntity(uint8_t kind) {
    Out o(23);
    o.u8(kind);
    // The payload counts the kind byte but not the type byte, hence the + 1 in the loop. Kind 3
    // has a payload of 7, so six zeros follow and the message is 8 bytes long.
    size_t payload = (kind == 5 || kind == 6 || kind == 9 || kind == 13) ? 15 : kind == 12 ? 9 : 7;
    while (o.b.size() < payload + 1) o.u8(0);
    return o.b;
}

TByteVec UpdateEntity(const EntityUpdate& u) {
    unsigned flags = 0;
    if (u.hasX) flags |= 0x0002;
    if (u.hasY) flags |= 0x0004;
    if (u.hasZ) flags |= 0x0008;
    if (u.hasYaw) flags |= 0x0010;
    if (u.hasFrame) flags |= 0x0040;
    if (u.hasModel) flags |= 0x0400;
    if (u.entity > 255) flags |= 0x4000;
    // Must come after every high flag is set: bit 0 tells the reader that a second flags byte
    // follows. Entity 300 with only X gives 0x4003, stored as 83 40, then the number as 2C 01.
    if (flags & 0xFF00) flags |= 0x0001;
    Out o(uint8_t(0x80 | (flags & 0x7F)));
    if (flags & 1) o.u8(flags >> 8);
    if (flags & 0x4000) o.i16(int16_t(u.entity));
    else o.u8(u.entity);
    // The fields follow a fixed order that is not the order of their flag bits: yaw goes between Y
    // and Z.
    if (u.hasModel) o.u8(u.model);
    if (u.hasFrame) o.u8(u.frame);
    if (u.hasX) o.i16(u.x);
    if (u.hasY) o.i16(u.y);
    if (u.hasYaw) o.u8(u.yaw);
    if (u.hasZ) o.i16(u.z);
    return o.b;
}
}  // namespace msgs

TDemoBuilder& TDemoBuilder::Header(std::string_view text) {
    // Saves what follows the old header line before header_ changes, since its old length locates
    // that point. The output is empty only during construction, when there is nothing to keep.
    TByteVec rest(out_.begin() + std::ptrdiff_t(out_.empty() ? 0 : header_.size() + 1), out_.end());
    header_.assign(text);
    out_.assign(header_.begin(), header_.end());
    out_.push_back('\n');
    out_.insert(out_.end(), rest.begin(), rest.end());
    return *this;
}

TDemoBuilder& TDemoBuilder::Block(const std::vector<TByteVec>& messages, std::array<float, 3> angles) {
    TByteVec bytes;
    for (const auto& m : messages) bytes.insert(bytes.end(), m.begin(), m.end());
    return RawBlock(int32_t(bytes.size()), bytes, angles);
}

// The length is stored as given, even when it disagrees with the bytes, which are appended whole.
TDemoBuilder& TDemoBuilder::RawBlock(int32_t length, const TByteVec& bytes, std::array<float, 3> angles) {
    uint8_t head[16];
    PutU32(head, uint32_t(length));
    for (int i = 0; i < 3; ++i) PutF32(head + 4 + 4 * i, angles[size_t(i)]);
    out_.insert(out_.end(), head, head + 16);
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    ++blocks_;
    return *this;
}

// Appends without framing and leaves the block count alone.
TDemoBuilder& TDemoBuilder::Raw(const TByteVec& bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
}

TByteVec MakeSampleDemo(const TSampleOptions& opt) {
    const std::vector<std::string> models = {
        "maps/sample.bsp", "*1", "*2", "progs/player.mdl", "progs/soldier.mdl", "progs/flame.mdl", "progs/missile.mdl"};
    const std::vector<std::string> sounds = {"weapons/rocket1i.wav", "player/plyrjmp8.wav", "soldier/sight1.wav",
                                             "misc/talk.wav", "ambience/fire1.wav"};
    // The cap keeps the soldiers' X within 16 bits: the 200th stands at 800 + 160 * 199 = 32640,
    // and one more would pass 32767.
    const int monsters = opt.monsters < 0 ? 0 : opt.monsters > 200 ? 200 : opt.monsters;

    TDemoBuilder b("2");
    b.Block({msgs::Print("\002\nVERSION 1.09 SERVER (sample)\n"), msgs::ServerInfo("The Sample Yard", models, sounds),
             msgs::CDTrack(2, 2), msgs::SetView(1), msgs::SignOn(1)});
    std::vector<TByteVec> signon;
    // Model numbers count from 1 in the serverinfo list, so 4 is the player, 5 the soldier and 6
    // the flame.
    signon.push_back(msgs::SpawnBaseline(1, 4, {0, 0, 192}));
    for (int m = 0; m < monsters; ++m)
        signon.push_back(msgs::SpawnBaseline(int16_t(2 + m), 5, {int16_t(800 + 160 * m), 400, 192}));
    signon.push_back(msgs::SpawnStatic(6, {-256, 256, 256}));
    signon.push_back(msgs::SignOn(2));
    b.Block(signon);
    b.Block({msgs::Time(0.1f), msgs::UpdateName(0, "player"), msgs::LightStyle(0, "m"), msgs::UpdateStat(11, 0),
             msgs::SignOn(3)});

    // With fewer than four blocks asked for, the loop does not run and the three sign-on blocks
    // remain.
    const int gameBlocks = opt.blocks - 3;
    for (int i = 0; i < gameBlocks; ++i) {
        // Computed from i, not summed, so rounding errors do not build up over a long demo.
        const float t = 0.2f + 0.1f * float(i);
        std::vector<TByteVec> m;
        m.push_back(msgs::Time(t));
        if (i == 0) m.push_back(msgs::SignOn(4));
        m.push_back(msgs::ClientData(0x4201 | (i % 7 == 0 ? 0x0020 : 0)));
        // The player walks a wide circle; the soldiers pace up and down.
        const double a = double(i) * 0.02;
        msgs::EntityUpdate p;
        p.entity = 1;
        p.hasX = p.hasY = p.hasZ = p.hasYaw = true;
        // Stored in eighths, so the radius is 500 units. One round takes about 314 blocks.
        p.x = int16_t(std::lround(std::cos(a) * 4000));
        p.y = int16_t(std::lround(std::sin(a) * 4000));
        p.z = 192;
        // A full turn is 256 steps, and the added 64 is a quarter turn, which points the player
        // along the circle. The cast wraps: at i = 236 the sum is 192 + 64 = 256, stored as 0.
        p.yaw = uint8_t(int(a * 256 / (2 * 3.14159265358979)) + 64);
        m.push_back(msgs::UpdateEntity(p));
        for (int k = 0; k < monsters; ++k) {
            msgs::EntityUpdate s;
            s.entity = uint16_t(2 + k);
            s.hasX = s.hasY = true;
            s.hasFrame = true;
            s.frame = uint8_t(i % 8);
            s.x = int16_t(800 + 160 * k);
            // A triangle wave of 200 blocks: the offset climbs from 0 to 100 units and back, and
            // 13 * k puts the soldiers out of step. At phase 150 it is 100 - 50 = 50, so Y is 400
            // + 50 * 8 = 800.
            s.y = int16_t(400 + ((i + 13 * k) % 200 < 100 ? (i + 13 * k) % 100 : 100 - (i + 13 * k) % 100) * 8);
            m.push_back(msgs::UpdateEntity(s));
        }
        // The entity number sits above the low three bits, which hold the channel: entity 1 on
        // channel 1 is 9.
        if (i % 40 == 5) m.push_back(msgs::Sound(3, uint16_t(1 * 8 + 1), 1, {p.x, p.y, p.z}, 200, 64));
        if (i % 90 == 30) m.push_back(msgs::Sound(0, uint16_t(2 * 8 + 2), 3, {800, 400, 192}));
        if (i % 120 == 60) m.push_back(msgs::TempEntity(3));
        if (i % 150 == 10) m.push_back(msgs::Print("The soldier is on patrol.\n"));
        b.Block(m, {0.0f, float(std::fmod(a * 57.2957795, 360.0)), 0.0f});
    }
    return b.Bytes();
}

void SaveBytes(const std::string& path, const TByteVec& bytes) { WriteFileReplacing(path, bytes.data(), bytes.size()); }
