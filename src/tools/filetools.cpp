#include "tools/filetools.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>

#include "document/demo.h"
#include "document/demobuilder.h"
#include "document/demofile.h"
#include "document/measure.h"
#include "platform/errors.h"
#include "platform/fileio.h"
#include "tools/toolprogress.h"

namespace fs = std::filesystem;

const char* const kLevelQuestionText =
    "This appears to be a multi level demo. Do you want to split it into a new file?";
const char* const kSpliceTooFewText = "You must select 2 or more files to splice";
const char* const kKeepPartialText = "The result is not complete. Save what was read before the damage?";

namespace {

// What stops a tool at a block: its length field cannot be right, or the
// file ends inside it. Empty when the block is whole.
std::string Damage(const TRawBlock& b, const std::string& file, uint64_t index) {
    const std::string what = BlockDamageText(b);
    if (what.empty()) return {};
    const bool cutShort = !b.ShortHead() && b.Length >= 0 && !b.TooLong;
    return "Block " + std::to_string(index) + " of " + file + what +
           (cutShort ? " and was left out." : ": the file is damaged there.");
}

void WriteBlock(TDemoSink& out, const TRawBlock& b) {
    out.Write(b.Head.data(), b.Head.size());
    if (b.Present) out.Write(b.Data, b.Present);
}

// The block holds a level change: its first message is the stufftext
// "reconnect\n".
bool IsReconnect(const TRawBlock& b) {
    if (b.Present < 2 || b.Data[0] != mcStuffText) return false;
    const uint8_t* text = b.Data + 1;
    const void* end = std::memchr(text, 0, b.Present - 1);
    if (!end) return false;
    return std::string_view(reinterpret_cast<const char*>(text), size_t(static_cast<const uint8_t*>(end) - text)) ==
           "reconnect\n";
}

std::string Canonical(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(PathOf(path), ec), ec);
    return ec ? PathText(PathOf(path).lexically_normal()) : PathText(p);
}

// True when file is stem followed by decimal digits: a piece of that stem.
bool PieceOf(const std::string& file, const std::string& stem) {
    const std::string f = Canonical(file);
    // The stem ends in a dot, which canonical forms keep.
    std::string s = Canonical(stem);
    if (s.empty() || s.back() != '.') s += '.';
    if (f.size() <= s.size() || f.compare(0, s.size(), s) != 0) return false;
    return std::all_of(f.begin() + std::ptrdiff_t(s.size()), f.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Walks a block's messages as Splice and Compress do, calling
// fn(code, pos, len) for each; a serverinfo changes proto for the rest.
// Returns where the walk stopped (size when every byte was framed).
template <class Fn>
size_t WalkMessages(const uint8_t* data, size_t size, TProtocol& proto, Fn fn) {
    size_t pos = 0;
    while (pos < size) {
        if (data[pos] == 0) {
            // a bad message measures nothing: the next byte is looked at
            fn(0, pos, size_t(1));
            ++pos;
            continue;
        }
        const TMeasure m = MeasureMsg(proto, data + pos, size - pos);
        if (m.Status != TMeasureStatus::Ok || m.Len == 0) return pos;
        fn(int(data[pos]), pos, size_t(m.Len));
        if (data[pos] == mcServerInfo) {
            TProtocol p;
            if (ServerInfoProtocol(data + pos, m.Len, p) && p.Known()) proto = p;
        }
        pos += m.Len;
    }
    return pos;
}

// Calls fn(code) for every message of a block as Compress walks it.
template <class Fn>
void WalkBlock(const uint8_t* data, size_t size, TProtocol& proto, Fn fn) {
    WalkMessages(data, size, proto, [&](int code, size_t, size_t) { fn(code); });
}

}  // namespace

bool KeepPartial(TPartial partial, TToolResult& res, const std::string& out, IHost& host) {
    if (!res.Damaged) return true;
    bool keep = partial == TPartial::Keep;
    if (partial == TPartial::Ask) {
        std::string question;
        for (const std::string& n : res.Notes) question += n + "\n";
        keep = host.AskYesNo(question + kKeepPartialText);
    }
    if (!keep) res.Notes.push_back("Nothing was written to " + out + ".");
    return keep;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::exists(PathOf(a), ec) && fs::exists(PathOf(b), ec)) {
        const bool same = fs::equivalent(PathOf(a), PathOf(b), ec);
        if (!ec) return same;
    }
    return Canonical(a) == Canonical(b);
}

std::string SplitStem(const std::string& path) {
    fs::path p = PathOf(path);
    if (p.has_extension() && p.has_stem()) p.replace_extension();
    return PathText(p) + ".";
}

// ---- Split

TToolResult SplitDemo(const std::string& path, const TSplitOptions& options, IHost& host) {
    TToolResult res;
    std::unique_ptr<TDemoSource> src = TDemoSource::Open(path);
    if (src->AtEnd()) return res;
    std::string stem = SplitStem(path);
    if (PieceOf(path, stem))
        throw EDemoError("Cannot split " + path + ": its pieces are named " + stem + "0, " + stem +
                         "1 and so on, and one of them would replace it. Rename it first.");
    src->ReadHeader();
    const std::string header = src->HeaderLine() + "\n";
    TToolProgress progress(host, "Splitting ", src->SizeKnown() ? src->Size() : 0);

    // One series of pieces: its stem, the number of the piece being written
    // and its opening (the header line and the series' first three blocks).
    int n = 0;
    std::vector<uint8_t> opening(header.begin(), header.end());
    int openingBlocks = 0;
    std::unique_ptr<TDemoFileSink> out;
    std::string outName;
    auto finish = [&] {
        if (!out) return;
        out->Commit();
        out.reset();
        res.Files.push_back(outName);
    };
    auto start = [&](bool withOpening) {
        finish();
        outName = stem + std::to_string(n);
        out = std::make_unique<TDemoFileSink>(outName);
        if (withOpening) out->Write(opening.data(), opening.size());
        else out->Write(header.data(), header.size());
    };
    // A new stem may not name the input or a piece written in this run.
    auto usable = [&](const std::string& s) {
        if (PieceOf(path, s)) return false;
        for (const std::string& f : res.Files)
            if (PieceOf(f, s)) return false;
        return !PieceOf(outName, s);
    };

    start(false);
    uint64_t i = 0;
    int j = 0;
    TRawBlock b;
    while (src->Next(b)) {
        if (std::string d = Damage(b, path, i); !d.empty()) {
            res.Notes.push_back(d);
            res.Damaged = true;
            break;
        }
        WriteBlock(*out, b);
        if (openingBlocks < 3) {
            opening.insert(opening.end(), b.Head.begin(), b.Head.end());
            opening.insert(opening.end(), b.Data, b.Data + b.Present);
            ++openingBlocks;
        }
        std::string newStem;
        if (IsReconnect(b) && options.PickLevelName && host.AskYesNo(kLevelQuestionText)) {
            for (std::string name = options.PickLevelName(); !name.empty(); name = options.PickLevelName()) {
                if (usable(SplitStem(name))) {
                    newStem = SplitStem(name);
                    break;
                }
                host.ShowMessage("Pieces named " + SplitStem(name) + "0, " + SplitStem(name) +
                                 "1 and so on would replace the demo being split or a piece already written. "
                                 "Choose another name.");
            }
        }
        ++i;
        ++j;
        if (i % TToolProgress::kEvery == 0) progress.Update(b.EndPos);
        if (!newStem.empty()) {
            // The next level starts a series of its own, opened by its own
            // first blocks.
            stem = newStem;
            n = 0;
            j = 0;
            opening.assign(header.begin(), header.end());
            openingBlocks = 0;
            start(false);
        } else if (j > ClampSplitSize(options.SplitSize())) {
            ++n;
            j = 0;
            start(true);
        }
    }
    finish();
    return res;
}

// ---- Splice

TToolResult SpliceDemos(const std::string& outPath, const std::vector<std::string>& inputs, IHost& host,
                        TPartial partial) {
    if (inputs.size() < 2) throw EDemoError(kSpliceTooFewText);
    for (const std::string& in : inputs)
        if (SameFile(outPath, in))
            throw EDemoError("Cannot splice into " + outPath + ": it is one of the files to splice.");
    TDemoFileSink out(outPath);
    TToolResult res = SpliceDemos(out, inputs, host);
    if (!KeepPartial(partial, res, outPath, host)) return res;
    out.Commit();
    res.Files.push_back(outPath);
    return res;
}

namespace {

// A block held back by Splice: its header, its message bytes, and the
// protocol in force where it starts.
struct THeldBlock {
    std::array<uint8_t, kBlockHeaderBytes> Head{};
    std::vector<uint8_t> Data;
    TProtocol Proto;
};

// False when no serverinfo of a known protocol can be among the bytes: no
// byte 11 is followed by the number of protocol 15, 666 or 999. Splice
// walks only the blocks where one can be (and every input's last block).
bool MayHoldServerInfo(const uint8_t* data, size_t size) {
    static constexpr std::array<int32_t, 3> kVersions = {kProtocolNet, kProtocolFitz, kProtocolRmq};
    for (const uint8_t* p = data; size >= 5;) {
        const void* hit = std::memchr(p, mcServerInfo, size - 4);
        if (!hit) return false;
        const uint8_t* q = static_cast<const uint8_t*>(hit);
        const int32_t v = int32_t(uint32_t(q[1]) | uint32_t(q[2]) << 8 | uint32_t(q[3]) << 16 | uint32_t(q[4]) << 24);
        if (std::find(kVersions.begin(), kVersions.end(), v) != kVersions.end()) return true;
        size -= size_t(q + 1 - p);
        p = q + 1;
    }
    return false;
}

// The block's messages without its disconnects: what follows a message
// that cannot be framed is kept as it is.
std::vector<uint8_t> WithoutDisconnect(const THeldBlock& b) {
    std::vector<uint8_t> kept;
    TProtocol proto = b.Proto;
    const size_t end = WalkMessages(b.Data.data(), b.Data.size(), proto, [&](int code, size_t pos, size_t len) {
        if (code != mcDisconnect)
            kept.insert(kept.end(), b.Data.begin() + std::ptrdiff_t(pos), b.Data.begin() + std::ptrdiff_t(pos + len));
    });
    kept.insert(kept.end(), b.Data.begin() + std::ptrdiff_t(end), b.Data.end());
    return kept;
}

void WriteHeld(TDemoSink& out, const std::array<uint8_t, kBlockHeaderBytes>& head, const std::vector<uint8_t>& data) {
    std::array<uint8_t, kBlockHeaderBytes> h = head;
    const uint32_t n = uint32_t(data.size());
    for (int i = 0; i < 4; ++i) h[size_t(i)] = uint8_t(n >> (8 * i));
    out.Write(h.data(), h.size());
    if (!data.empty()) out.Write(data.data(), data.size());
}

}  // namespace

TToolResult SpliceDemos(TDemoSink& out, const std::vector<std::string>& inputs, IHost& host) {
    if (inputs.size() < 2) throw EDemoError(kSpliceTooFewText);
    // Every input is opened once first, so that one that cannot be read
    // stops the run before anything is written; a pipe or device is not:
    // it can be read once only (its size is then not known either).
    uint64_t total = 0;
    bool sized = true;
    for (size_t k = 0; k < inputs.size(); ++k) {
        if (!IsStreamPath(inputs[k])) {
            total += TDemoSource::Open(inputs[k])->Size();
            continue;
        }
        sized = false;
        for (size_t j = 0; j < k; ++j)
            if (SameFile(inputs[j], inputs[k]))
                throw EDemoError("Cannot splice " + inputs[k] +
                                 " twice: it is a pipe or device, which can be read once only.");
    }
    if (!sized) total = 0;

    TToolResult res;
    TToolProgress progress(host, "Splicing ", total);
    uint64_t copied = 0;
    uint64_t before = 0;  // the sizes of the files spliced so far
    bool damaged = false;
    // The first file with anything in it gives the header line and the opening.
    bool opened = false;
    // The serverinfo message of the level the output is in, as the last
    // input left it.
    std::vector<uint8_t> level;
    // The last block written: its view angles go with a reconnect block.
    std::array<uint8_t, kBlockHeaderBytes> lastHead{};

    // One block is held back, so that the last block of an input can lose
    // its disconnect (an engine ends the play there) before it is written.
    THeldBlock held;
    bool holding = false;
    auto writeHeld = [&](bool endOfInput) {
        if (!holding) return;
        holding = false;
        if (endOfInput) {
            std::vector<uint8_t> kept = WithoutDisconnect(held);
            // A block left with nothing would end the play as well.
            if (kept.empty()) return;
            WriteHeld(out, held.Head, kept);
        } else {
            WriteHeld(out, held.Head, held.Data);
        }
        lastHead = held.Head;
    };
    auto hold = [&](THeldBlock&& b) {
        writeHeld(false);
        held = std::move(b);
        holding = true;
    };

    for (size_t k = 0; k < inputs.size() && !damaged; ++k) {
        std::unique_ptr<TDemoSource> src = TDemoSource::Open(inputs[k]);
        const uint64_t done = before;
        if (src->AtEnd()) continue;
        src->ReadHeader();
        const bool first = !opened;
        opened = true;
        if (first) out.Header(src->HeaderLine());
        TProtocol proto;
        // The input's first three blocks, and the serverinfo among them.
        std::vector<THeldBlock> opening;
        int infoBlock = -1;
        std::vector<uint8_t> firstInfo;
        auto scan = [&](THeldBlock& b, int index) {
            b.Proto = proto;
            if (!MayHoldServerInfo(b.Data.data(), b.Data.size())) return;
            WalkMessages(b.Data.data(), b.Data.size(), proto, [&](int code, size_t pos, size_t len) {
                if (code != mcServerInfo) return;
                std::vector<uint8_t> info(b.Data.begin() + std::ptrdiff_t(pos),
                                          b.Data.begin() + std::ptrdiff_t(pos + len));
                if (index >= 0 && index < 3 && infoBlock < 0) {
                    infoBlock = index;
                    firstInfo = info;
                }
                level = std::move(info);
            });
        };
        // The opening goes out as it is for the first input, and for any
        // input while the output is in no level yet (the inputs before gave
        // a header and no serverinfo); after a reconnect when this input
        // starts another level than the one the output is in; otherwise the
        // play goes on with this input's fourth block.
        auto placeOpening = [&](const std::vector<uint8_t>& levelBefore) {
            if (first || levelBefore.empty()) {
                for (THeldBlock& b : opening) hold(std::move(b));
            } else if (infoBlock >= 0 && !levelBefore.empty() && firstInfo != levelBefore) {
                THeldBlock reconnect;
                reconnect.Head = lastHead;
                reconnect.Data = msgs::StuffText("reconnect\n");
                hold(std::move(reconnect));
                for (size_t j = size_t(infoBlock); j < opening.size(); ++j) hold(std::move(opening[j]));
            }
            opening.clear();
        };
        const std::vector<uint8_t> levelBefore = level;
        TRawBlock b;
        uint64_t index = 0;
        while (src->Next(b)) {
            // A whole block header with nothing after it ends the file.
            if (!b.ShortHead() && b.Present == 0 && src->AtEnd()) break;
            if (std::string d = Damage(b, inputs[k], index); !d.empty()) {
                res.Notes.push_back(d);
                res.Damaged = true;
                // Past a wrong length nothing more of the file can be framed.
                damaged = b.Length < 0 || b.TooLong;
                break;
            }
            THeldBlock copy;
            copy.Head = b.Head;
            copy.Data.assign(b.Data, b.Data + b.Present);
            scan(copy, int(index));
            ++index;
            if (index <= 3) {
                opening.push_back(std::move(copy));
                if (index == 3) placeOpening(levelBefore);
            } else {
                hold(std::move(copy));
            }
            ++copied;
            if (copied % TToolProgress::kEvery == 0) progress.Update(done + b.EndPos);
        }
        if (!opening.empty()) placeOpening(levelBefore);
        // The last block of every input but the last loses its disconnect.
        writeHeld(k + 1 < inputs.size() && !damaged);
        // (a stream's size is known once it was read)
        before = done + src->Size();
    }
    writeHeld(false);
    return res;
}

// ---- Compress

std::vector<int> WalkCodes(const uint8_t* data, size_t size, TProtocol& proto) {
    std::vector<int> codes;
    WalkBlock(data, size, proto, [&](int t) { codes.push_back(t); });
    return codes;
}

TToolResult CompressDemo(const std::string& inPath, const std::string& outPath, const TCompressOptions& options,
                         IHost& host, TPartial partial) {
    if (SameFile(inPath, outPath)) throw EDemoError("Cannot compress " + inPath + " into itself.");
    std::unique_ptr<TDemoSource> src = TDemoSource::Open(inPath);
    TDemoFileSink out(outPath);
    TToolResult res = CompressDemo(*src, out, options, host, inPath);
    if (!KeepPartial(partial, res, outPath, host)) return res;
    out.Commit();
    res.Files.push_back(outPath);
    return res;
}

TToolResult CompressDemo(TDemoSource& in, TDemoSink& out, const TCompressOptions& options, IHost& host,
                         const std::string& inName) {
    const int64_t rate = options.Lan ? 20 : 10;
    const int64_t before = rate * std::max(0, options.Before);
    const int64_t after = rate * std::max(0, options.After);
    std::bitset<256> events;
    events.set(mcDisconnect);
    events.set(mcSignon);
    for (int code : options.Events)
        if (code >= 0 && code < 256) events.set(size_t(code));

    TToolResult res;
    if (!in.AtEnd()) {
        in.ReadHeader();
        out.Header(in.HeaderLine());
    }
    TToolProgress progress(host, "Compressing ", in.SizeKnown() ? in.Size() : 0);

    // Blocks read but not yet decided, oldest first; their buffers are used
    // again.
    struct TQueued {
        int64_t Index = 0;
        std::vector<uint8_t> Bytes;
    };
    std::deque<TQueued> queue;
    std::vector<std::vector<uint8_t>> spare;
    int64_t first = -before, last = after + 3;
    auto decide = [&] {
        TQueued& q = queue.front();
        if (q.Index >= first && q.Index <= last) out.Write(q.Bytes.data(), q.Bytes.size());
        spare.push_back(std::move(q.Bytes));
        queue.pop_front();
    };

    TProtocol proto;
    TRawBlock b;
    int64_t i = 0;
    while (in.Next(b)) {
        if (std::string d = Damage(b, inName, uint64_t(i)); !d.empty()) {
            res.Notes.push_back(d);
            res.Damaged = true;
            break;
        }
        if (i % int64_t(TToolProgress::kEvery) == 0) progress.Update(b.EndPos);
        bool event = false;
        WalkBlock(b.Data, b.Present, proto, [&](int t) { event = event || events.test(size_t(t)); });
        TQueued q;
        q.Index = i;
        if (!spare.empty()) {
            q.Bytes = std::move(spare.back());
            spare.pop_back();
        }
        q.Bytes.assign(b.Head.begin(), b.Head.end());
        q.Bytes.insert(q.Bytes.end(), b.Data, b.Data + b.Present);
        queue.push_back(std::move(q));
        if (event) {
            first = i - before;
            last = i + after;
        }
        if (i >= before) decide();
        ++i;
    }
    while (!queue.empty()) decide();
    return res;
}
