#pragma once
// A name in the system's temporary folder that is this process's own: the
// tests of two checkouts running at once never meet there.
#include <filesystem>
#include <string>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

inline std::filesystem::path UniqueTempPath(const std::string& name) {
#ifdef _WIN32
    const int pid = _getpid();
#else
    const int pid = int(getpid());
#endif
    return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(pid));
}
