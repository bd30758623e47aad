#include "platform/fileio.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/errors.h"
#include "platform/tempfiles.h"

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#endif

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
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
    if (!done) done = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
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
    if (fs::is_directory(PathOf(path), ec)) throw EDemoError("Cannot open file \"" + path + "\". " + Reason(EISDIR));
    std::FILE* f = Open(PathOf(path), "rb");
    if (!f) throw EDemoError("Cannot open file \"" + path + "\". " + Reason(errno));
    return f;
}

bool IsRegularFile(std::FILE* f) {
#ifdef _WIN32
    struct _stat64 st;
    return _fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat st;
    return ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

bool IsStreamPath(const std::string& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(PathOf(path), ec);
    return fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::FILE* f = OpenForReading(path);
    std::vector<uint8_t> bytes;
    if (IsRegularFile(f) && std::fseek(f, 0, SEEK_END) == 0) {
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

namespace {

// The file a path names, its symbolic links followed, whether it exists or
// not (a dangling link names the file it would point to).
fs::path FollowLinks(fs::path p, const std::string& shown) {
    std::error_code ec;
    for (int hops = 0; fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        if (hops == 40) throw EDemoError("Cannot create file \"" + shown + "\". " + Reason(ELOOP));
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) throw EDemoError("Cannot create file \"" + shown + "\". " + ec.message());
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p;
}

#ifndef _WIN32
// The mode a new file gets: 0666 less the process's umask, read without
// changing it where the system shows it.
mode_t NewFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return mode_t(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
    const mode_t mask = umask(022);
    umask(mask);
    return mode_t(0666 & ~mask);
}
#endif

}  // namespace

TReplacingFile::TReplacingFile(const std::string& path) : path_(path) {
    const fs::path target = FollowLinks(PathOf(path), path);
    target_ = PathText(target);
    std::error_code ec;
    const fs::file_status st = fs::status(target, ec);
    if (fs::is_directory(st)) throw EDemoError("Cannot create file \"" + path + "\". " + Reason(EISDIR));
    if (fs::exists(st)) {
        // Only a file is replaced: a device or a FIFO is never renamed over.
        if (!fs::is_regular_file(st)) throw EDemoError("Cannot create file \"" + path + "\". It is not a regular file");
        // A read-only file is not replaced behind its owner's back, even
        // where the folder would let the rename through.
        constexpr fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        if ((st.permissions() & anyWrite) == fs::perms::none)
            throw EDemoError("Cannot create file \"" + path + "\". The file is read-only");
#ifndef _WIN32
        if (access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS))
            throw EDemoError("Cannot create file \"" + path + "\". " + Reason(errno));
#endif
    }
    std::random_device rd;
    errno = 0;
    for (int attempt = 0; attempt < 16 && !f_; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", unsigned(rd()));
        fs::path temp = target;
        temp += suffix;
        // Created here or not at all: an existing file (or a link planted
        // under that name) is never opened. Only the owner may read it
        // while it is written; it gets the target's mode before the rename.
#ifdef _WIN32
        f_ = Open(temp, "wbx");
        if (f_) {
            temp_ = PathText(temp);
            slot_ = RegisterTempFile(temp_);
        }
#else
        // No signal between making the file and recording it: a signal
        // then would leave a file that its handler does not know.
        sigset_t ending, before;
        sigemptyset(&ending);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
        pthread_sigmask(SIG_BLOCK, &ending, &before);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        int err = errno;
        if (fd >= 0) {
            f_ = fdopen(fd, "wb");
            err = errno;
            if (f_) {
                temp_ = PathText(temp);
                slot_ = RegisterTempFile(temp_);
            } else {
                ::close(fd);
                ::unlink(temp.c_str());
            }
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = err;
#endif
        if (!f_ && errno != EEXIST) break;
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
        UnregisterTempFile(slot_);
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
    if (ok_ && std::fflush(f_) != 0) {
        ok_ = false;
        err_ = errno;
    }
    const fs::path target = PathOf(target_);
    const fs::path temp = PathOf(temp_);
    std::error_code ec;
#ifndef _WIN32
    // The target's mode (and, where allowed, its owner and group) as it is
    // now; a new file's mode as the umask gives it.
    if (ok_) {
        const int fd = fileno(f_);
        struct stat st {};
        mode_t mode = NewFileMode();
        if (::stat(target.c_str(), &st) == 0) {
            if ((st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(fd, st.st_uid, st.st_gid) != 0)
                (void)!fchown(fd, uid_t(-1), st.st_gid);
            mode = st.st_mode & 07777;
        }
        if (fchmod(fd, mode) != 0) {
            ok_ = false;
            err_ = errno;
        }
    }
#endif
    std::FILE* f = f_;
    f_ = nullptr;
    if (std::fclose(f) != 0 && ok_) {
        ok_ = false;
        err_ = errno;
    }
    if (!ok_) throw EDemoError("Write error on \"" + path_ + "\". " + Reason(err_));
#ifdef _WIN32
    // An existing file keeps its permissions.
    auto st = fs::status(target, ec);
    if (!ec && fs::exists(st)) fs::permissions(temp, st.permissions(), ec);
#endif
    PutInPlace(temp, target, ec);
    if (ec) throw EDemoError("Cannot create file \"" + path_ + "\". " + ec.message());
    temp_.clear();
    UnregisterTempFile(slot_);
}

void WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size) {
    TReplacingFile out(path);
    out.Write(data, size);
    out.Commit();
}
