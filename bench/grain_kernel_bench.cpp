// Node updates per second of the grain model's kernel: one class of 40 nodes with
// Freundlich sorption (exponent 0.7), the closure included; and the inner steps of
// the grain column's linear grains.  A node update is one
// node's share of a sweep (assembly, tridiagonal solve, clamp, closure, surface flux)
// and of the convergence count; "step" adds the old-to-new copy and the explicit part,
// as an inner step with a single sweep has them.
#include <benchmark/benchmark.h>

#include "support/grain_call.hpp"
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

// An inner step of the grain column (bench/grain_column): one class of radius
// 4.067e-3 m, 40 nodes, agrid 1.5, linear sorption with f_eq 0.75 (R = 5 outside the
// grains), wtime 0.5, inner steps of 1 s doubling to 250 s over calls of 1000 s (11
// inner steps, one sweep each); the cell water of a cell of the column, refilled to
// 1 before every call, grains filling over the calls and restored every 40 calls.
// Argument 1: the matrices' factors kept between steps and calls; 0: every sweep
// factors its matrix (the general path).
void BM_GrainColumnInnerStep(benchmark::State& state) {
    torva::test_support::GrainCell gc(1, 1, 40);
    gc.w.reuse_factors = state.range(0) == 1;
    gc.radien(1) = 4.067e-3;
    gc.f(1, 1) = 1.0;
    gc.daq = 7.5e-10;
    gc.por(1) = gc.por_ef(1) = 0.2;
    const double rho_b = 2650.0 * 0.65;  // bulk density of the column, porosity 0.35
    gc.linear(1, 1.0837e-3);
    gc.f_eq(1) = 0.75;
    gc.ow.masse = rho_b * 1e-4;
    gc.ow.vfl = 0.35 * 1e-4;
    gc.par.dtmin = 1.0;
    gc.par.dtmax = 250.0;
    gc.par.dtfac = 2.0;
    gc.par.wtime = 0.5;
    gc.par.tol_conv = 1e-8;
    gc.par.agrid = 1.5;
    gc.par.itmax = 50;
    gc.par.cref = 1e-16;
    gc.step(1000.0, 1.0);
    const torva::Real3 con1 = gc.con1, s1 = gc.s1, cm = gc.cm;
    const torva::Real2 mf = gc.mf;
    const double msorb = gc.msorb;
    long steps = 0;
    int calls = 0;
    for (auto _ : state) {
        if (++calls == 40) {
            calls = 0;
            gc.con1 = con1;
            gc.s1 = s1;
            gc.cm = cm;
            gc.mf = mf;
            gc.msorb = msorb;
        }
        benchmark::DoNotOptimize(gc.step(1000.0, 1.0));
        steps += gc.w.n_step - 1;
    }
    state.counters["inner_steps"] = static_cast<double>(gc.w.n_step - 1);
    state.counters["ns_per_inner_step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GrainColumnInnerStep)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
