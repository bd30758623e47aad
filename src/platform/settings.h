#pragma once
// The settings store: the program's settings and window placements, kept
// with the rules of the Windows registry under Software\Brovanta. Each
// section is a subkey, each setting a named value; every value the program
// writes is a string value (numbers as decimal text, yes/no as "0"/"1");
// subkey and value names compare without regard to letter case; a number is
// read as decimal or "0x" hexadecimal text, and a missing value, a value of
// another type or a text that is no number gives the caller's default.
//
// On Windows the store is the registry key itself (under
// HKEY_CURRENT_USER). Elsewhere it is a text file in the registry editor's
// export form, in the user's configuration folder:
//
//   [Software\Brovanta\Config]
//   "WorkDir"="/home/me/quake/id1"
//   "Width"=dword:00000190        (a value of another type: read as missing)
//
// Writes to a file store reach the file on Flush, value by value: what
// another copy of the program wrote in between stays unless this one wrote
// the same value, and every line the program does not own (comments,
// other sections, values of other types) stays byte for byte in its place
// (platform/settingsfile.h). Only a regular file is read: anything else
// there starts the program with the defaults and a Note.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// A write the store refused: "Failed to set data for 'Name'".
class ESettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A window's placement: its normal position and size, and its window state
// (0 normal, 1 minimised, 2 maximised).
struct TPlacement {
    int Top = 0;
    int Left = 0;
    int Width = 200;
    int Height = 320;
    int WindowState = 0;
};

class TSettingsStore {
public:
    // The user's store: the registry key on Windows, otherwise
    // $XDG_CONFIG_HOME/brovanta/settings.reg (~/.config when unset).
    TSettingsStore();
    // A store kept in the given file (tests, portable setups).
    explicit TSettingsStore(const std::string& path);
#ifdef _WIN32
    // A store kept under another key of HKEY_CURRENT_USER (tests).
    static std::unique_ptr<TSettingsStore> InRegistry(const std::string& key);
#endif
    ~TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    // A missing value, or one that is not a string value, gives def.
    std::string ReadString(std::string_view subkey, std::string_view name, std::string_view def) const;
    // Decimal or "0x" hexadecimal text; anything else gives def.
    int ReadInteger(std::string_view subkey, std::string_view name, int def) const;
    // True when the value's number is not 0.
    bool ReadBool(std::string_view subkey, std::string_view name, bool def) const;
    // True when the subkey holds any value.
    bool HasValues(std::string_view subkey) const;
    // How many values the subkey holds, of any type.
    size_t ValueCount(std::string_view subkey) const;

    // Throw ESettingsError when the store refuses the write.
    void WriteString(std::string_view subkey, std::string_view name, std::string_view value);
    void WriteInteger(std::string_view subkey, std::string_view name, int value);
    void WriteBool(std::string_view subkey, std::string_view name, bool value);

    // Top, Left, Width, Height and WindowState of a window's subkey, with
    // the defaults 0, 0, 200, 320 and 0; written back in that order.
    TPlacement ReadPlacement(std::string_view subkey) const;
    void WritePlacement(std::string_view subkey, const TPlacement& placement);

    // Writes pending changes out; throws ESettingsError when they cannot be.
    void Flush();
    // Where the store is: the file, or the registry key.
    std::string Location() const;
    // Why the store started from the defaults although its file is there
    // (it is no regular file, or cannot be read); empty otherwise.
    std::string Note() const;

    class TBackend;

private:
    struct TRegistryTag {};
    explicit TSettingsStore(TRegistryTag);
    std::unique_ptr<TBackend> b_;
};

// The default of the Split size, and its range.
constexpr int kSplitSizeMin = 4;
constexpr int kSplitSizeMax = 32497;
// A split size as the program uses it: within 4 to 32497.
int ClampSplitSize(int value);
