#pragma once
// Large buffers that are filled at once (the chunks a demo file is read
// into): where the system offers it they are backed by huge pages, which
// spares the kernel thousands of page faults per file.
#include <cstddef>
#include <cstdint>
#include <memory>

// An uninitialised buffer of size bytes; throws std::bad_alloc.
std::shared_ptr<uint8_t[]> AllocateBigBuffer(size_t size);

// Uninitialised room of size bytes that starts on a huge-page boundary
// (2 MiB) and is backed by huge pages where the system offers them, or
// null where it cannot be had so; FreeHugeRoom(room, size) gives it back.
void* AllocateHugeRoom(size_t size) noexcept;
void FreeHugeRoom(void* room, size_t size) noexcept;
constexpr size_t kHugePageBytes = size_t(2) << 20;
