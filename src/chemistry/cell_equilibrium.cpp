// Surfactant (group A) and contaminant (group B) equilibrium of one cell.
#include <cmath>
#include <limits>

#include "chemistry/reaclib.hpp"
#include "input/utility.hpp"

namespace torva {

namespace {

// A trace record of the cell equilibria: once for the preparation (step 0) when its
// class is on, once more for a step of the time loop in the output range.
void trace(const ChemProtocol& pc, const Format& rec) {
    if (pc.it == 0 && oc_chk(pc.pr_mode, 2)) pc.units.write(pc.iout, rec);
    if (oc_chk(pc.pr_mode, 5) && timrang(pc.pr_mode, pc.it)) pc.units.write(pc.iout, rec);
}

[[gnu::cold]] void negative_total_block(const ChemProtocol& pc, double c_tot) {
    static const Format head(R"((/,/," Subroutine GROUP_B:"))");
    static const Format cause(R"((" Bad luck: negative concentration occured."))");
    static const Format value(R"((" c_tot = ",e12.5))");
    static const Format ends(R"((" TORVA will stop now."))");
    pc.units.write(pc.iout, head);
    pc.units.write(pc.iout, cause);
    pc.units.write(pc.iout, value, {c_tot});
    pc.units.write(pc.iout, ends);
}

// Root of the contaminant balance of a trace in [0, hi], from x with balance f and slope
// df: Newton steps while they stay inside the bracket, bisection otherwise, to the
// relative accuracy xacc or the iteration limit (then the last point, inside the
// bracket: a trace's split stays bounded either way).  At 0 the balance is -c_tot, at
// hi (all of it dissolved) the bound amounts, at least 0.
double trace_root(const ChemProtocol& pc, const ChemDims& d, const Tolerances& tol, double c_tot, double x, double f,
                  double df, double hi, const SurfPhases& sf, const CellSoil& cell, const ContSorption& cs) {
    double xl = 0.0;
    double xh = hi;
    for (int j = 1; j <= tol.maxit; ++j) {
        if (f == 0.0) return x;
        if (f < 0.0)
            xl = x;
        else
            xh = x;
        double next = std::isfinite(df) && df > 0.0 ? x - f / df : xl - 1.0;
        if (!(next > xl && next < xh)) next = 0.5 * (xl + xh);
        const double dx = std::fabs(next - x);
        x = next;
        if (dx <= tol.xacc * x || xh - xl <= tol.xacc * xh) return x;
        cont_eq(pc.units, x, c_tot, cs, sf, d, cell, f, df);
        if (!std::isfinite(f)) return x;
    }
    return x;
}

// The phases bound at dissolved concentration c_diss: to the surfactant phases that
// exist in the cell, and the equilibrium share sorbed onto each lithocomponent.
void bound_at(const ChemProtocol& pc, const ChemDims& d, double c_diss, View<double, 2> c_mono, View<double, 1> c_mic,
              View<double, 1> c_sorb, const SurfPhases& sf, const ContSorption& cs) {
    const int nsurf = d.fs * d.ns;
    for (int s = 1; s <= nsurf; ++s) {
        for (int l = 1; l <= d.nj; ++l) {
            const double r = sf.s_sorb(l, s);
            if (r > 0.0) {
                c_mono(l, s) = iso_val(pc.units, cs.imono_ct(s), cs.pmono_ct.slice(s), c_diss, r, d.mxp);
            } else {
                c_mono(l, s) = 0.0;
            }
        }
        const double r = sf.s_mic(s);
        if (r > 0.0) {
            c_mic(s) = iso_val(pc.units, cs.imic_ct(s), cs.pmic_ct.slice(s), c_diss, r, d.mxp);
        } else {
            c_mic(s) = 0.0;
        }
    }
    for (int l = 1; l <= d.nj; ++l) {
        c_sorb(l) = cs.f_eq(l) * iso_val(pc.units, cs.isorp_ct(l), cs.psorp_ct.slice(l), c_diss, c_diss, d.mxp);
    }
}

// Share of the total by which the balance may miss at the secant split for that split
// to count as the equilibrium: round-off of isotherms linear in the concentration.
constexpr double kTraceBalanceShare = 1.0e-12;

// A contaminant total within tol_abs of 0 gets no root search of the protocol, but its
// amount stays in the cell, split over the phases in equilibrium.  The first guess is the
// split by the isotherms' secants over [0, total/por], the largest dissolved
// concentration it can have (kept below an isotherm's pole): the equilibrium for isotherms linear in the concentration,
// kept as it is there.  A curved isotherm's secant there is not its secant at the
// equilibrium (a concave one sorbs relatively more at lower concentrations, and the
// secant split would leave far more dissolved than the water that brought the trace
// held), so the balance is then solved in [0, total/por], quietly: a trace is no root
// evaluation for the protocol.  A split without a finite positive capacity (an isotherm
// without a finite secant there) leaves the amount dissolved.
double contaminant_trace(const ChemProtocol& pc, const ChemDims& d, const Tolerances& tol, double c_tot,
                         View<double, 2> c_mono, View<double, 1> c_mic, View<double, 1> c_sorb, const SurfPhases& sf,
                         const CellSoil& cell, const ContSorption& cs) {
    const int nsurf = d.fs * d.ns;
    const double ref = below_pole(c_tot / cell.por, cont_pole(cs, sf, d, cell));
    double on_solid = 0.0;
    double in_water = 1.0;
    for (int l = 1; l <= d.nj; ++l) {
        c_sorb(l) = cs.f_eq(l) * iso_val(pc.units, cs.isorp_ct(l), cs.psorp_ct.slice(l), ref, ref, d.mxp) / ref;
        on_solid += cell.f_lith(l) * c_sorb(l);
    }
    for (int s = 1; s <= nsurf; ++s) {
        for (int l = 1; l <= d.nj; ++l) {
            const double r = sf.s_sorb(l, s);
            c_mono(l, s) = r > 0.0 ? iso_val(pc.units, cs.imono_ct(s), cs.pmono_ct.slice(s), ref, r, d.mxp) / ref : 0.0;
            on_solid += cell.f_lith(l) * c_mono(l, s);
        }
        const double r = sf.s_mic(s);
        c_mic(s) = r > 0.0 ? iso_val(pc.units, cs.imic_ct(s), cs.pmic_ct.slice(s), ref, r, d.mxp) / ref : 0.0;
        in_water += c_mic(s);
    }
    const double capacity = cell.por * in_water + cell.b_dens * on_solid;
    const bool split = std::isfinite(capacity) && capacity > 0.0;
    const double c_diss = split ? c_tot / capacity : ref;
    if (split) {
        double f = 0.0;
        double df = 0.0;
        cont_eq(pc.units, c_diss, c_tot, cs, sf, d, cell, f, df);
        if (std::isfinite(f) && !(std::fabs(f) <= kTraceBalanceShare * c_tot)) {
            double c = trace_root(pc, d, tol, c_tot, c_diss, f, df, ref, sf, cell, cs);
            bound_at(pc, d, c, c_mono, c_mic, c_sorb, sf, cs);
            close_to_total(d, cell, c_tot, c, c_mono, c_mic, c_sorb);
            return c;
        }
    }
    const double f = split ? c_diss : 0.0;
    for (int l = 1; l <= d.nj; ++l) c_sorb(l) = c_sorb(l) * f;
    for (int s = 1; s <= nsurf; ++s) {
        c_mic(s) = c_mic(s) * f;
        for (int l = 1; l <= d.nj; ++l) c_mono(l, s) = c_mono(l, s) * f;
    }
    return c_diss;
}

// The factor that scales phases summing to `sum` to hold `total`; 1 where either is no
// positive number or they differ by round-off only.
double closing_factor(double sum, double total) {
    if (!(sum > 0.0) || !std::isfinite(sum) || !(total > 0.0)) return 1.0;
    if (std::fabs(sum - total) <= 0.125 * kRoundOffShare * total) return 1.0;
    return total / sum;
}

// The monomers and the sorbed layer of a root scaled to hold s_tot, as close_to_total
// does for a contaminant: a root accurate to xacc leaves their sum off the total by as
// much, which the post-step stage would count as a change of the surfactant (no process
// changes it) and stop the run.
void close_surfactant(const ChemDims& d, const CellSoil& cell, double s_tot, double& s_mono, View<double, 1> s_sorb) {
    double solid = 0.0;
    for (int l = 1; l <= d.nj; ++l) solid += cell.f_lith(l) * s_sorb(l);
    const double f = closing_factor(cell.por * s_mono + cell.b_dens * solid, s_tot);
    if (f == 1.0) return;
    s_mono *= f;
    for (int l = 1; l <= d.nj; ++l) s_sorb(l) *= f;
}

}  // namespace

void close_to_total(const ChemDims& d, const CellSoil& cell, double c_tot, double& c_diss, View<double, 2> c_mono,
                    View<double, 1> c_mic, View<double, 1> c_sorb) {
    const int nsurf = d.fs * d.ns;
    double water = c_diss, solid = 0.0;
    for (int s = 1; s <= nsurf; ++s) {
        water += c_mic(s);
        for (int l = 1; l <= d.nj; ++l) solid += cell.f_lith(l) * c_mono(l, s);
    }
    for (int l = 1; l <= d.nj; ++l) solid += cell.f_lith(l) * c_sorb(l);
    const double f = closing_factor(cell.por * water + cell.b_dens * solid, c_tot);
    if (f == 1.0) return;
    c_diss *= f;
    for (int s = 1; s <= nsurf; ++s) {
        c_mic(s) *= f;
        for (int l = 1; l <= d.nj; ++l) c_mono(l, s) *= f;
    }
    for (int l = 1; l <= d.nj; ++l) c_sorb(l) *= f;
}

void group_a(const ChemProtocol& pc, const ChemDims& d, const Tolerances& tol, double s_tot, double cmc, double& s_mono,
             double& s_mic, View<double, 1> s_sorb, View<const double, 1> max_s_sorb, const CellSoil& cell,
             const SurfSorption& sp, double& retard, int& ierr) {
    ierr = 0;
    if (comp_dbl(s_tot, 0.0, tol.tol_abs) == 1) {
        // The cell counts as empty of surfactant: no root search, the retardation as it
        // was, and no sorbed layer or micelle for a contaminant to bind to.  A positive
        // amount still stays in the cell, as monomers.
        s_mic = 0.0;
        s_mono = 0.0;
        for (int l = 1; l <= d.nj; ++l) s_sorb(l) = 0.0;
        if (s_tot > 0.0 && std::isfinite(s_tot / cell.por)) s_mono = s_tot / cell.por;
        static const Format rec(R"((/," group A: s_tot=0 - no root evaluation."))");
        trace(pc, rec);
        return;
    }

    // Concentration the water would hold with every lithocomponent sorbed to capacity.
    double cap = 0.0;
    for (int l = 1; l <= d.nj; ++l) cap += max_s_sorb(l) * cell.f_lith(l);
    const double e = (s_tot - cell.b_dens * cap) / cell.por;

    // An excess that is not a finite number (zero porosity) is left to the root search,
    // whose bracket test refuses it with its block.  An excess above the cmc by no more
    // than the rounding of the total (a plateau at the cmc the transport carried) forms
    // no micelles: a contaminant bound into micelles wherever they exist would be bound
    // by that rounding alone.
    if (std::isfinite(e) && e - cmc > kRoundOffShare * cmc) {
        s_mono = cmc;
        s_mic = e - cmc;
        for (int l = 1; l <= d.nj; ++l) s_sorb(l) = max_s_sorb(l);
    } else {
        const double seed = surf_linear_root(s_tot, sp, d, cell);  // not a number unless linear
        const double upper = below_pole(s_tot / cell.por, surf_pole(sp, d, cell));
        s_mono = s_root_from(seed, 0.0, upper, tol, s_tot, sp, d, cell, pc, ierr);
        if (ierr == 1) return;
        for (int l = 1; l <= d.nj; ++l) {
            s_sorb(l) = iso_val(pc.units, sp.isorp_s(l), sp.psorp_s.slice(l), s_mono, s_mono, d.mxp);
        }
        s_mic = 0.0;
        close_surfactant(d, cell, s_tot, s_mono, s_sorb);
    }
    retard = s_ret_02(pc, s_mono, s_mic, sp, d, cell, ierr);
}

void group_b(const ChemProtocol& pc, const ChemDims& d, const Tolerances& tol, double c_tot, double& c_tot_work,
             double& c_diss, View<double, 2> c_mono, View<double, 1> c_mic, View<double, 1> c_sorb,
             const SurfPhases& sf, const CellSoil& cell, const ContSorption& cs, int inecess, bool given, int& ierr) {
    ierr = 0;
    const int nsurf = d.fs * d.ns;
    if (!given) {
        // The zero test comes first: a total within the tolerance of 0 gets no root
        // search, also when round-off has left it slightly negative.  A positive one
        // keeps its amount and becomes the working total, so that a later correction
        // starts from what the cell holds; only a total at or below 0, which no phase
        // can hold, leaves the phases at 0.
        if (comp_dbl(c_tot, 0.0, tol.tol_abs) == 1) {
            for (int l = 1; l <= d.nj; ++l) c_sorb(l) = 0.0;
            for (int s = 1; s <= nsurf; ++s) {
                c_mic(s) = 0.0;
                for (int l = 1; l <= d.nj; ++l) c_mono(l, s) = 0.0;
            }
            c_diss = 0.0;
            if (c_tot > 0.0 && std::isfinite(c_tot / cell.por)) {
                c_diss = contaminant_trace(pc, d, tol, c_tot, c_mono, c_mic, c_sorb, sf, cell, cs);
                c_tot_work = c_tot;
            }
            static const Format rec(R"((/," group B: c_tot=0 - no root evaluation."))");
            trace(pc, rec);
            return;
        }
        if (c_tot < 0.0) {
            negative_total_block(pc, c_tot);
            ierr = 1;
            return;
        }
        c_tot_work = c_tot;
    }

    // Dissolved concentration.  A working total over a porosity that gives no finite
    // concentration goes to the root search too, whose bracket test reports it.
    const double direct = c_tot_work / cell.por;
    if (inecess == 1 || !std::isfinite(direct)) {
        const double upper = below_pole(static_cast<double>(1.1f) * c_tot_work / cell.por, cont_pole(cs, sf, d, cell));
        const double seed = cont_linear_root(c_tot_work, cs, sf, d, cell);  // not a number unless linear
        c_diss = c_root_from(seed, 0.0, upper, tol, c_tot_work, cs, sf, d, cell, pc, ierr);
        if (ierr == 1) return;
        bound_at(pc, d, c_diss, c_mono, c_mic, c_sorb, sf, cs);
        close_to_total(d, cell, c_tot_work, c_diss, c_mono, c_mic, c_sorb);
        return;
    }
    c_diss = direct;
    static const Format rec(R"((/," group B: inecess=0 - no root evaluation."))");
    trace(pc, rec);
    bound_at(pc, d, c_diss, c_mono, c_mic, c_sorb, sf, cs);
}

}  // namespace torva
