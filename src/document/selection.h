#pragma once
// The Blocks selection.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The rows selected in the Blocks list and its current row, and the search
// position: core state, so that commands can run without windows. Kept
// sorted; indexes follow insertions and removals of blocks.
class TBlockSelection {
public:
    int Current() const { return current_; }
    // The search position: the block row last chosen in the Blocks list
    // (CurBlock) and the message row last chosen in the Messages list
    // (CurMsg; 0 when a block was chosen). Find starts there.
    int CurBlock() const { return curBlock_; }
    int CurMsg() const { return curMsg_; }
    // Where the next search goes on in block CurBlock after a hit (the
    // message after it); -1 when it starts from CurMsg. Every change of the
    // document's content clears it.
    int FindResume() const { return findResume_; }
    bool Selected(int row) const { return row >= 0 && size_t(row) < sel_.size() && sel_[size_t(row)]; }
    int Count() const { return count_; }
    // The selected rows in order.
    std::vector<int> Rows() const;
    // The first selected row, or -1.
    int First() const;
    // The runs of adjacent selected rows below limit, as first and last row.
    std::vector<std::pair<int, int>> Runs(int limit) const;

private:
    friend class TDemoDocument;
    std::vector<uint8_t> sel_;
    int count_ = 0;
    int current_ = -1;
    int curBlock_ = 0;
    int curMsg_ = 0;
    int findResume_ = -1;
};
