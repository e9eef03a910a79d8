// One inner step of the grain model: explicit part, assembly and solution, surface
// flux, convergence count; mass conservation of the kernel alone.
#include <gtest/gtest.h>

#include <cmath>

#include "grain/outer.hpp"
#include "support/grain_case.hpp"

namespace torva {
namespace {

using test_support::GrainCase;

// One class, 4 nodes, agrid 1, wtime 0.5, linear sorption K 0.8 (exponent 1), grain
// density 2, porosity 0.3, de 1e-3, radius 0.5, vfl 0.2, masse 1, step 10, old profile
// (0, 0.1, 0.2, 1).
void small_case(GrainCase& gc) {
    gc.radien(1) = 0.5;
    gc.f(1, 1) = 1.0;
    gc.litho(1, 2.0, 0.3, 1e-3, 0.8, 1.0);
    const double old[] = {0.0, 0.1, 0.2, 1.0};
    for (int k = 1; k <= 4; ++k) gc.con1(1, 1, k) = old[k - 1];
    gc.setup();
    gc.shift();
    gc.w.dt = 10.0;
    gc.w.t = 10.0;
    gc.w.n_step = 2;
}

// Expected: a short Python script that writes the balance of every finite volume
// directly (volumes (4/3)pi R^3 (s(k)^3 - s(k-1)^3), face conductances de 4 pi R^2
// s(k)^2/(R dr), the cell water vfl/(masse fw) per grain joined to the surface node,
// time-weighted 0.5/0.5) and solves the 4x4 system by Gaussian elimination; the flux
// from the time-weighted balance of the outer half-shell.  Linear sorption: one sweep
// gives the converged step.
TEST(GrainKernel, OneSweepMatchesFiniteVolumeBalance) {
    GrainCase gc(1, 1, 4, 1.0, 0.5);
    small_case(gc);
    GrainProfile prof = gc.profile();
    konstant(gc.units, gc.w, gc.classes(), gc.sorption(), gc.ow, gc.par, prof);
    iteration(gc.units, gc.w, gc.classes(), gc.sorption(), gc.ow, gc.par, prof);
    const double x[] = {0.061619374654813514, 0.2147853568479078, 0.5731348171334417, 0.5047491185827182};
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(gc.con1(1, 1, k), x[k - 1], 1e-14) << k;
    EXPECT_NEAR(gc.w.f1(1, 1), -0.004622341559894633, 1e-15);
    EXPECT_NEAR(gc.w.a1(4), 48.51110965319468, 1e-12);  // Python, half-shell volume form
    EXPECT_EQ(gc.w.i_last, 1);
    // The rows are formed inside the elimination; what stays in a, b, c, rese is the
    // system that was solved, to the last bit.
    Real1 u(4), gam(4);
    tridag(gc.units, gc.w.a, gc.w.b, gc.w.c, gc.w.rese, u, gam, 4);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(u(k), gc.con1(1, 1, k)) << k;

    double first[4];
    for (int k = 1; k <= 4; ++k) first[k - 1] = gc.con1(1, 1, k);

    // A second sweep changes nothing beyond round-off, so the count takes every node.
    konvergenz(gc.w, gc.par.tol_conv, prof);
    iteration(gc.units, gc.w, gc.classes(), gc.sorption(), gc.ow, gc.par, prof);
    konvergenz(gc.w, gc.par.tol_conv, prof);
    EXPECT_EQ(gc.w.n_conv, 4);

    // A workspace that served another case before, reset, gives the same numbers.
    GrainCase other(1, 1, 4, 1.0, 0.5);
    other.radien(1) = 0.1;
    other.f(1, 1) = 0.5;
    other.litho(1, 2.5, 0.2, 1e-2, 3.0, 0.7);
    other.con1.fill(0.3);
    other.setup();
    other.shift();
    GrainCase again(1, 1, 4, 1.0, 0.5);
    again.w = other.w;
    reset_grain_work(again.w);
    small_case(again);
    GrainProfile p2 = again.profile();
    konstant(again.units, again.w, again.classes(), again.sorption(), again.ow, again.par, p2);
    iteration(again.units, again.w, again.classes(), again.sorption(), again.ow, again.par, p2);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(again.con1(1, 1, k), first[k - 1]) << k;
}

// Mass of the grains and the cell water over many inner steps, driven by the kernel
// alone (old to new, explicit part, sweeps to convergence): grain mass plus vfl
// c_water stays constant to 1e-12 per step, and the empty grains fill up to the
// surface value, the equilibrium of the whole mass, closed form
// M/(vfl + masse sum f (por + dich K)/dich).  Two size classes exchange through the
// cell water; their surface nodes end at one value.
TEST(GrainKernel, ClassesConserveMassAndFillUp) {
    // (classes, nodes): 2 nodes couple the centre row straight to the surface row.
    const int shapes[][2] = {{1, 12}, {2, 12}, {2, 2}};
    for (const auto& shape : shapes) {
        const int nk = shape[0];
        const int n = shape[1];
        GrainCase gc(nk, 1, n, 1.5, 0.5);
        const double radii[] = {1e-3, 3e-4};
        for (int i = 1; i <= nk; ++i) {
            gc.radien(i) = radii[i - 1];
            gc.f(i, 1) = 1.0 / nk;
            gc.con1(i, 1, n) = 1.0;
        }
        gc.litho(1, 2650.0, 0.2, 1e-10, 1e-3, 1.0);
        gc.setup();
        GrainProfile prof = gc.profile();
        auto total = [&] {
            double m = gc.ow.vfl * gc.con1(nk, 1, n);
            for (int i = 1; i <= nk; ++i) m += gc.grain_mass(i, 1);
            return m;
        };
        const double m0 = total();
        gc.w.dt = 0.5;
        for (int step = 1; step <= 400; ++step) {
            gc.shift();
            gc.w.n_step = step;
            gc.w.dt = std::min(gc.w.dt * 1.1, 500.0);
            gc.w.t += gc.w.dt;
            const double before = total();
            konstant(gc.units, gc.w, gc.classes(), gc.sorption(), gc.ow, gc.par, prof);
            for (int it = 1; it <= 100; ++it) {
                iteration(gc.units, gc.w, gc.classes(), gc.sorption(), gc.ow, gc.par, prof);
                konvergenz(gc.w, gc.par.tol_conv, prof);
                if (gc.w.n_conv == nk * n) break;
            }
            ASSERT_EQ(gc.w.n_conv, nk * n) << nk << "x" << n << " step " << step;
            ASSERT_NEAR(total(), before, 1e-12 * m0) << nk << "x" << n << " step " << step;
        }
        const double c_end = gc.con1(nk, 1, n);
        for (int i = 1; i <= nk; ++i)
            for (int k = 1; k <= n; ++k)
                EXPECT_NEAR(gc.con1(i, 1, k), c_end, 1e-6 * c_end) << nk << "x" << n << " " << k;
        EXPECT_LT(c_end, 1.0);
        const double dich = gc.w.dich_temp(1);
        const double c_eq = m0 / (gc.ow.vfl + gc.ow.masse * (0.2 + dich * 1e-3) / dich);
        EXPECT_NEAR(c_end, c_eq, 1e-6 * c_eq) << nk << "x" << n;
        EXPECT_EQ(gc.con.str(), "");
    }
}

// Old concentration of the cell water in the surface entry: the water's own value
// c_water (which the entry carries from step to step, c_diss0 in the first), not the
// surface node's old value con2(n) = 1, which belongs to the outer shell.  The entry
// moves by the water term outer_fac fluid_fac fac_w c_w/(dt fw R^3) (fac_w 1: no
// degradation, no equilibrium sites).
TEST(GrainKernel, OldWaterConcentrationIsTheWatersOwn) {
    for (const double c_w : {1.0, 3.0, 0.0}) {
        GrainCase gc(1, 1, 4, 1.0, 0.5);
        small_case(gc);
        GrainProfile prof = gc.profile();
        gc.w.c_water = c_w;
        konstant(gc.units, gc.w, gc.classes(), gc.sorption(), gc.ow, gc.par, prof);
        const double with = gc.w.unab(1, 1, 4);
        gc.w.c_water = 1.0;
        konstant(gc.units, gc.w, gc.classes(), gc.sorption(), gc.ow, gc.par, prof);
        const double none = gc.w.unab(1, 1, 4);
        const double rad = gc.radien(1);
        const double water = gc.w.outer_fac * gc.w.fluid_fac / (gc.w.dt * gc.w.fw(1, 1) * rad * rad * rad);
        EXPECT_NEAR(with - none, -water * (c_w - 1.0), 1e-12 * water) << c_w;
    }
}

// The surface entries divide by the grain count times the cubed radius, the cube
// formed first.  A radius and grain count whose other grouping differs in the last
// place (found by a search); dt 1 and old profiles of 0 leave the water term alone in
// unab(n), and b(n) carries the new-level water term next to a(n) and the storage.
TEST(GrainKernel, SurfaceEntriesDivideByCountTimesCube) {
    GrainCase gc(1, 1, 4, 1.0, 0.5);
    small_case(gc);
    gc.radien(1) = 3e-4;
    gc.w.fw(1, 1) = 3e9;
    gc.w.con2.fill(0.0);
    gc.w.s2.fill(0.0);
    gc.w.dt = 1.0;
    gc.w.t = gc.par.dtmin;
    gc.w.c_water = 0.37;
    GrainProfile prof = gc.profile();
    konstant(gc.units, gc.w, gc.classes(), gc.sorption(), gc.ow, gc.par, prof);
    const double r = gc.radien(1);
    const double shell = 3e9 * (r * r * r);
    ASSERT_NE(shell, 3e9 * r * r * r);
    const double x_w = gc.w.fluid_fac * 1.0 * 0.37 / 1.0;  // fac_w 1: no decay, no equilibrium sites
    EXPECT_EQ(gc.w.unab(1, 1, 4), -(gc.w.outer_fac * (x_w + 0.0) / shell));

    iteration(gc.units, gc.w, gc.classes(), gc.sorption(), gc.ow, gc.par, prof);
    const double ds = gc.w.ds(1, 1, 4);  // linear sorption: the slope does not move
    EXPECT_EQ(gc.w.b(4), -(gc.w.a(4) + (gc.por(1) + gc.w.dich_temp(1) * ds +
                                        gc.w.outer_fac * gc.w.fluid_fac * 1.0 / shell) / 1.0));
}

// A sharp old profile and a long step make the time-weighted solution dip below 0
// inside the grain: exactly the negative nodes are set to 0, the others keep the
// solved value (the unclamped solution from the system left in a, b, c, rese).
TEST(GrainKernel, NegativeValuesOnlyAreClamped) {
    GrainCase gc(1, 1, 6, 1.0, 0.5);
    gc.radien(1) = 0.5;
    gc.f(1, 1) = 1.0;
    gc.litho(1, 2.0, 0.3, 1e-3, 0.8, 1.0);
    gc.con1(1, 1, 6) = 1.0;
    gc.setup();
    gc.shift();
    gc.w.dt = 1e4;
    gc.w.t = 1e4;
    gc.w.n_step = 2;
    GrainProfile prof = gc.profile();
    konstant(gc.units, gc.w, gc.classes(), gc.sorption(), gc.ow, gc.par, prof);
    iteration(gc.units, gc.w, gc.classes(), gc.sorption(), gc.ow, gc.par, prof);
    Real1 u(6), gam(6);
    tridag(gc.units, gc.w.a, gc.w.b, gc.w.c, gc.w.rese, u, gam, 6);
    int negative = 0;
    for (int k = 1; k <= 6; ++k) {
        if (u(k) < 0.0) ++negative;
        EXPECT_EQ(gc.con1(1, 1, k), u(k) < 0.0 ? 0.0 : u(k)) << k;
    }
    EXPECT_GT(negative, 0);
    EXPECT_LT(negative, 6);
}

// Classes without grains are skipped: nothing of theirs changes, their flux counts
// for no other class, and the representative class is the last active one.
TEST(GrainKernel, InactiveClassUntouched) {
    GrainCase gc(2, 2, 5, 1.0, 0.5);
    gc.radien(1) = 0.5;
    gc.radien(2) = 0.2;
    gc.f(1, 1) = 0.5;
    gc.f(1, 2) = 0.0;
    gc.f(2, 1) = 0.5;
    gc.f(2, 2) = 0.0;
    gc.litho(1, 2.0, 0.3, 1e-3, 0.8, 1.0);
    gc.litho(2, 2.0, 0.3, 1e-3, 0.8, 1.0);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) gc.con1(i, j, 5) = 1.0;
    gc.setup();
    gc.shift();
    gc.w.f1(2, 2) = 1e6;  // a stale flux of the inactive class must not feed the others
    gc.w.f2(2, 2) = 1e6;
    gc.w.unab(2, 2, 3) = 42.0;
    gc.w.dt = 1.0;
    gc.w.t = 1.0;
    gc.w.n_step = 2;
    GrainProfile prof = gc.profile();
    konstant(gc.units, gc.w, gc.classes(), gc.sorption(), gc.ow, gc.par, prof);
    iteration(gc.units, gc.w, gc.classes(), gc.sorption(), gc.ow, gc.par, prof);
    EXPECT_EQ(gc.w.i_last, 2);
    EXPECT_EQ(gc.w.j_last, 1);
    EXPECT_EQ(gc.w.unab(2, 2, 3), 42.0);
    EXPECT_EQ(gc.w.f1(2, 2), 1e6);
    EXPECT_EQ(gc.con1(2, 2, 5), 1.0);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_LT(gc.con1(1, 1, k), 1.0 + 1e-12) << k;
        EXPECT_GE(gc.con1(1, 1, k), 0.0) << k;
    }
}

// Degradation rate by law, with the limit of law 2 at c_bar = 0, and the coefficients
// of the outer water (hand values; ln 2 in single precision).
TEST(GrainOuterWater, DegradationRateAndCoefficients) {
    OuterWater ow;
    ow.half_time = 10.0;
    struct Case {
        int law;
        double exp, c_bar, k;
    };
    const double ln2 = 0.6931471824645996;
    const Case cases[] = {
        {0, 1.0, 0.5, 0.0},
        {1, 1.0, 0.5, ln2 / 10.0},
        {1, 1.0, 0.0, 0.0},
        {1, 2.0, 0.5, (1.0 - 2.0) / ((1.0 - 2.0) * 10.0) * 0.5},  // (1 - 2^(n-1))/((1 - n) T) c^(n-1)
        {1, 0.5, -1.0, 0.0},
        {2, 0.0, 0.0, ln2 / 10.0},
        {2, 0.5, 2.0, (0.25 + ln2) / 10.0 * 2.0 / (2.0 + 0.5 * 4.0)},
        {2, 0.5, 0.0, (0.25 + ln2) / 10.0},  // the limit, not 0/0
        {3, 1.0, 0.5, 0.0},
    };
    for (const Case& cs : cases) {
        ow.bio_type = cs.law;
        ow.bio_exp = cs.exp;
        EXPECT_NEAR(k_deg(ow, cs.c_bar), cs.k, 1e-16) << cs.law << " " << cs.exp << " " << cs.c_bar;
    }
    ow.bio_type = 2;
    ow.bio_exp = 0.5;
    EXPECT_NEAR(k_deg(ow, 1e-12), k_deg(ow, 0.0), 1e-12 * k_deg(ow, 0.0));  // continuous at 0
    // The mixed-order factor squares c_bar before it takes the exponent: with these
    // values (found by a search) the other grouping lands one unit in the last place off.
    const double exp_c[][2] = {{0.7, 2.3}, {1.3, 3.7}};
    for (const auto& ec : exp_c) {
        ow.bio_exp = ec[0];
        const double c = ec[1];
        const double v = (0.5 * ec[0] + ln2) / 10.0;
        EXPECT_EQ(k_deg(ow, c), v * c / (c + ec[0] * (c * c))) << ec[0];
    }
    ow.half_time = 0.0;
    EXPECT_EQ(k_deg(ow, 1.0), 0.0);

    // Outer-water coefficients: the ratio old/new is (e + rw)/(1 + rw); no decay or a
    // vanishing rate gives 1 + rw.
    ow.bio_type = 1;
    const double rw = 0.7, k = 0.05, dt = 3.0, e = std::exp(-k * dt);
    EXPECT_NEAR(fac_w(ow, rw, k, dt), k * dt * (e + rw) / (1.0 - e), 1e-14);
    EXPECT_NEAR(fac_w(ow, rw, k, dt) / fac_w1(ow, rw, k, dt), (e + rw) / (1.0 + rw), 1e-14);
    EXPECT_EQ(fac_w(ow, rw, 0.0, dt), 1.0 + rw);
    EXPECT_EQ(fac_w1(ow, rw, 1e-300, dt), 1.0 + rw);
    ow.bio_type = 0;
    EXPECT_EQ(fac_w(ow, rw, k, dt), 1.0 + rw);
    EXPECT_EQ(fac_w1(ow, rw, k, dt), 1.0 + rw);
}

// Outer-water ratio: masse/vfl sum f_lith f_eq q/c + micelles q/c + masse/vfl sum
// f_lith q_mono/c, hand values for linear isotherms (q = K c, type 6: K r c).
TEST(GrainOuterWater, RatioOfEquilibriumPhases) {
    GrainCase gc(1, 2, 3, 1.0, 0.5);
    gc.isorp(1) = 1;
    gc.isorp(2) = 1;
    gc.psorp(1, 1) = 2.0;
    gc.psorp(1, 2) = 4.0;
    gc.f_eq(1) = 0.5;
    gc.f_eq(2) = 0.25;
    gc.f_lith(1) = 0.6;
    gc.f_lith(2) = 0.4;
    gc.ow.vfl = 0.5;
    gc.ow.masse = 2.0;
    const GrainSorption sp = gc.sorption();
    EXPECT_EQ(outer_ratio(gc.units, sp, gc.ow, 0.0), 0.0);
    const double sorb = 4.0 * (0.6 * 0.5 * 2.0 + 0.4 * 0.25 * 4.0);  // masse/vfl = 4
    EXPECT_NEAR(outer_ratio(gc.units, sp, gc.ow, 0.3), sorb, 1e-14);
    gc.imic(1) = 6;
    gc.pmic(1, 1) = 1.5;
    gc.s_mic(1) = 0.2;  // type 6: q = K r c
    gc.imono(1) = 1;
    gc.pmono(1, 1) = 3.0;
    gc.s_sorb(2, 1) = 0.1;  // only lithocomponent 2 carries sorbed surfactant
    EXPECT_NEAR(outer_ratio(gc.units, sp, gc.ow, 0.3), sorb + 1.5 * 0.2 + 4.0 * 0.4 * 3.0, 1e-14);
}

// Convergence count: absolute floor tol_conv, relative 1e-10 (single precision) of the
// new value; cm takes con1 whatever the count.
TEST(GrainKernel, ConvergenceCount) {
    GrainCase gc(1, 1, 4, 1.0, 0.5);
    GrainProfile prof = gc.profile();
    struct Case {
        double tol, c, cm;
        bool counts;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0, false},       // 0 > 0 is false
        {1e-12, 0.5, 0.5, true},      // nothing moved
        {1e-12, 1e9, 1e9 + 0.05, true},   // threshold 1e-10 * 1e9 = 0.1
        {1e-12, 1e9, 1e9 + 0.2, false},
        {1e-3, 1.0, 1.0005, true},
    };
    for (const Case& cs : cases) {
        gc.con1.fill(cs.c);
        gc.cm.fill(cs.cm);
        konvergenz(gc.w, cs.tol, prof);
        EXPECT_EQ(gc.w.n_conv, cs.counts ? 4 : 0) << cs.tol << " " << cs.c;
        EXPECT_EQ(gc.cm(1, 1, 3), cs.c);
    }
}

// Surface flux: flat profiles and no change of the surface content leave f1 = -rho f2;
// a grain taking up mass with flat profiles and w = 0 has f1 < 0.
TEST(GrainKernel, SurfaceFluxSigns) {
    for (double wtime : {0.0, 0.5}) {
        GrainCase gc(1, 1, 3, 1.0, wtime);
        gc.radien(1) = 0.5;
        gc.f(1, 1) = 1.0;
        gc.litho(1, 2.0, 0.3, 1e-3, 0.8, 1.0);
        gc.con1.fill(0.4);
        gc.setup();
        gc.shift();
        gc.w.dt = 2.0;
        gc.w.f2(1, 1) = 0.3;
        GrainProfile prof = gc.profile();
        fluss(gc.w, gc.classes(), wtime, prof, 1, 1);
        EXPECT_NEAR(gc.w.f1(1, 1), -gc.w.w_ratio * 0.3, 1e-15) << wtime;
        if (wtime == 0.0) {
            gc.con1.fill(0.6);
            gc.setup();
            fluss(gc.w, gc.classes(), wtime, prof, 1, 1);
            EXPECT_LT(gc.w.f1(1, 1), 0.0);
        }
    }
}

}  // namespace
}  // namespace torva
