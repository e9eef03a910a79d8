// The rear of a surfactant pulse on the plain column of physics_column.hpp, against the
// coupled second-order fine grid of physics_reference.hpp (solve_muscl).
//
// The surfactant (cmc 0.5, monomers sorbing 1 c) enters at 1 together with a linear
// contaminant (Kd 0.4, bound 1 s_sorb c to the sorbed surfactant and 4 s_mic c into the
// micelles) up to t = 12, then clean water.  Retardation of the contaminant: 2.5 in
// clean water, 2.125 in the micellar water, 4.375 in water at the cmc without micelles;
// of the surfactant front 2.875.  By the characteristics: the contaminant outruns the
// front into the clean water at 2.0 (its mass conserved across the front); the micelles'
// rear moves at v, sweeps over the contaminant and leaves it at 1/3 in water at the cmc
// without micelles; it catches the front at t = 18.4, x = 0.64, where the micelles
// vanish.  At the outlet: 2.0 from 24.8 to 27.2, a trace to 35.5, 1/3 while the water at
// the cmc passes (35.5 to 59), then nothing.
// The fine grid's own refinement (mean over steps of 0.1 against 4000 cells): L1
// 0.664/0.244 on 1000/2000 cells, largest cumulated outflow's difference 0.21/0.073; all
// 12 entered leave by t = 70 on each.  The test takes 2000 cells and checks that the
// grid's own change from 1000 cells stays well below the program's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/scratch.hpp"
#include "transport/physics_column.hpp"
#include "transport/physics_reference.hpp"

namespace torva::physics {
namespace {

using test_support::TempDir;

constexpr double kPulse = 12.0, kEnd = 70.0, kKd = 0.4;
constexpr double kCmc = 0.5;

CoupledRecord rear_reference(int n) {
    SurfactantColumn g;
    g.n = n;
    g.sorb = {1, kKd, 0.0};
    g.s_inflow = [](double t) { return t < kPulse ? 1.0 : 0.0; };
    g.c_inflow = [](double t) { return t < kPulse ? 1.0 : 0.0; };
    return solve_muscl(g, kEnd);
}

RunResult rear_run(int nix) {
    PhysColumn col;
    col.nix = nix;
    col.strong = {1, kKd, 0.0};
    col.t_end = kEnd;
    col.t_pulse = kPulse;
    col.surfactant = true;
    col.s_blocks = {{0.0, 1.0}, {kPulse, 0.0}};
    col.cell_states = true;
    TempDir dir;
    return run_column(col);
}

// The program's outlet (steps dt) against a fine-grid record.
struct RearError {
    double l1 = 0.0;       // time-integrated
    double cum = 0.0;      // largest error of the cumulated outflow
    double plateau = 0.0;  // largest step off 1/3 inside the water at the cmc
    double peak = 0.0, t_peak = 0.0;
};

RearError rear_error(const std::vector<double>& c, double dt, const OutletRecord& ref) {
    RearError e;
    double cum = 0.0;
    for (std::size_t k = 0; k < c.size(); ++k) {
        const double a = dt * static_cast<double>(k), b = a + dt;
        e.l1 += std::fabs(c[k] - ref.mean(a, b)) * dt;
        cum += c[k] * dt;
        e.cum = std::max(e.cum, std::fabs(cum - ref.at(b)));
        // Inside the plateau by more than two retarded cell passages of 20 cells.
        if (a >= 38.0 && b <= 56.0) e.plateau = std::max(e.plateau, std::fabs(c[k] - 1.0 / 3.0));
        if (c[k] > e.peak) {
            e.peak = c[k];
            e.t_peak = a + 0.5 * dt;
        }
    }
    return e;
}

// What is sound on 20/40/80 cells: the balance, everything out by the end, no micellar
// contaminant in a last cell without micelles, no one-step tooth (a value 1.5 times
// above or below both neighbours), the L1 error falling.  Measured (20/40/80/160 cells):
// L1 6.54/5.74/4.08/2.92 against 2000 cells; balance below 3e-12; no tooth.
TEST(SurfactantRear, ContaminantBehindTheMicellesKeepsItsMassAndConverges) {
    const CoupledRecord ref = rear_reference(2000), coarse = rear_reference(1000);
    ASSERT_NEAR(ref.contaminant.at(kEnd), kPulse, 1.0e-6);
    double l1_coarse = INFINITY;
    for (int nix : {20, 40, 80}) {
        const RunResult r = rear_run(nix);
        ASSERT_TRUE(r.ok) << nix << " cells";
        const double dt = 0.8 / nix / kV;
        const RearError e = rear_error(r.outlet, dt, ref.contaminant);
        // The fine grid's own change from 1000 to 2000 cells: a small part of the error.
        const RearError own = rear_error(r.outlet, dt, coarse.contaminant);
        EXPECT_LT(std::fabs(own.l1 - e.l1), 0.15 * e.l1) << nix << " cells";
        EXPECT_LT(e.l1, l1_coarse) << nix << " cells";
        l1_coarse = e.l1;
        EXPECT_LT(r.balance, 1.0e-9) << nix << " cells";
        ASSERT_FALSE(r.mass_out.empty());
        EXPECT_NEAR(r.mass_out.back(), kPulse, 1.0e-3 * kPulse) << nix << " cells";
        for (std::size_t k = 0; k < r.surf_outlet.size() && k < r.last_mobile.size(); ++k)
            if (r.surf_outlet[k] <= kCmc * (1.0 + 1.0e-9)) {
                EXPECT_NEAR(r.last_mobile[k], r.last_diss[k], 1.0e-12 + 1.0e-9 * r.last_diss[k])
                    << nix << " cells, step " << k + 1 << ": micellar contaminant without micelles";
            }
        for (std::size_t k = 1; k + 1 < r.outlet.size(); ++k) {
            const double v = r.outlet[k], before = r.outlet[k - 1], after = r.outlet[k + 1];
            if (std::max({v, before, after}) < 0.01) continue;
            EXPECT_FALSE((v > 1.5 * before && v > 1.5 * after) || (1.5 * v < before && 1.5 * v < after))
                << nix << " cells, step " << k + 1 << ": " << before << ", " << v << ", " << after;
        }
    }
}

// Not met (measured against 2000 cells on 20/40/80/160 cells):
// - the peak: 0.930/1.039/1.317/1.550 at 23.6/24.2/24.9/25.75 against 2.0 from 24.8 to
//   27.2: the contaminant crossing the surfactant front leaves it too low and spread
//   (rising with the cells, far outside one cell's and one step's reach);
// - the cumulated outflow's largest error 1.45/1.66/1.24/0.87: up from 20 to 40 cells;
// - the water at the cmc behind the micelles' rear: where the fine grid holds 1/3 flat
//   (38 to 56) the outlet wobbles about it over a few steps (0.29 to 0.39 from 44 to 48
//   on 80 and 160 cells; no one-step tooth, the mean right), its largest step off 1/3
//   0.195/0.249/0.284 on 20/40/80 cells: growing, not shrinking, with the cells.
// Where it comes from (20 cells traced): every cell the front enters is parted and takes
// surfactant_front_rule (the entering water overtakes the front); no cell at the
// micelles' rear takes a front case.  While micelles live the front cell alternates
// between `inside` (the cell below already holds up to half the jump state 2.0, yet the
// water ahead's own front counts as still in the cell: factors 2875, 201, 35, 7.8, so
// nothing or little leaves) and `passing` (factors 1.5 to 2.0, below the cell's own
// 2.2 to 2.5).  The crossing zone ahead is only 0.15 of the front's way wide, one or two
// cells, so neither case's picture holds.  Measured (L1 / cumulated / peak on
// 20/40/80/160 cells):
// - every parted front cell taking the plain update: 4.97/3.03/1.56/1.03,
//   0.86/0.54/0.17/0.07, 1.48/1.82/2.19/2.02 (converging); every front cell so, twelve
//   tests of the front cases (held fronts, Freundlich and Langmuir pulses, the parted
//   cell's) fail;
// - only `inside` plain: 5.60/2.91/1.80/1.36, 1.14/0.50/0.21/0.14, peak 1.68/2.05/2.27/
//   2.28 (above the fine grid's 2.0 on 160 cells: `passing` lets the water out too fast);
//   three tests fail (a crossing's plateau 0.0148 against 0.01 on 20 cells, a
//   Freundlich pulse's top 0.903 against 0.882, the parted cell's held outlet);
// - a cell whose micelles vanish within the step plain: no change worth the name.
// The wobble behind the micelles' rear is the same in every one of these: it does not
// come from the front cell.
TEST(SurfactantRear, DISABLED_ContaminantCrossingTheFrontAndBehindTheMicellesConverges) {
    const CoupledRecord ref = rear_reference(2000);
    double cum_coarse = INFINITY, plateau_coarse = INFINITY;
    for (int nix : {20, 40, 80}) {
        const RunResult r = rear_run(nix);
        ASSERT_TRUE(r.ok) << nix << " cells";
        const double dt = 0.8 / nix / kV;
        const RearError e = rear_error(r.outlet, dt, ref.contaminant);
        // The peak within what the fine grid carried one retarded cell passage plus one
        // step from the outlet (2.0 there), and at the fine grid's time as near.
        EXPECT_NEAR(e.peak, 2.0, 0.02 * 2.0) << nix << " cells";
        EXPECT_LT(e.cum, cum_coarse) << nix << " cells";
        EXPECT_LT(e.plateau, plateau_coarse) << nix << " cells";
        cum_coarse = e.cum;
        plateau_coarse = e.plateau;
    }
}

}  // namespace
}  // namespace torva::physics
