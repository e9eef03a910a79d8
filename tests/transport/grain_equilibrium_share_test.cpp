// The grain model with a small, a half and a large share of the sites at equilibrium
// (f_eq 0.1, 0.5, 0.9; Langmuir (2, 0.5) at each, Freundlich (0.5, 0.8) at 0.9, its
// other two shares measured below): a pulse of c0 = 1 over 4 time units into the clean
// column of physics_column.hpp (porous grains, the rest of the sites inside them),
// against the fine grid with spherical grain nodes of grain_column_reference.hpp (its
// own advection, grain grid and time stepping).
//
// At a large share the loading front stays a shock up to the outlet (the grains hold too
// little to spread it).  The program carries it as a jump, which lands within one
// retarded cell passage plus a step of the true one; the fine grid smears it over a few
// of its cells and steepens it when refined (its outlet at the front moves by up to 0.034
// (Langmuir) and 0.073 (Freundlich) from 200 to 400 cells).  The largest step error of
// the outlet there measures where the jump falls within a step and how much the fine
// grid smears it, not convergence: over all steps at f_eq 0.9, 0.063/0.041/0.051/0.068
// (Langmuir) and 0.19/0.13/0.064/0.064 (Freundlich) on 20/40/80/160 cells, each at the
// front's arrival.  So the front's window (the fine grid's front time t_f, where its
// outlet rises most steeply, plus and minus t_f/cells + dt) is left out of the largest
// error; the time-integrated error and the error of the cumulated outlet (what has left
// so far, continuous through a jump) count every step.  All three fall with the cells
// at every share, about as the first order does.  Measured on 20/40/80/160 cells against
// the fine grid of 400 cells and 16 shells, largest off the front:
//   Langmuir   0.1: 0.022/0.0097/0.0054/0.0026   0.5: 0.039/0.022/0.015/0.0078
//              0.9: 0.056/0.036/0.018/0.012
//   Freundlich 0.1: 0.022/0.0097/0.0039/0.0023   0.5: 0.044/0.021/0.012/0.0083
//              0.9: 0.091/0.048/0.021/0.021
// cumulated outlet: Langmuir 0.14/0.064/0.027/0.0087, 0.23/0.11/0.053/0.022,
// 0.25/0.13/0.063/0.030; Freundlich 0.12/0.058/0.025/0.0088, 0.21/0.10/0.048/0.021,
// 0.26/0.13/0.062/0.029.  At 160 cells the program comes within what separates the fine
// grid from its own refinement (up to 0.013 off the front at f_eq 0.9), so the test
// stops at 80.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch.hpp"
#include "transport/grain_column_reference.hpp"
#include "transport/physics_column.hpp"

namespace torva::physics {
namespace {

using test_support::TempDir;

constexpr double kPulse = 4.0, kEnd = 60.0;

struct ShareCase {
    std::string name;
    Iso iso;
    double f_eq;
};

// The fine grid's outlet on n cells and `nodes` shells.
OutletRecord fine_outlet(const ShareCase& k, int n, int nodes) {
    GrainColumn g;
    g.iso = Sorption{k.iso.type, k.iso.k1, k.iso.k2};
    g.f_eq = k.f_eq;
    g.inflow = [](double t) { return t < kPulse ? 1.0 : 0.0; };
    g.n = n;
    g.nodes = nodes;
    return solve(g, kEnd);
}

// The time between two intervals of 0.01 at which the fine outlet's mean rises most.
double front_time(const OutletRecord& ref) {
    constexpr double h = 0.01;
    double t_front = 0.0, steepest = 0.0;
    for (int s = 1; s * h < kEnd - h; ++s) {
        const double t = s * h, rise = ref.mean(t, t + h) - ref.mean(t - h, t);
        if (rise > steepest) {
            steepest = rise;
            t_front = t;
        }
    }
    return t_front;
}

// The program's outlet against the fine grid: largest step error outside the front's
// window, the time-integrated error, and the largest error of the cumulated outlet.
struct ShareError {
    double off_front = 0.0, l1 = 0.0, cumulated = 0.0;
};

ShareError errors(const std::vector<double>& outlet, double dt, const OutletRecord& ref, double t_front, int nix) {
    ShareError e;
    const double window = t_front / nix + dt;
    double cum = 0.0;
    for (std::size_t s = 0; s < outlet.size(); ++s) {
        const double a = dt * static_cast<double>(s), b = a + dt, d = std::fabs(outlet[s] - ref.mean(a, b));
        e.l1 += d * dt;
        cum += outlet[s] * dt;
        e.cumulated = std::max(e.cumulated, std::fabs(cum - ref.at(b)));
        if (b < t_front - window || a > t_front + window) e.off_front = std::max(e.off_front, d);
    }
    return e;
}

void check_share(const ShareCase& k, const std::vector<int>& cells) {
    // The fine grid of 400 cells and 16 shells, checked by its own refinement: off its
    // front it parts from that of 200 and 8 by no more than 0.015 (measured up to 0.013;
    // the front itself steepens).
    const OutletRecord rough = fine_outlet(k, 200, 8);
    const OutletRecord ref = fine_outlet(k, 400, 16);
    const double t_front = front_time(ref);
    double gap = 0.0;
    for (double a = 0.0; a < kEnd; a += 0.1)
        if (std::fabs(a + 0.05 - t_front) > 0.5)
            gap = std::max(gap, std::fabs(rough.mean(a, a + 0.1) - ref.mean(a, a + 0.1)));
    EXPECT_LT(gap, 0.015) << k.name << ": the fine grid is not settled";

    ShareError coarse{INFINITY, INFINITY, INFINITY};
    for (int nix : cells) {
        TempDir dir;
        PhysColumn col;
        col.nix = nix;
        col.strong = k.iso;
        col.f_eq = k.f_eq;
        col.t_pulse = kPulse;
        col.t_end = kEnd;
        const RunResult r = run_column(col);
        const std::string what = k.name + ", " + std::to_string(nix) + " cells";
        ASSERT_TRUE(r.ok) << what;
        EXPECT_LT(r.balance, 1.0e-10) << what;
        EXPECT_LE(top(r.outlet), 1.0 + 1.0e-9) << what;
        const ShareError e = errors(r.outlet, col.dt(), ref, t_front, nix);
        // First order halves each error per halving of the cells; measured 0.45 to 0.70
        // off the front, 0.40 to 0.53 for the integrated and the cumulated ones.
        EXPECT_LT(e.off_front, 0.8 * coarse.off_front) << what << ": " << e.off_front << " after " << coarse.off_front;
        EXPECT_LT(e.l1, 0.65 * coarse.l1) << what << ": " << e.l1 << " after " << coarse.l1;
        EXPECT_LT(e.cumulated, 0.65 * coarse.cumulated) << what << ": " << e.cumulated << " after " << coarse.cumulated;
        coarse = e;
    }
}

const Iso kLangmuir{3, 2.0, 0.5}, kFreundlich{2, 0.5, 0.8};

std::string share_name(const char* iso, double f_eq) {
    std::ostringstream s;
    s << iso << ", f_eq " << f_eq;
    return s.str();
}

// Every share on 20, 40 and 80 cells.  The fine grid and the grain nodes are slow under
// the sanitizers: there the large share of the Langmuir soil on its two coarsest columns.
TEST(GrainEquilibriumShare, LangmuirConvergesToTheFineGridAtEveryShare) {
#ifdef TORVA_SANITIZE
    check_share({share_name("Langmuir (2, 0.5)", 0.9), kLangmuir, 0.9}, {20, 40});
#else
    for (double f_eq : {0.1, 0.5, 0.9})
        check_share({share_name("Langmuir (2, 0.5)", f_eq), kLangmuir, f_eq}, {20, 40, 80});
#endif
}

// The Freundlich fine grid finds its roots by tangent steps with a power each, several
// times slower than the Langmuir one: the large share alone, whose front stays a shock
// (the half share of a Freundlich soil meets the fine grid in
// GrainDiffusingPulseMeetsTheFineGrid).
TEST(GrainEquilibriumShare, FreundlichAtTheLargeShareConvergesToTheFineGrid) {
#ifdef TORVA_SANITIZE
    GTEST_SKIP() << "slow under the sanitizers; the Langmuir case runs there";
#else
    check_share({share_name("Freundlich (0.5, 0.8)", 0.9), kFreundlich, 0.9}, {20, 40, 80});
#endif
}

}  // namespace
}  // namespace torva::physics
