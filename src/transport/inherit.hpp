// Retardation of cells that hold none of a component.
#pragma once

#include "runtime/array.hpp"
#include "state/layer_state.hpp"

namespace torva {

// Totals at or below these magnitudes count as "none of the component here".
struct AbsentThresholds {
    double surf = 0.0;  // surfactant total (M/L3)
    double cont = 0.0;  // contaminant total (M/L3)
};

// For every component and every cell from the second on, in ascending order: a cell
// whose total counts as absent takes the retardation factor of the cell above, and its
// retarded velocity and passage time follow from its own pore velocity and passage
// time (vret = va/retard, passt = maxt*retard), so that vret*passt stays the cell
// length where the pore velocity varies.  A run of empty cells thus takes the factor
// of the last cell above it that holds the component; cell 1 never inherits.
// Components are numbered surfactants first (fs_ns of them), then contaminants.
void inherit_retardation(View<const double, 2> s_tot, View<const double, 2> c_tot, int fs_ns, int ncomp, int nix,
                         const LayerCells& cells, LayerRetardation& ret, AbsentThresholds absent);

}  // namespace torva
