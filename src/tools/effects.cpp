/*
 * Makes the editor's bulk changes to a demo: rewriting its times, slowing or speeding a stretch,
 * fading, re-aiming the view and removing messages. The operations read the document's blocks,
 * work out what must differ and go through a TEditStep, which names the edit for the undo history
 * and is committed last. Slow motion and fades work by adding stufftext messages that carry
 * console commands, built by StuffTextMsg. The time fix may touch every block, so it gathers all
 * its differences first and applies them as a single TTimesAction. Where an operation depends on a
 * selection or an entity, that is checked before the step is opened, so a refusal leaves the
 * document untouched.
 */
#include "tools/effects.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "document/bytereader.h"
#include "document/measure.h"
#include "document/numtext.h"
#include "platform/errors.h"

const char* const kSelectGroupText = "You must select a group of blocks to change";
const char* const kFixedTimeText = "Successfully fixed time!";
const char* const kDoneText = "Done";
const char* const kNoTimeAfterText =
    "No block at or after the end of the selection holds a time message: the time per block cannot be measured";
const char* const kNoTimeSpanText =
    "The time does not advance over the selected blocks: the time per block cannot be measured";
const char* const kNoEntitiesText = "The Entities list is empty: there is no entity to view from";
const char* const kNoBaselineText = "Entity %d has no baseline: its position is not known";

namespace {

// The value of the block's last time message, as the reader gives a block
// its Time; false when it holds none.
bool LastTimeOf(const TMessageBlock& block, float& t) {
    // Overwriting t at each time message leaves the last one's value in it when the walk ends.
    bool found = false;
    const uint8_t* bytes = block.Bytes().data();
    block.ForEachMsgIn([&](size_t, int, size_t offset, size_t len, const TProtocol&) {
        if (TimeMsgValue(bytes + offset, len, t)) found = true;
    });
    return found;
}

std::string TimeCaption(float v) { return "time " + FormatReal(double(v)); }

// From a change of this many blocks on, the file chunks the blocks left
// unchanged would keep are let go first.
constexpr size_t kManyBlocks = 4096;

// The new values of the time messages and of the blocks' times, and the
// old ones, as one change. A time message of a block nobody looked at is
// changed in place: its caption is worked out from the bytes when it is
// first shown. One notice for the blocks goes out at the end.
class TTimesAction : public TEditAction {
public:
    // One changed message. Block and Msg find it in an expanded block, Pos (the offset of its type
    // byte) in the raw bytes. Bits are kept instead of floats so that undo puts back exactly what
    // was there.
    struct TMsgTime {
        uint32_t Block, Msg, Pos;
        uint32_t Before, After;  // the float32 bits
    };
    // The Time kept with a block is a copy of its last time message, so it has to be changed and
    // restored along with the message.
    struct TBlockTime {
        uint32_t Block;
        uint32_t Before, After;
    };
    std::vector<TMsgTime> Msgs;
    std::vector<TBlockTime> Blocks;
    // Bits of the document's last time before and after the change; it is set on undo and redo
    // even when no message differs.
    uint32_t LastBefore = 0, LastAfter = 0;
    // Size of the range reported as changed after undo or redo; 0, an empty demo, sends no notice.
    size_t BlockCount = 0;

    void Undo(TDemoDocument& doc, const TDocKey& key) override { Set(doc, key, false); }
    void Redo(TDemoDocument& doc, const TDocKey& key) override { Set(doc, key, true); }
    size_t Bytes() const override {
        return sizeof *this + Msgs.size() * sizeof(TMsgTime) + Blocks.size() * sizeof(TBlockTime);
    }

private:
    // Undo and redo share this path and differ only in which half of each pair is written. A
    // rewritten time message keeps its length, so the recorded offsets hold in both directions.
    void Set(TDemoDocument& doc, const TDocKey& key, bool after) {
        if (Msgs.size() >= kManyBlocks) {
            // The few blocks without a change would keep every file chunk
            // beside the copies the changed blocks make.
            std::vector<bool> changing(doc.BlockCount());
            for (const TMsgTime& m : Msgs)
                if (m.Block < changing.size()) changing[m.Block] = true;
            doc.ReleaseFileChunks(key, [&](size_t b) { return changing[b]; });
        }
        for (const TMsgTime& m : Msgs) {
            TMessageBlock& b = doc.Block(key, m.Block);
            const float v = std::bit_cast<float>(after ? m.After : m.Before);
            // An expanded block has messages with captions of their own, so data and caption are
            // replaced together. Otherwise the four value bytes are overwritten, one past the type
            // byte at Pos.
            if (b.Expanded()) {
                uint8_t bytes[5] = {uint8_t(mcTime)};
                PutF32(bytes + 1, v);
                doc.SetMsgData(key, m.Block, m.Msg, bytes, TimeCaption(v));
            } else {
                PutF32(b.MutableBytes() + m.Pos + 1, v);
            }
        }
        for (const TBlockTime& t : Blocks)
            doc.Block(key, t.Block).Time = std::bit_cast<float>(after ? t.After : t.Before);
        doc.SetLastTime(key, std::bit_cast<float>(after ? LastAfter : LastBefore));
        if (BlockCount) doc.BlocksChanged(key, 0, BlockCount);
    }
};

}  // namespace

// Writes a number in plain decimal, without an exponent. It is first printed with 15 significant
// digits in scientific form, then the digits are laid out again around the point: 0.0125 gives
// digits 125 and exponent -2, hence "0." plus one zero plus "125". Infinities and NaN come out as
// "0".
std::string ConsoleReal(double value) {
    if (!std::isfinite(value) || value == 0) return "0";
    char buf[40];
    *std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific, 14).ptr = 0;
    const char* p = buf;
    std::string out;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    // Room for the 15 digits that the precision of 14 after the point yields.
    char digits[16];
    int nd = 0;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && nd < 16) digits[nd++] = *p;
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (nd > 1 && digits[nd - 1] == '0') --nd;
    // Below 1, the first significant digit stands -exponent places after the point, so one zero
    // fewer goes before it.
    if (exponent < 0) {
        out += "0.";
        out.append(size_t(-exponent - 1), '0');
        out.append(digits, size_t(nd));
        return out;
    }
    // the integer part, padded with zeros past the significant digits
    for (int k = 0; k <= exponent; ++k) out += k < nd ? digits[k] : '0';
    // Digits beyond the integer part become the fraction: 12.5 has digits 125 and exponent 1, so
    // "12" is followed by ".5". For 150, digits 15 and exponent 2, a zero was padded and no point
    // is written.
    if (nd > exponent + 1) {
        out += '.';
        out.append(digits + exponent + 1, size_t(nd - exponent - 1));
    }
    return out;
}

// The message is the type byte, the text and a closing zero, hence the two extra bytes reserved.
// Callers end the text with a newline so that the console runs it as a command.
TMsg StuffTextMsg(std::string_view text) {
    TMsg m;
    m.MsgType = mcStuffText;
    m.Data.reserve(text.size() + 2);
    m.Data.push_back(uint8_t(mcStuffText));
    m.Data.insert(m.Data.end(), text.begin(), text.end());
    m.Data.push_back(0);
    m.Caption = "stufftext " + std::string(text);
    return m;
}

// ---- Fix time

std::optional<float> TimeStepOf(double seconds) {
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // values.
    if (!(seconds > 0) || seconds > double(std::numeric_limits<float>::max())) return std::nullopt;
    const float step = float(seconds);
    // A tiny positive double, such as 1e-60, becomes 0 as a float and would not advance the time.
    if (!(step > 0)) return std::nullopt;
    return step;
}

TTimeMethod DefaultTimeMethod(const TDemoDocument& doc) {
    return doc.Selection().Count() >= 2 ? TTimeMethod::SelectedBlocks : TTimeMethod::Standardize;
}

// Walks all time messages in order and computes a new value for each by the chosen method; the
// document is not changed until the walk is over. Even when no value differs, the step sets
// Modified and the closing message is shown.
void FixTime(TDemoDocument& doc, TUndoHistory& history, IHost& host, TTimeMethod method, float step) {
    // The caller's step is kept here because two of the methods reuse step for the distance
    // between neighbouring messages.
    const float base = step;
    float previous = 0, clock = 0;
    const size_t n = doc.BlockCount();
    const bool useSelection = doc.Selection().Count() >= 2;
    auto action = std::make_unique<TTimesAction>();
    action->BlockCount = n;
    action->LastBefore = action->LastAfter = std::bit_cast<uint32_t>(doc.LastTime());
    bool anyTime = false;

    // Hides the progress display on leaving the function, also by an exception. The flag keeps the
    // explicit Hide before the final message and the destructor from hiding it twice.
    struct TProgress {
        IHost& host;
        bool shown = false;
        void Hide() {
            if (shown) host.ProgressHide();
            shown = false;
        }
        ~TProgress() { Hide(); }
    } progress{host};
    host.ProgressShow(0, int(n));
    progress.shown = true;
    for (size_t i = 0; i < n; ++i) {
        const TMessageBlock& block = doc.Block(i);
        // With fewer than two blocks selected, no block counts as selected here.
        const bool selected = useSelection && doc.Selection().Selected(int(i));
        if (i % 50 == 0) host.ProgressUpdate(int(i), "Fixing " + std::to_string(i) + " of " + std::to_string(n));
        bool blockHasTime = false;
        float blockTime = 0;
        const uint8_t* bytes = block.Bytes().data();
        block.ForEachMsgIn([&](size_t m, int, size_t offset, size_t len, const TProtocol&) {
            float t;
            if (!TimeMsgValue(bytes + offset, len, t)) return;
            // The first message is measured against itself, so its distance is 0.
            if (previous == 0) previous = t;
            float out = 0;
            switch (method) {
            case TTimeMethod::Standardize:
                // Old values are ignored: the messages get 0, step, twice step and so on.
                out = clock;
                clock = clock + step;
                break;
            case TTimeMethod::Linearize:
                // Distances are kept but made positive, so a jump back becomes a jump forward: 10,
                // 10.1, 5, 5.1 turn into about 0, 0.1, 5.2, 5.3.
                step = std::fabs(t - previous);
                previous = t;
                out = clock + step;
                clock = clock + step;
                break;
            case TTimeMethod::SelectedBlocks:
                // Selected messages follow the previous result by base; the others return to their
                // own time, apart from float rounding. With base 0.1 and the middle two of 10,
                // 10.5, 11, 11.5 selected, the result is about 10, 10.1, 10.2, 11.5.
                step = t - previous;
                clock = previous;
                previous = t;
                if (selected) {
                    out = clock + base;
                    // The next message is measured from the new time, so a run of selected
                    // messages advances by base each time.
                    previous = out;
                } else {
                    out = clock + step;
                }
                break;
            }
            const uint32_t before = std::bit_cast<uint32_t>(t), after = std::bit_cast<uint32_t>(out);
            // Only differing bits are recorded, which keeps the undo data small when most times
            // are already right.
            if (before != after) action->Msgs.push_back({uint32_t(i), uint32_t(m), uint32_t(offset), before, after});
            blockHasTime = true;
            blockTime = out;
        });
        // A block without a time message keeps the Time it has and does not affect the document's
        // last time.
        if (blockHasTime) {
            anyTime = true;
            action->LastAfter = std::bit_cast<uint32_t>(blockTime);
            const uint32_t before = std::bit_cast<uint32_t>(block.Time), after = std::bit_cast<uint32_t>(blockTime);
            if (before != after) action->Blocks.push_back({uint32_t(i), before, after});
        }
    }
    if (!anyTime) action->LastAfter = action->LastBefore;
    TEditStep edit(doc, history, "fix time");
    if (!action->Msgs.empty() || !action->Blocks.empty() || action->LastAfter != action->LastBefore)
        edit.Apply(std::move(action));
    edit.SetModified();
    edit.Commit();
    progress.Hide();
    host.ShowMessage(kFixedTimeText);
}

// ---- Slow and Fast Mo

bool ChangeMo(TDemoDocument& doc, TUndoHistory& history, IHost& host, int mode) {
    // Mode 0 halves the average time per block, any other mode doubles it, and the result is set
    // as host_framerate over the stretch. Ten selected blocks spanning 0.5 seconds average 0.05,
    // giving about 0.025 or 0.1.
    const TBlockSelection& sel = doc.Selection();
    if (sel.Count() < 2) {
        host.ShowMessage(kSelectGroupText);
        return false;
    }
    const size_t first = size_t(sel.First());
    const size_t count = size_t(sel.Count());
    const size_t n = doc.BlockCount();
    // the time at the nearest block at or after from that holds a time message
    auto timeFrom = [&](size_t from, float& t) {
        for (size_t b = from; b < n; ++b)
            if (LastTimeOf(doc.Block(b), t)) return true;
        return false;
    };
    float t1 = 0, t2 = 0;
    // The second time is taken just past count blocks, so the span covers count whole intervals. A
    // selection reaching the end of the demo has no such block and is refused.
    if (!timeFrom(first, t1) || !timeFrom(first + count, t2)) {
        host.ShowMessage(kNoTimeAfterText);
        return false;
    }
    const float span = t2 - t1;
    const float avg = span / float(count);
    const float value = mode == 0 ? avg * 0.5f : avg * 2.0f;
    // Catches a time that stands still or runs backwards, NaN, and a result that overflowed or
    // shrank to zero.
    if (!(span > 0) || !std::isfinite(value) || !(value > 0)) {
        host.ShowMessage(kNoTimeSpanText);
        return false;
    }
    // The reset goes into the last block of the unbroken run, and at least one block after the
    // first, so it cannot share a block with the command it ends.
    size_t end = first + 1;
    while (end + 1 < n && sel.Selected(int(end + 1))) ++end;

    TEditStep step(doc, history, mode == 0 ? "slow mo" : "fast mo");
    step.InsertMsg(first, doc.Block(first).MsgCount(), StuffTextMsg("host_framerate " + ConsoleReal(value) + "\n"));
    step.InsertMsg(end, doc.Block(end).MsgCount(), StuffTextMsg("host_framerate 0\n"));
    step.SetModified();
    step.Commit();
    return true;
}

// ---- Fade

int FadeLevel(int direction, int k, int n) {
    // A single block gets the final level at once, which also avoids dividing by zero.
    if (n <= 1) return direction == 0 ? 0 : 255;
    // Rounded down, with k from 0 to n - 1: five blocks give 0, 63, 127, 191, 255, or 255, 192,
    // 128, 64, 0 for direction 0. The 64-bit product cannot overflow for large k.
    const int up = int((255LL * k) / (n - 1));
    return direction == 0 ? 255 - up : up;
}

bool DoFade(TDemoDocument& doc, TUndoHistory& history, IHost& host, int direction, TFadeColour colour) {
    const TBlockSelection& sel = doc.Selection();
    if (sel.Count() < 2) {
        host.ShowMessage(kSelectGroupText);
        return false;
    }
    const std::string colourText = colour == TFadeColour::Black ? "0 0 0 " : "255 255 255 ";
    const size_t first = size_t(sel.First());
    // Only the unbroken run from the first selected block is faded. If a gap follows that block
    // directly, run is 1 and it gets the final level.
    size_t run = 0;
    while (first + run < doc.BlockCount() && sel.Selected(int(first + run))) ++run;
    TEditStep step(doc, history, direction == 0 ? "fade in" : "fade out");
    std::string text;
    for (size_t k = 0; k < run; ++k) {
        text = "v_cshift " + colourText;
        AppendInt(text, FadeLevel(direction, int(k), int(run)));
        text += '\n';
        const size_t b = first + k;
        step.InsertMsg(b, doc.Block(b).MsgCount(), StuffTextMsg(text));
    }
    step.SetModified();
    step.Commit();
    return true;
}

// ---- ReCamera

TVec3 AimAngles(const TVec3& camera, const TVec3& target) {
    // Yaw is brought into 0 up to 360, and pitch is the negated elevation, so looking up is
    // negative. From the origin to (0, -100, 100), yaw -90 becomes 270, the elevation is 45 and
    // the pitch -45.
    const float dx = target[0] - camera[0];
    const float dy = target[1] - camera[1];
    const float dz = target[2] - camera[2];
    constexpr float kDegrees = 180.0f * (1.0f / std::numbers::pi_v<float>);
    float yaw = 0, elevation = 0;
    // Straight above or below there is no horizontal direction, so yaw is fixed at 0. The 270
    // gives a pitch of -270, the same direction as 90.
    if (dx == 0 && dy == 0) {
        yaw = 0;
        elevation = dz > 0 ? 90.0f : 270.0f;
    } else {
        yaw = std::atan2(dy, dx) * kDegrees;
        if (yaw < 0) yaw += 360.0f;
        // atan2 just below 0 can round up to a full turn
        if (yaw >= 360.0f) yaw = 0;
        const float h = std::sqrt(dx * dx + dy * dy);
        elevation = std::atan2(dz, h) * kDegrees;
    }
    // Subtracting from zero gives a plain 0 for a level view, where negating would give -0.
    return {0.0f - elevation, yaw, 0.0f};
}

bool ReCamera(TDemoDocument& doc, TUndoHistory& history, IHost& host, const TReCameraOptions& o) {
    const auto& entities = doc.Entities();
    if (entities.empty()) {
        host.ShowMessage(kNoEntitiesText);
        return false;
    }
    // Rows serve both as indexes into the entity list and as entity numbers, so they are checked
    // before use.
    auto rowThere = [&](int row) {
        if (row >= 0 && size_t(row) < entities.size()) return true;
        host.ShowError("List index out of bounds (" + std::to_string(row) + ")");
        return false;
    };
    if (!rowThere(o.Camera) || (o.Track && !rowThere(o.Target))) return false;
    TVec3 camera{}, target{};
    // Tracking starts from the baseline positions, so both entities must have one. Without
    // tracking no position is needed.
    if (o.Track) {
        for (int row : {o.Camera, o.Target}) {
            if (entities[size_t(row)].Pos) continue;
            std::string text = kNoBaselineText;
            // The placeholder is replaced by hand, so the text must keep its "%d": replace throws
            // when find comes back without a match.
            text.replace(text.find("%d"), 2, std::to_string(row));
            host.ShowMessage(text);
            return false;
        }
        camera = entities[size_t(o.Camera)].Pos->Origin;
        target = entities[size_t(o.Target)].Pos->Origin;
    }

    const TBlockSelection& sel = doc.Selection();
    const int last = [&] {
        const std::vector<int> rows = sel.Rows();
        return rows.empty() ? -1 : rows.back();
    }();
    TEditStep step(doc, history, "recamera");
    bool inserted = false;
    // Starts at block 0, not at the selection, because the positions depend on every update before
    // it. With nothing selected last is -1 and the loop does not run.
    for (int b = 0; b <= last; ++b) {
        const TMessageBlock& block = doc.Block(size_t(b));
        if (o.Track) {
            // Followed through the bytes: a block is not expanded for it.
            ForEachUpdateOrigin(block, [&](size_t, int32_t e, const TVec3& origin) {
                if (e == o.Camera) camera = origin;
                else if (e == o.Target) target = origin;
            });
        }
        // Tested after the updates are followed, so unselected blocks still move the camera and
        // target.
        if (!sel.Selected(b)) continue;
        if (!inserted) {
            TMsg setview;
            setview.MsgType = mcSetView;
            // The entity number is written as 16 bits, low byte first.
            setview.Data = {uint8_t(mcSetView), uint8_t(o.Camera & 0xFF), uint8_t((o.Camera >> 8) & 0xFF)};
            setview.Caption = "setview " + entities[size_t(o.Camera)].Text + " (" + std::to_string(o.Camera) + ")";
            step.InsertMsg(size_t(b), block.MsgCount(), setview);
            inserted = true;
        }
        // The block's own updates are already counted, so the angles fit the positions at its end.
        if (o.Track) step.SetViewAngles(size_t(b), AimAngles(camera, target));
    }
    if (!step.Empty()) step.SetModified();
    step.Commit();
    host.ShowMessage(kDoneText);
    return true;
}

// ---- Remove

bool RemoveMatches(const TProtocol& proto, std::span<const uint8_t> data, int typeRow, int entity) {
    if (data.empty()) return false;
    const int type = data[0];
    if (typeRow >= 0 && typeRow < kRemoveEntityRow && type == typeRow) return true;
    if (entity < 0 || !IsEntityUpdateIn(proto, type)) return false;
    TEntityUpdate u;
    return ParseEntityUpdate(proto, data.data(), data.size(), u) && u.Entity == entity;
}

size_t RemoveMsgs(TDemoDocument& doc, TUndoHistory& history, int typeRow, int entity) {
    TEditStep step(doc, history, "remove");
    if (doc.Selection().Count() >= int(kManyBlocks)) {
        // The blocks that will lose a message, as far as the reader's notes
        // tell (the rest would keep every file chunk beside their copies).
        const bool byType = typeRow >= 0 && typeRow < kRemoveEntityRow && entity < 0;
        step.ReleaseFileChunks([&](size_t b) {
            if (!doc.Selection().Selected(int(b))) return false;
            const TBlockNotes* notes = doc.Block(b).Notes();
            // A block without notes may hold the type, so it counts as changing too.
            return !byType || !notes || notes->Holds(typeRow);
        });
    }
    size_t removed = 0;
    // Indexes are collected during the walk and removed after it, since removing inside would
    // change the messages being walked.
    std::vector<size_t> doomed;
    for (int row : doc.Selection().Rows()) {
        if (row < 0 || size_t(row) >= doc.BlockCount()) continue;
        doomed.clear();
        const TMessageBlock& block = doc.Block(size_t(row));
        block.ForEachMsgIn([&](size_t m, int, size_t offset, size_t len, const TProtocol& proto) {
            if (RemoveMatches(proto, block.Bytes().subspan(offset, len), typeRow, entity)) doomed.push_back(m);
        });
        // from the last, so that the earlier indexes stay
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) step.RemoveMsg(size_t(row), *it);
        removed += doomed.size();
    }
    // When nothing matched, Modified is left as it was and 0 is returned.
    if (removed) step.SetModified();
    step.Commit();
    return removed;
}
