// The text form both ways. Input byte 0 chooses: bit 0 set, the rest is a
// demo file, whose text (and JSON lines) must build back into exactly its
// bytes when it was read through; bit 0 clear, the rest is text for build,
// which either reports an error or writes a demo whose own text builds back
// into it. Neither direction may read out of bounds or hang.
#include <sstream>
#include <string>

#include "document/demofile.h"
#include "fuzzcheck.h"
#include "tools/textform.h"

namespace {

std::string Text(const std::string& demo, TTextForm form, bool& whole) {
    auto src = TDemoSource::Memory(reinterpret_cast<const uint8_t*>(demo.data()), demo.size());
    std::string text;
    const TSourceResult r = WriteDemoSource(*src, form, [&](std::string_view s) { text.append(s); });
    whole = r.Note.empty();
    return text;
}

std::string Build(const std::string& text) {
    std::istringstream in(text);
    TDemoMemorySink out;
    BuildDemo(in, "f", out);
    return std::string(out.Bytes.begin(), out.Bytes.end());
}

// The demo's text in both forms builds back into it (a file that ends
// inside its header line gets the line feed).
void RoundTrip(const std::string& demo) {
    if (demo.find('\n') == std::string::npos) return;
    for (TTextForm form : {TTextForm::Text, TTextForm::Json}) {
        bool whole = false;
        std::string text;
        try {
            text = Text(demo, form, whole);
        } catch (const EDemoError&) {
            return;  // a header line that is no number
        }
        if (!whole) continue;
        FUZZ_CHECK(Build(text) == demo);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        RoundTrip(rest);
        return 0;
    }
    std::string demo;
    try {
        demo = Build(rest);
    } catch (const EBuildError&) {
        return 0;
    }
    RoundTrip(demo);
    return 0;
}
