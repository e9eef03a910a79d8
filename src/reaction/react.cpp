// The reactive step of one cell: set-up, group A, then every contaminant through its
// stages, and its retardation factor.
#include <algorithm>
#include <cmath>
#include <limits>

#include "chemistry/isotherm.hpp"
#include "reaction/cell_mass.hpp"
#include "reaction/react_detail.hpp"

namespace torva {

using namespace reaction_detail;

namespace {

// The table of root-search flags was sized for this many contaminants; the input
// accepts fewer, so the refusal guards the interface only.
constexpr int kMaxContaminants = 100;

[[gnu::cold]] void too_many_contaminants_block(Units& units, int iout) {
    static const Format f(R"((" SUBROUTINE reaction:",/,/," Local array iloc_necess not properly"," dimensioned.",/,)"
                          R"(" TORVA will stop now."))");
    units.write(iout, f);
}

// The isotherms of contaminant ict.
ContSorption sorption_of(const RunState& st, int ict) {
    const IsothermState& iso = st.iso;
    return ContSorption{iso.isorp_ct.slice(ict), iso.imono_ct.slice(ict), iso.imic_ct.slice(ict),
                        iso.psorp_ct.slice(ict), iso.pmono_ct.slice(ict), iso.pmic_ct.slice(ict),
                        st.soil.f_eq.slice(ict)};
}

// Flags and copies of the contaminant state at the start of the step.  Indexed in the
// layer's arrays directly: a view per array would cost more than the few elements of
// one cell it reaches.
void set_up(const RunSetup& rs, RunState& st, LayerState& ls, ReactionWorkspace& w, FrontCrossings& crossings, int ix,
            int ncont) {
    const int nk = rs.dim.nk;
    const int nj = rs.dim.nj;
    const Real2& c_tot = st.conc.c_tot;
    const Int2& igen_nec = ls.ret.igen_nec;
    Real2& c_red = ls.ph.c_red;
    const Real4& c_diff = ls.ph.c_diff;
    Real4& cstart = ls.grain.cstart;
    Real3& c_diff_old = st.work.c_diff_old;
    // The water a surfactant front will meet here, as it is before any reaches the cell.
    const int nsurf = rs.dim.fs * rs.dim.ns;
    bool clear = nsurf > 0;
    for (int is = 1; is <= nsurf; ++is) clear = clear && st.conc.s_tot(is, ix) == 0.0;
    for (int ict = 1; ict <= ncont; ++ict) {
        w.iloc_necess(ict) = (c_tot(ict, ix) != 0.0 && igen_nec(ict, ix) != 0) ? 1 : 0;
        FrontCrossing& crossing = crossings(ict, ix);
        crossing.start_step();
        if (clear) crossing.before = ls.ph.c_diss(ict, ix);
        if (!crossing.first) crossing.first = ls.ph.c_diss(ict, ix);
        c_red(ict, ix) = 0.0;
        if (ls.ph.c_red_parts.size() != 0) ls.ph.c_red_parts(ict, ix) = 0;
        double mx = 0.0;
        for (int l = 1; l <= nj; ++l) {
            for (int k = 1; k <= nk; ++k) {
                const double v = c_diff(k, l, ict, ix);
                c_diff_old(k, l, ict) = v;
                cstart(k, l, ict, ix) = v;
                if (v > mx) mx = v;
            }
        }
        w.c_diff_max(ict) = mx;
    }
}

// A concentration far enough from 0 and from overflow that a factor the same at every
// concentration is the same at this one, up to rounding that cancels.
bool ordinary(double x) { return x >= 1.0e-100 && x <= 1.0e100; }

// Whether the contaminant's factor in the cell is the same at every concentration; kept
// for the layer where the step is the equilibrium alone (it then depends only on what
// stays the same over the layer).
bool ret_constant(ReactCell& rc, const ContStep& s, bool only) {
    if (!only) return c_ret_constant(*s.cs, rc.d, rc.cell);
    int& kept = rc.work.kept_constant(s.ict, rc.ix);
    if (kept < 0) kept = c_ret_constant(*s.cs, rc.d, rc.cell) ? 1 : 0;
    return kept == 1;
}

// Whether the kept factor of an equilibrium-only contaminant is its factor at c: the
// one evaluated at c, or one evaluated at another ordinary concentration where the
// factor is the same at every concentration (linear sorption: (rho K + theta -
// theta_e) / theta_e + 1, up to the rounding of c that cancels).
bool reuses_factor(ReactCell& rc, const ContStep& s, double c) {
    const double kept = rc.work.kept_c(s.ict, rc.ix);
    if (kept == c) return true;
    return ordinary(c) && ordinary(kept) && ret_constant(rc, s, true);
}

// Whether two waters hold their surfactants in the same phases to the bit.
bool same_phases(const ReactCell& rc, const SurfPhases& a, const SurfPhases& b) {
    for (int s = 1; s <= rc.d.fs * rc.d.ns; ++s) {
        if (a.s_mic(s) != b.s_mic(s)) return false;
        for (int j = 1; j <= rc.d.nj; ++j)
            if (a.s_sorb(j, s) != b.s_sorb(j, s)) return false;
    }
    return true;
}

// Whether the surfactant of cells i and k is in the same phases to the bit.
bool same_surfactant(const ReactCell& rc, int i, int k) {
    const LayerPhases& ph = rc.ls.ph;
    for (int s = 1; s <= rc.d.fs * rc.d.ns; ++s) {
        if (ph.s_mic(s, i) != ph.s_mic(s, k)) return false;
        for (int j = 1; j <= rc.d.nj; ++j)
            if (ph.s_sorb(j, s, i) != ph.s_sorb(j, s, k)) return false;
    }
    return true;
}

// Mobile concentration (dissolved plus micellar) of a contaminant at dissolved c with
// surfactant phases sf.
double mobile_at(const ReactCell& rc, const ContSorption& cs, double c, const SurfPhases& sf) {
    return c_mobile(rc.units, rc.d, cs, c, sf);
}

// The inflow's surfactant phases in the first cell's soil (monomers up to the cmc,
// micelles beyond, sorbed in equilibrium with the monomers) into the work arrays;
// whether they differ from the cell's.
bool inflow_phases(ReactCell& rc) {
    const IsothermState& iso = rc.st.iso;
    bool differs = false;
    for (int is = 1; is <= rc.d.fs * rc.d.ns; ++is) {
        const double c = rc.st.conc.c_inp(is, rc.it);
        const double mono = std::min(c, rc.st.comp.cmc(is));
        rc.work.inflow_mono(is) = mono;
        rc.work.inflow_mic(is) = c - mono;
        differs = differs || c - mono != rc.sf.s_mic(is);
        for (int j = 1; j <= rc.d.nj; ++j) {
            const double q = iso_val(rc.units, iso.isorp_s(j, is), iso.psorp_s.slice(is).slice(j), mono, mono, rc.d.mxp);
            rc.work.inflow_sorb(j, is) = q;
            differs = differs || q != rc.sf.s_sorb(j, is);
        }
    }
    return differs;
}

// The dissolved concentration of mobile concentration m with surfactant phases sf, by
// bisection: the mobile one rises with it and is at least the dissolved one (below the
// pole of a BET binding into micelles, beyond which it falls again).
double dissolved_of(const ReactCell& rc, const ContSorption& cs, double m, const SurfPhases& sf) {
    return bisect_rising(0.0, below_pole(m, mobile_pole(cs, sf, rc.d)), [&](double x) { return mobile_at(rc, cs, x, sf) < m; });
}

// The contaminant's factor at its dissolved concentration c in the cell; an
// equilibrium-only contaminant keeps the one it last had at c.
void cell_factor(ReactCell& rc, const ContStep& s, bool only, double c, double& retard, int& ierr) {
    if (only && reuses_factor(rc, s, c)) {
        rc.work.kept_c(s.ict, rc.ix) = c;  // the kept factor is the one at c too
        retard = rc.work.kept_retard(s.ict, rc.ix);
        ierr = 0;
        return;
    }
    if (s.parted) {
        retard = parted_factor(rc, s.ict);
        ierr = 0;
        return;
    }
    retard = c_ret_02(rc.protocol(), rc.d, *s.cs, c, rc.sf, rc.cell, ierr);
    if (ierr == 1 || !only) return;
    rc.work.kept_c(s.ict, rc.ix) = c;
    rc.work.kept_retard(s.ict, rc.ix) = retard;
}

// The water entering the cell for one contaminant.
struct Entering {
    double c_in = 0.0;       // the contaminant's dissolved concentration (the inflow's: mobile)
    bool inflow_sf = false;  // the inflow, bringing its own surfactant
    bool same_sf = true;     // its surfactant is the cell's, to the bit
    EnteringWater w;         // its phases, where its surfactant is not the cell's
};

// The water entering the cell: the inflow (its own surfactant into the first cell), the
// water ahead of the front of a cell above that a surfactant front parts (at that
// water's own dissolved concentration, not the cell's mean; where the contaminant
// crossed that front in this step, holding what the cell passes on), or the cell
// above's water.
Entering entering_water(ReactCell& rc, const ContStep& s, const CellAbove& above) {
    const int ict = s.ict;
    const int ix = rc.ix;
    const int nsurf = rc.d.fs * rc.d.ns;
    Entering e;
    if (ix == 1) {
        e.c_in = rc.st.conc.c_inp(rc.rs.dim.fs * rc.rs.dim.ns + ict, rc.it);
        e.inflow_sf = nsurf > 0 && inflow_phases(rc);
        e.same_sf = !e.inflow_sf;
        if (e.inflow_sf)
            e.w = EnteringWater{SurfPhases{rc.work.inflow_sorb, rc.work.inflow_mic}, rc.work.inflow_mono, e.c_in};
        return e;
    }
    e.c_in = above_dissolved(rc, ict, above);
    if (above.surf != 0) {
        if (above.crossed(ict, rc.it)) e.c_in = dissolved_of(rc, *s.cs, above.ahead_mobile(ict), above.ahead);
        e.same_sf = same_phases(rc, rc.sf, above.ahead);
        if (e.same_sf) return e;
        e.w = EnteringWater{above.ahead, above.ahead_mono, entering_mobile(rc, *s.cs, ict, above)};
        return e;
    }
    e.same_sf = nsurf == 0 || same_surfactant(rc, ix, ix - 1);
    if (e.same_sf) return e;
    e.w = EnteringWater{SurfPhases{rc.ls.ph.s_sorb.slice(ix - 1), rc.ls.ph.s_mic.slice(ix - 1)},
                        rc.ls.ph.s_mono.slice(ix - 1), entering_mobile(rc, *s.cs, ict, above)};
    return e;
}

// Whether the cell keeps its own factor without looking at the entering water's: the
// same water, or a factor the same at every concentration with the same surfactant
// (clean water entering included: it brings nothing that could move at another).
bool keeps_own(ReactCell& rc, const ContStep& s, bool only, const Entering& e, double c) {
    if (!e.same_sf) return false;
    if (!(e.c_in != c)) return true;
    return ordinary(c) && (ordinary(e.c_in) || e.c_in == 0.0) && ret_constant(rc, s, only);
}

// Clean water behind a contaminant in surfactant water: whether its factor stays
// finite toward nothing (it follows the concentration by less than kCurvatureShare of
// the step from the trace to twice the trace), its fan resolvable by a cell.
bool clean_fan(ReactCell& rc, const ContStep& s, double c_judged, const SurfPhases& sf, double entering,
               int& ierr) {
    const double twice =
        c_ret_02(ChemProtocol{rc.units, rc.iout, PrMode{}, rc.it}, rc.d, *s.cs, 2.0 * c_judged, sf, rc.cell, ierr);
    return ierr == 0 && !follows_over_doubling(twice, entering);
}

// The entering water's dissolved concentration: the inflow's concentration is its
// mobile one, dissolved the part its micelles do not hold.
double entering_dissolved(const ReactCell& rc, const ContStep& s, const Entering& e) {
    return e.inflow_sf ? dissolved_of(rc, *s.cs, e.c_in, e.w.sf) : e.c_in;
}

// The factor of the entering water at dissolved c (c_judged) with its own surfactant
// phases sf in the cell's soil.  A concentration passed on across a surfactant front is
// a flux's, not an equilibrium's: where it lies beyond the pole of a BET isotherm of the
// water it enters (no water there holds it), the factor is judged just below the pole.
double factor_in(ReactCell& rc, const ContStep& s, double c, const SurfPhases& sf, int& ierr) {
    return c_ret_02(rc.protocol(), rc.d, *s.cs, below_pole(c, cont_pole(*s.cs, sf, rc.d, rc.cell)), sf, rc.cell, ierr);
}

// The entering water's factor with its own surfactant, as entering_factors takes it for
// the outflow rule (OutflowCase::entering), for the case of a parted cell that group B
// builds before the rule looks at it; 1 where it brings none of the contaminant (only
// its product with the mobile concentration counts).
double parted_entering(ReactCell& rc, const ContStep& s, const CellAbove& above, int& ierr) {
    ierr = 0;
    if (!(s.m_entering > 0.0)) return 1.0;
    const Entering e = entering_water(rc, s, above);
    const double c = entering_dissolved(rc, s, e);
    if (!(c > 0.0)) return 1.0;
    return factor_in(rc, s, c, e.same_sf ? rc.sf : e.w.sf, ierr);
}

// The entering water's factors in the cell's soil (oc.entering, with its own surfactant;
// oc.entering_here, with the cell's), its way past a surfactant front, and whether
// clean water enters a fan.
void entering_factors(ReactCell& rc, const ContStep& s, const Entering& e, double retard, OutflowCase& oc,
                      int& ierr) {
    const double c_dissolved = entering_dissolved(rc, s, e);
    // Clean water moves at its speed near 0, where c_ret_02 has no water to judge.
    const double c_judged = c_dissolved > 0.0 ? c_dissolved : kCleanProbe * oc.c_own;
    // A parted cell passes on its water ahead of the front: the surfactant there is the
    // cell's own, not the mean of its two waters.
    const SurfPhases here = rc.split.surf != 0 ? rc.split.ahead : rc.sf;
    oc.entering_here = factor_in(rc, s, c_judged, here, ierr);
    if (ierr == 1) return;
    oc.entering = oc.entering_here;
    if (!e.same_sf) {
        oc.entering = factor_in(rc, s, c_judged, e.w.sf, ierr);
        if (ierr == 1) return;
        surfactant_front(rc, s, e.w, oc, ierr);
        if (ierr == 1) return;
    }
    if (rc.d.fs * rc.d.ns > 0 && !(c_dissolved > 0.0) && oc.entering > retard)
        oc.clean_fan = clean_fan(rc, s, c_judged, e.same_sf ? here : e.w.sf, oc.entering, ierr);
}

// Retardation factor of the contaminant, stored before its error flag is looked at.
// Where the entering water's equilibrium differs from the cell's, the outflow rule may
// replace it or even out the cell; above is what the cell above left in this step.
void retardation_rule(ReactCell& rc, const ContStep& s, const CellAbove& above, bool only, int& ierr) {
    const int comp = rc.rs.dim.fs * rc.rs.dim.ns + s.ict;
    double& retard = rc.ls.ret.retard(comp, rc.ix);
    int& even = rc.ls.ret.even(comp, rc.ix);
    const bool evened = even != 0;
    even = 0;
    const double c = rc.ls.ph.c_diss(s.ict, rc.ix);
    cell_factor(rc, s, only, c, retard, ierr);
    if (ierr == 1 || rc.rs.sw.sim_mode == 2) return;
    const Entering e = entering_water(rc, s, above);
    if (keeps_own(rc, s, only, e, c)) return;
    OutflowCase oc;
    oc.c_own = c;
    oc.c_in = e.c_in;
    oc.own = retard;
    oc.evened = evened;
    oc.empty = !(c > 0.0);
    entering_factors(rc, s, e, retard, oc, ierr);
    if (ierr == 1) return;
    apply_outflow(rc, comp, oc, retard);
}

// A cell that passed on its water ahead of a surfactant front (even 2) is evened out once
// more in the step after the front has left it: its partitions still hold the entering
// water scaled to the crossing factor, and its own factor would pass them on unevenly.
void retardation(ReactCell& rc, const ContStep& s, const CellAbove& above, bool only, int& ierr) {
    const int comp = rc.rs.dim.fs * rc.rs.dim.ns + s.ict;
    int& even = rc.ls.ret.even(comp, rc.ix);
    const bool crossed = even == 2;
    retardation_rule(rc, s, above, only, ierr);
    if (ierr == 0 && even != 2 && rc.rs.sw.sim_mode != 2 && wake_face(rc, s, rc.ls.ret.retard(comp, rc.ix))) {
        even = 2;
        return;
    }
    if (crossed && even == 0 && ierr == 0) even = 1;
}

// Whether a sub-step's pass of a law that runs the water dry is taken whatever its
// relative change (outruns_water): without grains always; with them where the grains
// take up no more than `allowed` of the water (what they release is degraded as it
// comes), as a larger uptake leaves the relaxed iteration to find the water they see.
bool taken_whole(const ReactCell& rc, const ContStep& s) {
    if (rate_keeps_pace(rc, s.ict)) return true;
    const double uptake = s.dm_grains * rc.rho / rc.theta;
    return s.water_emptied && uptake <= rc.rs.par.allowed * rc.ls.ph.c_diss(s.ict, rc.ix);
}

// The step of one contaminant from its first group B to the end of its group C.
void contaminant_step(ReactCell& rc, ContStep& s, int& ierr) {
    static const Format f_head(R"((" contaminant #: ",i1))");
    if (rc.trace) rc.units.write(rc.iout, f_head, {s.ict});
    const double allowed = rc.rs.par.allowed;
    const double eps_nochange = rc.rs.par.eps_nochange;
    // The cell's contaminant at the start of the step: its total and its grains.
    const double before = kCheckCellMass ? rc.st.conc.c_tot(s.ict, rc.ix) + grain_content(rc, s.ict) : 0.0;
    bool run_b = true;
    for (;;) {
        if (run_b) {
            stage_b(rc, s, ierr);
            if (ierr == 1) return;
            const Path p = choose_path(rc, s);
            if (p == Path::end) return;
            if (p == Path::skip) break;
            if (p == Path::grain_model) {
                grain_model_path(rc, s, ierr);
                return;
            }
            write_surface_history(rc, s);
        }
        run_b = true;
        group_c_pass(rc, s, ierr);
        if (ierr == 1) return;
        if (s.rel_change < eps_nochange && s.iter == 0) {
            no_change_exit(rc, s);
            break;
        }
        if (s.rel_change <= allowed || (s.lsub && taken_whole(rc, s))) {
            accept_pass(rc, s);
            // A cell run down keeps only its grains: without them the step is over;
            // with them the rest of the step's exchange still runs.
            if (s.lsub && s.isub < s.n_sub && (!s.cell_emptied || rc.st.soil.diff_mode != 0)) {
                next_substep(rc, s);
                continue;
            }
            break;
        }
        if (s.lsub || s.iter != 0) {
            iteration_step(rc, s, ierr);
            if (ierr == 1) return;
            continue;
        }
        first_failure(rc, s, ierr);
        if (ierr == 1) return;
        run_b = false;  // the first sub-step starts from the group B already done
    }
    if constexpr (kCheckCellMass)
        check_cell_mass(rc, s.ict, "diffusion by the series and degradation (group C)", before,
                        cell_mass(rc, s.ict, grain_content(rc, s.ict)));
    commit_step(rc, s);
}

// True when the step of contaminant ict in this cell is its group B alone, a function
// of the cell's total and of what stays the same over the bound stages of a layer.
// The cell's part: a bound stage, no surfactant, no grain diffusion, a cell the kept
// arrays cover.
bool equilibrium_only_cell(const ReactionWorkspace& work, const RunState& st, int fs_ns, int ix) {
    return work.bound == &st && fs_ns == 0 && st.soil.diff_mode == 0 && ix <= work.kept_total.extent(2);
}

bool equilibrium_only(const ReactionWorkspace& work, const RunState& st, int fs_ns, int ict, int ix) {
    return equilibrium_only_cell(work, st, fs_ns, ix) && st.conc.bio_type(ict, ix) == 0;
}

// The whole step of contaminant ict, with its isotherms cs.  Where it is its group B
// alone and the total is the one that group B started from last time, the phases it
// left are what it would give again, to the bit.
void contaminant(ReactCell& rc, int ict, const ContSorption& cs, const CellAbove& above, int& ierr) {
    // Every contaminant starts from the run's relax.
    ContStep s(ict, &cs, rc.rs.par.relax);
    if (rc.split.surf != 0) {
        s.m_entering = entering_mobile(rc, cs, ict, above);
        s.entering = parted_entering(rc, s, above, ierr);
        if (ierr == 1) return;
    }
    const bool only = !rc.trace_any && equilibrium_only(rc.work, rc.st, rc.d.fs * rc.d.ns, ict, rc.ix);
    const double total = rc.st.conc.c_tot(ict, rc.ix);
    if (only) {
        // Group B is all of the step: no grain or degradation stage follows it.
        if (rc.work.kept_total(ict, rc.ix) != total) {
            stage_b(rc, s, ierr);
            if (ierr == 1) return;
            rc.work.kept_total(ict, rc.ix) = total;
        }
    } else {
        start_partition_decay(rc, s);
        contaminant_step(rc, s, ierr);
        if (ierr == 1) return;
    }
    retardation(rc, s, above, only, ierr);
}

// The start of a (ld, >= nix) array whose columns are cells, or nullptr where its shape
// is another.
template <class T>
T* columns(Array<T, 2>& a, long ld, long nix) {
    const View<T, 2> v = a.view();
    const bool fits = v.lbound(1) == 1 && v.lbound(2) == 1 && v.extent(1) == ld && v.extent(2) >= nix;
    return fits && ld > 0 && nix > 0 ? &v(1, 1) : nullptr;
}

// Takes the kept route's arrays for the reactive stage of state st bound to work, layer
// ls and step it.  The route is off where a cell's step cannot be its group B alone
// for the whole stage (trace, surfactant, grain diffusion) or an array has another
// shape.
void take_kept_route(const RunSetup& rs, RunState& st, LayerState& ls, ReactionWorkspace& work, int it) {
    KeptRoute& k = work.kept;
    k = KeptRoute{};
    k.ls = &ls;
    k.it = it;
    const int ncont = rs.dim.fc * rs.dim.nc;
    k.n = ncont;
    k.ld = rs.dim.nc;
    k.nix = ls.nix;
    k.fronts = rs.sw.sim_mode != 2;
    if (oc_chk(rs.sw.pr_mode, 5) || rs.dim.fs * rs.dim.ns != 0 || st.soil.diff_mode != 0) return;
    if (ncont == 0) {
        k.on = true;
        return;
    }
    if (it < 1 || it > st.conc.c_inp.extent(2) || st.conc.c_inp.extent(1) < ncont) return;
    k.bio_type = columns(st.conc.bio_type, k.ld, k.nix);
    k.c_tot = columns(st.conc.c_tot, k.ld, k.nix);
    k.c_diss = columns(ls.ph.c_diss, k.ld, k.nix);
    k.c_in_top = &st.conc.c_inp(1, it);
    k.kept_total = columns(work.kept_total, k.ld, k.nix);
    k.kept_c = columns(work.kept_c, k.ld, k.nix);
    k.kept_retard = columns(work.kept_retard, k.ld, k.nix);
    k.kept_constant = columns(work.kept_constant, k.ld, k.nix);
    k.c_red = columns(ls.ph.c_red, k.ld, k.nix);
    k.even = columns(ls.ret.even, k.ld, k.nix);
    k.retard = columns(ls.ret.retard, k.ld, k.nix);
    k.on = k.bio_type && k.c_tot && k.c_diss && k.kept_total && k.kept_c && k.kept_retard && k.kept_constant &&
           k.c_red && k.even && k.retard;
}

// The step of a cell where every contaminant's step is its group B alone and keeps
// what it gave last time: the same total, hence the same phases, the same dissolved
// concentration, hence the same factor, and no front to look at.  Then the step is the
// kept factors, written as the full route writes them, and no mass degraded; false
// (nothing written) otherwise.  The rest of the set-up is not needed: its grain
// copies are read only by grain and degradation stages, which such a cell has none of,
// and its flags only within one full step.  n contaminants in columns of ld entries.
[[gnu::always_inline]] inline bool kept_contaminants(const KeptRoute& k, int ix, long n, long ld) {
    const long o = (ix - 1) * ld;
    for (long i = o; i < o + n; ++i) {
        const double c = k.c_diss[i];
        if (k.bio_type[i] != 0 || k.kept_total[i] != k.c_tot[i] || k.kept_c[i] != c) return false;
        if (!k.fronts) continue;
        const double c_in = ix == 1 ? k.c_in_top[i - o] : k.c_diss[i - ld];
        if (c_in != c && !(ordinary(c) && ordinary(c_in) && k.kept_constant[i] == 1)) return false;
    }
    for (long i = o; i < o + n; ++i) {
        k.c_red[i] = 0.0;
        k.even[i] = 0;
        k.retard[i] = k.kept_retard[i];
    }
    return true;
}

// The kept step of cell ix (see kept_contaminants); one contaminant, the common
// column, compiled for that size.
bool kept_cell(const KeptRoute& k, int ix) {
    if (ix < 1 || ix > k.nix) return false;
    return k.n == 1 && k.ld == 1 ? kept_contaminants(k, ix, 1, 1) : kept_contaminants(k, ix, k.n, k.ld);
}

}  // namespace

namespace reaction_detail {

// See outflow_rule; an evened cell is flagged for the post-step processing.
void apply_outflow(ReactCell& rc, int comp, OutflowCase oc, double& retard) {
    // An empty cell's rule does not look at its partitions.
    if (!oc.empty) oc.holds = cell_holds(rc.ls.rel, rc.st.parc, comp, rc.ix);
    const Outflow o = outflow_rule(oc);
    if (o == Outflow::even) rc.ls.ret.even(comp, rc.ix) = 1;
    if (o == Outflow::crossing) rc.ls.ret.even(comp, rc.ix) = 2;
    retard = outflow_factor(o, oc);
}

ContSorption ReactCell::sorption(int ict) const { return sorption_of(st, ict); }

}  // namespace reaction_detail

void bind_reaction_stage(ReactionWorkspace& work, const RunState& st) {
    const auto n = static_cast<std::size_t>(st.iso.isorp_ct.extent(2));
    if (work.sorption.size() != n) work.sorption.resize(n);  // sized with the work space
    for (std::size_t i = 0; i < n; ++i) work.sorption[i] = sorption_of(st, static_cast<int>(i) + 1);
    work.bound = &st;
    work.kept = KeptRoute{};
}

void unbind_reaction_stage(ReactionWorkspace& work) {
    work.bound = nullptr;
    work.kept = KeptRoute{};
    work.fronts.ls = nullptr;  // the record of front cells counts within its stage only
}

namespace {

void allocate_fronts(ReactionWorkspace& work, const RunSetup& rs) {
    const int nix = rs.dim.nix, nj = rs.dim.nj, ns = rs.dim.ns;
    FrontWaters& rec = work.fronts;
    rec.ls = nullptr;
    rec.surf.allocate(nix);
    rec.surf.fill(0);
    rec.f.allocate(nix);
    rec.f.fill(0.0);
    for (Real2* a : {&rec.behind_sorb, &rec.ahead_sorb}) a->allocate(nj, nix);
    for (Real1* a : {&rec.behind_mic, &rec.ahead_mic, &rec.ahead_mono}) a->allocate(nix);
    work.crossings.allocate(rs.dim.nc, nix);
    for (WaterPhases* w : {&work.behind, &work.ahead, &work.above}) {
        w->sorb.allocate(nj, ns);
        w->mic.allocate(ns);
        w->mono.allocate(ns);
    }
}

}  // namespace

void allocate_reaction_workspace(ReactionWorkspace& work, const RunSetup& rs, const Counts& /*counts*/) {
    const int nc = rs.dim.nc;
    work.iloc_necess.allocate(nc);
    work.c_diff_max.allocate(nc);
    const int nj = rs.dim.nj;
    work.typ.allocate(nj);
    for (Real1* a : {&work.para1, &work.para2, &work.para3}) a->allocate(nj);
    work.f_open.allocate(rs.dim.nk, nj);
    work.sorption.assign(static_cast<std::size_t>(nc), ContSorption{});
    work.bound = nullptr;
    work.kept_total.allocate(nc, rs.dim.nix);
    work.kept_total.fill(std::numeric_limits<double>::quiet_NaN());
    for (Real2* a : {&work.kept_c, &work.kept_retard}) {
        a->allocate(nc, rs.dim.nix);
        a->fill(std::numeric_limits<double>::quiet_NaN());
    }
    work.kept_constant.allocate(nc, rs.dim.nix);
    work.kept_constant.fill(-1);
    for (Real2* a : {&work.front_sorb, &work.foot_sorb}) a->allocate(nj, rs.dim.ns);
    for (Real1* a : {&work.front_mic, &work.foot_mic}) a->allocate(rs.dim.ns);
    work.inflow_sorb.allocate(nj, rs.dim.ns);
    work.inflow_mono.allocate(rs.dim.ns);
    work.inflow_mic.allocate(rs.dim.ns);
    allocate_fronts(work, rs);
    work.red_pass.allocate(rs.par.mxpic);
    if (rs.par.nrad >= 2) allocate_grain_work(work.grain, rs.dim.nk, nj, rs.par.nrad);
}

namespace {

// True when some contaminant's step can run the pass with the diffusion series (series
// diffusion, or degradation without the grain model), the one pass that reads `allowed`.
bool series_reads_allowed(const RunSetup& rs, const RunState& st) {
    if (rs.sw.sim_mode == 0 || rs.dim.fc == 0) return false;
    // With diffusion on, the grain model (diff_cal 2) takes the place of the series.
    if (st.soil.diff_mode != 0) return st.soil.diff_cal != 2;
    // Degradation alone runs the series pass.  Every cell counts, also in the layered
    // mode, whose layers take theirs from one cell each.
    const Int2& bio = st.conc.bio_type;
    for (int ix = 1; ix <= bio.extent(2); ++ix)
        for (int ict = 1; ict <= rs.dim.nc; ++ict)
            if (bio(ict, ix) != 0) return true;
    return false;
}

}  // namespace

void check_reaction_params(Units& units, const RunSetup& rs, const RunState& st, int& ierr) {
    ierr = 0;
    if (!series_reads_allowed(rs, st)) return;
    const double allowed = rs.par.allowed;
    if (allowed > 0.0 && allowed <= 1.0) return;
    static const Format f(R"((/,/," Subroutine REACT:",/,)"
                          R"(" -> allowed (relative change of c_diss) must be greater than 0",/,)"
                          R"("    and at most 1: allowed = ",e12.5,/," TORVA will stop now."))");
    units.write(rs.un.iout, f, {allowed});
    ierr = 1;
}

namespace {

// Fills the record's entries of cells ix_first..ix_last (see fill_front_waters).
void fill_front_range(Units& units, const RunSetup& rs, const RunState& st, const LayerState& ls, FrontWaters& rec,
                      int ix_first, int ix_last, int it, int& ierr) {
    ierr = 0;
    // Only a cell's contaminants read the record.
    if (rs.dim.fc * rs.dim.nc == 0 || rs.dim.fs * rs.dim.ns == 0) return;
    for (int ix = ix_first; ix <= ix_last && ierr == 0; ++ix) front_cell(units, rs, st, ls, ix, it, rec, ierr);
}

// The full step of cell ix, apart from the kept route; kept out of line so that the
// kept route costs no more than it needs.  It reads the step's record of front cells
// (its own entry and the cell above's), the water the cell above passed on across a
// front (crossings, column ix - 1) and writes what it passes on (column ix).
[[gnu::noinline]] void react_cell(Units& units, const RunSetup& rs, RunState& st, LayerState& ls,
                                  ReactionWorkspace& work, const FrontWaters& fronts, FrontCrossings& crossings,
                                  int ix, int it, int& ierr) {
    const int iout = rs.un.iout;
    const Dimensions& dim = rs.dim;
    const bool trace_any = oc_chk(rs.sw.pr_mode, 5);
    const int ncont = dim.fc * dim.nc;
    ReactCell rc{units,
                 rs,
                 st,
                 ls,
                 work,
                 ix,
                 it,
                 iout,
                 trace_any,
                 trace_any && timrang(rs.sw.pr_mode, it),
                 ChemDims{dim.nj, dim.ns, dim.fs, rs.par.mxp},
                 Tolerances{rs.par.tol_abs, rs.par.xacc, rs.par.maxit},
                 CellSoil{ls.cells.f_lith.slice(ix), ls.cells.b_dens(ix), st.col.por(ix), st.col.epor(ix)},
                 SurfPhases{ls.ph.s_sorb.slice(ix), ls.ph.s_mic.slice(ix)},
                 ls.cells.b_dens(ix),
                 st.col.por(ix),
                 ls.ph.c_mono.slice(ix),
                 ls.ph.c_mic.slice(ix),
                 ls.ph.c_sorb.slice(ix),
                 TwoWaters{},
                 crossings};

    set_up(rs, st, ls, work, crossings, ix, ncont);
    stage_a(rc, ierr);
    if (ierr == 1) return;
    for (int is = 1; is <= dim.fs * dim.ns; ++is)
        if (!surfactant_finite(rc, is)) {
            ierr = 1;
            return;
        }
    CellAbove above;
    if (ncont > 0 && dim.fs * dim.ns > 0) {
        rc.split = two_waters(fronts, ls.ph, ix, work.behind, work.ahead);
        if (rs.sw.sim_mode != 2) above = cell_above(fronts, crossings, ls.ph, ix, work.above);
    }
    const bool bound = work.bound == &st;
    for (int ict = 1; ict <= ncont; ++ict) {
        if (bound)
            contaminant(rc, ict, work.sorption[static_cast<std::size_t>(ict - 1)], above, ierr);
        else
            contaminant(rc, ict, rc.sorption(ict), above, ierr);
        if (ierr == 1) return;
        if (!contaminant_finite(rc, ict)) {
            ierr = 1;
            return;
        }
    }
}

}  // namespace

void react(Units& units, const RunSetup& rs, const Counts& /*counts*/, RunState& st, LayerState& ls,
           ReactionWorkspace& work, int ix, int it, int& ierr) {
    ierr = 0;
    if (rs.dim.nc > kMaxContaminants) {
        too_many_contaminants_block(units, rs.un.iout);
        ierr = 1;
        return;
    }
    if (work.bound == &st) {
        if (work.kept.ls != &ls || work.kept.it != it) take_kept_route(rs, st, ls, work, it);
        if (work.kept.on && kept_cell(work.kept, ix)) return;
    }
    FrontWaters& fronts = work.fronts;
    if (fronts.ls != &ls || fronts.it != it) {
        // No record of this stage: the entries this cell reads, from the totals as they are.
        const int first = rs.sw.sim_mode != 2 ? std::max(ix - 1, 1) : ix;
        fill_front_range(units, rs, st, ls, fronts, first, ix, it, ierr);
        if (ierr == 1) return;
    }
    react_cell(units, rs, st, ls, work, fronts, work.crossings, ix, it, ierr);
}

void fill_front_waters(Units& units, const RunSetup& rs, const RunState& st, const LayerState& ls,
                       ReactionWorkspace& work, int it, int& ierr) {
    FrontWaters& rec = work.fronts;
    rec.ls = nullptr;
    fill_front_range(units, rs, st, ls, rec, 1, ls.nix, it, ierr);
    if (ierr == 1) return;
    rec.ls = &ls;
    rec.it = it;
}

}  // namespace torva
