// A linear contaminant entering with a surfactant above its cmc whose front it gathers
// on: behind the front (micelles) the contaminant is faster than the front, ahead of it
// slower, so what overtakes the front piles up on it.  Column of physics_column.hpp
// (v 0.1, length 1), the surfactant (cmc 0.5, entering at 1) sorbing linearly up to its
// cmc, the contaminant (c0 1) sorbed linearly and dissolved in the micelles in
// proportion (mic 2: behind the front the micelles hold as much as the water), none on
// the sorbed surfactant.
// - Without grains (rho/theta 3.75; Kd 0.24, the surfactant's K 0.4): the front's
//   factor (cmc + 3.75 K cmc + 1 - cmc) / 1 = 1.75, the contaminant's 1 + 3.75 Kd = 1.9
//   ahead of it and (1.9 + 1) / 2 = 1.45 behind.  By the characteristics the
//   contaminant is a delta on the front from the start: of the inflow v c0 t the water
//   behind the front (up to x = v t / 1.75) holds 1.45 c0 x, the rest rides on the
//   front.  The cumulated outflow (concentration times time) is 0 until the front
//   arrives at 17.5, then 3 + (t - 17.5): a jump of 3.
// - With porous grains (the grain model at `f_eq` 0.5; rho/theta 2.625, Kd 0.9/2.625,
//   the surfactant's K 0.75/(2.625 cmc)): the same front, the contaminant's factor with
//   the water's sites alone 1.45 ahead of it and 1.225 behind, with the grains' sites
//   and pore water at equilibrium 2.35 and 1.675.  It crosses the front, runs ahead until
//   the grains slow it below the front, which sweeps it up again: no closed form.  The
//   reference is the fine grid of grain_column_reference.hpp with the surfactant's
//   front a shock at its factor, 800 cells of 16 shells: 400 cells of 16 shells, and 800
//   of 8, move its cumulated outflow by at most 0.033 and 0.035 (1600 cells of 16
//   shells by 0.012), a tenth of the program's error on 20 cells.
// A delta has no outlet value to converge to (the fine grid's peak grows with its own
// cells, with grains too); what converges is the cumulated outflow, its error at the
// end and the time at which half the gathered mass has left.  Without grains the
// cumulated outflow is judged outside the band of the closed form shifted by one
// retarded cell passage of the front and one step either way (a jump released within
// that window is no error), with grains directly.  The outlet's peak: never above the
// reference's largest mean over a step (2 %: a spike beyond the physics); without
// grains no lower than the reference's largest mean over the window, with grains a hump
// above the inflow (1.1 c0): the plain update of the front cell spreads the gathered
// contaminant over that cell and the next, below the window's mean (1.31/1.58/2.00 on
// 20/40/80 cells), sharpness second to convergence.
//
// Measured on 20/40/80 cells (before: the build whose front cell under the grain model
// crossed the contaminant ahead of the front):
//   without grains  band 0/0/0, L1 0.36/0.24/0.13, final within 1.1e-7, half at
//                   17.44/17.53/17.47 (17.50), peak 6.36/11.87/21.51 in [3.12, 7.75],
//                   [5.55, 15.50], [10.10, 30.00]
//   with grains     largest 0.38/0.19/0.084 (before 0.30/0.22/0.21; outside the band
//                   0.039/0.031/0.030), L1 0.45/0.17/0.065 (0.46/0.27/0.16), final
//                   6.4e-4/1.7e-4/2.5e-5, half at 18.155/18.144/18.148 (18.136), peak
//                   1.15/1.38/1.95 of step means 1.80/2.18/2.62 (before 1.27/1.50/2.83,
//                   above the fine grid's on 80 cells)
// Without grains the front's rule moves what gathers with the front, as the
// characteristics do, and meets every limit; the plain update there released the delta
// over twice the window (L1 1.04/0.60/0.22, peak 2.67/4.49/10.40, below the window's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "support/scratch.hpp"
#include "transport/grain_column_reference.hpp"
#include "transport/physics_column.hpp"
#include "transport/physics_reference.hpp"

namespace torva::physics {
namespace {

using test_support::TempDir;

constexpr double kFront = 1.75;     // the surfactant front's factor
constexpr double kEnd = 30.0;       // the runs' end
constexpr double kGathered = 3.0;   // the delta's mass without grains (c0 time units)

// The cumulated outflow of the delta without grains.
double delta_outflow(double t) { return t < kFront / kV ? 0.0 : kGathered + (t - kFront / kV); }

// The program's column of the case.
PhysColumn gathering_column(int nix, bool grains) {
    PhysColumn col;
    col.nix = nix;
    col.t_end = kEnd;
    col.surfactant = true;
    col.mono = 0.0;
    col.mic = 2.0;
    const double rt = grains ? 2.625 : kRhoTheta;
    col.f_eq = grains ? 0.5 : 1.0;
    col.strong = {1, 0.9 / rt, 0.0};
    col.monolayer = {1, (kFront - 1.0) / (rt * 0.5), 0.0};
    return col;
}

// The reference grid on the grain column's soil; without grains its water alone, with
// all the sites.
GrainColumn grain_reference(int cells, int nodes, bool grains) {
    GrainColumn g;
    g.n = cells;
    g.nodes = nodes;
    g.iso = Sorption{1, 0.9 / 2.625, 0.0};
    g.inflow = [](double) { return 1.0; };
    g.r_front = kFront;
    g.mic_behind = 1.0;
    if (!grains) {
        g.f_eq = 1.0;
        g.de = 0.0;
    }
    return g;
}

// An outlet (means over steps dt) against a reference's cumulated outflow ref(t).
struct GatherError {
    double largest = 0.0;  // of the cumulated outflow outside [ref(t - band), ref(t + band)]
    double l1 = 0.0;       // of the cumulated outflow
    double final = 0.0;    // of the cumulated outflow at the end
    double t_half = NAN;   // when the cumulated outflow reaches half the gathered mass
    double peak = 0.0;
    double ref_step = 0.0;    // the reference's largest mean over a step
    double ref_window = 0.0;  // ... over the window `smooth`
};

GatherError gather_error(const std::vector<double>& outlet, double dt, double band, double smooth,
                         const std::function<double(double)>& ref) {
    GatherError e;
    double cum = 0.0;
    for (std::size_t k = 0; k < outlet.size(); ++k) {
        const double a = dt * static_cast<double>(k), b = a + dt, before = cum;
        cum += outlet[k] * dt;
        e.largest = std::max({e.largest, ref(std::max(b - band, 0.0)) - cum, cum - ref(b + band)});
        e.l1 += std::fabs(cum - ref(b)) * dt;
        e.peak = std::max(e.peak, outlet[k]);
        e.ref_step = std::max(e.ref_step, (ref(b) - ref(a)) / dt);
        e.ref_window = std::max(e.ref_window, (ref(b + smooth) - ref(b)) / smooth);
        if (std::isnan(e.t_half) && cum >= 0.5 * kGathered) e.t_half = a + (0.5 * kGathered - before) / outlet[k];
    }
    e.final = cum - ref(dt * static_cast<double>(outlet.size()));
    return e;
}

// When ref first reaches half the gathered mass (to 1e-3).
double half_time(const std::function<double(double)>& ref) {
    double t = 0.0;
    while (t < kEnd && ref(t) < 0.5 * kGathered) t += 1.0e-3;
    return t;
}

// The reference grid meets the closed form where the grains neither exchange nor hold
// sites: its cumulated outflow's L1 error falls at first order with its cells (measured
// 0.374 and 0.182 on 200 and 400 cells; its front cells hold the micelles over their
// share behind the front), exact at the end, and half the delta leaves within one
// retarded cell passage and one step of 17.5.
TEST(GatheringFront, FineGridMeetsTheDelta) {
    double l1_coarse = INFINITY;
    for (int n : {200, 400}) {
        const OutletRecord o = solve(grain_reference(n, 4, false), kEnd);
        double l1 = 0.0;
        for (std::size_t k = 1; k < o.cum.size(); ++k)
            l1 += std::fabs(o.cum[k] - delta_outflow(o.dt * static_cast<double>(k))) * o.dt;
        EXPECT_LT(l1, 0.55 * l1_coarse) << n << " cells";
        EXPECT_NEAR(o.cum.back(), delta_outflow(kEnd), 1.0e-9) << n << " cells";
        const double w = kFront / n / kV + o.dt;
        EXPECT_NEAR(half_time([&](double t) { return o.at(t); }), kFront / kV, w) << n << " cells";
        l1_coarse = l1;
    }
}

TEST(GatheringFront, OutletConvergesWithTheCells) {
#ifdef TORVA_SANITIZE
    // The fine grid and the finest column are slow under the sanitizers.
    const int ref_cells = 400, ref_nodes = 8;
    const std::vector<int> cells{20, 40};
#else
    const int ref_cells = 800, ref_nodes = 16;
    const std::vector<int> cells{20, 40, 80};
#endif
    const OutletRecord fine = solve(grain_reference(ref_cells, ref_nodes, true), kEnd);
    for (bool grains : {false, true}) {
        const char* name = grains ? "with grains" : "without grains";
        const auto ref = [&](double t) { return grains ? fine.at(t) : delta_outflow(t); };
        const double t_half = half_time(ref);
        GatherError coarse;
        coarse.largest = coarse.l1 = coarse.final = INFINITY;
        for (int nix : cells) {
            TempDir dir;
            const PhysColumn col = gathering_column(nix, grains);
            const RunResult r = run_column(col);
            ASSERT_TRUE(r.ok) << name << ", " << nix << " cells";
            EXPECT_LT(r.balance, 1.0e-9) << name << ", " << nix << " cells";
            const double w = kFront / nix / kV + col.dt();
            const GatherError e = gather_error(r.outlet, col.dt(), grains ? 0.0 : w, w, ref);
            EXPECT_TRUE(e.largest < 0.6 * coarse.largest || e.largest < 1.0e-6)
                << name << ", " << nix << " cells: " << e.largest << " after " << coarse.largest;
            EXPECT_LT(e.l1, 0.7 * coarse.l1) << name << ", " << nix << " cells";
            EXPECT_TRUE(std::fabs(e.final) < std::fabs(coarse.final) || std::fabs(e.final) < 1.0e-6)
                << name << ", " << nix << " cells: " << e.final << " after " << coarse.final;
            EXPECT_NEAR(e.t_half, t_half, w) << name << ", " << nix << " cells";
            EXPECT_LE(e.peak, 1.02 * e.ref_step) << name << ", " << nix << " cells";
            EXPECT_GE(e.peak, grains ? 1.1 : e.ref_window) << name << ", " << nix << " cells";
            coarse = e;
        }
    }
}

}  // namespace
}  // namespace torva::physics
