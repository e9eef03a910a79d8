// Analytic grain diffusion against the classical uptake of a sphere, summed by brute
// force, and against the equilibrium grain content of the initial state; the running
// sums against the direct sum over the whole history.
#include "chemistry/sphdif.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/sphdif_cell.hpp"

namespace torva {
namespace {

const double kPi = std::acos(-1.0);

// Uptake of a sphere of radius a after a unit surface step (Crank, diffusion in a
// sphere): M_t/M_inf = 1 - 6/pi^2 sum_n exp(-n^2 pi^2 D t / a^2) / n^2, summed until
// the terms are below 1e-26 of the first.
double uptake(double D, double t, double a) {
    const double L = kPi * kPi * D * t / (a * a);
    double s = 0.0;
    for (long n = 1;; ++n) {
        const double nn = static_cast<double>(n);
        s += std::exp(-nn * nn * L) / (nn * nn);
        if (nn * nn * L > 60.0) break;
    }
    return 1.0 - 6.0 / (kPi * kPi) * s;
}

// A cell history of nit steps and grain data of nk classes, owned by the fixture.
struct Cell : test_support::SphdifCell {
    Cell(std::vector<double> radii, int nsteps, int mxt) : SphdifCell(radii, nsteps, mxt, 4) {
        for (int i = 1; i <= nk; ++i) {
            gr_dens(i) = 1.0;
            f_grli(i) = 1.0;
        }
        g.dapp = 1e-3;
        g.b_dens = 1.0;
        g.f_eq = 0.0;
        g.nip_lith = 1.0;  // capacity 1: c_diff = grain volume * mean concentration
        g.p_dens = 2.0;
        g.kd_in = 0.0;
    }
    // A surface history: values at the ends of steps 0..nit at the given times.
    void history(const std::vector<double>& t, const std::vector<double>& s) {
        for (int j = 0; j <= nit; ++j) {
            tges(j) = t[static_cast<std::size_t>(j)];
            surf(j) = s[static_cast<std::size_t>(j)];
        }
        for (int j = 1; j <= nit; ++j) {
            delsurf(j) = surf(j) - surf(j - 1);
            c_equal(j) = delsurf(j) == 0.0 ? 1 : 0;
        }
    }
    // Mean concentration in the grains of class i at step it: c_diff / grain volume.
    double mean(int i, int it) {
        h.it = it;
        int ierr = 7;
        sphdif(h, g, c_diff, ierr);
        EXPECT_EQ(ierr, 0);
        return c_diff(i) / (4.0 / 3.0 * kPi * std::pow(rr(i), 3));
    }
};

// One unit step at t = 0, read at times where L = pi^2 D t / r^2 ranges from 1e-3 to
// 10.  With 100 terms at L = 1e-3 the tail carries 3e-7 of the result; the points are
// chosen where (n_inf + 0.5)^2 L >= 10, the range in which the tail is accurate.
TEST(SphdifUptakeAnalytic, SingleStepMatchesSeries) {
    struct Case {
        int n_inf;
        double L;
    };
    const Case cases[] = {{100, 1e-3}, {100, 4e-3}, {20, 0.03}, {20, 0.3}, {20, 1.0}, {20, 3.0}, {5, 10.0}};
    for (const Case& c : cases) {
        Cell cell({0.5}, 3, 100);
        cell.g.n_inf = c.n_inf;
        const double t = c.L * 0.25 / (kPi * kPi * cell.g.dapp);
        cell.history({0.0, 1e-9 * t, 0.5 * t, t}, {0.0, 1.0, 1.0, 1.0});
        const double expect = uptake(cell.g.dapp, t, 0.5);
        EXPECT_NEAR(cell.mean(1, 3), expect, 1e-8 * expect) << "L=" << c.L;
    }
}

// Superposition: a rising and falling surface is the sum of shifted uptake curves; a
// step flagged c_equal adds nothing even with a non-zero change.
TEST(SphdifUptakeAnalytic, HistoryIsSuperposedAndFlaggedStepsSkipped) {
    Cell cell({0.5, 0.2}, 4, 20);
    const std::vector<double> t = {0.0, 10.0, 25.0, 60.0, 100.0};
    cell.history(t, {0.0, 2.0, 2.0, -1.0, 0.5});
    cell.c_equal(2) = 0;  // unflagged zero change: adds 0 all the same
    for (int i = 1; i <= 2; ++i) {
        const double r = cell.rr(i);
        const double expect = 2.0 * uptake(cell.g.dapp, 100.0, r) - 3.0 * uptake(cell.g.dapp, 100.0 - 25.0, r) +
                              1.5 * uptake(cell.g.dapp, 100.0 - 60.0, r);
        EXPECT_NEAR(cell.mean(i, 4), expect, 1e-8) << "class " << i;
    }
    // Flag step 3 although its change is -3: its series is skipped, so its change counts
    // as already complete inside the grains (the mean starts from surf(it)).
    cell.c_equal(3) = 1;
    const double expect = 2.0 * uptake(cell.g.dapp, 100.0, 0.5) - 3.0 + 1.5 * uptake(cell.g.dapp, 40.0, 0.5);
    EXPECT_NEAR(cell.mean(1, 4), expect, 1e-8);
}

// With sub-steps the current step is replaced by its sub-steps; past steps are summed
// to the end of the current sub-step and c_equal is not consulted.
TEST(SphdifUptakeAnalytic, SubStepsReplaceTheCurrentStep) {
    Cell cell({0.5}, 2, 20);
    cell.history({0.0, 10.0, 30.0}, {0.0, 1.0, 9.0});
    cell.c_equal(1) = 1;  // ignored with sub-steps
    cell.h.lsub = true;
    cell.h.isub = 2;
    cell.tges_sub(0) = 10.0;
    cell.tges_sub(1) = 15.0;
    cell.tges_sub(2) = 22.0;
    cell.surf_sub(0) = 1.0;
    cell.surf_sub(1) = 4.0;
    cell.surf_sub(2) = 3.0;
    const double D = cell.g.dapp;
    // Changes +1 at t = 0, +3 at t = 10, -1 at t = 15, read at t = 22.
    EXPECT_NEAR(cell.mean(1, 2), uptake(D, 22.0, 0.5) + 3.0 * uptake(D, 12.0, 0.5) - uptake(D, 7.0, 0.5), 1e-8);
}

// Long after the last change the grains hold the equilibrium content that the initial
// state gives them (linear sorption): c_diss (nip/p_dens + (1 - f_eq) Kd) per mass of
// particle solid, with the grain numbers built from the bulk density as in the soil
// composition: gr_dens = b_dens f_grli / l_dens / (1 - nip) * 0.75 / pi / r^3 and
// p_dens = (1 - nip) l_dens.
TEST(SphdifUptakeAnalytic, LongTimeLimitIsInitialEquilibrium) {
    Cell cell({0.3, 0.1}, 2, 30);
    const double nip = 0.2, l_dens = 2.65, kd = 0.7, f_eq = 0.4, b_dens = 1.6;
    cell.g.nip_lith = nip;
    cell.g.p_dens = (1.0 - nip) * l_dens;
    cell.g.kd_in = kd;
    cell.g.f_eq = f_eq;
    cell.g.b_dens = b_dens;
    const double fr[] = {0.35, 0.15};
    for (int i = 1; i <= 2; ++i) {
        cell.f_grli(i) = fr[i - 1];
        cell.gr_dens(i) = b_dens * fr[i - 1] / l_dens / (1.0 - nip) * 0.75 / kPi / std::pow(cell.rr(i), 3);
    }
    cell.history({0.0, 1.0, 1e6}, {0.0, 0.8, 0.8});
    cell.h.it = 2;
    int ierr = 1;
    sphdif(cell.h, cell.g, cell.c_diff, ierr);
    const double equilibrium = 0.8 * (nip / cell.g.p_dens + (1.0 - f_eq) * kd);
    for (int i = 1; i <= 2; ++i) EXPECT_NEAR(cell.c_diff(i), equilibrium, 1e-12) << "class " << i;
}

// Limits: a class absent from the lithocomponent holds nothing; a span of 0
// gives S = sum 1/k^2 + 1/a (the step has not entered the grains); D = 0 keeps the
// grains at the value before the first step.
TEST(Sphdif, Limits) {
    Cell cell({0.5, 0.4}, 2, 10);
    cell.f_grli(2) = 0.0;
    cell.c_diff(2) = 5.0;
    cell.history({0.0, 3.0, 7.0}, {0.25, 1.0, 2.0});
    cell.mean(1, 2);
    EXPECT_EQ(cell.c_diff(2), 0.0);

    double s0 = 1.0 / 10.5;
    for (int k = 1; k <= 10; ++k) s0 += 1.0 / (k * k);
    EXPECT_NEAR(sphdif_share(cell.expo, 1, 10, cell.g.dapp, 0.5, 0.0), s0, 1e-15);
    EXPECT_NEAR(s0, kPi * kPi / 6.0, 1e-3);  // 1/a replaces the rest of pi^2/6

    cell.g.dapp = 0.0;
    // mean = 2 - 6/pi^2 s0 (0.75 + 1.0) = 0.25 + 1.75 (1 - 6 s0 / pi^2), close to 0.25.
    EXPECT_NEAR(cell.mean(1, 2), 2.0 - 6.0 * s0 * 1.75 / (kPi * kPi), 1e-14);
    EXPECT_NEAR(cell.mean(1, 2), 0.25, 1e-3);
}

// Terms whose exponent underflows are skipped without calling exp: the share must equal
// the plain sum over all n_inf terms bit for bit, across spans where the cut moves from
// the last term to the first.
TEST(Sphdif, SkippedTermsLeaveTheShareUnchanged) {
    Cell cell({0.05}, 1, 60);
    const double D = cell.g.dapp;
    for (double dt = 1e-3; dt < 1e4; dt *= 1.37) {
        double plain = 0.0;
        for (int k = 1; k <= 60; ++k) plain += std::exp(cell.expo(1, k) * D * dt) / k / k;
        const double a = 60.5, L = 9.869604401089358 * D * dt / 0.05 / 0.05, sl = std::sqrt(L);
        plain += std::exp(-a * a * L) / a - sl * 1.7724538509055159 * std::erfc(sl * a);
        EXPECT_EQ(sphdif_share(cell.expo, 1, 60, D, 0.05, dt), plain) << "dt=" << dt;
    }
}

// The running sums against the direct sum over the whole history, as the reactive step
// drives them: every step is evaluated by trial passes that rewrite its history entry
// (and, where it is cut into sub-steps, by passes over its sub-steps, repeated as the
// relaxed iteration repeats them) before it is committed.  The direct sum is the
// reference; the two differ by rounding (products of exponentials against exponentials
// of sums), by the quadrature of the near tail (within 1e-21 of a share, checked
// against mpmath) and by terms and tails dropped below 1e-20 of a share.
struct RunningCase {
    std::string name;
    int nit;
    int n_inf;
    double dapp;
    bool varying;   // step lengths spread over four decades, else all 0.5
    bool substeps;  // some steps cut into sub-steps
    int lag;        // commit only every lag steps (the sums catch up on the skipped ones)
};

void PrintTo(const RunningCase& c, std::ostream* os) { *os << c.name; }

class SphdifRunning : public ::testing::TestWithParam<RunningCase> {};

TEST_P(SphdifRunning, EqualsDirectSumOnLongRandomHistories) {
    const RunningCase& rc = GetParam();
    // Radii from 0.02 to 0.5 with D = 1e-3: the first mode decays within one step in
    // class 1 and over hundreds of steps in class 3, whose tail reaches many steps back.
    Cell cell({0.02, 0.1, 0.5}, rc.nit, 40);
    cell.g.n_inf = rc.n_inf;
    cell.g.dapp = rc.dapp;
    cell.g.f_eq = 0.3;
    cell.g.kd_in = 0.4;
    cell.f_grli(2) = 0.25;
    Real2 sum_changed, sum_all;
    sum_changed.allocate(sphdif_sum_terms(rc.n_inf), 3);
    sum_all.allocate(sphdif_sum_terms(rc.n_inf), 3);
    int it_done = 0;

    std::mt19937_64 gen(20261214);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double tol = 1e-9;  // c_equal: a change at most this small counts as none
    cell.tges(0) = 0.0;
    cell.surf(0) = 1.0;
    Real1 fast, direct;
    fast.allocate(3);
    direct.allocate(3);
    int compared = 0;
    auto compare = [&](const char* what, int it) {
        int ierr = 7;
        sphdif(cell.h, cell.g, direct, ierr);
        ASSERT_EQ(ierr, 0);
        ierr = 7;
        sphdif_running(cell.h, cell.g, SphdifSums{sum_changed, sum_all, it_done}, fast, ierr);
        ASSERT_EQ(ierr, 0);
        for (int i = 1; i <= 3; ++i)
            ASSERT_NEAR(fast(i), direct(i), 1e-12 * std::fabs(direct(i))) << what << " step " << it << " class " << i;
        ++compared;
    };
    // A surface value of step it: unchanged, changed below tol, or a random new value.
    auto draw_surface = [&](int it) {
        const double p = u(gen);
        const double before = cell.surf(it - 1);
        const double now = p < 0.3 ? before : p < 0.4 ? before + tol * (2.0 * u(gen) - 1.0) : 0.2 + 1.8 * u(gen);
        cell.surf(it) = now;
        cell.delsurf(it) = now - before;
        cell.c_equal(it) = std::fabs(now - before) <= tol ? 1 : 0;
    };
    for (int it = 1; it <= rc.nit; ++it) {
        const double step = rc.varying ? 1e-3 * std::pow(10.0, 4.0 * u(gen)) : 0.5;
        cell.tges(it) = cell.tges(it - 1) + step;
        cell.h.it = it;
        const bool check = it <= 40 || it % 25 == 0 || it > rc.nit - 5;
        // Trial passes of the whole step, each rewriting the history entry.
        cell.h.lsub = false;
        for (int pass = 0; pass < 2; ++pass) {
            draw_surface(it);
            if (check) compare("pass", it);
        }
        if (rc.substeps && u(gen) < 0.3) {
            const int n_sub = 2 + static_cast<int>(3.0 * u(gen));  // 2..4, the cell holds 4
            cell.h.lsub = true;
            cell.tges_sub(0) = cell.tges(it - 1);
            cell.surf_sub(0) = cell.surf(it - 1);
            for (int m = 1; m <= n_sub; ++m) {
                cell.tges_sub(m) = cell.tges_sub(0) + static_cast<double>(m) / n_sub * step;
                cell.h.isub = m;
                for (int pass = 0; pass < 2; ++pass) {  // a relaxed correction repeats the sub-step
                    cell.surf_sub(m) = 0.2 + 1.8 * u(gen);
                    if (check) compare("sub-step", it);
                }
            }
            cell.h.lsub = false;
            draw_surface(it);  // the last group B of the step
        }
        if (it % rc.lag == 0) {
            sphdif_commit(cell.h, cell.g, it_done, sum_changed, sum_all);
            it_done = it;
            if (check) compare("committed", it);  // the sums may stand at the step asked for
        }
    }
    EXPECT_GT(compared, 100);
}

// Where the direct sum gets its numbers: sphdif over the whole history (itself checked
// against the uptake series above).
INSTANTIATE_TEST_SUITE_P(
    Histories, SphdifRunning,
    ::testing::Values(RunningCase{"uniform", 2000, 20, 1e-3, false, false, 1},
                      RunningCase{"varying", 2000, 10, 1e-3, true, false, 1},
                      RunningCase{"uniform_substeps", 2000, 40, 1e-3, false, true, 1},
                      RunningCase{"varying_substeps", 2000, 10, 1e-3, true, true, 1},
                      RunningCase{"slow_diffusion_long_tails", 600, 5, 1e-7, true, true, 1},
                      RunningCase{"no_diffusion", 400, 10, 0.0, true, true, 1},
                      RunningCase{"commits_lagging", 400, 20, 1e-3, true, true, 7}),
    [](const ::testing::TestParamInfo<RunningCase>& tp) { return tp.param.name; });

// A step run in sub-steps is carried on as the staircase its sub-steps saw.  Reference:
// the direct sum over a history whose steps are those sub-steps themselves; the
// condensed history (one jump at the step's start) differs from it by up to a tenth of
// the jumps in these cases, which the next step took up or gave back at once.
TEST(SphdifRunning, SubSteppedStepCarriesOnAsItsStaircase) {
    const int n_sub = 4;
    const int coarse = 6;  // steps 2 and 4 run in sub-steps
    const double width = 0.5;
    // D = 1e-3 and these radii: the part of the tail summed step by step fades within a
    // sub-step, so the sums alone carry every sub-step.
    const std::vector<double> radii = {0.02, 0.1, 0.3};
    const std::vector<double> values = {1.0, 0.1, 0.9, 1.6, 0.2, 0.7, 1.3, 0.4, 1.1, 0.05, 0.8, 1.4};
    Cell fine(radii, coarse * n_sub, 40);
    Cell cell(radii, coarse, 40);
    for (Cell* c : {&fine, &cell}) {
        c->g.n_inf = 20;
        c->g.f_eq = 0.3;
        c->g.kd_in = 0.4;
    }
    // The fine history: each coarse step as n_sub equal steps; a whole step holds its
    // value over its sub-steps.
    std::vector<double> tf(1, 0.0), sf(1, 1.0);
    int v = 0;
    for (int it = 1; it <= coarse; ++it) {
        const bool stairs = it == 2 || it == 4;
        const double whole = values[static_cast<std::size_t>(v++ % values.size())];
        for (int m = 1; m <= n_sub; ++m) {
            tf.push_back(tf.back() + width / n_sub);
            sf.push_back(stairs ? values[static_cast<std::size_t>(v++ % values.size())] : whole);
        }
    }
    fine.history(tf, sf);
    Real2 sum_changed, sum_all;
    sum_changed.allocate(sphdif_sum_terms(20), 3);
    sum_all.allocate(sphdif_sum_terms(20), 3);
    Real1 fast;
    fast.allocate(3);
    cell.tges(0) = 0.0;
    cell.surf(0) = 1.0;
    for (int it = 1; it <= coarse; ++it) {
        cell.tges(it) = tf[static_cast<std::size_t>(it * n_sub)];
        cell.surf(it) = sf[static_cast<std::size_t>(it * n_sub)];
        cell.delsurf(it) = cell.surf(it) - cell.surf(it - 1);
        cell.c_equal(it) = 0;
        cell.h.it = it;
        SphdifStairs stairs;
        if (it == 2 || it == 4) {
            for (int m = 0; m <= n_sub; ++m) {
                cell.tges_sub(m) = tf[static_cast<std::size_t>((it - 1) * n_sub + m)];
                cell.surf_sub(m) = sf[static_cast<std::size_t>((it - 1) * n_sub + m)];
            }
            stairs = SphdifStairs{it, n_sub, cell.surf_sub, cell.tges_sub};
        }
        sphdif_commit(cell.h, cell.g, it - 1, sum_changed, sum_all, stairs);
        int ierr = 7;
        cell.h.lsub = false;
        sphdif_running(cell.h, cell.g, SphdifSums{sum_changed, sum_all, it}, fast, ierr);
        ASSERT_EQ(ierr, 0);
        fine.h.it = it * n_sub;
        sphdif(fine.h, fine.g, fine.c_diff, ierr);
        for (int i = 1; i <= 3; ++i)
            EXPECT_NEAR(fast(i), fine.c_diff(i), 1e-12 * std::fabs(fine.c_diff(i))) << "step " << it << " class " << i;
    }
}

}  // namespace
}  // namespace torva
