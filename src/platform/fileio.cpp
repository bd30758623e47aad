#include "platform/fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "document/errors.h"

namespace fs = std::filesystem;

namespace {

std::string Reason(int err) { return err ? std::string(std::strerror(err)) : std::string("I/O error"); }

struct FileCloser {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr Open(const fs::path& p, const char* mode) {
#ifdef _WIN32
    std::wstring wmode(mode, mode + std::strlen(mode));
    return FilePtr(_wfopen(p.c_str(), wmode.c_str()));
#else
    return FilePtr(std::fopen(p.c_str(), mode));
#endif
}

fs::path PathOf(const std::string& s) { return fs::u8path(s); }

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    errno = 0;
    std::error_code ec;
    if (fs::is_directory(PathOf(path), ec))
        throw EDemoError("Cannot open file \"" + path + "\". " + Reason(EISDIR));
    FilePtr f = Open(PathOf(path), "rb");
    if (!f) throw EDemoError("Cannot open file \"" + path + "\". " + Reason(errno));
    std::vector<uint8_t> bytes;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) {
        long size = std::ftell(f.get());
        if (size > 0) bytes.reserve(size_t(size));
        std::fseek(f.get(), 0, SEEK_SET);
    }
    uint8_t buf[1 << 16];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f.get());
        bytes.insert(bytes.end(), buf, buf + n);
        if (n < sizeof buf) break;
    }
    if (std::ferror(f.get())) throw EDemoError("Read error on \"" + path + "\". " + Reason(errno));
    return bytes;
}

void WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size) {
    const fs::path target = PathOf(path);
    std::error_code ec;
    if (fs::is_directory(target, ec))
        throw EDemoError("Cannot create file \"" + path + "\". " + Reason(EISDIR));

    std::random_device rd;
    fs::path temp;
    FilePtr f;
    errno = 0;
    for (int attempt = 0; attempt < 16 && !f; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", unsigned(rd()));
        temp = target;
        temp += suffix;
        if (fs::exists(temp, ec)) continue;
        f = Open(temp, "wb");
        if (!f && errno != EEXIST) break;
    }
    if (!f) throw EDemoError("Cannot create file \"" + path + "\". " + Reason(errno));

    bool ok = size == 0 || std::fwrite(data, 1, size, f.get()) == size;
    ok = ok && std::fflush(f.get()) == 0;
    int err = errno;
    std::FILE* raw = f.release();
    ok = (std::fclose(raw) == 0) && ok;
    if (!ok) {
        fs::remove(temp, ec);
        throw EDemoError("Write error on \"" + path + "\". " + Reason(err));
    }
    // An existing file keeps its permissions.
    auto st = fs::status(target, ec);
    if (!ec && fs::exists(st)) fs::permissions(temp, st.permissions(), ec);
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignore;
        fs::remove(temp, ignore);
        throw EDemoError("Cannot create file \"" + path + "\". " + ec.message());
    }
}
