// Surfactant (group A) and contaminant (group B) equilibrium of one cell.
#include <cmath>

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

}  // namespace

void group_a(const ChemProtocol& pc, const ChemDims& d, const Tolerances& tol, double s_tot, double cmc, double& s_mono,
             double& s_mic, View<double, 1> s_sorb, View<const double, 1> max_s_sorb, const CellSoil& cell,
             const SurfSorption& sp, double& retard, int& ierr) {
    ierr = 0;
    if (comp_dbl(s_tot, 0.0, tol.tol_abs) == 1) {
        s_mic = 0.0;
        s_mono = 0.0;
        for (int l = 1; l <= d.nj; ++l) s_sorb(l) = 0.0;
        static const Format rec(R"((/," group A: s_tot=0 - no root evaluation."))");
        trace(pc, rec);
        return;
    }

    // Concentration the water would hold with every lithocomponent sorbed to capacity.
    double cap = 0.0;
    for (int l = 1; l <= d.nj; ++l) cap += max_s_sorb(l) * cell.f_lith(l);
    const double e = (s_tot - cell.b_dens * cap) / cell.por;

    // An excess that is not a finite number (zero porosity) is left to the root search,
    // whose bracket test refuses it with its block.
    if (std::isfinite(e) && e > cmc) {
        s_mono = cmc;
        s_mic = e - cmc;
        for (int l = 1; l <= d.nj; ++l) s_sorb(l) = max_s_sorb(l);
    } else {
        const double seed = surf_linear_root(s_tot, sp, d, cell);  // not a number unless linear
        s_mono = s_root_from(seed, 0.0, s_tot / cell.por, tol, s_tot, sp, d, cell, pc, ierr);
        if (ierr == 1) return;
        for (int l = 1; l <= d.nj; ++l) {
            s_sorb(l) = iso_val(pc.units, sp.isorp_s(l), sp.psorp_s.slice(l), s_mono, s_mono, d.mxp);
        }
        s_mic = 0.0;
    }
    retard = s_ret_02(pc, s_mono, s_mic, sp, d, cell, ierr);
}

void group_b(const ChemProtocol& pc, const ChemDims& d, const Tolerances& tol, double c_tot, double& c_tot_work,
             double& c_diss, View<double, 2> c_mono, View<double, 1> c_mic, View<double, 1> c_sorb,
             const SurfPhases& sf, const CellSoil& cell, const ContSorption& cs, int inecess, bool given, int& ierr) {
    ierr = 0;
    const int nsurf = d.fs * d.ns;
    if (!given) {
        // The zero test comes first: a total within the tolerance of 0 is no total, also
        // when round-off has left it slightly negative.
        if (comp_dbl(c_tot, 0.0, tol.tol_abs) == 1) {
            for (int l = 1; l <= d.nj; ++l) c_sorb(l) = 0.0;
            for (int s = 1; s <= nsurf; ++s) {
                c_mic(s) = 0.0;
                for (int l = 1; l <= d.nj; ++l) c_mono(l, s) = 0.0;
            }
            c_diss = 0.0;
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
        const double upper = static_cast<double>(1.1f) * c_tot_work / cell.por;
        const double seed = cont_linear_root(c_tot_work, cs, sf, d, cell);  // not a number unless linear
        c_diss = c_root_from(seed, 0.0, upper, tol, c_tot_work, cs, sf, d, cell, pc, ierr);
        if (ierr == 1) return;
    } else {
        c_diss = direct;
        static const Format rec(R"((/," group B: inecess=0 - no root evaluation."))");
        trace(pc, rec);
    }

    // Bound to the surfactant phases that exist in the cell.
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

    // Equilibrium share of the sorption onto each lithocomponent.
    for (int l = 1; l <= d.nj; ++l) {
        c_sorb(l) = cs.f_eq(l) * iso_val(pc.units, cs.isorp_ct(l), cs.psorp_ct.slice(l), c_diss, c_diss, d.mxp);
    }
}

}  // namespace torva
