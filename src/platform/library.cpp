/*
 * Wraps the system's run-time loader around one handle, which is null while no library is held;
 * Open, Close and Symbol all go by it. An address got from Symbol must not be used after Close or
 * another Open, since either can unmap the library. ProgramDir stands apart and asks the system
 * for the running executable's path.
 */
#include "platform/library.h"

#include <filesystem>

#include "platform/fileio.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

bool TSharedLibrary::Open(const std::string& path) {
    Close();
    error_.clear();
#if defined(_WIN32)
    handle_ = reinterpret_cast<void*>(LoadLibraryW(PathOf(path).wstring().c_str()));
    if (!handle_) error_ = "Cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror may return null, from which no std::string can be built.
        const char* why = dlerror();
        error_ = why ? why : "Cannot load " + path;
    }
#endif
    return handle_ != nullptr;
}

void TSharedLibrary::Close() {
    if (!handle_) return;
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
}

void* TSharedLibrary::Symbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

std::string ProgramDir() {
    std::error_code ec;
#if defined(_WIN32)
    wchar_t buf[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buf, DWORD(std::size(buf)));
    // A result equal to the buffer size means a truncated path.
    if (n == 0 || n >= std::size(buf)) return "";
    return PathText(std::filesystem::path(std::wstring(buf, n)).parent_path());
#else
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    return PathText(self.parent_path());
#endif
}
