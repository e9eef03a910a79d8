/*
 * Keeps each layer's parameters, taken from the layer's first cell of the spatial column, and
 * spreads them over that layer's travel-time cells. savespatpar must run first on the column as
 * read and fills LayerCopies. set2tau then reads entry imod of those copies for each layer in
 * turn, so the copies are the only state passed between the two.
 */
#include "preparation/layers.hpp"

namespace torva {

void savespatpar(const LayerDims& d, View<const int, 1> ixstart, const CellParams& col, LayerCopies& lay) {
    for (int m = 1; m <= d.nmod; ++m) {
        const int u = ixstart(m);
        // The layer ends one cell before the next layer starts, and the last layer ends at
        // col.nix: ixstart = (1, 4) with nix = 10 gives cells 1..3 and 4..10.
        const int e = m == d.nmod ? col.nix : ixstart(m + 1) - 1;
        lay.kf5(m) = col.kf(u);
        lay.por5(m) = col.por(u);
        lay.epor5(m) = col.epor(u);
        lay.sat5(m) = col.sat(u);
        lay.rlength(m) = 0.0;
        // The length is the only value taken over all cells of the layer; every other copy comes
        // from cell u alone. For example, three widths of 0.5 give rlength 1.5.
        for (int i = u; i <= e; ++i) lay.rlength(m) = lay.rlength(m) + col.delx(i);
        for (int k = 1; k <= d.nk; ++k) {
            lay.f_grain5(k, m) = col.f_grain(k, u);
            for (int j = 1; j <= d.nj; ++j) lay.f_grli5(k, j, m) = col.f_grli(k, j, u);
        }
        // Contaminant and surfactant copies run over nc and ns without the fc/fs gate that set2tau
        // applies when reading them back.
        for (int c = 1; c <= d.nc; ++c) {
            lay.c_tot5(c, m) = col.c_tot(c, u);
            lay.half_time5(c, m) = col.half_time(c, u);
            lay.bio_type5(c, m) = col.bio_type(c, u);
            lay.bio_exp5(c, m) = col.bio_exp(c, u);
            lay.half_conc5(c, m) = col.half_conc(c, u);
        }
        for (int s = 1; s <= d.ns; ++s) lay.s_tot5(s, m) = col.s_tot(s, u);
    }
}

void set2tau(const LayerDims& d, int imod, CellParams& layer, const LayerCopies& lay,
             View<const double, 1> deltime_col) {
    const int m = imod;
    for (int i = 1; i <= layer.nix; ++i) {
        layer.kf(i) = lay.kf5(m);
        layer.por(i) = lay.por5(m);
        layer.epor(i) = lay.epor5(m);
        layer.sat(i) = lay.sat5(m);
        // The width comes from the layer's column of time widths, not from the copies, so every
        // other cell parameter is uniform over the layer.
        layer.delx(i) = deltime_col(i);
        for (int k = 1; k <= d.nk; ++k) {
            layer.f_grain(k, i) = lay.f_grain5(k, m);
            for (int j = 1; j <= d.nj; ++j) layer.f_grli(k, j, i) = lay.f_grli5(k, j, m);
        }
        for (int c = 1; c <= d.fc * d.nc; ++c) {
            layer.c_tot(c, i) = lay.c_tot5(c, m);
            layer.half_time(c, i) = lay.half_time5(c, m);
            layer.bio_type(c, i) = lay.bio_type5(c, m);
            layer.bio_exp(c, i) = lay.bio_exp5(c, m);
            layer.half_conc(c, i) = lay.half_conc5(c, m);
        }
        for (int s = 1; s <= d.fs * d.ns; ++s) layer.s_tot(s, i) = lay.s_tot5(s, m);
    }
}

}  // namespace torva
