// The breakthrough and profile files as a whole: their headers when a layer is
// prepared, their zone lines and rows when the layer's time loop has ended.
#pragma once

#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// Headers of the layer's breakthrough files and, in the first layer of modes 1 and 5
// with profiles, of the profile files; reads the clock once.  Needs the layer's cells
// (xout) prepared.  Writes without a status test: it cannot fail.
void write_btc_prf_headers(Units& units, const RunSetup& rs, const Counts& counts, const RunState& st,
                           const LayerState& ls);

// End of a layer: zone lines and rows of the breakthrough files (modes 1, 3, 4, 5) and
// of the profile files (mode 1; in mode 5 the Tecplot zones after the last layer).
// ierr 1 when a row failed; all other rows are still written.
void profbtc(Units& units, const RunSetup& rs, const Counts& counts, const RunState& st, const LayerState& ls,
             int& ierr);

}  // namespace torva
