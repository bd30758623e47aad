#pragma once
// The tests build and change documents directly, as the reader does with the
// document it builds: through the key a load context holds.
#include "document/catalogue.h"

inline const TDocKey& TestKey() {
    static TDemoDocument scratch;
    static TLoadLog log;
    static const TLoadContext ctx(scratch, log);
    return ctx.Key;
}
