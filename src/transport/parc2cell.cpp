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

// The totals alone (no trace, no listing), the common case: the same products summed in
// the same entry order, the element offset (iv-1) + (ip-1)*mxv formed directly.
struct CellBlock {
    const int* np;       // the cell's entry count of component 1, the others after it
    const int* entries;  // its entries of component 1; 2*mxpic further on per component
    const double* xv;    // partition widths and heights of component 1; mxv*mxip further
    const double* yv;    // on per component
    long mxv, mxpic, per_comp;
};

// Entry k (from 0) names partition ip of parcel iv: within the arrays (checked builds).
inline void check_entry([[maybe_unused]] const CellBlock& b, [[maybe_unused]] int k, [[maybe_unused]] int iv,
                        [[maybe_unused]] int ip) {
#ifdef TORVA_BOUNDS_CHECK
    if (k >= b.mxpic) detail::bounds_fail(2, 1, k + 1, 1, b.mxpic);
    if (iv < 1 || iv > b.mxv) detail::bounds_fail(2, 0, iv, 1, b.mxv);
    if (ip < 1 || ip > b.per_comp / b.mxv) detail::bounds_fail(2, 1, ip, 1, b.per_comp / b.mxv);
#endif
}

// Width times height of the n entries at e (component arrays xv, yv with mxv rows),
// two entries per round, the additions one after the other in entry order; check(k,
// iv, ip) is the checked builds' test of entry k.
template <class Check>
[[gnu::always_inline]] inline double entries_sum(const int* e, int n, const double* xv, const double* yv, long mxv,
                                                 Check check) {
    double sum = 0.0;
    int k = 0;
    for (; k + 1 < n; k += 2, e += 4) {
        check(k, e[0], e[1]);
        check(k + 1, e[2], e[3]);
        const long a1 = (e[0] - 1) + (e[1] - 1) * mxv;
        const long a2 = (e[2] - 1) + (e[3] - 1) * mxv;
        sum = sum + xv[a1] * yv[a1];
        sum = sum + xv[a2] * yv[a2];
    }
    if (k < n) {
        check(k, e[0], e[1]);
        const long a1 = (e[0] - 1) + (e[1] - 1) * mxv;
        sum = sum + xv[a1] * yv[a1];
    }
    return sum;
}

[[gnu::always_inline]] inline void cell_totals(const CellBlock& b, int ncomp, int nsurf, double delx, double* s_cell,
                                               double* c_cell) {
    for (int ic = 1; ic <= ncomp; ++ic) {
        const int np = b.np[ic - 1];
        const int* e = b.entries + (ic - 1) * 2 * b.mxpic;
        const double* xv = b.xv + (ic - 1) * b.per_comp;
        const double* yv = b.yv + (ic - 1) * b.per_comp;
        const double sum =
            entries_sum(e, np, xv, yv, b.mxv, [&](int k, int iv, int ip) { check_entry(b, k, iv, ip); });
        const double total = sum / delx;
        if (ic <= nsurf) {
            s_cell[ic - 1] = total;
        } else {
            c_cell[ic - nsurf - 1] = total;
        }
    }
}
// With the trace or the parcel listing on: the sums as cell_totals forms them, with the
// records.
void traced_totals(Units& units, const RunSetup& rs, const LayerState& ls, int ix, bool trace,
                                     bool listing, const CellBlock& b, int ncomp, int nsurf, double delx,
                                     double* s_cell, double* c_cell) {
    const int iout = rs.un.iout;
    for (int ic = 1; ic <= ncomp; ++ic) {
        const bool surfactant = ic <= nsurf;
        const int np = b.np[ic - 1];
        const Grid2<const int> entries{b.entries + (ic - 1) * 2 * b.mxpic, 2, b.mxpic};
        if (listing)
            write_pdi_row(units, rs.un.ipdi, surfactant, ix, ic, np, ls.rel.ipincell.view().slice(ix).slice(ic));
        if (trace) units.write(iout, cell_trace().np, {ix, np});
        const long mxip = b.per_comp / b.mxv;
        const Grid2<const double> xv{b.xv + (ic - 1) * b.per_comp, b.mxv, mxip};
        const Grid2<const double> yv{b.yv + (ic - 1) * b.per_comp, b.mxv, mxip};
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
}  // namespace

void parc2cell(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int ix, int it) {
    // Code 0 (the usual one) switches every trace off: no call to find that out.
    const bool trace = rs.sw.pr_mode(1) != 0 && oc_chk(rs.sw.pr_mode, 3) && timrang(rs.sw.pr_mode, it);
    const bool listing = rs.sw.checkparcels == 1;
    const int nsurf = rs.dim.fs * rs.dim.ns;
    const int ncomp = counts.ncomp;
    const double delx = st.col.delx(ix);
    // The parcel arrays' own extents: while a run counts its parcels past a stop they
    // hold more rows than mxv.
    const long mxv = st.parc.xv.extent(1), mxip = st.parc.xv.extent(2), mxpic = rs.par.mxpic;
    // The cell's column of the relation and the parcel arrays, addressed once per call:
    // component ic's count at np[ic-1], its entries 2*mxpic and its partitions mxv*mxip
    // further on per component.
#ifdef TORVA_BOUNDS_CHECK
    if (ncomp > ls.rel.npincell.extent(1)) detail::bounds_fail(2, 0, ncomp, 1, ls.rel.npincell.extent(1));
    if (ncomp > st.parc.xv.extent(3)) detail::bounds_fail(3, 2, ncomp, 1, st.parc.xv.extent(3));
#endif
    const CellBlock b{ls.rel.npincell.slice(ix).data(), ls.rel.ipincell.slice(ix).data(), st.parc.xv.data(),
                      st.parc.yv.data(), mxv, mxpic, mxv * mxip};
    double* const s_cell = st.conc.s_tot.slice(ix).data();
    double* const c_cell = st.conc.c_tot.slice(ix).data();
    if (trace || listing) {
        traced_totals(units, rs, ls, ix, trace, listing, b, ncomp, nsurf, delx, s_cell, c_cell);
        return;
    }
    cell_totals(b, ncomp, nsurf, delx, s_cell, c_cell);
}

void parc2cell_range(const RunSetup& rs, const Counts& counts, RunState& st, const LayerState& ls, int ix_first,
                     int ix_last) {
    if (ix_first > ix_last) return;
    const int nsurf = rs.dim.fs * rs.dim.ns;
    const long mxv = st.parc.xv.extent(1);
    const long np_step = ls.rel.npincell.extent(1);  // strides of ix
    const long entry_step = 2L * rs.par.mxpic * ls.rel.ipincell.extent(3);
    const double* const delx = &st.col.delx(ix_first);
    // Component by component, so that each one's pointers are formed once for the range:
    // every (component, cell) sum is the one cell_totals forms, in its entry order.
    for (int ic = 1; ic <= counts.ncomp; ++ic) {
        const int* np = &ls.rel.npincell(ic, ix_first);
        const int* entries = &ls.rel.ipincell(1, 1, ic, ix_first);
        const double* const xv = &st.parc.xv(1, 1, ic);
        const double* const yv = &st.parc.yv(1, 1, ic);
        Real2& tot = ic <= nsurf ? st.conc.s_tot : st.conc.c_tot;
        double* out = &tot(ic <= nsurf ? ic : ic - nsurf, ix_first);
        const long out_step = tot.extent(1);
#ifdef TORVA_BOUNDS_CHECK
        // The last cell of the range within every array the strides walk.
        (void)ls.rel.npincell(ic, ix_last);
        (void)ls.rel.ipincell(1, 1, ic, ix_last);
        (void)tot(ic <= nsurf ? ic : ic - nsurf, ix_last);
        (void)st.col.delx(ix_last);
#endif
        for (int j = 0; j <= ix_last - ix_first; ++j, np += np_step, entries += entry_step, out += out_step) {
            // Checked builds: the entries name partitions.
            const double sum = entries_sum(entries, *np, xv, yv, mxv,
                                           [&](int, int iv, int ip) { (void)&st.parc.xv(iv, ip, ic); });
            *out = sum / delx[j];
        }
    }
}

}  // namespace torva
