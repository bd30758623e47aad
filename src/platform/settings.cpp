/*
 * Stores settings as text behind one backend interface, with a file backend and, on Windows, a
 * registry backend. The store's typed calls turn integers, booleans and placements into strings
 * and hand them to the backend chosen at construction. The file backend answers reads from memory
 * and queues writes until Flush, which reads the file again, replays the queue over it and
 * replaces it. The registry backend keeps nothing in memory, so its writes take effect at once and
 * its Flush does nothing. Failed writes surface as ESettingsError naming a value.
 */
#include "platform/settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/errors.h"
#include "platform/fileio.h"
#include "platform/intconv.h"
#include "platform/settingsfile.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace fs = std::filesystem;

namespace {

const char* const kRootKey = "Software\\Brovanta";

std::string SetFailed(std::string_view name) { return "Failed to set data for '" + std::string(name) + "'"; }

}  // namespace

// Where the values are kept.
class TSettingsStore::TBackend {
public:
    virtual ~TBackend() = default;
    // The text of a string value; none when the value is missing or of
    // another type.
    virtual std::optional<std::string> Get(std::string_view subkey, std::string_view name) const = 0;
    // Counts the values directly under subkey; 0 also stands for a subkey that is not there.
    virtual size_t ValueCount(std::string_view subkey) const = 0;
    // Throws ESettingsError when the value cannot be set. Whether the change is already permanent
    // on return depends on the backend, so callers finish with Flush.
    virtual void Set(std::string_view subkey, std::string_view name, std::string_view text) = 0;
    virtual void Flush() = 0;
    virtual std::string Location() const = 0;
    // Empty unless the backend has something to tell the user about its store; the registry
    // backend keeps this default.
    virtual std::string Note() const { return {}; }
};

namespace {

// ---- the file store

// The text of a settings file that was read, or none with a note: a
// registry export saved as UTF-16 is not read as bytes (its lines would be
// found nowhere, and lines written into it would spoil it).
std::optional<std::string> Usable(std::string text, const std::string& shown, std::string& note) {
    // These are the two byte order marks of UTF-16, little-endian and big-endian. A file shorter
    // than two bytes cannot hold one and passes as it is.
    if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'))) {
        note = shown +
               "is UTF-16 text (saved as UTF-8 it would be read); the program starts with the default "
               "settings and does not write over it.";
        return std::nullopt;
    }
    return text;
}

// The settings file's bytes, or none with a note saying why. Only a regular
// file is read: a FIFO or a device named there (or linked to) would block
// the start or feed it without end. A missing file is a first start, with
// no note. A file there with a note is never written over.
std::optional<std::string> ReadStoreFile(const fs::path& path, std::string& note) {
    // The note describes the latest read alone. Flush depends on this: once a problem with the
    // file is gone, the next load clears the old note and writing is possible again.
    note.clear();
    const std::string shown = "The settings file \"" + path.string() + "\" ";
    const std::string defaults = "; the program starts with the default settings and does not write over it.";
#ifdef _WIN32
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) return std::nullopt;
    if (!fs::is_regular_file(st)) {
        note = shown + "is not a regular file" + defaults;
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open sets failbit without eofbit, which is the case caught here.
    if (!in && !in.eof()) {
        note = shown + "cannot be read" + defaults;
        return std::nullopt;
    }
    return Usable(std::move(text), shown, note);
#else
    // Opened without waiting (a FIFO with no writer would block the open
    // itself), then looked at through the open file, so that what is
    // checked is what is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // ENOENT is the first start and stays silent. Any other error, such as a denied
        // permission, leaves a note, and that note later keeps Flush from replacing the file.
        if (errno != ENOENT) note = shown + "cannot be opened (" + std::strerror(errno) + ")" + defaults;
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        note = shown + "is not a regular file" + defaults;
        return std::nullopt;
    }
    std::string text;
    // The size only saves reallocations. The loop below reads until read returns 0, so a file that
    // grew meanwhile is still taken to its end.
    if (st.st_size > 0) text.reserve(size_t(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, size_t(n));
        } else if (n == 0) {
            // Zero bytes mean the end of the file. A negative result with EINTR is only an
            // interrupted call, so the loop tries again.
            break;
        } else if (errno != EINTR) {
            // The note is built before close, which may change errno.
            note = shown + "cannot be read (" + std::strerror(errno) + ")" + defaults;
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return Usable(std::move(text), shown, note);
#endif
}

// Holds file_, the contents that reads see, and pending_, the writes made since the last
// successful Flush. Both are needed because Flush starts from a fresh copy of the file, not from
// file_.
class TFileBackend : public TSettingsStore::TBackend {
public:
    // Load runs in the body, not in the initialiser list, because it writes note_, which is
    // declared after file_ and would not be constructed yet.
    explicit TFileBackend(fs::path path) : path_(std::move(path)) { file_ = Load(); }

    std::optional<std::string> Get(std::string_view subkey, std::string_view name) const override {
        return file_.Get(subkey, name);
    }

    size_t ValueCount(std::string_view subkey) const override { return file_.ValueCount(subkey); }

    void Set(std::string_view subkey, std::string_view name, std::string_view text) override {
        // The value goes into memory first, so a read after Set sees it before any Flush. A write
        // that file_ refuses is never queued.
        if (!file_.Set(subkey, name, text)) throw ESettingsError(SetFailed(name));
        pending_.push_back({std::string(subkey), std::string(name), std::string(text)});
    }

    // The file as it is now, with this store's writes over it, replaces
    // the old one in one rename; every line the writes do not touch stays
    // as it was.
    void Flush() override {
        if (pending_.empty()) return;
        // Reading again keeps what another program saved meanwhile: if it changed Left and this
        // store wrote only Top, the new file has both changes. Load also renews note_ for the
        // check that follows.
        TSettingsFile file = Load();
        // What could not be read is not replaced by what this copy knows.
        if (!note_.empty()) throw ESettingsError(SetFailed(pending_.front().Name));
        // Replayed in the order they were made, so of two writes to one name the later wins.
        for (const TWrite& w : pending_) file.Set(w.Subkey, w.Name, w.Text);
        std::error_code ec;
        // A bare file name has an empty parent path and needs no folder. Passing ec keeps a
        // filesystem error from being thrown here as another exception type.
        if (!path_.parent_path().empty()) fs::create_directories(path_.parent_path(), ec);
        const std::string text = file.Text();
        try {
            WriteFileReplacing(path_.string(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
        } catch (const EDemoError&) {
            // The message names the first queued write, though the failure concerns them all.
            // pending_ is left as it was, so a later Flush tries the same writes again.
            throw ESettingsError(SetFailed(pending_.front().Name));
        }
        // Only after the file is written does memory take over the merged contents and the queue
        // empty; doing either earlier would lose track of unsaved writes on a failure.
        file_ = std::move(file);
        pending_.clear();
    }

    std::string Location() const override { return path_.string(); }
    std::string Note() const override { return note_; }

private:
    struct TWrite {
        std::string Subkey, Name, Text;
    };
    // Sets note_ as a side effect. A missing file and an unusable one both give an empty
    // TSettingsFile; only note_ tells them apart.
    TSettingsFile Load() {
        std::optional<std::string> text = ReadStoreFile(path_, note_);
        return text ? TSettingsFile(*text) : TSettingsFile();
    }

    fs::path path_;
    TSettingsFile file_;
    std::vector<TWrite> pending_;
    std::string note_;
};

#ifndef _WIN32
// A variable that is set but empty counts as unset. With XDG_CONFIG_HOME unset and HOME at /home/u
// the result is /home/u/.config/brovanta/settings.reg; with neither, the current folder is the
// base.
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
#endif

#ifdef _WIN32
// ---- the registry

std::wstring Wide(std::string_view s) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered before the
    // call.
    if (s.empty()) return {};
    // The first call only measures. As the length is passed explicitly, n counts no terminator,
    // and the string comes out at its exact size.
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

// Each call opens its own key handle under root_ and closes it before returning or throwing, so no
// handle is kept between calls.
class TRegistryBackend : public TSettingsStore::TBackend {
public:
    explicit TRegistryBackend(std::string root) : root_(std::move(root)) {
        // The key is created when it does not exist.
        HKEY k = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, Wide(root_).c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &k,
                            nullptr) == ERROR_SUCCESS)
            RegCloseKey(k);
    }

    std::optional<std::string> Get(std::string_view subkey, std::string_view name) const override {
        const std::wstring path = Wide(root_ + "\\" + std::string(subkey));
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
        const std::wstring value = Wide(name);
        DWORD type = 0, size = 0;
        std::optional<std::string> out;
        // The first query fetches only the type and the size in bytes. A number or another type
        // that is not REG_SZ leaves out empty, and the caller's default applies.
        if (RegQueryValueExW(k, value.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
            // One character more than reported. "200" stored with its terminator is 8 bytes, so
            // buf has 5 characters; got comes back as 8, the resize leaves 4, and dropping the
            // zero leaves 3.
            std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
            DWORD got = DWORD(buf.size() * sizeof(wchar_t));
            // The value may change between the two queries, so the type is checked again; one that
            // no longer fits the buffer makes this call fail and reads as missing.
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

    size_t ValueCount(std::string_view subkey) const override {
        const std::wstring path = Wide(root_ + "\\" + std::string(subkey));
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
        // Counts values of every type, including those that Get passes over because they are not
        // REG_SZ.
        DWORD values = 0;
        const bool ok = RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                         nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(k);
        return ok ? size_t(values) : 0;
    }

    void Set(std::string_view subkey, std::string_view name, std::string_view text) override {
        const std::wstring path = Wide(root_ + "\\" + std::string(subkey));
        HKEY k = nullptr;
        // Opens the key or creates it when absent, so a first write to a new subkey needs no
        // preparation.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) !=
            ERROR_SUCCESS)
            throw ESettingsError(SetFailed(name));
        const std::wstring w = Wide(text);
        // The size is in bytes and includes the terminator: "200" gives (3 + 1) * 2 = 8.
        const LSTATUS r = RegSetValueExW(k, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                                         DWORD((w.size() + 1) * sizeof(wchar_t)));
        // Closed before the result is looked at, so that the throw does not leak the handle.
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

// A given path means the file backend on every platform, Windows included.
TSettingsStore::TSettingsStore(const std::string& path) : b_(std::make_unique<TFileBackend>(fs::path(path))) {}

#ifdef _WIN32
// Leaves b_ unset; InRegistry fills it in before anyone can use the store.
TSettingsStore::TSettingsStore(TRegistryTag) {}

std::unique_ptr<TSettingsStore> TSettingsStore::InRegistry(const std::string& key) {
    std::unique_ptr<TSettingsStore> store(new TSettingsStore(TRegistryTag{}));
    store->b_ = std::make_unique<TRegistryBackend>(key);
    return store;
}
#endif

// Defined here because destroying b_ needs the complete TBackend, which only this source file has.
TSettingsStore::~TSettingsStore() = default;

std::string TSettingsStore::ReadString(std::string_view subkey, std::string_view name, std::string_view def) const {
    std::optional<std::string> v = b_->Get(subkey, name);
    // A stored empty string is a value and is returned as such; def is for a missing one.
    return v ? std::move(*v) : std::string(def);
}

int TSettingsStore::ReadInteger(std::string_view subkey, std::string_view name, int def) const {
    const std::optional<std::string> v = b_->Get(subkey, name);
    int32_t value = 0;
    if (!v || !TryStrToInt(*v, value)) return def;
    return value;
}

bool TSettingsStore::ReadBool(std::string_view subkey, std::string_view name, bool def) const {
    // The default goes in as 1 or 0 and comes back through the same test, so missing or malformed
    // text gives def, while any number except 0 is true.
    return ReadInteger(subkey, name, def ? 1 : 0) != 0;
}

bool TSettingsStore::HasValues(std::string_view subkey) const { return b_->ValueCount(subkey) > 0; }

size_t TSettingsStore::ValueCount(std::string_view subkey) const { return b_->ValueCount(subkey); }

void TSettingsStore::WriteString(std::string_view subkey, std::string_view name, std::string_view value) {
    b_->Set(subkey, name, value);
}

void TSettingsStore::WriteInteger(std::string_view subkey, std::string_view name, int value) {
    WriteString(subkey, name, std::to_string(value));
}

void TSettingsStore::WriteBool(std::string_view subkey, std::string_view name, bool value) {
    WriteString(subkey, name, value ? "1" : "0");
}

// Each field falls back by itself: a subkey holding only Width as "640" gives 0, 0, 640, 320 and
// state 0.
TPlacement TSettingsStore::ReadPlacement(std::string_view subkey) const {
    TPlacement p;
    p.Top = ReadInteger(subkey, "Top", 0);
    p.Left = ReadInteger(subkey, "Left", 0);
    p.Width = ReadInteger(subkey, "Width", 200);
    p.Height = ReadInteger(subkey, "Height", 320);
    p.WindowState = ReadInteger(subkey, "WindowState", 0);
    return p;
}

// Five separate writes; if one throws, those before it stay set.
void TSettingsStore::WritePlacement(std::string_view subkey, const TPlacement& p) {
    WriteInteger(subkey, "Top", p.Top);
    WriteInteger(subkey, "Left", p.Left);
    WriteInteger(subkey, "Width", p.Width);
    WriteInteger(subkey, "Height", p.Height);
    WriteInteger(subkey, "WindowState", p.WindowState);
}

void TSettingsStore::Flush() { b_->Flush(); }

std::string TSettingsStore::Location() const { return b_->Location(); }

std::string TSettingsStore::Note() const { return b_->Note(); }

// Both limits are allowed values; anything outside them moves to the nearer one.
int ClampSplitSize(int value) { return std::clamp(value, kSplitSizeMin, kSplitSizeMax); }
