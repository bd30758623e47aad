/*
 * Judges a demo by an engine's rules: CheckDemo pulls raw blocks from the source and, while the
 * play lasts, hands the whole ones to a single TChecker, which carries the protocol, list sizes,
 * last time and reconnect state from message to message. A stop ends the judging but not the
 * reading, so that the blocks behind it are still counted. Finish comes last, because its texts
 * need that total and the final warning counts. The functions at the end turn a finished
 * TCheckResult into text.
 */
#include "tools/check.h"

#include <map>
#include <memory>
#include <optional>

#include "document/demo.h"
#include "document/measure.h"
#include "platform/errors.h"
#include "tools/toolprogress.h"

namespace {

// The limits an engine holds a demo to.
constexpr uint32_t kEngineBlockBytes = 64000;
// Entity updates must stay below this number, while a sound's entity may equal it: 8192 stops the
// play in an update but passes in a sound.
constexpr int32_t kEngineEntities = 8192;
constexpr int32_t kEngineSounds = 2048;

// The extended messages an engine reads in every protocol.
bool EngineExtended(int code) { return code == 37 || (code >= 40 && code <= 44) || code == 52; }

template <class T>
std::string Num(T n) {
    return std::to_string(n);
}

// Holds what must outlast a block. Once Block has returned false, or CutShort or BadLength was
// called, no further block may be given to it: a second stop would overwrite the first one's place
// in R.
class TChecker {
public:
    TCheckResult R;
    // The play stopped as a demo ends: at a disconnect or an empty block.
    bool EndsHere = false;

    // Walks one whole block; false once the play has stopped.
    bool Block(uint64_t index, uint64_t headPos, const TRawBlock& b) {
        index_ = index;
        headPos_ = headPos;
        // An empty block is a quiet end like a disconnect, so EndsHere is set and CheckDemo can
        // drop the problem again if this is the demo's last block.
        if (b.Length == 0) {
            Stop(-1, headPos, false, "the block holds no message: an engine ends the play here");
            EndsHere = true;
            return false;
        }
        // Exactly 64000 bytes still pass. The cast to unsigned relies on CheckDemo having turned
        // negative lengths away before.
        if (uint32_t(b.Length) > kEngineBlockBytes) {
            Stop(-1, headPos, true,
                 "the block holds " + Num(uint32_t(b.Length)) + " bytes, more than the " + Num(kEngineBlockBytes) +
                     " an engine reads in one block");
            return false;
        }
        const uint8_t* data = b.Data;
        const size_t size = b.Present;
        size_t pos = 0;
        for (int msg = 0; pos < size; ++msg) {
            const int code = data[pos];
            const uint64_t at = b.FileOffset + pos;
            // The protocol the engine reads this message in.
            TProtocol proto = proto_;
            // Codes 1 to 34 and those from 128 up pass here. Between them only the extended codes
            // pass, and 35 when the demo's protocol is an extended one: 36 stops the play with an
            // error, 37 goes on, and 35 falls through to the quiet stop below.
            if (code == 0 || (code < 128 && code > 34 && !EngineExtended(code) && !(code == 35 && proto_.Extended()))) {
                Stop(msg, at, true, "message code " + Num(code) + " at byte " + Num(at) + " is illegible to an engine");
                return false;
            }
            // EndsHere stays false here, unlike at a disconnect, so this stop remains a problem
            // even in the last block.
            if (code == 35) {
                Stop(msg, at, false, "message 35 at byte " + Num(at) + ": an engine ends the play here");
                return false;
            }
            if (code < 128 && code > 34 && !proto_.Extended()) {
                // Only this message is measured and read in the other protocol; proto_ stays as it
                // is, and the next message starts from it again.
                proto = TProtocol{kProtocolFitz, 0};
                Warn(msg, at, "ext" + Num(code),
                     "message " + Num(code) +
                         " belongs to the extended protocols: an engine reads it in this "
                         "protocol-15 demo, the editor takes it for an entity update");
            }
            // A length of 0 has to stop the walk too, since pos would not move and the loop would
            // not end.
            const TMeasure m = MeasureMsg(proto, data + pos, size - pos);
            if (m.Status != TMeasureStatus::Ok || m.Len == 0) {
                Stop(msg, at, true, "message " + Num(code) + " at byte " + Num(at) + " runs past the end of its block");
                return false;
            }
            if (!Message(msg, at, proto, data + pos, m.Len)) return false;
            pos += m.Len;
        }
        return true;
    }

    void CutShort(uint64_t index, uint64_t headPos, const TRawBlock& b, bool headerCut) {
        index_ = index;
        headPos_ = headPos;
        Stop(-1, headPos, false,
             headerCut ? std::string("the file ends inside the block's header: the block does not play")
                       : "the block is cut short by the end of the file (" + Num(b.Present) + " of " +
                             Num(uint32_t(b.Length)) + " bytes): it does not play");
    }

    void BadLength(uint64_t index, uint64_t headPos, const TRawBlock& b) {
        index_ = index;
        headPos_ = headPos;
        Stop(-1, headPos, false,
             "the block's length (" + std::to_string(b.Length) + ") cannot be right: the file is damaged here");
    }

    // Completes texts that depend on later blocks, so R.Blocks must be set before. With a
    // disconnect in block 4 of 10 blocks, the text gains "the 5 blocks after it never play".
    void Finish() {
        if (EndsHere && R.StopBlock + 1 < R.Blocks)
            R.Problems[stopAt_].Text += ": the " + Num(R.Blocks - R.StopBlock - 1) + " blocks after it never play";
        for (const auto& [key, at] : firsts_) {
            // The first warning of a kind is already in the list, so one is taken off: a count of
            // 4 reads "and 3 more like it".
            const size_t more = counts_[key] - 1;
            if (more) R.Problems[at].Text += " (and " + Num(more) + " more like it)";
        }
        firsts_.clear();
        counts_.clear();
    }

private:
    bool Message(int msg, uint64_t at, const TProtocol& proto, const uint8_t* p, size_t len) {
        const int code = p[0];
        // Asked before the switch and with the message's own protocol, because the same code can
        // be an entity update in one protocol and a message of its own in another.
        if (IsEntityUpdateIn(proto, code)) {
            TEntityUpdate u;
            ParseEntityUpdate(proto, p, len, u);
            if (R.Levels == 0) {
                Stop(msg, at, true, "an entity update before the first serverinfo: an engine has no entities yet");
                return false;
            }
            // The number is taken as a signed 16-bit value, so 40000 becomes -25536 and is refused
            // as negative.
            const int32_t e = int16_t(uint16_t(u.Entity));
            if (e < 0 || e >= kEngineEntities) {
                Stop(msg, at, true,
                     "entity number " + std::to_string(e) + " is outside the 0 to " + Num(kEngineEntities - 1) +
                         " an engine takes");
                return false;
            }
            // A number equal to the list's length is still in the list: with 50 models, 50 passes
            // and 51 is warned of.
            if (u.Model > models_)
                Warn(msg, at, "model",
                     "model " + Num(uint32_t(u.Model)) + " is past the Models list (" + Num(uint32_t(models_)) +
                         "): an engine draws nothing for it");
            return true;
        }
        switch (code) {
        case mcDisconnect:
            Stop(msg, at, false, "a disconnect: an engine ends the play here");
            EndsHere = true;
            return false;
        case mcServerInfo: {
            TServerInfo info;
            if (!ParseServerInfo(p, len, info) || !info.Protocol.Known()) {
                Stop(msg, at, true,
                     "a serverinfo of protocol " + std::to_string(info.Protocol.Version) + ", which no engine speaks");
                return false;
            }
            // The level number is part of the kind, so each such level gets a warning of its own
            // instead of being counted under the first.
            if (R.Levels > 0 && !reconnect_)
                Warn(msg, at, "level" + Num(uint32_t(R.Levels)),
                     "a new level starts without a reconnect before it: an engine goes on, but keeps what it "
                     "knew of the level before");
            ++R.Levels;
            // Block fetches proto_ anew for each message, so the rest of this same block is
            // already read in the new protocol.
            proto_ = info.Protocol;
            models_ = int32_t(info.Models.size());
            sounds_ = int32_t(info.Sounds.size());
            reconnect_ = false;
            // The clock starts afresh with the level; without this, its first low time would be
            // reported as running backwards.
            time_.reset();
            return true;
        }
        case mcStuffText:
            // The word counts anywhere in the text, and the flag holds until the next serverinfo
            // clears it.
            if (LeadingString(p, len).find("reconnect") != std::string_view::npos) reconnect_ = true;
            return true;
        case mcTime: {
            float t = 0;
            if (TimeMsgValue(p, len, t)) {
                if (time_ && t < *time_)
                    Warn(msg, at, "time" + Num(uint32_t(R.Levels)),
                         "time runs backwards, from " + std::to_string(*time_) + " to " + std::to_string(t));
                // The time is kept even when it ran back, so each value is compared with the one
                // before it and not with the highest: 10, 5, 7 gives one warning, for the step
                // from 10 to 5.
                time_ = t;
            }
            return true;
        }
        case mcSound:
        case 29:
        case 44: {
            // The extended protocols' large entity form: an int16 after the
            // mask and its optional volume and attenuation bytes.
            if (code == mcSound && proto.Extended() && len >= 2 && (p[1] & 8)) {
                // The entity follows the code, the mask and up to two optional bytes. A mask of 11
                // (8 + 2 + 1) puts it at 2 + 1 + 1 = 4, a mask of 8 at 2.
                const size_t at16 = size_t(2 + ((p[1] & 1) ? 1 : 0) + ((p[1] & 2) ? 1 : 0));
                if (at16 + 2 <= len) {
                    const int32_t e = int16_t(uint16_t(p[at16] | p[at16 + 1] << 8));
                    if (e > kEngineEntities) {
                        Stop(msg, at, true,
                             "a sound of entity " + std::to_string(e) + ": an engine takes at most " +
                                 Num(kEngineEntities));
                        return false;
                    }
                }
            }
            const int32_t s = SoundNumber(proto, p, len);
            if (s >= kEngineSounds) {
                Stop(msg, at, true,
                     "sound number " + std::to_string(s) + ": an engine takes at most " + Num(kEngineSounds - 1));
                return false;
            }
            if (s > sounds_)
                Warn(msg, at, "sound",
                     "sound " + std::to_string(s) + " is past the Sounds list (" + Num(uint32_t(sounds_)) +
                         "): an engine plays nothing for it");
            return true;
        }
        default: return true;
        }
    }

    // Records the end of the play. Its problem has severity Error even for a quiet end; only
    // StopIsError tells the two apart. StopOffset is the block header's position, while the
    // problem keeps the message's own.
    void Stop(int msg, uint64_t at, bool error, std::string text) {
        R.PlaysToEnd = false;
        R.StopBlock = index_;
        R.StopIsError = error;
        R.StopOffset = headPos_;
        stopAt_ = R.Problems.size();
        R.Problems.push_back({index_, msg, at, TCheckSeverity::Error, std::move(text)});
    }

    // A warning of a kind is said once; the later ones are counted.
    void Warn(int msg, uint64_t at, const std::string& kind, std::string text) {
        if (counts_[kind]++ == 0) {
            firsts_[kind] = R.Problems.size();
            R.Problems.push_back({index_, msg, at, TCheckSeverity::Warning, std::move(text)});
        }
    }

    // Each public method that can report sets these two first; Stop and Warn take the block from
    // them.
    uint64_t index_ = 0, headPos_ = 0;
    size_t stopAt_ = 0;
    TProtocol proto_;
    int32_t models_ = 0, sounds_ = 0;
    bool reconnect_ = false;
    std::optional<float> time_;
    // Indexes into R.Problems by kind of warning. They stay right only while entries are added at
    // the end and no entry before them is removed.
    std::map<std::string, size_t> firsts_;
    std::map<std::string, size_t> counts_;
};

}  // namespace

bool TCheckResult::HasErrors() const {
    // A disconnect with blocks after it counts here as well, since Stop records it as an Error
    // although StopIsError is false.
    for (const TCheckProblem& p : Problems)
        if (p.Severity == TCheckSeverity::Error) return true;
    return false;
}

TCheckResult CheckDemo(TDemoSource& src, IHost* host) {
    TChecker c;
    // Tested before ReadHeader, which throws when the header line is no number; an empty file is
    // thus reported as a problem.
    if (src.AtEnd()) {
        c.R.Problems.push_back({0, -1, 0, TCheckSeverity::Error, "the file is empty: there is nothing to play"});
        c.R.PlaysToEnd = false;
        // The move is needed because a member of a local is not moved on return by itself; without
        // it the whole problem list would be copied.
        return std::move(c.R);
    }
    src.ReadHeader();
    std::unique_ptr<TToolProgress> progress;
    if (host) progress = std::make_unique<TToolProgress>(*host, "Checking ", src.SizeKnown() ? src.Size() : 0);
    bool playing = true;
    uint64_t i = 0;
    TRawBlock b;
    // The position is taken before each Next, as that is where the block's header begins; after
    // the call the source has moved on.
    for (uint64_t headPos = src.Pos(); src.Next(b); headPos = src.Pos(), ++i) {
        if (progress && i % TToolProgress::kEvery == 0) progress->Update(b.EndPos);
        // The data begins less than a full header after the block's start when the file ended
        // inside the header.
        const bool headerCut = b.FileOffset - headPos < kBlockHeaderBytes;
        if (b.Length < 0 || b.TooLong) {
            // Past a wrong length no more blocks can be counted.
            if (playing) c.BadLength(i, headPos, b);
            // The damaged block counts as one of the file's blocks, although the loop step that
            // would count it is skipped by the break.
            ++i;
            break;
        }
        if (headerCut || b.Present < size_t(b.Length)) {
            if (playing) c.CutShort(i, headPos, b, headerCut);
            playing = false;
            continue;
        }
        if (playing) playing = c.Block(i, headPos, b);
    }
    c.R.Blocks = i;
    if (i == 0) {
        c.R.Problems.push_back(
            {0, -1, src.Pos(), TCheckSeverity::Error, "the file holds no block: there is nothing to play"});
        c.R.PlaysToEnd = false;
        return std::move(c.R);
    }
    if (c.R.PlaysToEnd) c.R.StopBlock = i;
    // A quiet end in the last block is the end of the demo.
    if (c.EndsHere && c.R.StopBlock + 1 == c.R.Blocks) {
        // The stop's problem is the last entry, because nothing is reported after a stop. Removing
        // it leaves the indexes of the warnings valid for Finish, which does not touch the stop's
        // text when no block follows.
        c.R.Problems.pop_back();
        c.R.PlaysToEnd = true;
    }
    c.Finish();
    return std::move(c.R);
}

TCheckResult CheckDemoFile(const std::string& path, IHost* host) {
    std::unique_ptr<TDemoSource> src = TDemoSource::Open(path);
    return CheckDemo(*src, host);
}

std::string CheckVerdict(const TCheckResult& r) {
    if (r.PlaysToEnd) return "plays to the end";
    return "plays to block " + Num(r.StopBlock) + " of " + Num(r.Blocks);
}

std::string CheckLine(const std::string& file, const TCheckProblem& p) {
    std::string s = file + ":" + Num(p.Block) + ":";
    if (p.Msg >= 0) s += std::to_string(p.Msg) + ":";
    s += p.Severity == TCheckSeverity::Error ? " error: " : " warning: ";
    return s + p.Text;
}

std::string CheckReport(const std::string& file, const TCheckResult& r, size_t maxProblems) {
    std::string s;
    // With 15 problems and a limit of 12, twelve lines are followed by "(and 3 more)". The verdict
    // closes the text without a line break.
    for (size_t k = 0; k < r.Problems.size() && k < maxProblems; ++k) s += CheckLine(file, r.Problems[k]) + "\n";
    if (r.Problems.size() > maxProblems) s += "(and " + Num(r.Problems.size() - maxProblems) + " more)\n";
    return s + file + ": " + CheckVerdict(r);
}
