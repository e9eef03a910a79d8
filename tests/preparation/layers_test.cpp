// Layered-mode parameter copies: first cell of each layer out, every cell of a layer in.
#include "preparation/layers.hpp"

#include <gtest/gtest.h>

namespace torva {
namespace {

// Sizes of every array below: grain classes, lithocomponents, contaminants and surfactants; with
// one surfactant, s_tot has a single row.
constexpr int kNk = 2, kNj = 2, kNc = 2, kNs = 1;

// Owned per-cell arrays of n cells, each value marking its cell (and index).
struct Cells {
    Real1 kf, por, epor, sat, delx;
    Real2 f_grain, s_tot, c_tot, half_time, bio_exp, half_conc;
    Real3 f_grli;
    Int2 bio_type;
    CellParams p;
    // Each array is allocated for n cells before CellParams is built from them, so the parameter
    // set sees the final sizes.
    explicit Cells(int n) {
        for (Real1* a : {&kf, &por, &epor, &sat, &delx}) a->allocate(n);
        f_grain.allocate(kNk, n);
        f_grli.allocate(kNk, kNj, n);
        s_tot.allocate(kNs, n);
        for (Real2* a : {&c_tot, &half_time, &bio_exp, &half_conc}) a->allocate(kNc, n);
        bio_type.allocate(kNc, n);
        p = CellParams{n, kf, por, epor, sat, delx, f_grain, f_grli, s_tot, c_tot, half_time, bio_type, bio_exp, half_conc};
    }
    // Every value encodes its cell and index, so a test can tell which cell a copy came from, e.g.
    // f_grli(2, 1, 4) = 400 + 20 + 1 = 421 and half_conc(1, 4) = 200 + 1 = 201.
    void mark() {
        for (int i = 1; i <= p.nix; ++i) {
            kf(i) = 1.0 * i;
            por(i) = 2.0 * i;
            epor(i) = 3.0 * i;
            sat(i) = 4.0 * i;
            delx(i) = 0.5 * i;
            for (int k = 1; k <= kNk; ++k) {
                f_grain(k, i) = 10.0 * i + k;
                for (int j = 1; j <= kNj; ++j) f_grli(k, j, i) = 100.0 * i + 10 * k + j;
            }
            s_tot(1, i) = 7.0 * i;
            for (int c = 1; c <= kNc; ++c) {
                c_tot(c, i) = 20.0 * i + c;
                half_time(c, i) = 30.0 * i + c;
                bio_type(c, i) = i + c;
                bio_exp(c, i) = 40.0 * i + c;
                half_conc(c, i) = 50.0 * i + c;
            }
        }
    }
};

// Layer-wise targets of savespatpar: one column per layer (nmod of them), plus rlength, the summed
// cell length of each layer.
struct Copies {
    Real1 kf5, por5, epor5, sat5, rlength;
    Real2 f_grain5, s_tot5, c_tot5, half_time5, bio_exp5, half_conc5;
    Real3 f_grli5;
    Int2 bio_type5;
    LayerCopies l;
    explicit Copies(int nmod) {
        for (Real1* a : {&kf5, &por5, &epor5, &sat5, &rlength}) a->allocate(nmod);
        f_grain5.allocate(kNk, nmod);
        f_grli5.allocate(kNk, kNj, nmod);
        s_tot5.allocate(kNs, nmod);
        for (Real2* a : {&c_tot5, &half_time5, &bio_exp5, &half_conc5}) a->allocate(kNc, nmod);
        bio_type5.allocate(kNc, nmod);
        l = LayerCopies{kf5, por5, epor5, sat5, f_grain5, f_grli5, s_tot5, c_tot5, half_time5, bio_type5, bio_exp5, half_conc5, rlength};
    }
};

// Hand computation: 10 cells, layers starting at cells 1 and 4.  Layer 1 copies cell
// 1 and is 0.5 + 1 + 1.5 = 3 long; layer 2 copies cell 4 and sums cells 4 to 10
// (0.5 * (4 + ... + 10) = 24.5), whatever ixstart(3) holds.
TEST(SaveSpatPar, FirstCellOfEachLayer) {
    Cells col(10);
    col.mark();
    // Two layers, matching the first LayerDims entry of 2.
    Copies cp(2);
    Int1 ixstart(20);
    ixstart(1) = 1;
    ixstart(2) = 4;
    // Set only to show it is not used as the end of layer 2, which still runs to cell 10.
    ixstart(3) = 7;
    // The last two entries are fc and fs, both 0 here; the component values are copied anyway.
    LayerDims d{2, kNc, kNj, kNk, kNs, 0, 0};
    savespatpar(d, ixstart, col.p, cp.l);
    EXPECT_DOUBLE_EQ(cp.rlength(1), 3.0);
    EXPECT_DOUBLE_EQ(cp.rlength(2), 24.5);
    // First cell of layers 1 and 2, the cell each copy must come from.
    const int first[] = {1, 4};
    for (int m = 1; m <= 2; ++m) {
        const int u = first[m - 1];
        EXPECT_EQ(cp.kf5(m), col.kf(u));
        EXPECT_EQ(cp.por5(m), col.por(u));
        EXPECT_EQ(cp.epor5(m), col.epor(u));
        EXPECT_EQ(cp.sat5(m), col.sat(u));
        EXPECT_EQ(cp.f_grain5(2, m), col.f_grain(2, u));
        EXPECT_EQ(cp.f_grli5(2, 1, m), col.f_grli(2, 1, u));
        EXPECT_EQ(cp.s_tot5(1, m), col.s_tot(1, u));
        for (int c = 1; c <= kNc; ++c) {  // copied whether simulated or not (fc = 0)
            EXPECT_EQ(cp.c_tot5(c, m), col.c_tot(c, u));
            EXPECT_EQ(cp.half_time5(c, m), col.half_time(c, u));
            EXPECT_EQ(cp.bio_type5(c, m), col.bio_type(c, u));
            EXPECT_EQ(cp.bio_exp5(c, m), col.bio_exp(c, u));
            EXPECT_EQ(cp.half_conc5(c, m), col.half_conc(c, u));
        }
    }
}

// Layer 2 with 25 time cells: every cell holds the layer's values, delx the layer's
// time widths; with fc = 0 (and fs = 0) the component entries are left as they were.
TEST(Set2Tau, EveryCellGetsTheLayerValues) {
    Cells col(10);
    col.mark();
    Copies cp(2);
    Int1 ixstart(20);
    ixstart(1) = 1;
    ixstart(2) = 4;
    // Copies taken with fc = fs = 1, so every component value of cell 4 is stored for layer 2.
    savespatpar(LayerDims{2, kNc, kNj, kNk, kNs, 1, 1}, ixstart, col.p, cp.l);
    Real1 deltime(1000);
    // Time widths 0.1 * i, which set2tau must put into delx cell by cell.
    for (int i = 1; i <= 25; ++i) deltime(i) = 0.1 * i;
    // The same copies are spread once with components simulated and once without.
    for (int fcs : {1, 0}) {
        Cells layer(25);
        // -1 marks values set2tau must leave alone when fc and fs are 0.
        layer.c_tot.fill(-1.0);
        layer.s_tot.fill(-1.0);
        set2tau(LayerDims{2, kNc, kNj, kNk, kNs, fcs, fcs}, 2, layer.p, cp.l, deltime);
        for (int i = 1; i <= 25; ++i) {
            // Cell 4 values from mark: kf 4, por 8, epor 12, sat 16, f_grain(2) 40 + 2 = 42,
            // c_tot(2) 80 + 2 = 82, s_tot 28.
            EXPECT_EQ(layer.kf(i), 4.0);
            EXPECT_EQ(layer.por(i), 8.0);
            EXPECT_EQ(layer.epor(i), 12.0);
            EXPECT_EQ(layer.sat(i), 16.0);
            EXPECT_EQ(layer.delx(i), 0.1 * i);
            EXPECT_EQ(layer.f_grain(2, i), 42.0);
            EXPECT_EQ(layer.f_grli(2, 1, i), 421.0);
            EXPECT_EQ(layer.c_tot(2, i), fcs == 1 ? 82.0 : -1.0);
            // Unmarked arrays of the fresh layer are expected to stay 0 when components are off;
            // with them on, bio_type(2, 4) = 4 + 2 = 6.
            EXPECT_EQ(layer.bio_type(2, i), fcs == 1 ? 6 : 0);
            EXPECT_EQ(layer.half_conc(1, i), fcs == 1 ? 201.0 : 0.0);
            EXPECT_EQ(layer.s_tot(1, i), fcs == 1 ? 28.0 : -1.0);
        }
    }
}

}  // namespace
}  // namespace torva
