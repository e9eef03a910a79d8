// Front tracking against closed forms: the Riemann problems of a small level table, single
// shocks that must reach the outlet exactly, a Langmuir desorption fan and a Langmuir
// pulse whose loading shock is caught by its own fan, on 20 to 160 cells with the levels
// of front_levels.  Column of length 1, pore velocity 0.1, rho/theta 3.75, steps of 0.8
// cell passages (dt only samples the outlet: the tracker has no step bound).
#include "transport/front_track.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "transport/physics_reference.hpp"

namespace torva {
namespace {

constexpr double kV = 0.1, kRt = 3.75;
constexpr int kCells[] = {20, 40, 80, 160};

using physics::Sorption;

double content_of(const Sorption& s, double c) { return c + kRt * s.q(c); }
double slope_of(const Sorption& s, double c) { return 1.0 + kRt * s.dq(c); }

// Mean of f over [a, b], five-point Gauss on 8 pieces between the kinks `brk`.
double mean_over(const std::function<double(double)>& f, double a, double b, std::vector<double> brk) {
    static constexpr double x[] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                   0.9061798459386640};
    static constexpr double w[] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                                   0.2369268850561891};
    brk.erase(std::remove_if(brk.begin(), brk.end(), [&](double p) { return p <= a || p >= b; }), brk.end());
    brk.insert(brk.begin(), a);
    brk.push_back(b);
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < brk.size(); ++i) {
        const double h = (brk[i + 1] - brk[i]) / 8.0;
        for (int p = 0; p < 8; ++p) {
            const double m = brk[i] + (p + 0.5) * h;
            for (int g = 0; g < 5; ++g) sum += w[g] * f(m + 0.5 * h * x[g]) * 0.5 * h;
        }
    }
    return sum / (b - a);
}

// Time the step means of the outlet cross `level` (interpolated between step middles).
double crossing(const std::vector<double>& out, double dt, double level, bool falling) {
    for (std::size_t k = 1; k < out.size(); ++k) {
        if (falling ? out[k] <= level : out[k] >= level) {
            return (static_cast<double>(k) - 0.5) * dt + (out[k - 1] - level) / (out[k - 1] - out[k]) * dt;
        }
    }
    return INFINITY;
}

// A run on nix cells: the column at c_init, inflow c_in up to t_switch, then c_after.
struct TrackRun {
    std::vector<double> out;  // step means of c at the outlet
    double dt = 0.0, dx = 0.0;
    double balance = 0.0;  // (content - initial - in + out) / (initial + in)
    int most_jumps = 0;
};

TrackRun track_run(const Sorption& s, double cmin, double cmax, int nix, double c_init, double c_in, double t_switch,
        double c_after, double t_end) {
    TrackRun r;
    r.dx = 1.0 / nix;
    r.dt = 0.8 * r.dx / kV;
    Real1 c, tv;
    int ierr = 0;
    front_levels([&](double cc) { return content_of(s, cc); }, [&](double cc) { return slope_of(s, cc); }, cmin,
                 cmax, nix, c, tv, ierr);
    EXPECT_EQ(ierr, 0);
    const auto level = [&](double cc) {
        for (int i = 1; i <= static_cast<int>(c.size()); ++i)
            if (c(i) == cc) return i;
        ADD_FAILURE() << "no level " << cc;
        return 1;
    };
    Real1 edges(nix + 1);
    for (int i = 1; i <= nix + 1; ++i) edges(i) = (i - 1) * r.dx;
    FrontTrack ft;
    // Room for the fan of one inflow change and the shock it may meet.
    ft.setup(c, tv, kV, edges, static_cast<int>(c.size()) + 2, level(c_init), ierr);
    EXPECT_EQ(ierr, 0);
    const double m0 = ft.content();
    double in = 0.0, outflow = 0.0;
    const int nst = static_cast<int>(std::lround(t_end / r.dt));
    const int nswitch = std::isfinite(t_switch) ? static_cast<int>(std::lround(t_switch / r.dt)) : nst;
    for (int k = 0; k < nst; ++k) {
        const double ck = k < nswitch ? c_in : c_after;
        const double o = ft.step(r.dt, level(ck), ierr);
        EXPECT_EQ(ierr, 0);
        r.out.push_back(o / (kV * r.dt));
        in += kV * ck * r.dt;
        outflow += o;
        r.most_jumps = std::max(r.most_jumps, ft.jumps());
    }
    Real1 cells(nix);
    ft.cell_contents(cells);
    double m = 0.0;
    for (int i = 1; i <= nix; ++i) m += cells(i);
    r.balance = (m - m0 - in + outflow) / (m0 + in);
    return r;
}

// Levels c 0, 1, 2, 3 with T 0, 1, 3, 4 and v 1: the level points (T, c) bend both ways,
// so the hull is worked out by hand.  Clean water into the column at 3: the lower hull
// skips c = 1, giving 0|2 at (2 - 0)/(3 - 0) = 2/3 and 2|3 at (3 - 2)/(4 - 3) = 1.  Water
// at 3 into a clean column: the upper hull skips c = 2, giving 3|1 at (3 - 1)/(4 - 1) = 2/3
// and 1|0 at 1.  The contents per cell and the outflow follow from these two speeds.
TEST(FrontTrack, RiemannProblemsOfALevelTableFollowTheirHull) {
    Real1 c(4), tv(4), edges(5);
    const double cv[] = {0.0, 1.0, 2.0, 3.0}, tvv[] = {0.0, 1.0, 3.0, 4.0};
    for (int i = 1; i <= 4; ++i) {
        c(i) = cv[i - 1];
        tv(i) = tvv[i - 1];
        edges(i) = 0.25 * (i - 1);
    }
    edges(5) = 1.0;
    struct Row {
        int init, in;
        int left[2], right[2];
        double cells[4];  // after 0.6: jumps at 0.4 and 0.6
        double out1, out2;  // outflow over 0..0.6 and 0.6..1.6 (jumps leave at 1 and 1.5)
    };
    const Row rows[] = {
        {4, 1, {1, 3}, {3, 4}, {0.0, 3 * 0.1, 3 * 0.1 + 4 * 0.15, 1.0}, 3 * 0.6, 3 * 0.4 + 2 * 0.5},
        {1, 4, {4, 2}, {2, 1}, {1.0, 4 * 0.15 + 1 * 0.1, 1 * 0.1, 0.0}, 0.0, 0.0 * 0.4 + 1 * 0.5 + 3 * 0.1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("inflow level " + std::to_string(row.in));
        FrontTrack ft;
        int ierr = 0;
        ft.setup(c, tv, 1.0, edges, 4, row.init, ierr);
        ASSERT_EQ(ierr, 0);
        EXPECT_DOUBLE_EQ(ft.step(0.6, row.in, ierr), row.out1);
        ASSERT_EQ(ft.jumps(), 2);
        for (int k = 1; k <= 2; ++k) {
            EXPECT_EQ(ft.left_level(k), row.left[k - 1]);
            EXPECT_EQ(ft.right_level(k), row.right[k - 1]);
        }
        EXPECT_DOUBLE_EQ(ft.position(1), 0.4);
        EXPECT_DOUBLE_EQ(ft.position(2), 0.6);
        Real1 amount(4);
        ft.cell_contents(amount);
        for (int i = 1; i <= 4; ++i) EXPECT_NEAR(amount(i), row.cells[i - 1], 1e-15) << "cell " << i;
        EXPECT_NEAR(ft.step(1.0, row.in, ierr), row.out2, 1e-15);
        EXPECT_EQ(ft.jumps(), 0);
        EXPECT_EQ(ft.outlet_level(), row.in);
    }
}

// A table whose T does not rise is refused; inflow changes faster than the jumps can
// merge overflow the room given, which the step reports instead of writing past it.
TEST(FrontTrack, RefusesWhatItCannotHold) {
    Real1 c(4), tv(4), edges(2);
    for (int i = 1; i <= 4; ++i) {
        c(i) = i - 1.0;
        tv(i) = i == 3 ? 1.0 : i - 1.0;
    }
    edges(2) = 1.0;
    FrontTrack ft;
    int ierr = 0;
    ft.setup(c, tv, 1.0, edges, 4, 1, ierr);
    EXPECT_EQ(ierr, 1);
    const double tvv[] = {0.0, 1.0, 3.0, 4.0};
    for (int i = 1; i <= 4; ++i) tv(i) = tvv[i - 1];
    ft.setup(c, tv, 1.0, edges, 4, 1, ierr);
    ASSERT_EQ(ierr, 0);
    ft.step(0.01, 5, ierr);
    EXPECT_EQ(ierr, 1);
    // 3 into 0, 0 into 3: two jumps each (see the hull test), the room of four is full.
    for (const int in : {4, 1}) {
        ft.step(0.01, in, ierr);
        EXPECT_EQ(ierr, 0);
    }
    ft.step(0.01, 4, ierr);
    EXPECT_EQ(ierr, 2);
}

// Single shocks: Freundlich exponent 1.5 (K 0.5) column at 1 flushed with clean water
// leaves at L (1 + rt K)/v = 28.75; Freundlich 0.6 (K 0.5) loading at 1 into a trace of
// 1e-3 arrives at L R/v with the chord factor R = 1 + rt (q(1) - q(1e-3))/(1 - 1e-3)
// (28.471); linear (Kd 1) loading at 1 arrives at (1 + rt)/v = 47.5.  Each stays one jump
// whatever levels lie between its states (collinear for the linear isotherm), so every
// outlet step mean equals the closed form's to rounding.
TEST(FrontTrack, SingleShocksReachTheOutletExactly) {
    const Sorption fr_convex{2, 0.5, 1.5}, fr_concave{2, 0.5, 0.6}, linear{1, 1.0, 0.0};
    const double r_concave = 1.0 + kRt * (fr_concave.q(1.0) - fr_concave.q(1e-3)) / (1.0 - 1e-3);
    struct Case {
        const char* name;
        Sorption s;
        double cmin, c_init, c_in, arrival, t_end;
    };
    const Case cases[] = {
        {"Freundlich 1.5 desorption", fr_convex, 0.0, 1.0, 0.0, 28.75, 40.0},
        {"Freundlich 0.6 loading", fr_concave, 1e-3, 1e-3, 1.0, 10.0 * r_concave, 40.0},
        {"linear loading", linear, 0.0, 0.0, 1.0, 47.5, 55.0},
    };
    for (const Case& cs : cases) {
        for (const int nix : kCells) {
            SCOPED_TRACE(std::string(cs.name) + ", " + std::to_string(nix) + " cells");
            const TrackRun r = track_run(cs.s, cs.cmin, 1.0, nix, cs.c_init, cs.c_in, INFINITY, cs.c_in, cs.t_end);
            double err = 0.0;
            for (std::size_t k = 0; k < r.out.size(); ++k) {
                const double a = static_cast<double>(k) * r.dt;
                const double before = std::clamp((cs.arrival - a) / r.dt, 0.0, 1.0);
                err = std::max(err, std::fabs(r.out[k] - (before * cs.c_init + (1.0 - before) * cs.c_in)));
            }
            EXPECT_LE(err, 1e-10);
            EXPECT_EQ(r.most_jumps, 1);
            EXPECT_LE(std::fabs(r.balance), 1e-13);
        }
    }
}

// Langmuir (affinity 2, capacity 0.5) column at 1 flushed with clean water: a fan whose
// characteristics give the outlet c with t = L T'(c)/v, from the head at
// 10 (1 + 3.75/9) = 14.17 down to 0 at 47.5.  The 0.95 level passes at 10 (1 + 3.75/2.9^2)
// = 14.459 within a cell passage and a step; the error against the closed form's step
// means must fall about twofold with each refinement, its largest one too (a level set
// that did not refine would pass the 0.95 probe but stop falling).
TEST(FrontTrack, DesorptionFanHeadAndErrorFallWithTheCells) {
    const Sorption lang{3, 2.0, 0.5};
    const auto exact = [](double t) {
        if (t <= 10.0 * (1.0 + 3.75 / 9.0)) return 1.0;
        if (t >= 47.5) return 0.0;
        return 0.5 * (std::sqrt(3.75 / (t / 10.0 - 1.0)) - 1.0);
    };
    const double t95 = 10.0 * (1.0 + 3.75 / (2.9 * 2.9));
    double l1_prev = 0.0, max_prev = 0.0;
    for (const int nix : kCells) {
        SCOPED_TRACE(std::to_string(nix) + " cells");
        const TrackRun r = track_run(lang, 0.0, 1.0, nix, 1.0, 0.0, INFINITY, 0.0, 55.0);
        double l1 = 0.0, emax = 0.0;
        for (std::size_t k = 0; k < r.out.size(); ++k) {
            const double a = static_cast<double>(k) * r.dt;
            const double e = std::fabs(r.out[k] - mean_over(exact, a, a + r.dt, {10.0 * (1.0 + 3.75 / 9.0), 47.5}));
            l1 += e * r.dt;
            emax = std::max(emax, e);
        }
        const double w = (1.0 + 3.75 / (2.9 * 2.9)) * r.dx / kV + r.dt;
        EXPECT_NEAR(crossing(r.out, r.dt, 0.95, true), t95, w);
        if (nix > kCells[0]) {
            EXPECT_LT(l1, 0.65 * l1_prev);
            EXPECT_LT(emax, 0.65 * max_prev);
        }
        l1_prev = l1;
        max_prev = emax;
        EXPECT_LE(std::fabs(r.balance), 1e-13);
    }
}

// Langmuir pulse (affinity 2, capacity 0.5) of c = 1 for 4 into a clean column: the head
// of the desorption fan catches the loading shock at 10.8, and the shock, eroded by the
// fan, reaches the outlet at 24.86 carrying 0.429 (characteristics and the shock's
// Rankine-Hugoniot path by Runge-Kutta, physics::PulseShock).  Nothing leaves before it;
// its front passes within a cell passage and a step; the top stays below 1.02 times what
// the shock carried that long before its arrival (a coarse split keeps too much of the
// top); the error against the closed form falls about twofold with each refinement.
TEST(FrontTrack, PulseShockErodedByItsFan) {
    const Sorption lang{3, 2.0, 0.5};
    const physics::PulseShock shock(lang);
    ASSERT_NEAR(shock.arrival, 24.859, 1e-3);
    const double carried = shock.fan(1.0, shock.arrival);
    ASSERT_NEAR(carried, 0.4292, 1e-4);
    const double r_arrival = 1.0 + kRt * lang.q(carried) / carried;
    double l1_prev = 0.0;
    for (const int nix : kCells) {
        SCOPED_TRACE(std::to_string(nix) + " cells");
        const TrackRun r = track_run(lang, 0.0, 1.0, nix, 0.0, 1.0, 4.0, 0.0, 60.0);
        const double w = r_arrival * r.dx / kV + r.dt;
        double l1 = 0.0, top = 0.0, before = 0.0;
        for (std::size_t k = 0; k < r.out.size(); ++k) {
            const double a = static_cast<double>(k) * r.dt;
            const double ex =
                mean_over([&](double t) { return shock.outlet(t); }, a, a + r.dt, {shock.arrival, 51.5});
            l1 += std::fabs(r.out[k] - ex) * r.dt;
            top = std::max(top, r.out[k]);
            if (a + r.dt <= shock.arrival - w) before = std::max(before, r.out[k]);
        }
        EXPECT_LE(before, 0.01);
        EXPECT_NEAR(crossing(r.out, r.dt, 0.5 * carried, false), shock.arrival, w);
        EXPECT_LE(top, 1.02 * shock.carried(shock.arrival - w));
        if (nix > kCells[0]) {
            EXPECT_LT(l1, 0.65 * l1_prev);
        }
        l1_prev = l1;
        EXPECT_LE(std::fabs(r.balance), 1e-13);
    }
}

}  // namespace
}  // namespace torva
