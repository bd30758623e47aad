#pragma once
// Name lookups over the side lists: exact, case-sensitive, first match.
#include <string>
#include <string_view>
#include <vector>

#include "document/demo.h"

// The first row of rows that is name, or -1.
int FirstRowOf(const std::vector<std::string>& rows, std::string_view name);
// The sound number (row + 1), or -1.
int IndexOfSound(const TDemoDocument& doc, std::string_view name);
// The row (callers add 1 for the model number), or -1.
int IndexOfModel(const TDemoDocument& doc, std::string_view name);
// The entity number, or -1.
int IndexOfEntity(const TDemoDocument& doc, std::string_view text);
