// Records the layer driver writes in every layer and time step: the parcel listing's
// header and step line and the progress row.  (The retardation protocol's block is the
// preparation's wri_retard_step; the step files' rows are breakthrough rows, wri_btc2.)
#pragma once

#include "runtime/array.hpp"
#include "runtime/units.hpp"
#include "state/run_setup.hpp"

namespace torva {


// Progress row of step it in modes 1, 3 and 5 (nothing in the others): to the console,
// in mode 1 also to the protocol.  cbtc_out is the step's outlet column cbtc(., 1, it, 1).
void progress_row(Units& units, const RunSetup& rs, int it, double tges, View<const double, 1> cbtc_out);

}  // namespace torva
