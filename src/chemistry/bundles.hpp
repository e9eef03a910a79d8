// The argument groups of the cell chemistry (reaclib.hpp), built from the state
// groups: views into the run's and the layer's arrays for one cell, surfactant or
// contaminant.
#pragma once

#include "chemistry/reaclib.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// nj, ns, fs and mxp of the run.
ChemDims chem_dims(const RunSetup& rs);

// Cell ix of the layer: f_lith and b_dens of the layer's cells, por and epor of the
// column arrays (after the preparation they hold the water-filled fractions).
CellSoil cell_soil(const RunState& st, const LayerState& ls, int ix);

// Intra-particle porosity and particle density of every lithocomponent.
LithPores lith_pores(const RunState& st);

// The isotherms of surfactant s.
SurfSorption surf_sorption(const RunState& st, int s);

// The isotherms and equilibrium fractions of contaminant c.
ContSorption cont_sorption(const RunState& st, int c);

// The surfactant phases of cell ix of the layer.
SurfPhases surf_phases(const LayerState& ls, int ix);

// tol_abs, xacc and maxit of the run parameters.
Tolerances tolerances(const RunSetup& rs);

// Protocol unit and output control of the run at time step it (0 in the preparation).
ChemProtocol chem_protocol(Units& units, const RunSetup& rs, int it);

}  // namespace torva
