// The grain-scale diffusion model as the diffusion method of the reactive step: the
// contaminant's sorption as grain closures, one call of the model over the step, then
// the phases outside the grains at the new dissolved concentration and the degraded
// amount.
#include <cmath>

#include "chemistry/isotherm.hpp"
#include "grain/entry.hpp"
#include "reaction/cell_mass.hpp"
#include "reaction/react_detail.hpp"

namespace torva::reaction_detail {

namespace {

// Closure type and parameters of every lithocomponent; false after the block.
bool grain_closures(ReactCell& rc, int ict) {
    ReactionWorkspace& w = rc.work;
    const int diff_mode = rc.st.soil.diff_mode;
    const ComponentState& comp = rc.st.comp;
    const IsothermState& iso = rc.st.iso;
    for (int l = 1; l <= rc.rs.dim.nj; ++l) {
        if (diff_mode == 1) {
            // Linear sorption on the organic carbon, Koc in L/kg as its logarithm.
            w.typ(l) = 1;
            w.para1(l) = comp.foc(l) * std::pow(10.0, comp.lkoc(ict) - 3.0);
            w.para2(l) = 1.0;
            continue;
        }
        if (diff_mode >= 3) {
            rc.units.write_lines(rc.iout, {"", "", " diff_mode=3 for diff_cal = 2 not", " implemented yet"});
            return false;
        }
        const int type = iso.isorp_ct(l, ict);
        auto p = [&](int m) { return iso.psorp_ct(m, l, ict); };
        switch (type) {
            case 1: w.typ(l) = 1; w.para1(l) = p(1); w.para2(l) = 1.0; break;
            case 2: w.typ(l) = 1; w.para1(l) = p(1); w.para2(l) = p(2); break;
            // The library's Langmuir p1 p2 c/(p1 c + 1) is the closure's kf nf c/(nf c + 1)
            // with the parameters exchanged.
            case 3: w.typ(l) = 2; w.para1(l) = p(2); w.para2(l) = p(1); break;
            case 4: w.typ(l) = 3; w.para1(l) = p(1); w.para2(l) = p(2); w.para3(l) = p(3); break;
            case 5: w.typ(l) = 4; break;
            default:
                rc.units.write_lines(rc.iout, {"", "", " Range of isotherm type: 1 and 5 "});
                return false;
        }
    }
    return true;
}

// The cell water of cell ix as the grain model sees it for contaminant ict.
OuterWater outer_water(const ReactCell& rc, int ict, double c_diss0) {
    const int ix = rc.ix;
    const IsothermState& iso = rc.st.iso;
    const ConcentrationState& conc = rc.st.conc;
    const LayerPhases& ph = rc.ls.ph;
    OuterWater ow;
    ow.vfl = rc.ls.cells.vfl(ix);
    ow.masse = rc.ls.cells.masse(ix);
    ow.c_diss0 = c_diss0;
    ow.f_lith = rc.ls.cells.f_lith.slice(ix);
    ow.ns = rc.rs.dim.fs * rc.rs.dim.ns;
    ow.imic_ct = iso.imic_ct.slice(ict);
    ow.pmic_ct = iso.pmic_ct.slice(ict);
    ow.s_mic = ph.s_mic.slice(ix);
    ow.imono_ct = iso.imono_ct.slice(ict);
    ow.pmono_ct = iso.pmono_ct.slice(ict);
    ow.s_sorb = ph.s_sorb.slice(ix);
    ow.half_time = conc.half_time(ict, ix);
    ow.bio_type = conc.bio_type(ict, ix);
    ow.bio_exp = conc.bio_exp(ict, ix);
    ow.half_conc = conc.half_conc(ict, ix);
    return ow;
}

// The phases in instantaneous equilibrium with the new dissolved concentration c, as
// group B sets them: the equilibrium share of the sites, micelles and sorbed
// surfactant only where they exist.
void outside_phases(ReactCell& rc, int ict, double c) {
    const int ix = rc.ix;
    const int mxp = rc.rs.par.mxp;
    const IsothermState& iso = rc.st.iso;
    LayerPhases& ph = rc.ls.ph;
    int flag = 0;
    for (int l = 1; l <= rc.rs.dim.nj; ++l) {
        const double q = iso_val(rc.units, iso.isorp_ct(l, ict), iso.psorp_ct.slice(ict).slice(l), c, c, mxp, flag);
        ph.c_sorb(l, ict, ix) = rc.st.soil.f_eq(l, ict) * q;
    }
    // Every phase is written: one left from group B would not belong to c.
    for (int is = 1; is <= rc.rs.dim.fs * rc.rs.dim.ns; ++is) {
        const double smic = ph.s_mic(is, ix);
        ph.c_mic(is, ict, ix) =
            smic > 0.0 ? iso_val(rc.units, iso.imic_ct(is, ict), iso.pmic_ct.slice(ict).slice(is), c, smic, mxp, flag)
                       : 0.0;
        for (int l = 1; l <= rc.rs.dim.nj; ++l) {
            const double ss = ph.s_sorb(l, is, ix);
            ph.c_mono(l, is, ict, ix) =
                ss > 0.0 ? iso_val(rc.units, iso.imono_ct(is, ict), iso.pmono_ct.slice(ict).slice(is), c, ss, mxp, flag)
                         : 0.0;
        }
    }
}

// The cell's class fractions for the grain model, 0 for the classes of grains without
// pores (nip_lith 0): nothing diffuses into them, so their sites inside keep their
// content, and the model, which solves diffusion in the grains' pore water, leaves them
// out.  True when some class is left out.
bool open_classes(ReactCell& rc) {
    const View<const double, 2> f = rc.st.soil.f_grli.slice(rc.ix);
    bool closed = false;
    for (int l = 1; l <= rc.rs.dim.nj; ++l) {
        const bool open = rc.st.comp.nip_lith(l) > 0.0;
        closed = closed || !open;
        for (int k = 1; k <= rc.rs.dim.nk; ++k) rc.work.f_open(k, l) = open ? f(k, l) : 0.0;
    }
    return closed;
}

// The closed classes keep the content they started the step with.
void keep_closed(ReactCell& rc, int ict) {
    const int ix = rc.ix;
    View<double, 2> c_diff = rc.ls.ph.c_diff.slice(ix).slice(ict);
    const View<const double, 2> start = rc.ls.grain.cstart.slice(ix).slice(ict);
    for (int l = 1; l <= rc.rs.dim.nj; ++l) {
        if (rc.st.comp.nip_lith(l) > 0.0) continue;
        for (int k = 1; k <= rc.rs.dim.nk; ++k) c_diff(k, l) = start(k, l);
    }
}

}  // namespace

double outside_total(const ReactCell& rc, int ict) {
    const int ix = rc.ix;
    const LayerPhases& ph = rc.ls.ph;
    const int nsurf = rc.rs.dim.fs * rc.rs.dim.ns;
    double water = ph.c_diss(ict, ix);
    double solid = 0.0;
    for (int is = 1; is <= nsurf; ++is) water += ph.c_mic(is, ict, ix);
    for (int l = 1; l <= rc.rs.dim.nj; ++l) {
        double on = ph.c_sorb(l, ict, ix);
        for (int is = 1; is <= nsurf; ++is) on += ph.c_mono(l, is, ict, ix);
        solid += rc.ls.cells.f_lith(l, ix) * on;
    }
    return rc.st.col.por(ix) * water + rc.ls.cells.b_dens(ix) * solid;
}

void grain_model_path(ReactCell& rc, ContStep& s, int& ierr) {
    const int ict = s.ict;
    const int ix = rc.ix;
    const RunParams& par = rc.rs.par;
    const ComponentState& comp = rc.st.comp;
    const IsothermState& iso = rc.st.iso;
    LayerPhases& ph = rc.ls.ph;
    GrainModelState& gm = rc.ls.grain;
    ReactionWorkspace& w = rc.work;

    int istart = rc.it == 1 ? 0 : 1;
    const double c_diss0 = ph.c_diss(ict, ix);
    if (!grain_closures(rc, ict)) {
        ierr = 1;
        return;
    }
    double dt = rc.st.tim.step(rc.it);

    const bool closed = open_classes(rc);
    const GrainCall call{w.f_open, rc.st.soil.rr, comp.nip_lith, comp.nip_lith, comp.l_dens,
                         comp.const_m, gm.cstart.slice(ix).slice(ict), comp.daq(ict)};
    const GrainSorption sp{w.typ, w.para1, w.para2, w.para3, rc.st.soil.f_eq.slice(ict), par.cref,
                           iso.isorp_ct.slice(ict), iso.psorp_ct.slice(ict), par.mxp};
    OuterWater ow = outer_water(rc, ict, c_diss0);
    // The total is what the cell carries; group B's split of it holds it only to the
    // accuracy of its root.
    const double por = rc.st.col.por(ix);
    if (por > 0.0) ow.held0 = rc.st.conc.c_tot(ict, ix) / por;
    GrainProfile prof{gm.con1.slice(ix).slice(ict), gm.s1.slice(ix).slice(ict), gm.cm.slice(ix).slice(ict),
                      gm.mf.slice(ix).slice(ict), &gm.msorb(ict, ix)};
    w.grain.iout = rc.iout;
    zanto_2(rc.units, par, dt, call, sp, ow, prof, istart, ph.c_diff.slice(ix).slice(ict), ph.c_diss(ict, ix),
            w.grain);
    if (closed) keep_closed(rc, ict);

    // The grains against their content once the model had set them up.
    const double per_bulk = rc.ls.cells.b_dens(ix) / ow.masse;
    const double before = rc.st.conc.c_tot(ict, ix) + per_bulk * w.grain.msorb_start;
    // Water the model left as it came keeps group B's phases, which hold the total.
    if (ph.c_diss(ict, ix) != c_diss0) {
        // One water: a cell a surfactant front crosses is not parted under the grain
        // model (front_cell), so its grains exchange with the water they see.
        outside_phases(rc, ict, ph.c_diss(ict, ix));
    }
    // Degraded: the mass the grain model's degradation removed from the cell water, as
    // it integrated it; the grain model books the rest of the cell's change into the
    // grains, converged or not.
    const ConcentrationState& conc = rc.st.conc;
    if (conc.bio_type(ict, ix) > 0 && conc.half_time(ict, ix) != 0.0) ph.c_red(ict, ix) = w.grain.degraded / ow.vfl;
    if constexpr (kCheckCellMass)
        check_cell_mass(rc, ict, "exchange with the grains and degradation (grain model)", before,
                        cell_mass(rc, ict, per_bulk * gm.msorb(ict, ix)), per_bulk * w.grain.msorb_start);
}

}  // namespace torva::reaction_detail

namespace torva {

void report_grain_iterations(Units& units, const RunSetup& rs, const ReactionWorkspace& work) {
    const GrainWork& g = work.grain;
    if (g.unconverged == 0) return;
    // The grain model's own line once, then how often it would have stood.
    static const Format limit("(/,\" Routine ZANTO: Max. Iterationszahl itmax ueberschritten.\")");
    static const Format count(
        "(\" Grain model:\",i9,\" inner time steps of this layer ended unconverged (itmax =\",i6,\").\")");
    static const Format calls("(\" They fell in\",i9,\" time steps of a cell and contaminant.\")");
    static const Format hint(
        "(\" Their mass is booked in full; their values are those of the last iterate: raise itmax.\")");
    static const Format worst("(\" Mass the cell water lacked for what they took into the grains:\",e12.5)");
    for (const int unit : {rs.un.iout, kConsole}) {
        units.write(unit, limit);
        units.write(unit, count, {g.unconverged, rs.par.itmax});
        units.write(unit, calls, {g.unconverged_calls});
        units.write(unit, hint);
        if (g.worst_imbalance > 0.0) units.write(unit, worst, {g.worst_imbalance});
    }
}

}  // namespace torva
