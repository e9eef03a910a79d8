// The machine's memory, for refusing input dimensions the run could never hold.
#pragma once

namespace torva {

// Physical memory of the machine in bytes; 0 when it cannot be told.
double physical_memory_bytes();

}  // namespace torva
