// Equilibrium stages: group A for every surfactant, group B for one contaminant, and
// the choice of what follows group B.
#include <algorithm>
#include <cmath>

#include "chemistry/bisect.hpp"
#include "chemistry/isotherm.hpp"

#include "reaction/cell_mass.hpp"
#include "reaction/react_detail.hpp"

namespace torva::reaction_detail {

namespace {

// Iterations of the parted cell's root search, far more than a rising balance takes.
constexpr int kPartedIterations = 200;

[[gnu::cold]] void cell_step_line(ReactCell& rc) {
    static const Format f(R"((" Error happens in cell no. ",i5," at time step"," no. ",i5))");
    rc.units.write(rc.iout, f, {rc.ix, rc.it});
}

// The surfactant's factor where the entering water differs from the cell's, as for a
// contaminant (see the contaminant's retardation in react): the entering water is the
// cell above's monomers and micelles, or the inflow, monomers up to the cmc and
// micelles beyond.
void surfactant_front_factor(ReactCell& rc, int isurf, const SurfSorption& sp, bool evened, double& retard,
                             int& ierr) {
    const LayerPhases& ph = rc.ls.ph;
    const int ix = rc.ix;
    double mono = 0.0, mic = 0.0;
    if (ix == 1) {
        const double c_in = rc.st.conc.c_inp(isurf, rc.it);
        mono = std::min(c_in, rc.st.comp.cmc(isurf));
        mic = c_in - mono;
    } else {
        mono = ph.s_mono(isurf, ix - 1);
        mic = ph.s_mic(isurf, ix - 1);
    }
    if (mono == ph.s_mono(isurf, ix) && mic == ph.s_mic(isurf, ix)) return;
    OutflowCase oc;
    oc.c_own = ph.s_mono(isurf, ix) + ph.s_mic(isurf, ix);
    oc.c_in = mono + mic;
    oc.own = retard;
    oc.evened = evened;
    oc.empty = !(ph.s_mono(isurf, ix) + ph.s_mic(isurf, ix) > 0.0);
    // Clean water moves at its speed near 0, where s_ret_02 has no water to judge.
    if (!(mono + mic > 0.0)) mono = kCleanProbe * oc.c_own;
    oc.entering = s_ret_02(rc.protocol(), mono, mic, sp, rc.d, rc.cell, ierr);
    if (ierr == 1) return;
    oc.entering_here = oc.entering;
    apply_outflow(rc, isurf, oc, retard);
}

[[gnu::cold]] void parted_limit_block(ReactCell& rc, double total) {
    static const Format f(R"((/," subroutine C_ROOT (cell parted by a surfactant front):",/,)"
                          R"(" -> exceeding maximum # of iterations.",/,)"
                          R"(" total concentration c_tot = ",e12.5,/," TORVA will stop now."))");
    rc.units.write(rc.iout, f, {total});
}

// The dissolved concentration at which one water of the parted cell, surfactant phases
// w, holds `total` per bulk volume of the cell: Newton's method kept inside a shrinking
// bracket, the balance rising with c (the bracket of group B, where the mobile water
// alone holds 1.1 times the total at its top).  ierr 1 after its block where the
// search does not end.
double water_root(ReactCell& rc, const ContSorption& cs, const SurfPhases& w, double total, double guess,
                  int& ierr) {
    ierr = 0;
    if (!(total > 0.0)) return 0.0;  // an empty water, whose root no relative test reaches
    // Below the pole of a BET isotherm, beyond which the balance falls.
    const double hi = below_pole(static_cast<double>(1.1f) * total / rc.cell.por, cont_pole(cs, w, rc.d, rc.cell));
    const auto balance = [&](double c, double& g, double& dg) {
        cont_eq(rc.units, c, total, cs, w, rc.d, rc.cell, g, dg);
    };
    double c = 0.0;
    ierr = newton_in_bracket(0.0, hi, guess, kPartedIterations, balance, c) ? 0 : 1;
    if (ierr == 1) parted_limit_block(rc, total);
    return c;
}

// The share of the cell's water over which the water ahead holds its contaminant: the
// share ahead of the front, but no less than the share the front crosses in a step.
// The transport passes on what crosses the front a step behind the front, so the cell
// holds it until then; pressed into the sliver of the cell left ahead of a front about
// to leave it, it would stand at a dissolved concentration no water reaches and
// degrade at that.  The two waters' amounts stay what they are: only the water ahead's
// concentration is taken over that span.
double ahead_span(const ReactCell& rc) {
    const double f = rc.split.f;
    const double advance =
        rc.st.tim.step(rc.it) / (rc.ls.cells.maxt(rc.ix) * rc.ls.ret.retard(rc.split.surf, rc.ix));
    return std::fmax(1.0 - f, std::fmin(advance, 1.0));
}

// One water's bound phases at its dissolved concentration c, weighted by its share w of
// the cell, added to the cell's (c_mono, c_mic).
void add_water_phases(ReactCell& rc, const ContSorption& cs, const SurfPhases& sf, double c, double w,
                      View<double, 2> c_mono, View<double, 1> c_mic) {
    const int mxp = rc.d.mxp;
    const auto bound = [&](int type, View<const double, 1> k, double partner) {
        return partner > 0.0 ? iso_val(rc.units, type, k, c, partner, mxp) : 0.0;
    };
    for (int is = 1; is <= rc.d.fs * rc.d.ns; ++is) {
        for (int l = 1; l <= rc.d.nj; ++l)
            c_mono(l, is) += w * bound(cs.imono_ct(is), cs.pmono_ct.slice(is), sf.s_sorb(l, is));
        c_mic(is) += w * bound(cs.imic_ct(is), cs.pmic_ct.slice(is), sf.s_mic(is));
    }
}

// Group B of a parted cell (front_cell in react_detail.hpp) after the cell's own.  Each
// water keeps its own contaminant (behind_share at the step's first group B, then less
// what its passes took) in equilibrium with its own surfactant phases, at its own
// dissolved concentration; the cell's phases are the two waters' sum.
void parted_group_b(ReactCell& rc, ContStep& s, int& ierr) {
    ierr = 0;
    // A later group B of the step goes on from the split the last one kept.
    const bool kept = s.given && s.parted;
    s.parted = false;
    const double total = s.given ? s.c_tot_work : rc.st.conc.c_tot(s.ict, rc.ix);
    if (!(total > rc.tol.tol_abs) || !std::isfinite(total / rc.cell.por)) return;
    const ContSorption& cs = *s.cs;
    const double f = rc.split.f;
    const double behind =
        kept ? std::clamp(s.behind_total, 0.0, total) : behind_share(rc, s, total, s.t_jump);
    // Each water's amount per its own volume.
    const double c_b = water_root(rc, cs, rc.split.behind, behind / f, s.c_behind, ierr);
    if (ierr == 1) return;
    const double ahead = total - behind;
    // The water ahead's contaminant lies at the jump state up to its own front, clean
    // water beyond: evened over the whole water ahead it would stand at a lower
    // concentration, which a curved soil binds more of, and degrade too little.
    s.w_ahead = ahead_span(rc);
    if (s.t_jump > 0.0 && ahead > 0.0) s.w_ahead = std::fmin(s.w_ahead, ahead / s.t_jump);
    const double c_a = water_root(rc, cs, rc.split.ahead, ahead / s.w_ahead, s.c_ahead, ierr);
    if (ierr == 1) return;
    s.parted = true;
    s.behind_total = behind;
    s.c_behind = c_b;
    s.c_ahead = c_a;
    rc.crossings(s.ict, rc.ix).ahead_diss = c_a;
    double& c_diss = rc.ls.ph.c_diss(s.ict, rc.ix);
    c_diss = f * c_b + s.w_ahead * c_a;
    View<double, 2> c_mono = rc.c_mono.slice(s.ict);
    View<double, 1> c_mic = rc.c_mic.slice(s.ict), c_sorb = rc.c_sorb.slice(s.ict);
    for (int is = 1; is <= rc.d.fs * rc.d.ns; ++is) {
        for (int l = 1; l <= rc.d.nj; ++l) c_mono(l, is) = 0.0;
        c_mic(is) = 0.0;
    }
    add_water_phases(rc, cs, rc.split.behind, c_b, f, c_mono, c_mic);
    add_water_phases(rc, cs, rc.split.ahead, c_a, s.w_ahead, c_mono, c_mic);
    for (int l = 1; l <= rc.d.nj; ++l) {
        const auto sorbed = [&](double c) {
            return iso_val(rc.units, cs.isorp_ct(l), cs.psorp_ct.slice(l), c, c, rc.d.mxp);
        };
        c_sorb(l) = cs.f_eq(l) * (f * sorbed(c_b) + s.w_ahead * sorbed(c_a));
    }
    // No closing onto the total (close_to_total): each water's root holds its own amount
    // to the balance's rounding (Newton ends a step after its last change within 1e-15),
    // and the phases are the two waters' own, weighted as their amounts, so their sum
    // meets the total within the rounding the closing lets pass anyway.
}

}  // namespace

namespace {

// The phases of cell ix with surfactant `surf`'s replaced by one water's, into w.
SurfPhases water_phases(const LayerPhases& ph, int ix, int nsurf, int surf, View<const double, 1> sorb, double mic,
                        double mono, WaterPhases& w) {
    const int nj = static_cast<int>(w.sorb.extent(1));
    for (int is = 1; is <= nsurf; ++is) {
        const bool front = is == surf;
        for (int j = 1; j <= nj; ++j) w.sorb(j, is) = front ? sorb(j) : ph.s_sorb(j, is, ix);
        w.mic(is) = front ? mic : ph.s_mic(is, ix);
        w.mono(is) = front ? mono : ph.s_mono(is, ix);
    }
    return SurfPhases{w.sorb, w.mic};
}

}  // namespace

TwoWaters two_waters(const FrontWaters& rec, const LayerPhases& ph, int ix, WaterPhases& behind,
                     WaterPhases& ahead) {
    const int surf = rec.surf(ix);
    if (surf == 0) return TwoWaters{};
    const int nsurf = static_cast<int>(behind.mic.extent(1));
    return TwoWaters{
        surf, rec.f(ix),
        water_phases(ph, ix, nsurf, surf, rec.behind_sorb.slice(ix), rec.behind_mic(ix), 0.0, behind),
        water_phases(ph, ix, nsurf, surf, rec.ahead_sorb.slice(ix), rec.ahead_mic(ix), rec.ahead_mono(ix), ahead)};
}

CellAbove cell_above(const FrontWaters& rec, const FrontCrossings& crossed, const LayerPhases& ph, int ix,
                     WaterPhases& ahead) {
    const int above = ix - 1;
    if (above < 1) return CellAbove{};
    const int surf = rec.surf(above);
    if (surf == 0) return CellAbove{};
    const int nsurf = static_cast<int>(ahead.mic.extent(1));
    const SurfPhases w = water_phases(ph, above, nsurf, surf, rec.ahead_sorb.slice(above), rec.ahead_mic(above),
                                      rec.ahead_mono(above), ahead);
    return CellAbove{surf, w, ahead.mono, crossed.cell(above)};
}

double entering_mobile(const ReactCell& rc, const ContSorption& cs, int ict, const CellAbove& above) {
    const int ix = rc.ix;
    if (ix == 1) return rc.st.conc.c_inp(rc.d.fs * rc.d.ns + ict, rc.it);
    if (above.surf != 0) {
        if (above.crossed(ict, rc.it)) return above.ahead_mobile(ict);
        return c_mobile(rc.units, rc.d, cs, above_dissolved(rc, ict, above), above.ahead);
    }
    double m = rc.ls.ph.c_diss(ict, ix - 1);
    for (int is = 1; is <= rc.d.fs * rc.d.ns; ++is) m += rc.ls.ph.c_mic(is, ict, ix - 1);
    return m;
}

double above_dissolved(const ReactCell& rc, int ict, const CellAbove& above) {
    const std::optional<double>& ahead = rc.crossings(ict, rc.ix - 1).ahead_diss;
    return above.surf != 0 && ahead ? *ahead : rc.ls.ph.c_diss(ict, rc.ix - 1);
}

void stage_a(ReactCell& rc, int& ierr) {
    ierr = 0;
    const int nsurf = rc.rs.dim.fs * rc.rs.dim.ns;
    if (nsurf == 0) return;
    const IsothermState& iso = rc.st.iso;
    const int ix = rc.ix;
    LayerPhases& ph = rc.ls.ph;
    View<const double, 1> s_tot = rc.st.conc.s_tot.slice(ix);
    View<double, 1> retard = rc.ls.ret.retard.slice(ix);
    const ChemProtocol pc = rc.protocol();
    for (int isurf = 1; isurf <= nsurf; ++isurf) {
        int& even = rc.ls.ret.even(isurf, ix);
        const bool evened = even != 0;
        even = 0;
        group_a(pc, rc.d, rc.tol, s_tot(isurf), rc.st.comp.cmc(isurf), ph.s_mono(isurf, ix), ph.s_mic(isurf, ix),
                ph.s_sorb.slice(ix).slice(isurf), rc.st.work.max_s_sorb.slice(isurf), rc.cell,
                SurfSorption{iso.isorp_s.slice(isurf), iso.psorp_s.slice(isurf)}, retard(isurf), ierr);
        if (ierr == 0 && rc.rs.sw.sim_mode != 2)
            surfactant_front_factor(rc, isurf, SurfSorption{iso.isorp_s.slice(isurf), iso.psorp_s.slice(isurf)},
                                    evened, retard(isurf), ierr);
        if (ierr == 1) {
            cell_step_line(rc);
            return;
        }
    }
}

void stage_b(ReactCell& rc, ContStep& s, int& ierr) {
    const int ict = s.ict;
    const int ix = rc.ix;
    LayerPhases& ph = rc.ls.ph;
    // A cell that held nothing outside its grains at the step's start gets a working
    // total from what they release: it is split over the bound phases as any other, not
    // taken whole into the water (with the bound phases on top).
    if (s.given && s.c_tot_work != 0.0 && rc.ls.ret.igen_nec(ict, ix) != 0) rc.work.iloc_necess(ict) = 1;
    group_b(rc.protocol(), rc.d, rc.tol, rc.st.conc.c_tot(ict, ix), s.c_tot_work, ph.c_diss(ict, ix),
            rc.c_mono.slice(ict), rc.c_mic.slice(ict), rc.c_sorb.slice(ict), rc.sf, rc.cell, *s.cs,
            rc.work.iloc_necess(ict), s.given, ierr);
    if (ierr == 0 && rc.split.surf != 0 && rc.work.iloc_necess(ict) == 1) parted_group_b(rc, s, ierr);
    // The equilibrium splits the total it is given (a shortcut without root search does
    // not solve the balance).
    if constexpr (kCheckCellMass)
        if (ierr == 0 && rc.work.iloc_necess(ict) == 1)
            check_cell_mass(rc, ict, "equilibrium (group B)", s.c_tot_work, outside_total(rc, ict));
    if (ierr == 1) {
        cell_step_line(rc);
        if (s.lsub) {
            static const Format f(R"((" ... sub_loop no. ",i3))");
            rc.units.write(rc.iout, f, {s.isub});
        }
    }
}

double parted_factor(const ReactCell& rc, int ict) {
    const int nsurf = rc.d.fs * rc.d.ns;
    double p = rc.ls.ph.c_diss(ict, rc.ix);
    for (int is = 1; is <= nsurf; ++is) p += rc.c_mic(is, ict);
    if (!(p > 0.0)) return 1.0;
    double bound = 0.0;
    for (int l = 1; l <= rc.d.nj; ++l) {
        double on = rc.c_sorb(l, ict);
        for (int is = 1; is <= nsurf; ++is) on += rc.c_mono(l, is, ict);
        bound += rc.cell.f_lith(l) * on;
    }
    return (rc.cell.b_dens * bound + (rc.cell.por - rc.cell.epor) * p) / rc.cell.epor / p + 1.0;
}

namespace {

// Whether the cell holds grains with pores, which the grain model diffuses into.
bool open_grains(const ReactCell& rc) {
    for (int l = 1; l <= rc.rs.dim.nj; ++l) {
        if (!(rc.st.comp.nip_lith(l) > 0.0)) continue;
        for (int k = 1; k <= rc.rs.dim.nk; ++k)
            if (rc.st.soil.f_grli(k, l, rc.ix) > 0.0) return true;
    }
    return false;
}

}  // namespace

Path choose_path(ReactCell& rc, const ContStep& s) {
    const int ict = s.ict;
    const int ix = rc.ix;
    const int diff_mode = rc.st.soil.diff_mode;
    if (diff_mode == 0 && rc.st.conc.bio_type(ict, ix) == 0) return Path::end;
    const double eps_low = rc.rs.par.eps_low;
    if (rc.ls.ph.c_diss(ict, ix) <= eps_low && rc.work.c_diff_max(ict) < eps_low) {
        static const Format f(R"((" c_diss and c_diff very low"," --> group C skipped"))");
        if (rc.trace_any) rc.units.write(rc.iout, f);
        return Path::skip;
    }
    static const Format f_head(R"((/," group C:",/," --------"))");
    if (rc.trace_any) rc.units.write(rc.iout, f_head);
    if (rc.st.soil.diff_cal == 2 && diff_mode != 0 && open_grains(rc)) return Path::grain_model;
    // Grains without pores are closed: the series pass keeps them and runs the
    // degradation.
    return Path::series;
}

}  // namespace torva::reaction_detail
