// Grain classes for the kernel tests: everything one call of the grain model holds,
// with linear (Freundlich exponent 1) or Freundlich sorption, no equilibrium sites
// outside the grains, no surfactants and no degradation unless a test sets them.
#pragma once

#include <cmath>
#include <sstream>

#include "grain/closures.hpp"
#include "grain/grid.hpp"
#include "grain/kernel.hpp"
#include "grain/work.hpp"
#include "support/grain_water.hpp"

namespace torva::test_support {

struct GrainCase {
    int nk, nj, n;
    std::ostringstream con;
    Units units{con};
    RunParams par;
    // call data
    Real1 radien, por, f_lith, s_mic;
    Real2 f;  // mass fraction of each class
    Int1 typ, isorp, imic, imono;
    Real1 kf, nf, bet3, f_eq;
    Real2 psorp, pmic, pmono, s_sorb;
    // persistent state
    Real3 con1, s1, cm;
    Real2 mf;
    double msorb = 0.0;
    GrainWork w;
    OuterWater ow;

    GrainCase(int nk_, int nj_, int n_, double agrid, double wtime)
        : nk(nk_), nj(nj_), n(n_), radien(nk_), por(nj_), f_lith(nj_), s_mic(1), f(nk_, nj_), typ(nj_), isorp(nj_),
          imic(1), imono(1), kf(nj_), nf(nj_), bet3(nj_), f_eq(nj_), psorp(2, nj_), pmic(2, 1), pmono(2, 1),
          s_sorb(nj_, 1), con1(nk_, nj_, n_), s1(nk_, nj_, n_), cm(nk_, nj_, n_), mf(nk_, nj_) {
        par.nrad = n;
        par.agrid = agrid;
        par.wtime = wtime;
        par.tol_t = 1e-6;
        par.dtmin = 1.0;
        par.tol_conv = 1e-14;
        par.cref = 1e-6;
        par.mxp = 2;
        allocate_grain_work(w, nk, nj, n);
        reset_grain_work(w);
        for (int j = 1; j <= nj; ++j) {
            typ(j) = 1;
            isorp(j) = 2;
            f_lith(j) = 1.0 / nj;
        }
        plain_outer_water(ow, f_lith, imic, pmic, s_mic, imono, pmono, s_sorb);
    }
    GrainSorption sorption() const { return GrainSorption{typ, kf, nf, bet3, f_eq, par.cref, isorp, psorp, par.mxp}; }
    GrainClasses classes() const { return GrainClasses{radien, por}; }
    GrainProfile profile() { return GrainProfile{con1, s1, cm, mf, &msorb}; }
    // Lithocomponent j: grain density, effective diffusion coefficient, Freundlich K c^m.
    void litho(int j, double dens, double porosity, double de, double k, double m) {
        por(j) = porosity;
        w.dich_temp(j) = dens * (1.0 - porosity);
        w.de(j) = de;
        kf(j) = k;
        nf(j) = m;
        psorp(1, j) = k;
        psorp(2, j) = m;
    }
    // Grid, grain counts and the call's scalars, as the entry sets them up.
    void setup() {
        radius(n, par.agrid, w.r);
        matrix(n, par.wtime, w.r, w.a1, w.c1);
        const double rn = w.r(n), rm = w.r(n - 1), g = rn + rm;
        w.a1(n) = 6.0 * (1.0 - par.wtime) * g * g / ((rn - rm) * (8.0 * rn * rn * rn - g * g * g));
        w.outer_fac = 6.0 / (8.0 * rn * rn * rn - g * g * g);
        w.fluid_fac = ow.vfl / (grain_pi * ow.masse);
        w.w_ratio = par.wtime / (1.0 - par.wtime);
        for (int i = 1; i <= nk; ++i)
            for (int j = 1; j <= nj; ++j)
                w.fw(i, j) = (3.0 * f(i, j)) / (w.dich_temp(j) * 4.0 * grain_pi * radien(i) * radien(i) * radien(i));
        const GrainSorption sp = sorption();
        for (int i = 1; i <= nk; ++i)
            for (int j = 1; j <= nj; ++j) {
                if (typ(j) == 1) nf_appro(j, par.cref, kf, nf, w.nah1, w.nah2);
                closure(units, sp, w, con1, s1, i, j);
            }
    }
    // New values become old ones (every active class); the cell water's old
    // concentration is the surface value of the last active class.
    void shift() {
        for (int i = 1; i <= nk; ++i)
            for (int j = 1; j <= nj; ++j) {
                if (w.fw(i, j) == 0.0) continue;
                w.c_water = con1(i, j, n);
                w.f2(i, j) = w.f1(i, j);
                for (int k = 1; k <= n; ++k) {
                    w.con2(i, j, k) = con1(i, j, k);
                    w.s2(i, j, k) = s1(i, j, k);
                }
            }
    }
    // Mass in the grains of class (i, j): node contents times their finite volumes.
    double grain_mass(int i, int j) const {
        auto tt = [&](int k) { return por(j) * con1(i, j, k) + w.dich_temp(j) * s1(i, j, k); };
        double sum = 0.0;
        for (int k = 1; k <= n - 1; ++k) {
            const double g = w.r(k) + w.r(k + 1);
            sum += g * g * g * (tt(k) - tt(k + 1));
        }
        const double rad = radien(i);
        return ow.masse * w.fw(i, j) * rad * rad * rad * (grain_pi * sum / 6.0 + grain_4pi * tt(n) / 3.0);
    }
};

}  // namespace torva::test_support
