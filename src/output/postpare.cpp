#include "output/postpare.hpp"
#include "output/profiles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "input/outctl.hpp"
#include "input/utility.hpp"
#include "output/breakthrough.hpp"
#include "output/first_element.hpp"
#include "output/mass_balance.hpp"
#include "output/redistribute.hpp"
#include "output/result_file.hpp"
#include "transport/inherit.hpp"

namespace torva {

namespace {

// Totals at or below these count as "component absent" for the retardation of the
// next step, whatever tol_abs says.
constexpr AbsentThresholds kAbsent{1.0e-8, 1.0e-12};

// Units of round-off of a surfactant total that its rebuild from the phases may differ
// by without having changed.
constexpr double kRoundOff = 16.0 * std::numeric_limits<double>::epsilon();

// What every stretch of the processing works on.
struct Post {
    Units& units;
    const RunSetup& rs;
    const Counts& counts;
    RunState& st;
    LayerState& ls;
    int it;
    int fs_ns;
    bool trace;
    int& ierr;
};

void surfactant_changed(const Post& p, int ix, double entry, double rebuilt) {
    static const Format l1("(/,/,\" Subroutine POSTPARE:\",/)");
    static const Format l2("(\" Total surfactant concentration has\",/)");
    static const Format l3("(\" been changed during reactive step in cell \",i3)");
    static const Format l4("(\" This should not be possible.\",/)");
    static const Format l5("(\" Time step is: \",i5)");
    static const Format l6a("(\" old total conc. = \",e15.7)");
    static const Format l6b("(\" new total conc. = \",e15.7)");
    static const Format l6c("(\" difference in %: \",e15.7)");
    static const Format l6z("(\" changed from 0 to \",e15.7)");
    static const Format l7("(\" Since there is no kinetic process\")");
    static const Format l8("(\" considered up to now for surfactants that\")");
    static const Format l9("(\" should not be so. Hmmmmmmm?!?\")");
    static const Format l10("(\" TORVA will stop now.\")");
    const int iout = p.rs.un.iout;
    p.units.write(iout, l1);
    p.units.write(iout, l2);
    p.units.write(iout, l3, {ix});
    p.units.write(iout, l4);
    p.units.write(iout, l5, {p.it});
    if (entry > 0.0) {
        p.units.write(iout, l6a, {entry});
        p.units.write(iout, l6b, {rebuilt});
        p.units.write(iout, l6c, {100.0 * (rebuilt - entry) / entry});
    } else {
        p.units.write(iout, l6z, {rebuilt});
    }
    p.units.write(iout, l7);
    p.units.write(iout, l8);
    p.units.write(iout, l9);
    p.units.write(iout, l10);
}

void contaminant_negative(const Post& p, int c, int ix, double rebuilt) {
    static const Format l1("(/,/,\" Subroutine POSTPARE:\",/)");
    static const Format l2("(\" Total contaminant conc. below zero!\")");
    static const Format l3("(\" C_tot = \",e12.5)");
    static const Format l4("(\" Contaminant #: \",i1)");
    static const Format l5("(\" Cell #:      \",i3)");
    static const Format l6("(\" TORVA will stop now.\",/)");
    const int iout = p.rs.un.iout;
    p.units.write(iout, l1);
    p.units.write(iout, l2);
    p.units.write(iout, l3, {rebuilt});
    p.units.write(iout, l4, {c});
    p.units.write(iout, l5, {ix});
    p.units.write(iout, l6);
}

// Surfactant totals rebuilt from the phases; the reactive step must not change them.
void surfactant_totals(Post& p, int ix) {
    const Dimensions& d = p.rs.dim;
    const LayerPhases& ph = p.ls.ph;
    const double por = p.st.col.por(ix);
    const double bd = p.ls.cells.b_dens(ix);
    for (int s = 1; s <= p.fs_ns; ++s) {
        const double entry = p.st.conc.s_tot(s, ix);
        double sorbed = 0.0;
        for (int j = 1; j <= d.nj; ++j) sorbed = sorbed + p.ls.cells.f_lith(j, ix) * ph.s_sorb(j, s, ix);
        const double rebuilt = por * (ph.s_mono(s, ix) + ph.s_mic(s, ix)) + bd * sorbed;
        p.st.conc.s_tot(s, ix) = rebuilt;
        // A difference within the round-off of the totals is no change, however small
        // tol_abs is.
        const double roundoff = kRoundOff * std::max(std::fabs(entry), std::fabs(rebuilt));
        if (comp_dbl(rebuilt, entry, p.rs.par.tol_abs) == 0 && !(std::fabs(rebuilt - entry) <= roundoff)) {
            surfactant_changed(p, ix, entry, rebuilt);
            p.ierr = 1;
        }
        if (p.ls.ret.even(s, ix) != 0) even_out(p.ls.rel, p.st.parc, s, ix);
        p.ls.ret.rf(s, ix) = ph.s_mono(s, ix) + ph.s_mic(s, ix);
        if (p.rs.sw.sim_mode == 1 && p.trace) sample_positions(p.units, p.rs, p.st, p.ls, p.it, s, ix, false);
    }
}

// The arrays the contaminant totals read and write, taken into views once per step:
// their bounds then stay at hand over the cell loop instead of being reached through
// the state groups at every element.
struct TotalsArrays {
    View<const double, 1> por, b_dens, delx, x;
    View<const double, 2> f_lith, c_diss, vret;
    View<const double, 3> c_sorb, c_mic;
    View<const double, 4> c_mono;
    View<double, 2> c_tot, rf;
    double moved;  // time the partitions moved in the step (0 where they stand)
};

// The time the partitions moved in step it: none without a transport step (mode 2).
double moving_time(const Post& p) { return p.rs.sw.sim_mode == 2 ? 0.0 : p.st.tim.step(p.it); }

TotalsArrays totals_arrays(Post& p) {
    const LayerPhases& ph = p.ls.ph;
    return TotalsArrays{p.st.col.por,          p.ls.cells.b_dens,  p.st.col.delx, p.ls.cells.x,
                        p.ls.cells.f_lith,     ph.c_diss,          p.ls.ret.vret, ph.c_sorb,
                        ph.c_mic,              ph.c_mono,          p.st.conc.c_tot.view(), p.ls.ret.rf.view(),
                        moving_time(p)};
}

// The height of the richest water in the grains of contaminant c in cell ix, which
// no water passes by taking up what they give back: the largest pore-water
// concentration at the grain model's nodes as a total of the cell's water (the cell's
// total per dissolved concentration c_diss).  0 (not known) without the grain model,
// for water that holds none, and where surfactant or curved equilibrium sites outside
// the grains make that ratio change with the concentration.
double grain_ceiling(const Post& p, int c, int ix, double c_diss, double rebuilt) {
    const SoilState& soil = p.st.soil;
    if (soil.diff_cal != 2 || soil.diff_mode == 0 || p.fs_ns != 0 || !(c_diss > 0.0)) return 0.0;
    const int nk = p.rs.dim.nk, nj = p.rs.dim.nj, nrad = p.rs.par.nrad;
    for (int l = 1; l <= nj; ++l)
        if (soil.f_eq(l, c) != 0.0 && p.st.iso.isorp_ct(l, c) != 1) return 0.0;
    double top = 0.0;
    for (int l = 1; l <= nj; ++l)
        for (int k = 1; k <= nk; ++k) {
            if (!(soil.f_grli(k, l, ix) > 0.0)) continue;
            for (int m = 1; m <= nrad; ++m) top = std::max(top, p.ls.grain.con1(k, l, m, c, ix));
        }
    return top * (rebuilt / c_diss);
}

// The total of contaminant c (component q) in cell ix before the change the phases
// give is carried: the entry total, or where the reactive step degraded each partition's
// own water, the partitions' content after that is taken off their heights.
double after_partition_decay(Post& p, int q, int c, int ix, double entry) {
    Int2& parts = p.ls.ph.c_red_parts;
    if (parts.size() == 0 || parts(c, ix) == 0) return entry;
    const int n = parts(c, ix);
    parts(c, ix) = 0;
    if (n != p.ls.rel.npincell(q, ix)) return entry;
    return take_partition_decay(p.ls.rel, p.st.parc, q, ix, n, p.st.col.por(ix), p.st.col.delx(ix),
                                p.ls.ph.c_red_part.slice(ix).slice(c));
}

// Contaminant totals rebuilt from the phases, their change carried onto the parcels.
void contaminant_totals(Post& p, const TotalsArrays& a, int ix) {
    static const Format head("(/,\"    contaminant no. \",i1)");
    static const Format total("(\"    c_tot = \",e14.8)");
    const int nj = p.rs.dim.nj;
    const int iout = p.rs.un.iout;
    const double por = a.por(ix);
    const double bd = a.b_dens(ix);
    for (int q = p.fs_ns + 1; q <= p.counts.ncomp; ++q) {
        const int c = q - p.fs_ns;
        if (p.trace) p.units.write(iout, head, {c});
        const double entry = a.c_tot(c, ix);
        double c_mic_sum = 0.0;
        double on_surfactant = 0.0;
        for (int s = 1; s <= p.fs_ns; ++s) {
            c_mic_sum = c_mic_sum + a.c_mic(s, c, ix);
            for (int j = 1; j <= nj; ++j) on_surfactant = on_surfactant + a.f_lith(j, ix) * a.c_mono(j, s, c, ix);
        }
        double sorbed = 0.0;
        for (int j = 1; j <= nj; ++j) sorbed = sorbed + a.f_lith(j, ix) * a.c_sorb(j, c, ix);
        const double c_diss = a.c_diss(c, ix);
        const double rebuilt = por * (c_diss + c_mic_sum) + bd * (on_surfactant + sorbed);
        a.c_tot(c, ix) = rebuilt;
        if (rebuilt < 0.0) {
            contaminant_negative(p, c, ix, rebuilt);
            p.ierr = 1;
        }
        if (p.trace) p.units.write(iout, total, {rebuilt});
        // Heights reach this point at or above 0: the run refuses concentrations below
        // 0, the transport keeps heights so, and the redistribution clips (a -0 read as
        // input may stay -0 in a cell whose total does not change; it weighs nothing).
        // A cell whose total did not change then costs no look at its partitions.
        // The velocity the partitions moved with in the step: the cell's next one is
        // formed after this (only a cell that held nothing has inherited its
        // neighbour's already).
        const double from = after_partition_decay(p, q, c, ix, entry);
        const bool rise = rebuilt > from && redistribution_needed(p.ls.rel.npincell(q, ix), from, rebuilt);
        const double ceiling = rise ? grain_ceiling(p, c, ix, c_diss, rebuilt) : 0.0;
        const RedistTarget t{q, ix, a.delx(ix), from, rebuilt, iout, p.trace, true, a.x(ix), a.vret(ix, q) * a.moved,
                             ceiling};
        redistribute(p.units, t, p.ls.rel, p.st.parc);
        if (p.ls.ret.even(q, ix) != 0) {
            even_out(p.ls.rel, p.st.parc, q, ix);
        } else if (p.ls.ret.curved.size() != 0 && p.ls.ret.curved(q) == 1 &&
                   redistribution_needed(p.ls.rel.npincell(q, ix), entry, rebuilt)) {
            even_behind_front(p.ls.rel, p.st.parc, q, ix);
        }
        a.rf(q, ix) = c_diss + c_mic_sum;
        if (p.rs.sw.sim_mode == 1 && p.trace) sample_positions(p.units, p.rs, p.st, p.ls, p.it, q, ix, true);
    }
}

// Tracer run (no reactive step): the totals are what the parcels hold, all of it
// dissolved in the water.
void tracer_totals(Post& p, int ix) {
    const ParcelState& parc = p.st.parc;
    const CellParcelRelation& rel = p.ls.rel;
    const double inv_dx = 1.0 / p.st.col.delx(ix);
    const double inv_por = 1.0 / p.st.col.por(ix);
    for (int q = 1; q <= p.counts.ncomp; ++q) {
        double mass = 0.0;
        for (int k = 1; k <= rel.npincell(q, ix); ++k) {
            const int iv = rel.ipincell(1, k, q, ix), ip = rel.ipincell(2, k, q, ix);
            mass = mass + parc.xv(iv, ip, q) * parc.yv(iv, ip, q);
        }
        const double total = mass * inv_dx;
        const double water = total * inv_por;
        if (q <= p.fs_ns) {
            p.st.conc.s_tot(q, ix) = total;
            p.ls.ph.s_mono(q, ix) = water;
        } else {
            p.st.conc.c_tot(q - p.fs_ns, ix) = total;
            p.ls.ph.c_diss(q - p.fs_ns, ix) = water;
        }
        p.ls.ret.rf(q, ix) = water;
    }
}

// Retarded velocity and passage time of the next transport step; a tracer moves with
// the water.
void retarded_velocity(Post& p, int ix) {
    LayerRetardation& ret = p.ls.ret;
    const bool tracer = p.rs.sw.sim_mode == 0;
    for (int q = 1; q <= p.counts.ncomp; ++q) {
        if (tracer) ret.retard(q, ix) = 1.0;
        ret.vret(ix, q) = p.ls.cells.va(ix) / ret.retard(q, ix);
        ret.passt(ix, q) = p.ls.cells.maxt(ix) * ret.retard(q, ix);
    }
}

// The arrays of the lean cell loop, at their first element: element (i, ix) of an
// (ld, nix) array is [(ix - 1) * ld + i - 1].
struct LeanArrays {
    const double *por, *b_dens, *delx, *x, *va, *maxt, *f_lith, *c_sorb, *c_diss;
    const int *npincell, *even;
    const int* red_parts;  // (nc,nix) ph.c_red_parts; nullptr where it is not set up
    const int* curved;  // (ncomp) ret.curved; nullptr where it is not set up
    const double* retard;
    double *c_tot, *rf, *vret, *passt;
    long ld_ret;  // leading extent of vret and passt, (>= nix, ncomp)
    double moved;  // time the partitions moved in the step
};

// The arrays of the lean loop for a step without surfactant; false where one has
// another shape than the layer's sizes give.
bool lean_arrays(Post& p, LeanArrays& a) {
    LayerState& ls = p.ls;
    const long nix = ls.nix, nj = p.rs.dim.nj, nc = p.rs.dim.nc, ncomp = p.counts.ncomp;
    a.por = first_of<double, 1>(p.st.col.por.view(), {}, nix);
    a.delx = first_of<double, 1>(p.st.col.delx.view(), {}, nix);
    a.x = first_of<double, 1>(ls.cells.x.view(), {}, nix);
    a.b_dens = first_of<double, 1>(ls.cells.b_dens.view(), {}, nix);
    a.va = first_of<double, 1>(ls.cells.va.view(), {}, nix);
    a.maxt = first_of<double, 1>(ls.cells.maxt.view(), {}, nix);
    a.f_lith = first_of<double, 2>(ls.cells.f_lith.view(), {nj}, nix);
    a.c_sorb = first_of<double, 3>(ls.ph.c_sorb.view(), {nj, nc}, nix);
    a.c_diss = first_of<double, 2>(ls.ph.c_diss.view(), {nc}, nix);
    a.c_tot = first_of<double, 2>(p.st.conc.c_tot.view(), {nc}, nix);
    a.npincell = first_of<int, 2>(ls.rel.npincell.view(), {ncomp}, nix);
    a.even = first_of<int, 2>(ls.ret.even.view(), {ncomp}, nix);
    a.red_parts = first_of<int, 2>(ls.ph.c_red_parts.view(), {nc}, nix);
    a.curved = first_of<int, 1>(ls.ret.curved.view(), {}, ncomp);
    a.retard = first_of<double, 2>(ls.ret.retard.view(), {ncomp}, nix);
    a.rf = first_of<double, 2>(ls.ret.rf.view(), {ncomp}, nix);
    a.ld_ret = ls.ret.vret.extent(1);
    const bool rets = a.ld_ret >= nix && ls.ret.vret.extent(2) == ncomp && ls.ret.passt.extent(1) == a.ld_ret &&
                      ls.ret.passt.extent(2) == ncomp && ls.ret.vret.view().lbound(1) == 1 &&
                      ls.ret.passt.view().lbound(1) == 1 && ls.ret.vret.view().lbound(2) == 1 &&
                      ls.ret.passt.view().lbound(2) == 1;
    a.vret = rets ? ls.ret.vret.data() : nullptr;
    a.passt = rets ? ls.ret.passt.data() : nullptr;
    a.moved = moving_time(p);
    return nc == ncomp && a.por && a.delx && a.x && a.b_dens && a.va && a.maxt && a.f_lith && a.c_sorb && a.c_diss &&
           a.c_tot && a.npincell && a.even && a.retard && a.rf && a.vret && a.passt;
}

// Contaminant c of cell ix in the lean loop below: what contaminant_totals does, the
// same operations in the same order.  The sums over absent surfactant are kept as the
// additions of 0 they are there (they turn a -0 into +0).
[[gnu::always_inline]] inline void lean_total(Post& p, const LeanArrays& a, long nj, int ncomp, int c, int ix) {
    const long i0 = ix - 1;
    const long ic = i0 * ncomp + c - 1;
    const double* fl = a.f_lith + i0 * nj;
    const double* sorb = a.c_sorb + ic * nj;
    double sorbed = 0.0;
    for (long j = 0; j < nj; ++j) sorbed = sorbed + fl[j] * sorb[j];
    const double c_diss = a.c_diss[ic];
    const double entry = a.c_tot[ic];
    const double rebuilt = a.por[i0] * (c_diss + 0.0) + a.b_dens[i0] * (0.0 + sorbed);
    a.c_tot[ic] = rebuilt;
    if (rebuilt < 0.0) {
        contaminant_negative(p, c, ix, rebuilt);
        p.ierr = 1;
    }
    const double from = a.red_parts != nullptr && a.red_parts[ic] != 0 ? after_partition_decay(p, c, c, ix, entry) : entry;
    if (redistribution_needed(a.npincell[ic], from, rebuilt)) {
        const double reach = a.vret[(c - 1) * a.ld_ret + i0] * a.moved;
        const double ceiling = rebuilt > from ? grain_ceiling(p, c, ix, c_diss, rebuilt) : 0.0;
        const RedistTarget t{c, ix, a.delx[i0], from, rebuilt, p.rs.un.iout, false, true, a.x[i0], reach, ceiling};
        redistribute(p.units, t, p.ls.rel, p.st.parc);
    }
    if (a.even[ic] != 0) {
        even_out(p.ls.rel, p.st.parc, c, ix);
    } else if (a.curved != nullptr && a.curved[c - 1] == 1 && redistribution_needed(a.npincell[ic], entry, rebuilt)) {
        even_behind_front(p.ls.rel, p.st.parc, c, ix);
    }
    a.rf[ic] = c_diss + 0.0;
}

// The cell loop of a reactive step without surfactant and without protocol: what
// contaminant_totals, retarded_velocity and the outlet sum do, with the arrays reached
// from their first elements, each in a pass of its own over the cells (none reads
// what another writes).  One contaminant on one lithocomponent, the common column,
// has its pass compiled for those sizes.
void lean_cell_loop(Post& p, const LeanArrays& a) {
    const int mode = p.rs.sw.sim_mode;
    const int nix = p.ls.nix, ncomp = p.counts.ncomp;
    const long nj = p.rs.dim.nj;
    if (ncomp == 1 && nj == 1) {
        for (int ix = 1; ix <= nix; ++ix) lean_total(p, a, 1, 1, 1, ix);
    } else {
        for (int ix = 1; ix <= nix; ++ix)
            for (int c = 1; c <= ncomp; ++c) lean_total(p, a, nj, ncomp, c, ix);
    }
    for (int q = 1; q <= ncomp; ++q) {
        const double* retard = a.retard + (q - 1);
        double* vret = a.vret + (q - 1) * a.ld_ret;
        double* passt = a.passt + (q - 1) * a.ld_ret;
        for (long i0 = 0; i0 < nix; ++i0) {
            const double r = retard[i0 * ncomp];
            vret[i0] = a.va[i0] / r;
            passt[i0] = a.maxt[i0] * r;
        }
    }
    if (mode >= 3)
        for (int ix = 1; ix <= nix; ++ix) outlet_add_cell(p.counts, p.st, p.ls, p.it, ix);
}

void cell_loop(Post& p) {
    static const Format cell("(/,\" cell no. \",i5)");
    const int mode = p.rs.sw.sim_mode;
    LeanArrays lean{};
    if (mode != 0 && p.fs_ns == 0 && !p.trace && lean_arrays(p, lean)) {
        lean_cell_loop(p, lean);
        if (mode == 1) sample_all_positions(p.rs, p.counts, p.st, p.ls, p.it);
        return;
    }
    const TotalsArrays arrays = totals_arrays(p);
    for (int ix = 1; ix <= p.ls.nix; ++ix) {
        if (p.trace) p.units.write(p.rs.un.iout, cell, {ix});
        if (mode == 0) {
            tracer_totals(p, ix);
        } else {
            surfactant_totals(p, ix);
            contaminant_totals(p, arrays, ix);
        }
        retarded_velocity(p, ix);
        if (mode >= 3) outlet_add_cell(p.counts, p.st, p.ls, p.it, ix);
    }
    if (mode != 1) return;
    // Without protocol every position is sampled here in one pass, from the final rf of
    // the step; with it, each cell's positions follow its trace, then those between the
    // last cell centre and the outlet.
    if (!p.trace) return sample_all_positions(p.rs, p.counts, p.st, p.ls, p.it);
    for (int q = 1; q <= p.counts.ncomp; ++q) {
        sample_positions(p.units, p.rs, p.st, p.ls, p.it, q, p.ls.nix + 1, q > p.fs_ns);
    }
}

// The factors of the cells that hold nothing for the next step; the chemistry of their
// own soil only where the soil changes.  Kept out of line: the per-step cell loops
// above inline better into postpare without it.
[[gnu::noinline]] void inherit_step(Post& p) {
    if (p.ls.cells.soil_steps == 0) {
        inherit_retardation(p.st.conc.s_tot, p.st.conc.c_tot, p.fs_ns, p.counts.ncomp, p.ls.nix, p.ls.cells, p.ls.ret,
                            kAbsent);
        return;
    }
    const RunSetup& rs = p.rs;
    const InheritChemistry chem{p.units, rs.un.iout, rs.sw.pr_mode, p.it,  ChemDims{rs.dim.nj, rs.dim.ns, rs.dim.fs, rs.par.mxp},
                                p.st.iso, p.st.soil, p.ls.ph,       p.st.col};
    inherit_retardation(p.st.conc.s_tot, p.st.conc.c_tot, p.fs_ns, p.counts.ncomp, p.ls.nix, p.ls.cells, p.ls.ret,
                        kAbsent, &chem);
}

}  // namespace

void postpare(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int it,
              int& ierr) {
    ierr = 0;
    const int mode = rs.sw.sim_mode;
    Post p{units, rs, counts, st, ls, it, rs.dim.fs * rs.dim.ns,
           oc_chk(rs.sw.pr_mode, 6) && timrang(rs.sw.pr_mode, it), ierr};

    if (mode >= 3) reset_outlet(counts, st, it);
    // The outlet value does not depend on the cells; positions next to the outlet use it.
    if (mode == 0 || mode == 1) outlet_from_outflow(counts, st, it);
    cell_loop(p);
    inherit_step(p);

    write_result_step_line(units, rs.un.idat, it);
    mass_balance_step(units, rs, counts, st, ls, it);
    write_result_states(units, rs, ls);
    // Profiles after the step's records: snapshots at the steps around each profile
    // time in sim_mode 1, the layer's rows in sim_mode 5.
    collect_profiles(units, rs, counts, st, ls, it, ierr);
}

}  // namespace torva
