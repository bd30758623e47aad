#pragma once
// The tests build and change documents directly, as an edit action's own
// operations do: through a key of their own.
#include "document/catalogue.h"
#include "document/history.h"

struct TTestAccess {
    static TDocKey Make() { return TDocKey(); }
};

inline const TDocKey& TestKey() {
    static const TDocKey key = TTestAccess::Make();
    return key;
}
