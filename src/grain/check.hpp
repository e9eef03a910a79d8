// Parameters of the grain model checked before it runs.
#pragma once

#include "runtime/units.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// True when the run computes intra-particle diffusion with the grain model
// (diff_cal 2 and diff_mode not 0).
bool uses_grain_model(const SoilState& soil);

// Refuses, for a run that uses the grain model, the values with which it cannot run:
// a negative diff_mode (no closures), nrad below 2, agrid not above 0, wtime outside
// [0, 1), tol_t or dtmin not above 0 (or not a number), a time step not above 0, a
// degradation law (bio_type of any contaminant and cell) other than 0, 1, 2, and,
// with the contaminant's isotherms (diff_mode 2), a BET saturation concentration K3
// not above 0 or a Freundlich exponent below 1 together with cref not above 0.  The
// first refused value writes a block to the protocol and the console and sets ierr 1.
// Does nothing for a run without the grain model.
void check_grain_params(Units& units, const RunSetup& rs, const RunState& st, int& ierr);

}  // namespace torva
