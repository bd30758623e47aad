// Whole demo files through check. Whatever the bytes, the check must end
// without a fault, and what it says must hold together: at most one error
// (the one that stops the play), every problem in a block of the file, in
// file order, and the stop block within the file.
#include "fuzzcheck.h"
#include "platform/errors.h"
#include "tools/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto src = TDemoSource::Memory(data, size);
    TCheckResult r;
    try {
        r = CheckDemo(*src);
    } catch (const EDemoError&) {
        return 0;  // a header line that is no number
    }
    size_t errors = 0;
    uint64_t last = 0;
    for (const TCheckProblem& p : r.Problems) {
        if (p.Severity == TCheckSeverity::Error) ++errors;
        FUZZ_CHECK(p.Block >= last);
        FUZZ_CHECK(r.Blocks == 0 || p.Block < r.Blocks);
        FUZZ_CHECK(p.Offset <= size);
        FUZZ_CHECK(!p.Text.empty());
        last = p.Block;
    }
    FUZZ_CHECK(errors <= 1);
    FUZZ_CHECK(r.PlaysToEnd == (errors == 0));
    FUZZ_CHECK(r.StopBlock <= r.Blocks);
    if (!r.PlaysToEnd && r.Blocks > 0) FUZZ_CHECK(r.StopBlock < r.Blocks);
    (void)CheckVerdict(r);
    return 0;
}
