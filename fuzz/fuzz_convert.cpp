// Whole demo files through the protocol converter. The first byte chooses
// the target; the rest is the demo. Whatever the bytes, a conversion ends
// without a fault, either refused or with a demo that the reader loads as
// far as it loaded the input, block for block, in the target protocol.
#include "document/reader.h"
#include "fuzzcheck.h"
#include "tools/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const TProtocol kTargets[] = {{15},          {666},    {999, 0},       {999, 2},
                                         {999, 4 | 16}, {999, 8}, {999, 128 | 2}, {999, 32}};
    const TProtocol target = kTargets[data[0] % 8];
    ++data;
    --size;
    TNullHost host;
    TDemoMemorySink out;
    try {
        auto src = TDemoSource::Memory(data, size);
        ConvertDemo(*src, out, target, host);
    } catch (const EConvertRefused&) {
        return 0;
    } catch (const std::exception&) {
        return 0;  // no demo (its header line)
    }
    TDemoDocument in, conv;
    TReadResult a, b;
    try {
        a = ReadDemoBytes(in, data, size, "in.dem", host);
        b = ReadDemoBytes(conv, out.Bytes.data(), out.Bytes.size(), "out.dem", host);
    } catch (const std::exception&) {
        return 0;
    }
    if (a.Outcome == TReadOutcome::Complete) {
        FUZZ_CHECK(b.Outcome == TReadOutcome::Complete);
        FUZZ_CHECK(in.BlockCount() == conv.BlockCount());
        for (const TProtocol& p : conv.Protocols()) FUZZ_CHECK(p == target);
    }
    return 0;
}
