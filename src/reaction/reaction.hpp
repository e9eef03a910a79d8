// The reactive step of one cell: equilibrium of surfactants and contaminants,
// diffusion into the grains, degradation, the retardation factor.
#pragma once

#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// Work space of the reactive step, allocated once per layer and reused for every cell
// and step (sub-step tables, the grain model's working arrays, ...).
struct ReactionWorkspace;

// Brings cell ix to equilibrium after time step it; ierr 1 after a block in the protocol.
void react(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls,
           ReactionWorkspace& work, int ix, int it, int& ierr);

}  // namespace torva
