#pragma once
// The editing commands of the Edit Message window and Insert, free of any
// window: each is one step of the document's history.
#include <optional>
#include <string>
#include <vector>

#include "document/demo.h"
#include "document/history.h"
#include "editing/codec.h"

// The rows, models, sounds and entity texts of a document as the codec reads
// them. The entity texts are copied; keep the value only while the
// document's lists stay as they are.
struct TDocLists {
    explicit TDocLists(const TDemoDocument& doc);
    // The lists message msg of block b counts its model and sound numbers
    // in: the Models and Sounds windows' in the first level, a later
    // level's own as its serverinfo gives them (the windows' lists run on
    // over every level).
    TDocLists(const TDemoDocument& doc, size_t b, size_t msg);
    std::vector<std::string> EntityTexts;
    std::vector<std::string> LevelModels, LevelSounds;  // a later level's
    bool LaterLevel = false;                            // Lists are those
    TCodecLists Lists;
};

// The field rows of message msg of block b, read in the protocol it was
// recorded in. Throws EListError as DecodeMsg does; rows then holds the
// rows before the failing one.
void DecodeDocMsg(const TDemoDocument& doc, size_t b, size_t msg, TFieldTable& rows);

// Encodes rows into message msg of block b and sets Modified: one step
// named name. Nothing changes when a row does not convert (the codec's
// EConvertError leaves).
void EncodeDocMsg(TDemoDocument& doc, TUndoHistory& history, size_t b, size_t msg, const TFieldTable& rows,
                  const std::string& name);

// Sets view angle axis (0 to 2) of every block in rows to value and sets
// Modified: one step named name.
void SetBlocksViewAngle(TDemoDocument& doc, TUndoHistory& history, const std::vector<int>& rows, int axis, float value,
                        const std::string& name);

// The message Insert starts from for a type code; none for a code that
// cannot be inserted.
std::optional<TMsg> DefaultInsertMsg(int code);
extern const char* const kCannotInsertText;

// Inserts the default message of code at the end of block b, then decodes
// and encodes it once, as an edited message leaves: one step "insert " +
// the type's name, with Modified set. Returns the new message's index. A
// decode that fails on a list index keeps the default message in the block
// and leaves with the EListError; a code without a default message throws
// std::invalid_argument.
size_t InsertDefaultMsg(TDemoDocument& doc, TUndoHistory& history, size_t b, int code);

// Marks the document modified without changing it (a command that counts
// as a change whatever it then does, such as Insert before its dialog).
// Nothing is filed in the history: there is nothing to undo.
void MarkModified(TDemoDocument& doc, TUndoHistory& history, const std::string& name);

// Adds name as a new last row of the Models or Sounds list: one step. An
// empty name is refused (EListError with kEmptyPrecacheText): the file ends
// those lists at an empty name.
void PrecacheName(TDemoDocument& doc, TUndoHistory& history, TSideList list, const std::string& name);
extern const char* const kEmptyPrecacheText;
