// The memory a run may use, for refusing input dimensions it could never hold.
#pragma once

#include <cstddef>

namespace torva {

// Zeroed storage of `bytes` bytes, or nullptr when there is none to be had; released by
// release_zeroed with the same size.  Large blocks come straight from the system as
// zero pages that cost nothing until written, however often blocks of their size were
// taken and given back before (the C library would hand such a block out of its heap
// once one of that size had been freed, and clear it byte by byte).
void* zeroed_block(std::size_t bytes);
void release_zeroed(void* p, std::size_t bytes);

// Sets a block from zeroed_block back to zeros.  A large block's pages go back to the
// system (they read as zeros again and cost nothing until written); a small one is
// written only when it holds something, so pages never written stay untouched.
void rezero_block(void* p, std::size_t bytes);

// Physical memory of the machine in bytes; 0 when it cannot be told.
double physical_memory_bytes();

// The memory this process may really use, in bytes: the least of the physical memory,
// the memory limit of its control group (memory.max, or memory.limit_in_bytes of the
// older hierarchy) and its address-space and data-segment limits; 0 when none can be
// told.
double usable_memory_bytes();

}  // namespace torva
