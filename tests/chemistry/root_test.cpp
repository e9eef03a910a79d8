// Root finders on the balances against closed-form roots.
#include <gtest/gtest.h>

#include <cmath>

#include "chem_fixture.hpp"

namespace torva {
namespace {

using chemtest::Cell;
using chemtest::Io;

// Reference: the balances below are quadratics with closed-form positive roots.
//   Langmuir  rho*K1*K2*c/(K1*c + 1) + theta*c = T
//             -> theta*K1*c^2 + (theta + rho*K1*K2 - T*K1)*c - T = 0
//   Freundlich with exponent 0.5, u = sqrt(c):  theta*u^2 + rho*K1*u - T = 0
// The search stops when its last step is below xacc*x, so it must agree within that.
TEST(RootAnalytic, ContaminantRootMatchesQuadratic) {
    const double rho = 1.6, theta = 0.4, T = 3.0, xacc = 1e-10;
    struct Case {
        const char* name;
        int type;
        double k1, k2;
        double want;
    };
    auto langmuir = [&](double k1, double k2) {
        const double a = theta * k1, b = theta + rho * k1 * k2 - T * k1;
        return (-b + std::sqrt(b * b + 4 * a * T)) / (2 * a);
    };
    auto freundlich = [&](double k1) {
        const double u = (-rho * k1 + std::sqrt(rho * k1 * rho * k1 + 4 * theta * T)) / (2 * theta);
        return u * u;
    };
    const Case cases[] = {
        {"Langmuir", 3, 4.0, 0.5, langmuir(4.0, 0.5)},
        {"Langmuir steep", 3, 50.0, 2.0, langmuir(50.0, 2.0)},
        {"Freundlich 0.5", 2, 1.3, 0.5, freundlich(1.3)},
    };
    for (const Case& cs : cases) {
        Io io;
        Cell c(1, 1, 0);
        c.f_lith(1) = 1.0;
        c.isorp_ct(1) = cs.type;
        Cell::set(c.psorp_ct, 1, {cs.k1, cs.k2});
        int ierr = 1;
        const double x = c_root(0.0, 1.1 * T / theta, Tolerances{0.0, xacc, 100}, T, c.cont(), c.phases(), c.dims(),
                                c.soil(), io.protocol(), ierr);
        EXPECT_EQ(ierr, 0) << cs.name;
        EXPECT_NEAR(x, cs.want, xacc * cs.want) << cs.name;
    }
}

// Reference: linear sorption K on every lithocomponent; the initial-state balances are
// linear in c: sum f_lith*K*c (+ c*sum f_lith*nip_lith/p_dens) = A.
TEST(RootAnalytic, InitialStateRootsOfLinearBalances) {
    Io io;
    Cell c(2, 1, 0);
    c.f_lith(1) = 0.25;
    c.f_lith(2) = 0.75;
    Cell::set(c.psorp_ct, 1, {3.0});
    Cell::set(c.psorp_ct, 2, {3.0});
    c.nip_lith(1) = 0.2;
    c.nip_lith(2) = 0.4;
    c.p_dens(1) = 2.0;
    c.p_dens(2) = 2.5;
    const double A = 0.6, xacc = 1e-10;
    const Tolerances tol{0.0, xacc, 100};
    int ierr = 1;
    const double x2 = c_wini2(0.0, 1.0, tol, A, c.cont(), c.dims(), c.soil(), io.protocol(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(x2, A / 3.0, xacc * A / 3.0);
    const double pores = 0.25 * 0.2 / 2.0 + 0.75 * 0.4 / 2.5;
    const double x1 = c_wini(0.0, 1.0, tol, A, c.cont(), c.dims(), c.soil(), c.pores(), io.protocol(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(x1, A / (3.0 + pores), xacc * A / 3.0);
}

// A surfactant that does not sorb has its root exactly at the upper end s_tot/por of the
// bracket; the balance there is 0 or, by round-off, +-1 ulp.  The end is the root and is
// taken at once.  Reference: por*(s_tot/por) - s_tot evaluated in double precision
// (1.0/0.5 exact; 0.9/0.75 leaves -1.1e-16; 0.7/0.3 leaves +1.1e-16).
TEST(RootAnalytic, SurfactantRootOnUpperBracketEnd) {
    struct Case {
        double s_tot, por;
    };
    for (const Case cs : {Case{1.0, 0.5}, Case{0.9, 0.75}, Case{0.7, 0.3}}) {
        Io io;
        Cell c(1, 1, 1);
        c.por = cs.por;
        Cell::set(c.psorp_s, 1, {0.0});  // linear, K = 0: no sorption
        int ierr = 1;
        const double x = s_root(0.0, cs.s_tot / cs.por, Tolerances{0.0, 1e-12, 8}, cs.s_tot, c.surf(), c.dims(),
                                c.soil(), io.protocol(), ierr);
        EXPECT_EQ(ierr, 0) << cs.s_tot << " / " << cs.por;
        EXPECT_NEAR(x, cs.s_tot / cs.por, 1e-12 * cs.s_tot / cs.por);
    }
}

// Reference: the defined behaviour of the contaminant finder with a zero working total:
// the bracket [0, 0] gives 0 at both ends, which it accepts, and the search returns 0.
TEST(Root, ContaminantZeroBracketReturnsZero) {
    Io io;
    Cell c(1, 1, 0);
    Cell::set(c.psorp_ct, 1, {2.0});
    int ierr = 1;
    const double x = c_root(0.0, 0.0, Tolerances{0.0, 1e-10, 50}, 0.0, c.cont(), c.phases(), c.dims(), c.soil(),
                            io.protocol(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(x, 0.0);
}

// The contaminant finder accepts a lower end with a zero balance and searches on; the
// search must close in on that end, not run to the other one.  Reference: no sorption,
// por 0.4, total 0.4: f(x) = 0.4x - 0.4 is 0 at x = 1 and 0.8 at x = 3.
TEST(RootAnalytic, ContaminantRootOnLowerBracketEnd) {
    Io io;
    Cell c(1, 1, 0);
    Cell::set(c.psorp_ct, 1, {0.0});
    int ierr = 1;
    const double x = c_root(1.0, 3.0, Tolerances{0.0, 1e-10, 100}, 0.4, c.cont(), c.phases(), c.dims(), c.soil(),
                            io.protocol(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(x, 1.0, 1e-10);
}

// A zero slope at an iterate takes a bisection step instead of dividing by it.
// Reference: table isotherm, slope 0 up to the breakpoint 1, then 1: q = max(0, c - 1);
// the initial-state balance q(c) - 0.5 has its root at c = 1.5; the middle of [0, 1.8]
// lies on the flat part.
TEST(RootAnalytic, ZeroSlopeInsideBracket) {
    Io io;
    Cell c(1, 1, 0);
    c.isorp_ct(1) = 5;
    Cell::set(c.psorp_ct, 1, {2.0, 1.0, 0.0, 1.0});
    int ierr = 1;
    const double x =
        c_wini2(0.0, 1.8, Tolerances{0.0, 1e-10, 100}, 0.5, c.cont(), c.dims(), c.soil(), io.protocol(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(x, 1.5, 1.5e-10);
}

// A Newton step that lands exactly on the root ends the search there.  Reference: a
// linear balance that is exact in binary, rho*K + por = 1.5*1 + 0.5 = 2, total 1:
// f(x) = 2x - 1.  Bracket [0, 1.1f*1/0.5], middle m = 1.1f, one Newton step
// m - (2m - 1)/2 = 0.5 exactly, where f = 0: one iteration, not a bisection back
// to 0.5 within xacc.
TEST(RootAnalytic, NewtonStepOntoTheRootEndsTheSearch) {
    Io io;
    Cell c(1, 1, 0);
    c.f_lith(1) = 1.0;
    c.b_dens = 1.5;
    c.por = 0.5;
    Cell::set(c.psorp_ct, 1, {1.0});
    int ierr = 1;
    const double upper = static_cast<double>(1.1f) * 1.0 / 0.5;
    const double x = c_root(0.0, upper, Tolerances{0.0, 1e-10, 100}, 1.0, c.cont(), c.phases(), c.dims(), c.soil(),
                            io.protocol(chemtest::pr(16, 1, 1), 1), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(io.protocol_text(), " contaminant conc.: root found after    1 iterations\n\n");
}

}  // namespace
}  // namespace torva

namespace torva {
namespace {

using chemtest::Cell;
using chemtest::Io;

// The closed-form root of a linear balance and the search started at it.  Reference:
// rho = 1.6, theta = 0.4, one lithocomponent (f_lith 1, f_eq 0.5) sorbing 2c, the
// admicelle binding 2*s_sorb*c with s_sorb 0.5 (type 6), the micelles 3c (linear, where
// s_mic > 0): (rho*(0.5*2 + 2*0.5) + theta*(1 + 3))*c = T, so c = T/4.8.  A table's
// first segment counts only while the root lies in it; other laws have no closed form
// and the search finds the root alone.
TEST(RootLinear, ClosedFormRootAndTheSearchStartedAtIt) {
    const double T = 0.8;
    const double want = T / (1.6 * (0.5 * 2.0 + 2.0 * 0.5) + 0.4 * (1.0 + 3.0));
    struct Case {
        const char* name;
        int sorb_type;
        std::initializer_list<double> sorb;
        bool closed;
    };
    const Case cases[] = {
        {"linear", 1, {2.0}, true},
        {"Freundlich of exponent 1", 2, {2.0, 1.0}, true},
        {"table, root in the first segment", 5, {2.0, 10.0, 2.0, 7.0}, true},
        {"table, root beyond the first breakpoint", 5, {2.0, 0.01, 2.0, 7.0}, false},
        {"Freundlich 0.9", 2, {2.0, 0.9}, false},
        {"Langmuir", 3, {2.0, 1.0}, false},
    };
    for (const Case& cs : cases) {
        Cell c(1, 1, 1);
        c.f_lith(1) = 1.0;
        c.f_eq(1) = 0.5;
        c.isorp_ct(1) = cs.sorb_type;
        Cell::set(c.psorp_ct, 1, cs.sorb);
        c.imono_ct(1) = 6;
        Cell::set(c.pmono_ct, 1, {2.0});
        c.s_sorb(1, 1) = 0.5;
        c.imic_ct(1) = 1;
        Cell::set(c.pmic_ct, 1, {3.0});
        c.s_mic(1) = 0.25;
        const double seed = cont_linear_root(T, c.cont(), c.phases(), c.dims(), c.soil());
        if (cs.closed) {
            EXPECT_NEAR(seed, want, 1e-15 * want) << cs.name;
        } else {
            EXPECT_TRUE(std::isnan(seed)) << cs.name;
        }

        // From the seed the search ends in iteration 1; without one it finds the root of
        // the balance within xacc.
        Io io;
        int ierr = 1;
        const Tolerances tol{0.0, 1e-12, 100};
        const double x = c_root_from(seed, 0.0, 1.1 * T / 0.4, tol, T, c.cont(), c.phases(), c.dims(), c.soil(),
                                     io.protocol(chemtest::pr(16, 1, 1), 1), ierr);
        EXPECT_EQ(ierr, 0) << cs.name;
        double f = 0.0, df = 0.0;
        cont_eq(io.units, x, T, c.cont(), c.phases(), c.dims(), c.soil(), f, df);
        EXPECT_LE(std::fabs(f / df), 1e-12 * x) << cs.name;
        if (cs.closed) {
            EXPECT_NEAR(x, want, 1e-15 * want) << cs.name;
            EXPECT_EQ(io.protocol_text(), " contaminant conc.: root found after    1 iterations\n\n") << cs.name;
        }
    }
}

// The surfactant balance: linear sorption K on two lithocomponents, rho*sum f_lith*K*c
// + theta*c = S; a Freundlich exponent other than 1 has no closed form.  A seed that is
// not the root (here half of it) leaves the ordinary search to find the root.
TEST(RootLinear, SurfactantSeedAndAWrongSeed) {
    Io io;
    Cell c(2, 1, 1);
    c.f_lith(1) = 0.25;
    c.f_lith(2) = 0.75;
    Cell::set(c.psorp_s, 1, {2.0});
    Cell::set(c.psorp_s, 2, {4.0});
    const double S = 1.0;
    const double want = S / (1.6 * (0.25 * 2.0 + 0.75 * 4.0) + 0.4);
    EXPECT_NEAR(surf_linear_root(S, c.surf(), c.dims(), c.soil()), want, 1e-15 * want);
    int ierr = 1;
    const Tolerances tol{0.0, 1e-12, 100};
    const double x = s_root_from(0.5 * want, 0.0, S / 0.4, tol, S, c.surf(), c.dims(), c.soil(), io.protocol(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(x, want, 1e-12 * want);
    c.isorp_s(2) = 2;
    Cell::set(c.psorp_s, 2, {4.0, 0.8});
    EXPECT_TRUE(std::isnan(surf_linear_root(S, c.surf(), c.dims(), c.soil())));
}

}  // namespace
}  // namespace torva
