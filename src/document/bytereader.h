#pragma once
// The one bounds-checked reader for every binary format of the program.
// Reads past the end never touch memory: they yield zero and clear ok().
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size) : p_(data), size_(size) {}

    size_t pos() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
    bool ok() const { return ok_; }
    const uint8_t* data() const { return p_; }

    bool skip(size_t n) {
        if (n > remaining()) {
            ok_ = false;
            pos_ = size_;
            return false;
        }
        pos_ += n;
        return true;
    }
    uint8_t u8() {
        if (pos_ >= size_) {
            ok_ = false;
            return 0;
        }
        return p_[pos_++];
    }
    int8_t i8() { return static_cast<int8_t>(u8()); }
    // n bytes into out; past the end out is zeroed and the read fails.
    bool bytes(void* out, size_t n) {
        if (n > remaining()) {
            if (n) std::memset(out, 0, n);
            ok_ = false;
            pos_ = size_;
            return false;
        }
        if (n) std::memcpy(out, p_ + pos_, n);
        pos_ += n;
        return true;
    }
    uint16_t u16() {
        if (remaining() < 2) {
            ok_ = false;
            pos_ = size_;
            return 0;
        }
        uint16_t v = uint16_t(p_[pos_] | (p_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        if (remaining() < 4) {
            ok_ = false;
            pos_ = size_;
            return 0;
        }
        uint32_t v = uint32_t(p_[pos_]) | (uint32_t(p_[pos_ + 1]) << 8) | (uint32_t(p_[pos_ + 2]) << 16) |
                     (uint32_t(p_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Signed 16-bit eighths of a unit.
    float coord() { return float(i16()) * 0.125f; }
    // One byte, 256 steps per turn, in degrees.
    float angle() { return float(u8()) * (360.0f / 256.0f); }
    // Bytes up to the next zero byte; the zero is consumed. Without a zero
    // before the end the read fails and the whole rest is returned.
    std::string_view cstring() {
        size_t start = pos_ < size_ ? pos_ : size_;
        const void* z = start < size_ ? std::memchr(p_ + start, 0, size_ - start) : nullptr;
        if (!z) {
            ok_ = false;
            pos_ = size_;
            return {reinterpret_cast<const char*>(p_ + start), size_ - start};
        }
        size_t end = size_t(static_cast<const uint8_t*>(z) - p_);
        pos_ = end + 1;
        return {reinterpret_cast<const char*>(p_ + start), end - start};
    }

private:
    const uint8_t* p_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Little-endian stores, for the writer and the message builders.
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void PutF32(uint8_t* p, float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    PutU32(p, b);
}
