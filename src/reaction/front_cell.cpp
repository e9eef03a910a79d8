// A cell next to a surfactant front: which surfactant's front parts it into two waters,
// the cell's case, built once per contaminant and step, and which rule judges what
// leaves it.  Group B splits the cell's total between the water behind the front and
// the water ahead from that case, and the outflow rule at the step's end reads the same
// case and the same two waters: the water the rule lets leave is the water group B kept
// and degraded.
#include <algorithm>
#include <cmath>

#include "chemistry/isotherm.hpp"
#include "reaction/react_detail.hpp"

namespace torva::reaction_detail {

namespace {

// The contaminant in one water next to the front, surfactant phases sf in the cell's
// soil: the Water of the front rules (transport/outflow.hpp).
// Its terms are gathered once: the split's searches probe it some hundred times.
struct FrontWater {
    FrontWater(const ReactCell& rc_, const ContSorption& cs_, const SurfPhases& sf_)
        : rc(rc_), cs(cs_), sf(sf_), terms(rc_.units, rc_.d, cs_, sf_, rc_.cell) {}
    const ReactCell& rc;
    const ContSorption& cs;
    SurfPhases sf;
    WaterTerms terms;
    double probe(double c, double& p) const { return terms.ret_probe(c, p); }
    double mobile(double c) const { return terms.mobile(c); }
    double pole() const { return mobile_pole(cs, sf, rc.d); }
};

// The parts of the case that are the cell's whichever waters part it: the front's factor
// (surfactant isurf's), the contaminant's total, the cell below, how far the front moves
// in the next step, the water the front met, and whether the face still holds what
// crossed the front before (entering water that brings none of the contaminant leaves
// nothing the front sweeps up behind it: slower water ahead rides with the front, not
// out at its own concentration, which let each front's passage out as a spike).
SurfactantFrontCase cell_case(const ReactCell& rc, int ict, int isurf, double total, double m_behind) {
    const int ix = rc.ix;
    SurfactantFrontCase k;
    k.m_behind = m_behind;
    k.r_front = rc.ls.ret.retard(isurf, ix);
    k.total = total;
    k.por = rc.cell.por;
    k.epor = rc.cell.epor;
    if (ix < rc.ls.nix) {
        k.below = rc.ls.ph.c_diss(ict, ix + 1);
        for (int is = 1; is <= rc.d.fs * rc.d.ns; ++is) k.below += rc.ls.ph.c_mic(is, ict, ix + 1);
    } else {
        // Below the outlet no cell: the water the front met here, which stood at the face.
        k.below = rc.crossings(ict, ix).before.value_or(INFINITY);
    }
    const int next = std::min(rc.it + 1, static_cast<int>(rc.st.tim.step.extent(1)));
    k.advance = rc.st.tim.step(next) / (rc.ls.cells.maxt(ix) * k.r_front);
    k.before = rc.crossings(ict, ix).before.value_or(INFINITY);
    k.met = rc.crossings(ict, ix).first.value_or(INFINITY);
    k.face_holds = k.m_behind > 0.0 && face_holds(rc.ls.rel, rc.st.parc, rc.d.fs * rc.d.ns + ict, ix);
    return k;
}

// Which rule judges the outflow of a cell a surfactant front has entered.
struct FrontFacts {
    bool sharp = false;      // a tracked front: a jump, without a foot of admicelles
    bool overtakes = false;  // the entering water overtakes the front (J > 0)
    bool rides = false;      // the contaminant rides with a sharp front as a layer
};

enum class FrontRule {
    none,         // no front to judge: a smeared front the entering water does not overtake
    layer,        // a layer riding with the front (layer_passing)
    water_ahead,  // a sharp front the entering water does not overtake (water_ahead_rule)
    front,        // entering water that overtakes the front (surfactant_front_rule)
};

FrontRule front_rule(const FrontFacts& f) {
    if (!f.overtakes && !f.sharp) return FrontRule::none;
    if (f.rides) return FrontRule::layer;
    if (!f.overtakes) return FrontRule::water_ahead;
    return FrontRule::front;
}

// The cell's phases of surfactant isurf replaced by `share` of the sorbed amounts of the
// entering water and no micelles: share 0 is the water ahead of a front into water
// without it, a trace its foot (below the cmc).
SurfPhases front_phases(ReactCell& rc, const EnteringWater& w, int isurf, double share, Real2& sorb, Real1& mic) {
    for (int is = 1; is <= rc.d.fs * rc.d.ns; ++is) {
        for (int j = 1; j <= rc.d.nj; ++j) sorb(j, is) = is == isurf ? share * w.sf.s_sorb(j, is) : rc.sf.s_sorb(j, is);
        mic(is) = is == isurf ? 0.0 : rc.sf.s_mic(is);
    }
    return SurfPhases{sorb, mic};
}

// Share of the entering water's sorbed surfactant that stands for a smeared front's foot
// (a trace of it, no micelles), where the contaminant's factor is judged.  No bound sets
// it: any trace far below kSurfactantShare will do (0 to 1e-3 give every example the
// same).
constexpr double kFootShare = 1.0e-9;

// The one surfactant whose phases in the entering water differ from the cell's; 0
// where none or several do.
int front_surfactant(const ReactCell& rc, const EnteringWater& w) {
    int found = 0;
    for (int is = 1; is <= rc.d.fs * rc.d.ns; ++is) {
        bool differs = rc.sf.s_mic(is) != w.sf.s_mic(is);
        for (int j = 1; j <= rc.d.nj; ++j) differs = differs || rc.sf.s_sorb(j, is) != w.sf.s_sorb(j, is);
        if (!differs) continue;
        if (found != 0) return 0;
        found = is;
    }
    return found;
}

// The share of the next step (next true; the cell above has decided it in this step)
// or of the step that has just moved the parcels (next false) in which the cell above
// passes on the water a front left behind it.
double above_wake_share(const ReactCell& rc, int ict, bool next) {
    if (rc.ix == 1) return 0.0;
    const auto& up = rc.crossings(ict, rc.ix - 1).wake;
    if (!up) return 0.0;
    if (next) return up->step == rc.it ? up->share : 0.0;
    if (up->step == rc.it) return up->prev;
    return up->step == rc.it - 1 ? up->share : 0.0;
}

// Records the share of the next step decided in step it, keeping the one before.
void wake_decide(FrontCrossing::Wake& wake, int it, double share) {
    wake.prev = wake.step == it - 1 ? wake.share : 0.0;
    wake.step = it;
    wake.share = share;
}

// How far below 1 the share of the front's crossing in which the cell above passed on
// its own wake may lie and still be all of it: the share is a quotient of sums of step
// shares, rounded (mode5 falls short of 1 by rounding; 1e-6 and 1e-12 give it the same).
constexpr double kWholeShort = 1.0e-9;

// A step of the front's crossing of a cell whose front sweeps the water it met into the
// water behind: what entered from the cell above while it crossed; in the step it leaves,
// how long the water it left behind will stand at the face.  Of the cell behind the
// front, the share R_s/R_b holds what entered while the front crossed it, the rest the
// water the front left (which reaches the face first), and the water the cell above
// passed on first joins it.
void wake_crossing(ReactCell& rc, int ict, const SurfactantFrontOutcome& o, const SurfactantFrontCase& k) {
    const int next = std::min(rc.it + 1, static_cast<int>(rc.st.tim.step.extent(1)));
    const double dt = rc.st.tim.step(next);
    auto& wake = rc.crossings(ict, rc.ix).wake;
    if (!wake || !wake->crossing || wake->step != rc.it - 1) {
        wake = FrontCrossing::Wake{};
        // The step the front entered in: the share it crossed.
        const double entered = k.advance > 0.0 ? std::min(k.share / k.advance, 1.0) * dt : 0.0;
        wake->span = entered;
        wake->in = std::min(above_wake_share(rc, ict, false) * dt, entered);
    }
    wake->mobile = o.jump;
    wake->factor = o.jump_factor;
    const double crossing = o.first * dt;
    wake->span += crossing;
    wake->in += std::min(above_wake_share(rc, ict, true) * dt, crossing);
    if (!(o.first < 1.0)) {
        wake_decide(*wake, rc.it, 0.0);
        return;
    }
    wake->crossing = false;
    const double passage = rc.ls.cells.maxt(rc.ix);
    const double entered = wake->span > 0.0 ? wake->in / wake->span : 0.0;
    const double g = std::clamp(1.0 - k.r_front / o.jump_factor * (1.0 - entered), 0.0, 1.0);
    wake->whole = entered >= 1.0 - kWholeShort;
    wake->left = g * o.jump_factor * passage - (1.0 - o.first) * dt;
    wake_decide(*wake, rc.it, std::clamp((1.0 - o.first) + std::min(wake->left, 0.0) / dt, 0.0, 1.0));
    wake->done = !(wake->left > 0.0);
}

// Writes the outcome o of the rule into the cell's outflow case and what a crossing
// passes on into the cell's record.
void take_outcome(ReactCell& rc, int ict, const SurfactantFrontOutcome& o, OutflowCase& oc) {
    oc.front = o.front;
    oc.front_factor = o.factor;
    if (o.front == Front::crossing) rc.crossings(ict, rc.ix).passed = FrontCrossing::Passed{rc.it, o.passed};
}

// The outcome of water_ahead_rule: slower water ahead that holds nothing leaves the
// contaminant behind the front; a crossing that swept the water it met into the water
// behind records where that water stands (wake_crossing).
void take_water_ahead(ReactCell& rc, int ict, const SurfactantFrontCase& k, const SurfactantFrontOutcome& o,
                      OutflowCase& oc) {
    take_outcome(rc, ict, o, oc);
    if (o.front == Front::none) oc.front = Front::behind;
    if (o.front == Front::crossing && o.jump > 0.0) wake_crossing(rc, ict, o, k);
}

// The outflow of a cell the front parts, judged on the step's case.
void parted_front(ReactCell& rc, const ContStep& s, const EnteringWater& w, OutflowCase& oc) {
    const PartedCellCase fc =
        s.front ? *s.front : parted_cell_case(rc, *s.cs, s.ict, rc.st.conc.c_tot(s.ict, rc.ix), w.mobile, oc.entering,
                                         &s.sonic);
    if (!fc.usable) return;
    SurfactantFrontCase k = fc.k;
    k.own = oc.own;
    const FrontWater ahead{rc, *s.cs, rc.split.ahead}, behind{rc, *s.cs, rc.split.behind};
    switch (front_rule(FrontFacts{true, fc.flux > 0.0, fc.rides})) {
    case FrontRule::none: return;
    case FrontRule::layer: take_outcome(rc, s.ict, front_detail::layer_passing(k, fc.t_met, fc.m_met), oc); return;
    case FrontRule::water_ahead: {
        take_water_ahead(rc, s.ict, k, water_ahead_rule(k, ahead, behind, &fc.waters), oc);
        return;
    }
    case FrontRule::front: {
        const SurfactantFrontOutcome o = surfactant_front_rule(k, ahead, ahead);
        if (o.front != Front::none) take_outcome(rc, s.ict, o, oc);
        return;
    }
    }
}

// The surfactant whose tracked front parts cell ix into a water behind it and water
// ahead (0: none, or several), the share f of the cell behind it and the two waters'
// totals per water volume, from its partitions: behind, those above kTraceShare of
// its highest.
int parting_surfactant(const RunState& st, const LayerState& ls, int nsurf, int ix, double& f, double& t_behind,
                       double& t_ahead) {
    int found = 0;
    for (int is = 1; is <= nsurf; ++is) {
        const int n = ls.rel.npincell(is, ix);
        if (ls.ret.tracked(is) != 1 || n < 2 || !(st.conc.s_tot(is, ix) > 0.0)) continue;
        if (cell_holds(ls.rel, st.parc, is, ix)) continue;
        View<const int, 2> pic = ls.rel.ipincell.slice(ix).slice(is);
        const auto height = [&](int k) { return st.parc.yv(pic(1, k), pic(2, k), is); };
        const auto width = [&](int k) { return st.parc.xv(pic(1, k), pic(2, k), is); };
        double top = 0.0;
        for (int k = 1; k <= n; ++k) top = std::max(top, height(k));
        double a_b = 0.0, w_b = 0.0, a_a = 0.0, w_a = 0.0;
        for (int k = 1; k <= n; ++k) {
            const bool behind = height(k) > kTraceShare * top;
            (behind ? a_b : a_a) += height(k) * width(k);
            (behind ? w_b : w_a) += width(k);
        }
        if (!(w_b > 0.0) || !(w_a > 0.0)) continue;
        if (found != 0) return 0;
        found = is;
        f = w_b / (w_b + w_a);
        t_behind = a_b / w_b;
        t_ahead = a_a / w_a;
    }
    return found;
}

}  // namespace

int front_cell(Units& units, const RunSetup& rs, const RunState& st, const LayerState& ls, int ix, int it,
               FrontWaters& rec, int& ierr) {
    ierr = 0;
    rec.surf(ix) = 0;
    const int nsurf = rs.dim.fs * rs.dim.ns;
    if (nsurf == 0 || ls.ret.tracked.size() == 0) return 0;
    // Under the grain model the cell is one water: its grains exchange with one cell
    // water, and two waters beside them let a flush below the cmc leave up to a tenth
    // above the water the column started with on 20 cells (one water: that water).
    if (st.soil.diff_mode != 0 && st.soil.diff_cal == 2) return 0;
    double f = 0.0, t_behind = 0.0, t_ahead = 0.0;
    const int found = parting_surfactant(st, ls, nsurf, ix, f, t_behind, t_ahead);
    if (found == 0) return 0;
    const IsothermState& iso = st.iso;
    const ChemDims d{rs.dim.nj, rs.dim.ns, rs.dim.fs, rs.par.mxp};
    const Tolerances tol{rs.par.tol_abs, rs.par.xacc, rs.par.maxit};
    const CellSoil cell{ls.cells.f_lith.slice(ix), ls.cells.b_dens(ix), st.col.por(ix), st.col.epor(ix)};
    const SurfSorption sp{iso.isorp_s.slice(found), iso.psorp_s.slice(found)};
    const View<const double, 1> cap = st.work.max_s_sorb.slice(found);
    const double cmc = st.comp.cmc(found);
    double retard = 1.0, mono = 0.0;
    // The cell's own group A writes the trace records; the two waters' only failure
    // blocks.
    const ChemProtocol pc{units, rs.un.iout, PrMode{}, it};
    group_a(pc, d, tol, t_behind, cmc, mono, rec.behind_mic(ix), rec.behind_sorb.slice(ix), cap, cell, sp, retard,
            ierr);
    if (ierr == 1) return 0;
    group_a(pc, d, tol, t_ahead, cmc, rec.ahead_mono(ix), rec.ahead_mic(ix), rec.ahead_sorb.slice(ix), cap, cell, sp,
            retard, ierr);
    if (ierr == 1) return 0;
    rec.surf(ix) = found;
    rec.f(ix) = f;
    return found;
}

PartedCellCase parted_cell_case(ReactCell& rc, const ContSorption& cs, int ict, double total, double m_entering,
                                double entering, SonicMemo* sonic) {
    PartedCellCase fc;
    SurfactantFrontCase& k = fc.k;
    k = cell_case(rc, ict, rc.split.surf, total, std::fmax(m_entering, 0.0));
    k.sonic = sonic;
    // The share behind is where the tracked front stands in the cell, and each water is
    // the one group B holds there: the water behind at what the partitions behind the
    // front hold.  Taken from the surfactant's total over the entering water's, as for a
    // front that parts no cell, the share lagged the front by a step where the inflow's
    // surfactant rose, and put up to a fifth more of the contaminant behind the front
    // than group B had kept there.
    k.share = rc.split.f;
    // The entering water's factor is its own, with its own surfactant, as the outflow
    // rule takes it (OutflowCase::entering).  Taken in the water behind at its mobile
    // concentration instead, a Freundlich pulse's front let 1.038 times a fine grid's
    // mass out of the last of 20 cells during its passage (with its own: 1.030).  Only
    // its product with m_behind counts, so clean entering water needs none.
    if (k.m_behind > 0.0) k.entering = entering;
    if (!(k.entering >= 1.0 && k.entering < INFINITY)) return fc;
    fc.usable = true;
    const FrontWater behind{rc, cs, rc.split.behind}, ahead{rc, cs, rc.split.ahead};
    fc.flux = std::fmax(k.m_behind * (1.0 - k.entering / k.r_front), 0.0);
    fc.rides = front_detail::layer_rides(k, ahead, behind, fc.flux, fc.t_met, fc.m_met);
    if (!fc.rides && !(fc.flux > 0.0)) fc.waters = front_detail::parted_waters(k, ahead, behind);
    return fc;
}

// The water behind the front holds what the step's case puts there: where the entering
// water overtakes the front, the entering water's state up to the cell's total (it
// carries its flux across the front: surfactant_front_rule); where the contaminant rides
// with the front as a layer, the rest of the cell but the water met ahead, the layer
// with it; otherwise the water just behind the front of the two waters
// (front_detail::parted_waters: where the front sweeps up slower water ahead, the water
// that takes back what it sweeps up; clean entering water included).  The contaminant's
// own parcels cannot tell the two waters apart: across the front they are scaled to the
// crossing factor and evened, not placed where the waters lie.
double behind_share(ReactCell& rc, ContStep& s, double total, double& t_jump) {
    t_jump = 0.0;
    if (!s.front) s.front = parted_cell_case(rc, *s.cs, s.ict, total, s.m_entering, s.entering, &s.sonic);
    const PartedCellCase& fc = *s.front;
    if (!fc.usable) return 0.0;
    const SurfactantFrontCase& k = fc.k;
    const double f = k.share;
    const double entering_total = std::clamp(f * k.entering * k.epor * k.m_behind, 0.0, total);
    if (fc.rides) return std::clamp(total - (1.0 - f) * fc.t_met, entering_total, total);
    if (fc.flux > 0.0) {
        const FrontWater ahead{rc, *s.cs, rc.split.ahead};
        const double c_jump = jump_ahead(k, ahead);
        double p_jump = 0.0;
        const double r_jump = c_jump > 0.0 ? ahead.probe(c_jump, p_jump) : 0.0;
        if (r_jump >= 1.0 && r_jump < INFINITY && p_jump < INFINITY) t_jump = r_jump * k.epor * p_jump;
        return entering_total;
    }
    // The case was built from this same total: a later group B of the step keeps the
    // split it made (a given total) or splits the cell's unchanged total again.
    return std::clamp(f * fc.waters.behind.total, 0.0, total);
}

// A surfactant front entering water without that surfactant.  Where the front parts the
// cell, the step's case (parted_front); otherwise the share f of the cell behind the
// front is the surfactant's total over that of the entering water in the cell's soil,
// the water behind is the entering water (its factor oc.entering, its mobile
// concentration w.mobile) and the water ahead the cell's without the surfactant.
void surfactant_front(ReactCell& rc, const ContStep& s, const EnteringWater& w, OutflowCase& oc, int& ierr) {
    ierr = 0;
    const int isurf = front_surfactant(rc, w);
    if (isurf == 0) return;
    const int ix = rc.ix;
    const int ict = s.ict;
    if (!(rc.st.conc.s_tot(isurf, ix) > 0.0) || cell_holds(rc.ls.rel, rc.st.parc, isurf, ix)) return;
    if (isurf == rc.split.surf) {
        parted_front(rc, s, w, oc);
        return;
    }
    SurfactantFrontCase k = cell_case(rc, ict, isurf, rc.st.conc.c_tot(ict, ix), w.mobile);
    k.entering = oc.entering;
    k.own = oc.own;
    // A tracked surfactant's front is a jump from its water behind to the clean water
    // ahead: no water of the front holds admicelles without micelles.  A smeared front
    // has such a foot, where a contaminant bound at full strength is slower than it.
    FrontFacts facts;
    facts.sharp = rc.ls.ret.tracked.size() > 0 && rc.ls.ret.tracked(isurf) == 1;
    facts.overtakes = k.m_behind * (1.0 - k.entering / k.r_front) > 0.0;
    if (front_rule(facts) == FrontRule::none) return;
    // Under the grain model (the cell one water, never parted: front_cell) no case of
    // the front holds: each judges a water in equilibrium with all its sites, which the
    // grains lag.  A contaminant gathering on the front (faster behind it, slower ahead
    // once the grains hold their share) crossed ahead of it at the water's own factor,
    // and its cumulated outflow stayed off a fine grid by 0.039/0.031/0.030 c0 time units
    // (outside one cell passage and one step of it) on 20/40/80 cells, the peak above
    // the fine grid's on 80.  The plain update of the cell converges (0.0008/0.0002/0).
    if (rc.st.soil.diff_mode != 0 && rc.st.soil.diff_cal == 2) return;
    const double mono_in = w.s_mono(isurf), mic_in = w.sf.s_mic(isurf);
    const IsothermState& iso = rc.st.iso;
    const double r_in = s_ret_02(rc.protocol(), mono_in, mic_in,
                                 SurfSorption{iso.isorp_s.slice(isurf), iso.psorp_s.slice(isurf)}, rc.d, rc.cell, ierr);
    if (ierr == 1) return;
    const double s_in = r_in * k.epor * (mono_in + mic_in);
    k.share = s_in > 0.0 ? std::clamp(rc.st.conc.s_tot(isurf, ix) / s_in, 0.0, 1.0) : 0.0;
    const FrontWater ahead{rc, *s.cs, front_phases(rc, w, isurf, 0.0, rc.work.front_sorb, rc.work.front_mic)};
    const FrontWater behind{rc, *s.cs, w.sf};
    const double flux = facts.overtakes ? k.m_behind * (1.0 - k.entering / k.r_front) : 0.0;
    SonicMemo sonic;
    k.sonic = &sonic;
    double t_met = 0.0, m_met = 0.0;
    facts.rides = facts.sharp && front_detail::layer_rides(k, ahead, behind, flux, t_met, m_met);
    switch (front_rule(facts)) {
    case FrontRule::none: return;
    case FrontRule::layer: take_outcome(rc, ict, front_detail::layer_passing(k, t_met, m_met), oc); return;
    case FrontRule::water_ahead: {
        take_water_ahead(rc, ict, k, water_ahead_rule(k, ahead, behind), oc);
        return;
    }
    case FrontRule::front: {
        const SurfactantFrontOutcome o =
            facts.sharp ? surfactant_front_rule(k, ahead, ahead)
                        : surfactant_front_rule(k,
                                                FrontWater{rc, *s.cs,
                                                           front_phases(rc, w, isurf, kFootShare, rc.work.foot_sorb,
                                                                        rc.work.foot_mic)},
                                                ahead);
        if (o.front != Front::none) take_outcome(rc, ict, o, oc);
        return;
    }
    }
}

// After the front has left the cell: the water it left behind stands at the face for as
// long as it lasts (longer where the cell above passes its own on while the cell holds
// nothing else), then the cell's mean.
bool wake_face(ReactCell& rc, const ContStep& s, double& retard) {
    auto& wake = rc.crossings(s.ict, rc.ix).wake;
    if (!wake || wake->crossing || wake->step == rc.it) return false;
    if (wake->done) {
        wake_decide(*wake, rc.it, 0.0);
        return false;
    }
    const int next = std::min(rc.it + 1, static_cast<int>(rc.st.tim.step.extent(1)));
    const double dt = rc.st.tim.step(next);
    const double in_share = above_wake_share(rc, s.ict, true);
    if (wake->whole) wake->left += in_share * dt;
    wake->whole = wake->whole && in_share >= 1.0;
    const double share = std::clamp(wake->left / dt, 0.0, 1.0);
    wake->left -= share * dt;
    const double m_mean = c_mobile(rc.units, rc.d, *s.cs, rc.ls.ph.c_diss(s.ict, rc.ix), rc.sf);
    const double passed = share * wake->mobile + (1.0 - share) * m_mean;
    const double total = rc.st.conc.c_tot(s.ict, rc.ix);
    wake_decide(*wake, rc.it, share);
    wake->done = !(wake->left > 0.0);
    if (!(passed > 0.0) || !(total > 0.0)) return false;
    retard = std::max(total / (rc.cell.epor * passed), 1.0);
    return true;
}

}  // namespace torva::reaction_detail
