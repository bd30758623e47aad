#include "document/demo.h"

#include <mutex>
#include <new>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define BRV_PLAIN_MSG_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRV_PLAIN_MSG_HEAP 1
#endif
#endif

namespace {

// Message slots. Each thread hands out slots from its own free list, then
// from the rest of its current slab; a released slot goes on the free list
// of the thread that releases it, whichever slab it lies in, since all slots
// are alike. Slabs are kept for the life of the program: a closed demo's
// slots serve the next one. Under AddressSanitizer every message goes to the
// general heap, so that the sanitizer sees each one.
struct TFreeSlot {
    TFreeSlot* Next;
};

struct TSlotPool {
    TFreeSlot* Free = nullptr;
    unsigned char* Next = nullptr;
    unsigned char* End = nullptr;
};

// A slot holds a message or, while free, the link to the next free slot.
constexpr size_t kSlotAlign = alignof(TMsg) > alignof(TFreeSlot) ? alignof(TMsg) : alignof(TFreeSlot);
constexpr size_t kSlotSize = (sizeof(TMsg) + kSlotAlign - 1) / kSlotAlign * kSlotAlign;
constexpr size_t kSlotsPerSlab = 2048;
static_assert(kSlotSize >= sizeof(TFreeSlot));
static_assert(kSlotAlign <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

thread_local TSlotPool tSlots;

inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p, 1);
#else
    (void)p;
#endif
}

unsigned char* NewSlab() {
    // The list only keeps the slabs reachable; it is never released.
    static std::mutex mutex;
    static auto* slabs = new std::vector<unsigned char*>;
    auto* slab = static_cast<unsigned char*>(::operator new(kSlotSize * kSlotsPerSlab));
    std::lock_guard<std::mutex> lock(mutex);
    try {
        slabs->push_back(slab);
    } catch (...) {
        ::operator delete(slab);
        throw;
    }
    return slab;
}

}  // namespace

void* TMsg::operator new(size_t size) {
#ifndef BRV_PLAIN_MSG_HEAP
    if (size == sizeof(TMsg)) {
        TSlotPool& pool = tSlots;
        if (TFreeSlot* slot = pool.Free) {
            pool.Free = slot->Next;
            // The chain runs through released memory that is seldom still
            // cached: fetch the next link while this message is filled in.
            Prefetch(pool.Free);
            return slot;
        }
        if (pool.Next == pool.End) {
            pool.Next = NewSlab();
            pool.End = pool.Next + kSlotSize * kSlotsPerSlab;
        }
        void* p = pool.Next;
        pool.Next += kSlotSize;
        return p;
    }
#endif
    return ::operator new(size);
}

void TMsg::operator delete(void* p, size_t size) noexcept {
    if (!p) return;
#ifndef BRV_PLAIN_MSG_HEAP
    if (size == sizeof(TMsg)) {
        TSlotPool& pool = tSlots;
        auto* slot = ::new (p) TFreeSlot{pool.Free};
        pool.Free = slot;
        return;
    }
#endif
    (void)size;
    ::operator delete(p);
}

namespace {
[[noreturn]] void IndexError(size_t index) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}
}  // namespace

int TMessageBlock::IndexOf(const TMsg* m) const {
    for (size_t i = 0; i < msgs_.size(); ++i)
        if (msgs_[i].get() == m) return int(i);
    return -1;
}

TMsg& TMessageBlock::InsertMsg(std::unique_ptr<TMsg> msg) {
    if (!msg) throw std::invalid_argument("InsertMsg: no message");
    BlockSize += msg->MsgLen;
    msgs_.push_back(std::move(msg));
    return *msgs_.back();
}

TMsg& TMessageBlock::InsertMsgAt(size_t index, std::unique_ptr<TMsg> msg) {
    if (!msg) throw std::invalid_argument("InsertMsgAt: no message");
    if (index > msgs_.size()) IndexError(index);
    BlockSize += msg->MsgLen;
    auto it = msgs_.insert(msgs_.begin() + std::ptrdiff_t(index), std::move(msg));
    return **it;
}

std::unique_ptr<TMsg> TMessageBlock::TakeMsg(size_t index) {
    if (index >= msgs_.size()) IndexError(index);
    std::unique_ptr<TMsg> m = std::move(msgs_[index]);
    msgs_.erase(msgs_.begin() + std::ptrdiff_t(index));
    BlockSize -= m->MsgLen;
    return m;
}

void TMessageBlock::SetMsgData(size_t index, TBytes data) {
    if (index >= msgs_.size()) IndexError(index);
    TMsg& m = *msgs_[index];
    BlockSize -= m.MsgLen;
    m.Data = std::move(data);
    m.MsgLen = int32_t(m.Data.size());
    if (!m.Data.empty()) m.MsgType = m.Data[0];
    BlockSize += m.MsgLen;
}

std::unique_ptr<TMessageBlock> TMessageBlock::Clone() const {
    auto b = std::make_unique<TMessageBlock>();
    b->BlockSize = BlockSize;
    b->ViewAngles = ViewAngles;
    b->CameraOrigin = CameraOrigin;
    b->Time = Time;
    b->PrintText = PrintText;
    b->msgs_.reserve(msgs_.size());
    for (const auto& m : msgs_) b->msgs_.push_back(m->Clone());
    return b;
}

int64_t TMessageBlock::MessageBytes() const {
    int64_t n = 0;
    for (const auto& m : msgs_) n += m->MsgLen;
    return n;
}

void TDemoDocument::ClearSideLists() {
    Models.clear();
    Sounds.clear();
    Entities.clear();
}

size_t TDemoDocument::MessageCount() const {
    size_t n = 0;
    for (const auto& row : Blocks) n += row.Block->MsgCount();
    return n;
}

bool TDemoDocument::SizesConsistent() const {
    for (const auto& row : Blocks)
        if (row.Block->BlockSize != row.Block->MessageBytes()) return false;
    return true;
}
