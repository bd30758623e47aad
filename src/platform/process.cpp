/*
 * Runs a program with one pipe into its standard input and one out of its standard error; the
 * caller's thread feeds the first while a second thread drains the other, so that a talkative
 * child does not block on a full pipe. The order is Start, Write as often as needed, then Finish
 * or Kill, which both end in Reap. After that the object can be started again.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstring>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {
constexpr size_t kKeptError = 16 * 1024;
}

TChildProcess::~TChildProcess() {
    // A child still running is killed here, not waited for; call Finish first when its result
    // matters.
    if (pid_ > 0) Kill();
    if (reader_.joinable()) reader_.join();
}

std::string TChildProcess::ErrorText() {
    std::string s;
    {
        std::lock_guard<std::mutex> lock(mu_);
        s = stderr_;
    }
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

#if defined(_WIN32)

bool TChildProcess::Start(const std::vector<std::string>& argv) {
    error_ = (argv.empty() ? std::string("A program") : argv[0]) + " cannot be run through a pipe in the Windows build";
    return false;
}
bool TChildProcess::Write(const void*, size_t) { return false; }
int TChildProcess::Finish() { return status_; }
void TChildProcess::Kill() {}
void TChildProcess::Reap(bool) {}

#else

bool TChildProcess::Start(const std::vector<std::string>& argv) {
    error_.clear();
    stderr_.clear();
    if (argv.empty() || pid_ > 0) {
        error_ = "Nothing to run";
        return false;
    }
    if (reader_.joinable()) reader_.join();
    int in[2], err[2];
    // Close-on-exec keeps the parent's pipe ends out of the child, which would otherwise hold its
    // own input open and never see its end. The copies made by dup2 below do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    // the child starts with the signals at their defaults, none blocked
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // The child's ends must be closed here too: with err[1] open the reader would never reach end
    // of file, and with in[0] open a write to a dead child would not fail with EPIPE.
    close(in[0]);
    close(err[1]);
    if (rc != 0) {
        close(in[1]);
        close(err[0]);
        error_ = rc == ENOENT ? argv[0] + " was not found" : argv[0] + ": " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    in_ = in[1];
    status_ = -1;
    const int errFd = err[0];
    reader_ = std::thread([this, errFd] {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(errFd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            std::lock_guard<std::mutex> lock(mu_);
            stderr_.append(buf, size_t(n));
            // Trimming only past twice the limit saves moving the text at every read: 32769 bytes
            // are cut to the last 16384. The step after the loop applies the exact limit.
            if (stderr_.size() > 2 * kKeptError) stderr_.erase(0, stderr_.size() - kKeptError);
        }
        close(errFd);
        std::lock_guard<std::mutex> lock(mu_);
        if (stderr_.size() > kKeptError) stderr_.erase(0, stderr_.size() - kKeptError);
    });
    return true;
}

bool TChildProcess::Write(const void* data, size_t n) {
    if (in_ < 0) return false;
    // A child that has gone makes the write fail with EPIPE, not end this
    // process: SIGPIPE is held back in this thread and taken off again.
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (n > 0) {
        const ssize_t w = write(in_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        p += w;
        n -= size_t(w);
    }
    // The pending SIGPIPE must be consumed before the old mask returns, or it would be delivered
    // then. The zero timeout keeps this from waiting when none is pending.
    if (!ok && errno == EPIPE) {
        const timespec zero{0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

void TChildProcess::Reap(bool kill) {
    // Closing the input comes before the wait, because a child that reads to end of file would
    // otherwise never exit.
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
    if (pid_ <= 0) return;
    if (kill) ::kill(pid_t(pid_), SIGKILL);
    int st = 0;
    while (waitpid(pid_t(pid_), &st, 0) < 0 && errno == EINTR) {}
    // Exit code 3 gives 3; an end by SIGKILL (9) gives 137.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 1;
    pid_ = 0;
    // The join lets the reader take in the last output, so ErrorText is complete once Finish or
    // Kill returns.
    if (reader_.joinable()) reader_.join();
}

int TChildProcess::Finish() {
    Reap(false);
    return status_;
}

void TChildProcess::Kill() { Reap(true); }

#endif
