#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/demo.h"
#include "platform/host.h"

// Appends ".dem" when the path holds no dot anywhere.
std::string SavePathWithExtension(const std::string& path);

// The file image of the document, as WriteDemo writes it.
std::vector<uint8_t> WriteDemoBytes(const TDemoDocument& doc, IHost& host);

// Writes the document to path: the header line, then every block that holds
// messages, bit 9 set in every clientdata message (in the file only: the
// document is not changed, so a save needs no undo step). Every
// serverinfo is written as stored, unless the Models or Sounds list was
// changed since the load: then the first block's serverinfo is rebuilt
// from the first level's rows. The bytes go to a temporary file beside the
// target, which replaces it only once everything was written, so a failed
// save leaves the old file as it was. Throws EDemoError on failure, also
// when a list row is empty where the protocol would end the list.
void WriteDemo(const TDemoDocument& doc, const std::string& path, IHost& host);
