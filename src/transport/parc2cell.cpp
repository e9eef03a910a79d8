// Summation of a cell's registered partitions into its total concentrations.
#include "input/outctl.hpp"
#include "transport/displace.hpp"
#include "transport/pass.hpp"
#include "transport/pdi.hpp"

namespace torva {

namespace {
// Records of the trace, built on first use: a function-local static in the routine
// itself would cost its guard test on every call.
struct CellTrace {
    const Format &np, &entry, &mass, &s, &c;
};
const CellTrace& cell_trace() {
    static const Format np("(\" npincell [\",i3,\"] = \",i4)");
    static const Format entry("(\" mass/conc [\",i3,\"] = \",e15.7,2x,e15.7,\" -> iv= \",i5,\"  ip= \",i3)");
    static const Format mass("(\" mass_tot =   \",e15.7)");
    static const Format s("(\" s_tot =      \",e15.7)");
    static const Format c("(\" c_tot =      \",e15.7,/)");
    static const CellTrace t{np, entry, mass, s, c};
    return t;
}

// Width times height of the component's entries in the cell, in entry order.
double cell_mass(Units& units, int iout, bool trace, Grid2<const int> entries, int np, Grid2<const double> xv,
                 Grid2<const double> yv) {
    double sum = 0.0;
    for (int k = 1; k <= np; ++k) {
        const int iv = entries(1, k);
        const int ip = entries(2, k);
        const double m = xv(iv, ip) * yv(iv, ip);
        sum = sum + m;
        if (trace) units.write(iout, cell_trace().entry, {k, m, yv(iv, ip), iv, ip});
    }
    return sum;
}
}  // namespace

void parc2cell(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int ix, int it) {
    const int iout = rs.un.iout;
    const bool trace = oc_chk(rs.sw.pr_mode, 3) && timrang(rs.sw.pr_mode, it);
    const bool listing = rs.sw.checkparcels == 1;
    const int nsurf = rs.dim.fs * rs.dim.ns;
    const int ncomp = counts.ncomp;
    const double delx = st.col.delx(ix);
    const long mxv = rs.par.mxv, mxip = rs.par.mxip, mxpic = rs.par.mxpic;
    // The cell's column of the relation and the parcel arrays, addressed once per call:
    // component ic's count at np[ic-1], its entries 2*mxpic and its partitions mxv*mxip
    // further on per component.
#ifdef TORVA_BOUNDS_CHECK
    if (ncomp > ls.rel.npincell.extent(1)) detail::bounds_fail(2, 0, ncomp, 1, ls.rel.npincell.extent(1));
    if (ncomp > st.parc.xv.extent(3)) detail::bounds_fail(3, 2, ncomp, 1, st.parc.xv.extent(3));
#endif
    const int* const np_cell = ls.rel.npincell.slice(ix).data();
    const int* const entries_cell = ls.rel.ipincell.slice(ix).data();
    const double* const xv_all = st.parc.xv.data();
    const double* const yv_all = st.parc.yv.data();
    const long per_comp = mxv * mxip;
    double* const s_cell = st.conc.s_tot.slice(ix).data();
    double* const c_cell = st.conc.c_tot.slice(ix).data();
    for (int ic = 1; ic <= ncomp; ++ic) {
        const bool surfactant = ic <= nsurf;
        const int np = np_cell[ic - 1];
        const Grid2<const int> entries{entries_cell + (ic - 1) * 2 * mxpic, 2, mxpic};
        if (listing)
            write_pdi_row(units, rs.un.ipdi, surfactant, ix, ic, np, ls.rel.ipincell.view().slice(ix).slice(ic));
        if (trace) units.write(iout, cell_trace().np, {ix, np});
        const Grid2<const double> xv{xv_all + (ic - 1) * per_comp, mxv, mxip};
        const Grid2<const double> yv{yv_all + (ic - 1) * per_comp, mxv, mxip};
        const double sum = cell_mass(units, iout, trace, entries, np, xv, yv);
        if (trace) units.write(iout, cell_trace().mass, {sum});
        const double total = sum / delx;
        if (surfactant) {
            s_cell[ic - 1] = total;
            if (trace) units.write(iout, cell_trace().s, {total});
        } else {
            c_cell[ic - nsurf - 1] = total;
            if (trace) units.write(iout, cell_trace().c, {total});
        }
    }
}

}  // namespace torva
