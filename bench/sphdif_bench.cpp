// Analytic grain diffusion over long runs.
//
// BM_SphdifCall: one call of the direct sum (the reference routine) at the end of a
// 1000-step history with a change in every step; it re-sums the whole history, so its
// cost grows with the step number.
//
// BM_SeriesRun / BM_SeriesStepAt: the reactive step of one cell with two
// lithocomponents and three grain classes on the series path, whose running sums make
// every step cost the same: a whole run of N steps, and the mean step at step N of a
// run (steps N..N+399, after N-1 untimed steps).  The cell total swings with a period
// of 25 steps, so every window of steps sees the same changes.  The first steps cost
// more than the later ones: the empty grains take up so much that the steps are cut
// into sub-steps.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "chemistry/sphdif.hpp"
#include "support/reaction_cell.hpp"
#include "support/sphdif_cell.hpp"

namespace {

using namespace torva;

void BM_SphdifCall(benchmark::State& state) {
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

constexpr int kWindow = 400;  // steps timed by BM_SeriesStepAt

// A cell with two lithocomponents and three grain classes, linear sorption, the series
// with 20 terms, steps of 0.5 (radii 0.05 to 0.15, dapp 1e-3).
std::unique_ptr<test_support::ReactionCell> series_cell(int nit, double dapp = 1e-3) {
    test_support::ReactionSizes z;
    z.nj = 2;
    z.nk = 3;
    z.nit = nit;
    auto c = std::make_unique<test_support::ReactionCell>(z, 0.5);
    for (int l = 1; l <= 2; ++l) {
        c->st.iso.psorp_ct(1, l, 1) = 0.5 * l;
        c->st.soil.f_eq(l, 1) = 0.6;
        c->st.comp.dapp(1, l) = dapp;
    }
    c->st.soil.diff_mode = 2;
    c->st.soil.diff_cal = 1;
    c->rs.par.n_inf = 20;
    return c;
}

int series_step(test_support::ReactionCell& c, int it) {
    c.st.conc.c_tot(1, 1) = 1.0 + 0.3 * std::sin(2.0 * 3.141592653589793 * it / 25.0);
    return c.react_step(it);
}

void BM_SeriesRun(benchmark::State& state) {
    const int nit = static_cast<int>(state.range(0));
    std::unique_ptr<test_support::ReactionCell> c;
    for (auto _ : state) {
        state.PauseTiming();
        c.reset();  // set-up and release of the state are not part of the run
        c = series_cell(nit);
        state.ResumeTiming();
        for (int it = 1; it <= nit; ++it)
            if (series_step(*c, it) != 0) state.SkipWithError("react failed");
        benchmark::DoNotOptimize(c->ls.ph.c_diss(1, 1));
    }
}
BENCHMARK(BM_SeriesRun)->Arg(100)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_SeriesStepAt(benchmark::State& state) {
    const int at = static_cast<int>(state.range(0));
    auto c = series_cell(at + kWindow, static_cast<double>(state.range(1)) * 1e-9);
    for (int it = 1; it < at; ++it)
        if (series_step(*c, it) != 0) state.SkipWithError("react failed");
    int it = at;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int ierr = series_step(*c, it);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (ierr != 0) state.SkipWithError("react failed");
        ++it;
    }
}
// Second argument: dapp in 1e-9.  At 1e-3 the grains fill within a few steps.  At
// 1e-7 they take 500 to 4600 steps (r^2/(pi^2 dapp)), and the whole erfc tail of a
// step would stay above 1e-20 for 480 to 4300 steps; the part of it that is summed
// directly fades 256 times sooner, so there too a step at 8000 costs what one at 10
// does.
BENCHMARK(BM_SeriesStepAt)
    ->Args({100, 1000000})
    ->Args({8000, 1000000})
    ->Args({10, 100})
    ->Args({100, 100})
    ->Args({8000, 100})->Iterations(kWindow)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
