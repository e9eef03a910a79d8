// Equilibrium stages: group A for every surfactant, group B for one contaminant, and
// the choice of what follows group B.
#include <algorithm>

#include "reaction/react_detail.hpp"

namespace torva::reaction_detail {

namespace {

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

}  // namespace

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
    group_b(rc.protocol(), rc.d, rc.tol, rc.st.conc.c_tot(ict, ix), s.c_tot_work, ph.c_diss(ict, ix),
            rc.c_mono.slice(ict), rc.c_mic.slice(ict), rc.c_sorb.slice(ict), rc.sf, rc.cell, *s.cs,
            rc.work.iloc_necess(ict), s.given, ierr);
    if (ierr == 1) {
        cell_step_line(rc);
        if (s.lsub) {
            static const Format f(R"((" ... sub_loop no. ",i3))");
            rc.units.write(rc.iout, f, {s.isub});
        }
    }
}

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
    if (rc.st.soil.diff_cal == 2 && diff_mode != 0) return Path::grain_model;
    return Path::series;
}

}  // namespace torva::reaction_detail
