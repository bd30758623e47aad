#include "platform/tempfiles.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <wchar.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int kSlots = 64;
constexpr size_t kMaxPath = 4096;

// A slot is free (0), being filled or emptied (1), or holds a live file (2);
// the handler reads only live slots.
#ifdef _WIN32
using TPathChar = wchar_t;  // the system's own form: no conversion in the handler
#else
using TPathChar = char;
#endif

struct TSlot {
    std::atomic<int> State{0};
    TPathChar Path[kMaxPath];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free state");

TSlot g_slots[kSlots];

extern "C" void RemoveAndDie(int sig) {
    RemoveTempFiles();
    // The handler was reset to the default on entry: raised again, the
    // signal ends the process as it would have without us.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

int RegisterTempFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::u8path(path), ec);
    if (ec) full = std::filesystem::u8path(path);
    const std::basic_string<TPathChar> p = full.native();
    if (p.size() >= kMaxPath) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!g_slots[i].State.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(g_slots[i].Path, p.c_str(), (p.size() + 1) * sizeof(TPathChar));
        g_slots[i].State.store(2);
        return i;
    }
    return -1;
}

void UnregisterTempFile(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    g_slots[slot].State.store(1);
    g_slots[slot].State.store(0);
}

void RemoveTempFiles() {
    for (TSlot& s : g_slots) {
        if (s.State.load() != 2) continue;
#ifdef _WIN32
        _wunlink(s.Path);
#else
        unlink(s.Path);
#endif
    }
}

void RemoveTempFilesOnSignals() {
#ifdef _WIN32
    for (int sig : {SIGINT, SIGTERM}) {
        if (std::signal(sig, RemoveAndDie) == SIG_IGN) std::signal(sig, SIG_IGN);
    }
#else
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = RemoveAndDie;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = int(unsigned(SA_RESETHAND));
        sigaction(sig, &sa, nullptr);
    }
#endif
}
