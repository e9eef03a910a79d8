// Initial contaminant state: the dissolved concentration in equilibrium with the amount
// given per mass of soil, the phases that follow from it, and the total per bulk volume.
#include <cmath>

#include "chemistry/reaclib.hpp"
#include "input/outctl.hpp"
#include "input/utility.hpp"
#include "preparation/prepare.hpp"

namespace torva {

namespace {

// Everything the speciation of contaminant c in cell ix reads.
struct ContCell {
    PrepareArgs& a;
    int c = 0;
    int ix = 0;
    ChemDims d;
    ContSorption cs;
    CellSoil cell;
    LithPores lp;
    ChemProtocol pc;
    Tolerances tol;
};

ContCell cont_cell(PrepareArgs& a, int c, int ix) {
    const IsothermState& iso = a.st.iso;
    ContCell k{a, c, ix, {a.rs.dim.nj, a.rs.dim.ns, a.rs.dim.fs, a.rs.par.mxp}, {}, {}, {},
               {a.units, a.rs.un.iout, a.rs.sw.pr_mode, 0}, {a.rs.par.tol_abs, a.rs.par.xacc, a.rs.par.maxit}};
    k.cs = {iso.isorp_ct.slice(c), iso.imono_ct.slice(c), iso.imic_ct.slice(c), iso.psorp_ct.slice(c),
            iso.pmono_ct.slice(c), iso.pmic_ct.slice(c), a.st.soil.f_eq.slice(c)};
    k.cell = {a.ls.cells.f_lith.slice(ix), a.ls.cells.b_dens(ix), a.st.col.por(ix), a.st.col.epor(ix)};
    k.lp = {a.st.comp.nip_lith, a.st.comp.p_dens};
    return k;
}

// Balance of the given amount at x: with the intra-particle pore water unless diff_mode is 0.
double balance(ContCell& k, double x, double amount) {
    double f = 0.0;
    double df = 0.0;
    if (k.a.st.soil.diff_mode != 0)
        cwin_eq(k.a.units, x, amount, k.cs, k.d, k.cell, k.lp, f, df);
    else
        cwin_eq2(k.a.units, x, amount, k.cs, k.d, k.cell, f, df);
    return f;
}

// Upper end of the root bracket: the amount over the smallest isotherm value at 1 of the
// lithocomponents present in the cell, widened until the balance is no longer negative.
// A lithocomponent that does not sorb, or an isotherm that bends below the line through
// its value at 1, would otherwise leave the root outside the bracket.  The bracket stays
// below the pole of a present lithocomponent's isotherm (a BET saturation
// concentration), beyond which the balance turns negative again.  After the widenings
// the finder judges the bracket and says why it fails.
double upper_bracket(ContCell& k, double amount, int& ierr) {
    constexpr int kWidenings = 200;  // doublings: a factor of 1.6e60 over the first guess
    double qmin = 1.0E30;
    for (int j = 1; j <= k.d.nj; ++j) {
        const double q = iso_val(k.a.units, k.cs.isorp_ct(j), k.cs.psorp_ct.slice(j), 1.0, 1.0, k.d.mxp, ierr);
        if (ierr != 0) return 0.0;
        if (k.cell.f_lith(j) > 0.0 && q < qmin) qmin = q;
    }
    double pole = HUGE_VAL;
    for (int j = 1; j <= k.d.nj; ++j) {
        if (k.cell.f_lith(j) > 0.0) pole = std::fmin(pole, iso_pole(k.cs.isorp_ct(j), k.cs.psorp_ct.slice(j)));
    }
    const double m = std::fabs(amount);
    double x2 = m / qmin;
    if (!(x2 > 0.0) || !std::isfinite(x2)) x2 = m;
    x2 = below_pole(x2, pole);
    for (int n = 0; n < kWidenings && x2 < pole; ++n) {
        const double f = balance(k, x2, m);
        if (!(f < 0.0) || !std::isfinite(2.0 * x2)) break;
        x2 = below_pole(2.0 * x2, pole);
    }
    return x2;
}

void cell_notice(ContCell& k, const char* what) {
    static const Format cell(R"((" cell no.      ",i5,":"))");
    static const Format cont(R"((" contaminant no. ",i2,":"))");
    Units& u = k.a.units;
    const int iout = k.a.rs.un.iout;
    u.write(iout, cell, {k.ix});
    u.write(iout, cont, {k.c});
    u.write_text(iout, what);
}

// Dissolved concentration of the given amount; marked for a start with the sorbed phase only.
double dissolved(ContCell& k, double amount, bool prot, bool& marked, int& ierr) {
    const double x2 = upper_bracket(k, amount, ierr);
    if (ierr != 0) return 0.0;
    marked = amount <= 0.0;
    if (amount == 0.0) {
        if (prot) cell_notice(k, " initial concentration = 0.");
        return 0.0;
    }
    if (amount < 0.0 && prot) {
        cell_notice(k, " negative concentration defined by user:");
        k.a.units.write_text(k.a.rs.un.iout, " -> initial dissolved concentration will be set to zero.");
    }
    const double m = std::fabs(amount);
    if (k.a.st.soil.diff_mode != 0) return c_wini(0.0, x2, k.tol, m, k.cs, k.d, k.cell, k.lp, k.pc, ierr);
    return c_wini2(0.0, x2, k.tol, m, k.cs, k.d, k.cell, k.pc, ierr);
}

// Contents of the grains: pore water plus the sorption that is not instantaneous.  Mode 2
// evaluates the isotherm with the partner the cell equilibrium gives it (the dissolved
// concentration), so that a type-6 isotherm splits the same total in the same way.
void grain_start(ContCell& k, double cd, int& ierr) {
    const int m = std::abs(k.a.st.soil.diff_mode);
    if (m != 1 && m != 2) return;
    const ComponentState& comp = k.a.st.comp;
    const SoilState& soil = k.a.st.soil;
    Real4& c_diff = k.a.ls.ph.c_diff;
    const int c = k.c;
    const int ix = k.ix;
    for (int j = 1; j <= k.d.nj; ++j) {
        const double share = 1.0 - soil.f_eq(j, c);
        double v = 0.0;
        if (m == 1) {
            v = cd * (comp.nip_lith(j) / comp.p_dens(j) + share * comp.foc(j) * std::pow(10.0, comp.lkoc(c) - 3.0));
        } else {
            if (k.cs.isorp_ct(j) != 1 && soil.diff_cal == 1) {
                k.a.units.write_lines(k.a.rs.un.iout, {"", " Diffusion calculation is not possible with non-linear isotherms.",
                                                       "    -> Please set diff_mode equal 1 or  diff_cal equal 2."});
                ierr = 1;
                return;
            }
            int e = 0;
            const double q = iso_val(k.a.units, k.cs.isorp_ct(j), k.cs.psorp_ct.slice(j), cd, cd, k.d.mxp, e);
            v = cd * comp.nip_lith(j) / comp.p_dens(j) + share * q;
        }
        for (int g = 1; g <= k.a.rs.dim.nk; ++g) c_diff(g, j, c, ix) = soil.f_grli(g, j, ix) > 0.0 ? v : 0.0;
    }
}

// Contaminant in the micelles and on the sorbed surfactant; sums per water and per solid.
void surfactant_bound(ContCell& k, double cd, double& mic_sum, double& mono_sum, int& ierr) {
    LayerPhases& ph = k.a.ls.ph;
    const int c = k.c;
    const int ix = k.ix;
    for (int s = 1; s <= k.d.fs * k.d.ns; ++s) {
        const double smic = ph.s_mic(s, ix);
        if (smic > 0.0) {
            ph.c_mic(s, c, ix) = iso_val(k.a.units, k.cs.imic_ct(s), k.cs.pmic_ct.slice(s), cd, smic, k.d.mxp, ierr);
            if (ierr != 0) return;
            mic_sum += ph.c_mic(s, c, ix);
        }
        for (int j = 1; j <= k.d.nj; ++j) {
            const double ssorb = ph.s_sorb(j, s, ix);
            if (!(ssorb > 0.0)) continue;
            ph.c_mono(j, s, c, ix) =
                iso_val(k.a.units, k.cs.imono_ct(s), k.cs.pmono_ct.slice(s), cd, ssorb, k.d.mxp, ierr);
            if (ierr != 0) return;
            mono_sum += k.cell.f_lith(j) * ph.c_mono(j, s, c, ix);
        }
    }
}

void cont_cell_state(PrepareArgs& a, int c, int ix, bool prot, int& ierr) {
    ContCell k = cont_cell(a, c, ix);
    LayerPhases& ph = a.ls.ph;
    double& c_tot = a.st.conc.c_tot(c, ix);
    bool marked = false;
    const double cd = dissolved(k, c_tot, prot, marked, ierr);
    ph.c_diss(c, ix) = cd;
    if (ierr != 0) return;
    double sorbed = 0.0;
    for (int j = 1; j <= k.d.nj; ++j) {
        ph.c_sorb(j, c, ix) = iso_val(a.units, k.cs.isorp_ct(j), k.cs.psorp_ct.slice(j), cd, cd, k.d.mxp, ierr);
        sorbed += k.cs.f_eq(j) * k.cell.f_lith(j) * ph.c_sorb(j, c, ix);
    }
    grain_start(k, cd, ierr);
    if (ierr != 0) return;
    if (a.st.soil.diff_mode > 0) a.ls.hist.surf(0, c, ix) = cd;
    for (int s = 1; s <= k.d.fs * k.d.ns; ++s) {
        ph.c_mic(s, c, ix) = 0.0;
        for (int j = 1; j <= k.d.nj; ++j) ph.c_mono(j, s, c, ix) = 0.0;
    }
    double mic_sum = 0.0;
    double mono_sum = 0.0;
    if (marked) {
        ph.c_diss(c, ix) = 0.0;
    } else {
        surfactant_bound(k, cd, mic_sum, mono_sum, ierr);
        if (ierr != 0) return;
    }
    c_tot = k.cell.por * (ph.c_diss(c, ix) + mic_sum) + k.cell.b_dens * (mono_sum + sorbed);
}

void closing_dumps(PrepareArgs& a, int& ierr) {
    Units& u = a.units;
    const int iout = a.rs.un.iout;
    const Dimensions& d = a.rs.dim;
    const int nix = a.ls.nix;
    const LayerPhases& ph = a.ls.ph;
    u.write_lines(iout, {"", " contaminants:", ""});
    wr_d2d(u, iout, "dissolved concentration:", 24, ph.c_diss, d.nc, nix, 0, 0, ierr);
    if (ierr != 0) return;
    if (d.fs == 1) {
        wr_d3d(u, iout, "dissolved in micelles concentration:", 36, ph.c_mic, d.ns, d.nc, nix, 0, 0, 0, ierr);
        if (ierr != 0) return;
    }
    wr_d3d(u, iout, "sorbed concentration:", 21, ph.c_sorb, d.nj, d.nc, nix, 0, 0, 0, ierr);
    if (ierr != 0) return;
    if (d.fs == 1) {
        wr_d4d(u, iout, "sorbed on admicelles concentration:", 35, ph.c_mono, d.nj, d.ns, d.nc, nix, 0, 0, 0, 0,
               ierr);
        if (ierr != 0) return;
    }
    wr_d4d(u, iout, "diffused concentration:", 23, ph.c_diff, d.nk, d.nj, d.nc, nix, 0, 0, 0, 0, ierr);
    if (ierr != 0) return;
    wr_d2d(u, iout, "total concentration:", 20, a.st.conc.c_tot, d.nc, nix, 0, 0, ierr);
}

}  // namespace

void prep_cont_init(PrepareArgs& a, int& ierr) {
    static const Format cont_no(R"((/," contaminant no. ",i1))");
    ierr = 0;
    Units& u = a.units;
    const int iout = a.rs.un.iout;
    const Dimensions& d = a.rs.dim;
    const int nix = a.ls.nix;
    const bool prot = oc_chk(a.rs.sw.pr_mode, 2);
    for (int c = 1; c <= d.fc * d.nc; ++c) {
        if (prot) {
            u.write(iout, cont_no, {c});
            // A failed dump of the given values has told the console; the speciation goes on.
            wr_d2d(u, iout, "given sorbed concentration:", 27, a.st.conc.c_tot, d.nc, nix, c, 0, ierr);
            ierr = 0;
        }
        for (int ix = 1; ix <= nix; ++ix) {
            cont_cell_state(a, c, ix, prot, ierr);
            if (ierr != 0) return;
        }
    }
    if (prot && d.fc == 1) closing_dumps(a, ierr);
}

}  // namespace torva
