// Second input pass: the data sections of the main input file, the external
// travel-time files and the three catalogue files.
//
// Reads on from where the first pass left the main input file (behind the output
// control) and fills the run-level state for all nix cells of the column: geometry,
// boundary conditions, hydraulics, time steps, travel-time distributions, calculation
// switches, components with their catalogue properties, initial and inflow
// concentrations, degradation, isotherms and output positions.  In the layered mode
// an external distribution file of format 2 sets the model's ntimecells.
//
// ierr 0 when every section was read, 1 after any failure.  Failures of a section end
// the pass with an exit block written to the protocol file and the console (heading
// and cause in the language lang, the INFO-1/INFO-2 lines always); a missing keyword
// leaves find's message alone.  The protocol receives the caption, the catalogue
// entries used and, at the end, " Input file was properly read.".
#pragma once

#include "state/run_setup.hpp"
#include "state/run_state.hpp"
#include "runtime/units.hpp"

namespace torva {

void readin(Units& units, RunSetup& rs, const Counts& counts, RunState& st, int lang, int& ierr);

}  // namespace torva
