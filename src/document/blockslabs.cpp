#include "document/blockslabs.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#ifdef _WIN32
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define BRV_SLAB_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRV_SLAB_POISON 1
#endif
#endif
#ifdef BRV_SLAB_POISON
#include <sanitizer/asan_interface.h>
// The room of a slab that no live block holds is out of bounds, as freed
// memory is: a stray read through a block that is gone is caught.
#define SLAB_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define SLAB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define SLAB_POISON(p, n) ((void)(p), (void)(n))
#define SLAB_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// A slab is cut into segments of kSegment bytes, aligned to their size;
// each segment begins with the address of its slab's header, so that the
// slab of a cell is found from the cell's address. The header, at the start
// of the first segment, holds the count of live cells; while a load fills
// the slab, the count holds kHeld more, so that no free of a block can take
// it to zero.
struct TBlockSlabs::TSlab {
    TSlab* Self = this;
    std::atomic<size_t> Live{0};
};

namespace {

constexpr size_t kSegment = size_t(64) << 10;
constexpr size_t kFirstSlab = kSegment;           // a small load takes one segment
constexpr size_t kLargestSlab = size_t(1) << 20;  // a slab goes when its last block goes
constexpr size_t kHeader = 32;                    // the slab's header; a later segment's address of it takes 16
constexpr size_t kHeld = size_t(1) << 40;
static_assert(sizeof(TBlockSlabs::TSlab) <= kHeader && kHeader % 16 == 0);
static_assert(TBlockSlabs::kMaxCell + kHeader <= kSegment);
static_assert((kSegment & (kSegment - 1)) == 0, "a segment is found by its alignment");

std::atomic<size_t> gSlabs{0};

// The load whose slabs the allocator below takes cells from.
thread_local TBlockSlabs* tSource = nullptr;

void* NewSlab(size_t bytes) {
#ifdef _WIN32
    void* p = _aligned_malloc(bytes, kSegment);
#else
    void* p = std::aligned_alloc(kSegment, bytes);
#endif
    if (!p) throw std::bad_alloc();
    gSlabs.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void FreeSlab(void* p) noexcept {
    gSlabs.fetch_sub(1, std::memory_order_relaxed);
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

// What allocate_shared gets: it holds nothing, so that a block costs no
// room for it, and takes its cell from the load under way.
template <class T>
struct TSlabAllocator {
    using value_type = T;
    TSlabAllocator() = default;
    template <class U>
    TSlabAllocator(const TSlabAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        static_assert(alignof(T) <= 16);
        const size_t bytes = (sizeof(T) * n + 15) & ~size_t(15);
        return static_cast<T*>(tSource->Take(bytes));
    }
    void deallocate(T* p, size_t n) noexcept { TBlockSlabs::Give(p, (sizeof(T) * n + 15) & ~size_t(15)); }
    template <class U>
    bool operator==(const TSlabAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace

TBlockSlabs::~TBlockSlabs() { Leave(); }

size_t TBlockSlabs::SlabsInUse() { return gSlabs.load(std::memory_order_relaxed); }

std::shared_ptr<TMessageBlock> TBlockSlabs::Make(std::shared_ptr<const TBlockOrigin> origin) {
    struct TScope {
        TBlockSlabs* was;
        explicit TScope(TBlockSlabs* now) : was(tSource) { tSource = now; }
        ~TScope() { tSource = was; }
    } scope(this);
    return std::allocate_shared<TMessageBlock>(TSlabAllocator<TMessageBlock>(), std::move(origin));
}

void* TBlockSlabs::Take(size_t bytes) {
    if (bytes == 0 || bytes > kMaxCell || bytes % 16) throw std::bad_alloc();
    // A cell never spans two segments, and a segment begins with the
    // address of its slab.
    if (const size_t at = used_ % kSegment; slab_ && (at == 0 || at + bytes > kSegment)) {
        if (at) used_ += kSegment - at;
        if (used_ < size_) {
            char* segment = reinterpret_cast<char*>(slab_) + used_;
            SLAB_UNPOISON(segment, 16);
            *reinterpret_cast<TSlab**>(segment) = slab_;
            used_ += 16;
        }
    }
    if (!slab_ || used_ + bytes > size_) {
        // Each slab twice the one before, up to the largest: a small load
        // takes little room, a large one few allocations.
        const size_t size = slab_ ? std::min(size_ * 2, kLargestSlab) : kFirstSlab;
        void* room = NewSlab(size);
        Leave();
        slab_ = new (room) TSlab;
        slab_->Live.store(kHeld, std::memory_order_relaxed);
        SLAB_POISON(reinterpret_cast<char*>(room) + kHeader, size - kHeader);
        size_ = size;
        used_ = kHeader;
        cells_ = 0;
    }
    char* cell = reinterpret_cast<char*>(slab_) + used_;
    used_ += bytes;
    ++cells_;
    SLAB_UNPOISON(cell, bytes);
    return cell;
}

void TBlockSlabs::Give(void* cell, size_t bytes) noexcept {
    TSlab* slab = *reinterpret_cast<TSlab* const*>(reinterpret_cast<uintptr_t>(cell) & ~uintptr_t(kSegment - 1));
    SLAB_POISON(cell, bytes);
    if (slab->Live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        slab->~TSlab();
        FreeSlab(slab);
    }
}

void TBlockSlabs::Leave() noexcept {
    if (!slab_) return;
    const size_t drop = kHeld - cells_;
    if (slab_->Live.fetch_sub(drop, std::memory_order_acq_rel) == drop) {
        slab_->~TSlab();
        FreeSlab(slab_);
    }
    slab_ = nullptr;
}
