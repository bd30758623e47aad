#pragma once
// Undo and redo. A command changes the document through a TEditStep, which
// carries out each change with the document's own (announced) operations
// and keeps what is needed to take it back; committed, the step joins the
// document's history as one entry that Undo and Redo replay exactly. The
// history keeps within a memory budget by forgetting its oldest steps.
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/demo.h"

// One change and its inverse. Undo and Redo change doc with key, which the
// history lends them for the call.
class TEditAction {
public:
    virtual ~TEditAction() = default;
    virtual void Undo(TDemoDocument& doc, const TDocKey& key) = 0;
    virtual void Redo(TDemoDocument& doc, const TDocKey& key) = 0;
    // Roughly what the action keeps in memory.
    virtual size_t Bytes() const = 0;
};

class TUndoHistory {
public:
    static constexpr size_t kDefaultBudget = size_t(256) << 20;
    explicit TUndoHistory(size_t budget = kDefaultBudget) : budget_(budget) {}

    bool CanUndo() const { return pos_ > 0; }
    bool CanRedo() const { return pos_ < steps_.size(); }
    // The names of the steps Undo and Redo would take ("edit Sound").
    std::string UndoName() const { return CanUndo() ? steps_[pos_ - 1].Name : std::string(); }
    std::string RedoName() const { return CanRedo() ? steps_[pos_].Name : std::string(); }
    // Take one step back or forward; false when there is none.
    bool Undo(TDemoDocument& doc);
    bool Redo(TDemoDocument& doc);

    // Forgets every step (a demo was opened).
    void Clear();
    // Empties doc's block list (its side lists and values stay) and
    // forgets every step, which referred to those blocks.
    void ClearBlocks(TDemoDocument& doc);
    // doc was saved: it is no longer modified, and undoing or redoing back
    // to here leaves it unmodified again.
    void MarkSaved(TDemoDocument& doc);
    size_t Count() const { return steps_.size(); }
    // Notices (History) of every change of the steps or of the save mark: a
    // step filed, undone or redone, the history forgotten, the document
    // saved (so what Undo and Redo offer may have changed). The windows'
    // menus follow them.
    TSubscription Subscribe(TObserver observer) { return notifier_.Subscribe(std::move(observer)); }
    size_t Bytes() const { return bytes_; }

    // Called when a failed command could not be taken back: the document
    // is then neither as it was nor as the command would have left it, so
    // the history is cleared and the document counts as modified before
    // this is told the text (kRollbackFailedText and the cause). The last
    // such text stays in LastRollbackFailure until the next one.
    std::function<void(const std::string&)> OnRollbackFailed;
    const std::string& LastRollbackFailure() const { return rollbackFailure_; }

private:
    friend class TEditStep;
    struct TStep {
        std::string Name;
        std::vector<std::unique_ptr<TEditAction>> Actions;
        bool ModifiedBefore = false;
        bool ModifiedAfter = false;
        size_t Bytes = 0;
    };
    void Push(TStep step);
    void Announce() { notifier_.Notify({TChangeKind::History}); }
    void RollbackFailed(TDemoDocument& doc, const std::string& cause);

    std::vector<TStep> steps_;
    size_t pos_ = 0;  // steps before pos_ are done
    long saved_ = 0;  // the position of the last save; -1 when out of reach
    size_t bytes_ = 0;
    size_t budget_;
    std::string rollbackFailure_;
    TNotifier notifier_;
};

extern const char* const kRollbackFailedText;

// The changes of one command. Each call changes the document at once;
// Commit files them as one step. A step destroyed without Commit (the
// command failed part-way) takes its changes back, so the document is as it
// was before the command; when taking them back fails too, the history
// says so (TUndoHistory::OnRollbackFailed) and is cleared.
class TEditStep {
public:
    TEditStep(TDemoDocument& doc, TUndoHistory& history, std::string name);
    ~TEditStep();
    TEditStep(const TEditStep&) = delete;
    TEditStep& operator=(const TEditStep&) = delete;

    void SetMsg(size_t block, size_t msg, std::span<const uint8_t> data, std::string_view caption);
    void InsertMsg(size_t block, size_t at, const TMsg& msg);
    TMsg RemoveMsg(size_t block, size_t msg);
    void SetViewAngles(size_t block, const TVec3& angles);
    void InsertBlocks(size_t at, std::vector<TBlockRow> rows);
    void RemoveBlocks(size_t first, size_t count);
    void InsertListRow(TSideList list, size_t at, std::string text);
    void RemoveListRow(TSideList list, size_t row);
    // The rows of apart, a document of its own (read apart, never this
    // step's document, which throws std::invalid_argument), handed over
    // for InsertBlocks; apart is left without blocks.
    std::vector<TBlockRow> TakeBlocks(TDemoDocument& apart);
    // A change of a command's own kind: carried out at once (Redo) and
    // filed with the step like the others.
    void Apply(std::unique_ptr<TEditAction> action);
    // Sets Modified, and with it what undoing the step brings back.
    void SetModified() { doc_.SetModified(TDocKey(), true); }

    bool Empty() const { return step_.Actions.empty(); }
    // Files the step. One without changes is dropped, even when it set
    // Modified: there is nothing to undo.
    void Commit();

private:
    void Add(std::unique_ptr<TEditAction> action);

    TDemoDocument& doc_;
    TUndoHistory& history_;
    TUndoHistory::TStep step_;
    bool done_ = false;
};
