#include "platform/settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/errors.h"
#include "platform/fileio.h"
#include "platform/intconv.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

const char* const kRootKey = "Software\\Brovanta";

// Registry names compare without regard to case.
bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string SetFailed(std::string_view name) { return "Failed to set data for '" + std::string(name) + "'"; }

}  // namespace

// Where the values are kept.
class TSettingsStore::TBackend {
public:
    virtual ~TBackend() = default;
    // The text of a string value; none when the value is missing or of
    // another type.
    virtual std::optional<std::string> Get(std::string_view subkey, std::string_view name) const = 0;
    virtual bool HasValues(std::string_view subkey) const = 0;
    virtual void Set(std::string_view subkey, std::string_view name, std::string_view text) = 0;
    virtual void Flush() = 0;
    virtual std::string Location() const = 0;
};

namespace {

// ---- the file store

struct TFileValue {
    std::string Name;
    bool IsString = true;
    std::string Text;  // a string's text, or another type's data as written
};

struct TFileKey {
    std::string Name;  // the subkey below Software\Brovanta
    std::vector<TFileValue> Values;
};

using TFileKeys = std::vector<TFileKey>;

TFileKey* FindKey(TFileKeys& keys, std::string_view name) {
    for (TFileKey& k : keys)
        if (SameName(k.Name, name)) return &k;
    return nullptr;
}

const TFileKey* FindKey(const TFileKeys& keys, std::string_view name) {
    return FindKey(const_cast<TFileKeys&>(keys), name);
}

TFileValue* FindValue(TFileKey& key, std::string_view name) {
    for (TFileValue& v : key.Values)
        if (SameName(v.Name, name)) return &v;
    return nullptr;
}

void Put(TFileKeys& keys, std::string_view subkey, std::string_view name, std::string_view text) {
    TFileKey* key = FindKey(keys, subkey);
    if (!key) key = &keys.emplace_back(TFileKey{std::string(subkey), {}});
    if (TFileValue* v = FindValue(*key, name)) {
        v->IsString = true;
        v->Text = std::string(text);
    } else {
        key->Values.push_back(TFileValue{std::string(name), true, std::string(text)});
    }
}

// A quoted text of the export form: backslash and quote escaped; line breaks
// as \n and \r so that every value stays on its line.
std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out + '"';
}

// Reads a quoted text at line[pos] (the opening quote); pos ends after the
// closing quote. None when the text does not close.
std::optional<std::string> Unquote(std::string_view line, size_t& pos) {
    if (pos >= line.size() || line[pos] != '"') return std::nullopt;
    std::string out;
    for (size_t i = pos + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            pos = i + 1;
            return out;
        }
        if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// The keys a file holds. Lines that do not parse are skipped; so are keys
// outside Software\Brovanta.
TFileKeys ParseFile(std::istream& in) {
    TFileKeys keys;
    TFileKey* current = nullptr;
    std::string line;
    const std::string root = std::string(kRootKey) + "\\";
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            current = nullptr;
            const size_t close = line.rfind(']');
            if (close == std::string::npos) continue;
            std::string_view path = std::string_view(line).substr(1, close - 1);
            if (path.size() > root.size() && SameName(path.substr(0, root.size()), root)) path.remove_prefix(root.size());
            else continue;
            current = FindKey(keys, path);
            if (!current) current = &keys.emplace_back(TFileKey{std::string(path), {}});
            continue;
        }
        if (!current) continue;
        size_t pos = 0;
        const std::optional<std::string> name = Unquote(line, pos);
        if (!name || pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        TFileValue v{*name, true, {}};
        if (pos < line.size() && line[pos] == '"') {
            std::optional<std::string> text = Unquote(line, pos);
            if (!text) continue;
            v.Text = std::move(*text);
        } else {
            v.IsString = false;
            v.Text = line.substr(pos);
        }
        if (TFileValue* old = FindValue(*current, v.Name)) *old = std::move(v);
        else current->Values.push_back(std::move(v));
    }
    return keys;
}

std::string FormatFile(const TFileKeys& keys) {
    std::string out = "; Brovanta settings\n";
    for (const TFileKey& k : keys) {
        out += "\n[";
        out += kRootKey;
        out += '\\';
        out += k.Name;
        out += "]\n";
        for (const TFileValue& v : k.Values) {
            out += Quote(v.Name);
            out += '=';
            out += v.IsString ? Quote(v.Text) : v.Text;
            out += '\n';
        }
    }
    return out;
}

class TFileBackend : public TSettingsStore::TBackend {
public:
    explicit TFileBackend(fs::path path) : path_(std::move(path)) { keys_ = Load(); }

    std::optional<std::string> Get(std::string_view subkey, std::string_view name) const override {
        const TFileKey* key = FindKey(keys_, subkey);
        if (!key) return std::nullopt;
        for (const TFileValue& v : key->Values)
            if (SameName(v.Name, name)) return v.IsString ? std::optional<std::string>(v.Text) : std::nullopt;
        return std::nullopt;
    }

    bool HasValues(std::string_view subkey) const override {
        const TFileKey* key = FindKey(keys_, subkey);
        return key && !key->Values.empty();
    }

    void Set(std::string_view subkey, std::string_view name, std::string_view text) override {
        Put(keys_, subkey, name, text);
        pending_.push_back({std::string(subkey), std::string(name), std::string(text)});
    }

    // The file as it is now, with this store's writes over it, replaces
    // the old one in one rename.
    void Flush() override {
        if (pending_.empty()) return;
        TFileKeys keys = Load();
        for (const TWrite& w : pending_) Put(keys, w.Subkey, w.Name, w.Text);
        std::error_code ec;
        if (!path_.parent_path().empty()) fs::create_directories(path_.parent_path(), ec);
        const std::string text = FormatFile(keys);
        try {
            WriteFileReplacing(path_.string(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
        } catch (const EDemoError&) {
            throw ESettingsError(SetFailed(pending_.front().Name));
        }
        keys_ = std::move(keys);
        pending_.clear();
    }

    std::string Location() const override { return path_.string(); }

private:
    struct TWrite {
        std::string Subkey, Name, Text;
    };
    TFileKeys Load() const {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return {};
        return ParseFile(in);
    }

    fs::path path_;
    TFileKeys keys_;
    std::vector<TWrite> pending_;
};

fs::path UserStorePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = fs::path(home) / ".config";
    } else {
        base = fs::current_path();
    }
    return base / "brovanta" / "settings.reg";
}

#ifdef _WIN32
// ---- the registry

std::wstring Wide(std::string_view s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string Narrow(std::wstring_view w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

class TRegistryBackend : public TSettingsStore::TBackend {
public:
    explicit TRegistryBackend(std::string root) : root_(std::move(root)) {
        // The key is created when it does not exist.
        HKEY k = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(root_).c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                            &k, nullptr) == ERROR_SUCCESS)
            RegCloseKey(k);
    }

    std::optional<std::string> Get(std::string_view subkey, std::string_view name) const override {
        const std::wstring path = Wide(root_ + "\\" + std::string(subkey));
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
        const std::wstring value = Wide(name);
        DWORD type = 0, size = 0;
        std::optional<std::string> out;
        if (RegQueryValueExW(k, value.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
            std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
            DWORD got = DWORD(buf.size() * sizeof(wchar_t));
            if (RegQueryValueExW(k, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) ==
                    ERROR_SUCCESS &&
                type == REG_SZ) {
                buf.resize(got / sizeof(wchar_t));
                while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
                out = Narrow(buf);
            }
        }
        RegCloseKey(k);
        return out;
    }

    bool HasValues(std::string_view subkey) const override {
        const std::wstring path = Wide(root_ + "\\" + std::string(subkey));
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
        DWORD values = 0;
        const bool ok = RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                         nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(k);
        return ok && values > 0;
    }

    void Set(std::string_view subkey, std::string_view name, std::string_view text) override {
        const std::wstring path = Wide(root_ + "\\" + std::string(subkey));
        HKEY k = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) !=
            ERROR_SUCCESS)
            throw ESettingsError(SetFailed(name));
        const std::wstring w = Wide(text);
        const LSTATUS r = RegSetValueExW(k, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                                         DWORD((w.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(k);
        if (r != ERROR_SUCCESS) throw ESettingsError(SetFailed(name));
    }

    void Flush() override {}
    std::string Location() const override { return "HKEY_CURRENT_USER\\" + root_; }

private:
    std::string root_;
};
#endif

}  // namespace

TSettingsStore::TSettingsStore() {
#ifdef _WIN32
    b_ = std::make_unique<TRegistryBackend>(kRootKey);
#else
    b_ = std::make_unique<TFileBackend>(UserStorePath());
#endif
}

TSettingsStore::TSettingsStore(const std::string& path) : b_(std::make_unique<TFileBackend>(fs::path(path))) {}

#ifdef _WIN32
TSettingsStore::TSettingsStore(TRegistryTag) {}

std::unique_ptr<TSettingsStore> TSettingsStore::InRegistry(const std::string& key) {
    std::unique_ptr<TSettingsStore> store(new TSettingsStore(TRegistryTag{}));
    store->b_ = std::make_unique<TRegistryBackend>(key);
    return store;
}
#endif

TSettingsStore::~TSettingsStore() = default;

std::string TSettingsStore::ReadString(std::string_view subkey, std::string_view name, std::string_view def) const {
    std::optional<std::string> v = b_->Get(subkey, name);
    return v ? std::move(*v) : std::string(def);
}

int TSettingsStore::ReadInteger(std::string_view subkey, std::string_view name, int def) const {
    const std::optional<std::string> v = b_->Get(subkey, name);
    int32_t value = 0;
    if (!v || !TryStrToInt(*v, value)) return def;
    return value;
}

bool TSettingsStore::ReadBool(std::string_view subkey, std::string_view name, bool def) const {
    return ReadInteger(subkey, name, def ? 1 : 0) != 0;
}

bool TSettingsStore::HasValues(std::string_view subkey) const { return b_->HasValues(subkey); }

void TSettingsStore::WriteString(std::string_view subkey, std::string_view name, std::string_view value) {
    b_->Set(subkey, name, value);
}

void TSettingsStore::WriteInteger(std::string_view subkey, std::string_view name, int value) {
    WriteString(subkey, name, std::to_string(value));
}

void TSettingsStore::WriteBool(std::string_view subkey, std::string_view name, bool value) {
    WriteString(subkey, name, value ? "1" : "0");
}

TPlacement TSettingsStore::ReadPlacement(std::string_view subkey) const {
    TPlacement p;
    p.Top = ReadInteger(subkey, "Top", 0);
    p.Left = ReadInteger(subkey, "Left", 0);
    p.Width = ReadInteger(subkey, "Width", 200);
    p.Height = ReadInteger(subkey, "Height", 320);
    p.WindowState = ReadInteger(subkey, "WindowState", 0);
    return p;
}

void TSettingsStore::WritePlacement(std::string_view subkey, const TPlacement& p) {
    WriteInteger(subkey, "Top", p.Top);
    WriteInteger(subkey, "Left", p.Left);
    WriteInteger(subkey, "Width", p.Width);
    WriteInteger(subkey, "Height", p.Height);
    WriteInteger(subkey, "WindowState", p.WindowState);
}

void TSettingsStore::Flush() { b_->Flush(); }

std::string TSettingsStore::Location() const { return b_->Location(); }

int ClampSplitSize(int value) { return std::clamp(value, kSplitSizeMin, kSplitSizeMax); }
