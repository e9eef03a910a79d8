// Output control: which classes of protocol output are on, and for which time steps.
//
// pr_mode(1) is a sum of the class flags 1, 2, 4, 8, 16, 32 (0: everything off);
// pr_mode(2), pr_mode(3) the first and last step of the range, or pr_mode(2) < 0 the
// negative of a step interval.
#pragma once

#include "state/run_setup.hpp"

namespace torva {

// True when output class imode (1 to 6) is switched on by the code pr_mode(1).
bool oc_chk(const PrMode& pr_mode, int imode);
// True when time step it lies in the range of pr_mode(2), pr_mode(3).
bool timrang(const PrMode& pr_mode, int it);

}  // namespace torva
