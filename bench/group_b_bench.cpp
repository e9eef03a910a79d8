// Cost of one contaminant equilibrium of a cell: Langmuir sorption on two
// lithocomponents, one surfactant with sorbed layer and micelles, root search on.
#include <benchmark/benchmark.h>

#include <sstream>

#include "chemistry/reaclib.hpp"

namespace {

using namespace torva;

void BM_GroupB_LangmuirOneSurfactant(benchmark::State& state) {
    const int nj = 2, ns = 1, mxp = 6;
    Real1 f_lith(nj), f_eq(nj), s_mic(ns), c_mic(ns), c_sorb(nj);
    Int1 isorp_ct(nj), imono_ct(ns), imic_ct(ns);
    Real2 psorp_ct(mxp, nj), pmono_ct(mxp, ns), pmic_ct(mxp, ns), s_sorb(nj, ns), c_mono(nj, ns);
    for (int l = 1; l <= nj; ++l) {
        f_lith(l) = 0.5;
        f_eq(l) = 0.8;
        isorp_ct(l) = 3;  // Langmuir
        psorp_ct(1, l) = 4.0 * l;
        psorp_ct(2, l) = 0.5;
        s_sorb(l, 1) = 0.05 * l;
    }
    imono_ct(1) = 6;  // proportional to the sorbed surfactant
    pmono_ct(1, 1) = 3.0;
    imic_ct(1) = 1;  // linear partition into the micelles
    pmic_ct(1, 1) = 5.0;
    s_mic(1) = 0.3;

    std::ostringstream con;
    Units units(con);
    const ChemProtocol pc{units, 13, PrMode{}, 1};  // output control off: no records
    const ChemDims d{nj, ns, 1, mxp};
    const Tolerances tol{1e-20, 1e-10, 100};
    const CellSoil cell{f_lith.view(), 1600.0, 0.35, 0.3};
    const SurfPhases sf{s_sorb.view(), s_mic.view()};
    const ContSorption cs{isorp_ct.view(), imono_ct.view(), imic_ct.view(), psorp_ct.view(),
                          pmono_ct.view(),  pmic_ct.view(),  f_eq.view()};
    double c_tot_work = 0.0, c_diss = 0.0;
    double c_tot = 2.5;
    for (auto _ : state) {
        int ierr = 0;
        benchmark::DoNotOptimize(c_tot);
        group_b(pc, d, tol, c_tot, c_tot_work, c_diss, c_mono, c_mic, c_sorb, sf, cell, cs, 1, false, ierr);
        benchmark::DoNotOptimize(c_diss);
        if (ierr != 0) state.SkipWithError("group_b failed");
    }
}
BENCHMARK(BM_GroupB_LangmuirOneSurfactant);

}  // namespace
