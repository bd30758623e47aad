#pragma once
// A message's byte buffer. Nearly every message of a real demo is under 20
// bytes, so those live inside the message itself and loading a demo does not
// pay one allocation per message for them. Longer buffers go to the heap;
// the same 20 bytes then hold the capacity and the pointer, which keeps the
// whole buffer at 24 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

class TBytes {
public:
    static constexpr size_t kInline = 20;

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
        if (this != &o) {
            release();
            moveFrom(o);
        }
        return *this;
    }
    ~TBytes() { release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t* data() { return onHeap() ? heap() : buf_; }
    const uint8_t* data() const { return onHeap() ? heap() : buf_; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    uint8_t operator[](size_t i) const { return data()[i]; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }

    void assign(const uint8_t* p, size_t n) {
        if (n <= kInline) {
            // p may point into this buffer, inline or on the heap
            uint8_t* old = onHeap() ? heap() : nullptr;
            if (n) std::memmove(buf_, p, n);
            delete[] old;
            size_ = uint32_t(n);
            return;
        }
        if (onHeap() && n <= capacity()) {
            std::memmove(heap(), p, n);
            size_ = uint32_t(n);
            return;
        }
        uint8_t* q = new uint8_t[n];
        std::memcpy(q, p, n);
        release();
        setHeap(q, n);
        size_ = uint32_t(n);
    }
    // Keeps the first min(old, n) bytes; new bytes are zero.
    void resize(size_t n) {
        const size_t old = size_;
        if (n <= kInline) {
            if (onHeap()) {
                uint8_t* q = heap();
                std::memcpy(buf_, q, n);  // n < old here
                delete[] q;
            } else if (n > old) {
                std::memset(buf_ + old, 0, n - old);
            }
            size_ = uint32_t(n);
            return;
        }
        if (onHeap() && n <= capacity()) {
            if (n > old) std::memset(heap() + old, 0, n - old);
            size_ = uint32_t(n);
            return;
        }
        uint8_t* q = new uint8_t[n]();
        std::memcpy(q, data(), old < n ? old : n);
        release();
        setHeap(q, n);
        size_ = uint32_t(n);
    }

    friend bool operator==(const TBytes& a, const TBytes& b) {
        return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
    }

private:
    bool onHeap() const { return size_ > kInline; }
    uint8_t* heap() const {
        uint8_t* p;
        std::memcpy(&p, buf_ + 4, sizeof p);
        return p;
    }
    size_t capacity() const {
        uint32_t c;
        std::memcpy(&c, buf_, 4);
        return c;
    }
    void setHeap(uint8_t* p, size_t cap) {
        const uint32_t c = uint32_t(cap);
        std::memcpy(buf_, &c, 4);
        std::memcpy(buf_ + 4, &p, sizeof p);
    }
    // Frees a heap buffer; the buffer is then empty.
    void release() {
        if (onHeap()) delete[] heap();
        size_ = 0;
    }
    void moveFrom(TBytes& o) {
        size_ = o.size_;
        std::memcpy(buf_, o.buf_, kInline);
        o.size_ = 0;
    }

    uint32_t size_ = 0;
    uint8_t buf_[kInline] = {};
    static_assert(kInline >= 4 + sizeof(uint8_t*), "the inline bytes hold the heap buffer's address");
};
