// Steady flow through the column of one layer: the missing one of flow rate, inlet
// head and outlet head, the head at every cell boundary and the pore-water velocity
// of every cell.  In the travel-time modes (3, 4, 5) the cell widths arrive as travel
// times and are first turned into lengths.
#pragma once

#include "runtime/array.hpp"
#include "runtime/units.hpp"

namespace torva {

// Hydraulic state of the layer's column, as held by the run state.  Lengths [L],
// times [T]; the program fixes no physical units.
struct ColumnHydraulics {
    int nix = 0;                   // number of cells of the layer (at least 1, as the input pass ensures)
    int bc_case = 0;               // 1 heads at both ends given; 2 flow rate and outlet head; 3 flow rate and inlet head
    double flow_area = 0.0;        // cross-section of the column [L^2]
    double xout = 0.0;             // column length [L]: recomputed in modes 3 to 5
    double head_in = 0.0;          // head at the inlet [L]: computed in case 2
    double head_out = 0.0;         // head at the outlet [L]: computed in case 3
    double flow_rate = 0.0;        // volumetric flow rate [L^3/T]: computed in case 1
    View<const double, 1> kf;      // (nix) hydraulic conductivity per cell [L/T]
    View<const double, 1> epor;    // (nix) effective porosity per cell, saturation included [-]
    View<double, 1> delx;          // (nix) cell widths [L]; in modes 3 to 5 given in travel time [T]
    View<double, 1> x;             // (nix) cell start coordinates [L], written in modes 3 to 5
    View<double, 1> deltau;        // (nix) travel-time width per cell [T], written in modes 3 to 5
    View<double, 1> va;            // (nix) pore-water velocity per cell [L/T]
    View<double, 1> hh;            // (0:nix) head at the cell boundaries [L], hh(0) at the inlet
};

// ierr 0 on success; 1 after the refusal of heads given in modes 3 and 4 (console
// block, nothing else changed), of a flow or heads that would not be finite (block in
// the protocol and on the console, written before any of them), or a failed dump of
// the coordinates.
void calc_vh(Units& units, int sim_mode, ColumnHydraulics& hy, int iout, int& ierr);

}  // namespace torva
