#pragma once
// A program run as a child process fed through a pipe: started with an
// argument vector (no shell reads it), its standard input written by this
// process, its standard output thrown away and the last part of its
// standard error kept for the message when it fails. POSIX only; on
// Windows Start says that it is not available.
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TChildProcess {
public:
    TChildProcess() = default;
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // argv[0] is looked up in PATH when it holds no '/'. False with Error()
    // saying why ("ffmpeg was not found" when there is no such program).
    bool Start(const std::vector<std::string>& argv);
    // False when the child no longer reads (it ended, or failed).
    bool Write(const void* data, size_t n);
    // Closes its input and waits for it: its exit status, or 128 + the
    // signal that ended it.
    int Finish();
    // Ends it at once and waits for it (a cancel).
    void Kill();
    bool Running() const { return pid_ > 0; }
    // What it wrote to standard error (its last 16 KiB), line ends trimmed.
    std::string ErrorText();
    const std::string& Error() const { return error_; }

private:
    void Reap(bool kill);
    long pid_ = 0;
    int in_ = -1;
    std::thread reader_;
    std::mutex mu_;  // over stderr_, which the reading thread fills
    std::string stderr_;
    std::string error_;
    int status_ = -1;
};
