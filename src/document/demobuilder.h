#pragma once
// Builds demo files byte by byte: the sample demo shipped with the program
// and the fixtures of the tests and benchmarks.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using TByteVec = std::vector<uint8_t>;

// Message bytes, type byte first.
namespace msgs {
TByteVec Nop();
TByteVec Time(float t);
TByteVec Print(std::string_view text);
TByteVec StuffText(std::string_view text);
TByteVec SetView(int16_t entity);
TByteVec CenterPrint(std::string_view text);
TByteVec Version(int32_t v);
TByteVec SignOn(uint8_t stage);
TByteVec CDTrack(uint8_t track, uint8_t loop);
TByteVec LightStyle(uint8_t style, std::string_view pattern);
TByteVec UpdateName(uint8_t player, std::string_view name);
TByteVec UpdateStat(uint8_t index, int32_t value);
TByteVec ServerInfo(std::string_view level, const std::vector<std::string>& models,
                    const std::vector<std::string>& sounds, int32_t protocol = 15, uint8_t maxClients = 1,
                    uint8_t gameType = 0, uint32_t flags = 0);
TByteVec Sound(uint8_t mask, uint16_t entityChannel, uint8_t sound, std::array<int16_t, 3> coords, uint8_t volume = 255,
               uint8_t attenuation = 64);
// clientdata with the given bits; optional bytes and the fixed part are zero
// except health.
TByteVec ClientData(uint16_t bits, int16_t health = 100);
TByteVec SpawnBaseline(int16_t entity, uint8_t model, std::array<int16_t, 3> coords,
                       std::array<uint8_t, 3> angles = {0, 0, 0});
TByteVec SpawnStatic(uint8_t model, std::array<int16_t, 3> coords);
TByteVec TempEntity(uint8_t kind);
// An entity update carrying the given origin components (in stored eighths)
// and, when flags ask for them, the model byte. The flags word is derived
// from what is present.
struct EntityUpdate {
    uint16_t entity = 1;
    bool hasX = false, hasY = false, hasZ = false;
    int16_t x = 0, y = 0, z = 0;
    bool hasYaw = false;
    uint8_t yaw = 0;
    bool hasFrame = false;
    uint8_t frame = 0;
    bool hasModel = false;
    uint8_t model = 0;
};
TByteVec UpdateEntity(const EntityUpdate& u);
}  // namespace msgs

class TDemoBuilder {
public:
    explicit TDemoBuilder(std::string_view header = "-1") { Header(header); }
    // Replaces the header line (without its line feed).
    TDemoBuilder& Header(std::string_view text);
    // A block of the given messages; its length field is their total.
    TDemoBuilder& Block(const std::vector<TByteVec>& messages, std::array<float, 3> angles = {0, 0, 0});
    // A block with an explicit length field and raw bytes (for broken files).
    TDemoBuilder& RawBlock(int32_t length, const TByteVec& bytes, std::array<float, 3> angles = {0, 0, 0});
    TDemoBuilder& Raw(const TByteVec& bytes);
    const TByteVec& Bytes() const { return out_; }
    size_t BlockCount() const { return blocks_; }

private:
    std::string header_;
    TByteVec out_;
    size_t blocks_ = 0;
};

struct TSampleOptions {
    int blocks = 400;  // total blocks, the sign-on blocks included
    int monsters = 6;  // moving entities besides the player
};

// A small valid single-level demo: serverinfo with models and sounds,
// baselines, setview, time, print, sound and entity updates that move.
TByteVec MakeSampleDemo(const TSampleOptions& options = {});

// Writes bytes to a file; throws EDemoError on failure.
void SaveBytes(const std::string& path, const TByteVec& bytes);
