#pragma once
// The in-memory demo: blocks, their messages, the side lists and the
// document values. The document owns everything; windows only show it,
// follow its change notices, and refer to blocks and messages by index.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/block.h"
#include "document/changes.h"
#include "document/protocol.h"
#include "document/selection.h"

// A row of the Entities list: its text and, when it has a baseline, the record.
struct TEntityRow {
    std::string Text;
    std::unique_ptr<TPos> Pos;
};

class TDemoDocument;
class TEditStep;
struct TLoadContext;
struct TReaderAccess;

// The pass key of the document's changing operations. Only the undo
// history and its steps (which keep what they change, so that it can be
// taken back, and lend the key to their actions for each Undo and Redo)
// and the reader (which builds a demo apart and puts it in whole) make
// one, and none can be copied: every other change of a document goes
// through an edit step, one undo step announced by the operations'
// notices. The tests make theirs through TTestAccess
// (tests/support/testkey.h).
class TDocKey {
    TDocKey() = default;
    friend class TEditStep;
    friend class TUndoHistory;
    friend struct TLoadContext;
    friend struct TReaderAccess;
    friend struct TTestAccess;

public:
    TDocKey(const TDocKey&) = delete;
    TDocKey& operator=(const TDocKey&) = delete;
};

class TDemoDocument {
public:
    TDemoDocument();
    ~TDemoDocument();
    TDemoDocument(const TDemoDocument&) = delete;
    TDemoDocument& operator=(const TDemoDocument&) = delete;

    // Document values: read by all, set with the key, each change
    // announced (Values).
    int32_t CDTrack() const { return cdTrack_; }
    int32_t ViewEntity() const { return viewEntity_; }
    const std::string& MapName() const { return mapName_; }
    const std::string& LevelName() const { return levelName_; }
    float LastTime() const { return lastTime_; }
    void SetCDTrack(const TDocKey&, int32_t track);
    void SetViewEntity(const TDocKey&, int32_t entity);
    void SetMapName(const TDocKey&, std::string_view name);
    void SetLevelName(const TDocKey&, std::string_view name);
    void SetLastTime(const TDocKey&, float time);
    // The search position, as the selection holds it.
    int32_t CurBlock() const { return selection_.CurBlock(); }
    int32_t CurMsg() const { return selection_.CurMsg(); }
    int32_t FindResume() const { return selection_.FindResume(); }

    // The protocols of the demo's serverinfo messages, in order of
    // appearance (one entry per change).
    const std::vector<TProtocol>& Protocols() const { return protocols_; }
    void SetProtocols(const TDocKey&, std::vector<TProtocol> protocols);
    // Adds proto unless it is the last one already.
    void AddProtocol(const TDocKey&, const TProtocol& proto);
    // The serverinfo messages read: the demo's levels.
    int32_t Levels() const { return levels_; }
    void SetLevels(const TDocKey&, int32_t levels);
    // Where each level's rows end in the Models and Sounds lists (its
    // serverinfo's names follow those of the levels before), and whether
    // the user has changed either list since the load (Save then rebuilds
    // the serverinfo messages from those rows). The list operations keep
    // them: a row inserted at the end of a level's rows is that level's.
    const std::vector<size_t>& LevelModelEnds() const { return modelEnds_; }
    const std::vector<size_t>& LevelSoundEnds() const { return soundEnds_; }
    size_t FirstLevelModels() const { return modelEnds_.empty() ? 0 : modelEnds_[0]; }
    size_t FirstLevelSounds() const { return soundEnds_.empty() ? 0 : soundEnds_[0]; }
    bool ListsEdited() const { return listsEdited_; }
    void SetFirstLevelRows(const TDocKey&, size_t models, size_t sounds);
    // A level's rows end where the lists end now (a serverinfo was read).
    void EndLevelRows(const TDocKey&);
    void SetListsEdited(const TDocKey&, bool edited);

    // Unsaved changes. Set by the edit steps of the commands that count as
    // changes, cleared by a load and by Save; Undo and Redo bring back what
    // it was at their step. Every change is announced (Modified; a load's
    // within its Reset).
    bool Modified() const { return modified_; }
    void SetModified(const TDocKey&, bool on);

    // Blocks.
    size_t BlockCount() const { return blocks_.size(); }
    const TMessageBlock& Block(size_t i) const { return *blocks_[i].Block; }
    // A block to change; announce the change with BlocksChanged.
    TMessageBlock& Block(const TDocKey&, size_t i) { return *blocks_[i].Block; }
    const TBlockRow& Row(size_t i) const { return blocks_[i]; }
    const std::vector<TBlockRow>& Blocks() const { return blocks_; }
    // The captions new blocks of this document share.
    const std::shared_ptr<TCaptionPool>& Pool() const { return pool_; }
    std::unique_ptr<TMessageBlock> NewBlock() const { return std::make_unique<TMessageBlock>(pool_); }

    void InsertBlocks(const TDocKey&, size_t at, std::vector<TBlockRow> rows);
    std::vector<TBlockRow> RemoveBlocks(const TDocKey&, size_t first, size_t count);
    // Lets go of the file's chunks that only a few blocks still point into
    // (after a change of many blocks): those blocks take copies of their
    // bytes. A change of representation only, not announced. Before such a
    // change, changing(row) tells the rows it will copy out of their chunks
    // (they count as gone), so that each chunk goes as soon as they have.
    void ReleaseFileChunks(const TDocKey&, const std::function<bool(size_t)>& changing = {});
    // Announces that blocks changed in place (header values, messages).
    void BlocksChanged(const TDocKey&, size_t first, size_t count = 1);

    // Message operations on block b, announced.
    void InsertMsgAt(const TDocKey&, size_t b, size_t index, const TMsg& msg);
    TMsg TakeMsg(const TDocKey&, size_t b, size_t index);
    void SetMsgData(const TDocKey&, size_t b, size_t index, std::span<const uint8_t> data, std::string_view caption);

    // Side lists.
    const std::vector<std::string>& Models() const { return models_; }
    const std::vector<std::string>& Sounds() const { return sounds_; }
    const std::vector<TEntityRow>& Entities() const { return entities_; }
    // Each returns the level whose rows the row joined or left (kNoLevel:
    // none). A row inserted where two levels meet joins the earlier one,
    // unless the level is given (a removal taken back puts the row back
    // into the level it left).
    static constexpr size_t kNoLevel = size_t(-1);
    size_t InsertListRow(const TDocKey&, TSideList list, size_t at, std::string text, size_t level = kNoLevel);
    size_t RemoveListRow(const TDocKey&, TSideList list, size_t row);
    size_t ListCount(TSideList list) const;
    // The text of a row of a side list; empty when the row is not there.
    std::string_view ListText(TSideList list, size_t row) const;

    // Empties the block list (the side lists and values stay) and announces
    // it. Nothing of it can be undone: the history does it and forgets its
    // steps (TUndoHistory::ClearBlocks).
    void ClearBlocks(const TDocKey&);
    // The same, handing the rows over (blocks read into a document of
    // their own, to be inserted into another by an edit step:
    // TEditStep::TakeBlocks).
    std::vector<TBlockRow> TakeBlocks(const TDocKey&);
    // Empties everything: blocks, side lists, captions and values (CDTrack
    // aside); Modified is cleared. Announced as a Reset.
    void Clear(const TDocKey&);
    size_t MessageCount() const;
    // True when every block's size equals its messages' total (by
    // construction; kept for the tests' sake).
    bool SizesConsistent() const;

    // The Blocks selection.
    const TBlockSelection& Selection() const { return selection_; }
    void SetCurrent(int row);
    void Select(int row, bool on);
    void SelectOnly(int row);
    void SelectRange(int first, int last, bool on);
    // Selects exactly the rows of runs (first and last row of each, in
    // order), with one notice; the current row stays.
    void SelectRuns(const std::vector<std::pair<int, int>>& runs);
    void ClearSelection();
    // The search position (announced as a Selection change): a block chosen
    // in the Blocks list (row becomes CurBlock, CurMsg 0; nothing for a row
    // that is not there), a message row chosen in the Messages list, and
    // the whole position as Find leaves it. Choosing clears the resume point.
    void ChooseBlock(int row);
    void ChooseMsg(int msg);
    void SetSearchPosition(int block, int msg, int resume);

    // Change notices. Only the key's holders announce, each what they
    // changed.
    TSubscription Subscribe(TObserver observer);
    void Notify(const TDocKey&, const TChange& change) { Announce(change); }
    // Announces that everything changed.
    void NotifyReset(const TDocKey&) { Announce({TChangeKind::Reset}); }

    // The reader builds a demo apart (a document nobody follows) through
    // these, without notices...
    std::vector<TBlockRow>& LoadBlocks(const TDocKey&) { return blocks_; }
    std::vector<std::string>& LoadModels(const TDocKey&) { return models_; }
    std::vector<std::string>& LoadSounds(const TDocKey&) { return sounds_; }
    std::vector<TEntityRow>& LoadEntities(const TDocKey&) { return entities_; }
    // ...and puts it in whole: everything of built (blocks, side lists,
    // captions, values) replaces what this document held, built is left
    // empty, and one Reset is announced. Modified is cleared and the
    // selection emptied; the subscriptions stay.
    void TakeLoaded(const TDocKey&, TDemoDocument& built);

private:
    void SelectionResized();
    void Announce(const TChange& change);
    // Empties the Models, Sounds and Entities lists (within Clear's Reset).
    void ClearSideLists();

    int32_t cdTrack_ = 0;
    int32_t viewEntity_ = 0;
    std::string mapName_;
    std::string levelName_;
    float lastTime_ = 0;
    std::vector<TProtocol> protocols_;
    int32_t levels_ = 0;
    std::vector<size_t> modelEnds_;
    std::vector<size_t> soundEnds_;
    bool listsEdited_ = false;
    bool modified_ = false;
    std::shared_ptr<TCaptionPool> pool_;
    std::vector<TBlockRow> blocks_;
    std::vector<std::string> models_;
    std::vector<std::string> sounds_;
    std::vector<TEntityRow> entities_;
    TBlockSelection selection_;
    TNotifier notifier_;
};
