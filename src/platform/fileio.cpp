#include "platform/fileio.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/errors.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string Reason(int err) { return err ? std::string(std::strerror(err)) : std::string("I/O error"); }

std::FILE* Open(const fs::path& p, const char* mode) {
#ifdef _WIN32
    std::wstring wmode(mode, mode + std::strlen(mode));
    return _wfopen(p.c_str(), wmode.c_str());
#else
    return std::fopen(p.c_str(), mode);
#endif
}


// Puts the finished temporary file in the target's place in one step: the
// target is either the old file or the new one, never a mix or nothing.
void PutInPlace(const fs::path& temp, const fs::path& target, std::error_code& ec) {
#ifdef _WIN32
    // ReplaceFileW keeps what Windows keeps of an existing target (its
    // attributes, security and creation time); a new target is moved in.
    ec.clear();
    BOOL done = FALSE;
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        done = ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    if (!done)
        done = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!done) ec = std::error_code(int(GetLastError()), std::system_category());
#else
    fs::rename(temp, target, ec);
#endif
}

}  // namespace

fs::path PathOf(const std::string& utf8) { return fs::u8path(utf8); }

std::string PathText(const fs::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::FILE* OpenForReading(const std::string& path) {
    errno = 0;
    std::error_code ec;
    if (fs::is_directory(PathOf(path), ec))
        throw EDemoError("Cannot open file \"" + path + "\". " + Reason(EISDIR));
    std::FILE* f = Open(PathOf(path), "rb");
    if (!f) throw EDemoError("Cannot open file \"" + path + "\". " + Reason(errno));
    return f;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::FILE* f = OpenForReading(path);
    std::vector<uint8_t> bytes;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size > 0) bytes.reserve(size_t(size));
        std::fseek(f, 0, SEEK_SET);
    }
    uint8_t buf[1 << 16];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f);
        bytes.insert(bytes.end(), buf, buf + n);
        if (n < sizeof buf) break;
    }
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) throw EDemoError("Read error on \"" + path + "\". " + Reason(err));
    return bytes;
}

TReplacingFile::TReplacingFile(const std::string& path) : path_(path) {
    const fs::path target = PathOf(path);
    std::error_code ec;
    if (fs::is_directory(target, ec))
        throw EDemoError("Cannot create file \"" + path + "\". " + Reason(EISDIR));
    std::random_device rd;
    errno = 0;
    for (int attempt = 0; attempt < 16 && !f_; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", unsigned(rd()));
        fs::path temp = target;
        temp += suffix;
        // "x": the file is created here or the open fails; an existing file
        // (or a link planted under that name) is never opened.
        f_ = Open(temp, "wbx");
        if (f_) temp_ = PathText(temp);
        else if (errno != EEXIST) break;
    }
    if (!f_) throw EDemoError("Cannot create file \"" + path + "\". " + Reason(errno));
    // A buffer of our own: given none, the C library keeps to the disk's
    // block size whatever size is asked for.
    buf_ = std::make_unique<char[]>(kWriteBuffer);
    std::setvbuf(f_, buf_.get(), _IOFBF, kWriteBuffer);
}

TReplacingFile::~TReplacingFile() {
    if (f_) std::fclose(f_);
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(PathOf(temp_), ec);
    }
}

void TReplacingFile::Write(const void* data, size_t n) {
    if (!ok_ || n == 0) return;
    errno = 0;
    if (std::fwrite(data, 1, n, f_) != n) {
        ok_ = false;
        err_ = errno;
    }
}

void TReplacingFile::Commit() {
    if (!f_) return;
    errno = 0;
    if (ok_ && std::fflush(f_) != 0) { ok_ = false; err_ = errno; }
    std::FILE* f = f_;
    f_ = nullptr;
    if (std::fclose(f) != 0 && ok_) { ok_ = false; err_ = errno; }
    if (!ok_) throw EDemoError("Write error on \"" + path_ + "\". " + Reason(err_));
    const fs::path target = PathOf(path_);
    const fs::path temp = PathOf(temp_);
    std::error_code ec;
    // An existing file keeps its permissions.
    auto st = fs::status(target, ec);
    if (!ec && fs::exists(st)) fs::permissions(temp, st.permissions(), ec);
    PutInPlace(temp, target, ec);
    if (ec) throw EDemoError("Cannot create file \"" + path_ + "\". " + ec.message());
    temp_.clear();
}

void WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size) {
    TReplacingFile out(path);
    out.Write(data, size);
    out.Commit();
}
