// The cell's contaminant as an invariant of the reactive sub-steps: the equilibrium
// (group B), the exchange with the grains and the degradation move it between the
// cell's phases, the grains and what they book as degraded, and make or lose none.
// The debug and sanitizer builds check it at the boundaries of every such sub-step and
// stop at once, naming the sub-step, where a cell's total moved by more than rounding;
// the release build compiles the checks away.
#pragma once

#include "reaction/react_detail.hpp"

namespace torva::reaction_detail {

#if defined(TORVA_BOUNDS_CHECK) || defined(TORVA_SANITIZE)
inline constexpr bool kCheckCellMass = true;
#else
inline constexpr bool kCheckCellMass = false;
#endif

// Contaminant ict of the cell per bulk volume: outside the grains (its phases), in
// `grains` (per bulk volume) and degraded so far in the step (c_red, per water volume).
double cell_mass(const ReactCell& rc, int ict, double grains);

// Contaminant ict in the cell's grains per bulk volume, from c_diff.
double grain_content(const ReactCell& rc, int ict);

// Writes the sub-step's name, the cell, the step, the contaminant and both totals to
// the error stream and aborts where `after` differs from `before` by more than
// rounding: 1e-11 of the larger of the two (with `floor`, a magnitude of the amounts
// that were moved, for a total that the sub-step emptied), and by at least the
// smallest normal number (a subnormal total keeps no relative precision).
void check_cell_mass(const ReactCell& rc, int ict, const char* sub_step, double before, double after,
                     double floor = 0.0);

}  // namespace torva::reaction_detail
