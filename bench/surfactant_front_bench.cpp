// Cost of the surfactant front cell's searches: the two rules of a cell that a
// surfactant front parts, with a Freundlich (0.5, 0.6) contaminant in the soil of the
// surfactant-pulse column (bulk density 1.5, porosity 0.4), probed through the
// chemistry's own factor.  Behind the front the surfactant's admicelles bind it in
// proportion (0.5) and its micelles at 2; ahead of it the water holds none.
// - Swept: a front the entering water does not overtake, sweeping up slower water
//   ahead of it (a flush), into water behind with admicelles 2 and micelles 0.05, slower
//   than the front: the two waters' split, a search over the water ahead whose every
//   trial searches the water behind.
// - Overtaken: entering water at mobile 1 with admicelles and micelles 0.5, faster than
//   the front: the water ahead at the jump condition.
// The counter gives the factor probes per call.
#include <benchmark/benchmark.h>

#include <sstream>

#include "chemistry/reaclib.hpp"
#include "transport/outflow.hpp"

namespace {

using namespace torva;

struct Chemistry {
    const int nj = 1, ns = 1, mxp = 2;
    Real1 f_lith{nj}, f_eq{nj}, none_mic{ns};
    Int1 isorp_ct{nj}, imono_ct{ns}, imic_ct{ns};
    Real1 slow_mic{ns}, fast_mic{ns};
    Real2 psorp_ct{mxp, nj}, pmono_ct{mxp, ns}, pmic_ct{mxp, ns}, none_sorb{nj, ns}, slow_sorb{nj, ns}, fast_sorb{nj, ns};
    std::ostringstream con;
    Units units{con};
    Chemistry() {
        f_lith(1) = f_eq(1) = 1.0;
        isorp_ct(1) = 2;  // Freundlich
        psorp_ct(1, 1) = 0.5;
        psorp_ct(2, 1) = 0.6;
        imono_ct(1) = imic_ct(1) = 6;  // in proportion to the surfactant's phase
        pmono_ct(1, 1) = 0.5;
        pmic_ct(1, 1) = 2.0;
        slow_sorb(1, 1) = 2.0;
        slow_mic(1) = 0.05;
        fast_sorb(1, 1) = fast_mic(1) = 0.5;
    }
    ContSorption cs() const {
        return ContSorption{isorp_ct.view(), imono_ct.view(), imic_ct.view(), psorp_ct.view(),
                            pmono_ct.view(),  pmic_ct.view(),  f_eq.view()};
    }
};

// The contaminant in one water next to the front, counting its probes; its isotherm
// terms gathered once, as the program's front cell gathers them.
struct CountedWater {
    CountedWater(Chemistry& chem_, const SurfPhases& sf_, const CellSoil& cell_, long& probes_)
        : chem(chem_), sf(sf_), cell(cell_), probes(probes_),
          terms(chem_.units, ChemDims{chem_.nj, chem_.ns, 1, chem_.mxp}, chem_.cs(), sf_, cell_) {}
    Chemistry& chem;
    SurfPhases sf;
    CellSoil cell;
    long& probes;
    WaterTerms terms;
    double probe(double c, double& p) const {
        ++probes;
        return terms.ret_probe(c, p);
    }
    double mobile(double c) const { return terms.mobile(c); }
    double pole() const { return mobile_pole(chem.cs(), sf, ChemDims{chem.nj, chem.ns, 1, chem.mxp}); }
};

template <class Rule>
void run(benchmark::State& state, bool slow, Rule&& rule) {
    Chemistry chem;
    const CellSoil cell{chem.f_lith.view(), 1.5, 0.4, 0.4};
    long probes = 0;
    const CountedWater ahead{chem, SurfPhases{chem.none_sorb.view(), chem.none_mic.view()}, cell, probes};
    const CountedWater behind{chem,
                              slow ? SurfPhases{chem.slow_sorb.view(), chem.slow_mic.view()}
                                   : SurfPhases{chem.fast_sorb.view(), chem.fast_mic.view()},
                              cell, probes};
    for (auto _ : state) {
        const SurfactantFrontOutcome o = rule(ahead, behind);
        benchmark::DoNotOptimize(o.factor);
    }
    state.counters["probes_per_call"] =
        benchmark::Counter(static_cast<double>(probes), benchmark::Counter::kAvgIterations);
}

// The front's factor, 2.875, that of the surfactant's total in this soil (as in the
// rules' tests); half the cell behind it.
SurfactantFrontCase half_parted_case() {
    SurfactantFrontCase k;
    k.r_front = 2.875;
    k.own = 3.0;
    k.por = k.epor = 0.4;
    k.share = 0.5;
    k.advance = 0.1;
    return k;
}

void BM_SurfactantFront_Swept(benchmark::State& state) {
    run(state, true, [](const CountedWater& ahead, const CountedWater& behind) {
        SurfactantFrontCase k = half_parted_case();
        double p = 0.0;
        // The water ahead at 0.3 (factor 1 + 1.875 * 0.3^-0.4 = 4.04, slower than the
        // front) beside clean water behind: what the front swept up is in the cell.
        k.total = 0.5 * ahead.probe(0.3, p) * 0.4 * p + 0.01;
        k.before = 0.3;
        return water_ahead_rule(k, ahead, behind);
    });
}

void BM_SurfactantFront_Overtaken(benchmark::State& state) {
    run(state, false, [](const CountedWater& ahead, const CountedWater& behind) {
        SurfactantFrontCase k = half_parted_case();
        k.m_behind = 1.0;
        double p = 0.0;
        k.entering = behind.probe(0.5, p);  // mobile 2 c: dissolved 0.5
        k.total = 0.5 * k.entering * 0.4 * 1.0;
        k.below = 0.0;
        return surfactant_front_rule(k, ahead, ahead);
    });
}

BENCHMARK(BM_SurfactantFront_Swept);
BENCHMARK(BM_SurfactantFront_Overtaken);

}  // namespace
