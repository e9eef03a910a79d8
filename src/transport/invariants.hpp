// Checker of the parcel state after a transport step, for tests and debugging runs.
#pragma once

#include <string>

#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// "" when the parcels and the cell-parcel relation of every component hold the state a
// transport step leaves, else a line naming the first broken rule: counts within the
// capacities; cells 1..nix+1; front of parcel 1 on the outlet, tail of the newest parcel
// on the inflow; each tail on the next parcel's front; positions not increasing along a
// parcel and each cell number agreeing with its position; widths equal to the boundary
// distances; every partition within one cell, at most one per parcel and cell; the widths
// in each cell adding up to its length; heights not negative; every partition entered
// once in its cell (a solute-free tail partition appended at the inflow may still lack
// its entry) and no other entry.  Lengths are compared within `rel_tol` times the
// column length.
std::string check_parcel_state(const RunSetup& rs, const Counts& counts, const RunState& st, const LayerState& ls,
                               double rel_tol = 1e-12);

}  // namespace torva
