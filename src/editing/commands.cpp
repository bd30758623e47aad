/*
 * Applies edits to a demo document and files them in its history. Each command opens a TEditStep,
 * makes its changes through it, sets the modified flag and commits, and arguments are checked
 * before the step is opened. Messages pass through the codec as text rows, together with the name
 * lists that hold for the level the message lies in. Those lists are put together anew for each
 * call, since edits can change the document's own.
 */
#include "editing/commands.h"

#include <cstdint>
#include <stdexcept>

#include "document/catalogue.h"
#include "document/levels.h"
#include "platform/errors.h"

const char* const kCannotInsertText = "This msg type cannot be inserted. See docs for details.";
const char* const kEmptyPrecacheText =
    "An empty name cannot be precached: the demo file ends the list at an empty name.";

namespace {

// The codec takes plain string lists, while entity rows carry their text as a member, so the texts
// are copied out.
std::vector<std::string> TextsOf(const std::vector<TEntityRow>& rows) {
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(r.Text);
    return out;
}

}  // namespace

// Lists refers to this object's own EntityTexts, which is declared earlier and so is ready when
// the reference is bound. A copy of this object would still refer to the vectors of the original.
TDocLists::TDocLists(const TDemoDocument& doc)
    : EntityTexts(TextsOf(doc.Entities())), Lists{doc.Models(), doc.Sounds(), EntityTexts} {}

namespace {

// Fills a later level's lists for message msg of block b; false in the first
// level (or before any).
bool LaterLevelLists(const TDemoDocument& doc, size_t b, size_t msg, std::vector<std::string>& models,
                     std::vector<std::string>& sounds) {
    // One level (most demos): the windows' lists.
    if (doc.Levels() <= 1 || b >= doc.BlockCount()) return false;
    size_t ib = 0, im = 0, fb = 0, fm = 0;
    // Compares the serverinfo before the message with the first one of the document. If they are
    // the same message, this is the first level and the windows' lists apply.
    if (!ServerInfoBefore(doc, b, msg, ib, im) || !FirstServerInfo(doc, fb, fm) || (ib == fb && im == fm)) return false;
    LevelListsOf(doc.Block(ib).Data(im), models, sounds);
    return true;
}

}  // namespace

// Members are initialised in the order of their declaration, and this depends on it: LevelModels
// and LevelSounds must exist before LaterLevelLists fills them, and LaterLevel must be set before
// Lists chooses.
TDocLists::TDocLists(const TDemoDocument& doc, size_t b, size_t msg)
    : EntityTexts(TextsOf(doc.Entities())),
      LaterLevel(LaterLevelLists(doc, b, msg, LevelModels, LevelSounds)),
      Lists{LaterLevel ? LevelModels : doc.Models(), LaterLevel ? LevelSounds : doc.Sounds(), EntityTexts} {}

void DecodeDocMsg(const TDemoDocument& doc, size_t b, size_t msg, TFieldTable& rows) {
    const TMessageBlock& block = doc.Block(b);
    const auto data = block.Data(msg);
    TDocLists lists(doc, b, msg);
    DecodeMsgInto(block.ProtocolAt(msg), data.data(), data.size(), lists.Lists, rows);
}

void EncodeDocMsg(TDemoDocument& doc, TUndoHistory& history, size_t b, size_t msg, const TFieldTable& rows,
                  const std::string& name) {
    const TMessageBlock& block = doc.Block(b);
    const auto data = block.Data(msg);
    TDocLists lists(doc, b, msg);
    // Converted in full before the message is touched.
    TEncoded e = EncodeMsg(block.ProtocolAt(msg), data[0], rows, lists.Lists, data.data(), data.size());
    // Opened only after the encoding succeeded, so a text that does not convert leaves without a
    // step. The old bytes were passed to the encoder as well, which keeps what the rows do not
    // show.
    TEditStep step(doc, history, name);
    step.SetMsg(b, msg, e.Data, e.Caption);
    step.SetModified();
    step.Commit();
}

void SetBlocksViewAngle(TDemoDocument& doc, TUndoHistory& history, const std::vector<int>& rows, int axis, float value,
                        const std::string& name) {
    if (axis < 0 || axis > 2) throw std::invalid_argument("SetBlocksViewAngle: axis 0 to 2");
    TEditStep step(doc, history, name);
    for (int row : rows) {
        // Row numbers outside the document are passed over and the remaining rows are still
        // changed.
        if (row < 0 || size_t(row) >= doc.BlockCount()) continue;
        // Works on a copy so that the other two axes keep their values.
        TVec3 a = doc.Block(size_t(row)).ViewAngles;
        a[size_t(axis)] = value;
        step.SetViewAngles(size_t(row), a);
    }
    // Also reached when every row was passed over, so the flag does not depend on a block having
    // changed.
    step.SetModified();
    step.Commit();
}

std::optional<TMsg> DefaultInsertMsg(int code) {
    const TMsgType* t = FindMsgType(code);
    if (!t || !t->Default) return std::nullopt;
    TMsg m;
    m.MsgType = code;
    m.Data.reserve(1 + t->Default->size());
    // The table's default holds only the bytes after the type byte, so the code is put in front. A
    // type whose default is empty gives a message of one byte.
    m.Data.push_back(uint8_t(code));
    m.Data.insert(m.Data.end(), t->Default->begin(), t->Default->end());
    m.Caption = t->Name;
    return m;
}

size_t InsertDefaultMsg(TDemoDocument& doc, TUndoHistory& history, size_t b, int code) {
    std::optional<TMsg> msg = DefaultInsertMsg(code);
    // Both checks come before the step, so a refused insert leaves document and history alone.
    if (!msg) throw std::invalid_argument(kCannotInsertText);
    if (b >= doc.BlockCount()) throw EListError("List index out of bounds (" + std::to_string(b) + ")");
    TEditStep step(doc, history, std::string("insert ") + EditListName(code));
    // The count before the insert is the index the new message gets at the end of the block.
    const size_t at = doc.Block(b).MsgCount();
    step.InsertMsg(b, at, *msg);
    step.SetModified();
    // Taken after the insert, because index at names a message only from then on.
    const TMessageBlock& block = doc.Block(b);
    const auto data = block.Data(at);
    const TDocLists lists(doc, b, at);
    TFieldTable rows;
    try {
        DecodeMsgInto(block.ProtocolAt(at), data.data(), data.size(), lists.Lists, rows);
    } catch (const EListError&) {
        // The message stays as inserted, with its default bytes.
        step.Commit();
        throw;
    }
    TEncoded e = EncodeMsg(block.ProtocolAt(at), code, rows, lists.Lists, data.data(), data.size());
    // Belongs to the same step as the insert, so both are undone together.
    step.SetMsg(b, at, e.Data, e.Caption);
    step.Commit();
    return at;
}

void MarkModified(TDemoDocument& doc, TUndoHistory& history, const std::string& name) {
    TEditStep step(doc, history, name);
    step.SetModified();
    step.Commit();
}

void PrecacheName(TDemoDocument& doc, TUndoHistory& history, TSideList list, const std::string& name) {
    // Entity rows are not plain names, so only the two name lists are accepted.
    if (list == TSideList::Entities) throw std::invalid_argument("PrecacheName: Models or Sounds");
    if (name.empty()) throw EListError(kEmptyPrecacheText);
    TEditStep step(doc, history, list == TSideList::Models ? "precache model" : "precache sound");
    // Inserting at the current count puts the name last, so the rows before it keep their numbers
    // and messages that refer to them stay valid.
    step.InsertListRow(list, doc.ListCount(list), name);
    // A list edit is saved with the demo like any other change.
    step.SetModified();
    step.Commit();
}
