// make_large_demo SOURCE.dem OUT.dem [BLOCKS]
//
// Writes a large demo made of a real one: SOURCE's header line and its first
// three blocks (the sign-on), then SOURCE's later blocks over and over, in
// order, until OUT holds BLOCKS blocks (default 32500). The source is checked
// from end to end before anything is written; OUT is written one block at a
// time and replaces an existing file only when it is complete. On failure
// the exit status is 1 (2 for a bad command line).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/demofile.h"
#include "document/numtext.h"
#include "platform/errors.h"

namespace {

constexpr size_t kSignonBlocks = 3;
constexpr int32_t kDefaultBlocks = 32500;
constexpr int32_t kMaxOutBlocks = 10'000'000;

void MakeLargeDemo(const std::string& source, const std::string& target, int32_t blocks) {
    const std::vector<uint8_t> bytes = ReadWholeFile(source);
    auto src = TDemoSource::Memory(bytes.data(), bytes.size());
    const int32_t cdTrack = src->ReadHeader();
    std::vector<TRawBlock> parts;
    for (TRawBlock b; src->Next(b);) {
        const std::string where = source + ": block " + std::to_string(parts.size());
        if (b.Length < 0) throw EDemoError(where + ": negative length " + std::to_string(b.Length));
        if (b.Present < size_t(b.Length)) throw EDemoError(where + ": runs past the end of the file");
        parts.push_back(std::move(b));
    }
    if (size_t(blocks) > parts.size() && parts.size() <= kSignonBlocks)
        throw EDemoError(source + " holds " + std::to_string(parts.size()) + " blocks; at least " +
                         std::to_string(kSignonBlocks + 1) + " are needed to repeat the ones after the sign-on");

    TDemoFileSink out(target);
    out.Header(std::to_string(cdTrack));
    for (size_t i = 0, next = 0; i < size_t(blocks); ++i) {
        const TRawBlock& b = parts[next];
        out.BlockHeader(b.Length, b.Angles);
        out.Write(b.Data, size_t(b.Length));
        if (++next == parts.size()) next = kSignonBlocks;
    }
    out.Commit();
}

}  // namespace

int main(int argc, char** argv) {
    int32_t blocks = kDefaultBlocks;
    if (argc < 3 || argc > 4 ||
        (argc == 4 && (!TryStrToInt(argv[3], blocks) || blocks < 1 || blocks > kMaxOutBlocks))) {
        std::fprintf(stderr,
                     "usage: make_large_demo SOURCE.dem OUT.dem [BLOCKS]\n"
                     "  the header line and first %zu blocks of SOURCE, then its later blocks\n"
                     "  over and over until OUT holds BLOCKS blocks (1 to %d, default %d)\n",
                     kSignonBlocks, kMaxOutBlocks, kDefaultBlocks);
        return 2;
    }
    try {
        MakeLargeDemo(argv[1], argv[2], blocks);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_large_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
