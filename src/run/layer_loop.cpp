#include "run/layer_loop.hpp"

#include "preparation/distr.hpp"
#include "preparation/layers.hpp"
#include "run/allocate.hpp"
#include "run/layer_driver.hpp"

namespace torva {

namespace {

LayerDims layer_dims(const RunSetup& rs) {
    const Dimensions& d = rs.dim;
    return LayerDims{rs.geo.nmod, d.nc, d.nj, d.nk, d.ns, d.fc, d.fs};
}

CellParams column_params(RunState& st, int nix) {
    CellParams c;
    c.nix = nix;
    c.kf = st.col.kf;
    c.por = st.col.por;
    c.epor = st.col.epor;
    c.sat = st.col.sat;
    c.delx = st.col.delx;
    c.f_grain = st.soil.f_grain;
    c.f_grli = st.soil.f_grli;
    c.s_tot = st.conc.s_tot;
    c.c_tot = st.conc.c_tot;
    c.half_time = st.conc.half_time;
    c.bio_type = st.conc.bio_type;
    c.bio_exp = st.conc.bio_exp;
    c.half_conc = st.conc.half_conc;
    return c;
}

LayerCopies layer_copies(RunState& st) {
    LayerCopyState& cp = st.copies;
    LayerCopies l;
    l.kf5 = cp.kf5;
    l.por5 = cp.por5;
    l.epor5 = cp.epor5;
    l.sat5 = cp.sat5;
    l.f_grain5 = cp.f_grain5;
    l.f_grli5 = cp.f_grli5;
    l.s_tot5 = cp.s_tot5;
    l.c_tot5 = cp.c_tot5;
    l.half_time5 = cp.half_time5;
    l.bio_type5 = cp.bio_type5;
    l.bio_exp5 = cp.bio_exp5;
    l.half_conc5 = cp.half_conc5;
    l.rlength = st.tt.rlength;
    return l;
}

void layer_line(Units& units, int lang, int imod, bool started) {
    static const Format f("(a,i2,a)");
    units.write_text(kConsole, "");
    if (lang == 1)
        units.write(kConsole, f, {" Simulation of layer no. ", imod, started ? " started." : " completed."});
    else if (lang == 2)
        units.write(kConsole, f, {" Simulation von Schicht Nr. ", imod, started ? " gestartet." : " beendet."});
}

// Layered mode, before layer imod: its column arrays of ntimecells cells filled from
// the copies, and the heads of its ends with the flow rate given (case 2).
void column_of_layer(RunSetup& rs, RunState& st, int imod) {
    const int nix = rs.geo.ntimecells(imod);
    // The whole column's arrays go before layer 1; later layers find them released.
    if (imod == 1) release_column_arrays(st);
    rs.dim.nix = nix;
    allocate_column_arrays(st, rs, nix);
    set2tau(layer_dims(rs), imod, column_params(st, nix), layer_copies(st), st.tt.deltime.slice(imod));
}

void heads_of_layer(RunState& st, int imod) {
    st.col.head_in = st.col.h1(imod);
    st.col.head_out = st.col.h2(imod);
    st.col.bc_case = 2;
}

}  // namespace

void prepare_layered_mode(Units& units, const RunSetup& rs, RunState& st, int& ierr) {
    ierr = 0;
    savespatpar(layer_dims(rs), rs.geo.ixstart.view(), column_params(st, rs.dim.nix), layer_copies(st));
    TravelTimeState& tt = st.tt;
    LayerPdfTables tab;
    tab.mxdt = mxdt;
    tab.mxlay = mxlay;
    tab.nmod = rs.geo.nmod;
    tab.ntimecells = rs.geo.ntimecells.view();
    tab.deltime = tt.deltime;
    tab.pdf_arr = tt.pdf_arr;
    tab.pdftype = tt.pdftype;
    tab.pdfmean = tt.pdfmean;
    tab.pdfvar = tt.pdfvar;
    tab.lana = tt.lana;
    tab.lalpha = tt.lalpha;
    tab.rlength = tt.rlength;
    tab.totrlength = tt.totrlength;
    tab.pdf_sum_min = rs.par.pdf_sum_min;
    ColumnState& col = st.col;
    LayerChainFlow flow;
    flow.bc_case = col.bc_case;
    flow.flow_area = col.flow_area;
    flow.head_in = col.head_in;
    flow.head_out = col.head_out;
    flow.flow_rate = col.flow_rate;
    flow.kf5 = st.copies.kf5;
    flow.epor5 = st.copies.epor5;
    flow.sat5 = st.copies.sat5;
    flow.h1 = col.h1;
    flow.h2 = col.h2;
    int imod = 0;  // distr2's own layer counter
    distr2(units, tab, flow, imod, rs.fn.basnam, rs.un.iout, ierr);
    col.head_in = flow.head_in;
    col.head_out = flow.head_out;
    col.flow_rate = flow.flow_rate;
}

void layer_loop(Units& units, RunSetup& rs, const Counts& counts, RunState& st, int lang, const LayerStages& stages,
                int& failed_imod, int& ierr) {
    ierr = 0;
    failed_imod = 0;
    const int nmod = rs.geo.nmod;
    const bool layered = rs.sw.sim_mode == 5;
    for (int imod = 1; imod <= nmod; ++imod) {
        layer_line(units, lang, imod, true);
        if (layered) column_of_layer(rs, st, imod);
        LayerState ls;
        allocate_layer_arrays(ls, rs, counts, imod, rs.dim.nix);
        if (layered) heads_of_layer(st, imod);
        LayerRun lr{units, rs, counts, st, ls, lang, stages};
        run_layer(lr, ierr);
        if (ierr == 1) {
            failed_imod = imod;
            return;
        }
        release_layer_arrays(ls);
        release_column_arrays(st);
        layer_line(units, lang, imod, false);
    }
}

}  // namespace torva
