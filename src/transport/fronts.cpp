#include "transport/fronts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chemistry/bundles.hpp"
#include "chemistry/reaclib.hpp"
#include "transport/pass.hpp"

namespace torva {

namespace {

// The contaminant's chemistry in the layer's one soil: its total at a dissolved
// concentration, the slope of that, and the concentration of a total.
struct Chem {
    ChemProtocol pc;
    ContSorption cs;
    SurfPhases sf;  // none: a tracked contaminant meets no surfactant
    ChemDims d;
    CellSoil cell;

    double total(double c) const {
        double f = 0.0, df = 0.0;
        cont_eq(pc.units, c, 0.0, cs, sf, d, cell, f, df);
        return f;
    }
    double slope(double c) const {
        double f = 0.0, df = 0.0;
        cont_eq(pc.units, c, 0.0, cs, sf, d, cell, f, df);
        return df;
    }
    // The root of total(c) = t by the program's finder, to the last bits: the tracking
    // places the state between its neighbouring levels by it.  The total is at least
    // por c, so the root lies below t / por.  A failed search has written its block;
    // the state it leaves is then refused by the tracking.
    double conc(double t) const {
        if (!(t > 0.0)) return 0.0;
        double hi = cell.por > 0.0 ? t / cell.por : t;
        for (int k = 0; k < 200 && total(hi) < t; ++k) hi = 2.0 * hi;
        int ierr = 0;
        return c_root(0.0, hi, Tolerances{0.0, kRootAccuracy, 200}, t, cs, sf, d, cell, pc, ierr);
    }
    static constexpr double kRootAccuracy = 1.0e-14;
};

Chem chem_of(Units& units, const RunSetup& rs, const RunState& st, const LayerState& ls, int ict, int it) {
    return Chem{chem_protocol(units, rs, it), cont_sorption(st, ict), SurfPhases{}, chem_dims(rs),
                cell_soil(st, ls, 1)};
}

// Whether the layer's transport may be tracked at all: a reactive transport mode without
// surfactant and grain diffusion, one soil in every cell, parcel arrays for one
// partition per cell, and water that flows.
bool layer_trackable(const RunSetup& rs, const RunState& st, const LayerState& ls) {
    const int mode = rs.sw.sim_mode;
    if (mode == 0 || mode == 2 || rs.dim.fs * rs.dim.ns != 0 || st.soil.diff_mode != 0) return false;
    const int nix = ls.nix;
    if (nix < 1 || rs.par.mxv < nix || rs.par.mxip < 2 || rs.par.mxpic < 1) return false;
    if (!(st.col.flow_rate > 0.0) || !(st.col.flow_area > 0.0)) return false;
    for (int ix = 2; ix <= nix; ++ix) {
        if (ls.cells.b_dens(ix) != ls.cells.b_dens(1) || st.col.por(ix) != st.col.por(1)) return false;
        for (int j = 1; j <= rs.dim.nj; ++j)
            if (ls.cells.f_lith(j, ix) != ls.cells.f_lith(j, 1)) return false;
    }
    return true;
}

// Sets up component ic (contaminant ic: no surfactant precedes it) from the cells'
// totals; false where it stays with its parcels.
bool setup_component(FrontColumns& fc, Units& units, const RunSetup& rs, const RunState& st, const LayerState& ls,
                     int ic) {
    const int nix = ls.nix;
    for (int ix = 1; ix <= nix; ++ix)
        if (st.conc.bio_type(ic, ix) != 0) return false;
    const Chem ch = chem_of(units, rs, st, ls, ic, 0);
    if (c_ret_constant(ch.cs, ch.d, ch.cell)) return false;
    Real1 cell_c(nix), cell_t(nix);
    double cmax = 0.0;
    for (int t = 1; t <= st.conc.c_inp.extent(2); ++t) cmax = std::max(cmax, st.conc.c_inp(ic, t));
    for (int ix = 1; ix <= nix; ++ix) {
        cell_t(ix) = st.conc.c_tot(ic, ix);
        if (!(cell_t(ix) >= 0.0)) return false;
        cell_c(ix) = ch.conc(cell_t(ix));
        cmax = std::max(cmax, cell_c(ix));
    }
    if (!(cmax > 0.0) || !std::isfinite(cmax)) return false;
    Real1 lev_c, lev_t;
    int ierr = 0;
    front_levels([&](double c) { return ch.total(c); }, [&](double c) { return ch.slope(c); }, 0.0, cmax, nix, lev_c,
                 lev_t, ierr);
    if (ierr != 0) return false;
    // An inflow change may start a jump at every level in the first cell; the rest of the
    // column holds a few per cell.
    const int nlev = static_cast<int>(lev_c.size());
    const int capacity = 2 * nlev + 8 * nix + 16;
    fc.track[static_cast<std::size_t>(ic - 1)].setup(lev_c.view(), lev_t.view(), st.col.flow_rate / st.col.flow_area,
                                                     fc.edges.view(), capacity, cell_c.view(), cell_t.view(), ierr);
    return ierr == 0;
}

// Component ic's parcels as one partition per cell holding the tracking's content:
// parcel nix + 1 - ix covers cell ix, so parcel 1 ends at the outlet and the newest
// starts at the inflow.
void write_parcels(FrontColumns& fc, RunState& st, LayerState& ls, int ic) {
    const int nix = ls.nix;
    ParcelState& pa = st.parc;
    const FrontTrack& t = fc.track[static_cast<std::size_t>(ic - 1)];
    t.cell_contents(fc.held.view());
    pa.nv(ic) = nix;
    for (int ix = 1; ix <= nix; ++ix) {
        const int iv = nix + 1 - ix;
        const double dx = st.col.delx(ix);
        pa.nip(iv, ic) = 1;
        pa.posx(iv, 1, ic) = fc.edges(ix + 1);
        pa.iposx(iv, 1, ic) = ix + 1;
        pa.posx(iv, 2, ic) = fc.edges(ix);
        pa.iposx(iv, 2, ic) = ix;
        pa.xv(iv, 1, ic) = dx;
        const double h = fc.held(ix) / dx;
        pa.yv(iv, 1, ic) = h;
        fc.written(ix, ic) = h;
        ls.rel.npincell(ic, ix) = 1;
        ls.rel.ipincell(1, 1, ic, ix) = iv;
        ls.rel.ipincell(2, 1, ic, ix) = 1;
    }
}

// The contents the reactive and post-step stages left in component ic's parcels; true
// where a cell's differs from what was written (by more than the rounding of its
// height's round trip through the cell total), its amount then from the parcel.
bool contents_changed(FrontColumns& fc, const RunState& st, const LayerState& ls, int ic) {
    const int nix = ls.nix;
    fc.track[static_cast<std::size_t>(ic - 1)].cell_contents(fc.held.view());
    bool changed = false;
    for (int ix = 1; ix <= nix; ++ix) {
        const double h = st.parc.yv(nix + 1 - ix, 1, ic);
        const double w = fc.written(ix, ic);
        if (std::fabs(h - w) <= 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(w)) {
            fc.amount(ix) = fc.held(ix);
        } else {
            fc.amount(ix) = h * st.col.delx(ix);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

void setup_front_columns(FrontColumns& fc, Units& units, const RunSetup& rs, const Counts& counts, const RunState& st,
                         LayerState& ls) {
    const int ncomp = counts.ncomp;
    for (int ic = 1; ic <= ncomp; ++ic) ls.ret.tracked(ic) = 0;
    if (!layer_trackable(rs, st, ls)) return;
    const int nix = ls.nix;
    fc.track.assign(static_cast<std::size_t>(ncomp), FrontTrack{});
    fc.written.allocate(nix, ncomp);
    fc.amount.allocate(nix);
    fc.held.allocate(nix);
    fc.edges.allocate(nix + 1);
    for (int ix = 1; ix <= nix; ++ix) fc.edges(ix) = ls.cells.x(ix);
    fc.edges(nix + 1) = ls.cells.x(nix) + st.col.delx(nix);
    for (int ic = 1; ic <= ncomp; ++ic)
        if (setup_component(fc, units, rs, st, ls, ic)) ls.ret.tracked(ic) = 1;
    fc.fresh.assign(static_cast<std::size_t>(ncomp), 1);
}

void step_front_columns(FrontColumns& fc, Units& units, const RunSetup& rs, const Counts& counts, RunState& st,
                        LayerState& ls, int it, int& ierr) {
    ierr = 0;
    if (ls.ret.tracked.size() == 0) return;
    for (int ic = 1; ic <= counts.ncomp; ++ic) {
        if (ls.ret.tracked(ic) != 1) continue;
        FrontTrack& t = fc.track[static_cast<std::size_t>(ic - 1)];
        const Chem ch = chem_of(units, rs, st, ls, ic, it);
        int e = 0;
        // Before the first step the parcels hold the preparation's layout, which the set-up
        // read through the cell totals.
        char& fresh = fc.fresh[static_cast<std::size_t>(ic - 1)];
        if (!fresh && contents_changed(fc, st, ls, ic))
            t.reset_contents(fc.amount.view(), [&](double tot) { return ch.conc(tot); }, e);
        fresh = 0;
        if (e == 0) {
            const double c_in = st.conc.c_inp(ic, it);
            const double out = t.step(st.tim.step(it), c_in, ch.total(c_in), e);
            st.conc.massout(ic) = out * st.col.flow_area;
            st.conc.massinp(ic) = st.conc.m0(ic, it);
        }
        if (e != 0) {
            blocks::front_tracking(units, rs.un.iout, ic, it, e);
            ierr = 1;
            return;
        }
        write_parcels(fc, st, ls, ic);
    }
}

}  // namespace torva
