// The layer driver: one layer of a run from its start to its end.  It zeroes the
// layer's concentration state, opens the layer's files, has the layer prepared, runs
// the time loop (transport, per cell the parcel summation and reactive step, the
// inheritance of retardation by empty cells, the post-step processing, the step's
// rows) and writes the layer's curves before closing its files.  In the layered mode
// the outlet series of a layer becomes the inflow of the next.
#pragma once

#include "run/layer_stages.hpp"
#include "transport/fronts.hpp"

namespace torva {

// What the driver works on: the run's and the layer's state and the subsystems.
struct LayerRun {
    Units& units;
    RunSetup& rs;
    const Counts& counts;
    RunState& st;
    LayerState& ls;  // allocated for layer ls.imod of ls.nix cells
    int lang;
    const LayerStages& stages;
    FrontColumns* fronts = nullptr;  // the layer's tracked components; none when null
};

// Runs the layer; ierr 1 when a stage failed (its block is written), the layer's
// files then stay open.  ierr 1 also when the curves at the end could not be written.
void run_layer(LayerRun& lr, int& ierr);

// One time step it of the layer (after the layer's preparation); ierr 1 when a stage
// failed.  work is the reactive step's work space (unused in mode 0).
void time_step(LayerRun& lr, ReactionWorkspace* work, int it, int& ierr);

}  // namespace torva
