// The preparation's bundles built from the state: every view shows the state array of
// its name (a view taken from a neighbouring array of the same shape shows at once,
// since every source array holds its own mark), and computed scalars go back.
#include "preparation/bundles.hpp"

#include <gtest/gtest.h>

#include "run/allocate.hpp"

namespace torva {
namespace {

// Fixture state for both tests: a small run setup whose dimensions and layer settings the bundle
// builders read, with the run and layer arrays allocated from it so every view has real storage
// behind it.
struct State {
    RunSetup rs;
    RunState st;
    LayerState ls;
    State() {
        // The 6 in the first place is the cell count that later shows up as hy.nix and p.nix; nc
        // 3, nj 2, ns 2 and nk 3 are the values layer_dims must return.
        rs.dim = Dimensions{6, 4, 2, 3, 2, 3, 0, 0, 1, 1};  // nix nit nj nc ns nk nbtc nprf fc fs
        rs.geo.nmod = 2;
        rs.geo.ntimecells(1) = 6;
        rs.par.mxp = 5;
        rs.par.pdf_sum_min = 0.95;
        const Counts counts{5, 19, 5};
        allocate_run_arrays(st, rs, counts);
        allocate_layer_arrays(ls, rs, counts, 1, 6);
    }
};

// Each source array gets the mark k at its first element: a bundle view must read it.
TEST(PreparationBundles, ViewsShowTheirOwnStateArrays) {
    State s;
    RunState& st = s.st;
    double k = 0.0;
    // Each call writes the next counter value (1, 2, 3, …) into the array's first element, cast to
    // its element type, and returns what was stored. Every array therefore holds a distinct
    // number, so a view bound to a neighbouring array of the same shape reads the wrong mark.
    auto mark = [&](auto& a) {
        a.data()[0] = static_cast<std::remove_reference_t<decltype(a.data()[0])>>(++k);
        return a.data()[0];
    };
    // These scalars are set before column_hydraulics so the bundle can be checked to carry them
    // in.
    st.col.bc_case = 2;
    st.col.head_in = 3.0;
    s.ls.cells.xout = 4.0;
    const double kf = mark(st.col.kf), epor = mark(st.col.epor), delx = mark(st.col.delx);
    const double x = mark(s.ls.cells.x), deltau = mark(s.ls.cells.deltau), va = mark(s.ls.cells.va);
    const double hh = mark(s.ls.cells.hh);
    ColumnHydraulics hy = column_hydraulics(st, s.ls);
    EXPECT_EQ(hy.nix, 6);
    EXPECT_EQ(hy.bc_case, 2);
    EXPECT_EQ(hy.head_in, 3.0);
    EXPECT_EQ(hy.xout, 4.0);
    EXPECT_EQ(hy.kf(1), kf);
    EXPECT_EQ(hy.epor(1), epor);
    EXPECT_EQ(hy.delx(1), delx);
    EXPECT_EQ(hy.x(1), x);
    EXPECT_EQ(hy.deltau(1), deltau);
    EXPECT_EQ(hy.va(1), va);
    // hh is read at index 0, where the other views are read at index 1; its first element sits at
    // 0.
    EXPECT_EQ(hy.hh(0), hh);
    // Only head_out, flow_rate and xout are changed here; keep_column_hydraulics must write these
    // three back into the run and layer state.
    hy.head_out = 5.0;
    hy.flow_rate = 6.0;
    hy.xout = 7.0;
    keep_column_hydraulics(hy, st, s.ls);
    EXPECT_EQ(st.col.head_out, 5.0);
    EXPECT_EQ(st.col.flow_rate, 6.0);
    EXPECT_EQ(s.ls.cells.xout, 7.0);

    const double por = mark(st.col.por), sat = mark(st.col.sat), f_grain = mark(st.soil.f_grain);
    const double f_grli = mark(st.soil.f_grli), s_tot = mark(st.conc.s_tot), c_tot = mark(st.conc.c_tot);
    const double half_time = mark(st.conc.half_time), bio_type = mark(st.conc.bio_type);
    const double bio_exp = mark(st.conc.bio_exp), half_conc = mark(st.conc.half_conc);
    // The second argument becomes the bundle's nix (6 here). The later call with 2 builds the view
    // for a single layer of two cells.
    const CellParams p = cell_params(st, 6);
    EXPECT_EQ(p.nix, 6);
    EXPECT_EQ(p.kf(1), kf);
    EXPECT_EQ(p.por(1), por);
    EXPECT_EQ(p.epor(1), epor);
    EXPECT_EQ(p.sat(1), sat);
    EXPECT_EQ(p.delx(1), delx);
    EXPECT_EQ(p.f_grain(1, 1), f_grain);
    EXPECT_EQ(p.f_grli(1, 1, 1), f_grli);
    EXPECT_EQ(p.s_tot(1, 1), s_tot);
    EXPECT_EQ(p.c_tot(1, 1), c_tot);
    EXPECT_EQ(p.half_time(1, 1), half_time);
    EXPECT_EQ(p.bio_type(1, 1), bio_type);
    EXPECT_EQ(p.bio_exp(1, 1), bio_exp);
    EXPECT_EQ(p.half_conc(1, 1), half_conc);

    LayerCopyState& c = st.copies;
    const double kf5 = mark(c.kf5), por5 = mark(c.por5), epor5 = mark(c.epor5), sat5 = mark(c.sat5);
    const double f_grain5 = mark(c.f_grain5), f_grli5 = mark(c.f_grli5), s_tot5 = mark(c.s_tot5);
    const double c_tot5 = mark(c.c_tot5), half_time5 = mark(c.half_time5), bio_type5 = mark(c.bio_type5);
    // rlength belongs to the travel-time state but is marked with the copies, because both
    // layer_copies and layer_pdf_tables expose it (see the t.rlength check).
    const double bio_exp5 = mark(c.bio_exp5), half_conc5 = mark(c.half_conc5), rlength = mark(st.tt.rlength);
    const LayerCopies l = layer_copies(st);
    EXPECT_EQ(l.kf5(1), kf5);
    EXPECT_EQ(l.por5(1), por5);
    EXPECT_EQ(l.epor5(1), epor5);
    EXPECT_EQ(l.sat5(1), sat5);
    EXPECT_EQ(l.f_grain5(1, 1), f_grain5);
    EXPECT_EQ(l.f_grli5(1, 1, 1), f_grli5);
    EXPECT_EQ(l.s_tot5(1, 1), s_tot5);
    EXPECT_EQ(l.c_tot5(1, 1), c_tot5);
    EXPECT_EQ(l.half_time5(1, 1), half_time5);
    EXPECT_EQ(l.bio_type5(1, 1), bio_type5);
    EXPECT_EQ(l.bio_exp5(1, 1), bio_exp5);
    EXPECT_EQ(l.half_conc5(1, 1), half_conc5);
    EXPECT_EQ(l.rlength(1), rlength);

    TravelTimeState& tt = st.tt;
    const double deltime = mark(tt.deltime), pdf_arr = mark(tt.pdf_arr), pdftype = mark(tt.pdftype);
    const double pdfmean = mark(tt.pdfmean), pdfvar = mark(tt.pdfvar), lana = mark(tt.lana);
    const double lalpha = mark(tt.lalpha), totrlength = mark(tt.totrlength);
    const LayerPdfTables t = layer_pdf_tables(s.rs, st);
    // Beyond the marked arrays, the pdf tables carry the table bounds, the layer count from
    // geo.nmod and pdf_sum_min from the setup.
    EXPECT_EQ(t.mxdt, mxdt);
    EXPECT_EQ(t.mxlay, mxlay);
    EXPECT_EQ(t.nmod, 2);
    EXPECT_EQ(t.ntimecells(1), 6);
    EXPECT_EQ(t.deltime(1, 1), deltime);
    EXPECT_EQ(t.pdf_arr(1, 1), pdf_arr);
    EXPECT_EQ(t.pdftype(1), pdftype);
    EXPECT_EQ(t.pdfmean(1), pdfmean);
    EXPECT_EQ(t.pdfvar(1), pdfvar);
    EXPECT_EQ(t.lana(1), lana);
    EXPECT_EQ(t.lalpha(1), lalpha);
    EXPECT_EQ(t.rlength(1), rlength);
    EXPECT_EQ(t.totrlength(1), totrlength);
    EXPECT_EQ(t.pdf_sum_min, 0.95);

    const double h1 = mark(st.col.h1), h2 = mark(st.col.h2);
    LayerChainFlow f = layer_chain_flow(st);
    EXPECT_EQ(f.bc_case, 2);
    EXPECT_EQ(f.kf5(1), kf5);
    EXPECT_EQ(f.epor5(1), epor5);
    EXPECT_EQ(f.sat5(1), sat5);
    EXPECT_EQ(f.h1(1), h1);
    EXPECT_EQ(f.h2(1), h2);
    f.head_in = 8.0;
    f.head_out = 9.0;
    f.flow_rate = 10.0;
    keep_layer_chain_flow(f, st);
    EXPECT_EQ(st.col.head_in, 8.0);
    EXPECT_EQ(st.col.head_out, 9.0);
    EXPECT_EQ(st.col.flow_rate, 10.0);

    const LayerDims d = layer_dims(s.rs);
    EXPECT_EQ(d.nmod, 2);
    EXPECT_EQ(d.nc, 3);
    EXPECT_EQ(d.nj, 2);
    EXPECT_EQ(d.nk, 3);
    EXPECT_EQ(d.ns, 2);
}

// savespatpar and set2tau on the state through the adapters: the copies land in the
// run state's own arrays and come back into the layer's cells.
TEST(PreparationBundles, LayerCopiesRoundTripThroughTheState) {
    State s;
    RunState& st = s.st;
    // Cell i gets kf 10·i, width 1 and c_tot(3, i) = 100 + i, so copied values reveal which cell
    // they came from.
    for (int i = 1; i <= 6; ++i) {
        st.col.kf(i) = 10.0 * i;
        st.col.delx(i) = 1.0;
        st.conc.c_tot(3, i) = 100.0 + i;
    }
    // Layer 2 starts at cell 4. So kf5(2) = kf(4) = 40, c_tot5(3, 2) = 104, and rlength(2) is the
    // width sum of cells 4 to 6: 3 × 1 = 3.
    Int1 ixstart(3);
    ixstart(1) = 1;
    ixstart(2) = 4;
    LayerCopies copies = layer_copies(st);
    savespatpar(layer_dims(s.rs), ixstart, cell_params(st, 6), copies);
    EXPECT_EQ(st.copies.kf5(2), 40.0);
    EXPECT_EQ(st.copies.c_tot5(3, 2), 104.0);
    EXPECT_EQ(st.tt.rlength(2), 3.0);
    // set2tau spreads layer 2's copies over the two cells of this layer view. Both kf(1) and kf(2)
    // become 40, and c_tot(3, 2) becomes 104; deltime's column 2 is passed as the layer's time
    // cells.
    CellParams layer = cell_params(st, 2);
    set2tau(layer_dims(s.rs), 2, layer, copies, st.tt.deltime.slice(2));
    EXPECT_EQ(st.col.kf(1), 40.0);
    EXPECT_EQ(st.col.kf(2), 40.0);
    EXPECT_EQ(st.conc.c_tot(3, 2), 104.0);
}

}  // namespace
}  // namespace torva
