// The settings file: open, write, reopen. The input is the file's text.
// Read and written back unchanged, it comes back byte for byte; with values
// set (old ones given new texts, new names, a new section, names and texts
// holding quotes, backslashes and line breaks), every value reads back as
// set, every other value as it was, and the store's own open, write and
// reopen through a real file agrees.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzzcheck.h"
#include "platform/intconv.h"
#include "platform/settings.h"
#include "platform/settingsfile.h"

namespace {

std::string Fold(std::string s) {
    for (char& c : s) c = AsciiLower(c);
    return s;
}

struct TWrite {
    std::string Subkey, Name, Text;
};

// The store's file, removed again after each input (the fuzzer may end
// without running exit handlers). In memory where there is such a folder:
// a rename on a disk waits for it, and the fuzzer makes one per input.
const std::string& StorePath() {
    static const std::string path = [] {
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
        return (base / ("brv_fuzz_settings_" + std::to_string(getpid()) + ".reg")).string();
    }();
    return path;
}

struct TRemoved {
    ~TRemoved() {
        std::error_code ec;
        std::filesystem::remove(StorePath(), ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TSettingsFile file(text);
    FUZZ_CHECK(file.Text() == text);
    const std::vector<TSettingsFile::TValue> before = file.Values();

    // What to write, made from the input itself.
    std::vector<TWrite> writes;
    const std::string piece = text.substr(0, 6);
    for (size_t i = 0; i < before.size() && writes.size() < 6; i += 1 + before.size() / 6)
        writes.push_back({before[i].Subkey, before[i].Name, before[i].Text.substr(0, 3) + "\"\\\n\r" + piece});
    writes.push_back({before.empty() ? "Config" : before.front().Subkey, piece + "\"", "new\\"});
    writes.push_back({"Fuzz" + piece, "N", std::string("\0\x1b;[x]\"", 7)});
    writes.push_back({piece, "Top", "5"});

    std::map<std::pair<std::string, std::string>, std::string> expected;
    for (const TSettingsFile::TValue& v : before) expected[std::make_pair(Fold(v.Subkey), Fold(v.Name))] = v.Text;
    std::vector<TWrite> taken;
    for (const TWrite& w : writes) {
        const bool ok = file.Set(w.Subkey, w.Name, w.Text);
        FUZZ_CHECK(ok == (!w.Subkey.empty() && w.Subkey.find_first_of("\r\n") == std::string::npos));
        if (!ok) continue;
        expected[std::make_pair(Fold(w.Subkey), Fold(w.Name))] = w.Text;
        taken.push_back(w);
    }

    const std::string written = file.Text();
    const TSettingsFile again(written);
    FUZZ_CHECK(again.Text() == written);
    const std::vector<TSettingsFile::TValue> after = again.Values();
    FUZZ_CHECK(after.size() == expected.size());
    for (const TSettingsFile::TValue& v : after) {
        const auto e = expected.find(std::make_pair(Fold(v.Subkey), Fold(v.Name)));
        FUZZ_CHECK(e != expected.end() && e->second == v.Text);
    }

    // The same through the store and its file.
    const std::string& path = StorePath();
    const TRemoved removed;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        const bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        std::fclose(f);
        if (!whole) return 0;
    } else {
        return 0;
    }
    {
        TSettingsStore store(path);
        for (const TWrite& w : taken) store.WriteString(w.Subkey, w.Name, w.Text);
        // A UTF-16 export is neither read nor written over.
        const bool utf16 = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
        FUZZ_CHECK(utf16 == !store.Note().empty());
        if (utf16) {
            bool refused = false;
            try {
                store.Flush();
            } catch (const ESettingsError&) {
                refused = true;
            }
            FUZZ_CHECK(refused || taken.empty());
            return 0;
        }
        store.Flush();
    }
    const TSettingsStore reopened(path);
    const auto want = [&](const std::string& subkey, const std::string& name) {
        return expected[std::make_pair(Fold(subkey), Fold(name))];
    };
    for (const TWrite& w : taken) FUZZ_CHECK(reopened.ReadString(w.Subkey, w.Name, "") == want(w.Subkey, w.Name));
    for (const TSettingsFile::TValue& v : before)
        FUZZ_CHECK(reopened.ReadString(v.Subkey, v.Name, "\x01") == want(v.Subkey, v.Name));
    return 0;
}
