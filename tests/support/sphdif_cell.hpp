// An owned grain-diffusion cell for the tests and the benchmark: grain classes of the
// given radii with the exponents of the series, a history of nit steps and mxitsub
// sub-steps, all zeroed, and the routine's views wired to them.  What differs between
// uses (densities, fractions, the scalars, the history itself) is set by the caller.
// No test framework here: the benchmark includes it as well.
#pragma once

#include <cmath>
#include <vector>

#include "chemistry/sphdif.hpp"

namespace torva::test_support {

struct SphdifCell {
    int nk, nit, mxterm;
    Real1 rr, gr_dens, f_grli, c_diff;
    Real2 expo;
    Real1 tges, surf, tges_sub, surf_sub, delsurf;
    Int1 c_equal;
    SphdifGrains g;
    SphdifHistory h;

    SphdifCell(const std::vector<double>& radii, int nsteps, int mxt, int mxitsub)
        : nk(static_cast<int>(radii.size())), nit(nsteps), mxterm(mxt) {
        const double pi = std::acos(-1.0);
        for (Real1* a : {&rr, &gr_dens, &f_grli, &c_diff}) a->allocate(nk);
        expo.allocate(nk, mxterm);
        for (Real1* a : {&tges, &surf}) a->allocate(std::array<Dim, 1>{Dim(0, nit)});
        for (Real1* a : {&tges_sub, &surf_sub}) a->allocate(std::array<Dim, 1>{Dim(0, mxitsub)});
        delsurf.allocate(nit);
        c_equal.allocate(nit);
        for (int i = 1; i <= nk; ++i) {
            rr(i) = radii[static_cast<std::size_t>(i - 1)];
            for (int k = 1; k <= mxterm; ++k) expo(i, k) = -std::pow(k * pi / rr(i), 2);
        }
        g.nk = nk;
        g.rr = rr;
        g.gr_dens = gr_dens;
        g.f_grli = f_grli;
        g.expo = expo;
        g.mxterm = mxterm;
        g.n_inf = mxterm;
        h.nit = nit;
        h.mxitsub = mxitsub;
        h.tges = tges;
        h.surf = surf;
        h.tges_sub = tges_sub;
        h.surf_sub = surf_sub;
        h.delsurf = delsurf;
        h.c_equal = c_equal;
    }
    // The views point into the cell itself.
    SphdifCell(const SphdifCell&) = delete;
    SphdifCell& operator=(const SphdifCell&) = delete;
};

}  // namespace torva::test_support
