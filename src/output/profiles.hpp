// Profiles: the state of the column at the profile times.  Every profile time lies
// between the ends of two consecutive steps; the state after the earlier step is kept
// in slot 1 of the profile store, and after the later step the values at the profile
// time are interpolated linearly in time and written.
//
// Spatial mode 1: one row per cell with five columns per contaminant and two per
// surfactant.  Layered mode 5: one row per component at the column inflow (first layer)
// and at the end of every layer, kept in RunState::tim.cprof_lay.
#pragma once

#include <span>

#include "output/mass_balance.hpp"
#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// Profile phase of the post-step processing of step it (modes 1 and 5; nothing in the
// others).  Sets ierr to 1 when a row failed and never clears it: the caller passes
// its own flag.
void collect_profiles(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int it,
                      int& ierr);

// Stores the state at time 0 in slot 1 of every profile whose time lies within the
// first step (earlier step 0), so that step 1 interpolates from the initial state.
// Called by the layer driver after the preparation of the layer, before step 1.
void store_profile_time0(const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls);

// The ncol profile columns of cell ix in row order, from the cell's phases after a step
// or, with MassState::start, from the state the preparation left.
void profile_columns(const RunSetup& rs, const RunState& st, const LayerState& ls, int ix, std::span<double> out,
                     MassState when = MassState::step);

}  // namespace torva
