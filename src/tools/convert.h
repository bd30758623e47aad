#pragma once
// Protocol conversion: a demo, a block or a message rewritten in another
// protocol (15, 666, or 999 with its flags). Every serverinfo is rewritten
// to name the target; every message after it is laid out as the target
// reads it: coordinate and angle widths, the extension bits of entity
// updates and clientdata, the large forms of sounds and baselines. What the
// target lacks is dropped and counted (fog, skybox, bonus flash in 15; alpha
// and scale values where the target has no room for them).
//
// Rules of fit:
//   - from 15 nothing is lost (24-bit coordinates round within 1/510 unit,
//     so converting back gives the original bytes);
//   - 666 to 15 loses nothing when every value fits;
//   - coordinates and angles are rounded to the target's steps, and the
//     largest rounding is reported;
//   - a value that cannot be written (a model or sound number above 255 in
//     15, a coordinate beyond the target's range, ...) refuses the whole
//     conversion, naming the first such case. Nothing is written then.
#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/demofile.h"
#include "document/protocol.h"
#include "platform/host.h"

class TDemoDocument;
class TUndoHistory;

// What a conversion did besides rewriting.
struct TConvertReport {
    uint64_t Blocks = 0;
    uint64_t Msgs = 0;                              // messages read
    uint64_t Rewritten = 0;                         // messages whose bytes changed
    std::map<int, uint64_t> DroppedMsgs;            // left out, by type code
    std::map<std::string, uint64_t> DroppedValues;  // "alpha", "scale", ...
    double MaxCoordRounding = 0;                    // units
    double MaxAngleRounding = 0;                    // degrees
};

// The notes of a report, one line each: the messages dropped by kind, the
// values dropped, the largest rounding. Empty when nothing was lost.
std::vector<std::string> ConvertNotes(const TConvertReport& report);

// A conversion refused: the first value that cannot be written.
class EConvertRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message name used in refusals ("updateentity", "sound", "fog").
std::string MsgName(const TProtocol& proto, int code);

// Converts message after message, following the protocol in force on both
// sides: a serverinfo in the input changes how the input is read and is
// itself rewritten to name the target.
class TProtocolConverter {
public:
    // Before the first serverinfo both sides are read as protocol 15 (a
    // whole demo).
    explicit TProtocolConverter(const TProtocol& target) : TProtocolConverter(target, TProtocol{}, TProtocol{}) {}
    // Starting inside a demo: in is read in inForce, the output is read in
    // outForce until a serverinfo comes (a paste: outForce is the protocol
    // where it lands, and target is the same).
    TProtocolConverter(const TProtocol& target, const TProtocol& inForce, const TProtocol& outForce)
        : target_(target), in_(inForce) {
        SetOut(outForce);
    }

    enum class TOutcome { Same, Rewritten, Dropped, Refused };
    // Converts one whole message (data[0] the type byte; data.size() its
    // length as the input protocol measures it) and appends the result to
    // out (nothing when dropped). On Refused, out is as it was and Why()
    // says what cannot be written.
    TOutcome Msg(std::span<const uint8_t> data, std::vector<uint8_t>& out);
    // Converts a block's message bytes into out (appended); false at the
    // first message that cannot be read or written (Why() names it, with
    // its index in the block). A block index given is named too.
    bool Block(std::span<const uint8_t> bytes, std::vector<uint8_t>& out, int64_t blockIndex = -1);

    const TProtocol& InProtocol() const { return in_; }
    const TProtocol& OutProtocol() const { return out_; }
    void SetInProtocol(const TProtocol& p) { in_ = p; }
    const TProtocol& Target() const { return target_; }
    const std::string& Why() const { return why_; }
    TConvertReport& Report() { return report_; }
    const TConvertReport& Report() const { return report_; }

private:
    void SetOut(const TProtocol& p) {
        out_ = p;
        outName_ = ProtocolText(p);
    }
    TProtocol target_, in_, out_;
    std::string outName_;
    std::vector<const char*> dropped_;
    std::vector<uint8_t> scratch_[2];
    std::string why_;
    TConvertReport report_;
};

// Why a converted block is refused for its size.
std::string BlockTooLongText(size_t bytes);

// "Cannot convert to protocol 15: block 12, message 3 (updateentity): ..."
std::string RefusalText(const TProtocol& target, const std::string& why);

// Streams src into out block by block, the header line as it is. Throws
// EConvertRefused at the first value that cannot be written and at a
// damaged block or a message that cannot be read (a file sink is then not
// to be committed, so nothing is written).
TConvertReport ConvertDemo(TDemoSource& src, TDemoSink& out, const TProtocol& target, IHost& host);

// The editor's File > Convert Protocol: the open demo rewritten in target,
// one step "convert protocol" of the history that sets Modified. Throws
// EConvertRefused with the document unchanged. A demo already in target
// changes nothing (false).
bool ConvertDocument(TDemoDocument& doc, TUndoHistory& history, const TProtocol& target, IHost& host,
                     TConvertReport* report = nullptr);

// The protocol a number and flags name, or a usage text: 15, 666 or 999;
// flags only with 999.
bool ParseTargetProtocol(int version, uint32_t flags, TProtocol& out, std::string& why);
