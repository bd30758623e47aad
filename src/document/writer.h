#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/demo.h"
#include "platform/host.h"

// Appends ".dem" when the path holds no dot anywhere.
std::string SavePathWithExtension(const std::string& path);

// The file image of the document: header line, then every non-empty block,
// the first block's serverinfo rebuilt from LevelName and the Models and
// Sounds lists, bit 9 set in every clientdata message (also in memory).
std::vector<uint8_t> WriteDemoBytes(TDemoDocument& doc, IHost& host);

// Writes the document to path. The bytes go to a temporary file beside the
// target, which replaces the target only once everything was written, so a
// failed save leaves the old file as it was. Throws EDemoError on failure.
void WriteDemo(TDemoDocument& doc, const std::string& path, IHost& host);
