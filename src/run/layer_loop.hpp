// After the second pass: the layered mode's per-layer copies and travel-time
// distributions, then the loop over the layers, each with arrays of its own.
#pragma once

#include "run/layer_stages.hpp"

namespace torva {

// Layered mode only: the copies of every layer's first cell, the chain's hydraulics
// and the layers' travel-time distributions.  ierr 1 after distr2's own block.
void prepare_layered_mode(Units& units, const RunSetup& rs, RunState& st, int& ierr);

// Runs the layers 1 to nmod with their start and completion lines.  ierr 1 when a
// layer failed; failed_imod is then its number and its arrays stay as they were.
void layer_loop(Units& units, RunSetup& rs, const Counts& counts, RunState& st, int lang, const LayerStages& stages,
                int& failed_imod, int& ierr);

}  // namespace torva
