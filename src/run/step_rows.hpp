// Records the layer driver writes in every layer and time step: the parcel listing's
// header and step line, the retardation protocol's block, the progress row, and the
// rows of the step files.
#pragma once

#include "runtime/array.hpp"
#include "runtime/units.hpp"
#include "state/run_setup.hpp"

namespace torva {

// Parcel listing (unit ipdi): the column heads once per layer, the step line per step.
void pdi_header(Units& units, int ipdi);
void pdi_step_line(Units& units, int ipdi, int it);

// Retardation protocol (unit iret): the step number, then per component its number
// and the factors retard(c, 1..nix), six to a record.
void retardation_block(Units& units, int iret, int it, View<const double, 2> retard, int ncomp, int nix);

// Progress row of step it in modes 1, 3 and 5 (nothing in the others): to the console,
// in mode 1 also to the protocol.  cbtc_out is the step's outlet column cbtc(., 1, it, 1).
void progress_row(Units& units, const RunSetup& rs, int it, double tges, View<const double, 1> cbtc_out);

}  // namespace torva
