// Node updates per second of the grain model's kernel: one class of 40 nodes with
// Freundlich sorption (exponent 0.7), the closure included.  A node update is one
// node's share of a sweep (assembly, tridiagonal solve, clamp, closure, surface flux)
// and of the convergence count; "step" adds the old-to-new copy and the explicit part,
// as an inner step with a single sweep has them.
#include <benchmark/benchmark.h>

#include "support/grain_case.hpp"

namespace {

using torva::test_support::GrainCase;

void prepare(GrainCase& gc) {
    gc.radien(1) = 2e-4;
    gc.f(1, 1) = 1.0;
    gc.par.cref = 1e-8;
    gc.litho(1, 2650.0, 0.1, 1e-10, 2e-3, 0.7);
    // A half-filled grain: the surface at 1, falling to 0 at the centre, with some
    // nodes below cref.
    for (int k = 1; k <= gc.n; ++k) {
        const double x = static_cast<double>(k - 1) / (gc.n - 1);
        gc.con1(1, 1, k) = x * x * x * x * x * x;
    }
    gc.setup();
    gc.shift();
    gc.w.dt = 60.0;
    gc.w.t = 60.0;
    gc.w.n_step = 2;
}

// Nodes swept per iteration, and the time per node.
void per_node(benchmark::State& state, int n) {
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(state.iterations() * n),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GrainSweep(benchmark::State& state) {
    GrainCase gc(1, 1, 40, 2.0, 0.5);
    prepare(gc);
    torva::GrainProfile prof = gc.profile();
    const torva::GrainClasses cls = gc.classes();
    const torva::GrainSorption sp = gc.sorption();
    torva::konstant(gc.units, gc.w, cls, sp, gc.ow, gc.par, prof);
    for (auto _ : state) {
        torva::iteration(gc.units, gc.w, cls, sp, gc.ow, gc.par, prof);
        torva::konvergenz(gc.w, gc.par.tol_conv, prof);
        benchmark::DoNotOptimize(gc.con1.data());
    }
    per_node(state, gc.n);
}
BENCHMARK(BM_GrainSweep);

void BM_GrainStep(benchmark::State& state) {
    GrainCase gc(1, 1, 40, 2.0, 0.5);
    prepare(gc);
    torva::GrainProfile prof = gc.profile();
    const torva::GrainClasses cls = gc.classes();
    const torva::GrainSorption sp = gc.sorption();
    for (auto _ : state) {
        gc.shift();
        torva::konstant(gc.units, gc.w, cls, sp, gc.ow, gc.par, prof);
        torva::iteration(gc.units, gc.w, cls, sp, gc.ow, gc.par, prof);
        torva::konvergenz(gc.w, gc.par.tol_conv, prof);
        benchmark::DoNotOptimize(gc.con1.data());
    }
    per_node(state, gc.n);
}
BENCHMARK(BM_GrainStep);

}  // namespace
