// Summation of a cell's registered partitions into its total concentrations.
#include "input/outctl.hpp"
#include "transport/displace.hpp"
#include "transport/pass.hpp"
#include "transport/pdi.hpp"

namespace torva {

namespace {
// Width times height of the component's entries in the cell, in entry order.
double cell_mass(Units& units, int iout, bool trace, Grid2<const int> entries, int np, Grid2<const double> xv,
                 Grid2<const double> yv) {
    static const Format t2("(\" mass/conc [\",i3,\"] = \",e15.7,2x,e15.7,\" -> iv= \",i5,\"  ip= \",i3)");
    double sum = 0.0;
    for (int k = 1; k <= np; ++k) {
        const int iv = entries(1, k);
        const int ip = entries(2, k);
        const double m = xv(iv, ip) * yv(iv, ip);
        sum = sum + m;
        if (trace) units.write(iout, t2, {k, m, yv(iv, ip), iv, ip});
    }
    return sum;
}
}  // namespace

void parc2cell(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int ix, int it) {
    static const Format t1("(\" npincell [\",i3,\"] = \",i4)");
    static const Format t3("(\" mass_tot =   \",e15.7)");
    static const Format t4("(\" s_tot =      \",e15.7)");
    static const Format t5("(\" c_tot =      \",e15.7,/)");
    const int iout = rs.un.iout;
    const bool trace = oc_chk(rs.sw.pr_mode, 3) && timrang(rs.sw.pr_mode, it);
    const bool listing = rs.sw.checkparcels == 1;
    const int nsurf = rs.dim.fs * rs.dim.ns;
    const double delx = st.col.delx(ix);
    const long mxv = rs.par.mxv, mxip = rs.par.mxip, mxpic = rs.par.mxpic;
    for (int ic = 1; ic <= counts.ncomp; ++ic) {
        const bool surfactant = ic <= nsurf;
        const int np = ls.rel.npincell(ic, ix);
        const Grid2<const int> entries{&ls.rel.ipincell(1, 1, ic, ix), 2, mxpic};
        if (listing)
            write_pdi_row(units, rs.un.ipdi, surfactant, ix, ic, np, ls.rel.ipincell.view().slice(ix).slice(ic));
        if (trace) units.write(iout, t1, {ix, np});
        const Grid2<const double> xv{&st.parc.xv(1, 1, ic), mxv, mxip};
        const Grid2<const double> yv{&st.parc.yv(1, 1, ic), mxv, mxip};
        const double sum = cell_mass(units, iout, trace, entries, np, xv, yv);
        if (trace) units.write(iout, t3, {sum});
        const double total = sum / delx;
        if (surfactant) {
            st.conc.s_tot(ic, ix) = total;
            if (trace) units.write(iout, t4, {total});
        } else {
            st.conc.c_tot(ic - nsurf, ix) = total;
            if (trace) units.write(iout, t5, {total});
        }
    }
}

}  // namespace torva
