#pragma once
// The game's files below the Quake directory, looked up as the game looks
// them up: in the game directory first, then in id1; in each directory
// inside its PAK archives (pak0.pak, pak1.pak, ... the highest number
// first, as a later archive overrides an earlier one) and then as a loose
// file. Names are compared without regard to case, so "ID1" or "Maps" on a
// case-sensitive disk are found too.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TPakEntry {
    std::string Name;
    uint32_t Pos = 0;
    uint32_t Len = 0;
};

constexpr size_t kPakEntrySize = 64;
// The most entries a PAK's directory may hold: real ones hold a few hundred
// to about 2000. A larger directory is junk and is not read.
constexpr uint32_t kMaxPakEntries = 1u << 16;
constexpr uint64_t kMaxPakDirectory = uint64_t(kMaxPakEntries) * kPakEntrySize;  // 4 MiB

// The 12-byte PAK header: where the directory lies in a file of fileSize
// bytes. False when it is no PAK, the directory lies outside the file or
// it is larger than kMaxPakDirectory.
bool ParsePakHeader(std::span<const uint8_t> header, uint64_t fileSize, uint32_t& dirPos, uint32_t& dirLen);
// The directory's entries; entries whose data lie outside the file are
// left out.
std::vector<TPakEntry> ParsePakDirectory(std::span<const uint8_t> dir, uint64_t fileSize);

// A PAK's directory, kept sorted by name so that a lookup takes O(log n).
class TPakDirectory {
public:
    TPakDirectory() = default;
    explicit TPakDirectory(std::vector<TPakEntry> entries);
    // The entry called name, without regard to case; of entries of the same
    // name, the first in the archive, as the game takes it.
    const TPakEntry* Find(std::string_view name) const;
    size_t Size() const { return entries_.size(); }

private:
    std::vector<TPakEntry> entries_;  // names in lower case
};

// A whole PAK in memory: the bytes of the entry called name, if any.
std::optional<std::vector<uint8_t>> FindInPak(std::span<const uint8_t> pak, const std::string& name);

// No game file is larger: a bigger one is junk and is not read.
constexpr uint64_t kMaxGameFile = 256u << 20;

// The search, keeping what it learnt: which PAKs each directory holds and
// their directories are read at the first lookup that needs them, and again
// only when a PAK's size or time has changed. Safe to call from any thread.
class TGameFiles {
public:
    // Finds name ("maps/e1m1.bsp", "sound/misc/talk.wav") below quakeDir.
    std::optional<std::vector<uint8_t>> Load(const std::string& quakeDir, const std::string& gameDir,
                                             const std::string& name);
    // The bytes of PAK directories read from disk so far.
    uint64_t DirectoryBytesRead() const;

private:
    struct TPak {
        std::filesystem::path Path;
        uint64_t Size = 0;
        std::filesystem::file_time_type Time{};
        bool Read = false;  // Dir holds the directory of the file as it was
        TPakDirectory Dir;
    };
    std::optional<std::vector<uint8_t>> FromPak(TPak& pak, const std::string& name);

    mutable std::mutex mutex_;
    // The PAKs of each game directory, by its path, the highest number first.
    std::map<std::filesystem::path, std::vector<TPak>> paks_;
    uint64_t directoryBytes_ = 0;
};

// A lookup of its own, keeping nothing.
std::optional<std::vector<uint8_t>> LoadGameFile(const std::string& quakeDir, const std::string& gameDir,
                                                 const std::string& name);
