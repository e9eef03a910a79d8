// The memory a run may use, for refusing input dimensions it could never hold.
#pragma once

namespace torva {

// Physical memory of the machine in bytes; 0 when it cannot be told.
double physical_memory_bytes();

// The memory this process may really use, in bytes: the least of the physical memory,
// the memory limit of its control group (memory.max, or memory.limit_in_bytes of the
// older hierarchy) and its address-space and data-segment limits; 0 when none can be
// told.
double usable_memory_bytes();

}  // namespace torva
