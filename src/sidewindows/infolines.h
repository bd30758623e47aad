#pragma once
// The seven lines of the Information dialog.
#include <array>
#include <string>

#include "document/demo.h"

std::array<std::string, 7> InfoLines(const TDemoDocument& doc);
