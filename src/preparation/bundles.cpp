#include "preparation/bundles.hpp"

namespace torva {

namespace {

// The boundary and flow figures a single column and a chain of layers both carry:
// taken from the column state, and the computed ones kept back into it.
template <class Bundle>
void take_flow(Bundle& b, const ColumnState& col) {
    b.bc_case = col.bc_case;
    b.flow_area = col.flow_area;
    b.head_in = col.head_in;
    b.head_out = col.head_out;
    b.flow_rate = col.flow_rate;
}

template <class Bundle>
void keep_flow(const Bundle& b, ColumnState& col) {
    col.head_in = b.head_in;
    col.head_out = b.head_out;
    col.flow_rate = b.flow_rate;
}

}  // namespace

ColumnHydraulics column_hydraulics(RunState& st, LayerState& ls) {
    ColumnHydraulics hy;
    hy.nix = ls.nix;
    take_flow(hy, st.col);
    hy.xout = ls.cells.xout;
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
    keep_flow(hy, st.col);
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

LayerChainFlow layer_chain_flow(RunState& st) {
    LayerChainFlow f;
    take_flow(f, st.col);
    f.kf5 = st.copies.kf5.view();
    f.epor5 = st.copies.epor5.view();
    f.sat5 = st.copies.sat5.view();
    f.h1 = st.col.h1.view();
    f.h2 = st.col.h2.view();
    return f;
}

void keep_layer_chain_flow(const LayerChainFlow& flow, RunState& st) {
    keep_flow(flow, st.col);
}

}  // namespace torva
