#pragma once
// A shared library loaded at run time (dlopen, or LoadLibrary on Windows),
// for the parts of the program that have no Qt.
#include <string>

class TSharedLibrary {
public:
    TSharedLibrary() = default;
    ~TSharedLibrary() { Close(); }
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // False with Error() saying why; a library loaded before is let go first.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // The address of an exported name, or null.
    void* Symbol(const char* name) const;
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// The folder of the running program (UTF-8), or "" when it cannot be told.
std::string ProgramDir();
