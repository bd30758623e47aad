/*
 * Keeps settings as text in one QSettings object, over a registry key on Windows and an INI file
 * elsewhere. Each read and write first looks up the stored spelling of the group and the value
 * name, so names that differ only in letter case reach the same value. Integers and booleans pass
 * through the string calls as text, and a placement is five integers under one subkey.
 */
#include "platform/qt/settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include "platform/intconv.h"

namespace {

QString UserIniPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + "/.config/brovanta";
    return dir + "/brovanta.ini";
}

}  // namespace

TSettingsStore::TSettingsStore() {
#ifdef Q_OS_WIN
    s_ = std::make_unique<QSettings>("HKEY_CURRENT_USER\\Software\\Brovanta", QSettings::NativeFormat);
#else
    s_ = std::make_unique<QSettings>(UserIniPath(), QSettings::IniFormat);
#endif
}

TSettingsStore::TSettingsStore(const QString& iniPath)
    : s_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

TSettingsStore::~TSettingsStore() = default;

QString TSettingsStore::Location() const { return s_->fileName(); }

QString TSettingsStore::StoredGroup(const QString& subkey) const {
    const QStringList groups = s_->childGroups();
    for (const QString& g : groups)
        if (g.compare(subkey, Qt::CaseInsensitive) == 0) return g;
    return subkey;
}

QString TSettingsStore::StoredKey(const QString& group, const QString& name) const {
    // childKeys lists the keys of the current group, so the group is entered just for the listing.
    // It must be left again at once: ReadString and WriteString pass whole "group/key" paths,
    // which an open group would prefix a second time.
    s_->beginGroup(group);
    const QStringList keys = s_->childKeys();
    s_->endGroup();
    for (const QString& k : keys)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return k;
    return name;
}

QString TSettingsStore::ReadString(const QString& subkey, const QString& name, const QString& def) const {
    const QString group = StoredGroup(subkey);
    const QVariant v = s_->value(group + "/" + StoredKey(group, name));
    // Only string values are read; the registry's other types give the default.
    if (!v.isValid() || v.typeId() != QMetaType::QString) return def;
    return v.toString();
}

int TSettingsStore::ReadInteger(const QString& subkey, const QString& name, int def) const {
    // A missing value arrives as empty text, which is no number, so it gives def just as malformed
    // text does.
    const QString text = ReadString(subkey, name, QString());
    const QByteArray bytes = text.toUtf8();
    int32_t value = 0;
    if (!TryStrToInt(std::string_view(bytes.constData(), size_t(bytes.size())), value)) return def;
    return value;
}

bool TSettingsStore::ReadBool(const QString& subkey, const QString& name, bool def) const {
    // A stored "2" reads as true. Text that is no number gives def, which travels through
    // ReadInteger as 1 or 0.
    return ReadInteger(subkey, name, def ? 1 : 0) != 0;
}

void TSettingsStore::WriteString(const QString& subkey, const QString& name, const QString& value) {
    const QString group = StoredGroup(subkey);
    s_->setValue(group + "/" + StoredKey(group, name), value);
}

void TSettingsStore::WriteInteger(const QString& subkey, const QString& name, int value) {
    WriteString(subkey, name, QString::number(value));
}

void TSettingsStore::WriteBool(const QString& subkey, const QString& name, bool value) {
    WriteString(subkey, name, value ? "1" : "0");
}

TPlacement TSettingsStore::ReadPlacement(const QString& subkey) const {
    TPlacement p;
    const int top = ReadInteger(subkey, "Top", 0);
    const int left = ReadInteger(subkey, "Left", 0);
    const int width = ReadInteger(subkey, "Width", 200);
    const int height = ReadInteger(subkey, "Height", 320);
    // QRect takes left before top. A width of 200 puts right() at left + 199, and width() gives
    // 200 back when the placement is written.
    p.Rect = QRect(left, top, width, height);
    p.WindowState = ReadInteger(subkey, "WindowState", 0);
    return p;
}

void TSettingsStore::WritePlacement(const QString& subkey, const TPlacement& p) {
    WriteInteger(subkey, "Top", p.Rect.top());
    WriteInteger(subkey, "Left", p.Rect.left());
    WriteInteger(subkey, "Width", p.Rect.width());
    WriteInteger(subkey, "Height", p.Rect.height());
    WriteInteger(subkey, "WindowState", p.WindowState);
}

void TSettingsStore::Flush() { s_->sync(); }
