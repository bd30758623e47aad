#include "document/reader.h"

#include <cctype>
#include <cstring>
#include <new>
#include <vector>

#include "document/blockslabs.h"
#include "document/catalogue.h"
#include "document/demofile.h"
#include "platform/errors.h"

const char* const kTooLargeText =
    "This file is too large to be loaded. Use the File/Split function to split it into loadable chunks.";
const char* const kBadMessageText = "Bad message encountered! Aborting.";
const char* const kMultiLevelText = "This demo has multiple levels. Do you wish to split it?";

// The reader's key to the document it builds and the one it fills.
struct TReaderAccess {
    static TDocKey Key() { return TDocKey(); }
};

namespace {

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
    void ShowProgress() {
        host_.ProgressShow(0, kProgressMax);
        progress_ = true;
    }
    void HideProgress() {
        if (progress_) host_.ProgressHide();
        progress_ = false;
    }
    void DisableBlocks() {
        host_.SetBlocksEnabled(false);
        disabled_ = true;
    }
    void EnableBlocks() {
        if (disabled_) host_.SetBlocksEnabled(true);
        disabled_ = false;
    }

private:
    IHost& host_;
    bool progress_ = false;
    bool disabled_ = false;
};

// The load itself, into a document of its own that nobody follows.
TReadResult ReadInto(TDemoDocument& doc, TDemoSource& src, const std::string& name, IHost& host,
                     const TReadOptions& options) {
    TReadResult result;
    if (src.AtEnd()) {
        result.Outcome = TReadOutcome::EmptyFile;
        return result;
    }
    TLoadScope scope(host);
    scope.ShowProgress();
    doc.SetCDTrack(TReaderAccess::Key(), src.ReadHeader());

    scope.DisableBlocks();
    // A stream tells its size only at its end: its progress shows how far it got.
    const bool sized = src.SizeKnown();
    const uint64_t size = sized ? src.Size() : 0;
    const uint64_t sizeDiv = size > uint64_t(kProgressMax) ? size / kProgressMax : 0;
    int32_t blocks = 0;
    int64_t msgs = 0;
    // What the blocks' later expansions rebuild their state from.
    auto log = std::make_shared<TLoadLog>();
    log->Debug = options.Debug;
    TLoadContext ctx(TReaderAccess::Key(), doc, *log);
    // What every block of the load shares: the captions and the log.
    const auto origin = std::make_shared<const TBlockOrigin>(TBlockOrigin{doc.Pool(), log});
    TRawBlock raw;
    auto& rows = doc.LoadBlocks(TReaderAccess::Key());
    TBlockSlabs slabs;

    while (src.Next(raw)) {
        if (blocks % kProgressEvery == 0) {
            // size div 32000 rounds down, so the quotient can pass the bar's end
            uint64_t bar = sizeDiv ? raw.EndPos / sizeDiv : 0;
            if (bar > uint64_t(kProgressMax)) bar = kProgressMax;
            host.ProgressUpdate(int(bar), "Parsing " + std::to_string(raw.EndPos) +
                                              (sized ? " of " + std::to_string(size) : std::string()));
        }
        if (!options.AnyLength && blocks > kMaxBlocks - 1) {
            host.ShowMessage(options.LimitHint.empty() ? std::string(kTooLargeText)
                                                       : std::string(kTooLargeText) + "\n" + options.LimitHint);
            result.Outcome = TReadOutcome::TooLarge;
            break;
        }
        if (raw.ShortHead()) {
            // Ends the load as a block cut short does, and makes no block.
            std::string text = ShortHeadText(raw);
            text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
            host.ShowMessage(text + ".");
            result.Outcome = TReadOutcome::BadMessage;
            break;
        }

        auto owned = slabs.Make(origin);
        TMessageBlock& block = *owned;
        block.ViewAngles = raw.Angles;
        block.Protocol = ctx.Proto;
        const TBlockStart start{uint32_t(log->Events.size()), uint32_t(log->Models.size()),
                                uint32_t(log->Sounds.size()), doc.ViewEntity()};
        rows.push_back(TBlockRow{blocks, std::move(owned)});
        ++blocks;

        // A negative length cannot be cut into messages, and a block longer
        // than any engine sends is no demo: both end the load like a bad
        // message, with the empty block kept.
        bool bad = raw.Length < 0 || raw.TooLong;
        const size_t length = bad ? 0 : size_t(raw.Length);
        const uint8_t* bytes = raw.Data;
        const size_t have = raw.Size;  // the bytes present, then a few zeros
        const size_t end = length < have ? length : have;
        ctx.Block = &block;
        size_t offset = 0;
        size_t count = 0;
        TBlockNotes notes;
        while (!bad && offset < length) {
            if (offset >= have) {
                bad = true;
                break;
            }  // only zeros would follow
            const uint8_t* p = bytes + offset;
            uint32_t len = 0;
            if (LoadMessage(p, end - offset, ctx, len) != TCutResult::Ok) {
                bad = true;
                break;
            }
            if (p[0] == mcClientData) block.NoteClientData(uint32_t(offset));
            notes.Note(p[0], block.Time);
            if (ctx.LevelChange) {
                ++result.LevelChanges;
                host.AskYesNo(kMultiLevelText);
            }
            offset += len;
            ++count;
        }
        msgs += int64_t(count);
        block.SetLoaded(bytes, offset, std::move(raw.Keep), std::move(raw.Padded), int64_t(raw.FileOffset), count,
                        origin->Log, start);
        block.SetNotes(notes);
        if (options.OnBlock) {
            options.OnBlock(block, blocks - 1);
            rows.pop_back();
        }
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

TReadResult Load(TDemoDocument& doc, TDemoSource* src, const std::string& openPath, const std::string& name,
                 IHost& host, const TReadOptions& options) {
    std::unique_ptr<TDemoSource> opened;
    try {
        if (!src) {
            opened = TDemoSource::Open(openPath);
            src = opened.get();
        }
        // The demo is read apart, so that nothing shows a half-read one
        // (the Progress dialog lets the windows repaint), and put in whole
        // with one Reset.
        auto built = std::make_unique<TDemoDocument>();
        TReadResult r = ReadInto(*built, *src, name, host, options);
        if (r.Outcome == TReadOutcome::EmptyFile) doc.Clear(TReaderAccess::Key());
        else doc.TakeLoaded(TReaderAccess::Key(), *built);
        return r;
    } catch (const std::bad_alloc&) {
        // Hand the memory back before saying so (what was built is gone).
        doc.Clear(TReaderAccess::Key());
        throw EDemoError("Not enough memory to load \"" + name + "\".");
    } catch (...) {
        // A file that cannot be opened, a header that is no number: the
        // document is left empty.
        doc.Clear(TReaderAccess::Key());
        throw;
    }
}

}  // namespace

TReadResult ReadDemoBytes(TDemoDocument& doc, const uint8_t* data, size_t size, const std::string& name, IHost& host,
                          const TReadOptions& options) {
    auto src = TDemoSource::Memory(data, size);
    return Load(doc, src.get(), std::string(), name, host, options);
}

TReadResult ReadDemoSource(TDemoDocument& doc, TDemoSource& src, const std::string& name, IHost& host,
                           const TReadOptions& options) {
    return Load(doc, &src, std::string(), name, host, options);
}

TReadResult ReadDemo(TDemoDocument& doc, const std::string& FileName, IHost& host, const TReadOptions& options) {
    return Load(doc, nullptr, FileName, FileName, host, options);
}
