// make_large_demo SOURCE.dem OUT.dem [BLOCKS]
//
// Writes a large demo made of a real one: SOURCE's header line and its first
// three blocks (the sign-on), then SOURCE's later blocks over and over, in
// order, until OUT holds BLOCKS blocks (default 32500). The source is read
// and checked from end to end before OUT is created; OUT is then written one
// block at a time, never whole in memory. On failure the exit status is 1
// (2 for a bad command line) and no partial OUT is left behind.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr size_t kSignonBlocks = 3;
constexpr long kDefaultBlocks = 32500;
constexpr long kMaxOutBlocks = 10'000'000;
constexpr size_t kBlockHeader = 16;  // int32 length, three float32 view angles
constexpr size_t kMaxHeaderLine = 32;

struct TFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& what) { throw TFailure(what); }

std::string SysError() { return std::strerror(errno); }

// A FILE* that closes itself; Close reports a failed final flush.
class TFile {
public:
    TFile(const std::string& path, const char* mode) : path_(path), f_(std::fopen(path.c_str(), mode)) {
        if (!f_) Fail("cannot open " + path + ": " + SysError());
    }
    ~TFile() {
        if (f_) std::fclose(f_);
    }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    FILE* get() const { return f_; }
    void Close() {
        FILE* f = f_;
        f_ = nullptr;
        if (std::fclose(f) != 0) Fail("cannot write " + path_ + ": " + SysError());
    }

private:
    std::string path_;
    FILE* f_;
};

std::vector<uint8_t> ReadSource(const std::string& path) {
    TFile in(path, "rb");
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    if (std::ferror(in.get())) Fail("cannot read " + path + ": " + SysError());
    return bytes;
}

// One block of the source: where it starts and its size, header included.
struct TSpan {
    size_t Offset = 0;
    size_t Size = 0;
};

// The demo's parts: the header line (line feed included), then every block.
struct TLayout {
    TSpan Header;
    std::vector<TSpan> Blocks;
};

bool IsNumberLine(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n && p[i] == ' ') ++i;
    while (n > i && (p[n - 1] == ' ' || p[n - 1] == '\r')) --n;
    if (i < n && (p[i] == '-' || p[i] == '+')) ++i;
    if (i == n) return false;
    for (; i < n; ++i)
        if (!std::isdigit(p[i])) return false;
    return true;
}

TLayout Parse(const std::vector<uint8_t>& src, const std::string& name) {
    const void* lf = std::memchr(src.data(), '\n', src.size() < kMaxHeaderLine ? src.size() : kMaxHeaderLine);
    if (!lf) Fail(name + ": no header line (no line feed within the first " + std::to_string(kMaxHeaderLine) + " bytes)");
    TLayout layout;
    layout.Header.Size = size_t(static_cast<const uint8_t*>(lf) - src.data()) + 1;
    if (!IsNumberLine(src.data(), layout.Header.Size - 1)) Fail(name + ": the header line is not a number");
    for (size_t pos = layout.Header.Size; pos < src.size();) {
        const std::string where = name + ": block " + std::to_string(layout.Blocks.size()) + " at byte " +
                                  std::to_string(pos);
        if (src.size() - pos < kBlockHeader) Fail(where + ": its header is cut short");
        const uint8_t* p = src.data() + pos;
        const int32_t len = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        if (len < 0) Fail(where + ": negative length " + std::to_string(len));
        if (size_t(len) > src.size() - pos - kBlockHeader)
            Fail(where + ": length " + std::to_string(len) + " runs past the end of the file");
        layout.Blocks.push_back({pos, kBlockHeader + size_t(len)});
        pos += kBlockHeader + size_t(len);
    }
    return layout;
}

void Write(TFile& out, const std::string& path, const std::vector<uint8_t>& src, TSpan span) {
    if (std::fwrite(src.data() + span.Offset, 1, span.Size, out.get()) != span.Size)
        Fail("cannot write " + path + ": " + SysError());
}

void MakeLargeDemo(const std::string& source, const std::string& target, long blocks) {
    const std::vector<uint8_t> src = ReadSource(source);
    const TLayout layout = Parse(src, source);
    const size_t have = layout.Blocks.size();
    if (size_t(blocks) > have && have <= kSignonBlocks)
        Fail(source + " holds " + std::to_string(have) + " blocks; at least " + std::to_string(kSignonBlocks + 1) +
             " are needed to repeat the ones after the sign-on");

    TFile out(target, "wb");
    try {
        Write(out, target, src, layout.Header);
        for (size_t i = 0, next = 0; i < size_t(blocks); ++i) {
            Write(out, target, src, layout.Blocks[next]);
            if (++next == have) next = kSignonBlocks;
        }
        out.Close();
    } catch (const TFailure&) {
        std::remove(target.c_str());
        throw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr,
                     "usage: make_large_demo SOURCE.dem OUT.dem [BLOCKS]\n"
                     "  the header line and first %zu blocks of SOURCE, then its later blocks\n"
                     "  over and over until OUT holds BLOCKS blocks (default %ld)\n",
                     kSignonBlocks, kDefaultBlocks);
        return 2;
    }
    long blocks = kDefaultBlocks;
    if (argc == 4) {
        char* end = nullptr;
        errno = 0;
        blocks = std::strtol(argv[3], &end, 10);
        if (errno != 0 || end == argv[3] || *end != '\0' || blocks < 1 || blocks > kMaxOutBlocks) {
            std::fprintf(stderr, "make_large_demo: BLOCKS must be a number from 1 to %ld\n", kMaxOutBlocks);
            return 2;
        }
    }
    try {
        MakeLargeDemo(argv[1], argv[2], blocks);
    } catch (const TFailure& e) {
        std::fprintf(stderr, "make_large_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
