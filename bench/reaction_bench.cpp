// One reactive step of one cell: the cheapest path (linear sorption, no diffusion, no
// surfactant: group B and the retardation factor only) and a full one (Langmuir
// sorption, a surfactant above its cmc, grain diffusion by the series in the first step
// of a layer).
#include <benchmark/benchmark.h>

#include "support/reaction_cell.hpp"

namespace {

using namespace torva;
using test_support::ReactionCell;
using test_support::ReactionSizes;

void BM_ReactLinearNoDiffusion(benchmark::State& state) {
    ReactionCell c(ReactionSizes{});
    c.st.iso.psorp_ct(1, 1, 1) = 0.5;
    c.st.conc.c_tot(1, 1) = 1.3;
    for (auto _ : state) {
        const int ierr = c.react_step(1);
        benchmark::DoNotOptimize(c.ls.ph.c_diss(1, 1));
        if (ierr != 0) state.SkipWithError("react failed");
    }
}
BENCHMARK(BM_ReactLinearNoDiffusion);

void BM_ReactLangmuirSurfactantDiffusion(benchmark::State& state) {
    ReactionSizes z;
    z.nj = 2;
    z.nk = 3;
    z.fs = 1;
    ReactionCell c(z, 0.5);
    RunState& st = c.st;
    for (int l = 1; l <= 2; ++l) {
        st.iso.isorp_ct(l, 1) = 3;
        st.iso.psorp_ct(1, l, 1) = 2.0 * l;
        st.iso.psorp_ct(2, l, 1) = 0.5;
        st.soil.f_eq(l, 1) = 0.8;
        st.iso.psorp_s(1, l, 1) = 0.5;
        st.work.max_s_sorb(l, 1) = 0.05;
    }
    st.comp.cmc(1) = 0.1;
    st.conc.s_tot(1, 1) = 1.0;
    st.iso.imic_ct(1, 1) = 1;
    st.iso.pmic_ct(1, 1, 1) = 3.0;
    st.iso.imono_ct(1, 1) = 6;
    st.iso.pmono_ct(1, 1, 1) = 2.0;
    st.soil.diff_mode = 2;
    st.soil.diff_cal = 1;
    c.rs.par.n_inf = 20;
    c.rs.par.xacc = 1e-10;
    st.conc.c_tot(1, 1) = 1.3;
    for (auto _ : state) {
        const int ierr = c.react_step(1);
        benchmark::DoNotOptimize(c.ls.ph.c_diss(1, 1));
        if (ierr != 0) state.SkipWithError("react failed");
    }
}
BENCHMARK(BM_ReactLangmuirSurfactantDiffusion);

}  // namespace
