// Whole demo files through the file tools: Split, Splice and Compress on
// disk (in a folder of this process's own), Compress and Cut into memory,
// and the block framing read from a stream against the same bytes in
// memory. Whatever the bytes, no tool may fault, and
//   - a stream and a memory source frame the same blocks;
//   - every output is framed whole: no block header or block cut short, no
//     block that the input does not hold, in the input's order;
//   - a run that met no damage says nothing of damage, and one that did
//     keeps an existing output unless it was to be kept.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/demofile.h"
#include "fuzzcheck.h"
#include "platform/errors.h"
#include "platform/fileio.h"
#include "platform/host.h"
#include "tools/clip.h"
#include "tools/filetools.h"

namespace fs = std::filesystem;

namespace {

struct TBlock {
    TRawBlock Raw;
    std::vector<uint8_t> Bytes;  // header and data as stored
};

// Every block of src after its header line; false when the line is no number.
bool Blocks(TDemoSource& src, std::vector<TBlock>& out) {
    try {
        src.ReadHeader();
    } catch (const std::exception&) {
        return false;
    }
    for (TRawBlock b; src.Next(b);) {
        TBlock k;
        k.Bytes.assign(b.Head.begin(), b.Head.begin() + std::ptrdiff_t(b.HeadPresent));
        if (b.Present && b.Data) k.Bytes.insert(k.Bytes.end(), b.Data, b.Data + std::min(b.Present, b.Size));
        k.Raw = b;
        out.push_back(std::move(k));
    }
    return true;
}

bool Whole(const TRawBlock& b) { return BlockDamageText(b).empty(); }

// An output: a header line, then whole blocks, each one of the input's
// (compared as stored), in the input's order.
// mayDiffer blocks may be other than the input's: Splice drops the
// disconnect at the end of every input but the last, and puts a reconnect
// block before an input that starts another level.
void CheckOutput(const uint8_t* data, size_t size, const std::vector<TBlock>& in, bool ordered = true,
                 size_t mayDiffer = 0) {
    if (size == 0) return;
    auto src = TDemoSource::Memory(data, size);
    std::vector<TBlock> out;
    FUZZ_CHECK(Blocks(*src, out));
    size_t from = 0;
    for (const TBlock& b : out) {
        FUZZ_CHECK(Whole(b.Raw));
        size_t k = ordered ? from : 0;
        while (k < in.size() && in[k].Bytes != b.Bytes) ++k;
        if (k == in.size() && mayDiffer > 0) {
            --mayDiffer;
            continue;
        }
        FUZZ_CHECK(k < in.size());
        if (ordered) from = k + 1;
    }
}

void CheckFile(const std::string& path, const std::vector<TBlock>& in, bool ordered = true, size_t mayDiffer = 0) {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    CheckOutput(bytes.data(), bytes.size(), in, ordered, mayDiffer);
}

// This process's folder, removed when the run ends.
const fs::path& Dir() {
    static const struct TDir {
        fs::path Path = fs::temp_directory_path() / ("brv_fuzz_tools_" + std::to_string(getpid()));
        TDir() { fs::create_directories(Path); }
        ~TDir() {
            std::error_code ec;
            fs::remove_all(Path, ec);
        }
    } dir;
    return dir.Path;
}

// Writes a file plainly: the setting up of a run, not what is tested.
void Put(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f);
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
    FUZZ_CHECK(std::fclose(f) == 0);
}

}  // namespace

// Says Yes: Split starts a series at every level change it can.
class TYesHost : public TNullHost {
public:
    bool AskYesNo(const std::string&) override { return true; }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TNullHost host;
    // The framing: from memory, and from a stream of the same bytes.
    std::vector<TBlock> in;
    auto mem = TDemoSource::Memory(data, size);
    const bool demo = size > 0 && Blocks(*mem, in);
    if (size > 0) {
        std::vector<uint8_t> copy(data, data + size);
        std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
        FUZZ_CHECK(f);
        auto stream = TDemoSource::Stream(f, true);
        std::vector<TBlock> streamed;
        FUZZ_CHECK(Blocks(*stream, streamed) == demo);
        FUZZ_CHECK(streamed.size() == in.size());
        for (size_t k = 0; k < in.size(); ++k) {
            const TRawBlock &a = in[k].Raw, &b = streamed[k].Raw;
            FUZZ_CHECK(a.HeadPresent == b.HeadPresent && a.Length == b.Length && a.TooLong == b.TooLong);
            if (!a.TooLong) FUZZ_CHECK(in[k].Bytes == streamed[k].Bytes && a.Present == b.Present);
        }
        FUZZ_CHECK(stream->Size() == mem->Size());
    }
    bool damaged = false;
    size_t firstDamage = in.size();
    for (size_t k = 0; k < in.size() && !damaged; ++k)
        if (!Whole(in[k].Raw)) damaged = true, firstDamage = k;
    // Splice drops a last whole header with no data after it, as the end of
    // the file.
    const bool spliceDamaged = damaged && !(firstDamage + 1 == in.size() && !in[firstDamage].Raw.ShortHead() &&
                                            in[firstDamage].Raw.Present == 0);

    // Compress and Cut into memory.
    try {
        auto src = TDemoSource::Memory(data, size);
        TDemoMemorySink out;
        TCompressOptions o;
        o.Before = int(size % 3);
        o.After = int(size % 2);
        const TToolResult r = CompressDemo(*src, out, o, host, "in.dem");
        FUZZ_CHECK(r.Damaged == (demo && damaged));
        CheckOutput(out.Bytes.data(), out.Bytes.size(), in);
    } catch (const EConvertError&) {
        FUZZ_CHECK(!demo);
    } catch (const EDemoError&) {}
    for (const TClipOptions& o : {TClipOptions{0, 1e9, 0}, TClipOptions{0.5, 2, 2}}) {
        try {
            auto src = TDemoSource::Memory(data, size);
            TDemoMemorySink out;
            const TClipResult r = CutDemo(*src, out, o, host);
            if (!damaged) FUZZ_CHECK(r.Note.empty());
            // the opening comes before the clip, but is the level's own
            CheckOutput(out.Bytes.data(), out.Bytes.size(), in, false);
        } catch (const EConvertError&) {
            FUZZ_CHECK(!demo);
        } catch (const EDemoError&) {}
    }

    // Split, Splice and Compress on disk, over an output that exists.
    const fs::path& dir = Dir();
    const std::string inPath = (dir / "in.dem").string(), out = (dir / "out.dem").string();
    const std::vector<uint8_t> old = {'-', '1', '\n'};
    Put(inPath, data, size);
    for (TPartial partial : {TPartial::Discard, TPartial::Keep}) {
        try {
            Put(out, old.data(), old.size());
            const TToolResult r = SpliceDemos(out, {inPath, inPath}, host, partial);
            FUZZ_CHECK(r.Damaged == spliceDamaged);
            if (r.Damaged && partial == TPartial::Discard) FUZZ_CHECK(ReadWholeFile(out) == old);
            else CheckFile(out, in, false, 2);
        } catch (const EConvertError&) {
            FUZZ_CHECK(!demo);
        } catch (const EDemoError&) {}
        try {
            Put(out, old.data(), old.size());
            const TToolResult r = CompressDemo(inPath, out, {}, host, partial);
            if (r.Damaged && partial == TPartial::Discard) FUZZ_CHECK(ReadWholeFile(out) == old);
            else CheckFile(out, in);
        } catch (const EConvertError&) {
            FUZZ_CHECK(!demo);
        } catch (const EDemoError&) {}
    }
    try {
        TSplitOptions o;
        o.SplitSize = [size] { return kSplitSizeMin + int(size % 97); };
        int level = 0;
        o.PickLevelName = [&] { return level < 3 ? (dir / ("lvl" + std::to_string(++level) + ".dem")).string() : ""; };
        TYesHost yes;
        const TToolResult r = SplitDemo(inPath, o, yes);
        for (const std::string& f : r.Files) CheckFile(f, in, false);
    } catch (const EConvertError&) {
        FUZZ_CHECK(!demo);
    } catch (const EDemoError&) {}
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    return 0;
}
