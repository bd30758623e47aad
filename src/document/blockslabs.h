#pragma once
// Where the reader puts the blocks of one load: a few hundred to a few
// thousand blocks to an allocation instead of one allocation each. In a process with
// threads (the editor) every allocation takes the allocator's lock; a load
// of many blocks spends a noticeable part of its time there.
//
// Each block is an ordinary shared block: it is copied, shared and freed
// like any other. A slab goes back to the allocator when its last block is
// gone (so a slab holds at most the memory its load took); the slab of a
// block is found from the block's address.
#include <memory>

#include "document/block.h"

class TBlockSlabs {
public:
    TBlockSlabs() = default;
    // Lets go of the slab being filled (its unused room goes with its last block).
    ~TBlockSlabs();
    TBlockSlabs(const TBlockSlabs&) = delete;
    TBlockSlabs& operator=(const TBlockSlabs&) = delete;

    // A new block of the load, as std::make_shared<TMessageBlock>(origin) makes one.
    std::shared_ptr<TMessageBlock> Make(std::shared_ptr<const TBlockOrigin> origin);

    // Room for bytes (a multiple of 16, at most kMaxCell) in the slab being
    // filled, or in a new one.
    void* Take(size_t bytes);
    // Gives back a cell of bytes that Take handed out.
    static void Give(void* cell, size_t bytes) noexcept;

    // Slabs of every load not yet given back.
    static size_t SlabsInUse();

    static constexpr size_t kMaxCell = 1024;
    struct TSlab;

private:
    // Lets go of the slab being filled.
    void Leave() noexcept;

    TSlab* slab_ = nullptr;
    size_t size_ = 0;   // the bytes of slab_
    size_t used_ = 0;   // bytes of slab_ handed out or skipped, its header included
    size_t cells_ = 0;  // cells of slab_ handed out
};
