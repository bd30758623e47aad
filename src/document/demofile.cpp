#include "document/demofile.h"

#include <cstring>

#include "document/bytereader.h"
#include "document/numtext.h"
#include "platform/bigbuffer.h"
#include "platform/errors.h"

namespace {

class TFileSource : public TDemoSource {
public:
    TFileSource(std::FILE* f) : f_(f) {
        // The source reads in chunks of its own: no second buffer.
        std::setvbuf(f_, nullptr, _IONBF, 0);
        // Only a regular file is sized by seeking: a device may seek and
        // tell a size of 0 whatever it holds, and so may a file the system
        // makes as it is read (/proc): a size of 0 is found out by reading.
        long long end = -1;
        if (IsRegularFile(f_) && std::fseek(f_, 0, SEEK_END) == 0) {
#ifdef _WIN32
            end = _ftelli64(f_);
#else
            end = ftello(f_);
#endif
        }
        if (end > 0 && std::fseek(f_, 0, SEEK_SET) == 0) {
            size_ = uint64_t(end);
        } else {
            // A pipe or the like named as a file: read as the stream it is.
            if (end == 0) std::fseek(f_, 0, SEEK_SET);
            std::clearerr(f_);
            size_ = UINT64_MAX;
            sized_ = false;
        }
    }
    ~TFileSource() override { std::fclose(f_); }

protected:
    size_t Read(uint8_t* out, size_t n) override { return n ? std::fread(out, 1, n, f_) : 0; }

private:
    std::FILE* f_;
};

// A stream of unknown length: read until it ends.
class TStreamSource : public TDemoSource {
public:
    TStreamSource(std::FILE* f, bool own) : f_(f), own_(own) {
        size_ = UINT64_MAX;
        sized_ = false;
    }
    ~TStreamSource() override {
        if (own_) std::fclose(f_);
    }

protected:
    size_t Read(uint8_t* out, size_t n) override { return n ? std::fread(out, 1, n, f_) : 0; }

private:
    std::FILE* f_;
    bool own_;
};

class TMemorySource : public TDemoSource {
public:
    TMemorySource(const uint8_t* data, size_t size) : data_(data) { size_ = size; }

protected:
    // (pos_ is where the blocks handed out have got to; the chunk being
    // filled may already hold bytes beyond it, so reading goes on from
    // where it last stopped)
    size_t Read(uint8_t* out, size_t n) override {
        const size_t left = size_t(size_ - read_);
        const size_t k = n < left ? n : left;
        if (k) std::memcpy(out, data_ + read_, k);
        read_ += k;
        return k;
    }

private:
    const uint8_t* data_;
    size_t read_ = 0;
};

}  // namespace

std::unique_ptr<TDemoSource> TDemoSource::Open(const std::string& path) {
    return std::make_unique<TFileSource>(OpenForReading(path));
}

std::unique_ptr<TDemoSource> TDemoSource::Stream(std::FILE* f, bool own) {
    return std::make_unique<TStreamSource>(f, own);
}

std::unique_ptr<TDemoSource> TDemoSource::Memory(const uint8_t* data, size_t size) {
    return std::make_unique<TMemorySource>(data, size);
}

size_t TDemoSource::Ensure(size_t n) {
    const uint64_t leftInFile = size_ - pos_;
    if (n > leftInFile) n = size_t(leftInFile);
    if (have_ - at_ >= n) return n;
    // A new chunk: the bytes not handed out yet move to its start, so what
    // is handed out always lies in one piece. Earlier chunks live on as long
    // as the blocks that point into them.
    const size_t keep = have_ - at_;
    const size_t want = n > kSourceChunk ? n : kSourceChunk;
    const size_t size = size_t(want < leftInFile ? want : leftInFile);
    std::shared_ptr<uint8_t[]> chunk = AllocateBigBuffer(size);
    if (keep) std::memcpy(chunk.get(), chunk_.get() + at_, keep);
    size_t got = keep;
    while (got < size) {
        const size_t r = Read(chunk.get() + got, size - got);
        if (r == 0) break;
        got += r;
    }
    chunk_ = std::move(chunk);
    at_ = 0;
    have_ = got;
    // A file that shrank while being read, or the end of a stream: what is
    // missing is not there.
    if (got < size) {
        size_ = pos_ + got;
        sized_ = true;
    }
    return n < got ? n : got;
}

std::string BlockDamageText(const TRawBlock& b) {
    if (b.ShortHead()) return ": " + ShortHeadText(b);
    if (b.Length < 0) return " has a negative length (" + std::to_string(b.Length) + ")";
    if (b.TooLong) return " claims " + std::to_string(b.Length) + " bytes, more than any demo block";
    if (b.Present < size_t(b.Length))
        return " is cut short (" + std::to_string(b.Present) + " of " + std::to_string(b.Length) + " bytes)";
    return {};
}

bool TDemoSource::AtEnd() {
    if (pos_ < size_ && have_ == at_) Ensure(1);
    return pos_ >= size_;
}

std::string ShortHeadText(const TRawBlock& b) {
    return "the file ends inside a block header (" + std::to_string(b.HeadPresent) + " of " +
           std::to_string(kBlockHeaderBytes) + " bytes)";
}

int32_t TDemoSource::ReadHeader() {
    // Only the first few bytes are looked at: a file that is no demo at all
    // is refused at once, however large it is.
    const size_t n = Ensure(kMaxHeaderLine + 1);
    const char* p = reinterpret_cast<const char*>(chunk_ ? chunk_.get() + at_ : nullptr);
    size_t len = 0;
    while (len < n && p[len] != '\n') ++len;
    const bool lineFeed = len < n;
    headerLine_.assign(p ? p : "", len);
    const std::string& header = headerLine_;
    at_ += lineFeed ? len + 1 : len;
    pos_ += lineFeed ? len + 1 : len;
    int32_t value = 0;
    if (header.size() > kMaxHeaderLine || !TryStrToInt(header, value)) {
        std::string shown = header.substr(0, 40);
        if (header.size() > 40 || (!lineFeed && pos_ < size_)) shown += "...";
        throw EConvertError("'" + ControlBytesShown(shown) + "' is not a valid integer value");
    }
    return value;
}

bool TDemoSource::Next(TRawBlock& b) {
    if (AtEnd()) return false;
    const size_t got = Ensure(kBlockHeaderBytes);
    b.Head.fill(0);
    std::memcpy(b.Head.data(), chunk_.get() + at_, got);
    at_ += got;
    pos_ += got;
    b.HeadPresent = got;
    b.Padded.clear();
    b.TooLong = false;
    if (got < kBlockHeaderBytes) {
        // No length can be read: the block is not there.
        b.Length = 0;
        b.Angles = {};
        b.Data = nullptr;
        b.Size = b.Present = 0;
        b.Keep.reset();
        b.FileOffset = b.EndPos = pos_;
        return true;
    }
    ByteReader hr(b.Head.data(), kBlockHeaderBytes);
    b.Length = hr.i32();
    for (float& a : b.Angles) a = hr.f32();
    b.FileOffset = pos_;
    const uint64_t want = b.Length > 0 ? uint64_t(uint32_t(b.Length)) : 0;
    // A stream is read ahead far enough to tell a block that is too long
    // from one the stream ends inside, as a file's size tells them apart.
    if (!sized_ && want > kMaxBlockBytes) Ensure(kMaxBlockBytes + 1);
    const uint64_t inFile = want < size_ - pos_ ? want : size_ - pos_;
    b.TooLong = inFile > kMaxBlockBytes;
    if (b.TooLong) {
        // No engine sends such a block: its bytes are not read, and the
        // source ends here.
        b.Data = nullptr;
        b.Size = 0;
        b.Keep.reset();
        b.Present = size_t(inFile);
        // A stream is not read on: its end is where the damage is.
        if (!sized_) {
            b.Present = 0;
            size_ = pos_;
            sized_ = true;
        }
        pos_ = size_;
        at_ = have_ = 0;
        b.EndPos = pos_;
        return true;
    }
    // Never more than the file holds: the stored length is not trusted.
    const size_t present = Ensure(size_t(inFile));
    const uint8_t* data = chunk_ ? chunk_.get() + at_ : nullptr;
    if (want > present) {
        // Past the end of the file only enough zeros are made to finish one
        // message, never the whole stored length.
        const size_t room = size_t(want - present < kShortBlockPadding ? want : present + kShortBlockPadding);
        b.Padded.assign(room, 0);
        if (present) std::memcpy(b.Padded.data(), data, present);
        b.Data = b.Padded.data();
        b.Size = room;
        b.Keep.reset();
    } else {
        b.Data = data;
        b.Size = present;
        b.Keep = chunk_;
    }
    b.Present = present;
    at_ += present;
    pos_ += present;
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

void TDemoStreamSink::Write(const void* data, size_t n) {
    if (n && std::fwrite(data, 1, n, f_) != n) throw EDemoError("Cannot write the demo to the output stream");
}
