#pragma once
// The settings store: the program's settings and window placements, kept
// with the rules of the Windows registry. Values are strings, subkey and
// value names compare without regard to letter case, numbers are decimal
// text (hexadecimal after "0x" on reading). On Windows the store is the
// registry key HKEY_CURRENT_USER\Software\Brovanta itself; elsewhere it is
// an INI file in the user's configuration folder.
#include <QRect>
#include <QString>
#include <memory>

class QSettings;

// A window's placement: its normal position and size, and its window state
// (0 normal, 1 minimised, 2 maximised).
struct TPlacement {
    QRect Rect;
    int WindowState = 0;
};

class TSettingsStore {
public:
    // The user's store (the registry key, or brovanta.ini in the user's
    // configuration folder).
    TSettingsStore();
    // A store kept in the given INI file (tests, portable setups).
    explicit TSettingsStore(const QString& iniPath);
    ~TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    // A missing value, or one that is not a string value, gives def.
    QString ReadString(const QString& subkey, const QString& name, const QString& def) const;
    // Decimal or "0x" hexadecimal text; anything else gives def.
    int ReadInteger(const QString& subkey, const QString& name, int def) const;
    // True when the value's number is not 0.
    bool ReadBool(const QString& subkey, const QString& name, bool def) const;

    void WriteString(const QString& subkey, const QString& name, const QString& value);
    void WriteInteger(const QString& subkey, const QString& name, int value);
    void WriteBool(const QString& subkey, const QString& name, bool value);

    // Top, Left, Width, Height and WindowState of a window's subkey, with
    // the defaults 0, 0, 200, 320 and 0; written back in that order.
    TPlacement ReadPlacement(const QString& subkey) const;
    void WritePlacement(const QString& subkey, const TPlacement& placement);

    // Writes pending changes out.
    void Flush();
    QString Location() const;

private:
    // The stored spelling of a subkey or value name that matches name
    // without regard to case, or name itself when none does.
    QString StoredGroup(const QString& subkey) const;
    QString StoredKey(const QString& group, const QString& name) const;

    std::unique_ptr<QSettings> s_;
};
