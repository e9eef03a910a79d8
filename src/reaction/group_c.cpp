// Group C with the analytic series: the surface history of the step, one pass of
// diffusion into the grains and degradation, and the tests on its relative change.
#include <cmath>

#include "chemistry/degradation.hpp"
#include "chemistry/sphdif.hpp"
#include "input/utility.hpp"
#include "reaction/react_detail.hpp"

namespace torva::reaction_detail {

namespace {

// The share of a water (or of a cell) below which what a law leaves of it is taken as
// nothing: a first- or higher-order law never reaches zero, yet within a (sub-)step many
// half-lives long it leaves a remainder whose subtraction from the cell's total is only
// rounding, and whose relative change no relaxed iteration can meet.
constexpr double kNearNothing = 1e-12;

// Diffusion of the pass into the grains of every lithocomponent; returns the change
// per mass of soil.
double diffusion(ReactCell& rc, ContStep& s, int& ierr) {
    const RunState& st = rc.st;
    const int ict = s.ict;
    const int ix = rc.ix;
    const int nk = rc.rs.dim.nk;
    const int nj = rc.rs.dim.nj;
    const int diff_mode = st.soil.diff_mode;
    const SphdifHistory h{rc.rs.dim.nit,
                          rc.it,
                          rc.rs.par.mxitsub,
                          s.isub,
                          s.lsub,
                          st.tim.tges,
                          st.tim.tges_sub,
                          rc.ls.hist.surf.slice(ix).slice(ict),
                          st.work.surf_sub,
                          rc.ls.hist.delsurf.slice(ix).slice(ict),
                          rc.ls.hist.c_equal.slice(ix).slice(ict)};
    View<const double, 2> f_grli = st.soil.f_grli.slice(ix);
    View<const double, 2> gr_dens = rc.ls.cells.gr_dens.slice(ix);
    View<double, 2> c_diff = cell_c_diff(rc).slice(ict);
    View<const double, 2> c_diff_old = View<const double, 3>(st.work.c_diff_old).slice(ict);
    View<double, 1> c_diff_delta = rc.st.work.c_diff_delta;
    // The running sums of the committed steps; this pass only reads them.
    const AnalyticDiffusionSums& ds = rc.ls.dsums;
    View<const double, 3> sums_changed = ds.sum_changed.slice(ix).slice(ict);
    View<const double, 3> sums_all = ds.sum_all.slice(ix).slice(ict);
    const int it_done = ds.it_done(ict, ix);
    double dm = 0.0;
    for (int l = 1; l <= nj; ++l) {
        // Koc is given as its logarithm in L/kg; 10**-3 turns it into m3/kg.
        const double kd_in = diff_mode == 1 ? st.comp.foc(l) * std::pow(10.0, st.comp.lkoc(ict) - 3.0)
                                            : st.iso.psorp_ct(1, l, ict);
        const SphdifGrains g{nk,
                             st.soil.rr,
                             st.comp.dapp(ict, l),
                             rc.rho,
                             gr_dens.slice(l),
                             f_grli.slice(l),
                             st.soil.f_eq(l, ict),
                             st.comp.nip_lith(l),
                             st.comp.p_dens(l),
                             kd_in,
                             rc.rs.par.mxterm,
                             st.work.expo,
                             rc.rs.par.n_inf};
        // Grains without pores (or a contaminant that does not diffuse) are closed: the
        // sites inside keep their content.  The series would move it by its own
        // truncation, a share of 6e-6 of every surface change.
        if (!(g.dapp > 0.0)) {
            c_diff_delta(l) = 0.0;
            continue;
        }
        const SphdifSums sums{sums_changed.slice(l), sums_all.slice(l), it_done};
        sphdif_running(h, g, sums, c_diff.slice(l), ierr);
        if (ierr == 1) return dm;
        double delta = 0.0;
        for (int k = 1; k <= nk; ++k) delta += (c_diff(k, l) - c_diff_old(k, l)) * f_grli(k, l);
        c_diff_delta(l) = delta;
        dm += delta;
    }
    return dm;
}

// Whether a law that empties the water within dt runs the whole cell down too: the cell
// holds `total` per bulk volume, c_av in its water; at the secant factor R = total /
// (theta c_av) of its equilibrium the cell's water falls as dc/dt = -(k/R) c^n (the
// half-life R times as long), exact for linear sorption and for a zero-order law, whose
// cell loses theta*k per time unit whatever the split.
bool cell_runs_down(ReactCell& rc, const ContStep& s, double c_av, double total, double dt) {
    const RunState& st = rc.st;
    const int ict = s.ict;
    const int ix = rc.ix;
    const double r = total / (rc.theta * c_av);
    if (!(r > 1.0 + kNearNothing) || !std::isfinite(r)) return true;  // the water is the cell
    double red = 0.0;
    bio_red(rc.units, c_av, r * st.conc.half_time(ict, ix), st.conc.bio_type(ict, ix), st.conc.bio_exp(ict, ix),
            st.conc.half_conc(ict, ix), dt, red, rc.rs.par.xacc_bio, rc.rs.par.maxit_bio);
    return red >= c_av;
}

// What a water at dissolved c_av degrades in dt.
double water_reduction(ReactCell& rc, int ict, double c_av, double dt) {
    const ConcentrationState& conc = rc.st.conc;
    const int ix = rc.ix;
    double red = 0.0;
    bio_red(rc.units, c_av, conc.half_time(ict, ix), conc.bio_type(ict, ix), conc.bio_exp(ict, ix),
            conc.half_conc(ict, ix), dt, red, rc.rs.par.xacc_bio, rc.rs.par.maxit_bio);
    return red;
}

// What a parted cell's two waters degrade in dt, per water volume of the cell: each
// from its own dissolved concentration less the grains' draw, which the cell's water
// gives evenly.  A law that outruns a water takes what it holds.  The water behind's
// part is kept in s.dm_behind (per mass of soil).
double parted_reduction(ReactCell& rc, ContStep& s, double draw, double dt) {
    const double f = rc.split.f;
    const auto reduction = [&](double c) {
        if (!(c > 0.0)) return 0.0;
        const double red = water_reduction(rc, s.ict, c, dt);
        return red >= c && rate_keeps_pace(rc, s.ict) ? c : red;
    };
    const double behind = f * reduction(s.c_behind - draw);
    s.dm_behind += behind * rc.theta / rc.rho;
    return behind + s.w_ahead * reduction(s.c_ahead - draw);
}

// The entries of the cell's partitions of contaminant s.ict that degrade one by one:
// their widths, heights and what each has lost in the step so far.
struct Partitions {
    View<const int, 2> pic;   // (2,mxpic) parcel and partition of each entry
    View<const double, 2> xv;  // (mxv,mxip)
    View<const double, 2> yv;  // (mxv,mxip)
    View<double, 1> lost;      // (mxpic) water degraded in the step (LayerPhases::c_red_part)
    double theta;
    double width(int k) const { return xv(pic(1, k), pic(2, k)); }
    // What entry k holds now: its height less what its water has lost, as the cell's
    // solid follows its water.
    double content(int k) const { return std::fmax(yv(pic(1, k), pic(2, k)) - theta * lost(k), 0.0); }
};

Partitions partitions(ReactCell& rc, int ict) {
    const int comp = rc.d.fs * rc.d.ns + ict;
    return Partitions{rc.ls.rel.ipincell.slice(rc.ix).slice(comp), rc.st.parc.xv.slice(comp),
                      rc.st.parc.yv.slice(comp), rc.ls.ph.c_red_part.slice(rc.ix).slice(ict), rc.theta};
}

// What the cell's partitions degrade in dt where the cell's water holds c_av, per water
// volume of the cell: each from its share of c_av by what it holds, into work.red_pass.
// A law that outruns a partition's water takes what it holds, and one that outruns
// every partition's the cell's whole water, c_av exactly.
double partition_reduction(ReactCell& rc, const ContStep& s, double c_av, double dt) {
    const Partitions p = partitions(rc, s.ict);
    View<double, 1> pass = rc.work.red_pass;
    double held = 0.0;
    for (int k = 1; k <= s.parts; ++k) held += p.width(k) * p.content(k);
    const double delx = rc.st.col.delx(rc.ix);
    if (!(c_av > 0.0 && held > 0.0)) {
        for (int k = 1; k <= s.parts; ++k) pass(k) = 0.0;
        return 0.0;
    }
    const double per_content = c_av * delx / held;
    const bool keeps_pace = rate_keeps_pace(rc, s.ict);
    double sum = 0.0;
    bool outrun = true;
    for (int k = 1; k <= s.parts; ++k) {
        const double c = per_content * p.content(k);
        double red = c > 0.0 ? water_reduction(rc, s.ict, c, dt) : 0.0;
        if (red >= c && keeps_pace) red = c;
        outrun = outrun && red >= c;
        pass(k) = red;
        sum += p.width(k) * red;
    }
    return outrun && keeps_pace ? c_av : sum / delx;
}

// A pass that takes all the water held, or the whole cell (c_red_sub per water volume
// of the cell), takes it from every partition by what it holds.
void empty_partitions(ReactCell& rc, const ContStep& s, double c_red_sub) {
    const Partitions p = partitions(rc, s.ict);
    double held = 0.0;
    for (int k = 1; k <= s.parts; ++k) held += p.width(k) * p.content(k);
    const double per_content = held > 0.0 ? c_red_sub * rc.st.col.delx(rc.ix) / held : 0.0;
    for (int k = 1; k <= s.parts; ++k) rc.work.red_pass(k) = per_content * p.content(k);
}

// Degradation of the pass from the dissolved concentration after its diffusion.
// Nothing is degraded below zero, and a law that degrades nothing books nothing.
double degradation(ReactCell& rc, ContStep& s, double dm) {
    const RunState& st = rc.st;
    const int ict = s.ict;
    const double draw = dm * rc.rho / rc.theta;
    const double c_av = rc.ls.ph.c_diss(ict, rc.ix) - draw;
    const double dt = s.lsub ? st.tim.tges_sub(1) - st.tim.tges_sub(0) : st.tim.step(rc.it);
    double c_red_sub = 0.0;
    if (s.parted)
        c_red_sub = parted_reduction(rc, s, draw, dt);
    else if (s.parts > 0)
        c_red_sub = partition_reduction(rc, s, c_av, dt);
    else if (c_av > 0.0)
        c_red_sub = water_reduction(rc, ict, c_av, dt);
    // A law that reaches zero within dt (order below 1) empties the water, and so does
    // any other whose closed form leaves (near) nothing of it: the pass takes all it held.
    if (c_av > 0.0 && c_av - c_red_sub <= kNearNothing * c_av) {
        s.water_emptied = true;
        c_red_sub = c_av;
        // What is outside the grains after their draw.
        const double outside = s.c_tot_work - draw * rc.theta;
        if (cell_runs_down(rc, s, c_av, outside, dt)) {
            s.cell_emptied = true;
            c_red_sub = std::fmax(c_av, outside / rc.theta);
        }
        if (s.parts > 0) empty_partitions(rc, s, c_red_sub);
    }
    return c_red_sub;
}

}  // namespace

void write_surface_history(ReactCell& rc, ContStep& s) {
    const int ict = s.ict;
    const int ix = rc.ix;
    const int it = rc.it;
    SurfaceHistory& hist = rc.ls.hist;
    const double now = rc.ls.ph.c_diss(ict, ix);
    const double before = hist.surf(it - 1, ict, ix);
    hist.surf(it, ict, ix) = now;
    hist.c_equal(it, ict, ix) = comp_dbl(now, before, rc.rs.par.tol_abs);
    hist.delsurf(it, ict, ix) = now - before;
    s.history_written = true;
    if (rc.trace) {
        static const Format f_del(R"(("    delsurf[it=",i5,",i=",i1,"] = ",e14.8))");
        static const Format f_surf(R"(("       surf[it=",i5,"] = ",e14.8))");
        rc.units.write(rc.iout, f_del, {it, ict, hist.delsurf(it, ict, ix)});
        rc.units.write(rc.iout, f_surf, {it - 1, before});
        rc.units.write(rc.iout, f_surf, {it, now});
    }
}

void group_c_pass(ReactCell& rc, ContStep& s, int& ierr) {
    ierr = 0;
    const int ict = s.ict;
    const int ix = rc.ix;
    const double c_diss = rc.ls.ph.c_diss(ict, ix);
    if (s.lsub) {
        rc.st.work.surf_sub(s.isub) = c_diss;
        s.sub_written = s.isub;
    }
    double dm = 0.0;
    if (rc.st.soil.diff_mode != 0) {
        dm = diffusion(rc, s, ierr);
        if (ierr == 1) return;
    }
    s.dm_grains = dm;
    s.c_red_sub = 0.0;
    s.water_emptied = false;
    s.cell_emptied = false;
    // The grains draw on the cell's water evenly, so on the water behind by its share.
    s.dm_behind = s.parted ? rc.split.f * dm : 0.0;
    if (rc.st.conc.bio_type(ict, ix) != 0) {
        // The (sub-)step degrades once, from the water its first pass with water left
        // after the grains' draw sees; the passes after a relaxed correction take only
        // the share the corrections have not yet taken, or each would degrade the same
        // span again from a water the micelles or the sorbed sites keep refilling.
        if (s.iter == 0 || s.red_pending) {
            const double behind_draw = s.dm_behind;
            s.red_full = degradation(rc, s, dm);
            s.red_behind = s.dm_behind - behind_draw;
            s.red_left = 1.0;
            s.red_pending = !(rc.ls.ph.c_diss(ict, ix) - dm * rc.rho / rc.theta > 0.0);
        } else {
            s.dm_behind += s.red_left * s.red_behind;
        }
        s.c_red_sub = s.red_left * s.red_full;
        dm += s.c_red_sub * rc.theta / rc.rho;
        rc.ls.ph.c_red(ict, ix) += s.c_red_sub;
        if (s.parts > 0) {
            View<double, 1> lost = rc.ls.ph.c_red_part.slice(ix).slice(ict);
            for (int k = 1; k <= s.parts; ++k) lost(k) += s.red_left * rc.work.red_pass(k);
            rc.ls.ph.c_red_parts(ict, ix) = s.parts;
        }
    }
    s.dm = dm;
    if (c_diss != 0.0)
        s.rel_change = std::fabs(dm * rc.rho / rc.theta) / c_diss;
    else
        s.rel_change = dm != 0.0 ? 1.0 : 0.0;
    // A pass that empties the water changes it by all it held, whatever the solid
    // releases into it: that share, not the cell's, counts the sub-steps.
    if (s.water_emptied) s.rel_change = std::fmin(s.rel_change, 1.0);
}

void start_partition_decay(ReactCell& rc, ContStep& s) {
    s.parts = 0;
    const ConcentrationState& conc = rc.st.conc;
    const int ict = s.ict;
    const int ix = rc.ix;
    const int law = conc.bio_type(ict, ix);
    const double n = conc.bio_exp(ict, ix);
    // A first-order law degrades the same share of every water: the cell's mean is exact.
    if (!((law == 1 && n != 1.0) || (law == 2 && n != 0.0))) return;
    // The grains exchange with the cell's water as one, and what they release belongs
    // to no partition.
    if (rc.st.soil.diff_mode != 0) return;
    const int comp = rc.d.fs * rc.d.ns + ict;
    const LayerState& ls = rc.ls;
    if (rc.split.surf != 0 || ls.ph.c_red_part.size() == 0) return;
    if (ls.ret.tracked.size() != 0 && ls.ret.tracked(comp) == 1) return;  // the parcels hold the cells' contents only
    const int np = ls.rel.npincell(comp, ix);
    if (np < 2 || np > rc.work.red_pass.extent(1) || np > ls.ph.c_red_part.extent(1)) return;
    const Partitions p = partitions(rc, ict);
    bool even = true;
    for (int k = 2; k <= np; ++k) even = even && p.yv(p.pic(1, k), p.pic(2, k)) == p.yv(p.pic(1, 1), p.pic(2, 1));
    if (even) return;
    for (int k = 1; k <= np; ++k) p.lost(k) = 0.0;
    s.parts = np;
}

void drop_partition_decay(ReactCell& rc, const ContStep& s, double share) {
    if (s.parts == 0) return;
    View<double, 1> lost = rc.ls.ph.c_red_part.slice(rc.ix).slice(s.ict);
    for (int k = 1; k <= s.parts; ++k) lost(k) -= share * rc.work.red_pass(k);
}

void no_change_exit(ReactCell& rc, ContStep& s) {
    // c_diss keeps group B's value, so the pass is dropped whole: the grains go back to
    // where it started (the next step's series finds their uptake again in its
    // history) and its degradation is not booked, in the cell or in its partitions.
    View<double, 2> c_diff = cell_c_diff(rc).slice(s.ict);
    View<const double, 2> c_diff_old = View<const double, 3>(rc.st.work.c_diff_old).slice(s.ict);
    for (int l = 1; l <= rc.rs.dim.nj; ++l)
        for (int k = 1; k <= rc.rs.dim.nk; ++k) c_diff(k, l) = c_diff_old(k, l);
    rc.ls.ph.c_red(s.ict, rc.ix) -= s.c_red_sub;
    drop_partition_decay(rc, s, 1.0);
    static const Format f(R"((" no change in concentration due to"," diffusion"," in step no. ",i5,)"
                          R"(" in cell no. ",i5))");
    if (rc.trace) rc.units.write(rc.iout, f, {rc.it, rc.ix});
}

bool outruns_water(const ReactCell& rc, int ict) {
    const ConcentrationState& conc = rc.st.conc;
    return conc.bio_type(ict, rc.ix) == 1 && conc.bio_exp(ict, rc.ix) < 1.0;
}

bool rate_keeps_pace(const ReactCell& rc, int ict) { return rc.st.soil.diff_mode == 0 && outruns_water(rc, ict); }

void accept_pass(ReactCell& rc, ContStep& s) {
    double& c_diss = rc.ls.ph.c_diss(s.ict, rc.ix);
    if (s.cell_emptied) {
        // Nothing is left in any phase: the pass degraded the cell's whole total.
        for (int l = 1; l <= rc.d.nj; ++l) {
            rc.c_sorb(l, s.ict) = 0.0;
            for (int is = 1; is <= rc.d.fs * rc.d.ns; ++is) rc.c_mono(l, is, s.ict) = 0.0;
        }
        for (int is = 1; is <= rc.d.fs * rc.d.ns; ++is) rc.c_mic(is, s.ict) = 0.0;
    }
    if (s.water_emptied)
        c_diss = 0.0;  // as the closed form left it, not c_diss less its own amount in rounding
    else
        c_diss = c_diss - s.dm * rc.rho / rc.theta;
    if (rc.trace) {
        static const Format f(R"(("    new c_diss = ",e14.8,/,"    ... change within allowed range.",/,)"
                              R"("    No [further] iteration required."))");
        rc.units.write(rc.iout, f, {c_diss});
    }
    s.iter = 0;
    s.trials = 0;
}

}  // namespace torva::reaction_detail
