#pragma once
// Large buffers that are filled at once (the chunks a demo file is read
// into): where the system offers it they are backed by huge pages, which
// spares the kernel thousands of page faults per file.
#include <cstddef>
#include <cstdint>
#include <memory>

// An uninitialised buffer of size bytes; throws std::bad_alloc.
std::shared_ptr<uint8_t[]> AllocateBigBuffer(size_t size);
