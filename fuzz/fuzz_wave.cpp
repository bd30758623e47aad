// Sounds through the wave reader. Whatever the bytes, it ends without a
// fault; a sound it accepts has a format the player knows and samples of
// whole frames inside the bytes given.
#include "fuzzcheck.h"
#include "view3d/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TWave w;
    if (!ParseWave({data, size}, w)) return 0;
    FUZZ_CHECK(w.Channels == 1 || w.Channels == 2);
    FUZZ_CHECK(w.Bits == 8 || w.Bits == 16);
    FUZZ_CHECK(w.Rate >= 1000 && w.Rate <= 192000);
    FUZZ_CHECK(!w.Samples.empty());
    FUZZ_CHECK(w.Samples.size() % (size_t(w.Channels) * size_t(w.Bits / 8)) == 0);
    FUZZ_CHECK(w.Samples.data() >= data && w.Samples.data() + w.Samples.size() <= data + size);
    return 0;
}
