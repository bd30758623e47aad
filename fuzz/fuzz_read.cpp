// Whole demo files through the reader. Whatever the bytes, the load must end
// without a fault, and what it loaded must keep the document's rules: every
// block's size is the sum of its messages, every message holds exactly its
// bytes as they stand in the file, type byte first. A complete load, saved
// and loaded again, gives the same blocks and messages. The frames of a
// video of what loaded stay within their bound and show each block on its
// own time as the 3D View does.
#include <cstring>

#include "document/reader.h"
#include "document/writer.h"
#include "fuzzcheck.h"
#include "platform/errors.h"
#include "video/frames.h"

namespace {

struct TCounts {
    size_t Blocks = 0;  // blocks with messages (the writer leaves out empty ones)
    size_t Messages = 0;
};

// Expands every block: the messages it works out from the bytes must be the
// ones the reader cut, each at its place in the file.
TCounts CheckDocument(const TDemoDocument& doc, const uint8_t* file, size_t size) {
    FUZZ_CHECK(doc.SizesConsistent());
    TCounts c;
    for (const auto& row : doc.Blocks()) {
        FUZZ_CHECK(row.Block != nullptr);
        const TMessageBlock& b = *row.Block;
        int64_t sum = 0;
        for (size_t i = 0; i < b.MsgCount(); ++i) {
            const auto d = b.Data(i);
            FUZZ_CHECK(b.MsgLen(i) >= 1);
            FUZZ_CHECK(d.size() == size_t(b.MsgLen(i)));
            FUZZ_CHECK(d[0] == b.MsgType(i));
            FUZZ_CHECK(!b.Caption(i).empty());
            // the zeros that complete a block cut short by the end of the file
            // lie past the file's end
            const int32_t at = b.FileOffset(i);
            if (file && at >= 0 && size_t(at) + d.size() <= size)
                FUZZ_CHECK(std::memcmp(file + at, d.data(), d.size()) == 0);
            (void)b.Origin(i);
            sum += b.MsgLen(i);
        }
        FUZZ_CHECK(sum == b.BlockSize());
        if (b.MsgCount() > 0) ++c.Blocks;
        c.Messages += b.MsgCount();
    }
    return c;
}

// The frames of the whole document at 10 a second: at most one frame per
// tenth of a second between two timed blocks of a run (runs cut at gaps of
// kCutGap), plus one per run; each moves towards a block of the document
// and shows the block itself on its time.
void CheckFrames(const TDemoDocument& doc) {
    constexpr double kFps = 10;
    TFrameMaker maker(doc, {}, kFps);
    FUZZ_CHECK(maker.Count() <= doc.BlockCount() * size_t(kCutGap * kFps + 1));
    TVideoFrame f;
    size_t n = 0;
    while (maker.Next(f)) {
        ++n;
        FUZZ_CHECK(f.Block < doc.BlockCount());
        if (f.OnBlock) {
            const TBlockScene s = SceneOf(doc.Block(f.Block));
            for (int i = 0; i < 5; ++i) FUZZ_CHECK(std::memcmp(&f.Camera[i], &s.Camera[i], sizeof(float)) == 0);
        }
    }
    FUZZ_CHECK(n == maker.Count());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TNullHost host;
    TReadOptions options;
    options.Debug = size % 2 == 1;  // both caption forms, chosen by the input

    TDemoDocument doc;
    TReadResult r;
    try {
        r = ReadDemoBytes(doc, data, size, "fuzz.dem", host, options);
    } catch (const EDemoError&) {
        // a header line that is not a number: nothing loaded
        FUZZ_CHECK(doc.BlockCount() == 0);
        return 0;
    }
    FUZZ_CHECK(size_t(r.Blocks) == doc.BlockCount());
    FUZZ_CHECK(size_t(r.Msgs) == doc.MessageCount());
    FUZZ_CHECK(doc.BlockCount() <= size_t(kMaxBlocks));
    FUZZ_CHECK(!doc.Modified());
    const TCounts first = CheckDocument(doc, data, size);
    CheckFrames(doc);
    if (r.Outcome != TReadOutcome::Complete) return 0;

    // Unchanged lists: every serverinfo is written as stored.
    const std::vector<uint8_t> image = WriteDemoBytes(doc, host);
    TDemoDocument again;
    TReadResult r2 = ReadDemoBytes(again, image.data(), image.size(), "again.dem", host, options);
    const TCounts second = CheckDocument(again, image.data(), image.size());
    FUZZ_CHECK(r2.Outcome == TReadOutcome::Complete);
    FUZZ_CHECK(second.Blocks == first.Blocks);
    FUZZ_CHECK(second.Messages == first.Messages);
    return 0;
}
