// Layered mode: the parameters of the first cell of every layer are kept per layer
// (savespatpar), and before each layer every travel-time cell of the layer receives
// them (set2tau), with its width from the layer's column of time-cell widths.
#pragma once

#include "runtime/array.hpp"

namespace torva {

// Sizes shared by the copies.
struct LayerDims {
    int nmod = 0;  // number of layers
    int nc = 0;    // contaminants
    int nj = 0;    // lithocomponents
    int nk = 0;    // grain size classes
    int ns = 0;    // surfactants
    int fc = 0;    // 1 when contaminants are simulated
    int fs = 0;    // 1 when surfactants are simulated
};

// The per-cell parameter arrays of a column: the spatial column as read (source of
// savespatpar) or the travel-time cells of one layer (filled by set2tau).
struct CellParams {
    int nix = 0;                    // number of cells
    View<double, 1> kf;             // (nix) hydraulic conductivity [L/T]
    View<double, 1> por;            // (nix) porosity [-]
    View<double, 1> epor;           // (nix) effective porosity [-]
    View<double, 1> sat;            // (nix) saturation [-]
    View<double, 1> delx;           // (nix) cell width: length [L] in space, travel time [T] per layer
    View<double, 2> f_grain;        // (nk, nix) mass fraction of each grain size class [-]
    View<double, 3> f_grli;         // (nk, nj, nix) share of each lithocomponent within each class [-]
    View<double, 2> s_tot;          // (ns, nix) initial surfactant amount as read
    View<double, 2> c_tot;          // (nc, nix) initial contaminant amount as read
    View<double, 2> half_time;      // (nc, nix) degradation half-life [T]
    View<int, 2> bio_type;          // (nc, nix) degradation type (0 none, 1 n-th order, 2 saturation)
    View<double, 2> bio_exp;        // (nc, nix) degradation exponent [-]
    View<double, 2> half_conc;      // (nc, nix) reference concentration of the half-life
};

// Per-layer copies of the first cell of each layer, held by the main program.
struct LayerCopies {
    View<double, 1> kf5, por5, epor5, sat5;  // (nmod) copies of kf, por, epor, sat
    View<double, 2> f_grain5;                // (nk, nmod)
    View<double, 3> f_grli5;                 // (nk, nj, nmod)
    View<double, 2> s_tot5;                  // (ns, nmod)
    View<double, 2> c_tot5, half_time5;      // (nc, nmod)
    View<int, 2> bio_type5;                  // (nc, nmod)
    View<double, 2> bio_exp5, half_conc5;    // (nc, nmod)
    View<double, 1> rlength;                 // (nmod) length of each layer: sum of its delx [L]
};

// ixstart(m): first cell of layer m; the last layer ends at col.nix.
void savespatpar(const LayerDims& d, View<const int, 1> ixstart, const CellParams& col, LayerCopies& lay);

// Fills the layer.nix cells of layer imod; widths from deltime_col (column imod of
// deltime), so layer.nix must not exceed its extent mxdt (the input pass keeps every
// ntimecells within 1..mxdt).  Contaminant entries only when fc is 1, surfactant entries only when fs is 1.
void set2tau(const LayerDims& d, int imod, CellParams& layer, const LayerCopies& lay,
             View<const double, 1> deltime_col);

}  // namespace torva
