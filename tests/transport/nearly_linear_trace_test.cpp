// A degrading, nearly linear Freundlich contaminant entering a clean or trace-holding
// column, run by the built program on the column of physics_column.hpp (L = 1, v = 0.1,
// rho/theta = 3.75, steps of 0.8 dx/v) over 20, 40, 80 and 160 cells: nothing reaches
// the outlet before its shock, and the outlet stays within what the tracked route allows
// on each grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/scratch.hpp"
#include "transport/physics_column.hpp"
#include "transport/physics_reference.hpp"

namespace torva::physics {
namespace {

using test_support::TempDir;

// Freundlich (0.5, n) with n from 0.95 to 0.999, c0 = 1 from t = 0, its dissolved amount
// decaying at first order (half-life 10), the column clean or holding a trace (sorbed
// 1e-10, 1e-8 or 1e-7 per mass of soil).  Physics: along every characteristic from the
// inlet v dc/dx = -lambda c whatever the isotherm, so behind the loading shock the water
// holds c0 exp(-lambda x / v) and the outlet never more than the plateau
// c0 exp(-lambda L / v) = 0.5; the shock moves at the chord from the trace to that
// water, dx/dt = v (c - ct) / (c - ct + 3.75 (q(c) - q(ct))), integrated here by the
// midpoint rule.  Ahead of it the outlet carries the trace (below 3e-7).  Limits:
// - nothing above 1 % of c0 earlier than one retarded cell passage (at the plateau's
//   factor) plus one step before the shock (a parcel moved upwind into the trace-holding
//   water once put a foot of about a tenth of c0 there, at every resolution);
// - the outlet above the plateau by no more than the tracked route gave for such runs
//   when these limits were set, on each grid: 2.9/2.1/1.4/0.9 % of c0 on 20/40/80/160
//   cells (exponent 0.95 over a trace and the clean column's runs, on the column
//   example with a half-life of one day).
// Measured now (largest excess over all rows): 1.59/0.91/0.52/0.29 %, nothing ahead of
// the shock but the trace; before, over a trace the parcels reached 5.51 c0 (exponent
// 0.99, trace 1e-10, 160 cells).
TEST(NearlyLinearTrace, QuietBeforeItsShockAndWithinEachGridsAllowance) {
    const double half_life = 10.0, lambda = std::log(2.0) / half_life;
    const double plateau = std::exp(-lambda * 1.0 / kV);
    const int cells[] = {20, 40, 80, 160};
    const double allowed[] = {0.029, 0.021, 0.014, 0.009};
#ifdef TORVA_SANITIZE
    // The finer columns are slow under the sanitizers: the two coarsest.
    const std::size_t grids = 2;
#else
    const std::size_t grids = std::size(cells);
#endif
    for (double n : {0.95, 0.98, 0.99, 0.995, 0.999}) {
        const Sorption soil{2, 0.5, n};
        for (double loaded : {0.0, 1.0e-10, 1.0e-8, 1.0e-7}) {
            const double ct = loaded > 0.0 ? std::pow(loaded / 0.5, 1.0 / n) : 0.0;
            const double t_arr = trace_shock_time(soil, ct, lambda, kV, kRhoTheta);
            for (std::size_t g = 0; g < grids; ++g) {
                TempDir dir;
                const PhysColumn col = trace_column(cells[g], n, loaded, half_life, t_arr + 10.0);
                const RunResult r = run_column(col);
                const std::string name = "exponent " + std::to_string(n) + ", trace " + std::to_string(loaded) + ", " +
                                         std::to_string(cells[g]) + " cells";
                ASSERT_TRUE(r.ok) << name;
                const double dt = col.dt();
                const double window = (1.0 + kRhoTheta * soil.q(plateau) / plateau) / cells[g] / kV + dt;
                double early = 0.0;
                for (std::size_t k = 0; k < r.outlet.size(); ++k)
                    if (static_cast<double>(k + 1) * dt < t_arr - window) early = std::max(early, r.outlet[k]);
                EXPECT_LE(early, 0.01) << name;
                EXPECT_LE(top(r.outlet) - plateau, allowed[g]) << name;
            }
        }
    }
}

}  // namespace
}  // namespace torva::physics
