#pragma once
// A message's byte buffer. Nearly every message of a real demo is under 24
// bytes, so those live inside the message itself and loading a demo does not
// pay one allocation per message for them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class TBytes {
public:
    static constexpr size_t kInline = 24;

    TBytes() = default;
    TBytes(const uint8_t* p, size_t n) { assign(p, n); }
    explicit TBytes(size_t n) { resize(n); }
    TBytes(const TBytes& o) { assign(o.data(), o.size()); }
    TBytes(TBytes&& o) noexcept { moveFrom(o); }
    TBytes& operator=(const TBytes& o) {
        if (this != &o) assign(o.data(), o.size());
        return *this;
    }
    TBytes& operator=(TBytes&& o) noexcept {
        if (this != &o) { heap_.reset(); moveFrom(o); }
        return *this;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t* data() { return heap_ ? heap_.get() : inline_; }
    const uint8_t* data() const { return heap_ ? heap_.get() : inline_; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    uint8_t operator[](size_t i) const { return data()[i]; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }

    void assign(const uint8_t* p, size_t n) {
        resizeDiscard(n);
        if (n) std::memmove(data(), p, n);
    }
    // Keeps the first min(old, n) bytes; new bytes are zero.
    void resize(size_t n) {
        if (n <= kInline && !heap_) {
            if (n > size_) std::memset(inline_ + size_, 0, n - size_);
            size_ = n;
            return;
        }
        if (heap_ && n <= cap_) {
            if (n > size_) std::memset(heap_.get() + size_, 0, n - size_);
            size_ = n;
            return;
        }
        std::unique_ptr<uint8_t[]> p(new uint8_t[n]());
        std::memcpy(p.get(), data(), size_ < n ? size_ : n);
        heap_ = std::move(p);
        cap_ = n;
        size_ = n;
    }

    friend bool operator==(const TBytes& a, const TBytes& b) {
        return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
    }

private:
    void resizeDiscard(size_t n) {
        if (n > kInline && (!heap_ || cap_ < n)) {
            heap_.reset(new uint8_t[n]);
            cap_ = n;
        } else if (n <= kInline && heap_) {
            heap_.reset();
            cap_ = 0;
        }
        size_ = n;
    }
    void moveFrom(TBytes& o) {
        size_ = o.size_;
        cap_ = o.cap_;
        if (o.heap_) heap_ = std::move(o.heap_);
        else std::memcpy(inline_, o.inline_, o.size_);
        o.size_ = 0;
        o.cap_ = 0;
    }

    std::unique_ptr<uint8_t[]> heap_;
    uint32_t size_ = 0;
    uint32_t cap_ = 0;
    uint8_t inline_[kInline] = {};
};
