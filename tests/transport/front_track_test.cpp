// Front tracking against closed forms: the Riemann problems of a small level table, on
// and off its levels, single shocks that must reach the outlet exactly, a Langmuir
// desorption fan and a Langmuir pulse whose loading shock is caught by its own fan, a
// column started from a step, contents replaced as a reaction would, on 20 to 160 cells
// with the levels of front_levels.  Column of length 1, pore velocity 0.1, rho/theta 3.75, steps of 0.8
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

// A run on nix cells: the column at c_init (at c_below below the middle where that is a
// number), inflow c_in up to t_switch, then c_after.
struct TrackRun {
    std::vector<double> out;  // step means of c at the outlet
    double dt = 0.0, dx = 0.0;
    double balance = 0.0;  // (content - initial - in + out) / (initial + in)
    int most_jumps = 0;
};

TrackRun track_run(const Sorption& s, double cmin, double cmax, int nix, double c_init, double c_in, double t_switch,
        double c_after, double t_end, double c_below = NAN) {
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
    Real1 cell_c(nix), cell_t(nix);
    for (int i = 1; i <= nix; ++i) {
        cell_c(i) = 2 * i > nix && !std::isnan(c_below) ? c_below : c_init;
        cell_t(i) = tv(level(cell_c(i)));
    }
    FrontTrack ft;
    // Room for the fan of one inflow change and the shock it may meet.
    ft.setup(c, tv, kV, edges, static_cast<int>(c.size()) + 2, cell_c, cell_t, ierr);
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
// The hand table of the two tests below: levels c 0, 1, 2, 3 with T 0, 1, 3, 4 on four
// cells of a column of length 1.
struct HandTable {
    Real1 c{4}, tv{4}, edges{5};
    HandTable() {
        const double cv[] = {0.0, 1.0, 2.0, 3.0}, tvv[] = {0.0, 1.0, 3.0, 4.0};
        for (int i = 1; i <= 4; ++i) {
            c(i) = cv[i - 1];
            tv(i) = tvv[i - 1];
            edges(i) = 0.25 * (i - 1);
        }
        edges(5) = 1.0;
    }
};

TEST(FrontTrack, RiemannProblemsOfALevelTableFollowTheirHull) {
    HandTable h;
    Real1& c = h.c;
    Real1& tv = h.tv;
    Real1& edges = h.edges;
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
            EXPECT_EQ(ft.state_c(k), c(row.left[k - 1]));
            EXPECT_EQ(ft.state_c(k + 1), c(row.right[k - 1]));
        }
        EXPECT_DOUBLE_EQ(ft.position(1), 0.4);
        EXPECT_DOUBLE_EQ(ft.position(2), 0.6);
        Real1 amount(4);
        ft.cell_contents(amount);
        for (int i = 1; i <= 4; ++i) EXPECT_NEAR(amount(i), row.cells[i - 1], 1e-15) << "cell " << i;
        EXPECT_NEAR(ft.step(1.0, row.in, ierr), row.out2, 1e-15);
        EXPECT_EQ(ft.jumps(), 0);
        EXPECT_EQ(ft.outlet_c(), c(row.in));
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

// The pulse of the test above on 40 cells, once as one column and once as two of 20
// cells, the lower one fed from the log of the upper's outlet: every jump that leaves the
// upper half starts again as its own Riemann problem at the top of the lower half, with
// the same states and so the same speed.  The outlets agree to rounding and the two
// halves keep the mass of the whole.
TEST(FrontTrack, ColumnFedByTheLogOfAnotherIsTheWholeColumn) {
    const Sorption lang{3, 2.0, 0.5};
    const int nix = 40, half = nix / 2;
    const double dx = 1.0 / nix, dt = 0.8 * dx / kV;
    Real1 c, tv;
    int ierr = 0;
    front_levels([&](double cc) { return content_of(lang, cc); }, [&](double cc) { return slope_of(lang, cc); }, 0.0,
                 1.0, nix, c, tv, ierr);
    ASSERT_EQ(ierr, 0);
    const int nlev = static_cast<int>(c.size());
    Real1 edges(nix + 1), upper_edges(half + 1);
    for (int i = 1; i <= nix + 1; ++i) edges(i) = (i - 1) * dx;
    for (int i = 1; i <= half + 1; ++i) upper_edges(i) = (i - 1) * dx;
    FrontTrack whole, upper, lower;
    whole.setup(c, tv, kV, edges, 2 * nlev, 1, ierr);
    ASSERT_EQ(ierr, 0);
    upper.setup(c, tv, kV, upper_edges, 2 * nlev, 1, ierr);
    ASSERT_EQ(ierr, 0);
    lower.setup(c, tv, kV, upper_edges, 2 * nlev, 1, ierr);
    ASSERT_EQ(ierr, 0);
    upper.log_outlet(true);
    double in = 0.0, out = 0.0;
    int changes = 0;
    for (int k = 0; k < 300; ++k) {  // to t = 60
        const int lev = k * dt < 4.0 ? nlev : 1;
        const double t_end = whole.time() + dt;
        const double o = whole.step(dt, lev, ierr);
        ASSERT_EQ(ierr, 0);
        double cu = upper.outlet_c();
        upper.log_outlet(true);
        upper.advance(t_end, c(lev), tv(lev), ierr);
        ASSERT_EQ(ierr, 0);
        double ol = 0.0;
        for (int j = 1; j <= upper.log_size(); ++j) {
            const int ul = static_cast<int>(std::lower_bound(c.data(), c.data() + nlev, cu) - c.data()) + 1;
            ol += lower.advance(upper.log_time(j), c(ul), tv(ul), ierr);
            ASSERT_EQ(ierr, 0);
            cu = upper.log_c(j);
        }
        const int ul = static_cast<int>(std::lower_bound(c.data(), c.data() + nlev, cu) - c.data()) + 1;
        ol += lower.advance(t_end, c(ul), tv(ul), ierr);
        ASSERT_EQ(ierr, 0);
        changes += upper.log_size();
        EXPECT_NEAR(ol, o, 1e-13) << "step " << k;
        in += kV * c(lev) * dt;
        out += ol;
        EXPECT_NEAR(upper.content() + lower.content() + out, in, 1e-14) << "step " << k;
    }
    EXPECT_GT(changes, 10);  // the shock and the steps of the fan passed the middle
    EXPECT_LT(out, in);
    EXPECT_NEAR(out, in, 1e-3 * in);  // the pulse has nearly left by t = 60
}

// Traces far below the first level (Freundlich (0.5, 0.8) on levels over [0, 1], ten
// cells): cells 1-4 hold c = 1e-16 ... 1e-19, concentrations within the rounding of the
// table's, yet contents that differ by a factor of 6 from cell to cell.  Each jump between
// them moves at its own jump condition, about v 1e-16 / 3e-13, where the chord of the
// first level gap (v / 4) would carry the traces off and make mass from nothing.  Flushed
// with clean water, the column keeps its mass to rounding.
TEST(FrontTrack, TracesFarBelowTheLevelsKeepTheirMass) {
    const Sorption fr{2, 0.5, 0.8};
    const int nix = 10;
    const double dx = 1.0 / nix, dt = 0.8 * dx / kV;
    Real1 c, tv;
    int ierr = 0;
    front_levels([&](double cc) { return content_of(fr, cc); }, [&](double cc) { return slope_of(fr, cc); }, 0.0, 1.0,
                 nix, c, tv, ierr);
    ASSERT_EQ(ierr, 0);
    Real1 edges(nix + 1), cell_c(nix), cell_t(nix);
    for (int i = 1; i <= nix + 1; ++i) edges(i) = (i - 1) * dx;
    for (int i = 1; i <= nix; ++i) {
        cell_c(i) = i <= 4 ? 1e-16 * std::pow(10.0, 1 - i) : 0.0;
        cell_t(i) = content_of(fr, cell_c(i));
    }
    FrontTrack ft;
    ft.setup(c, tv, kV, edges, 4 * static_cast<int>(c.size()), cell_c, cell_t, ierr);
    ASSERT_EQ(ierr, 0);
    const double m0 = ft.content();
    ASSERT_GT(m0, 0.0);
    double out = 0.0;
    for (int k = 0; k < 50; ++k) {
        out += ft.step(dt, 1, ierr);
        ASSERT_EQ(ierr, 0);
        EXPECT_NEAR(ft.content() + out, m0, 1e-13 * m0) << "step " << k;
    }
}

// Off-level states on the table of the hull test (levels c 0..3, T 0, 1, 3, 4, v 1):
// A = (0.4, 0.3) and B = (2.6, 3.6).  A into a column at B: the points (T, c) are
// (0.3, 0.4), (1, 1), (3, 2), (3.6, 2.6); the lower hull skips c = 1, giving A|2 at
// (2 - 0.4)/(3 - 0.3) = 16/27 and 2|B at (2.6 - 2)/(3.6 - 3) = 1.  B into a column at A:
// the upper hull skips c = 2, giving B|1 at (2.6 - 1)/(3.6 - 1) = 8/13 and 1|A at
// (1 - 0.4)/(1 - 0.3) = 6/7.  The outer jumps end on A and B themselves; contents per cell
// and outflow follow from the speeds (jumps leave at 1/s).
TEST(FrontTrack, RiemannProblemsBetweenOffLevelStatesEndOnThem) {
    HandTable h;
    Real1& c = h.c;
    Real1& tv = h.tv;
    Real1& edges = h.edges;
    Real1 cell_c(4), cell_t(4);
    struct State {
        double c, t;
    };
    const State a{0.4, 0.3}, b{2.6, 3.6};
    struct Row {
        State init, in;
        double mid;         // c of the state between the two jumps
        double s1, s2;      // their speeds
        double out1, out2;  // outflow over 0..0.6 and 0.6..2
    };
    const double q1 = 0.6 * 16.0 / 27.0;                          // first row at 0.6
    const double p1 = 0.6 * 8.0 / 13.0, p2 = 0.6 * 6.0 / 7.0;  // second row
    const Row rows[] = {
        {b, a, 2.0, 16.0 / 27.0, 1.0, 2.6 * 0.6, 2.6 * (1.0 - 0.6) + 2.0 * (27.0 / 16.0 - 1.0) + 0.4 * (2.0 - 27.0 / 16.0)},
        {a, b, 1.0, 8.0 / 13.0, 6.0 / 7.0, 0.4 * 0.6, 0.4 * (7.0 / 6.0 - 0.6) + 1.0 * (13.0 / 8.0 - 7.0 / 6.0) + 2.6 * (2.0 - 13.0 / 8.0)},
    };
    const double cells[2][4] = {
        {0.3 * 0.25, 0.3 * (q1 - 0.25) + 3.0 * (0.5 - q1), 3.0 * 0.1 + 3.6 * 0.15, 0.9},
        {0.9, 3.6 * (p1 - 0.25) + 1.0 * (0.5 - p1), 1.0 * (p2 - 0.5) + 0.3 * (0.75 - p2), 0.075},
    };
    for (int r = 0; r < 2; ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE("row " + std::to_string(r + 1));
        for (int i = 1; i <= 4; ++i) {
            cell_c(i) = row.init.c;
            cell_t(i) = row.init.t;
        }
        FrontTrack ft;
        int ierr = 0;
        ft.setup(c, tv, 1.0, edges, 4, cell_c, cell_t, ierr);
        ASSERT_EQ(ierr, 0);
        ASSERT_EQ(ft.jumps(), 0);
        EXPECT_NEAR(ft.step(0.6, row.in.c, row.in.t, ierr), row.out1, 1e-15);
        ASSERT_EQ(ierr, 0);
        ASSERT_EQ(ft.jumps(), 2);
        EXPECT_EQ(ft.state_c(1), row.in.c);
        EXPECT_EQ(ft.state_t(1), row.in.t);
        EXPECT_EQ(ft.state_c(2), row.mid);
        EXPECT_EQ(ft.state_c(3), row.init.c);
        EXPECT_EQ(ft.state_t(3), row.init.t);
        EXPECT_NEAR(ft.position(1), 0.6 * row.s1, 1e-15);
        EXPECT_NEAR(ft.position(2), 0.6 * row.s2, 1e-15);
        Real1 amount(4);
        ft.cell_contents(amount);
        for (int i = 1; i <= 4; ++i) EXPECT_NEAR(amount(i), cells[r][i - 1], 1e-15) << "cell " << i;
        EXPECT_NEAR(ft.step(1.4, row.in.c, row.in.t, ierr), row.out2, 1e-14);
        EXPECT_EQ(ft.jumps(), 0);
    }
    // A state whose T lies outside its neighbouring levels' is refused.
    FrontTrack ft;
    int ierr = 0;
    ft.setup(c, tv, 1.0, edges, 4, 1, ierr);
    ASSERT_EQ(ierr, 0);
    ft.step(0.1, 0.4, 1.2, ierr);
    EXPECT_EQ(ierr, 1);
}

// Langmuir (affinity 2, capacity 0.5) column started from a step at the middle, L/2 = 0.5.
// c = 1 above and 0 below, fed with 1: one shock at v/T(1) = 0.1/2.25 reaching the outlet
// at 0.5 * 22.5 = 11.25, so every outlet step mean is the closed form's to rounding.
// c = 0 above and 1 below, fed with clean water: a fan centred at 0.5, the outlet at c
// when t = 0.5 T'(c)/v, from 5 (1 + 3.75/9) = 7.08 to 5 * 4.75 = 23.75, whose error must
// fall about twofold with each refinement.  Mass exact in both.
TEST(FrontTrack, ColumnStartedFromAStepProfile) {
    const Sorption lang{3, 2.0, 0.5};
    const auto fan = [](double t) {
        if (t <= 5.0 * (1.0 + 3.75 / 9.0)) return 0.0;
        if (t >= 23.75) return 1.0;
        return 1.0 - 0.5 * (std::sqrt(3.75 / (t / 5.0 - 1.0)) - 1.0);
    };
    double l1_prev = 0.0;
    for (const int nix : kCells) {
        SCOPED_TRACE(std::to_string(nix) + " cells");
        const TrackRun shock = track_run(lang, 0.0, 1.0, nix, 1.0, 1.0, INFINITY, 1.0, 20.0, 0.0);
        double err = 0.0;
        for (std::size_t k = 0; k < shock.out.size(); ++k) {
            const double a = static_cast<double>(k) * shock.dt;
            err = std::max(err, std::fabs(shock.out[k] - std::clamp((a + shock.dt - 11.25) / shock.dt, 0.0, 1.0)));
        }
        EXPECT_LE(err, 1e-10);
        EXPECT_EQ(shock.most_jumps, 1);
        EXPECT_LE(std::fabs(shock.balance), 1e-13);

        // The fan below the middle leaves 1 - c of the desorption fan's c.
        const TrackRun r = track_run(lang, 0.0, 1.0, nix, 0.0, 0.0, INFINITY, 0.0, 30.0, 1.0);
        double l1 = 0.0;
        for (std::size_t k = 0; k < r.out.size(); ++k) {
            const double a = static_cast<double>(k) * r.dt;
            l1 += std::fabs(r.out[k] - (1.0 - mean_over(fan, a, a + r.dt, {7.0 + 1.0 / 12.0, 23.75}))) * r.dt;
        }
        if (nix > kCells[0]) {
            EXPECT_LT(l1, 0.65 * l1_prev);
        }
        l1_prev = l1;
        EXPECT_LE(std::fabs(r.balance), 1e-13);
    }
}

// Contents replaced after a reaction.  Linear isotherm (Kd 1, T = 4.75 c): a loading shock
// at 1 stands at 10 v/4.75 = 0.2105, inside cell 5 of 20; halving every cell's content
// leaves it there between (0.5, 2.375) and clean water, and fed on with 0.5 it reaches
// the outlet at 47.5 as before (a rebuild from one state per cell would have moved it to
// a cell edge and the arrival by half a time unit).  Langmuir pulse (affinity 2,
// capacity 0.5, c = 1 for 4) at 8, a shock and a fan in the column: contents scaled by
// 1 - 0.4 x per cell with c from the closed-form inverse of T(c); every cell then holds
// its given amount and every jump stays.
TEST(FrontTrack, ResetContentsKeepsAmountsAndJumps) {
    const int nix = 20;
    const double dx = 1.0 / nix, dt = 0.8 * dx / kV;
    Real1 edges(nix + 1), amount(nix), before(nix);
    for (int i = 1; i <= nix + 1; ++i) edges(i) = (i - 1) * dx;
    int ierr = 0;
    {
        const Sorption linear{1, 1.0, 0.0};
        Real1 c, tv;
        front_levels([&](double cc) { return content_of(linear, cc); }, [&](double cc) { return slope_of(linear, cc); },
                     0.0, 1.0, nix, c, tv, ierr);
        ASSERT_EQ(ierr, 0);
        FrontTrack ft;
        ft.setup(c, tv, kV, edges, static_cast<int>(c.size()), 1, ierr);
        ASSERT_EQ(ierr, 0);
        for (int k = 0; k < 25; ++k) ft.step(0.4, 1.0, 4.75, ierr);
        ASSERT_EQ(ft.jumps(), 1);
        const double x = ft.position(1);
        ASSERT_NEAR(x, 1.0 / 4.75, 1e-14);
        ft.cell_contents(before);
        for (int i = 1; i <= nix; ++i) amount(i) = 0.5 * before(i);
        ft.reset_contents(amount, [](double t, double) { return t / 4.75; }, ierr);
        ASSERT_EQ(ierr, 0);
        ASSERT_EQ(ft.jumps(), 1);
        EXPECT_EQ(ft.position(1), x);
        EXPECT_EQ(ft.state_c(1), 0.5);
        EXPECT_EQ(ft.state_c(2), 0.0);
        double err = 0.0;
        while (ft.time() < 55.0 - 1e-9) {
            const double a = ft.time();
            const double o = ft.step(dt, 0.5, 2.375, ierr) / (kV * dt);
            err = std::max(err, std::fabs(o - 0.5 * std::clamp((a + dt - 47.5) / dt, 0.0, 1.0)));
        }
        EXPECT_LE(err, 1e-10);
    }
    const Sorption lang{3, 2.0, 0.5};
    Real1 c, tv;
    front_levels([&](double cc) { return content_of(lang, cc); }, [&](double cc) { return slope_of(lang, cc); }, 0.0,
                 1.0, nix, c, tv, ierr);
    ASSERT_EQ(ierr, 0);
    FrontTrack ft;
    ft.setup(c, tv, kV, edges, static_cast<int>(c.size()) + 2 * nix, 1, ierr);
    ASSERT_EQ(ierr, 0);
    const int nlev = static_cast<int>(c.size());
    for (int k = 0; k < 20; ++k) ft.step(dt, k < 10 ? nlev : 1, ierr);
    ASSERT_NEAR(ft.time(), 8.0, 1e-12);
    std::vector<double> old_jumps;
    for (int j = 1; j <= ft.jumps(); ++j) old_jumps.push_back(ft.position(j));
    ASSERT_GT(old_jumps.size(), 5u);
    ft.cell_contents(before);
    double total = 0.0;
    for (int i = 1; i <= nix; ++i) {
        amount(i) = before(i) * (1.0 - 0.4 * (i - 0.5) * dx);
        total += amount(i);
    }
    ft.reset_contents(amount, [&](double t, double) { return physics::conc_of(lang, kRt, 0.0, t, 0.0); }, ierr);
    ASSERT_EQ(ierr, 0);
    Real1 after(nix);
    ft.cell_contents(after);
    for (int i = 1; i <= nix; ++i) EXPECT_NEAR(after(i), amount(i), 1e-15 * amount(i)) << "cell " << i;
    for (const double p : old_jumps) {
        bool kept = false;
        for (int j = 1; j <= ft.jumps(); ++j) kept = kept || ft.position(j) == p;
        EXPECT_TRUE(kept) << "jump at " << p;
    }
    // A reaction after every step taking 1 % x of each cell: the steps it leaves at the
    // cell edges must not pile up past the room of the levels and two per cell, and the
    // column balances what came in, went out and was taken.
    double outflow = 0.0, taken = 0.0;
    while (ft.time() < 60.0 - 1e-9) {
        outflow += ft.step(dt, 1, ierr);
        ASSERT_EQ(ierr, 0);
        ft.cell_contents(amount);
        for (int i = 1; i <= nix; ++i) {
            const double d = 0.01 * (i - 0.5) * dx * amount(i);
            taken += d;
            amount(i) -= d;
        }
        ft.reset_contents(amount, [&](double t, double) { return physics::conc_of(lang, kRt, 0.0, t, 0.0); }, ierr);
        ASSERT_EQ(ierr, 0);
    }
    EXPECT_LE(std::fabs(ft.content() + outflow + taken - total), 1e-13 * total);
}

// Langmuir (affinity 2, capacity 0.5) column at 1 flushed with clean water, a reaction
// after every step taking 0.1 % or 10 % x of each cell.  The fan on the levels is at most
// nlev - 1 steps; the shares differing from cell to cell leave a step at each edge, which
// the next reaction pools into its cell.  So the jumps stay within the fan plus four per
// cell on 20 to 80 cells, and the column balances what came in, went out and was taken.
// (Pooling only steps far below the level gap let them pile up to 12-17 per cell.)
TEST(FrontTrack, ReactionStepsInAFanStayPooled) {
    const Sorption lang{3, 2.0, 0.5};
    for (const int nix : {20, 80}) {
        for (const double rate : {0.001, 0.1}) {
            const double dx = 1.0 / nix, dt = 0.8 * dx / kV;
            Real1 edges(nix + 1), amount(nix);
            for (int i = 1; i <= nix + 1; ++i) edges(i) = (i - 1) * dx;
            Real1 c, tv;
            int ierr = 0;
            front_levels([&](double cc) { return content_of(lang, cc); },
                         [&](double cc) { return slope_of(lang, cc); }, 0.0, 1.0, nix, c, tv, ierr);
            ASSERT_EQ(ierr, 0);
            const int nlev = static_cast<int>(c.size());
            FrontTrack ft;
            ft.setup(c, tv, kV, edges, 40 * nlev, nlev, ierr);
            ASSERT_EQ(ierr, 0);
            const double m0 = ft.content();
            double outflow = 0.0, taken = 0.0;
            int most = 0;
            while (ft.time() < 60.0 - 1e-9) {
                outflow += ft.step(dt, 1, ierr);
                ASSERT_EQ(ierr, 0);
                ft.cell_contents(amount);
                for (int i = 1; i <= nix; ++i) {
                    const double d = rate * (i - 0.5) * dx * amount(i);
                    taken += d;
                    amount(i) -= d;
                }
                ft.reset_contents(amount, [&](double t, double) { return physics::conc_of(lang, kRt, 0.0, t, 0.0); },
                                  ierr);
                ASSERT_EQ(ierr, 0);
                most = std::max(most, ft.jumps());
            }
            const std::string what = std::to_string(nix) + " cells, rate " + std::to_string(rate);
            EXPECT_LE(most, nlev - 1 + 4 * nix) << what;
            EXPECT_LE(std::fabs(ft.content() + outflow + taken - m0), 1e-13 * m0) << what;
        }
    }
}

}  // namespace
}  // namespace torva
