/*
 * Finds a name's place in a side list by a linear search from the top, which the lookups share.
 */
#include "sidewindows/lookups.h"

namespace {
template <class List, class Text>
int FirstRow(const List& list, std::string_view name, Text text) {
    for (size_t i = 0; i < list.size(); ++i)
        if (text(list[i]) == name) return int(i);
    return -1;
}
const std::string& Self(const std::string& s) { return s; }
}  // namespace

int FirstRowOf(const std::vector<std::string>& rows, std::string_view name) { return FirstRow(rows, name, Self); }

// A match in row 0 gives 1, but a miss must stay -1: adding 1 to it would give 0.
int IndexOfSound(const TDemoDocument& doc, std::string_view name) {
    int row = FirstRowOf(doc.Sounds(), name);
    return row < 0 ? -1 : row + 1;
}

int IndexOfModel(const TDemoDocument& doc, std::string_view name) { return FirstRowOf(doc.Models(), name); }

int IndexOfEntity(const TDemoDocument& doc, std::string_view text) {
    return FirstRow(doc.Entities(), text, [](const TEntityRow& r) -> const std::string& { return r.Text; });
}
