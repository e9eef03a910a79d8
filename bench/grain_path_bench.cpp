// One cell-step of the grain model: the grain-model path of the reactive step for a
// cell with two grain classes of 40 nodes and Freundlich sorption (exponent 0.8), and
// the grain model's call alone for one and for two classes.  A cell-step is one outer
// time step of one cell and contaminant in a later step of the layer: the grains are
// half-filled from the step before, restored before every call so that every call does
// the same work (the restore copies three node arrays).  Inner steps: dtmin an eighth
// of the outer step, doubling, so four inner steps per cell-step, or the whole step in
// one (the counter inner_steps); the work space is the layer's, allocated once.
#include <benchmark/benchmark.h>

#include "support/grain_call.hpp"
#include "support/reaction_cell.hpp"

namespace {

using namespace torva;
using test_support::GrainCell;
using test_support::ReactionCell;
using test_support::ReactionSizes;

constexpr double kStep = 600.0;

// Inner steps per cell-step: dtmin = step/2^(n-1) doubling gives n (n = 1: the whole
// step at once).
void inner_steps(RunParams& p, int n = 4) {
    p.dtmin = kStep / (1 << (n - 1));
    p.dtfac = 2.0;
    p.dtmax = kStep;
    p.wtime = 0.0;
    p.itmax = 50;
    p.tol_conv = 1e-12;
    p.tol_t = 1e-6;
    p.cref = 1e-14;
    p.agrid = 1.5;
    p.xacc = 1e-12;
}

// The grain model's call alone, nk classes of 40 nodes (first argument), with n inner
// steps (second argument).
void BM_GrainModelCellStep(benchmark::State& state) {
    const int nk = static_cast<int>(state.range(0));
    GrainCell gc(nk, 1, 40);
    inner_steps(gc.par, static_cast<int>(state.range(1)));
    gc.daq = 7.5e-10;
    gc.por_ef(1) = 0.2;
    gc.por(1) = 0.2;
    gc.freundlich(1, 5e-4, 0.8);
    for (int i = 1; i <= nk; ++i) {
        gc.radien(i) = 2.5e-4 * i;
        gc.f(i, 1) = 1.0 / nk;
    }
    gc.ow.vfl = 0.38;
    gc.ow.masse = 1.6;
    gc.step(kStep, 2e-2);  // the step before: grains partly filled
    const Real3 con1 = gc.con1, s1 = gc.s1, cm = gc.cm;
    const Real2 mf = gc.mf;
    const double msorb = gc.msorb;
    for (auto _ : state) {
        gc.con1 = con1;
        gc.s1 = s1;
        gc.cm = cm;
        gc.mf = mf;
        gc.msorb = msorb;
        benchmark::DoNotOptimize(gc.step(kStep, 2e-2));
    }
    state.counters["inner_steps"] = gc.w.n_step - 1;
}
BENCHMARK(BM_GrainModelCellStep)->Args({1, 1})->Args({1, 4})->Args({2, 1})->Args({2, 4})->Unit(benchmark::kMicrosecond);

// The whole reactive step of the cell on the grain-model path: group B, closures, the
// grain model, the phases outside the grains, the retardation factor.
void BM_GrainPathCellStep(benchmark::State& state) {
    ReactionSizes z;
    z.nk = 2;
    z.nrad = 40;
    ReactionCell c(z, kStep);
    RunParams& p = c.rs.par;
    inner_steps(p);
    RunState& st = c.st;
    st.soil.diff_mode = 2;
    st.soil.diff_cal = 2;
    st.iso.isorp_ct(1, 1) = 2;
    st.iso.psorp_ct(1, 1, 1) = 5e-4;
    st.iso.psorp_ct(2, 1, 1) = 0.8;
    st.soil.f_eq(1, 1) = 0.0;
    st.soil.rr(1) = 2.5e-4;
    st.soil.rr(2) = 5e-4;
    st.comp.nip_lith(1) = 0.2;
    st.comp.l_dens(1) = 2650.0;
    st.comp.const_m(1) = 1.0;
    st.comp.daq(1) = 7.5e-10;
    c.ls.cells.masse(1) = 1.6;
    c.ls.cells.vfl(1) = 0.4;
    st.conc.c_tot(1, 1) = 8e-3;
    if (c.react_step(1) != 0) state.SkipWithError("first step failed");
    GrainModelState& g = c.ls.grain;
    const Real5 con1 = g.con1, s1 = g.s1, cm = g.cm;
    const Real4 mf = g.mf;
    const Real2 msorb = g.msorb;
    const Real4 c_diff = c.ls.ph.c_diff;
    for (auto _ : state) {
        g.con1 = con1;
        g.s1 = s1;
        g.cm = cm;
        g.mf = mf;
        g.msorb = msorb;
        c.ls.ph.c_diff = c_diff;
        const int ierr = c.react_step(2);
        benchmark::DoNotOptimize(c.ls.ph.c_diss(1, 1));
        if (ierr != 0) state.SkipWithError("react failed");
    }
    state.counters["inner_steps"] = c.work.grain.n_step - 1;
}
BENCHMARK(BM_GrainPathCellStep)->Unit(benchmark::kMicrosecond);

}  // namespace
