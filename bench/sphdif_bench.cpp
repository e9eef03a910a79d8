// One analytic grain-diffusion call at the end of a 1000-step surface history with a
// change in every step: the series is re-summed over the whole history, so the cost of
// a call grows with the step number (a run costs quadratically in the step count).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "chemistry/sphdif.hpp"
#include "support/sphdif_cell.hpp"

namespace {

void BM_SphdifCall(benchmark::State& state) {
    using namespace torva;
    const int nit = static_cast<int>(state.range(0));
    const int nk = 3, mxterm = 50;
    std::vector<double> radii;
    for (int i = 1; i <= nk; ++i) radii.push_back(0.1 * i);
    test_support::SphdifCell cell(radii, nit, mxterm, 1);
    for (int i = 1; i <= nk; ++i) {
        cell.gr_dens(i) = 1.0;
        cell.f_grli(i) = 1.0 / nk;
    }
    for (int j = 1; j <= nit; ++j) {
        cell.tges(j) = j * 0.5;
        cell.surf(j) = std::sin(0.01 * j);
        cell.delsurf(j) = cell.surf(j) - cell.surf(j - 1);
    }
    SphdifGrains& g = cell.g;
    g.dapp = 1e-4;
    g.b_dens = 1.6;
    g.f_eq = 0.5;
    g.nip_lith = 0.1;
    g.p_dens = 2.4;
    g.kd_in = 0.3;
    cell.h.it = nit;
    int ierr = 0;
    for (auto _ : state) {
        sphdif(cell.h, g, cell.c_diff, ierr);
        benchmark::DoNotOptimize(cell.c_diff.data());
    }
}
BENCHMARK(BM_SphdifCall)->Arg(1000);

}  // namespace
