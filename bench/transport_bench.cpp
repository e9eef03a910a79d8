// Cost of the transport step per cell and step: 1000 cells, 1000 steps, two components
// (one unretarded, one with retardation 2), inflow in every step, steps of 0.8 of the
// first component's cell passage time so that fronts are cut at cell starts.  One
// benchmark iteration is a whole run; the counter gives the time per cell-step.
#include <benchmark/benchmark.h>

#include <sstream>

#include "transport/column_fixture.hpp"
#include "transport/displace.hpp"

namespace {

using namespace torva;
using torva::transport_test::Column;
using torva::transport_test::ColumnShape;

constexpr int kCells = 1000;
constexpr int kSteps = 1000;

ColumnShape bench_spec() {
    ColumnShape s;
    s.delx.assign(kCells, 1.0);
    s.vret = {std::vector<double>(kCells, 1.0), std::vector<double>(kCells, 0.5)};
    s.nit = kSteps;
    s.dt = 0.8;
    s.mxv = 3000;
    s.mxip = 8;
    s.mxpic = 8;
    return s;
}

void run(benchmark::State& state, bool with_summation) {
    std::ostringstream con;
    Units units(con);
    Column fresh(bench_spec());
    fresh.initial_parcels(1.0);
    Column col(bench_spec());
    for (int it = 1; it <= kSteps; ++it) col.st.conc.m0(1, it) = col.st.conc.m0(2, it) = 1.0;
    for (auto _ : state) {
        state.PauseTiming();
        col.st.parc = fresh.st.parc;
        state.ResumeTiming();
        int ierr = 0;
        for (int it = 1; it <= kSteps && ierr == 0; ++it) {
            displace(units, col.rs, col.counts, col.st, col.ls, it, ierr);
            // The summation as an untraced run forms it: every cell at once.
            if (with_summation) parc2cell_range(col.rs, col.counts, col.st, col.ls, 1, kCells);
        }
        if (ierr != 0) state.SkipWithError("transport step failed");
        benchmark::DoNotOptimize(col.st.conc.massout(1));
    }
    state.counters["ns_per_cell_step"] = benchmark::Counter(
        static_cast<double>(kCells) * kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Transport_1000x1000_TwoComponents(benchmark::State& state) { run(state, false); }
void BM_TransportAndSummation_1000x1000_TwoComponents(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_Transport_1000x1000_TwoComponents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportAndSummation_1000x1000_TwoComponents)->Unit(benchmark::kMillisecond);

}  // namespace
