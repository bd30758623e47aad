/*
 * Finds a game file by name in PAK archives and on disk and returns its bytes. TGameFiles::Load
 * cleans the name, then asks FromPak for each archive of a directory and ReadLoose for the plain
 * file, and the first hit ends the search. The list of archives and their parsed directories stay
 * in paks_, which Load uses only under mutex_. FindInPak does the same parsing and lookup on an
 * archive already in memory. A failure of any kind comes back as an empty optional.
 */
#include "view3d/render/gamefiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "document/bytereader.h"
#include "platform/intconv.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kPakNameSize = 56;

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Gives the form in which PAK entries are looked up: "\maps\e1m1.bsp" becomes "maps/e1m1.bsp".
// Case is left for Folded and SameName to deal with.
std::string Normal(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    while (!name.empty() && name.front() == '/') name.erase(name.begin());
    return name;
}

// dir/part, or the entry of dir whose name matches part without regard to
// case; empty when there is none.
fs::path Child(const fs::path& dir, const std::string& part) {
    std::error_code ec;
    fs::path exact = dir / part;
    if (fs::exists(exact, ec)) return exact;
    // Reached only when the exact spelling is absent. A directory that cannot be read sets ec,
    // which ends the loop and gives the empty path.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (SameName(it->path().filename().string(), part)) return it->path();
    return {};
}

// The file at dir/relative ("maps/x.bsp"), each part matched without regard
// to case.
fs::path Resolve(const fs::path& dir, const std::string& relative) {
    fs::path at = dir;
    size_t start = 0;
    // For "maps/x.bsp" the parts are "maps" (start 0) and "x.bsp" (start 5). Empty parts from
    // doubled or trailing slashes are skipped, so an empty relative gives dir itself.
    while (start <= relative.size()) {
        const size_t slash = relative.find('/', start);
        const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) {
            at = Child(at, part);
            if (at.empty()) return {};
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return at;
}

// A read that comes up short sets the stream's fail bit, so true means that all len bytes arrived.
bool ReadAt(std::ifstream& in, uint64_t pos, size_t len, std::vector<uint8_t>& out) {
    out.resize(len);
    in.seekg(std::streamoff(pos));
    if (len) in.read(reinterpret_cast<char*>(out.data()), std::streamsize(len));
    return bool(in);
}

std::optional<std::vector<uint8_t>> ReadLoose(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const uint64_t size = fs::file_size(path, ec);
    // The limit is checked before ReadAt sizes its buffer, so an oversized file costs no memory.
    if (ec || size > kMaxGameFile) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    if (!in || !ReadAt(in, 0, size_t(size), bytes)) return std::nullopt;
    return bytes;
}

std::string Folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

}  // namespace

bool ParsePakHeader(std::span<const uint8_t> header, uint64_t fileSize, uint32_t& dirPos, uint32_t& dirLen) {
    ByteReader r(header.data(), header.size());
    r.skip(4);
    dirPos = r.u32();
    dirLen = r.u32();
    if (!r.ok() || std::memcmp(header.data(), "PACK", 4) != 0) return false;
    // dirPos is checked first so that fileSize - dirPos cannot wrap. In a file of 1000 bytes,
    // dirPos 872 leaves 128, just enough for two entries of 64.
    return dirPos <= fileSize && dirLen <= fileSize - dirPos && dirLen % kPakEntrySize == 0 &&
           dirLen <= kMaxPakDirectory;
}

std::vector<TPakEntry> ParsePakDirectory(std::span<const uint8_t> dir, uint64_t fileSize) {
    std::vector<TPakEntry> out;
    out.reserve(dir.size() / kPakEntrySize);
    ByteReader r(dir.data(), dir.size());
    while (r.remaining() >= kPakEntrySize) {
        const char* name = reinterpret_cast<const char*>(r.data() + r.pos());
        r.skip(kPakNameSize);
        TPakEntry e;
        // A name may fill all 56 bytes with no terminating zero, so the length is bounded by the
        // field.
        e.Name.assign(name, strnlen(name, kPakNameSize));
        e.Pos = r.u32();
        e.Len = r.u32();
        if (e.Pos <= fileSize && e.Len <= fileSize - e.Pos) out.push_back(std::move(e));
    }
    return out;
}

// Names are folded before sorting because Find folds its key and searches by the same byte order.
TPakDirectory::TPakDirectory(std::vector<TPakEntry> entries) : entries_(std::move(entries)) {
    for (TPakEntry& e : entries_) e.Name = Folded(e.Name);
    // stable: of equal names the first in the archive stays first
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const TPakEntry& a, const TPakEntry& b) { return a.Name < b.Name; });
}

const TPakEntry* TPakDirectory::Find(std::string_view name) const {
    const std::string key = Folded(name);
    // lower_bound stops at the first of equal names, which the stable sort kept in archive order.
    // When the name is absent it stops at the next greater one or the end, hence the comparison
    // afterwards.
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const TPakEntry& e, const std::string& k) { return e.Name < k; });
    return it != entries_.end() && it->Name == key ? &*it : nullptr;
}

std::optional<std::vector<uint8_t>> FindInPak(std::span<const uint8_t> pak, const std::string& name) {
    uint32_t dirPos = 0, dirLen = 0;
    if (!ParsePakHeader(pak.first(std::min<size_t>(12, pak.size())), pak.size(), dirPos, dirLen)) return std::nullopt;
    const TPakDirectory dir(ParsePakDirectory(pak.subspan(dirPos, dirLen), pak.size()));
    // ParsePakDirectory has dropped entries reaching past the end of pak, so both iterators stay
    // within it.
    if (const TPakEntry* e = dir.Find(Normal(name)))
        return std::vector<uint8_t>(pak.begin() + e->Pos, pak.begin() + e->Pos + e->Len);
    return std::nullopt;
}

// Expects a name already through Normal, and mutex_ held by the caller, since it may replace
// pak.Dir and add to directoryBytes_.
std::optional<std::vector<uint8_t>> TGameFiles::FromPak(TPak& pak, const std::string& name) {
    std::error_code ec;
    const uint64_t size = fs::file_size(pak.Path, ec);
    if (ec) return std::nullopt;
    const fs::file_time_type time = fs::last_write_time(pak.Path, ec);
    if (ec) return std::nullopt;
    std::ifstream in(pak.Path, std::ios::binary);
    if (!in) return std::nullopt;
    if (!pak.Read || size != pak.Size || time != pak.Time) {
        // Recorded before parsing, so an archive that fails to parse keeps an empty Dir and is not
        // parsed again until its size or time changes.
        pak.Read = true;
        pak.Size = size;
        pak.Time = time;
        pak.Dir = {};
        std::vector<uint8_t> head, dir;
        uint32_t dirPos = 0, dirLen = 0;
        if (size < 12 || !ReadAt(in, 0, 12, head) || !ParsePakHeader(head, size, dirPos, dirLen)) return std::nullopt;
        if (!ReadAt(in, dirPos, dirLen, dir)) return std::nullopt;
        directoryBytes_ += dirLen;
        pak.Dir = TPakDirectory(ParsePakDirectory(dir, size));
    }
    const TPakEntry* e = pak.Dir.Find(name);
    if (!e || e->Len > kMaxGameFile) return std::nullopt;
    std::vector<uint8_t> bytes;
    if (!ReadAt(in, e->Pos, e->Len, bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::vector<uint8_t>> TGameFiles::Load(const std::string& quakeDir, const std::string& gameDir,
                                                     const std::string& name) {
    const std::string rel = Normal(name);
    // Refuses ".." anywhere in the name, not only as a whole part, so "a..b.wav" is not found
    // either.
    if (quakeDir.empty() || rel.empty() || rel.find("..") != std::string::npos) return std::nullopt;
    std::vector<std::string> dirs;
    // id1 is always searched last; naming it as the game directory in any case does not search it
    // twice.
    if (!gameDir.empty() && !SameName(gameDir, "id1")) dirs.push_back(Normal(gameDir));
    dirs.push_back("id1");
    // Held through the disk reads too, so concurrent lookups on one object run one after another.
    const std::lock_guard lock(mutex_);
    for (const std::string& d : dirs) {
        const fs::path dir = Resolve(fs::path(quakeDir), d);
        if (dir.empty()) continue;
        auto [at, fresh] = paks_.try_emplace(dir);
        if (fresh) {
            // Numbering stops at the first gap: with pak0, pak1 and pak3 present, only the first
            // two are used. The list is built once for each directory, then reversed so that pak1
            // is asked before pak0.
            for (int i = 0;; ++i) {
                TPak pak;
                pak.Path = Child(dir, "pak" + std::to_string(i) + ".pak");
                if (pak.Path.empty()) break;
                at->second.push_back(std::move(pak));
            }
            std::reverse(at->second.begin(), at->second.end());
        }
        for (TPak& pak : at->second)
            if (auto bytes = FromPak(pak, rel)) return bytes;
        const fs::path loose = Resolve(dir, rel);
        if (!loose.empty())
            if (auto bytes = ReadLoose(loose)) return bytes;
    }
    return std::nullopt;
}

// Takes the lock because a Load in another thread may be adding to the count; it waits for that
// Load to finish.
uint64_t TGameFiles::DirectoryBytesRead() const {
    const std::lock_guard lock(mutex_);
    return directoryBytes_;
}

std::optional<std::vector<uint8_t>> LoadGameFile(const std::string& quakeDir, const std::string& gameDir,
                                                 const std::string& name) {
    return TGameFiles().Load(quakeDir, gameDir, name);
}
