// One analytic grain-diffusion call at the end of a 1000-step surface history with a
// change in every step: the series is re-summed over the whole history, so the cost of
// a call grows with the step number (a run costs quadratically in the step count).
#include <benchmark/benchmark.h>

#include <cmath>

#include "chemistry/sphdif.hpp"

namespace {

void BM_SphdifCall(benchmark::State& state) {
    using namespace torva;
    const int nit = static_cast<int>(state.range(0));
    const int nk = 3, mxterm = 50;
    const double pi = std::acos(-1.0);
    Real1 rr(nk), gr_dens(nk), f_grli(nk), c_diff(nk), delsurf(nit);
    Real2 expo(nk, mxterm);
    Real1 tges(std::array<Dim, 1>{Dim(0, nit)}), surf(std::array<Dim, 1>{Dim(0, nit)});
    Real1 tges_sub(std::array<Dim, 1>{Dim(0, 1)}), surf_sub(std::array<Dim, 1>{Dim(0, 1)});
    Int1 c_equal(nit);
    for (int i = 1; i <= nk; ++i) {
        rr(i) = 0.1 * i;
        gr_dens(i) = 1.0;
        f_grli(i) = 1.0 / nk;
        for (int k = 1; k <= mxterm; ++k) expo(i, k) = -std::pow(k * pi / rr(i), 2);
    }
    for (int j = 1; j <= nit; ++j) {
        tges(j) = j * 0.5;
        surf(j) = std::sin(0.01 * j);
        delsurf(j) = surf(j) - surf(j - 1);
    }
    SphdifGrains g;
    g.nk = nk;
    g.rr = rr;
    g.dapp = 1e-4;
    g.b_dens = 1.6;
    g.gr_dens = gr_dens;
    g.f_grli = f_grli;
    g.f_eq = 0.5;
    g.nip_lith = 0.1;
    g.p_dens = 2.4;
    g.kd_in = 0.3;
    g.mxterm = mxterm;
    g.expo = expo;
    g.n_inf = mxterm;
    SphdifHistory h;
    h.nit = nit;
    h.it = nit;
    h.mxitsub = 1;
    h.tges = tges;
    h.tges_sub = tges_sub;
    h.surf = surf;
    h.surf_sub = surf_sub;
    h.delsurf = delsurf;
    h.c_equal = c_equal;
    int ierr = 0;
    for (auto _ : state) {
        sphdif(h, g, c_diff, ierr);
        benchmark::DoNotOptimize(c_diff.data());
    }
}
BENCHMARK(BM_SphdifCall)->Arg(1000);

}  // namespace
