/*
 * Holds one string in one of two layouts, told apart by a tag byte: the characters themselves in
 * the buffer, or a pointer and size for a heap block the object owns. Copies and assignments from
 * text go through assign, which picks the layout by length; moves take the bytes over whole and
 * leave the source empty. The readers build on data and size, so a caller need not know which
 * layout is in use.
 */
#pragma once
// A message caption. Nearly every caption of a demo is under 47 characters
// ("updateentity progs/soldier.mdl (12) "), so those are kept inside the
// message and loading pays no allocation for them; longer ones go to the
// heap. Reads like a std::string_view; converts to std::string.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

class TText {
public:
    // 46 characters fill buf_[0] to buf_[45] and the zero byte takes buf_[46]; a text of 47 goes
    // to a heap block of 48 bytes.
    static constexpr size_t kInline = 46;

    TText() { buf_[0] = 0; }
    TText(std::string_view s) { init(s); }
    TText(const char* s) { init(s ? std::string_view(s) : std::string_view()); }
    TText(const std::string& s) { init(s); }
    TText(const TText& o) { init(o.view()); }
    TText(TText&& o) noexcept {
        // The raw copy takes the heap pointer along, so the source must become an empty inline
        // text, or both destructors would free the same block.
        std::memcpy(this, &o, sizeof *this);
        o.tag_ = 0;
        o.buf_[0] = 0;
    }
    ~TText() { release(); }

    TText& operator=(const TText& o) {
        if (this != &o) assign(o.view());
        return *this;
    }
    TText& operator=(TText&& o) noexcept {
        if (this != &o) {
            release();
            std::memcpy(this, &o, sizeof *this);
            o.tag_ = 0;
            o.buf_[0] = 0;
        }
        return *this;
    }
    TText& operator=(std::string_view s) { return assign(s); }
    TText& operator=(const std::string& s) { return assign(s); }
    TText& operator=(const char* s) { return assign(s ? std::string_view(s) : std::string_view()); }

    TText& assign(std::string_view s) {
        if (s.size() <= kInline) {
            char* old = onHeap() ? heapPtr() : nullptr;  // s may point into it
            // This overwrites the heap pointer kept in buf_, which is why old was fetched first. s
            // may also lie inside buf_ itself, so the ranges can overlap.
            std::memmove(buf_, s.data(), s.size());
            buf_[s.size()] = 0;
            tag_ = uint8_t(s.size());
            delete[] old;
        } else {
            // The new block is filled before the old one is released: s may be part of the old
            // text, and if new throws, this text is unchanged.
            char* p = new char[s.size() + 1];
            std::memcpy(p, s.data(), s.size());
            p[s.size()] = 0;
            release();
            setHeap(p, s.size());
        }
        return *this;
    }

    size_t size() const { return onHeap() ? heapSize() : tag_; }
    bool empty() const { return size() == 0; }
    const char* data() const { return onHeap() ? heapPtr() : buf_; }
    const char* c_str() const { return data(); }
    // Points into this object or its heap block, so it must not be used after the text is assigned
    // to, moved from or destroyed.
    std::string_view view() const { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }
    operator std::string() const { return str(); }
    bool starts_with(std::string_view p) const { return view().substr(0, p.size()) == p; }
    size_t find(std::string_view s, size_t pos = 0) const { return view().find(s, pos); }

    friend bool operator==(const TText& a, const TText& b) { return a.view() == b.view(); }
    friend bool operator==(const TText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const TText& a, const char* b) { return a.view() == std::string_view(b); }
    friend bool operator==(const TText& a, const std::string& b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& os, const TText& t) { return os << t.view(); }

private:
    static constexpr uint8_t kHeap = 0xFF;
    bool onHeap() const { return tag_ == kHeap; }
    char* heapPtr() const {
        char* p;
        // buf_ is a char array with no alignment promised for a pointer, so the pointer is copied
        // out rather than read through a cast.
        std::memcpy(&p, buf_, sizeof p);
        return p;
    }
    size_t heapSize() const {
        size_t n;
        std::memcpy(&n, buf_ + sizeof(char*), sizeof n);
        return n;
    }
    void setHeap(char* p, size_t n) {
        std::memcpy(buf_, &p, sizeof p);
        std::memcpy(buf_ + sizeof p, &n, sizeof n);
        tag_ = kHeap;
    }
    void init(std::string_view s) {
        tag_ = 0;
        assign(s);
    }
    void release() {
        if (onHeap()) delete[] heapPtr();
        tag_ = 0;
        buf_[0] = 0;
    }

    char buf_[kInline + 1];  // the text and its zero byte, or the heap pointer and size
    uint8_t tag_ = 0;        // the inline length, or kHeap
    static_assert(kInline + 1 >= sizeof(char*) + sizeof(size_t));
};

inline std::string operator+(const std::string& a, const TText& b) { return a + b.str(); }
inline std::string operator+(const TText& a, const std::string& b) { return a.str() + b; }
