#pragma once
// The in-memory demo: blocks, their messages, the side lists and the
// document values. The document owns everything; windows only show it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/bytes.h"
#include "document/text.h"

using TVec3 = std::array<float, 3>;

// An entity's baseline position (also a scratch point for the camera effect).
struct TPos {
    TVec3 Origin{};
    TVec3 Angles{};
};

// Message type codes that the program treats specially.
enum TMsgCode : int32_t {
    mcBad = 0, mcNop = 1, mcDisconnect = 2, mcUpdateStat = 3, mcVersion = 4, mcSetView = 5,
    mcSound = 6, mcTime = 7, mcPrint = 8, mcStuffText = 9, mcSetAngle = 10, mcServerInfo = 11,
    mcLightStyle = 12, mcUpdateName = 13, mcUpdateFrags = 14, mcClientData = 15, mcStopSound = 16,
    mcUpdateColors = 17, mcParticle = 18, mcDamage = 19, mcSpawnStatic = 20, mcSpawnBinary = 21,
    mcSpawnBaseline = 22, mcTempEntity = 23, mcSetPause = 24, mcSignon = 25, mcCenterPrint = 26,
    mcKilledMonster = 27, mcFoundSecret = 28, mcSpawnStaticSound = 29, mcIntermission = 30,
    mcFinale = 31, mcCDTrack = 32, mcSellScreen = 33, mcCutscene = 34,
};

// Entity updates carry their flags in the type byte; cutscene (34) does not.
inline bool IsEntityUpdate(int32_t type) { return type > mcCutscene && type <= 255; }

// One server message inside a block.
struct TMsg {
    int32_t MsgType = 0;
    int32_t MsgLen = 0;        // type byte included; always Data.size()
    TText Caption;             // what the Messages window shows
    TBytes Data;               // the message as stored, type byte first
    int32_t FileOffset = 0;    // where its type byte stood in the file it came from
    TVec3 Origin{};            // entity updates: the entity's origin after this update
    TVec3 Angles{};            // entity updates: its angles, in degrees
    int32_t Entity = 0;        // spawnbaseline and entity updates

    std::unique_ptr<TMsg> Clone() const { return std::make_unique<TMsg>(*this); }

    // A demo holds hundreds of thousands of messages, made and released
    // together; they come from slabs of equal slots instead of the general
    // heap (demo.cpp).
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;
};

// One recorded frame. Its messages are kept in file order; BlockSize is
// always the sum of their MsgLen, and only the operations below change the
// chain, so that rule cannot be broken from outside.
class TMessageBlock {
public:
    int32_t BlockSize = 0;
    TVec3 ViewAngles{};
    TVec3 CameraOrigin{};      // origin of the view entity in this block's last update of it
    float Time = 0;            // the value of the block's time message
    std::string PrintText;     // printable text of the block's print messages

    TMessageBlock() = default;
    TMessageBlock(const TMessageBlock&) = delete;
    TMessageBlock& operator=(const TMessageBlock&) = delete;

    size_t MsgCount() const { return msgs_.size(); }
    TMsg* FirstMsg() const { return msgs_.empty() ? nullptr : msgs_.front().get(); }
    TMsg* Msg(size_t i) const { return msgs_[i].get(); }
    const std::vector<std::unique_ptr<TMsg>>& Msgs() const { return msgs_; }
    // Index of a message of this block, or -1.
    int IndexOf(const TMsg* m) const;

    // Appends a message; BlockSize grows by its MsgLen.
    TMsg& InsertMsg(std::unique_ptr<TMsg> msg);
    // Makes room for n messages in all without changing the chain.
    void ReserveMsgs(size_t n) { msgs_.reserve(n); }
    // Inserts at index (0..MsgCount()); BlockSize grows by its MsgLen.
    TMsg& InsertMsgAt(size_t index, std::unique_ptr<TMsg> msg);
    // Unlinks and hands back the message; BlockSize shrinks by its MsgLen.
    std::unique_ptr<TMsg> TakeMsg(size_t index);
    // Unlinks and releases the message.
    void RemoveMsg(size_t index) { TakeMsg(index); }
    // Replaces a message's bytes and keeps BlockSize right.
    void SetMsgData(size_t index, TBytes data);

    std::unique_ptr<TMessageBlock> Clone() const;
    // Sum of MsgLen over the chain.
    int64_t MessageBytes() const;

private:
    std::vector<std::unique_ptr<TMsg>> msgs_;
};

// A row of the block list: the block and the number of its caption
// ("block " + number), fixed when the demo was loaded.
struct TBlockRow {
    int32_t Number = 0;
    std::unique_ptr<TMessageBlock> Block;
    std::string Caption() const { return "block " + std::to_string(Number); }
};

// A row of the Entities list: its text and, when it has a baseline, the record.
struct TEntityRow {
    std::string Text;
    std::unique_ptr<TPos> Pos;
};

class TDemoDocument {
public:
    std::vector<TBlockRow> Blocks;
    std::vector<std::string> Models;   // row 0 is the map; model number k is row k - 1
    std::vector<std::string> Sounds;   // sound number k is row k - 1
    std::vector<TEntityRow> Entities;  // row index = entity number

    int32_t CDTrack = 0;
    int32_t ViewEntity = 0;
    std::string MapName;
    std::string LevelName;
    float LastTime = 0;
    bool Modified = false;
    int32_t CurBlock = 0;
    int32_t CurMsg = 0;

    // Empties the block list; the side lists and values stay.
    void ClearBlocks() { Blocks.clear(); }
    // Empties the Models, Sounds and Entities lists.
    void ClearSideLists();
    size_t MessageCount() const;
    // True when every block's BlockSize equals the sum of its messages.
    bool SizesConsistent() const;
};

// Appends msg to block (the form the effects use).
inline TMsg& InsertMsg(TMessageBlock& block, std::unique_ptr<TMsg> msg) {
    return block.InsertMsg(std::move(msg));
}
