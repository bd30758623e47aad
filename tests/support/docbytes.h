#pragma once
// Reading values back out of a document's message bytes, and files back
// into bytes: what the tests check results with. A message of another type
// than expected throws std::logic_error, which fails the test in either
// framework.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/demo.h"

// The value of time message m of block b.
inline float TimeOf(const TDemoDocument& doc, size_t b, size_t m = 0) {
    const auto d = doc.Block(b).Data(m);
    if (d.size() < 5 || d[0] != mcTime) throw std::logic_error("not a time message");
    float t;
    std::memcpy(&t, d.data() + 1, 4);
    return t;
}

// The text of the last message of block b, a stufftext.
inline std::string LastText(const TDemoDocument& doc, size_t b) {
    const TMessageBlock& block = doc.Block(b);
    const auto d = block.Data(block.MsgCount() - 1);
    if (d.size() < 2 || d[0] != mcStuffText || d.back() != 0) throw std::logic_error("not a stufftext message");
    return std::string(d.begin() + 1, d.end() - 1);
}

// Every byte of a file; empty when it cannot be read.
inline std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
