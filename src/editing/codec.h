#pragma once
// The field codec of the Edit Message window, free of any window: a message
// taken apart into named, typed rows of text, and those rows built back into
// message bytes. The two directions are one contract: decoding a message and
// encoding its rows unchanged gives back its bytes, except where
//   - a Sound message stores a volume of 255 or an attenuation of 64
//     explicitly (the encoder leaves such a byte and its mask bit out);
//   - a name stands in more than one row of its list (it resolves to the
//     first such row);
//   - a text holds a backslash before "n" or "r" (it becomes a line break);
//   - a 24-bit coordinate (protocol 999) stores a fraction byte of 255 (it
//     is written as the next whole unit with a fraction of 0).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/msgtypes.h"
#include "document/protocol.h"

// One row of the field table: label, type label, value text.
struct TFieldRow {
    std::string Parameter, Type, Value;
    friend bool operator==(const TFieldRow&, const TFieldRow&) = default;
};
// The data rows only; the heading row belongs to the window.
using TFieldTable = std::vector<TFieldRow>;

// The side lists that names come from and go to.
struct TCodecLists {
    const std::vector<std::string>& Models;    // row i = model number i + 1
    const std::vector<std::string>& Sounds;    // row i = sound number i + 1
    const std::vector<std::string>& Entities;  // row i = entity number i (the row texts)
};

// The field rows of a message (data[0] is the type byte), read in the
// protocol the message was recorded in. Throws EListError("List index out of
// bounds (N)") at a sound, model or entity number that has no row.
TFieldTable DecodeMsg(const TProtocol& proto, const uint8_t* data, size_t len, const TCodecLists& lists);
// The same, appending to rows: when a list index fails, the rows before the
// failing one are in rows when the error leaves.
void DecodeMsgInto(const TProtocol& proto, const uint8_t* data, size_t len, const TCodecLists& lists,
                   TFieldTable& rows);

// The header table of a block: "Block size", "Camera X", "Camera Y", "Camera Z".
TFieldTable DecodeHeader(int32_t blockSize, const std::array<float, 3>& viewAngles);

struct TEncoded {
    std::vector<uint8_t> Data;  // type byte first; its size is the new MsgLen
    std::string Caption;
};

// Rebuilds a message of the given type from the value texts of its rows (in
// the row order of DecodeMsg; a missing row reads as an empty text). Every
// row is converted before any byte is laid out, so a failure leaves nothing
// half-made and the caller keeps the old message.
//
// old/oldLen: the message being replaced, read in the same protocol, or none
// (a new message). What the rows do not show is taken from it: the second
// and third angle of a setangle message (0 without it), and the wide entity
// and sound forms of a sound message in protocols 666 and 999 (without it the
// wide forms are used only where a value does not fit the narrow ones).
//
// Throws EConvertError with the platform's words: "'x' is not a valid integer
// value", "'x' is not a valid floating point value", and for a real whose
// rounded result leaves the 32-bit range or that is too large for a 32-bit
// real, "Invalid floating point operation" or "Floating point overflow".
// Throws std::invalid_argument for a type that IsEditableType refuses.
TEncoded EncodeMsg(const TProtocol& proto, int type, const TFieldTable& rows, const TCodecLists& lists,
                   const uint8_t* old = nullptr, size_t oldLen = 0);

// The types that EncodeMsg rebuilds: the seventeen with fields and Bad, Nop
// and Disconnect with their one empty row. Every other type shows the single
// "Not editable" row.
bool IsEditableType(const TProtocol& proto, int type);

// What row (0-based) of a type's field table holds, as read in proto (the
// setangle message's angle is a Byte, Short or Float by the protocol); None
// past its rows and for a type that is not editable.
TFieldKind FieldKindAt(const TProtocol& proto, int type, size_t row);

// A stored text as the table shows it: up to its zero byte, line feeds as
// backslash-n and carriage returns as backslash-r; nothing else is escaped.
std::string EscapeNewlines(std::string_view stored);
// The inverse as far as it goes: every backslash-n becomes a line feed, then
// every backslash-r a carriage return.
std::string UnescapeNewlines(std::string_view shown);

// To the nearest integer, an exact half to the even neighbour (2.5 -> 2,
// 3.5 -> 4), as the encoder stores coordinates and angles. The value must lie
// within the range of long long.
long long RoundHalfEven(long double x);

// The nearest 32-bit real; EConvertError "Floating point overflow" when x is
// too large for one.
float Float32(double x);
