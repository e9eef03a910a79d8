// Inflow masses and the initial retardation of every component in every cell.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "chemistry/reaclib.hpp"
#include "input/outctl.hpp"
#include "input/utility.hpp"
#include "preparation/sections.hpp"
#include "transport/inherit.hpp"
#include "transport/outflow.hpp"

namespace torva {

namespace {

// The factor of an empty first cell that the first inflow fills: the outflow rule on a
// clean cell (own: the factor of the inflow's diluted equilibrium).  Nothing is evened
// out before the first step.
double inflow_front_factor(double own, double entering, double c_own, double c_in) {
    OutflowCase oc;
    oc.c_own = c_own;
    oc.c_in = c_in;
    oc.own = own;
    oc.entering = entering;
    oc.entering_here = entering;
    return outflow_factor(outflow_rule(oc), oc);
}

void inflow_masses(PrepareArgs& a) {
    ConcentrationState& conc = a.st.conc;
    const double q = a.st.col.flow_rate;
    for (int it = 1; it <= a.rs.dim.nit; ++it)
        for (int i = 1; i <= a.counts.ncomp; ++i) conc.m0(i, it) = conc.c_inp(i, it) * q * a.st.tim.step(it);
}

// What every equilibrium and retardation call of one cell takes.
struct CellCall {
    ChemProtocol pc;
    ChemDims d;
    Tolerances tol;
    CellSoil soil;
    bool trace;  // preparation protocol on
};

CellCall cell_call(PrepareArgs& a, int ix) {
    const RunSetup& rs = a.rs;
    return CellCall{ChemProtocol{a.units, rs.un.iout, rs.sw.pr_mode, 0},
                    ChemDims{rs.dim.nj, rs.dim.ns, rs.dim.fs, rs.par.mxp},
                    Tolerances{rs.par.tol_abs, rs.par.xacc, rs.par.maxit},
                    CellSoil{a.ls.cells.f_lith.slice(ix), a.ls.cells.b_dens(ix), a.st.col.por(ix), a.st.col.epor(ix)},
                    oc_chk(rs.sw.pr_mode, 2)};
}

void write_if(const CellCall& cc, const Format& f, std::initializer_list<FmtArg> items = {}) {
    if (cc.trace) cc.pc.units.write(cc.pc.iout, f, items);
}

void inflow_factor_lines(const CellCall& cc, double r) {
    static const Format l1(R"((/," retardation factor according inflow"))");
    static const Format l2(R"((" concentration in first cell:"))");
    static const Format l3(R"(("    R = ",e12.5))");
    write_if(cc, l1);
    write_if(cc, l2);
    write_if(cc, l3, {r});
}

void zero_lines(const CellCall& cc) {
    static const Format f(R"((" ... set all concentrations in equilibrium"," to zero."))");
    write_if(cc, f);
}

SurfSorption surf_sorption(const IsothermState& iso, int s) {
    return SurfSorption{iso.isorp_s.slice(s), iso.psorp_s.slice(s)};
}

ContSorption cont_sorption(const IsothermState& iso, const SoilState& soil, int ict) {
    return ContSorption{iso.isorp_ct.slice(ict), iso.imono_ct.slice(ict), iso.imic_ct.slice(ict),
                        iso.psorp_ct.slice(ict), iso.pmono_ct.slice(ict), iso.pmic_ct.slice(ict),
                        soil.f_eq.slice(ict)};
}

// Equilibrium of surfactant s in cell ix (or of the first inflow in an empty cell 1)
// and its retardation factor.
void surfactant_in_cell(PrepareArgs& a, const CellCall& cc, int s, int ix, int& ierr) {
    static const Format head(R"((/,"   --> surfactant no. ",i1))");
    static const Format equil(R"((" concentrations equilibrated ..."))");
    static const Format coeff(R"((" retard. coeff.= ",e12.5))");
    LayerPhases& ph = a.ls.ph;
    double& retard = a.ls.ret.retard(s, ix);
    const SurfSorption sp = surf_sorption(a.st.iso, s);
    const double cmc = a.st.comp.cmc(s);
    const View<const double, 1> max_s_sorb = a.st.work.max_s_sorb.slice(s);
    auto equilibrate = [&](double total) {
        group_a(cc.pc, cc.d, cc.tol, total, cmc, ph.s_mono(s, ix), ph.s_mic(s, ix), ph.s_sorb.slice(ix).slice(s),
                max_s_sorb, cc.soil, sp, retard, ierr);
        if (ierr == 1) return;
        retard = s_ret_02(cc.pc, ph.s_mono(s, ix), ph.s_mic(s, ix), sp, cc.d, cc.soil, ierr);
    };

    write_if(cc, head, {s});
    const double s_tot = a.st.conc.s_tot(s, ix);
    if (comp_dbl(s_tot, 0.0, cc.tol.tol_abs) == 0) {
        equilibrate(s_tot);
        if (ierr == 1) return;
        write_if(cc, equil);
        write_if(cc, coeff, {retard});
    } else {
        retard = 1.0;
        if (ix == 1) {
            const double c_in = a.st.conc.c_inp(s, 1);
            if (c_in > 0.0) {
                equilibrate(a.st.col.por(1) * c_in);
                if (ierr == 1) return;
                // As for a contaminant below: the factor of the inflow itself (monomers
                // up to the cmc, micelles beyond) where the outflow rule takes it.
                const double mono = std::min(c_in, cmc);
                const double entering = s_ret_02(cc.pc, mono, c_in - mono, sp, cc.d, cc.soil, ierr);
                if (ierr == 1) return;
                retard = inflow_front_factor(retard, entering, ph.s_mono(s, ix) + ph.s_mic(s, ix), c_in);
            }
            inflow_factor_lines(cc, retard);
        }
        // Only the factor of the inflow stays; the cell itself holds nothing.
        ph.s_mono(s, ix) = 0.0;
        ph.s_mic(s, ix) = 0.0;
        for (int j = 1; j <= cc.d.nj; ++j) ph.s_sorb(j, s, ix) = 0.0;
        zero_lines(cc);
    }
    a.ls.ret.passt(ix, s) = a.ls.cells.maxt(ix) * retard;
}

void clear_contaminant_phases(LayerPhases& ph, int nj, int nsurf, int ict, int ix) {
    ph.c_diss(ict, ix) = 0.0;
    for (int s = 1; s <= nsurf; ++s) {
        ph.c_mic(s, ict, ix) = 0.0;
        for (int l = 1; l <= nj; ++l) ph.c_mono(l, s, ict, ix) = 0.0;
    }
    for (int l = 1; l <= nj; ++l) ph.c_sorb(l, ict, ix) = 0.0;
}

// Whether a first cell that holds the contaminant already counts as evened out before
// the first step.  The first inflow enters it at the cell's own factor, as the water of
// the cell above enters a cell the outflow rule evens out; where the rule would even the
// cell out against the inflow, the pieces of the first step were scaled to that factor
// just so.  Under the large factor of a trace, the inflow's piece becomes a sliver so
// much denser than the trace that the cell would look clean after the step, and would
// move the sliver on at the inflow's factor: far above the inflow.  c_in is the
// inflow's mobile concentration, `entering` its factor (first_inflow_factor).
int evened_before_inflow(double c_own, double c_in, double entering, double own) {
    if (!(c_in > c_own)) return 0;  // the flag decides only where richer water enters
    OutflowCase oc;
    oc.c_own = c_own;
    oc.c_in = c_in;
    oc.own = own;
    oc.entering = entering;
    oc.entering_here = oc.entering;
    oc.holds = true;  // the initial state fills every partition of the cell alike
    oc.empty = !(c_own > 0.0);
    return outflow_rule(oc) == Outflow::even ? 1 : 0;
}

// The factor of an empty first cell for contaminant ict, entering at c_in, where the
// inflow brings a surfactant whose front the contaminant is no faster than: its first
// piece enters behind that front, in the surfactant's water, and takes the chord of
// the inflow there (`retard` otherwise stays).  At the factor of the inflow in the
// clean cell (its micelles missing: 2.25 where the chord is 2.0625) the first piece
// was denser than the water behind it and rode the contaminant's front to the outlet,
// up to 4.7 % above the inflow.  The inflow's surfactant phases (monomers up to the
// cmc, micelles beyond, sorbed in equilibrium with the monomers) are set in the cell
// for this and cleared again, as the surfactants' own step left them.
void behind_inflow_front(PrepareArgs& a, const CellCall& cc, const ContSorption& cs, double c_in, double& retard,
                         int& ierr) {
    ierr = 0;
    const int nsurf = cc.d.fs * cc.d.ns;
    LayerPhases& ph = a.ls.ph;
    const auto entering = [&](int s) {
        return comp_dbl(a.st.conc.s_tot(s, 1), 0.0, cc.tol.tol_abs) != 0 && a.st.conc.c_inp(s, 1) > 0.0;
    };
    double r_front = 0.0;
    for (int s = 1; s <= nsurf; ++s)
        if (entering(s)) r_front = std::max(r_front, a.ls.ret.retard(s, 1));
    if (!(r_front > 0.0)) return;
    for (int s = 1; s <= nsurf && ierr == 0; ++s) {
        if (!entering(s)) continue;
        const double mono = std::min(a.st.conc.c_inp(s, 1), a.st.comp.cmc(s));
        ph.s_mono(s, 1) = mono;
        ph.s_mic(s, 1) = a.st.conc.c_inp(s, 1) - mono;
        for (int j = 1; j <= cc.d.nj; ++j)
            ph.s_sorb(j, s, 1) =
                iso_val(a.units, a.st.iso.isorp_s(j, s), a.st.iso.psorp_s.slice(s).slice(j), mono, mono, cc.d.mxp, ierr);
    }
    if (ierr == 0) {
        const SurfPhases sf{ph.s_sorb.slice(1), ph.s_mic.slice(1)};
        const double c_d = bisect_rising(0.0, below_pole(c_in, mobile_pole(cs, sf, cc.d)),
                                         [&](double x) { return c_mobile(a.units, cc.d, cs, x, sf) < c_in; });
        // Its failure blocks only: the contaminant's own lines follow.
        const double r = c_ret_02(ChemProtocol{a.units, a.rs.un.iout, PrMode{}, 0}, cc.d, cs, c_d, sf, cc.soil, ierr);
        if (ierr == 0 && r >= r_front) retard = r;
    }
    for (int s = 1; s <= nsurf; ++s) {
        if (!entering(s)) continue;
        ph.s_mono(s, 1) = 0.0;
        ph.s_mic(s, 1) = 0.0;
        for (int j = 1; j <= cc.d.nj; ++j) ph.s_sorb(j, s, 1) = 0.0;
    }
}

// The dissolved concentration at which the cell's starting factor is judged.  A
// sorbed-only start leaves the water clean, where the factor is 1 (no water to judge):
// the first step would then move the whole sorbed content with the water.  What leaves
// the cell is its mobile share in equilibrium, so the factor is the one at the
// dissolved concentration the cell's total takes in equilibrium.
double start_judged(const CellCall& cc, const ContSorption& cs, const SurfPhases& sf, double c_diss, double c_tot,
                    int& ierr) {
    ierr = 0;
    if (c_diss > 0.0 || !(c_tot > 0.0) || !std::isfinite(c_tot / cc.soil.por)) return c_diss;
    const double upper = below_pole(static_cast<double>(1.1f) * c_tot / cc.soil.por, cont_pole(cs, sf, cc.d, cc.soil));
    const double c = c_root(0.0, upper, cc.tol, c_tot, cs, sf, cc.d, cc.soil, ChemProtocol{cc.pc.units, cc.pc.iout, PrMode{}, 0},
                            ierr);
    return c;
}

// The surfactant phases of the first step's inflow, as the reactive step forms them:
// monomers up to the cmc, micelles beyond, the sorbed layer in equilibrium with the
// monomers.
struct InflowPhases {
    Real2 sorb;  // (nj, ns)
    Real1 mic;   // (ns)
    SurfPhases phases() const { return SurfPhases{sorb.view(), mic.view()}; }
};

InflowPhases first_inflow_phases(PrepareArgs& a) {
    const Dimensions& dim = a.rs.dim;
    const int nsurf = dim.fs * dim.ns;
    const IsothermState& iso = a.st.iso;
    InflowPhases w;
    w.sorb.allocate(dim.nj, std::max(nsurf, 1));
    w.mic.allocate(std::max(nsurf, 1));
    w.sorb.fill(0.0);
    w.mic.fill(0.0);
    for (int s = 1; s <= nsurf; ++s) {
        const double c = a.st.conc.c_inp(s, 1);
        const double mono = std::min(c, a.st.comp.cmc(s));
        w.mic(s) = c - mono;
        for (int j = 1; j <= dim.nj; ++j)
            w.sorb(j, s) = iso_val(a.units, iso.isorp_s(j, s), iso.psorp_s.slice(s).slice(j), mono, mono, a.rs.par.mxp);
    }
    return w;
}

// The factor of component c's first inflow in cell 1's soil, in the inflow's own water
// (OutflowCase::entering): at its dissolved part, since the inflow is the mobile
// concentration and the inflow's micelles hold the rest.  Read as dissolved, an inflow
// of 0.02 kg/m3 with SDS micelles lay beyond a BET K3 of 0.015 that its dissolved 2.5e-4
// kg/m3 stays far below, and its factor was -6.4.
double first_inflow_factor(PrepareArgs& a, const CellCall& cc, const ContSorption& cs, int c, int& ierr) {
    const ConcentrationState& conc = a.st.conc;
    const InflowPhases w = first_inflow_phases(a);
    const double c_d = c_dissolved_in(a.units, cc.d, cs, conc.c_inp(c, 1), conc.c_inp.view().slice(1), a.st.comp.cmc.view());
    return c_ret_02(cc.pc, cc.d, cs, c_d, w.phases(), cc.soil, ierr);
}

// Retardation of contaminant ict in cell ix: from the cell's initial equilibrium, or
// in an empty cell 1 from the equilibrium of the first inflow.
void contaminant_in_cell(PrepareArgs& a, const CellCall& cc, int ict, int ix, int& ierr) {
    static const Format head(R"((/,"   --> contaminant no. ",i1))");
    static const Format initial(R"((" Retardation factor according to initial"," concentrations:"))");
    static const Format coeff(R"((" R       = ",e12.5))");
    const int nsurf = cc.d.fs * cc.d.ns;
    const int c = nsurf + ict;
    LayerPhases& ph = a.ls.ph;
    double& retard = a.ls.ret.retard(c, ix);
    const ContSorption cs = cont_sorption(a.st.iso, a.st.soil, ict);
    const SurfPhases sf{ph.s_sorb.slice(ix), ph.s_mic.slice(ix)};

    write_if(cc, head, {ict});
    if (comp_dbl(a.st.conc.c_tot(ict, ix), 0.0, cc.tol.tol_abs) == 0) {
        const double c_judged = start_judged(cc, cs, sf, ph.c_diss(ict, ix), a.st.conc.c_tot(ict, ix), ierr);
        if (ierr == 1) return;
        retard = c_ret_02(cc.pc, cc.d, cs, c_judged, sf, cc.soil, ierr);
        if (ierr == 1) return;
        if (ix == 1) {
            const double c_in = a.st.conc.c_inp(c, 1);
            if (c_in > ph.c_diss(ict, 1)) {
                const double entering = first_inflow_factor(a, cc, cs, c, ierr);
                if (ierr == 1) return;
                a.ls.ret.even(c, 1) = evened_before_inflow(ph.c_diss(ict, 1), c_in, entering, retard);
            } else {
                a.ls.ret.even(c, 1) = 0;
            }
        }
        write_if(cc, initial);
        write_if(cc, coeff, {retard});
    } else {
        retard = 1.0;
        if (ix == 1) {
            const double c_in = a.st.conc.c_inp(c, 1);
            if (c_in > 0.0) {
                double work = 0.0;
                group_b(cc.pc, cc.d, cc.tol, a.st.col.por(1) * c_in, work, ph.c_diss(ict, 1),
                        ph.c_mono.slice(1).slice(ict), ph.c_mic.slice(1).slice(ict), ph.c_sorb.slice(1).slice(ict), sf,
                        cc.soil, cs, a.ls.ret.igen_nec(ict, 1), false, ierr);
                if (ierr == 1) return;
                retard = c_ret_02(cc.pc, cc.d, cs, ph.c_diss(ict, 1), sf, cc.soil, ierr);
                if (ierr == 1) return;
                // The inflow fills the clean cell from its start as a front: where it is
                // retarded materially less at its own concentration than at the diluted
                // equilibrium (a concave isotherm), its first piece takes that factor and
                // so the height of the water behind the front, not a denser one.
                // Ahead of a surfactant front the inflow's contaminant enters the clean
                // cell's water without its micelles, its mobile concentration dissolved
                // there: a flux's concentration, which beyond the pole of a BET isotherm
                // (no water there holds it) is judged just below the pole.
                const double c_judged = below_pole(c_in, cont_pole(cs, sf, cc.d, cc.soil));
                const double entering = c_ret_02(cc.pc, cc.d, cs, c_judged, sf, cc.soil, ierr);
                if (ierr == 1) return;
                retard = inflow_front_factor(retard, entering, ph.c_diss(ict, 1), c_in);
                if (nsurf > 0 && a.rs.sw.sim_mode != 2) {
                    behind_inflow_front(a, cc, cs, c_in, retard, ierr);
                    if (ierr == 1) return;
                }
            }
            inflow_factor_lines(cc, retard);
        }
        clear_contaminant_phases(ph, cc.d.nj, nsurf, ict, ix);
        zero_lines(cc);
    }
    a.ls.ret.passt(ix, c) = a.ls.cells.maxt(ix) * retard;
}

}  // namespace

void prep_tracer(PrepareArgs& a) {
    inflow_masses(a);
    LayerRetardation& ret = a.ls.ret;
    for (int c = 1; c <= a.counts.ncomp; ++c)
        for (int ix = 1; ix <= a.ls.nix; ++ix) {
            ret.retard(c, ix) = 1.0;
            ret.vret(ix, c) = a.ls.cells.va(ix);
            ret.passt(ix, c) = a.ls.cells.maxt(ix);
        }
}

void prep_inflow(PrepareArgs& a) {
    const RunSetup& rs = a.rs;
    const IsothermState& iso = a.st.iso;
    int ierr = 0;  // iso_val fails only by ending the run
    for (int s = 1; s <= rs.dim.fs * rs.dim.ns; ++s) {
        const double cmc = a.st.comp.cmc(s);
        // The partner of a partner-proportional isotherm is the concentration itself, as
        // in the cell equilibrium, so that the capacity is the sorbed amount at the cmc.
        for (int j = 1; j <= rs.dim.nj; ++j)
            a.st.work.max_s_sorb(j, s) =
                iso_val(a.units, iso.isorp_s(j, s), iso.psorp_s.slice(s).slice(j), cmc, cmc, rs.par.mxp, ierr);
    }
    inflow_masses(a);
}

void prep_cell_retardation(PrepareArgs& a, int& ierr) {
    ierr = 0;
    static const Format head(R"((/," initial concentrations",/,50("-"),/))");
    static const Format cell_no(R"((/," cell no. ",i5))");
    const Dimensions& dim = a.rs.dim;
    const int nsurf = dim.fs * dim.ns;
    const int ncont = dim.fc * dim.nc;
    const bool trace = oc_chk(a.rs.sw.pr_mode, 2);
    if (trace) a.units.write(a.rs.un.iout, head);
    for (int ix = 1; ix <= a.ls.nix; ++ix) {
        const CellCall cc = cell_call(a, ix);
        write_if(cc, cell_no, {ix});
        for (int ict = 1; ict <= ncont; ++ict) {
            bool partial = dim.fs == 1;
            for (int j = 1; j <= dim.nj && !partial; ++j) partial = a.st.soil.f_eq(j, ict) > 0.0;
            a.ls.ret.igen_nec(ict, ix) = partial ? 1 : 0;
        }
        for (int s = 1; s <= nsurf; ++s) {
            surfactant_in_cell(a, cc, s, ix, ierr);
            if (ierr == 1) return;
        }
        for (int ict = 1; ict <= ncont; ++ict) {
            contaminant_in_cell(a, cc, ict, ix, ierr);
            if (ierr == 1) return;
        }
        for (int c = 1; c <= a.counts.ncomp; ++c) a.ls.ret.vret(ix, c) = a.ls.cells.va(ix) / a.ls.ret.retard(c, ix);
    }
}

void prep_inheritance(PrepareArgs& a) {
    const double tol_abs = a.rs.par.tol_abs;
    const RunSetup& rs = a.rs;
    const InheritChemistry chem{a.units,  rs.un.iout, rs.sw.pr_mode, 0,      ChemDims{rs.dim.nj, rs.dim.ns, rs.dim.fs, rs.par.mxp},
                                a.st.iso, a.st.soil,  a.ls.ph,       a.st.col};
    inherit_retardation(a.st.conc.s_tot, a.st.conc.c_tot, rs.dim.fs * rs.dim.ns, a.counts.ncomp, a.ls.nix, a.ls.cells,
                        a.ls.ret, AbsentThresholds{tol_abs, tol_abs}, &chem);
}

void prep_series_exponents(PrepareArgs& a) {
    constexpr double pi = std::numbers::pi;
    Real2& expo = a.st.work.expo;
    const Real1& rr = a.st.soil.rr;
    for (int k = 1; k <= a.rs.dim.nk; ++k)
        for (int n = 1; n <= a.rs.par.mxterm; ++n) {
            // n squared in floating point: as an int it overflows from n = 46341 on.
            const double dn = n;
            expo(k, n) = -(dn * dn) * pi * pi / rr(k) / rr(k);
        }
}

}  // namespace torva
