#include "document/demofile.h"

#include <cstring>

#include "document/bytereader.h"
#include "document/errors.h"
#include "document/numtext.h"

namespace {

class TFileSource : public TDemoSource {
public:
    TFileSource(std::FILE* f) : f_(f) {
        std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
        if (std::fseek(f_, 0, SEEK_END) == 0) {
#ifdef _WIN32
            const long long end = _ftelli64(f_);
#else
            const long long end = ftello(f_);
#endif
            size_ = end > 0 ? uint64_t(end) : 0;
            std::fseek(f_, 0, SEEK_SET);
        }
    }
    ~TFileSource() override { std::fclose(f_); }

protected:
    size_t Read(uint8_t* out, size_t n) override { return n ? std::fread(out, 1, n, f_) : 0; }

private:
    std::FILE* f_;
};

class TMemorySource : public TDemoSource {
public:
    TMemorySource(const uint8_t* data, size_t size) : data_(data) { size_ = size; }

protected:
    size_t Read(uint8_t* out, size_t n) override {
        const size_t left = size_t(size_ - pos_);
        const size_t k = n < left ? n : left;
        if (k) std::memcpy(out, data_ + pos_, k);
        return k;
    }

private:
    const uint8_t* data_;
};

}  // namespace

std::unique_ptr<TDemoSource> TDemoSource::Open(const std::string& path) {
    return std::make_unique<TFileSource>(OpenForReading(path));
}

std::unique_ptr<TDemoSource> TDemoSource::Memory(const uint8_t* data, size_t size) {
    return std::make_unique<TMemorySource>(data, size);
}

int32_t TDemoSource::ReadHeader() {
    // The line is read a piece at a time: a file that is no demo at all is
    // refused after its first few bytes, however large it is.
    std::string header;
    uint8_t c;
    bool lineFeed = false;
    while (pos_ < size_ && header.size() <= kMaxHeaderLine) {
        if (Read(&c, 1) != 1) break;
        ++pos_;
        if (c == '\n') { lineFeed = true; break; }
        header += char(c);
    }
    int32_t value = 0;
    if (header.size() > kMaxHeaderLine || !TryStrToInt(header, value)) {
        std::string shown = header.substr(0, 40);
        if (header.size() > 40 || (!lineFeed && pos_ < size_)) shown += "...";
        throw EConvertError("'" + shown + "' is not a valid integer value");
    }
    return value;
}

bool TDemoSource::Next(TRawBlock& b) {
    if (pos_ >= size_) return false;
    uint8_t head[kBlockHeaderBytes] = {};
    const size_t got = Read(head, kBlockHeaderBytes);  // a short header reads as zeros
    pos_ += got;
    ByteReader hr(head, kBlockHeaderBytes);
    b.Length = hr.i32();
    for (float& a : b.Angles) a = hr.f32();
    b.FileOffset = pos_;
    const uint64_t want = b.Length > 0 ? uint64_t(uint32_t(b.Length)) : 0;
    const uint64_t left = size_ - pos_;
    const size_t present = size_t(want < left ? want : left);
    // Past the end of the file only enough zeros are made to finish one
    // message; the stored length is never allocated on trust.
    size_t room = present;
    if (want > present) room = size_t(want - present < kShortBlockPadding ? want : present + kShortBlockPadding);
    b.Bytes.resize(room);
    const size_t n = Read(b.Bytes.data(), present);
    if (n < present) std::memset(b.Bytes.data() + n, 0, present - n);
    if (room > present) std::memset(b.Bytes.data() + present, 0, room - present);
    b.Present = n;
    pos_ += n;
    b.EndPos = pos_;
    return true;
}

void TDemoSink::Header(std::string_view line) {
    Write(line.data(), line.size());
    Write("\n", 1);
}

void TDemoSink::BlockHeader(int32_t length, const std::array<float, 3>& angles) {
    uint8_t head[kBlockHeaderBytes];
    PutU32(head, uint32_t(length));
    for (int k = 0; k < 3; ++k) PutF32(head + 4 + 4 * k, angles[size_t(k)]);
    Write(head, sizeof head);
}

void TDemoSink::String(std::string_view text) {
    Write(text.data(), text.size());
    Write("", 1);
}
