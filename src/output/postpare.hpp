// Post-step processing of all cells of a layer after time step it: totals and their
// checks, redistribution onto the parcels, breakthrough sampling, retardation update,
// mass balances, result records and profiles.
#pragma once

#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

void postpare(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int it,
              int& ierr);

}  // namespace torva
