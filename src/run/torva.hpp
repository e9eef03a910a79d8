// Program start and end.
#pragma once

namespace torva {

// Runs the whole program in the working directory; returns the exit status.
int run_program();

}  // namespace torva
