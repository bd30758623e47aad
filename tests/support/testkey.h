#pragma once
// The tests build and change documents directly, as an edit action's own
// operations do: through the key every action holds.
#include "document/catalogue.h"
#include "document/history.h"

namespace testkey_detail {

struct TKeyAction : TEditAction {
    static TDocKey Make() { return Key(); }
    void Undo(TDemoDocument&) override {}
    void Redo(TDemoDocument&) override {}
    size_t Bytes() const override { return 0; }
};

}  // namespace testkey_detail

inline const TDocKey& TestKey() {
    static const TDocKey key = testkey_detail::TKeyAction::Make();
    return key;
}
