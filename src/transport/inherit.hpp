// Retardation of cells that hold none of a component.
#pragma once

#include "chemistry/reaclib.hpp"
#include "runtime/array.hpp"
#include "state/layer_state.hpp"
#include "state/run_state.hpp"

namespace torva {

// Totals at or below these magnitudes count as "none of the component here".
struct AbsentThresholds {
    double surf = 0.0;  // surfactant total (M/L3)
    double cont = 0.0;  // contaminant total (M/L3)
};

// What an absent cell whose soil differs from the cell above's needs for its own factor:
// the isotherms, the phases of the water that will enter it, and its soil.
struct InheritChemistry {
    Units& units;
    int iout;
    PrMode pr_mode;
    int it;  // time step; 0 during model preparation
    ChemDims d;
    const IsothermState& iso;
    const SoilState& soil;
    const LayerPhases& ph;
    const ColumnState& col;
};

// For every component and every cell from the second on, in ascending order: a cell
// whose total counts as absent takes the retardation factor of the cell above, and its
// retarded velocity and passage time follow from its own pore velocity and passage
// time (vret = va/retard, passt = maxt*retard), so that vret*passt stays the cell
// length where the pore velocity varies.  A run of empty cells thus takes the factor
// of the last cell above it that holds the component; cell 1 never inherits.
// Where chem is given and the cell's soil is not the one of the cell above (soil_step,
// set when the layer's soil is set up), the water
// that will enter it (that of the last cell above that holds the component) takes the
// factor of its equilibrium with this cell's soil instead: a front passing into a
// weaker-sorbing soil would otherwise cross it at the stronger soil's speed.
// Components are numbered surfactants first (fs_ns of them), then contaminants.
void inherit_retardation(View<const double, 2> s_tot, View<const double, 2> c_tot, int fs_ns, int ncomp, int nix,
                         const LayerCells& cells, LayerRetardation& ret, AbsentThresholds absent,
                         const InheritChemistry* chem = nullptr);

}  // namespace torva
