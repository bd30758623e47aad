// PAK archives through the game-file search. Whatever the bytes, nothing
// is read outside them. The sorted directory must find what a walk over
// the archive's entries finds (the first of a name, without regard to
// case), for names the archive holds and one it does not; and the search
// on disk, the archive as id1/pak0.pak, must give the same bytes.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "fuzzcheck.h"
#include "platform/intconv.h"
#include "view3d/render/gamefiles.h"

namespace fs = std::filesystem;

namespace {

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// The bytes a walk over the directory finds for name.
std::optional<std::vector<uint8_t>> Walk(std::span<const uint8_t> pak, const std::vector<TPakEntry>& entries,
                                         const std::string& name) {
    for (const TPakEntry& e : entries)
        if (SameName(e.Name, name)) return std::vector<uint8_t>(pak.begin() + e.Pos, pak.begin() + e.Pos + e.Len);
    return std::nullopt;
}

// A Quake directory of this process's own, removed at exit, in memory
// where the system has such a folder: a write to disk per input
// would be most of the run.
fs::path TempRoot() {
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

struct TQuakeDir {
    fs::path Path = TempRoot() / ("brv-fuzz-pak-" + std::to_string(getpid()));
    TQuakeDir() { fs::create_directories(Path / "id1"); }
    ~TQuakeDir() {
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
};

const fs::path& QuakeDir() {
    static const TQuakeDir dir;
    return dir.Path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> pak(data, size);
    uint32_t dirPos = 0, dirLen = 0;
    std::vector<TPakEntry> entries;
    const bool valid = ParsePakHeader(pak.first(std::min<size_t>(12, size)), size, dirPos, dirLen);
    if (valid) {
        FUZZ_CHECK(uint64_t(dirPos) + dirLen <= size && dirLen <= kMaxPakDirectory);
        entries = ParsePakDirectory(pak.subspan(dirPos, dirLen), size);
    }
    std::vector<std::string> names = {"maps/none.bsp"};
    for (size_t i = 0; i < entries.size() && i < 4; ++i) names.push_back(entries[i].Name);
    if (!entries.empty()) names.push_back(entries.back().Name);
    // Names the search reads as they are: no folder separators of another
    // form, no leading slash, no way up.
    const auto plain = [](const std::string& n) {
        return !n.empty() && n.find('\\') == std::string::npos && n[0] != '/' && n.find("..") == std::string::npos;
    };
    for (const std::string& name : names)
        if (plain(name)) FUZZ_CHECK(FindInPak(pak, name) == Walk(pak, entries, name));

    // On disk: the archive's first name (no loose file of it exists, so only
    // the archive can answer), its directory read once.
    const std::string& name = names.size() > 1 ? names[1] : names[0];
    if (!plain(name)) return 0;
    const fs::path file = QuakeDir() / "id1" / "pak0.pak";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        FUZZ_CHECK(bool(out));
    }
    TGameFiles files;
    FUZZ_CHECK(files.Load(QuakeDir().string(), "", name) == Walk(pak, entries, name));
    FUZZ_CHECK(files.Load(QuakeDir().string(), "", name) == Walk(pak, entries, name));
    FUZZ_CHECK(files.DirectoryBytesRead() == (valid ? dirLen : 0));
    return 0;
}
