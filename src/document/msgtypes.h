#pragma once
// One table entry per message type: its names, the rows the Edit Message
// window shows for it (label, kind, how the value is stored) and the bytes
// Insert starts from. The field codec, Insert, the Edit Message window's
// value dialogs and the names of the captions all read it, so a new type is
// one new entry.
//
// How long a message is stays with the measuring function (measure.h): it
// runs for every message of every load and is kept a plain switch for speed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "document/msgcode.h"

// What a field holds: the type column's text, and what the Edit Message
// window asks the new value with (a name list for Sound, Model and Entity,
// a text box for the rest).
enum class TFieldKind : uint8_t { None, Byte, Short, Long, Float, String, Coord, Angle, Sound, Model, Entity };
// "Byte", "Short", ...; "" for None.
const char* FieldKindText(TFieldKind kind);

// How a field's value is stored, in the order of the rows.
enum class TFieldEnc : uint8_t {
    None,         // no bytes (the single empty row of Bad, Nop and Disconnect)
    U8,           // a byte
    I16,          // a signed short (written as its 16 bits)
    I32,          // a signed long
    F32,          // a 32-bit real
    Text,         // a zero-ended text, line breaks shown as \n and \r
    EntityRow,    // a short: the row of the Entities list the text names
    ModelRow,     // a byte: model number, the row of the Models list + 1
    SoundRow,     // a byte: sound number, the row of the Sounds list + 1
    HighNibble,   // the high four bits of the byte the next field ends
    LowNibble,    // the low four bits of that byte
    Coords,       // three coordinates in the protocol's form, each shown with a blank after it
    CoordsBare,   // the same without the last blank
    BaseOrigin,   // three coordinates, each followed by an angle of the next row
    BaseAngles,   // those three angles in the protocol's form
    Ratio255,     // a byte shown as a fraction of 255
    Ratio64,      // a byte shown as a fraction of 64
    ProtoAngle,   // one angle in the protocol's form (shown as Byte, Short or Float), then two
                  // more that are not shown and stay as they were
    SoundMasked,  // a field of the sound message, laid out by its mask (see the codec)
};

struct TFieldSpec {
    const char* Label = "";
    TFieldKind Kind = TFieldKind::None;
    TFieldEnc Enc = TFieldEnc::None;
};

// How the codec lays a type's rows out: none (the one "Not editable" row),
// row after row by their encodings, or the sound message's mask.
enum class TMsgLayout : uint8_t { NotEditable, Rows, Sound };

// What a caption shows after the type's name, and what it takes from the
// message for the captions after it.
enum class TCaptionForm : uint8_t {
    Name,        // the name alone
    Stat,        // a blank (and, in debug captions, the index and the value)
    Long,        // a blank and the long
    SetView,     // a blank and the entity, which becomes the view entity
    SoundName,   // a blank and the sound's name (its number when it has none)
    Time,        // a blank and the time
    Quoted,      // a blank and the text in double quotes
    Text,        // a blank and the text
    ServerInfo,  // a blank and the level; the lists and the protocol follow it
    PlayerName,  // a blank and the player's name quoted; the player's row takes it
    ClientData,  // a blank (and, in debug captions, the bits)
    Baseline,    // a blank, the entity, a blank and the model; the entity's row takes it
    Signon,      // " - " and the stage
    Bytes2,      // a blank, a byte, a blank and a byte
};

// What reading a message changes in the document being built.
enum class TLoadEffect : uint8_t {
    None,
    ViewEntity,   // the view entity
    Time,         // the block's time and the demo's last time
    PrintText,    // the block's printed text grows
    LevelChange,  // "reconnect\n": a level change
    ServerInfo,   // the level, the map, the Models and Sounds lists, the protocol
    PlayerName,   // the player's row of the Entities list
    Baseline,     // the entity's row of the Entities list
};

struct TMsgType {
    int Code = -1;
    // The reader's name (the word a caption begins with).
    const char* Name = "";
    // The name the Edit Message window lists the type under; none for
    // types past Sellscreen (their row is the entity updates' one).
    const char* EditName = nullptr;
    TMsgLayout Layout = TMsgLayout::NotEditable;
    std::array<TFieldSpec, 7> Fields{};
    size_t FieldCount = 0;
    // The caption an edited message gets: "{n}" stands for the value text
    // of row n (1-based) as entered.
    const char* EditCaption = "";
    // The bytes after the type byte that Insert starts from; none when the
    // type cannot be inserted.
    std::optional<std::string_view> Default;
    TCaptionForm Caption = TCaptionForm::Name;
    TLoadEffect Load = TLoadEffect::None;

    std::span<const TFieldSpec> Rows() const { return {Fields.data(), FieldCount}; }
};

// The entry of a type code; null for a code no protocol defines (and for
// the entity updates, which have no entry).
const TMsgType* FindMsgType(int code);

// The Edit Message list's name for the entity updates (its row 34).
inline constexpr const char* kEntityUpdateEditName = "UpdateEntity";
// The reader's name of the entity updates.
inline constexpr const char* kEntityUpdateName = "updateentity";
