// Parcel transport: one transport step of every component, and the summation of a
// cell's partitions into its totals.
#pragma once

#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// Moves every component's parcels over time step it, books inflow and outflow, and
// rebuilds the cell-parcel relation; ierr 1 after the step's block in the protocol.
void displace(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int it,
              int& ierr);

// Sums the partitions registered in cell ix into its totals s_tot and c_tot.
void parc2cell(const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int ix);

}  // namespace torva
