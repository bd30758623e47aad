#pragma once
// File access for the core, with the platform's error texts.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A path named by UTF-8 text, and back: the core keeps every path as UTF-8
// text; on Windows the file system takes it as wide text.
std::filesystem::path PathOf(const std::string& utf8);
std::string PathText(const std::filesystem::path& path);

// The whole file; throws EDemoError ("Cannot open file ...") on failure.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Opens a file for reading; throws EDemoError ("Cannot open file ...") on
// failure (a folder included). The caller closes it.
std::FILE* OpenForReading(const std::string& path);

// Whether an open file is a regular file, whose size seeking tells. A pipe,
// a terminal or a device is none: it is read as the stream it is.
bool IsRegularFile(std::FILE* f);

// Whether a path names something that exists and is no regular file or
// folder (a FIFO, a device): it can be read once only, and its size is
// known only at its end.
bool IsStreamPath(const std::string& path);

// A file written in place of another: the bytes go to a new temporary file
// beside the target, created exclusively (never opened over an existing
// file) and readable by its owner only, which replaces the target only on
// Commit, taking the target's mode (a new file's: 0666 less the umask).
// A symbolic link is followed: the file it points to is replaced and the
// link stays. A read-only target, or one that is no regular file (a
// device, a FIFO), is refused before anything is written. Destroyed
// without Commit, it removes the temporary file and the target stays as it
// was; a signal that ends the process removes it too, where the program
// asked for that (platform/tempfiles.h). Errors throw EDemoError.
class TReplacingFile {
public:
    explicit TReplacingFile(const std::string& path);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    void Write(const void* data, size_t n);
    void Commit();
    // The temporary file, for a program that writes it by its name (in
    // place of Write); Commit then puts what that program left there in place.
    const std::string& TempPath() const { return temp_; }

private:
    std::string path_;    // as the caller named it, for messages
    std::string target_;  // the file replaced: path_ with its links followed
    std::string temp_;
    int slot_ = -1;  // in the table of live temporary files
    static constexpr size_t kWriteBuffer = size_t(1) << 20;
    std::unique_ptr<char[]> buf_;
    std::FILE* f_ = nullptr;
    bool ok_ = true;
    int err_ = 0;
};

// Writes bytes through a TReplacingFile.
void WriteFileReplacing(const std::string& path, const uint8_t* data, size_t size);
