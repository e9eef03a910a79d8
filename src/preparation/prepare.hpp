// Preparation of a layer before its time loop: column set-up, hydraulics, soil
// composition, initial states, parcels, retardation, the headers of the layer's files.
#pragma once

#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// Values that pass from one section of the preparation to a later one.
struct PrepareContext {
    double step_min = 0.0;  // shortest time step of the run (T)
};

// What every section of the preparation works on: the run's and the layer's state.
struct PrepareArgs {
    Units& units;
    const RunSetup& rs;
    const Counts& counts;
    RunState& st;
    LayerState& ls;
    PrepareContext& ctx;
    int lang;
};

// Zeroes the concentration state of the layer before its preparation.
void iniconc(const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls);

// Prepares layer ls.imod of ls.nix cells; ierr 1 after a message block in the protocol.
void prepare(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int lang,
             int& ierr);

}  // namespace torva
