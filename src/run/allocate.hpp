// Allocation of the run-level state: the main program owns it, so it alone sizes it.
#pragma once

#include "state/run_setup.hpp"
#include "state/layer_state.hpp"
#include "state/run_state.hpp"

namespace torva {

// Components, profile columns (five phases per contaminant, two per surfactant) and
// breakthrough columns of these dimensions.
Counts counts_of(const Dimensions& dim);

// Allocates the run-level arrays from the dimensions and capacities of the first pass
// and the counts, all zeroed; the static travel-time tables exist from the start.
void allocate_run_arrays(RunState& st, const RunSetup& rs, const Counts& counts);
// Bytes that allocate_run_arrays would take for these dimensions and capacities.
double run_array_bytes(RunState& st, const RunSetup& rs, const Counts& counts);

// The thirteen column arrays (kf, por, epor, f_grain, f_grli, sat, delx, s_tot, c_tot,
// half_time, bio_type, bio_exp, half_conc) anew for nix cells, zeroed; and released.
void allocate_column_arrays(RunState& st, const RunSetup& rs, int nix);
void release_column_arrays(RunState& st);

// Allocates the arrays of layer imod, of nix cells, all zeroed.
void allocate_layer_arrays(LayerState& ls, const RunSetup& rs, const Counts& counts, int imod, int nix);
// Bytes that allocate_layer_arrays would take for a layer of nix cells.
double layer_array_bytes(const RunSetup& rs, const Counts& counts, int nix);
// Releases the layer's arrays.
void release_layer_arrays(LayerState& ls);

}  // namespace torva
