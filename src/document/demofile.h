#pragma once
// The demo file's framing, shared by the reader, the writer and the file
// tools: a header line, then blocks of an int32 length, three float32 view
// angles and the message bytes. A source reads the file in large chunks and
// hands out one block at a time as a view into its chunk, so that a block's
// bytes are never copied and nothing needs the whole file in memory.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fileio.h"

constexpr size_t kBlockHeaderBytes = 16;
// No engine sends a frame anywhere near this; a longer block is no demo
// (its bytes are never read).
constexpr uint32_t kMaxBlockBytes = 1u << 20;
// The longest header line taken for a number (a CD track is a few digits).
constexpr size_t kMaxHeaderLine = 64;

struct TRawBlock {
    std::array<uint8_t, kBlockHeaderBytes> Head{};  // the 16 header bytes as stored
    int32_t Length = 0;                             // the length field as stored
    std::array<float, 3> Angles{};
    // The message bytes present, then zeros when the file ended first:
    // Data and Size. They stay valid while Keep is held (a block cut short
    // keeps its bytes in Padded instead, and Keep is empty).
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    std::shared_ptr<const uint8_t[]> Keep;
    std::vector<uint8_t> Padded;
    size_t Present = 0;  // how many of them the file held
    // More than kMaxBlockBytes in the file: no bytes are read, and the source is at
    // its end after it.
    bool TooLong = false;
    // The file ends inside the 16 header bytes: HeadPresent of them are
    // there, the block has no length, angles or bytes, and it is the last.
    size_t HeadPresent = kBlockHeaderBytes;
    bool ShortHead() const { return HeadPresent < kBlockHeaderBytes; }
    uint64_t FileOffset = 0;  // file position of the first message byte
    uint64_t EndPos = 0;      // file position after the block

    std::span<const uint8_t> Bytes() const { return {Data, Size}; }
};

class TDemoSource {
public:
    // A file on disk; throws EDemoError ("Cannot open file ...") on failure.
    static std::unique_ptr<TDemoSource> Open(const std::string& path);
    // An open stream read from where it stands to its end, chunk by chunk
    // (standard input, a pipe): its size is known once its end was read.
    // The stream is closed with the source when own is set.
    static std::unique_ptr<TDemoSource> Stream(std::FILE* f, bool own);
    // Bytes in memory (not copied: they must outlive the source).
    static std::unique_ptr<TDemoSource> Memory(const uint8_t* data, size_t size);
    virtual ~TDemoSource() = default;

    // The size of the file; for a stream whose end has not been read yet,
    // the bytes read so far (SizeKnown is false until then).
    uint64_t Size() const { return sized_ ? size_ : pos_ + (have_ - at_); }
    bool SizeKnown() const { return sized_; }
    uint64_t Pos() const { return pos_; }
    // True when nothing is left: for a stream this reads ahead to find out.
    bool AtEnd();

    // The header line's number. Throws EConvertError with the start of the
    // line when it is not a number; a file whose first kMaxHeaderLine bytes
    // hold no line feed is refused at once.
    int32_t ReadHeader();
    // The header line as read by ReadHeader, without its line feed.
    const std::string& HeaderLine() const { return headerLine_; }

    // Reads the next block. A block running past the end of the file keeps
    // the bytes present; the rest reads as zero, but at most a few hundred
    // zeros are made (enough to complete any one message), never the whole
    // stored length. A header cut short by the end of the file gives a block
    // with ShortHead set. False at the end of the file.
    bool Next(TRawBlock& block);

protected:
    virtual size_t Read(uint8_t* out, size_t n) = 0;
    // The file's size, or (while sized_ is false) more than any file holds.
    uint64_t size_ = 0;
    bool sized_ = true;
    uint64_t pos_ = 0;  // file position of the next byte handed out

private:
    // Makes n bytes from pos_ on readable in the chunk (fewer at the end of
    // the file); returns how many are.
    size_t Ensure(size_t n);
    std::shared_ptr<uint8_t[]> chunk_;
    size_t at_ = 0;    // where pos_ is in the chunk
    size_t have_ = 0;  // bytes read into the chunk
    std::string headerLine_;
};

// The size of the chunks a source reads.
constexpr size_t kSourceChunk = size_t(4) << 20;

// Zero bytes appended to a block cut short by the end of the file.
constexpr size_t kShortBlockPadding = 256;

// What every reader and tool says of a header cut short by the end of the
// file: "the file ends inside a block header (9 of 16 bytes)".
std::string ShortHeadText(const TRawBlock& b);
// What is wrong with a block, said after "Block N of FILE": " has a
// negative length (-10)", " claims N bytes, more than any demo block",
// " is cut short (2 of 10 bytes)" or ": " and ShortHeadText. Empty when the
// block is whole.
std::string BlockDamageText(const TRawBlock& b);

// Writes a demo file's framing: the header line, then block after block.
class TDemoSink {
public:
    virtual ~TDemoSink() = default;
    virtual void Write(const void* data, size_t n) = 0;

    void Header(std::string_view line);  // the line feed is added
    // The 16 bytes before a block's messages: length, then the view angles.
    void BlockHeader(int32_t length, const std::array<float, 3>& angles);
    // A text and its zero byte.
    void String(std::string_view text);
};

// A demo file written in place of path, all or nothing (TReplacingFile):
// nothing replaces the target until Commit.
class TDemoFileSink : public TDemoSink {
public:
    explicit TDemoFileSink(const std::string& path) : file_(path) {}
    void Write(const void* data, size_t n) override { file_.Write(data, n); }
    void Commit() { file_.Commit(); }

private:
    TReplacingFile file_;
};

// A demo written to an open stream (standard output), as it goes.
class TDemoStreamSink : public TDemoSink {
public:
    explicit TDemoStreamSink(std::FILE* f) : f_(f) {}
    void Write(const void* data, size_t n) override;

private:
    std::FILE* f_;
};

// A demo file's image in memory.
class TDemoMemorySink : public TDemoSink {
public:
    std::vector<uint8_t> Bytes;
    void Write(const void* data, size_t n) override {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        Bytes.insert(Bytes.end(), p, p + n);
    }
};
