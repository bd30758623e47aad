#pragma once
// The game's files below the Quake directory, looked up as the game looks
// them up: in the game directory first, then in id1; in each directory
// inside its PAK archives (pak0.pak, pak1.pak, ... the highest number
// first, as a later archive overrides an earlier one) and then as a loose
// file. Names are compared without regard to case, so "ID1" or "Maps" on a
// case-sensitive disk are found too.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TPakEntry {
    std::string Name;
    uint32_t Pos = 0;
    uint32_t Len = 0;
};

// The 12-byte PAK header: where the directory lies in a file of fileSize
// bytes. False when it is no PAK or the directory lies outside the file.
bool ParsePakHeader(std::span<const uint8_t> header, uint64_t fileSize, uint32_t& dirPos, uint32_t& dirLen);
// The directory's entries; entries whose data lie outside the file are
// left out.
std::vector<TPakEntry> ParsePakDirectory(std::span<const uint8_t> dir, uint64_t fileSize);
// A whole PAK in memory: the bytes of the entry called name, if any.
std::optional<std::vector<uint8_t>> FindInPak(std::span<const uint8_t> pak, const std::string& name);

// No game file is larger: a bigger one is junk and is not read.
constexpr uint64_t kMaxGameFile = 256u << 20;

// Finds name ("maps/e1m1.bsp", "sound/misc/talk.wav") below quakeDir.
std::optional<std::vector<uint8_t>> LoadGameFile(const std::string& quakeDir, const std::string& gameDir,
                                                 const std::string& name);
