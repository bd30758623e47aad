#pragma once
// The change notices of the document, the undo history and the copy
// buffer, and their subscriptions.
#include <functional>
#include <memory>
#include <vector>

enum class TSideList { Models, Sounds, Entities };

// What a change notice says. Row indexes are those after the change for
// insertions and changes, those before it for removals.
enum class TChangeKind {
    Reset,             // everything replaced (Open, a cleared document)
    BlocksInserted,    // First, Count
    BlocksRemoved,     // First, Count
    BlocksChanged,     // First, Count: header values or messages changed
    MsgsInserted,      // Block; First, Count
    MsgsRemoved,       // Block; First, Count
    MsgsChanged,       // Block; First, Count
    ListRowsInserted,  // List; First, Count
    ListRowsRemoved,   // List; First, Count
    ListRowsChanged,   // List; First, Count
    Selection,         // the Blocks selection, its current row or the search position
    Modified,          // the document's Modified flag changed (no content did)
    Values,            // a document value changed (CDTrack, ViewEntity, MapName, LevelName,
                       // LastTime, Protocols, Levels, the levels' rows, ListsEdited)
    History,           // the undo history's steps or its save mark changed
    CopyBuffer,        // the copy buffer was filled or emptied
};

struct TChange {
    TChangeKind Kind = TChangeKind::Reset;
    int First = 0;
    int Count = 0;
    int Block = -1;
    TSideList List = TSideList::Models;
};
using TObserver = std::function<void(const TChange&)>;

// A subscription to change notices; ends when it is destroyed.
class TSubscription {
public:
    TSubscription() = default;
    TSubscription(TSubscription&&) noexcept = default;
    TSubscription& operator=(TSubscription&&) noexcept = default;

private:
    friend class TNotifier;
    std::shared_ptr<void> token_;
};

// The observers of one source of notices, told in the order in which they
// subscribed. An observer may subscribe or unsubscribe while it is told.
class TNotifier {
public:
    TSubscription Subscribe(TObserver observer);
    void Notify(const TChange& change);

private:
    struct TSlot {
        TObserver Fn;
        std::weak_ptr<void> Alive;
    };
    std::vector<TSlot> observers_;
};
