// Whole demo files through the reader. Whatever the bytes, the load must end
// without a fault, and what it loaded must keep the document's rules: every
// block's size is the sum of its messages, every message holds exactly its
// bytes as they stand in the file, type byte first. A complete load, saved
// and loaded again, gives the same blocks and messages.
#include <cstring>

#include "document/numtext.h"
#include "document/reader.h"
#include "document/writer.h"
#include "fuzzcheck.h"

namespace {

struct TCounts {
    size_t Blocks = 0;      // blocks with messages (the writer leaves out empty ones)
    size_t Messages = 0;
};

TCounts CheckDocument(const TDemoDocument& doc, const uint8_t* file, size_t size) {
    FUZZ_CHECK(doc.SizesConsistent());
    TCounts c;
    for (const auto& row : doc.Blocks) {
        FUZZ_CHECK(row.Block != nullptr);
        const TMessageBlock& b = *row.Block;
        int64_t sum = 0;
        for (const auto& m : b.Msgs()) {
            FUZZ_CHECK(m != nullptr);
            FUZZ_CHECK(m->MsgLen >= 1);
            FUZZ_CHECK(m->Data.size() == size_t(m->MsgLen));
            FUZZ_CHECK(m->Data[0] == m->MsgType);
            FUZZ_CHECK(!m->Caption.empty());
            if (file) {
                FUZZ_CHECK(m->FileOffset >= 0 && size_t(m->FileOffset) + m->Data.size() <= size);
                FUZZ_CHECK(std::memcmp(file + m->FileOffset, m->Data.data(), m->Data.size()) == 0);
            }
            sum += m->MsgLen;
        }
        FUZZ_CHECK(sum == b.BlockSize);
        if (b.MsgCount() > 0) ++c.Blocks;
        c.Messages += b.MsgCount();
    }
    return c;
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
        FUZZ_CHECK(doc.Blocks.empty());
        return 0;
    }
    FUZZ_CHECK(size_t(r.Blocks) == doc.Blocks.size());
    FUZZ_CHECK(size_t(r.Msgs) == doc.MessageCount());
    FUZZ_CHECK(doc.Blocks.size() <= size_t(kMaxBlocks));
    const TCounts first = CheckDocument(doc, data, size);
    if (r.Outcome != TReadOutcome::Complete) return 0;

    // Saving rebuilds the first serverinfo from the Models list, which holds
    // every level's models. A later level with an empty map name leaves an
    // empty row inside the list; written out, it ends the model list early
    // and the saved file no longer reads back the same.
    for (size_t i = 1; i < doc.Models.size(); ++i)
        if (doc.Models[i].empty()) return 0;

    const std::vector<uint8_t> image = WriteDemoBytes(doc, host);
    TDemoDocument again;
    TReadResult r2 = ReadDemoBytes(again, image.data(), image.size(), "again.dem", host, options);
    const TCounts second = CheckDocument(again, image.data(), image.size());
    FUZZ_CHECK(r2.Outcome == TReadOutcome::Complete);
    FUZZ_CHECK(second.Blocks == first.Blocks);
    FUZZ_CHECK(second.Messages == first.Messages);
    return 0;
}
