/*
 * Builds the argument bundles of the preparation routines from RunSetup, RunState and LayerState,
 * and copies computed scalars back afterwards. Scalars such as heads and flow rate enter a bundle
 * by value, so a caller builds the bundle, runs the routine on it, then calls the matching keep_
 * function. Without that last call the state keeps the values from before the routine. Array
 * fields are views into the state arrays, so those arrays must outlive the bundle.
 */
#include "preparation/bundles.hpp"

namespace torva {

ColumnHydraulics column_hydraulics(RunState& st, LayerState& ls) {
    ColumnHydraulics hy;
    hy.nix = ls.nix;
    // bc_case and flow_area are inputs only: keep_column_hydraulics does not copy them back.
    hy.bc_case = st.col.bc_case;
    hy.flow_area = st.col.flow_area;
    hy.xout = ls.cells.xout;
    hy.head_in = st.col.head_in;
    hy.head_out = st.col.head_out;
    hy.flow_rate = st.col.flow_rate;
    hy.kf = st.col.kf.view();
    hy.epor = st.col.epor.view();
    hy.delx = st.col.delx.view();
    hy.x = ls.cells.x.view();
    hy.deltau = ls.cells.deltau.view();
    hy.va = ls.cells.va.view();
    hy.hh = ls.cells.hh.view();
    return hy;
}

void keep_column_hydraulics(const ColumnHydraulics& hy, RunState& st, LayerState& ls) {
    st.col.head_in = hy.head_in;
    st.col.head_out = hy.head_out;
    st.col.flow_rate = hy.flow_rate;
    ls.cells.xout = hy.xout;
}

LayerDims layer_dims(const RunSetup& rs) {
    const Dimensions& d = rs.dim;
    return LayerDims{rs.geo.nmod, d.nc, d.nj, d.nk, d.ns, d.fc, d.fs};
}

CellParams cell_params(RunState& st, int nix) {
    CellParams p;
    p.nix = nix;
    p.kf = st.col.kf.view();
    p.por = st.col.por.view();
    p.epor = st.col.epor.view();
    p.sat = st.col.sat.view();
    p.delx = st.col.delx.view();
    p.f_grain = st.soil.f_grain.view();
    p.f_grli = st.soil.f_grli.view();
    p.s_tot = st.conc.s_tot.view();
    p.c_tot = st.conc.c_tot.view();
    p.half_time = st.conc.half_time.view();
    p.bio_type = st.conc.bio_type.view();
    p.bio_exp = st.conc.bio_exp.view();
    p.half_conc = st.conc.half_conc.view();
    return p;
}

LayerCopies layer_copies(RunState& st) {
    LayerCopyState& c = st.copies;
    LayerCopies l;
    l.kf5 = c.kf5.view();
    l.por5 = c.por5.view();
    l.epor5 = c.epor5.view();
    l.sat5 = c.sat5.view();
    l.f_grain5 = c.f_grain5.view();
    l.f_grli5 = c.f_grli5.view();
    l.s_tot5 = c.s_tot5.view();
    l.c_tot5 = c.c_tot5.view();
    l.half_time5 = c.half_time5.view();
    l.bio_type5 = c.bio_type5.view();
    l.bio_exp5 = c.bio_exp5.view();
    l.half_conc5 = c.half_conc5.view();
    l.rlength = st.tt.rlength.view();
    return l;
}

LayerPdfTables layer_pdf_tables(const RunSetup& rs, RunState& st) {
    TravelTimeState& tt = st.tt;
    LayerPdfTables t;
    // The table bounds come from the allocated extents of deltime (dimensions 1 and 2), not from
    // the run's counts, so mxdt and mxlay follow the arrays as sized.
    t.mxdt = static_cast<int>(tt.deltime.extent(1));
    t.mxlay = static_cast<int>(tt.deltime.extent(2));
    t.nmod = rs.geo.nmod;
    t.ntimecells = rs.geo.ntimecells.view();
    t.deltime = tt.deltime.view();
    t.pdf_arr = tt.pdf_arr.view();
    t.pdftype = tt.pdftype.view();
    t.pdfmean = tt.pdfmean.view();
    t.pdfvar = tt.pdfvar.view();
    t.lana = tt.lana.view();
    t.lalpha = tt.lalpha.view();
    t.rlength = tt.rlength.view();
    t.totrlength = tt.totrlength.view();
    t.pdf_sum_min = rs.par.pdf_sum_min;
    return t;
}

// Unlike column_hydraulics, this bundle reads the layer copies kf5, epor5 and sat5 instead of the
// column arrays, and carries h1 and h2 as views, so heads written there need no keep_ step.
LayerChainFlow layer_chain_flow(RunState& st) {
    LayerChainFlow f;
    f.bc_case = st.col.bc_case;
    f.flow_area = st.col.flow_area;
    f.head_in = st.col.head_in;
    f.head_out = st.col.head_out;
    f.flow_rate = st.col.flow_rate;
    f.kf5 = st.copies.kf5.view();
    f.epor5 = st.copies.epor5.view();
    f.sat5 = st.copies.sat5.view();
    f.h1 = st.col.h1.view();
    f.h2 = st.col.h2.view();
    return f;
}

// Only the three scalars are copied back; bc_case and flow_area stay as they were.
void keep_layer_chain_flow(const LayerChainFlow& flow, RunState& st) {
    st.col.head_in = flow.head_in;
    st.col.head_out = flow.head_out;
    st.col.flow_rate = flow.flow_rate;
}

}  // namespace torva
