#include "document/reader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "document/bytereader.h"
#include "document/catalogue.h"
#include "document/numtext.h"
#include "platform/fileio.h"

const char* const kTooLargeText =
    "This file is too large to be loaded. Use the File/Split function to split it into loadable chunks.";
const char* const kBadMessageText = "Bad message encountered! Aborting.";
const char* const kMultiLevelText = "This demo has multiple levels. Do you wish to split it?";

namespace {

constexpr size_t kBlockHeader = 16;
constexpr int kProgressMax = 32000;
constexpr int kProgressEvery = 50;

// Keeps the host's progress dialog and the Blocks list in the load's state
// whichever way the load ends.
class TLoadScope {
public:
    explicit TLoadScope(IHost& host) : host_(host) {}
    ~TLoadScope() {
        if (progress_) host_.ProgressHide();
        if (disabled_) host_.SetBlocksEnabled(true);
    }
    void ShowProgress() { host_.ProgressShow(0, kProgressMax); progress_ = true; }
    void HideProgress() { if (progress_) host_.ProgressHide(); progress_ = false; }
    void DisableBlocks() { host_.SetBlocksEnabled(false); disabled_ = true; }
    void EnableBlocks() { if (disabled_) host_.SetBlocksEnabled(true); disabled_ = false; }

private:
    IHost& host_;
    bool progress_ = false;
    bool disabled_ = false;
};

// The load itself; the side lists are already empty.
TReadResult ReadInto(TDemoDocument& doc, const uint8_t* data, size_t size, const std::string& name,
                     IHost& host, const TReadOptions& options) {
    TReadResult result;
    if (size == 0) {
        result.Outcome = TReadOutcome::EmptyFile;
        return result;
    }
    // The values of the demo read before do not carry over into this one.
    doc.ViewEntity = 0;
    doc.MapName.clear();
    doc.LevelName.clear();
    doc.LastTime = 0;

    TLoadScope scope(host);
    scope.ShowProgress();

    // The header line: the CD track as decimal text up to the first line feed.
    const void* lf = std::memchr(data, '\n', size);
    size_t headerLen = lf ? size_t(static_cast<const uint8_t*>(lf) - data) : size;
    std::string_view header(reinterpret_cast<const char*>(data), headerLen);
    if (!TryStrToInt(header, doc.CDTrack)) {
        // a file that is no demo at all: quote only the start of its "header"
        std::string shown(header.substr(0, 40));
        if (header.size() > 40) shown += "...";
        throw EConvertError("'" + shown + "' is not a valid integer value");
    }
    size_t pos = lf ? headerLen + 1 : size;

    scope.DisableBlocks();
    const long long sizeDiv = size > size_t(kProgressMax) ? (long long)(size / kProgressMax) : 0;
    int32_t blocks = 0;
    int64_t msgs = 0;
    size_t lastMsgs = 0;

    while (pos < size) {
        // Block header: length and three view angles; a short header reads as zeros.
        uint8_t head[kBlockHeader] = {};
        size_t headAvail = size - pos < kBlockHeader ? size - pos : kBlockHeader;
        std::memcpy(head, data + pos, headAvail);
        pos += headAvail;
        ByteReader hr(head, kBlockHeader);
        const int32_t length = hr.i32();
        TVec3 angles{hr.f32(), hr.f32(), hr.f32()};

        // The message bytes the file still holds; the missing rest reads as zero.
        const size_t blockStart = pos;
        const size_t want = length > 0 ? size_t(length) : 0;
        const size_t present = want < size - pos ? want : size - pos;
        pos += present;

        if (blocks % kProgressEvery == 0) {
            // size div 32000 rounds down, so the quotient can pass the bar's end
            long long bar = sizeDiv ? (long long)pos / sizeDiv : 0;
            if (bar > kProgressMax) bar = kProgressMax;
            host.ProgressUpdate(int(bar), "Parsing " + std::to_string(pos) + " of " + std::to_string(size));
        }
        if (blocks > kMaxBlocks - 1) {
            host.ShowMessage(kTooLargeText);
            result.Outcome = TReadOutcome::TooLarge;
            break;
        }

        auto owned = std::make_unique<TMessageBlock>();
        TMessageBlock& block = *owned;
        block.ViewAngles = angles;
        doc.Blocks.push_back(TBlockRow{blocks, std::move(owned)});
        ++blocks;

        // A negative length cannot be cut into messages: it ends the load
        // like a bad message, with the empty block kept.
        bool bad = length < 0;
        // Blocks of a demo run alike: room for as many messages as the last
        // one held spares most of the chain's regrowth.
        if (lastMsgs) block.ReserveMsgs(lastMsgs);
        TCutContext ctx{doc, block, options.Debug};
        const uint8_t* bytes = data + blockStart;
        size_t offset = 0;
        while (!bad && offset < want) {
            if (offset >= present) { bad = true; break; }  // zero padding: a bad message
            std::unique_ptr<TMsg> msg(new TMsg);  // each field has its initial value; no blanket zeroing first
            ctx.LevelChange = false;
            TCutResult cut = CutMessage(bytes + offset, present - offset, ctx, *msg);
            if (cut != TCutResult::Ok) { bad = true; break; }
            msg->FileOffset = int32_t(blockStart + offset);
            msg->Data.assign(bytes + offset, size_t(msg->MsgLen));
            offset += size_t(msg->MsgLen);
            block.InsertMsg(std::move(msg));
            ++msgs;
            if (ctx.LevelChange) {
                ++result.LevelChanges;
                host.AskYesNo(kMultiLevelText);
            }
        }
        lastMsgs = block.MsgCount();
        if (bad) {
            host.ShowMessage(kBadMessageText);
            result.Outcome = TReadOutcome::BadMessage;
            break;
        }
    }

    scope.HideProgress();
    // A load stopped at a bad message leaves the status line as it was.
    if (result.Outcome != TReadOutcome::BadMessage)
        host.SetStatus(name + " loaded, " + std::to_string(blocks) + " blocks, " + std::to_string(msgs) + " msgs");
    scope.EnableBlocks();
    result.Blocks = blocks;
    result.Msgs = msgs;
    return result;
}

}  // namespace

TReadResult ReadDemoBytes(TDemoDocument& doc, const uint8_t* data, size_t size,
                          const std::string& name, IHost& host, const TReadOptions& options) {
    doc.ClearSideLists();
    return ReadInto(doc, data, size, name, host, options);
}

TReadResult ReadDemo(TDemoDocument& doc, const std::string& FileName, IHost& host,
                     const TReadOptions& options) {
    // Emptied first, so that a file that cannot be opened leaves no lists of
    // the demo before.
    doc.ClearSideLists();
    std::vector<uint8_t> bytes = ReadWholeFile(FileName);
    return ReadInto(doc, bytes.data(), bytes.size(), FileName, host, options);
}
