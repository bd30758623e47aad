#pragma once
// The message catalogue: for every type code, how long the message is, what
// the Messages window shows for it and what it changes in the document.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/demo.h"
#include "document/measure.h"

// The reader's name of a type code (the word that begins its caption).
const char* MsgTypeName(int code);
// The name under which the Edit Message window lists a type (index 34
// stands for every entity update).
const char* EditListName(int code);

// What loading a message needs and changes: the document being built (one
// nobody follows: the load changes it without notices), the log that notes
// what later expansions rebuild, the block, and the protocol in force.
//
// The rows a load changes are reached only through the context, and only
// those of its own document: one built apart in the context itself, or one
// a holder of the document's key (the reader) builds apart and hands in. No
// context reaches a document that windows follow.
struct TLoadContext {
private:
    std::unique_ptr<TDemoDocument> own_;
    TDocKey key_;

public:
    // Loads into a document of its own (Doc).
    explicit TLoadContext(TLoadLog& log) : own_(std::make_unique<TDemoDocument>()), Doc(*own_), Log(log) {}
    // Loads into doc, built apart by the key's holder.
    TLoadContext(const TDocKey&, TDemoDocument& doc, TLoadLog& log) : Doc(doc), Log(log) {}
    TLoadContext(const TLoadContext&) = delete;
    TLoadContext& operator=(const TLoadContext&) = delete;

    TDemoDocument& Doc;
    TLoadLog& Log;
    TMessageBlock* Block = nullptr;
    TProtocol Proto;
    // Set when the message was a level change ("reconnect\n" stufftext).
    bool LevelChange = false;

    // The rows of Doc that loading fills.
    std::vector<TEntityRow>& Entities() { return Doc.LoadEntities(key_); }
    std::vector<std::string>& Models() { return Doc.LoadModels(key_); }
    std::vector<std::string>& Sounds() { return Doc.LoadSounds(key_); }
    // The values of Doc that loading sets.
    void SetViewEntity(int32_t entity) { Doc.SetViewEntity(key_, entity); }
    void SetLastTime(float time) { Doc.SetLastTime(key_, time); }
    // A level begins (a serverinfo, its models and sounds added to the
    // rows): its names and protocol become Doc's, and its rows end where
    // the rows end now.
    void BeginLevel(std::string_view level, std::string_view map, const TProtocol& proto) {
        Doc.SetLevelName(key_, level);
        Doc.SetMapName(key_, map);
        Doc.EndLevelRows(key_);
        Doc.SetLevels(key_, Doc.Levels() + 1);
        Doc.AddProtocol(key_, proto);
    }
};

enum class TCutResult {
    Ok,
    Bad,        // type byte 0, or a type the protocol does not define
    Truncated,  // the message would run past the end of its block
};

// The parts of LoadMessage kept out of line: a message that is no
// protocol-15 entity update (avail > 0, LevelChange already cleared), and
// the view entity's protocol-15 update of len bytes (the camera follows it).
TCutResult LoadOtherMessage(const uint8_t* msg, size_t avail, TLoadContext& ctx, uint32_t& len);
void LoadViewUpdate(const uint8_t* msg, uint32_t len, TLoadContext& ctx);

// Measures the message whose type byte is msg[0] (avail bytes are left in the
// block, msg[0] included), sets len to its length and applies its side
// effects to the document, the block and the log. Reads no byte at or past
// msg + avail. Makes no caption.
//
// The reader calls it for every message: a protocol-15 entity update,
// nearly every message of a demo, is measured here by table, and only one
// of the view entity (whose origin the block keeps) is read further.
inline TCutResult LoadMessage(const uint8_t* msg, size_t avail, TLoadContext& ctx, uint32_t& len) {
    if (avail == 0) return TCutResult::Truncated;
    ctx.LevelChange = false;
    if (!ctx.Proto.Extended() && IsEntityUpdateIn(ctx.Proto, msg[0])) {
        int32_t entity = 0;
        if (!MeasureNetUpdate(msg, avail, len, entity)) return TCutResult::Truncated;
        if (entity == ctx.Doc.ViewEntity()) LoadViewUpdate(msg, len, ctx);
        return TCutResult::Ok;
    }
    return LoadOtherMessage(msg, avail, ctx, len);
}

// What a caption depends on: the Entities rows' texts, the Models and Sounds
// rows, the view entity and the camera so far, as they stood when the
// message was read.
//
// The Models and Sounds rows only ever grow while messages are read: they
// are the first rows of a load's log (kept there, not copied) and the names
// added after them.
struct TCaptionNames {
    const std::deque<std::string>* Log = nullptr;
    size_t LogCount = 0;
    std::vector<std::string_view> Added;
    size_t Base = 0;  // the level's first name: number k + 1 names row Base + k
    bool Has(long long i) const { return i >= 0 && Base + size_t(i) < LogCount + Added.size(); }
    // The level's name i; empty when there is none.
    std::string_view At(long long i) const {
        if (i < 0) return {};
        size_t k = Base + size_t(i);
        if (k < LogCount) return (*Log)[k];
        k -= LogCount;
        return k < Added.size() ? Added[k] : std::string_view();
    }
};
struct TCaptionState {
    bool Debug = false;
    TProtocol Proto;
    int32_t ViewEntity = 0;
    std::vector<std::string_view> Names;
    TCaptionNames Models;
    TCaptionNames Sounds;
    TVec3 Camera{};
};

// The caption of a measured message of len bytes (type byte included), kept
// in pool; then st takes what the message changes for the captions after it.
// The views st takes in point into msg.
uint32_t CaptionMsg(const uint8_t* msg, size_t len, TCaptionState& st, TCaptionPool& pool);
std::string CaptionText(const uint8_t* msg, size_t len, TCaptionState& st);
// Calls fn(index, caption) for every message of block in order, with the
// captions it shows. A loaded block that has not expanded stays so: its
// captions are made one at a time and not kept (what a search over a whole
// demo wants).
void ForEachCaption(const TMessageBlock& block, const std::function<void(size_t, std::string_view)>& fn);
// The state a document's current rows and values give.
TCaptionState CaptionStateOf(const TDemoDocument& doc, const TProtocol& proto, bool debug);

// Loads one message into the document and gives its caption as the
// document stood before it: what the reader does and a later expansion
// shows, in one call.
TCutResult CutMessage(const uint8_t* msg, size_t avail, TLoadContext& ctx, std::string& caption, uint32_t& len,
                      bool debug = false);

// The printable-text filter: keeps bytes 32 to 126.
void AppendPrintable(std::string& out, const char* text, size_t n);
