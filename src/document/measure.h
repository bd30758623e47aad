#pragma once
// Where a message ends, and the few fields that the document derives from
// messages, in every protocol. Pure functions over a message's bytes: no
// captions, no document, no side effects.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/bytereader.h"
#include "document/protocol.h"

enum class TMeasureStatus {
    Ok,
    Bad,        // type byte 0, or a code the protocol does not define
    Truncated,  // the message would run past the end of the bytes given
};

struct TMeasure {
    TMeasureStatus Status = TMeasureStatus::Bad;
    uint32_t Len = 0;  // the whole message, type byte included (when Ok)
};

// True when the code is an entity update in this protocol (bit 7 set; in
// protocol 15 every code above 34 counts, as the game reads them).
inline bool IsEntityUpdateIn(const TProtocol& proto, int code) {
    if (code < 0 || code > 255) return false;
    return proto.Extended() ? code >= 128 : code > 34;
}

// Measures the message whose type byte is msg[0]; avail bytes are left from
// msg[0] on. Reads no byte at or past msg + avail.
TMeasure MeasureMsg(const TProtocol& proto, const uint8_t* msg, size_t avail);

// The protocol a serverinfo message (msg[0] == 11) announces; false when the
// message is too short to hold it.
bool ServerInfoProtocol(const uint8_t* msg, size_t len, TProtocol& out);

// A serverinfo message taken apart. The views point into the message bytes.
struct TServerInfo {
    TProtocol Protocol;
    uint8_t MaxClients = 0;
    uint8_t GameType = 0;
    size_t LevelOffset = 0;  // where the level name starts (the header's length)
    std::string_view Level;
    std::vector<std::string_view> Models;  // the map first
    std::vector<std::string_view> Sounds;
};
bool ParseServerInfo(const uint8_t* msg, size_t len, TServerInfo& out);

// An entity update taken apart (the fields the document derives).
struct TEntityUpdate {
    uint32_t Len = 0;    // the whole message, type byte included
    uint32_t Flags = 0;  // all flag bytes, bits 0 to 31
    int32_t Entity = 0;
    int32_t Model = -1;  // -1 when absent; the high byte of 666 included
    std::array<bool, 3> HasOrigin{};
    std::array<float, 3> Origin{};
    std::array<bool, 3> HasAngle{};
    std::array<float, 3> Angles{};
    int32_t Frame = -1;  // -1 when absent
    int32_t Skin = -1;
};
// The entity number of an update alone (0 when the bytes run out).
int32_t UpdateEntityNumber(const TProtocol& proto, const uint8_t* msg, size_t len);
// False when the bytes end before the update does. len may run past the
// message: out.Len says where it ends.
bool ParseEntityUpdate(const TProtocol& proto, const uint8_t* msg, size_t len, TEntityUpdate& out);

// A baseline: spawnbaseline (22), spawnbaseline2 (42), spawnstatic (20),
// spawnstatic2 (43). Entity is 0 for the static ones.
struct TBaseline {
    int32_t Entity = 0;
    int32_t Model = 0;
    std::array<float, 3> Origin{};
    std::array<float, 3> Angles{};
};
bool ParseBaseline(const TProtocol& proto, const uint8_t* msg, size_t len, TBaseline& out);

// The sound number of a sound (6), spawnstaticsound (29) or
// spawnstaticsound2 (44) message; -1 when it cannot be read.
int32_t SoundNumber(const TProtocol& proto, const uint8_t* msg, size_t len);

// The value of a time message (type 7, then a little-endian float32); false
// when the len bytes at msg hold no whole time message.
inline bool TimeMsgValue(const uint8_t* msg, size_t len, float& value) {
    if (len < 5 || msg[0] != 7) return false;
    value = ByteReader(msg + 1, 4).f32();
    return true;
}

// The text of a message whose payload starts with a string (print,
// stufftext, centerprint, finale, cutscene, skybox and the like), without
// its zero byte.
std::string_view LeadingString(const uint8_t* msg, size_t len, size_t skip = 0);

// Protocol 15: the bytes an entity update's flags add after the flag bytes
// (the entity number included), by the low and the high flag byte.
constexpr std::array<uint8_t, 256> NetUpdateBytes(bool high) {
    std::array<uint8_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned f = high ? i << 8 : i;
        unsigned n = high ? 0 : 1;  // the entity byte
        for (unsigned bit : {0x0002u, 0x0004u, 0x0008u}) n += (f & bit) ? 2 : 0;
        for (unsigned bit : {0x0010u, 0x0040u, 0x0100u, 0x0200u, 0x0400u, 0x0800u, 0x1000u, 0x2000u, 0x4000u})
            n += (f & bit) ? 1 : 0;
        t[i] = uint8_t(n);
    }
    return t;
}
inline constexpr std::array<uint8_t, 256> kNetUpdateLow = NetUpdateBytes(false);
inline constexpr std::array<uint8_t, 256> kNetUpdateHigh = NetUpdateBytes(true);

// The length and entity number of a protocol-15 entity update, read by
// table from its flags: the loader's fast path. False when the bytes end
// first.
inline bool MeasureNetUpdate(const uint8_t* msg, size_t avail, uint32_t& len, int32_t& entity) {
    uint32_t flags = msg[0] & 0x7Fu;
    size_t head = 1;
    if (flags & 1) {
        if (avail < 2) return false;
        flags |= uint32_t(msg[1]) << 8;
        head = 2;
    }
    const size_t body = size_t(kNetUpdateLow[flags & 0xFF]) + kNetUpdateHigh[flags >> 8];
    if (avail < head + body) return false;
    const uint8_t* p = msg + head;
    entity = (flags & 0x4000) ? int32_t(int16_t(uint16_t(p[0] | (p[1] << 8)))) : int32_t(p[0]);
    len = uint32_t(head + body);
    return true;
}
