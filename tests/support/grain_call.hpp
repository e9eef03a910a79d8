// One cell and contaminant for whole calls of the grain model: the grain classes, their
// sorption, the cell water and the persistent grain state, with the run parameters of
// the scheme.  Defaults: linear sorption (Freundlich exponent 1) without equilibrium
// sites (f_eq 0), no surfactants, no degradation.
#pragma once

#include <sstream>

#include "grain/entry.hpp"
#include "support/grain_water.hpp"

namespace torva::test_support {

struct GrainCell {
    int nk, nj, n;
    std::ostringstream con;
    Units units{con};
    RunParams par;
    Real2 f, cstart, c_diff, mf;
    Real1 radien, por, por_ef, dich, const_m;
    double daq = 1e-9;
    Int1 typ, isorp, imic, imono;
    Real1 kf, nf, bet3, f_eq, f_lith, s_mic;
    Real2 psorp, pmic, pmono, s_sorb;
    Real3 con1, s1, cm;
    double msorb = 0.0;
    OuterWater ow;
    GrainWork w;
    int istart = 0;
    double c_diss = 0.0;

    GrainCell(int nk_, int nj_, int n_)
        : nk(nk_), nj(nj_), n(n_), f(nk_, nj_), cstart(nk_, nj_), c_diff(nk_, nj_), mf(nk_, nj_), radien(nk_),
          por(nj_), por_ef(nj_), dich(nj_), const_m(nj_), typ(nj_), isorp(nj_), imic(1), imono(1), kf(nj_), nf(nj_),
          bet3(nj_), f_eq(nj_), f_lith(nj_), s_mic(1), psorp(3, nj_), pmic(3, 1), pmono(3, 1), s_sorb(nj_, 1),
          con1(nk_, nj_, n_), s1(nk_, nj_, n_), cm(nk_, nj_, n_) {
        par.nrad = n;
        par.agrid = 1.5;
        par.wtime = 0.5;
        par.tol_t = 1e-6;
        par.dtmin = 1.0;
        par.dtmax = 1e3;
        par.dtfac = 1.2;
        par.tol_conv = 1e-14;
        par.itmax = 100;
        par.cref = 1e-8;
        par.xacc = 1e-13;
        par.mxp = 3;
        for (int i = 1; i <= nk; ++i) radien(i) = 1e-3;
        for (int j = 1; j <= nj; ++j) {
            por(j) = 0.3;
            por_ef(j) = 0.3;
            dich(j) = 2650.0;
            const_m(j) = 1.0;
            f_lith(j) = 1.0 / nj;
            linear(j, 1e-3);
        }
        plain_outer_water(ow, f_lith, imic, pmic, s_mic, imono, pmono, s_sorb);
        allocate_grain_work(w, nk, nj, n);
    }
    // Linear sorption K c on lithocomponent j, as closure and as library isotherm.
    void linear(int j, double k) {
        typ(j) = 1;
        kf(j) = k;
        nf(j) = 1.0;
        isorp(j) = 1;
        psorp(1, j) = k;
    }
    // Freundlich K c^m on lithocomponent j.
    void freundlich(int j, double k, double m) {
        typ(j) = 1;
        kf(j) = k;
        nf(j) = m;
        isorp(j) = 2;
        psorp(1, j) = k;
        psorp(2, j) = m;
    }
    GrainCall call() const { return GrainCall{f, radien, por, por_ef, dich, const_m, cstart, daq}; }
    GrainSorption sorption() const { return GrainSorption{typ, kf, nf, bet3, f_eq, par.cref, isorp, psorp, par.mxp}; }
    GrainProfile profile() { return GrainProfile{con1, s1, cm, mf, &msorb}; }
    // One call over `span` from the cell water at c0; returns the new concentration.
    double step(double span, double c0) {
        ow.c_diss0 = c0;
        double t_end = span;
        GrainProfile prof = profile();
        zanto_2(units, par, t_end, call(), sorption(), ow, prof, istart, c_diff, c_diss, w);
        return c_diss;
    }
    // Capacity of the grains of class (i, j) per unit of pore-water concentration
    // (linear sorption): masse f (por + dich (1 - por)(1 - f_eq) K)/(dich (1 - por)).
    double grain_capacity(int i, int j) const {
        const double rho = dich(j) * (1.0 - por(j));
        return ow.masse * f(i, j) * (por(j) + rho * (1.0 - f_eq(j)) * kf(j)) / rho;
    }
    // Contaminant held outside the grains at dissolved concentration c (linear
    // sorption): the water and the equilibrium sites.
    double outside(double c) const {
        double m = ow.vfl * c;
        for (int j = 1; j <= nj; ++j) m += ow.masse * f_lith(j) * f_eq(j) * kf(j) * c;
        return m;
    }
};

}  // namespace torva::test_support
