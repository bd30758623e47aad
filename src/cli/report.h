#pragma once
// What brovanta-cli reports about a loaded demo, as JSON for scripts.
#include <nlohmann/json.hpp>
#include <string>

#include "document/demo.h"
#include "document/reader.h"
#include "editing/codec.h"

// The Information values, the protocols, the levels with their maps and
// block ranges, the duration and the prints of a demo.
nlohmann::json InfoJson(const TDemoDocument& doc, const std::string& file, const TReadResult& result);

// One message: its block and index, type code, caption and, when rows is
// not null, its field rows (or the error that stopped them).
nlohmann::json MsgJson(size_t block, size_t msg, const TMessageBlock& b, const TFieldTable* rows,
                       const std::string& fieldError);

// A demo's text (captions, names) as JSON strings: bytes that are not
// UTF-8 read as Latin-1, as the editor shows them.
std::string JsonText(std::string_view bytes);

// "Protocol: 15", or the protocols in order when the demo changes protocol.
std::string ProtocolLine(const TDemoDocument& doc);
