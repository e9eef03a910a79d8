// Whole calls of the grain model: uptake against closed forms, conservation, the
// agreement of the classes, degradation, and the edge cases of the inner loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "grain/closures.hpp"
#include "grain/kernel.hpp"
#include "support/grain_call.hpp"

namespace torva {
namespace {

using test_support::GrainCell;

// Apparent diffusion coefficient of the grains of lithocomponent 1 (linear sorption,
// f_eq 0): de/(por + rho K), de = daq por_ef^const_m.
double apparent_d(const GrainCell& gc) {
    const double rho = gc.dich(1) * (1.0 - gc.por(1));
    return gc.daq * std::pow(gc.por_ef(1), gc.const_m(1)) / (gc.por(1) + rho * gc.kf(1));
}

// Uptake of a sphere from a well-stirred bath of constant concentration, Crank, The
// Mathematics of Diffusion, eq. 6.20: 1 - 6/pi^2 sum exp(-n^2 pi^2 tau)/n^2, tau = D t/a^2.
double infinite_bath(double tau) {
    double sum = 0.0;
    for (int k = 1; k <= 2000; ++k) sum += std::exp(-k * k * std::numbers::pi * std::numbers::pi * tau) / (k * k);
    return 1.0 - 6.0 / (std::numbers::pi * std::numbers::pi) * sum;
}

// Uptake of a sphere from a well-stirred bath of limited volume, Crank eq. 6.30:
// 1 - sum 6 alpha (alpha + 1) exp(-q^2 tau)/(9 + 9 alpha + q^2 alpha^2), q the positive
// roots of (3 + alpha q^2) sin q = 3 q cos q, alpha the bath's capacity over the grains'.
struct FiniteBath {
    double alpha;
    std::vector<double> q;
    explicit FiniteBath(double a) : alpha(a) {
        auto g = [&](double x) { return (3.0 + alpha * x * x) * std::sin(x) - 3.0 * x * std::cos(x); };
        const double h = 1e-3;
        for (double lo = h; q.size() < 300; lo += h) {
            double u = lo, v = lo + h;
            if (g(u) * g(v) > 0.0) continue;
            for (int m = 0; m < 80; ++m) {
                const double mid = 0.5 * (u + v);
                (g(u) * g(mid) <= 0.0 ? v : u) = mid;
            }
            q.push_back(0.5 * (u + v));
        }
    }
    double uptake(double tau) const {
        double sum = 0.0;
        for (const double x : q)
            sum += 6.0 * alpha * (alpha + 1.0) * std::exp(-x * x * tau) / (9.0 + 9.0 * alpha + x * x * alpha * alpha);
        return 1.0 - sum;
    }
};

// One class of 40 nodes, linear sorption: the uptake of the grains over outer steps of
// tau 0.005 each follows the classical series within 1e-3 of the final uptake.  The
// infinite bath: a cell water of 10^6 times the grains' capacity, refilled to 1 at
// every call.  The finite bath: water of the grains' capacity (alpha 1), not refilled.
TEST(GrainEntry, SphereUptakeFollowsTheBathSeries) {
    for (const bool infinite : {true, false}) {
        GrainCell gc(1, 1, 40);
        gc.f(1, 1) = 1.0;
        gc.par.dtmin = 0.01;
        gc.par.dtfac = 1.1;
        gc.par.dtmax = 5.0;
        const double cap = gc.grain_capacity(1, 1);
        gc.ow.vfl = infinite ? 1e6 * cap : cap;
        const double d = apparent_d(gc);
        const double a = gc.radien(1);
        const double span = 0.005 * a * a / d;
        const double m_inf = infinite ? cap : 0.5 * gc.ow.vfl;
        double c = 1.0;
        double worst = 0.0;
        const FiniteBath bath(1.0);
        for (int call = 1; call <= 200; ++call) {
            c = gc.step(span, infinite ? 1.0 : c);
            const double tau = 0.005 * call;
            const double expect = infinite ? infinite_bath(tau) : bath.uptake(tau);
            worst = std::max(worst, std::abs(gc.msorb / m_inf - expect));
        }
        EXPECT_LT(worst, 1e-3) << (infinite ? "infinite" : "finite");
        if (!infinite) {
            EXPECT_NEAR(c, 0.5, 1e-6);  // half the solute in the grains
        }
        EXPECT_EQ(gc.con.str(), "");
    }
}

// Uptake of Freundlich grains, sorbed K c^m, from a well-stirred bath of limited volume,
// by an independent fine solver: vertex-centred finite volumes on `cells` equal
// intervals of the radius, the surface node joined to the bath's water, implicit Euler
// in time and Newton on y = c^m (c = y^(1/m) and the content por c + rho K y are smooth
// in y where they are not in c at c = 0); BDF2 in time after a first implicit Euler
// step.  The nodes' contents are what is stepped, so the bath and the grains hold
// together what the bath held at the start.
struct FreundlichBath {
    double a, por, rho_k, m, de, water;  // water: bath volume per grain
    int cells;
    std::vector<double> vol, cond, y, old, prev, target;
    bool started = false;

    FreundlichBath(double a_, double por_, double rho_k_, double m_, double de_, double water_, int cells_, double c0)
        : a(a_), por(por_), rho_k(rho_k_), m(m_), de(de_), water(water_), cells(cells_), vol(cells_ + 1),
          cond(cells_), y(cells_ + 1, 0.0), old(cells_ + 1, 0.0), prev(cells_ + 1), target(cells_ + 1) {
        const double h = a / cells;
        const double f = 4.0 * std::numbers::pi / 3.0;
        for (int k = 0; k <= cells; ++k) {
            const double lo = std::max(0.0, (k - 0.5) * h), hi = std::min(a, (k + 0.5) * h);
            vol[k] = f * (hi * hi * hi - lo * lo * lo);
        }
        for (int k = 0; k < cells; ++k) cond[k] = de * 4.0 * std::numbers::pi * ((k + 0.5) * h) * ((k + 0.5) * h) / h;
        old[cells] = water * c0;  // the bath at c0, the grain empty
    }
    double conc(double v) const { return std::pow(v, 1.0 / m); }
    double slope(double v) const { return v > 0.0 ? std::pow(v, 1.0 / m - 1.0) / m : (m == 1.0 ? 1.0 : 0.0); }
    double content(int k) const { return vol[k] * (por * conc(y[k]) + rho_k * y[k]) + (k == cells ? water * conc(y[k]) : 0.0); }
    // One step of dt: the node balances (content - target)/h = net inflow, by Newton on y
    // (tridiagonal, column-wise diagonally dominant); target and h are the old contents
    // and dt for implicit Euler, (4 old - prev)/3 and 2 dt/3 for BDF2.
    void step(double dt_full) {
        const int n = cells + 1;
        double dt = dt_full;
        for (int k = 0; k < n; ++k) target[k] = old[k];
        if (started) {
            dt = 2.0 * dt_full / 3.0;
            for (int k = 0; k < n; ++k) target[k] = (4.0 * old[k] - prev[k]) / 3.0;
        }
        std::vector<double> lo(n), di(n), up(n), r(n), gam(n);
        for (int it = 0; it < 100; ++it) {
            double change = 0.0;
            for (int k = 0; k < n; ++k) {
                const double c = conc(y[k]), dc = slope(y[k]);
                r[k] = (content(k) - target[k]) / dt;
                di[k] = (vol[k] * (por * dc + rho_k) + (k == cells ? water * dc : 0.0)) / dt;
                lo[k] = up[k] = 0.0;
                if (k > 0) {
                    r[k] += cond[k - 1] * (c - conc(y[k - 1]));
                    di[k] += cond[k - 1] * dc;
                    lo[k] = -cond[k - 1] * slope(y[k - 1]);
                }
                if (k < cells) {
                    r[k] -= cond[k] * (conc(y[k + 1]) - c);
                    di[k] += cond[k] * dc;
                    up[k] = -cond[k] * slope(y[k + 1]);
                }
            }
            double bet = di[0];
            r[0] /= bet;
            for (int k = 1; k < n; ++k) {
                gam[k] = up[k - 1] / bet;
                bet = di[k] - lo[k] * gam[k];
                r[k] = (r[k] - lo[k] * r[k - 1]) / bet;
            }
            for (int k = n - 2; k >= 0; --k) r[k] -= gam[k + 1] * r[k + 1];
            for (int k = 0; k < n; ++k) {
                const double next = std::max(0.0, y[k] - r[k]);
                change = std::max(change, std::abs(next - y[k]));
                y[k] = next;
            }
            if (change <= 1e-14 * y[cells]) break;
        }
        for (int k = 0; k < n; ++k) {
            prev[k] = old[k];
            old[k] = content(k);
        }
        started = true;
    }
    double bath() const { return conc(y[cells]); }
};

// One class with Freundlich sorption inside (exponents 0.5 and 0.8) in a bath of about
// the grains' capacity, not refilled: the bath's concentration over the calls follows
// the fine solver (400 intervals, 20 steps per call; 1000 intervals or 100 steps move it
// by 2e-5 of the final uptake).  At the settings of the linear bath test above within
// its 1e-3 of the final uptake; at the example's (20 nodes, fully implicit steps from
// 0.1 s growing by 1.5 up to 100 s, tol_conv 1e-14, cref 1e-16) within 1e-2, the
// first-order steps and coarser nodes giving 6e-3 (m 0.5) and 8e-3 (m 0.8).  No inner
// step runs out of iterations.
TEST(GrainEntry, FreundlichUptakeFollowsAFineSolver) {
    struct Controls {
        const char* name;
        int n;
        double wtime, dtmin, dtfac, dtmax, cref, bound;
    };
    const double c0 = 0.02;
    const int calls = 200;
    for (const double m : {0.5, 0.8}) {
        std::vector<double> ref_bath;
        for (const Controls& ct : {Controls{"bath test", 40, 0.5, 0.01, 1.1, 5.0, 1e-8, 1e-3},
                                   Controls{"example", 20, 0.0, 0.1, 1.5, 100.0, 1e-16, 1e-2}}) {
            GrainCell gc(1, 1, ct.n);
            gc.f(1, 1) = 1.0;
            gc.freundlich(1, 1e-4, m);
            gc.par.wtime = ct.wtime;
            gc.par.dtmin = ct.dtmin;
            gc.par.dtfac = ct.dtfac;
            gc.par.dtmax = ct.dtmax;
            gc.par.cref = ct.cref;
            gc.par.itmax = 50;
            const double a = gc.radien(1);
            const double rho = gc.dich(1) * (1.0 - gc.por(1));
            const double rho_k = rho * gc.kf(1);
            // Grain volume (masse f/rho), and a bath holding what the grains hold at c0.
            const double v_grains = gc.ow.masse / rho;
            const double cap = gc.por(1) + rho_k * std::pow(c0, m) / c0;
            gc.ow.vfl = v_grains * cap;
            const double de = gc.daq * gc.por_ef(1);
            const double span = 0.005 * a * a * cap / de;  // 0.005 of the grains' diffusion time at c0
            if (ref_bath.empty()) {
                const double grains = v_grains / (4.0 * std::numbers::pi / 3.0 * a * a * a);
                FreundlichBath ref(a, gc.por(1), rho_k, m, de, gc.ow.vfl / grains, 400, c0);
                for (int call = 1; call <= calls; ++call) {
                    for (int s = 0; s < 20; ++s) ref.step(span / 20);
                    ref_bath.push_back(ref.bath());
                }
            }
            // Final bath concentration: vfl c0 = vfl c + v_grains (por c + rho K c^m).
            double lo = 0.0, hi = c0;
            for (int it = 0; it < 200; ++it) {
                const double c = 0.5 * (lo + hi);
                const double excess = gc.ow.vfl * (c0 - c) - v_grains * (gc.por(1) * c + rho_k * std::pow(c, m));
                (excess > 0.0 ? lo : hi) = c;
            }
            const double c_end = 0.5 * (lo + hi);
            double c = c0, worst = 0.0;
            for (int call = 1; call <= calls; ++call) {
                c = gc.step(span, c);
                worst = std::max(worst, std::abs(c - ref_bath[call - 1]) / (c0 - c_end));
            }
            const std::string what = std::string(ct.name) + " m " + std::to_string(m);
            EXPECT_LT(worst, ct.bound) << what;
            EXPECT_EQ(gc.w.unconverged, 0) << what;
            EXPECT_EQ(gc.con.str(), "") << what;
            RecordProperty(what, std::to_string(worst));
        }
    }
}

// Two size classes on two lithocomponents with half their sites in equilibrium with
// the cell water (f_eq 0.5) and grains that start loaded: the first call starts every
// class at its content (mass masse f cstart), and water, equilibrium sites and grains
// together keep their mass to 1e-10 over the calls (no degradation).
TEST(GrainEntry, ConservesMassWithEquilibriumShare) {
    GrainCell gc(2, 2, 20);
    gc.radien(1) = 1e-3;
    gc.radien(2) = 2e-4;
    gc.linear(2, 5e-4);
    const double frac[2][2] = {{0.3, 0.2}, {0.1, 0.4}};
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            gc.f(i, j) = frac[i - 1][j - 1];
            gc.cstart(i, j) = 2e-4 * i + 1e-4 * j;
            gc.f_eq(j) = 0.5;
        }
    double m0 = gc.outside(1.0);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) m0 += gc.ow.masse * gc.f(i, j) * gc.cstart(i, j);
    double c = 1.0;
    for (int call = 1; call <= 30; ++call) {
        c = gc.step(50.0, c);
        EXPECT_NEAR(gc.outside(c) + gc.msorb, m0, 1e-10 * m0) << call;
    }
    EXPECT_EQ(gc.istart, 1);
}

// The first call starts each class at the equilibrium of its content under the grain
// closures (kinetic share 1 - f_eq): a zero span changes nothing, so the grain masses
// come back as masse f cstart, also with f_eq 0.5 (closed form).
TEST(GrainEntry, FirstCallStartsAtTheClassContent) {
    for (const double feq : {0.0, 0.5}) {
        GrainCell gc(1, 2, 10);
        gc.f(1, 1) = 0.6;
        gc.f(1, 2) = 0.4;
        gc.freundlich(2, 2e-3, 0.7);
        gc.f_eq(1) = feq;
        gc.f_eq(2) = feq;
        gc.cstart(1, 1) = 3e-3;
        gc.cstart(1, 2) = 1e-6;
        EXPECT_EQ(gc.step(0.0, 0.25), 0.25);  // nothing to simulate
        for (int j = 1; j <= 2; ++j) {
            EXPECT_NEAR(gc.mf(1, j), gc.f(1, j) * gc.cstart(1, j), 1e-12 * gc.cstart(1, j)) << feq << " " << j;
            EXPECT_NEAR(gc.c_diff(1, j), gc.cstart(1, j), 1e-12 * gc.cstart(1, j)) << feq << " " << j;
        }
        // Linear lithocomponent 1: c0 = rho cstart/(por + rho (1 - f_eq) K), closed form.
        const double rho = 2650.0 * 0.7;
        EXPECT_NEAR(gc.con1(1, 1, 5), rho * 3e-3 / (0.3 + rho * (1.0 - feq) * 1e-3), 1e-12);
    }
}

// Two grain sizes, Freundlich sorption (exponent 0.8): after a long time the surface
// nodes of both classes hold one value, the cell water's (to round-off), and with the
// fully implicit weighting both profiles are flat at it.  (Time-centred weighting
// leaves undamped ripples inside the small grains when the step far exceeds their
// diffusion time, so flatness is asked of wtime 0 only.)
TEST(GrainEntry, ClassesAgreeAtTheSurface) {
    for (const double wtime : {0.0, 0.5}) {
        GrainCell gc(2, 1, 30);
        gc.radien(1) = 1e-3;
        gc.radien(2) = 1e-4;
        gc.f(1, 1) = 0.5;
        gc.f(2, 1) = 0.5;
        gc.freundlich(1, 1e-3, 0.8);
        gc.par.wtime = wtime;
        gc.par.cref = 1e-14;  // the approximated slope below cref would stall the iteration above tol_conv
        gc.par.dtmax = 500.0;
        double c = 1.0;
        for (int call = 1; call <= 40; ++call) c = gc.step(2000.0, c);
        EXPECT_NEAR(c, gc.con1(2, 1, 30), 1e-12);  // the water's value is the surfaces'
        EXPECT_NEAR(gc.con1(1, 1, 30), c, 1e-12) << wtime;
        if (wtime == 0.0) {
            for (int i = 1; i <= 2; ++i)
                for (int k = 1; k <= 30; ++k) EXPECT_NEAR(gc.con1(i, 1, k), c, 1e-12) << i << " " << k;
        }
        EXPECT_LT(c, 1.0);
        EXPECT_GT(c, 0.9);
        EXPECT_EQ(gc.con.str(), "");  // every inner step converged
    }
}

// First-order degradation in the cell water, grains that take up nothing (no
// diffusion, a negligible outer shell): c0 2^(-t/t_half) at the end of every call,
// for both laws that are first order; law 0 keeps the water.
TEST(GrainEntry, DegradationAloneHalvesPerHalfLife) {
    struct Case {
        int law;
        double exp;
    };
    for (const Case cs : {Case{1, 1.0}, Case{2, 0.0}, Case{0, 1.0}}) {
        GrainCell gc(1, 1, 10);
        gc.f(1, 1) = 1.0;
        gc.ow.masse = 1e-9;
        gc.ow.vfl = 1.0;
        gc.daq = 0.0;
        gc.ow.bio_type = cs.law;
        gc.ow.bio_exp = cs.exp;
        gc.ow.half_time = 300.0;
        gc.ow.half_conc = 1.0;
        double c = 2.0;
        for (int call = 1; call <= 10; ++call) {
            c = gc.step(120.0, c);
            const double expect = cs.law == 0 ? 2.0 : 2.0 * std::pow(2.0, -120.0 * call / 300.0);
            EXPECT_NEAR(c, expect, 1e-6 * expect) << cs.law << " call " << call;
        }
    }
}

// Degradation of order below 1 in a closed cell whose grains (radius 1 um, grain time
// about a second against calls of 100 s) stay in equilibrium with its water: the
// cell holds R vfl c, R = 1.5 its capacity over its water's (linear sorption, inside
// the grains alone or half on equilibrium sites), and dc/dt = -(k/R) c^n, so
// c^(1-n) = c0^(1-n) - (1-n)(k/R) t until it is 0 at t* = R c0^(1-n)/((1-n) k), and 0
// from then on; k = (1 - 2^(n-1)) Cref^(1-n)/((1-n) T) (zero order: Cref/(2T)).  The
// grain model's water holds the part on its equilibrium sites back from the rate over
// an inner step: the cell follows the closed form within 1 % of its start (well within
// one call's degradation, 0.25 of it), and every value stays a number.  A zero-order
// cell holds nothing from 300 s after t* on (at most 1e-100 of its start); a half-order
// one keeps about 1e-11 of its start in the grains once its water has run dry.
TEST(GrainEntry, DecayBelowFirstOrderRunsAClosedCellDown) {
    for (const double n : {0.0, 0.5}) {
        for (const double f_eq : {0.0, 0.5}) {
            GrainCell gc(1, 1, 10);
            gc.f(1, 1) = 1.0;
            gc.radien(1) = 1e-6;
            gc.f_eq(1) = f_eq;
            gc.linear(1, 0.1);
            gc.par.dtmin = 0.01;
            gc.par.dtmax = 5.0;
            gc.ow.bio_type = 1;
            gc.ow.bio_exp = n;
            gc.ow.half_time = 300.0;
            gc.ow.half_conc = 1.0;
            const double cap = gc.outside(1.0) + gc.grain_capacity(1, 1);
            const double r = cap / gc.ow.vfl;
            ASSERT_NEAR(r, 1.5, 0.01);
            const double k = (1.0 - std::pow(2.0, n - 1.0)) / ((1.0 - n) * 300.0);
            const double t_star = r / ((1.0 - n) * k);
            gc.cstart(1, 1) = 1.0 * gc.grain_capacity(1, 1) / gc.ow.masse;  // in equilibrium with c0 = 1
            double c = 1.0;
            for (int call = 1; call <= 40; ++call) {
                c = gc.step(100.0, c);
                const double t = 100.0 * call;
                const double base = 1.0 - (1.0 - n) * k / r * t;
                const double exact = base > 0.0 ? std::pow(base, 1.0 / (1.0 - n)) : 0.0;
                const double held = gc.outside(c) + gc.msorb;
                ASSERT_TRUE(std::isfinite(c) && std::isfinite(held) && std::isfinite(gc.w.degraded))
                    << "order " << n << " f_eq " << f_eq << " call " << call;
                EXPECT_NEAR(held / cap, exact, 0.01) << "order " << n << " f_eq " << f_eq << " call " << call;
                if (n == 0.0 && t > t_star + 300.0) {
                    EXPECT_LE(held / cap, 1e-100) << "f_eq " << f_eq << " call " << call;
                }
            }
        }
    }
}

// A closed cell whose grains hold the contaminant, its water empty at the start of
// every call (clean water flowed in), equilibrium sites of a Freundlich exponent below
// 1 (the water's retardation grows without bound as it empties), a slow decay of order
// below 1 and a loose node tolerance: what the grains give the water in an inner step
// the decay takes whole, the root of the water's balance closing at 0, where the rate
// of a water that was empty reads 0.  The grains' content before a call is the cell's
// total after plus what the call degraded.
TEST(GrainEntry, DecayOfWhatTheGrainsGiveAnEmptyWaterIsBooked) {
    for (const double n : {0.0, 0.5}) {
        GrainCell gc(1, 1, 10);
        gc.f(1, 1) = 1.0;
        gc.radien(1) = 1e-4;
        gc.f_eq(1) = 0.5;
        gc.freundlich(1, 0.1, 0.7);
        gc.par.dtmin = 0.001;
        gc.par.dtmax = 100.0;
        gc.par.dtfac = 1.5;
        gc.par.tol_conv = 1e-6;
        gc.ow.bio_type = 1;
        gc.ow.bio_exp = n;
        gc.ow.half_time = 27489.0;
        gc.ow.half_conc = 0.02;
        gc.ow.vfl = 7.8e-6;
        gc.ow.masse = 0.0315;
        gc.cstart(1, 1) = 1e-9;
        auto outside = [&](double c) {
            return gc.ow.vfl * c + gc.ow.masse * gc.f_lith(1) * gc.f_eq(1) * gc.kf(1) * std::pow(c, gc.nf(1));
        };
        for (int call = 1; call <= 3; ++call) {
            const double grains = gc.msorb;
            const double c = gc.step(100.0, 0.0);
            const double before = call == 1 ? gc.w.msorb_start : grains;
            const double after = outside(c) + gc.msorb + gc.w.degraded;
            EXPECT_NEAR(after, before, 1e-14 * before) << "order " << n << " call " << call;
        }
    }
}

// A first-order decay far slower than the inner steps (half-life 1e12 s against steps
// of at most 1 s, k dt below 1e-12) in a closed cell with half its sites in equilibrium
// with the water, whose empty grains take up a third of the content: the degradation
// acts on the water alone, so each call of span s degrades between k s vfl c at its
// end and at its start (c falls), and the cell creates nothing.  Coefficients of the
// water formed with 1 - exp(-k dt) were off by up to eps/(k dt); while the water moved
// within a step that share of its change was booked as degraded, below 0.
TEST(GrainEntry, DecayFarSlowerThanTheStepCreatesNothing) {
    GrainCell gc(1, 1, 10);
    gc.f(1, 1) = 1.0;
    gc.radien(1) = 3e-5;
    gc.f_eq(1) = 0.5;
    gc.linear(1, 0.1);
    gc.par.dtmin = 0.1;
    gc.par.dtmax = 1.0;
    gc.ow.bio_type = 1;
    gc.ow.bio_exp = 1.0;
    gc.ow.half_time = 1e12;
    gc.ow.half_conc = 1.0;
    const double m0 = gc.outside(1.0);
    const double k = std::log(2.0) / 1e12;
    const double span = 10.0;
    double c = 1.0, degraded = 0.0;
    for (int call = 1; call <= 20; ++call) {
        const double c_before = c;
        c = gc.step(span, c);
        EXPECT_GE(gc.w.degraded, (1.0 - 1e-3) * k * span * gc.ow.vfl * c) << "call " << call;
        EXPECT_LE(gc.w.degraded, (1.0 + 1e-3) * k * span * gc.ow.vfl * c_before) << "call " << call;
        degraded += gc.w.degraded;
        EXPECT_NEAR(gc.outside(c) + gc.msorb + degraded, m0, 1e-12 * m0) << "call " << call;
    }
}

// No class with mass, a span of 0 or a time tolerance of 0: the cell water comes back
// unchanged, the grain contents are 0 where a class has no mass.
TEST(GrainEntry, NothingToExchangeLeavesTheCell) {
    GrainCell gc(2, 1, 5);
    EXPECT_EQ(gc.step(100.0, 0.7), 0.7);
    EXPECT_EQ(gc.c_diff(1, 1), 0.0);
    EXPECT_EQ(gc.c_diff(2, 1), 0.0);
    EXPECT_EQ(gc.msorb, 0.0);
    gc.f(2, 1) = 1.0;
    gc.istart = 0;
    EXPECT_EQ(gc.step(0.0, 0.7), 0.7);
    EXPECT_EQ(gc.istart, 1);
    gc.par.tol_t = 0.0;  // would never close the period
    EXPECT_EQ(gc.step(100.0, 0.7), 0.7);
}

// Inner steps of a period: dtmin, growing by dtfac, capped by dtmax (dtmin wins), the
// last one landing on the end; a rest shorter than tol_t joins the step before it, so
// the whole span is simulated.  Expected sequences by hand.
TEST(GrainEntry, InnerStepsCoverTheSpan) {
    struct Case {
        double dtmin, dtmax, dtfac, tol_t, span;
        std::vector<double> steps;
    };
    const Case cases[] = {
        {1.0, 10.0, 2.0, 1e-6, 20.0, {1, 2, 4, 8, 5}},
        {1.0, 3.0, 2.0, 1e-6, 9.0, {1, 2, 3, 3}},
        {4.0, 2.0, 2.0, 1e-6, 10.0, {4, 4, 2}},      // dtmin > dtmax
        {5.0, 10.0, 2.0, 1e-6, 3.0, {3}},            // span shorter than dtmin
        {1.0, 10.0, 2.0, 2.5, 9.5, {1, 2, 6.5}},     // a rest of 2.5 joins the third step
        {1.0, 10.0, 0.5, 1e-6, 3.5, {1, 1, 1, 0.5}}, // shrinking, never below dtmin
    };
    for (const Case& cs : cases) {
        GrainWork w;
        allocate_grain_work(w, 1, 1, 2);
        w.t_span = cs.span;
        w.t_end = cs.span;
        w.first_step = 1;
        w.dt = cs.dtmin;
        std::vector<double> got;
        while (w.t < w.t_end && got.size() < 50) {
            zeit(w, cs.dtmax, cs.dtmin, cs.dtfac, cs.tol_t);
            w.first_step = 0;
            got.push_back(w.dt);
        }
        ASSERT_EQ(got.size(), cs.steps.size()) << cs.span;
        for (std::size_t m = 0; m < got.size(); ++m) EXPECT_NEAR(got[m], cs.steps[m], 1e-12) << cs.span << " " << m;
        EXPECT_EQ(w.t, cs.span);
        EXPECT_EQ(w.cut_mark, 1);
    }
}

// A tol_t of a third of the span: the call still simulates all of it, the same uptake
// as with a small tol_t up to the time discretisation.
TEST(GrainEntry, LargeTimeToleranceSimulatesWholeSpan) {
    double uptake[2];
    for (const int m : {0, 1}) {
        GrainCell gc(1, 1, 20);
        gc.f(1, 1) = 1.0;
        gc.par.dtmin = 1.0;
        gc.par.dtmax = 40.0;
        gc.par.tol_t = m == 0 ? 1e-6 : 100.0;
        gc.ow.vfl = 1e3;
        gc.step(300.0, 1.0);
        uptake[m] = gc.msorb;
    }
    EXPECT_NEAR(uptake[1], uptake[0], 0.02 * uptake[0]);
}

// itmax 0: no iteration, every inner step (three of 10 s) counted as unconverged and
// the call once, no line written during the call (the layer's end reports the counts);
// the balance still runs.
TEST(GrainEntry, IterationLimitIsCounted) {
    GrainCell gc(1, 1, 5);
    gc.f(1, 1) = 1.0;
    gc.par.itmax = 0;
    gc.par.dtmin = 10.0;
    gc.par.dtfac = 1.0;
    gc.step(30.0, 1.0);
    EXPECT_EQ(gc.con.str(), "");
    EXPECT_EQ(gc.w.unconverged, 3);
    EXPECT_EQ(gc.w.unconverged_calls, 1);
    gc.step(30.0, 1.0);
    EXPECT_EQ(gc.w.unconverged, 6);
    EXPECT_EQ(gc.w.unconverged_calls, 2);
}

// Booking of an inner step, hand values: r 0.5 and 1, R 1, grain count 2, masse 3,
// porosity 1, grain density 2, profile c (0.4, 1), s (0.1, 0.3).  The node volumes
// are the shells 0..0.75 and 0.75..1: pi 3.375/6 and pi 4.625/6; the class content
// sum vol (por c + dich s) times masse fw R^3 becomes mf, and the gain is that less the
// 0.25 held before.
TEST(GrainEntry, BookingIsTheContentOfTheProfile) {
    GrainWork w;
    allocate_grain_work(w, 1, 1, 2);
    Real3 con1(1, 1, 2), s1(1, 1, 2), cm(1, 1, 2);
    Real2 mf(1, 1);
    Real1 radien(1), por(1);
    double msorb = 0.0;
    radien(1) = 1.0;
    por(1) = 1.0;
    w.r(1) = 0.5;
    w.r(2) = 1.0;
    w.dich_temp(1) = 2.0;
    w.fw(1, 1) = 2.0;
    con1(1, 1, 1) = 0.4;
    con1(1, 1, 2) = 1.0;
    s1(1, 1, 1) = 0.1;
    s1(1, 1, 2) = 0.3;
    mf(1, 1) = 0.25;
    node_volumes(w);
    const double pi = grain_pi;
    EXPECT_NEAR(w.vol(1), pi * 3.375 / 6.0, 1e-15);
    EXPECT_NEAR(w.vol(2), pi * 4.625 / 6.0, 1e-15);
    GrainProfile prof{con1, s1, cm, mf, &msorb};
    const double gain = bilanz(w, GrainClasses{radien, por}, 3.0, prof);
    const double content = pi * (3.375 * (0.4 + 2.0 * 0.1) + 4.625 * (1.0 + 2.0 * 0.3)) / 6.0;
    EXPECT_NEAR(mf(1, 1), 3.0 * 2.0 * content, 1e-13);
    EXPECT_NEAR(gain, 3.0 * 2.0 * content - 0.25, 1e-13);
    EXPECT_EQ(msorb, mf(1, 1));
}

// Empty Freundlich grains (exponent 0.3, K 1e-4) beside a water volume vfl, one inner
// step of one iteration: the linearised sweep asks the water for more than it holds.
void starve_one_step(GrainCell& gc, double vfl) {
    gc.f(1, 1) = 1.0;
    gc.freundlich(1, 1e-4, 0.3);
    gc.par.wtime = 0.0;
    gc.par.dtmin = 0.1;
    gc.par.cref = 1e-16;
    gc.par.itmax = 1;
    gc.ow.vfl = vfl;
}

// The grains below beside ever less water (1e-3 and 1e-4 of volume, 1e-9 and 1e-10
// held): an unconverged sweep asks the water for more than it holds, and the report
// gives at most what the water held, never the whole request of an iterate far from
// converged; mass is kept to round-off.
TEST(GrainEntry, ReportedLackIsAtMostWhatTheWaterHeld) {
    for (const double vfl : {1e-3, 1e-4}) {
        GrainCell gc(1, 1, 20);
        starve_one_step(gc, vfl);
        const double c0 = 1e-6;
        const double held = vfl * c0;
        const double c = gc.step(gc.par.dtmin, c0);
        EXPECT_GT(gc.w.worst_imbalance, 0.0) << vfl;
        EXPECT_LE(gc.w.worst_imbalance, held) << vfl;
        EXPECT_NEAR(gc.msorb + vfl * c, held, 1e-15 * held) << vfl;
    }
}

// Freundlich grains (exponent 0.3, K 1e-4) that start empty take up from a small water
// volume (0.01 at 1e-6) in one inner step with one iteration: the linearised sweep asks
// the water for 1.68e-8, more than the 1e-8 it holds.  The step is then scaled back to
// the largest share the water can give (the water is left at c/c0 below 1e-9: the
// grains take what it held, not nothing), the report keeps what the water lacked as the
// step asked it (6.8e-9, more than 0), and nothing of the rejected iterate stays: the
// stored iterate is the kept profile, and the surface flux is the one of the kept
// profile over the step (fluss from the empty start, fully implicit, as the scheme
// forms it).  Mass is kept to round-off.
TEST(GrainEntry, RejectedStepKeepsWhatTheWaterHeld) {
    GrainCell gc(1, 1, 20);
    starve_one_step(gc, 0.01);
    const double c0 = 1e-6;
    const double held = gc.ow.vfl * c0;
    const double c = gc.step(gc.par.dtmin, c0);
    EXPECT_EQ(gc.w.n_step, 2);  // one inner step and the closing pass
    EXPECT_GT(gc.w.worst_imbalance, 0.5 * held);
    EXPECT_LT(gc.w.worst_imbalance, held);
    EXPECT_GE(c, 0.0);
    EXPECT_LT(c, 1e-9 * c0);
    EXPECT_NEAR(gc.msorb + gc.ow.vfl * c, held, 1e-15 * held);
    for (int k = 1; k <= gc.n; ++k) EXPECT_EQ(gc.cm(1, 1, k), gc.con1(1, 1, k)) << k;
    // The closing pass moved the step's flux into f2; the kept profile's flux from the
    // empty start, with a copy of the work space whose old level is that start.
    GrainWork w = gc.w;
    w.con2.fill(0.0);
    closure(gc.units, gc.sorption(), w, w.con2, w.s2, 1, 1);
    GrainProfile prof = gc.profile();
    fluss(w, GrainClasses{gc.radien, gc.por}, 0.0, prof, 1, 1);
    EXPECT_NEAR(gc.w.f2(1, 1), w.f1(1, 1), 1e-12 * std::abs(w.f1(1, 1)));
}

// Freundlich grains (exponents 0.3 and 0.5) filling from a bath over five calls of 600
// s with 6 iterations per step, inner steps from 1e-3 s growing threefold: the longer
// steps run out of iterations (without a retry 8 of them ended unconverged), and each
// such step taken again a third as long converges, so no step ends unconverged and no
// line is written.  The bath then ends within 2e-3 of the same calls at 100 iterations
// per step (8.5e-4 for 0.3: the retried run takes shorter steps, so its first-order
// time error differs).
TEST(GrainEntry, StepsThatRunOutOfIterationsAreRetriedShorter) {
    for (const double m : {0.3, 0.5}) {
        double c[2];
        for (const int itmax : {6, 100}) {
            GrainCell gc(1, 1, 20);
            gc.f(1, 1) = 1.0;
            gc.freundlich(1, 1e-4, m);
            gc.par.wtime = 0.0;
            gc.par.dtmin = 1e-3;
            gc.par.dtfac = 3.0;
            gc.par.dtmax = 100.0;
            gc.par.cref = 1e-16;
            gc.par.itmax = itmax;
            gc.ow.vfl = 0.1;
            double cw = 1e-6;
            for (int call = 0; call < 5; ++call) cw = gc.step(600.0, cw);
            c[itmax == 6 ? 0 : 1] = cw;
            EXPECT_EQ(gc.w.unconverged, 0) << m << " " << itmax;
            EXPECT_EQ(gc.con.str(), "") << m << " " << itmax;
        }
        EXPECT_NEAR(c[0], c[1], 2e-3 * c[1]) << m;
    }
}

// A step is converged only when the contents of the grains settled too: Freundlich 0.5
// grains filling from a bath at 1e-9 with a node tolerance tol_conv of 1e-3 and 0.1 of
// the bath's start end within 1e-4 of the same calls at tol_conv 0 (nodes to 1e-10 of
// themselves).  Nodes alone pass at that tolerance while the steep isotherm near 0 still
// moves sorbed mass: the bath then ended 5e-4 and 2.8e-2 off.
TEST(GrainEntry, StepsEndWhenTheContentsSettled) {
    auto bath = [](double tol_conv) {
        GrainCell gc(1, 1, 20);
        gc.f(1, 1) = 1.0;
        gc.freundlich(1, 1e-4, 0.5);
        gc.par.wtime = 0.0;
        gc.par.dtmin = 0.1;
        gc.par.dtfac = 1.5;
        gc.par.dtmax = 100.0;
        gc.par.cref = 1e-16;
        gc.par.tol_conv = tol_conv;
        gc.ow.vfl = 0.1;
        double c = 1e-9;
        for (int call = 0; call < 10; ++call) c = gc.step(600.0, c);
        EXPECT_EQ(gc.w.unconverged, 0) << tol_conv;
        return c;
    };
    const double ref = bath(0.0);
    for (const double tol : {1e-12, 1e-10}) EXPECT_NEAR(bath(tol), ref, 1e-4 * ref) << tol;
}

// Linear grains with half the sites of the cell water in equilibrium (a constant
// outer-water ratio), one and two classes: a step is solved by its first sweep and the
// water by its closed balance.  The reference is the same cell on the iterated route,
// forced by a degradation whose rate (half-life 1e30 s) leaves every coefficient as it
// is: the two agree to 1e-12 over calls that fill and then flush the grains.  Second
// row: steps of 40 s from the start.  Third row: grains of 0.02 and 0.04 mm (diffusion
// times of 1.3 and 5.3 s) flushed with clean water in steps of 40 s: the time-centred
// sweeps swing below 0 at inner nodes, which are clamped to 0; a further sweep solves
// the same equations and clamps them again, so these steps too are solved by their
// first sweep.
TEST(GrainEntry, LinearStepsAreSolvedInOneSweep) {
    struct Row {
        double dtmin, f_eq, radius;
        double flush;  // the water of the later calls, times that of the call before
        bool clamps;   // some call's last sweep clamped a node to 0
    };
    for (const Row& row : {Row{0.5, 0.5, 5e-4, 0.5, false}, Row{40.0, 0.5, 5e-4, 0.5, false},
                           Row{40.0, 0.0, 2e-5, 0.0, true}}) {
        bool clamped = false;
        for (const int nk : {1, 2}) {
            GrainCell one(nk, 1, 20), iterated(nk, 1, 20);
            for (GrainCell* gc : {&one, &iterated}) {
                for (int i = 1; i <= nk; ++i) {
                    gc->f(i, 1) = 1.0 / nk;
                    gc->radien(i) = row.radius * i;
                }
                gc->f_eq(1) = row.f_eq;
                gc->par.wtime = 0.5;
                gc->par.dtmin = row.dtmin;
                gc->par.dtfac = 2.0;
                gc->par.dtmax = std::max(50.0, row.dtmin);
            }
            iterated.ow.bio_type = 1;
            iterated.ow.bio_exp = 1.0;
            iterated.ow.half_time = 1e30;
            iterated.ow.half_conc = 1.0;
            double c1 = 1.0, c2 = 1.0;
            for (int call = 0; call < 20; ++call) {
                c1 = one.step(300.0, call < 10 ? c1 : row.flush * c1);
                c2 = iterated.step(300.0, call < 10 ? c2 : row.flush * c2);
                const std::string what = std::to_string(row.dtmin) + " " + std::to_string(row.f_eq) + " " +
                                         std::to_string(nk) + " " + std::to_string(call);
                EXPECT_NEAR(c1, c2, 1e-12 * std::max(c2, 1e-300)) << what;
                EXPECT_NEAR(one.msorb, iterated.msorb, 1e-12 * iterated.msorb) << what;
                EXPECT_EQ(one.w.n_iter, 1) << what;  // the call's last step
                EXPECT_GT(iterated.w.n_iter, 1) << what;
                // x: the last sweep's solution before it was clamped into the profile.
                for (const double x : one.w.x.flat()) clamped = clamped || x < 0.0;
            }
        }
        EXPECT_EQ(clamped, row.clamps) << row.dtmin << " " << row.radius;
    }
}

// Curved equilibrium sites (Freundlich 0.6) and a Freundlich isotherm of exponent 1
// given as such, which holds a share the same at every concentration: water, sites
// and grains keep their mass to 1e-12 over calls that fill the grains, the sites' share
// formed by the isotherm itself, masse f_lith f_eq K c^n (closed form).
TEST(GrainEntry, FreundlichSitesKeepTheirShare) {
    for (const double n : {0.6, 1.0}) {
        GrainCell gc(1, 1, 20);
        gc.f(1, 1) = 1.0;
        gc.freundlich(1, 2e-3, n);
        gc.f_eq(1) = 0.5;
        auto outside = [&](double c) { return gc.ow.vfl * c + gc.ow.masse * 0.5 * 2e-3 * std::pow(c, n); };
        const double m0 = outside(1.0);
        double c = 1.0;
        for (int call = 0; call < 6; ++call) {
            c = gc.step(100.0, c);
            EXPECT_NEAR(outside(c) + gc.msorb, m0, 1e-12 * m0) << n << " " << call;
        }
        EXPECT_LT(c, 0.999) << n;  // the grains took a share
    }
}

// Equilibrium sites of a linear isotherm hold a fixed share of the dissolved
// contaminant: to the grains the cell water with sites of ratio rw (half the sites of
// the cell, f_eq 0.5, K 0.08: rw = f_eq K masse/vfl = 0.2) is water of (1 + rw) times
// the volume without sites, whose grains take the other half of the sites (K 0.5 of
// their isotherm's).  Reference: that second cell.  Both agree to 1e-10 in the water,
// the grains and the mass the water lacked, in uptake from loaded water and in release
// into clean water (where the water's ratio is 0 at the start of each call and rw just
// above it), converged and with steps that run out of iterations (itmax 1; Freundlich
// 0.3 inside the grains, whose steps ask more of the water than it holds: a lack
// above 0 on both).
TEST(GrainEntry, EquilibriumSitesAreMoreWater) {
    struct Case {
        const char* what;
        double m;        // exponent inside the grains
        int itmax;
        double c0, cs;   // cell water and grain start content
        double vfl;
    };
    const Case cases[] = {{"uptake", 1.0, 100, 1.0, 0.0, 0.2},
                          {"release into clean water", 1.0, 100, 0.0, 2e-3, 0.2},
                          {"unconverged uptake", 0.3, 1, 1e-6, 0.0, 0.01}};
    for (const Case& cs : cases) {
        GrainCell with(1, 1, 20), more(1, 1, 20);
        const double k = 2e-3, ks = 0.08;
        const double rw = 0.5 * ks * 1.0 / cs.vfl;
        for (GrainCell* gc : {&with, &more}) {
            gc->f(1, 1) = 1.0;
            gc->cstart(1, 1) = cs.cs;
            gc->par.wtime = 0.0;
            gc->par.dtmin = 0.1;
            gc->par.cref = 1e-16;
            gc->par.itmax = cs.itmax;
        }
        with.freundlich(1, k, cs.m);
        with.isorp(1) = 1;  // the sites: linear
        with.psorp(1, 1) = ks;
        with.f_eq(1) = 0.5;
        with.ow.vfl = cs.vfl;
        more.freundlich(1, 0.5 * k, cs.m);
        more.ow.vfl = cs.vfl * (1.0 + rw);
        double c1 = cs.c0, c2 = cs.c0;
        for (int call = 0; call < 4; ++call) {
            c1 = with.step(60.0, cs.c0 > 0.0 ? c1 : 0.0);
            c2 = more.step(60.0, cs.c0 > 0.0 ? c2 : 0.0);
            const std::string what = std::string(cs.what) + " call " + std::to_string(call);
            EXPECT_NEAR(c1, c2, 1e-10 * std::max(c2, 1e-12)) << what;
            EXPECT_NEAR(with.msorb, more.msorb, 1e-10 * more.msorb) << what;
            EXPECT_NEAR(with.w.worst_imbalance, more.w.worst_imbalance, 1e-10 * more.w.worst_imbalance) << what;
        }
        EXPECT_EQ(more.w.worst_imbalance > 0.0, cs.itmax == 1) << cs.what;
    }
}

// Equilibrium sites that bind strongly and curve, at the grain example's scale (masse
// over vfl 4330, grains of 0.25 mm, inner steps 0.1 to 100 s, 50 iterations): Langmuir
// K1 100 m3/kg, K2 1e-3 with f_eq 0.9 and 1, and BET K1 2, K2 1e-4 with its saturation
// concentration 1.01 times the water's 0.02 kg/m3 (f_eq 0.3).  Every inner step
// converges (the sweeps took the sites at the ratio of the previous iterate: Langmuir
// ran out of 50 iterations in 2-4 of every call's steps, BET swung without end), and
// water, sites and grains keep the mass of the start to 1e-12 (closed form of the
// sites' isotherms).
TEST(GrainEntry, StronglyBindingSitesConverge) {
    struct Row {
        const char* what;
        int type;
        double k1, k2, k3, f_eq;
    };
    const Row rows[] = {{"Langmuir f_eq 0.9", 3, 100.0, 1e-3, 0.0, 0.9},
                        {"Langmuir f_eq 1", 3, 100.0, 1e-3, 0.0, 1.0},
                        {"BET at 1.01 times the water", 4, 2.0, 1e-4, 0.0202, 0.3}};
    for (const Row& row : rows) {
        GrainCell gc(1, 1, 20);
        gc.f(1, 1) = 1.0;
        gc.radien(1) = 2.5e-4;
        gc.por(1) = 0.2;
        gc.por_ef(1) = 0.2;
        gc.daq = 7.5e-10;
        gc.par.wtime = 0.0;
        gc.par.dtmin = 0.1;
        gc.par.dtmax = 100.0;
        gc.par.dtfac = 1.5;
        gc.par.itmax = 50;
        gc.par.cref = 1e-16;
        gc.ow.vfl = 1.0 / 4330.0;
        // The same isotherm inside the grains (closure) and on the sites (library).
        gc.isorp(1) = row.type;
        gc.psorp(1, 1) = row.k1;
        gc.psorp(2, 1) = row.k2;
        gc.psorp(3, 1) = row.k3;
        gc.typ(1) = row.type == 3 ? 2 : 3;
        gc.kf(1) = row.type == 3 ? row.k2 : row.k1;
        gc.nf(1) = row.type == 3 ? row.k1 : row.k2;
        gc.bet3(1) = row.k3;
        gc.f_eq(1) = row.f_eq;
        auto q = [&](double c) {
            if (row.type == 3) return row.k1 * row.k2 * c / (row.k1 * c + 1.0);
            return row.k1 * row.k2 * c / (row.k3 - c) / ((row.k1 - 1.0) * c / row.k3 + 1.0);
        };
        auto outside = [&](double c) { return gc.ow.vfl * c + gc.ow.masse * row.f_eq * q(c); };
        const double m0 = outside(0.02);
        double c = 0.02;
        for (int call = 0; call < 6; ++call) {
            c = gc.step(600.0, c);
            EXPECT_NEAR(outside(c) + gc.msorb, m0, 1e-12 * m0) << row.what << " call " << call;
        }
        EXPECT_EQ(gc.w.unconverged, 0) << row.what;
        EXPECT_EQ(gc.w.worst_imbalance, 0.0) << row.what;
    }
}

// Loaded Freundlich grains (0.8) whose start values are found to a loose accuracy
// (xacc 1e-3, 1e-6): the grains hold what the cell carries in them, masse f cstart, and
// water, sites and grains keep that start to 1e-12 over calls into clean and loaded
// water.  (The grains were booked at the content of the start profile, which holds
// cstart only to xacc: -2.5e-2 % and -4.9e-5 % of a loaded column at these values.)
TEST(GrainEntry, LooseStartAccuracyMovesNoMass) {
    for (const double xacc : {1e-3, 1e-6}) {
        GrainCell gc(2, 1, 20);
        for (int i = 1; i <= 2; ++i) {
            gc.f(i, 1) = 0.5;
            gc.radien(i) = 2.5e-4 * i;
            gc.cstart(i, 1) = 1e-5;
        }
        gc.freundlich(1, 1e-3, 0.8);
        gc.f_eq(1) = 0.3;
        gc.par.xacc = xacc;
        gc.par.cref = 1e-16;
        auto outside = [&](double c) { return gc.ow.vfl * c + gc.ow.masse * 0.3 * 1e-3 * std::pow(c, 0.8); };
        const double c0 = 1e-4;
        const double m0 = outside(c0) + gc.ow.masse * 1e-5;  // both classes hold 1e-5 per mass of solid
        double c = c0;
        for (int call = 0; call < 3; ++call) {
            c = gc.step(300.0, c);
            EXPECT_NEAR(outside(c) + gc.msorb, m0, 1e-12 * m0) << xacc << " call " << call;
        }
    }
}

// Kept factors against the general path (every sweep factors its matrix afresh): the
// same bits in every number where they apply - one class of linear grains over calls of
// steps of many lengths, with equilibrium sites, with a degradation that makes the
// steps iterate, with nodes clamped to 0 (below cref, where the slope has its other
// form), fully implicit steps (no old-level diffusion), and one work space serving two
// cells of different water in turn (different keys) - and nothing kept where the matrix
// follows the concentration (Freundlich 0.7) or several classes are solved together.
TEST(GrainEntry, KeptFactorsGiveTheGeneralPathsNumbers) {
    struct Row {
        const char* what;
        int nk;
        double m;       // Freundlich exponent
        double f_eq;
        double radius;
        bool decay;     // first order, half-life 1e4 s: the steps iterate
        double flush;   // the water of the later calls, times that of the call before
        bool two_cells; // calls alternate between two cells' water on one work space
        bool kept;      // the shortcut applies
        double wtime = 0.5;
    };
    for (const Row& row : {Row{"linear", 1, 1.0, 0.0, 5e-4, false, 0.5, false, true},
                           Row{"sites", 1, 1.0, 0.75, 5e-4, false, 0.5, false, true},
                           Row{"decay", 1, 1.0, 0.3, 5e-4, true, 0.5, false, true},
                           Row{"clamped", 1, 1.0, 0.0, 2e-5, false, 0.0, false, true},
                           Row{"implicit", 1, 1.0, 0.75, 5e-4, false, 0.5, false, true, 0.0},
                           Row{"two cells", 1, 1.0, 0.5, 5e-4, false, 0.5, true, true},
                           Row{"freundlich", 1, 0.7, 0.0, 5e-4, false, 0.5, false, false},
                           Row{"two classes", 2, 1.0, 0.0, 5e-4, false, 0.5, false, false}}) {
        GrainCell kept(row.nk, 1, 20), general(row.nk, 1, 20);
        general.w.reuse_factors = false;
        // The second cell of the same work space: its own profile, more water.
        GrainCell kept2(row.nk, 1, 20), general2(row.nk, 1, 20);
        for (GrainCell* gc : {&kept, &general, &kept2, &general2}) {
            for (int i = 1; i <= row.nk; ++i) {
                gc->f(i, 1) = 1.0 / row.nk;
                gc->radien(i) = row.radius * i;
            }
            gc->f_eq(1) = row.f_eq;
            if (row.m != 1.0) gc->freundlich(1, 1e-3, row.m);
            gc->par.dtmin = 0.5;
            gc->par.dtfac = 1.7;
            gc->par.dtmax = 50.0;
            gc->par.wtime = row.wtime;
            if (row.decay) {
                gc->ow.bio_type = 1;
                gc->ow.bio_exp = 1.0;
                gc->ow.half_time = 1e4;
                gc->ow.half_conc = 1.0;
            }
        }
        kept2.ow.vfl = general2.ow.vfl = 2.0 * kept.ow.vfl;
        long steps = 0;  // inner steps on the kept work space, each at least one sweep
        bool clamped = false;
        double c1 = 1.0, c2 = 1.0, c3 = 1.0, c4 = 1.0;
        for (int call = 0; call < 16; ++call) {
            const double fac = call < 8 ? 1.0 : row.flush;
            c1 = kept.step(300.0, fac * c1);
            c2 = general.step(300.0, fac * c2);
            steps += kept.w.n_step - 1;
            for (const double x : kept.w.x.flat()) clamped = clamped || x < 0.0;  // the last sweep's solution
            if (row.two_cells) {
                kept2.w = std::move(kept.w);
                general2.w = std::move(general.w);
                c3 = kept2.step(300.0, fac * c3);
                c4 = general2.step(300.0, fac * c4);
                steps += kept2.w.n_step - 1;
                kept.w = std::move(kept2.w);
                general.w = std::move(general2.w);
                EXPECT_EQ(c3, c4) << row.what << " " << call;
                EXPECT_EQ(kept2.msorb, general2.msorb) << row.what << " " << call;
            }
            EXPECT_EQ(c1, c2) << row.what << " " << call;
            EXPECT_EQ(kept.msorb, general.msorb) << row.what << " " << call;
            for (std::size_t m = 0; m < kept.con1.flat().size(); ++m) {
                ASSERT_EQ(kept.con1.flat()[m], general.con1.flat()[m]) << row.what << " " << call << " " << m;
                ASSERT_EQ(kept.s1.flat()[m], general.s1.flat()[m]) << row.what << " " << call << " " << m;
                ASSERT_EQ(kept.w.ds.flat()[m], general.w.ds.flat()[m]) << row.what << " " << call << " " << m;
            }
        }
        EXPECT_EQ(kept.w.fixed_matrix, row.kept) << row.what;
        EXPECT_EQ(general.w.lu_factored, 0) << row.what;
        EXPECT_EQ(clamped, row.flush == 0.0) << row.what;
        if (row.kept) {
            // Some matrices factored, far fewer than the inner steps (each call starts
            // with the same step lengths).
            EXPECT_GT(kept.w.lu_factored, 0) << row.what;
            EXPECT_LT(kept.w.lu_factored * 4, steps) << row.what;
        } else {
            EXPECT_EQ(kept.w.lu_factored, 0) << row.what;
        }
    }
}

// A work space that served other grid settings gives the numbers of a fresh one: the
// grid follows nrad, agrid and wtime.
TEST(GrainEntry, ReusedWorkSpaceFollowsTheGridSettings) {
    GrainCell used(1, 1, 12);
    used.f(1, 1) = 1.0;
    used.step(100.0, 1.0);
    GrainCell fresh(1, 1, 12);
    fresh.f(1, 1) = 1.0;
    fresh.w = used.w;
    for (GrainCell* gc : {&used, &fresh}) {
        gc->par.agrid = 0.8;
        gc->par.wtime = 0.3;
        gc->istart = 0;
        gc->step(100.0, 1.0);
    }
    GrainCell ref(1, 1, 12);
    ref.f(1, 1) = 1.0;
    ref.par.agrid = 0.8;
    ref.par.wtime = 0.3;
    ref.step(100.0, 1.0);
    EXPECT_EQ(used.c_diss, ref.c_diss);
    EXPECT_EQ(fresh.c_diss, ref.c_diss);
    EXPECT_EQ(used.msorb, ref.msorb);
}

}  // namespace
}  // namespace torva
