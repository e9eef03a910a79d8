// Sub-time-steps and the relaxed iteration between group B and group C, and the
// commit of a contaminant's step.
#include <cmath>
#include <string_view>

#include "chemistry/sphdif.hpp"
#include "reaction/react_detail.hpp"
#include "runtime/text.hpp"

namespace torva::reaction_detail {

namespace {

// Largest count written for a sub-step number that does not fit an integer: it is
// wider than any field it is written in, so it shows as asterisks.
constexpr long long kCountTooLarge = 1000000000LL;

// Grain contents of the contaminant in the cell and their reference copy.
void copy_grains(View<const double, 2> from, View<double, 2> to, int nk, int nj) {
    for (int l = 1; l <= nj; ++l)
        for (int k = 1; k <= nk; ++k) to(k, l) = from(k, l);
}

View<double, 2> grains(ReactCell& rc, int ict) { return cell_c_diff(rc).slice(ict); }
View<double, 2> grains_old(ReactCell& rc, int ict) { return rc.st.work.c_diff_old.slice(ict); }

void c_tot_changed(ReactCell& rc, double before, double after, bool first_part) {
    static const Format f_old(R"(("    c-tot is changed:",/,"       old value = ",e14.8))");
    static const Format f_new(R"(("       new value = ",e14.8))");
    if (!rc.trace) return;
    if (first_part)
        rc.units.write(rc.iout, f_old, {before});
    else
        rc.units.write(rc.iout, f_new, {after});
}

void substep_line(ReactCell& rc, int isub) {
    static const Format f(R"((/," sub time step no. ",i3))");
    if (rc.trace) rc.units.write(rc.iout, f, {isub});
}

// The change of the failed pass against the allowed one.
void difference_lines(ReactCell& rc, const ContStep& s, const Format& head) {
    static const Format f_act(R"(("   % actual difference = ",e14.8))");
    static const Format f_all(R"(("   % allowed difference = ",e14.8))");
    rc.units.write(rc.iout, head, {s.dm * rc.rho / rc.theta});
    rc.units.write(rc.iout, f_act, {100.0 * s.rel_change});
    rc.units.write(rc.iout, f_all, {100.0 * rc.rs.par.allowed});
}

[[gnu::cold]] void too_many_substeps_block(ReactCell& rc, long long needed, int mxitsub) {
    static const Format f(R"((/,/," Subroutine REACT:",/,/," Number of sub time steps needed to",/,)"
                          R"(" calculate intraparticle diffusion"," correctly",/,)"
                          R"(" is far too large in time step no. ",i5,/," # needed = ",i8,/,)"
                          R"(" mxitsub =  ",i8,/," Maximum allowed is 10 * mxitsub.",/,)"
                          R"(" Reduce time step width and retry.",/," TORVA will stop now."))");
    rc.units.write(rc.iout, f, {rc.it, needed, mxitsub});
}

// The block names where the iteration stopped, how far it got and what to change.
[[gnu::cold]] void relax_failed_block(ReactCell& rc, const ContStep& s) {
    static const Format head(R"((/,/," Subroutine REACT:",/,/," Relax change failed after 10 trials!"))");
    static const Format where(R"((" -> Time step ",i6,", cell ",i6,", contaminant ",i2," (",a,"), sub-step ",i4,)"
                              R"(" of ",i4,":"))");
    static const Format reached(R"(("    the grains and the degradation still changed c_diss by ",e10.3," %,",)"
                                R"(" allowed is ",e10.3," %.",/,)"
                                R"(" -> Raise allowed (now ",e10.3,", at most 1), raise mxitsub (now ",i6,"),",)"
                                R"(" or shorten the time step.",/," TORVA will stop now."))");
    const double allowed = rc.rs.par.allowed;
    rc.units.write(rc.iout, head);
    const std::string_view name = without_trailing_blanks(rc.st.comp.cont_nam(s.ict));
    rc.units.write(rc.iout, where, {rc.it, rc.ix, s.ict, name, s.isub, s.n_sub});
    rc.units.write(rc.iout, reached,
                   {100.0 * s.rel_change, 100.0 * allowed, allowed, rc.rs.par.mxitsub});
}

}  // namespace

void first_failure(ReactCell& rc, ContStep& s, int& ierr) {
    const RunSetup& rs = rc.rs;
    TimeState& tim = rc.st.tim;
    const int it = rc.it;
    const int mxitsub = rs.par.mxitsub;
    if (rc.trace) {
        static const Format f_delta(R"((" delta c_diss = ",e14.8,/," ... sub time steps needed."))");
        difference_lines(rc, s, f_delta);
    }
    tim.tges_sub(0) = tim.tges(it - 1);

    // Sub-steps: the integer part of rel_change/allowed, plus 1.  The quotient is
    // compared before it is turned into a count, so a huge or undefined one is refused
    // rather than converted.
    const double q = s.rel_change / rs.par.allowed;
    const bool countable = q >= 0.0 && q < static_cast<double>(kCountTooLarge);
    const long long needed = countable ? static_cast<long long>(q) + 1 : kCountTooLarge;
    int n_sub = 0;
    if (!countable || q >= static_cast<double>(mxitsub)) {
        static const Format f_warn(R"((" # of sub time steps needed > mxitsub",/," # needed = ",i8,/,)"
                                   R"(" mxitsub =  ",i8))");
        rc.units.write(rc.iout, f_warn, {needed, mxitsub});
        // A release is measured against the water it enters: into a water the flush
        // has all but emptied it counts any number of sub-steps, yet it empties no
        // phase, and the relaxed iteration finds the water it leaves within mxitsub.
        const bool release = s.dm < 0.0;
        if (!release && (!countable || q >= 10.0 * static_cast<double>(mxitsub))) {
            too_many_substeps_block(rc, needed, mxitsub);
            ierr = 1;
            return;
        }
        static const Format f_cut(R"((" ... creating ",i8," instead of ",i8," sub time steps."))");
        rc.units.write(rc.iout, f_cut, {mxitsub, needed});
        n_sub = mxitsub;
    } else {
        n_sub = static_cast<int>(needed);
    }
    s.n_sub = n_sub;
    static const Format f_nsub(R"((" step ",i5,"; cell ",i3,": n_sub = ",i3))");
    if (rc.trace_any) rc.units.write(rc.iout, f_nsub, {it, rc.ix, n_sub});
    const double width = tim.tges(it) - tim.tges(it - 1);
    for (int m = 1; m <= n_sub; ++m)
        tim.tges_sub(m) = tim.tges_sub(0) + static_cast<double>(m) / static_cast<double>(n_sub) * width;

    // Back to the start of the step; the failed pass changed neither c_diss nor the
    // working total.
    copy_grains(grains_old(rc, s.ict), grains(rc, s.ict), rs.dim.nk, rs.dim.nj);
    rc.ls.ph.c_red(s.ict, rc.ix) = 0.0;
    drop_partition_decay(rc, s, 1.0);
    s.lsub = true;
    s.isub = 1;
    rc.st.work.surf_sub(0) = rc.ls.hist.surf(it - 1, s.ict, rc.ix);
    substep_line(rc, s.isub);
}

void iteration_step(ReactCell& rc, ContStep& s, int& ierr) {
    const RunSetup& rs = rc.rs;
    if (s.iter == 0 && rc.trace) {
        static const Format f_delta(R"((/,"    delta c_diss = ",e14.8,/,"   ... need iteration between B & C."))");
        difference_lines(rc, s, f_delta);
    }
    ++s.iter;
    if (s.iter > rs.par.maxiter) {
        if (s.trials >= 10) {
            relax_failed_block(rc, s);
            ierr = 1;
            return;
        }
        s.relax = 0.5 * s.relax;
        ++s.trials;
        static const Format f_relax(R"((/,"    !! convergence problems !!",/,"    parameter relax changed to ",f8.4))");
        if (rc.trace) rc.units.write(rc.iout, f_relax, {s.relax});
        s.iter = 1;
    }
    static const Format f_iter(R"((/,"    iteration no. ",i3))");
    if (rc.trace) rc.units.write(rc.iout, f_iter, {s.iter});

    // Relaxed correction: only the share relax_used of the failed pass is taken over,
    // and never so much that less than a tenth of the working total would remain.
    const double before = s.c_tot_work;
    c_tot_changed(rc, before, 0.0, true);
    const double relax_adj = 0.9 * s.c_tot_work / s.dm / rc.rho;
    double relax_used = s.relax;
    if (!(relax_adj > s.relax || s.dm < 0.0)) {
        relax_used = relax_adj;
        static const Format f_adj(R"(("    parameter relax adjusted:",/,"      relax = ",e14.8))");
        if (rc.trace) rc.units.write(rc.iout, f_adj, {relax_used});
    }
    s.c_tot_work = s.c_tot_work - relax_used * s.dm * rc.rho;
    s.behind_total -= relax_used * s.dm_behind * rc.rho;
    c_tot_changed(rc, before, s.c_tot_work, false);
    s.given = true;
    // The degraded amount keeps the share that the working total gave up; the rest of
    // the (sub-)step's degradation is left to the next passes.
    rc.ls.ph.c_red(s.ict, rc.ix) -= (1.0 - relax_used) * s.c_red_sub;
    drop_partition_decay(rc, s, (1.0 - relax_used) * s.red_left);
    s.red_left *= 1.0 - relax_used;
    View<double, 2> c_diff = grains(rc, s.ict);
    View<double, 2> c_diff_old = grains_old(rc, s.ict);
    const int nk = rs.dim.nk;
    const int nj = rs.dim.nj;
    if (relax_used != 1.0) {
        for (int l = 1; l <= nj; ++l)
            for (int k = 1; k <= nk; ++k) c_diff(k, l) = c_diff_old(k, l) + relax_used * (c_diff(k, l) - c_diff_old(k, l));
    }
    copy_grains(c_diff, c_diff_old, nk, nj);
}

void next_substep(ReactCell& rc, ContStep& s) {
    const double before = s.c_tot_work;
    c_tot_changed(rc, before, 0.0, true);
    // A pass that ran the cell down left nothing outside the grains, not its rounding.
    s.c_tot_work = s.cell_emptied ? 0.0 : s.c_tot_work - s.dm * rc.rho;
    s.behind_total -= s.dm_behind * rc.rho;
    c_tot_changed(rc, before, s.c_tot_work, false);
    s.given = true;
    copy_grains(grains(rc, s.ict), grains_old(rc, s.ict), rc.rs.dim.nk, rc.rs.dim.nj);
    ++s.isub;
    substep_line(rc, s.isub);
}

namespace {

// Folds the final surface history of the step into the running sums of every
// lithocomponent's grain classes.
void fold_step(ReactCell& rc, const ContStep& s) {
    RunState& st = rc.st;
    AnalyticDiffusionSums& ds = rc.ls.dsums;
    const int ict = s.ict;
    const int ix = rc.ix;
    int& it_done = ds.it_done(ict, ix);
    if (it_done >= rc.it) return;
    SphdifHistory h;
    h.nit = rc.rs.dim.nit;
    h.it = rc.it;
    h.tges = st.tim.tges;
    h.delsurf = rc.ls.hist.delsurf.slice(ix).slice(ict);
    h.c_equal = rc.ls.hist.c_equal.slice(ix).slice(ict);
    SphdifGrains g;
    g.nk = rc.rs.dim.nk;
    g.rr = st.soil.rr;
    g.mxterm = rc.rs.par.mxterm;
    g.expo = st.work.expo;
    g.n_inf = rc.rs.par.n_inf;
    View<double, 3> changed = ds.sum_changed.slice(ix).slice(ict);
    View<double, 3> all = ds.sum_all.slice(ix).slice(ict);
    SphdifStairs stairs;
    if (s.lsub && s.sub_written > 0) stairs = SphdifStairs{rc.it, s.sub_written, st.work.surf_sub, st.tim.tges_sub};
    for (int l = 1; l <= rc.rs.dim.nj; ++l) {
        g.dapp = st.comp.dapp(ict, l);
        sphdif_commit(h, g, it_done, changed.slice(l), all.slice(l), stairs);
    }
    it_done = rc.it;
}

}  // namespace

void commit_step(ReactCell& rc, ContStep& s) {
    // Only the analytic series reads the surface history.
    const bool series = rc.st.soil.diff_mode == 0 || rc.st.soil.diff_cal != 2;
    if (!series) return;
    // A step that ended before any group B reached the series (concentrations too low)
    // still gets its entry: the surface did not change, so the next steps' series see
    // no jump.
    if (!s.history_written) {
        SurfaceHistory& hist = rc.ls.hist;
        const int it = rc.it;
        hist.surf(it, s.ict, rc.ix) = hist.surf(it - 1, s.ict, rc.ix);
        hist.delsurf(it, s.ict, rc.ix) = 0.0;
        hist.c_equal(it, s.ict, rc.ix) = 1;
        s.history_written = true;
    }
    if (rc.st.soil.diff_mode != 0) fold_step(rc, s);
}

}  // namespace torva::reaction_detail
