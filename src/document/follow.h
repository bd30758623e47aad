#pragma once
// How a view's remembered place in the document moves with a change
// notice. Views hold a block row and a message index, never a pointer;
// these functions say where that row or message is after the change, or
// -1 when it went.
#include "document/demo.h"

// The row of a block after the change; -1 when it went (or was -1).
inline int FollowBlock(int row, const TChange& c) {
    if (row < 0) return -1;
    switch (c.Kind) {
    case TChangeKind::Reset: return -1;
    case TChangeKind::BlocksInserted: return row >= c.First ? row + c.Count : row;
    case TChangeKind::BlocksRemoved:
        if (row >= c.First + c.Count) return row - c.Count;
        return row >= c.First ? -1 : row;
    default: return row;
    }
}

// The index of message msg of the block at row after the change (row as it
// was before it); -1 when the message or its block went.
inline int FollowMsg(int row, int msg, const TChange& c) {
    if (msg < 0 || FollowBlock(row, c) < 0) return -1;
    switch (c.Kind) {
    case TChangeKind::MsgsInserted:
        if (c.Block != row) return msg;
        return msg >= c.First ? msg + c.Count : msg;
    case TChangeKind::MsgsRemoved:
        if (c.Block != row) return msg;
        if (msg >= c.First + c.Count) return msg - c.Count;
        return msg >= c.First ? -1 : msg;
    default: return msg;
    }
}
