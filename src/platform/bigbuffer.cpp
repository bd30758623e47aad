#include "platform/bigbuffer.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
#if defined(__linux__)
constexpr size_t kHugePage = size_t(2) << 20;
// Below this a buffer is not worth a mapping of its own.
constexpr size_t kMapAtLeast = size_t(1) << 20;
#endif
}  // namespace

std::shared_ptr<uint8_t[]> AllocateBigBuffer(size_t size) {
#if defined(__linux__)
    if (size >= kMapAtLeast) {
        // The room added below, and the rounding to whole pages, must not
        // wrap round to a small mapping.
        if (size > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
        // Mapped with room to start on a huge-page boundary; what lies
        // before the boundary and after the buffer is handed back at once.
        const size_t mapped = size + kHugePage;
        void* m = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        const uintptr_t base = reinterpret_cast<uintptr_t>(m);
        const uintptr_t start = (base + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        // Whole pages of the system's size: the tail after them is
        // handed back, and a tail that does not start on a page boundary
        // would stay mapped.
        const long pageSize = sysconf(_SC_PAGESIZE);
        const size_t page = pageSize > 0 ? size_t(pageSize) : size_t(4096);
        const size_t used = (size + page - 1) & ~(page - 1);
        if (start > base) munmap(m, start - base);
        const uintptr_t end = start + used;
        if (base + mapped > end) munmap(reinterpret_cast<void*>(end), base + mapped - end);
        madvise(reinterpret_cast<void*>(start), used, MADV_HUGEPAGE);  // a hint: failure is harmless
        return std::shared_ptr<uint8_t[]>(reinterpret_cast<uint8_t*>(start), [used](uint8_t* p) { munmap(p, used); });
    }
#endif
    return std::make_shared_for_overwrite<uint8_t[]>(size ? size : 1);
}
