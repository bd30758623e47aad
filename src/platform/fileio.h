#pragma once
// File access for the core, with the platform's error texts.
#include <cstdint>
#include <string>
#include <vector>

// The whole file; throws EDemoError ("Cannot open file ...") on failure.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Writes bytes to a temporary file beside path and then puts it in place of
// path, so that a failed write leaves any existing file untouched. Throws
// EDemoError ("Cannot create file ...") on failure.
void WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size);
