// Layout of the parcel listing (".pdi"): which parcels and partitions the cell-parcel
// relation holds in each cell at each step.  The layer driver writes the header once per
// layer and the step line before the first cell of each step; the summation writes the
// rows.
#pragma once

#include "runtime/array.hpp"
#include "runtime/units.hpp"

namespace torva {

// Empty line and the column heads; once per layer, before its first step.
void write_pdi_header(Units& units, int ipdi);
// Empty line and the step line; every step in which the summation runs, before cell 1.
void write_pdi_step(Units& units, int ipdi, int it);
// Row of cell ix and component ic: the entry count and the first and last entry of
// `entries` (2, mxpic), the cell's block of the relation for the component.  A cell
// without entries gets the three numbers alone.
void write_pdi_row(Units& units, int ipdi, bool surfactant, int ix, int ic, int np, View<const int, 2> entries);

}  // namespace torva
