#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/host.h"

// The progress dialog of a tool that streams a file: "Splitting 1234 of
// 5678", the position and size in bytes ("Splitting 1234" for a stream of
// unknown size, given as 0); the bar (0 to 32000) moves once
// more than 32000 bytes were read. Shown for the object's life.
class TToolProgress {
public:
    static constexpr int kMax = 32000;
    // A tool reports every this many blocks.
    static constexpr uint64_t kEvery = 50;

    TToolProgress(IHost& host, std::string word, uint64_t size) : host_(host), word_(std::move(word)), size_(size) {
        host_.ProgressShow(0, kMax);
    }
    ~TToolProgress() { host_.ProgressHide(); }
    TToolProgress(const TToolProgress&) = delete;
    TToolProgress& operator=(const TToolProgress&) = delete;

    void Update(uint64_t pos) {
        if (pos > uint64_t(kMax) && size_ >= uint64_t(kMax)) bar_ = int(std::min<uint64_t>(pos / (size_ / kMax), kMax));
        // A stream of unknown length (size 0) tells only how far it got.
        host_.ProgressUpdate(bar_, word_ + std::to_string(pos) + (size_ ? " of " + std::to_string(size_) : ""));
    }

private:
    IHost& host_;
    std::string word_;
    uint64_t size_;
    int bar_ = 0;
};
