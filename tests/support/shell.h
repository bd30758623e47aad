#pragma once
// A shell command line run to its end (POSIX): its exit status and what it
// wrote to standard output.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

struct TShellRun {
    int Status = -1;  // -1 when it could not run or did not exit
    std::string Out;
};

inline TShellRun Shell(const std::string& cmd) {
    TShellRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.Out.append(buf.data(), n);
    const int st = pclose(p);
    r.Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}
