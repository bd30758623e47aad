#pragma once
// The settings file's text: the registry editor's export form, read and
// written line by line. The program owns only the named values of the
// sections below Software\Brovanta (with or without HKEY_CURRENT_USER in
// front); every other line (the header, comments, "@=" default values,
// other sections, the continuation lines of multi-line values, lines that
// do not parse) is kept byte for byte in its place. A value the program
// sets replaces its own line only; a new value goes after the last value of
// its section, a new section at the end.
//
// Subkeys and value names compare without regard to ASCII letter case, and
// are looked up through an index of their folded form, so that reading a
// file and every lookup take time in proportion to the file.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TSettingsFile {
public:
    TSettingsFile() = default;
    explicit TSettingsFile(std::string_view text);

    // The text of a string value; none when the value is missing or of
    // another type. When a name is given more than once, the last counts.
    std::optional<std::string> Get(std::string_view subkey, std::string_view name) const;
    // How many named values the subkey holds, of any type.
    size_t ValueCount(std::string_view subkey) const;
    // Makes the value a string value holding text. False when the subkey
    // cannot be a section of the file (empty, or with a line break).
    bool Set(std::string_view subkey, std::string_view name, std::string_view text);

    // The file with the values set so far; the text it was read from when
    // nothing was set.
    std::string Text() const;

    struct TValue {
        std::string Subkey, Name, Text;
    };
    // Every string value, section by section, as Get reads them.
    std::vector<TValue> Values() const;

private:
    struct TLine {
        std::string Raw;    // the bytes of the line, its line break included
        int AddedKey = -1;  // the key whose new values follow this line
    };
    struct TVal {
        std::string Name;  // as first spelt
        bool IsString = true;
        std::string Text;        // a string's text
        size_t Line = npos;      // its first line in the file; npos for a new value
        size_t Lines = 0;        // with its continuation lines
        bool OpenAtEnd = false;  // its last line asks for one more at the end of the file
    };
    struct TKey {
        std::string Name;  // as first spelt
        std::vector<TVal> Vals;
        std::unordered_map<std::string, size_t> Index;  // folded name -> Vals
        std::vector<size_t> Added;                      // new values, in order
        size_t Anchor = npos;                           // the line new values follow; npos: a new section
    };
    static constexpr size_t npos = size_t(-1);

    TKey& KeyFor(std::string_view name);
    void AddLines(std::string& out, const TKey& key) const;

    std::vector<TLine> lines_;
    std::vector<TKey> keys_;
    std::unordered_map<std::string, size_t> index_;  // folded subkey -> keys_
    std::vector<size_t> newKeys_;                    // sections to append
    std::string eol_ = "\n";
    std::string prefix_ = "Software\\Brovanta\\";  // as the file's first section spells it
    bool openAtEnd_ = false;                       // the last line continues: what follows it needs a line between
};

// A quoted text of the export form: backslash and quote escaped; line breaks
// as \n and \r so that every value stays on its line.
std::string QuoteSettingText(std::string_view s);
