// Radial grid, finite-volume coefficients and the tridiagonal solver of the grains.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include "grain/grid.hpp"
#include "runtime/stop.hpp"

namespace torva {
namespace {

// Expected radii and coefficients: a short Python script in double precision with the
// quotient m/n rounded to single precision (struct 'f'), the coefficients from the face
// radii s(k) = (r(k) + r(k+1))/2 as 3(1-w) s^2 / (dr (s(k)^3 - s(k-1)^3)), not from the
// program's form.  They agree with the values the grid's description lists.
TEST(GrainGrid, RadiiOfSmallGrids) {
    struct Case {
        int n;
        double agrid;
        std::vector<double> r;
    };
    const Case cases[] = {
        {4, 1.0, {0.17782794100389232, 0.6154866158135432, 0.8616001749870543, 1.0}},
        // 1/3 in single precision moves r(1) off 10^(-4/3) = 0.0464158883 in the 9th place
        {3, 2.0, {0.04641589045957373, 0.8309724017440587, 1.0}},
        {2, 1.0, {0.316227766016838, 1.0}},
        {1, 1.0, {1.0}},
        {3, 0.0, {1.0, 1.0, 1.0}},
    };
    for (const Case& cs : cases) {
        Real1 r(cs.n);
        radius(cs.n, cs.agrid, r);
        for (int k = 1; k <= cs.n; ++k) EXPECT_NEAR(r(k), cs.r[k - 1], 1e-15) << cs.n << " " << cs.agrid << " k=" << k;
        EXPECT_EQ(r(cs.n), 1.0);  // the surface node exactly
    }
    // 40 nodes, agrid 2 (Python as above): strictly increasing, each gap 10^(-2/40)
    // times the one before it.
    Real1 r(40);
    radius(40, 2.0, r);
    EXPECT_NEAR(r(1), 0.011220184562268476, 1e-15);
    EXPECT_NEAR(r(39), 0.9986309304011316, 1e-15);
    for (int k = 2; k <= 39; ++k)
        EXPECT_NEAR((r(k + 1) - r(k)) / (r(k) - r(k - 1)), std::pow(10.0, -2.0 / 40.0), 1e-5) << k;  // single-precision quotients
}

TEST(GrainGrid, CoefficientsOfFourNodes) {
    Real1 r(4), a1(4), c1(4);
    radius(4, 1.0, r);
    a1(4) = 77.0;  // the outer half-shell is not set by matrix
    matrix(4, 0.5, r, a1, c1);
    const double ea1[] = {0.0, 1.5840273006081182, 8.236784417045747};
    const double ec1[] = {8.640528167711896, 9.765260752552305, 23.265826907100884, 0.0};
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(a1(k), ea1[k - 1], 1e-13 * (1.0 + ea1[k - 1])) << k;
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(c1(k), ec1[k - 1], 1e-13 * ec1[k - 1] + 1e-300) << k;
    EXPECT_EQ(a1(4), 77.0);

    // Two nodes: the centre sphere only, c1(1) = 6(1-w)/(r(2)^2 - r(1)^2) = 4.5/0.9
    // with r(1) = 10^(-1/2).
    Real1 r2(2), a2(2), c2(2);
    radius(2, 1.0, r2);
    matrix(2, 0.25, r2, a2, c2);
    EXPECT_EQ(a2(1), 0.0);
    EXPECT_NEAR(c2(1), 5.0, 1e-13);
    EXPECT_EQ(c2(2), 0.0);

    // wtime 1: every coefficient matrix writes is 0.
    matrix(4, 1.0, r, a1, c1);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(c1(k), 0.0);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(a1(k), 0.0);
}

// Residual check: the solution of random diagonally dominant systems satisfies every
// row to round-off, and the inputs stay as they were.
TEST(GrainTridag, SolvesDiagonallyDominantSystems) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> off(-1.0, 1.0);
    std::ostringstream con;
    Units units(con);
    for (int n : {1, 2, 3, 7, 40, 200}) {
        Real1 a(n), b(n), c(n), d(n), u(n), gam(n);
        for (int k = 1; k <= n; ++k) {
            a(k) = off(gen);
            c(k) = off(gen);
            b(k) = (off(gen) < 0 ? -1.0 : 1.0) * (std::abs(a(k)) + std::abs(c(k)) + 0.1 + std::abs(off(gen)));
            d(k) = 10.0 * off(gen);
        }
        const Real1 a0 = a, b0 = b, c0 = c, d0 = d;
        tridag(units, a, b, c, d, u, gam, n);
        for (int k = 1; k <= n; ++k) {
            double row = b(k) * u(k);
            if (k > 1) row += a(k) * u(k - 1);
            if (k < n) row += c(k) * u(k + 1);
            EXPECT_NEAR(row, d(k), 1e-13 * (1.0 + std::abs(d(k)))) << n << " " << k;
            EXPECT_EQ(a(k), a0(k));
            EXPECT_EQ(b(k), b0(k));
            EXPECT_EQ(c(k), c0(k));
            EXPECT_EQ(d(k), d0(k));
        }
        if (n == 1) {
            EXPECT_EQ(u(1), d(1) / b(1));
        }
    }
    EXPECT_EQ(con.str(), "");
}

// Systems whose leading determinants leave the range of doubles (200 rows of entries
// near 1e8 or 1e-8: determinants near 1e+-1600) are solved as well as unscaled ones.
// Reference: the residual of every row, relative to the row's scale.
TEST(GrainTridag, SolvesSystemsWithHugeAndTinyEntries) {
    std::mt19937 gen(777);
    std::uniform_real_distribution<double> off(-1.0, 1.0);
    std::ostringstream con;
    Units units(con);
    for (double scale : {1e8, 1e-8, 1e150}) {
        const int n = 200;
        Real1 a(n), b(n), c(n), d(n), u(n), gam(n);
        for (int k = 1; k <= n; ++k) {
            a(k) = scale * off(gen);
            c(k) = scale * off(gen);
            b(k) = -(std::abs(a(k)) + std::abs(c(k)) + scale * (0.1 + std::abs(off(gen))));
            d(k) = off(gen);
        }
        tridag(units, a, b, c, d, u, gam, n);
        for (int k = 1; k <= n; ++k) {
            double row = b(k) * u(k);
            if (k > 1) row += a(k) * u(k - 1);
            if (k < n) row += c(k) * u(k + 1);
            ASSERT_TRUE(std::isfinite(u(k))) << scale << " " << k;
            EXPECT_NEAR(row, d(k), 1e-13) << scale << " " << k;
        }
    }
    EXPECT_EQ(con.str(), "");
}

// A system whose elimination factors grow (upper bidiagonal, u(k) + 1e4 u(k+1) = d(k)):
// their product over half the rows leaves the range of doubles, yet the solution, all
// ones by construction, comes out exactly.
TEST(GrainTridag, GrowingFactorsStillGiveTheSolution) {
    std::ostringstream con;
    Units units(con);
    const int n = 200;
    Real1 a(n), b(n), c(n), d(n), u(n), gam(n);
    for (int k = 1; k <= n; ++k) {
        b(k) = 1.0;
        c(k) = k < n ? 1e4 : 0.0;
        d(k) = k < n ? 1.0 + 1e4 : 1.0;
    }
    tridag(units, a, b, c, d, u, gam, n);
    for (int k = 1; k <= n; ++k) EXPECT_EQ(u(k), 1.0) << k;
}

// A pivot of exactly 0 stops the run with the solver's German line on the console,
// also where reordering would help; a tiny pivot is taken.
TEST(GrainTridag, ZeroPivotStops) {
    struct Case {
        double b1, b2;
        const char* line;
    };
    const Case cases[] = {{0.0, 1.0, "TRIDAG: Gleichungen umschreiben!\n"},
                          {1.0, 1.0, "TRIDAG kann Glg.sys. nicht loesen!\n"}};  // 1 - 1*1 = 0 in row 2
    for (const Case& cs : cases) {
        std::ostringstream con;
        Units units(con);
        Real1 a(2), b(2), c(2), d(2), u(2), gam(2);
        a(2) = 1.0;
        c(1) = 1.0;
        b(1) = cs.b1;
        b(2) = cs.b2;
        d(1) = 1.0;
        d(2) = 2.0;
        EXPECT_THROW(tridag(units, a, b, c, d, u, gam, 2), StopRun);
        EXPECT_EQ(con.str(), cs.line);
    }
    std::ostringstream con;
    Units units(con);
    Real1 a(1), b(1), c(1), d(1), u(1), gam(1);
    b(1) = 1e-300;
    d(1) = 1e-300;
    tridag(units, a, b, c, d, u, gam, 1);
    EXPECT_EQ(u(1), 1.0);
}

// A continuant of 0 in a row before the last (rows 1..4 of b 1, 1, 4, 4 with the
// off-diagonals 1: the second leading determinant is 1 - 1 = 0) stops the run as in the
// last row.
TEST(GrainTridag, ZeroPivotInsideStops) {
    std::ostringstream con;
    Units units(con);
    const int n = 4;
    Real1 a(n), b(n), c(n), d(n), u(n), gam(n);
    for (int k = 1; k <= n; ++k) {
        a(k) = k > 1 ? 1.0 : 0.0;
        c(k) = k < n ? 1.0 : 0.0;
        b(k) = k <= 2 ? 1.0 : 4.0;
        d(k) = 1.0;
    }
    EXPECT_THROW(tridag(units, a, b, c, d, u, gam, n), StopRun);
    EXPECT_EQ(con.str(), "TRIDAG kann Glg.sys. nicht loesen!\n");
}

// Factors kept and applied to a right-hand side give tridag's solution to the bit, for
// each route of its back substitution (halves where every factor is at most 1, else
// one sweep; no halves below 5 rows) and through the rescaling of huge and tiny
// determinants; every row is handed to done once, after its final value; the matrix
// serves a second right-hand side.  A zero pivot stops the factoring as it stops tridag.
TEST(GrainTridag, KeptFactorsGiveTheSolversBits) {
    std::mt19937 gen(4242);
    std::uniform_real_distribution<double> off(-1.0, 1.0);
    std::ostringstream con;
    Units units(con);
    struct Case {
        int n;
        double scale;
        bool dominant;
    };
    for (const Case cs : {Case{3, 1.0, true}, Case{4, 1.0, true}, Case{5, 1.0, true}, Case{40, 1.0, true},
                          Case{40, 1.0, false}, Case{41, 1e150, true}, Case{200, 1e-8, true}}) {
        const int n = cs.n;
        Real1 a(n), b(n), c(n), u(n), gam(n), x(n), inv(n), ainv(n), gk(n), beta(n);
        for (int k = 1; k <= n; ++k) {
            a(k) = cs.scale * off(gen);
            c(k) = cs.scale * off(gen);
            const double extra = cs.dominant ? 0.1 + std::abs(off(gen)) : 0.05 * off(gen);
            b(k) = cs.dominant ? -(std::abs(a(k)) + std::abs(c(k)) + cs.scale * extra) : cs.scale * extra;
        }
        TridagFactors f{inv.data(), ainv.data(), gk.data(), beta.data()};
        tridag_factor(units, n, a.data(), b.data(), c.data(), f);
        EXPECT_EQ(f.halves, n >= 5 && cs.dominant) << n;
        for (int rhs = 0; rhs < 2; ++rhs) {
            Real1 d(n);
            for (int k = 1; k <= n; ++k) d(k) = off(gen);
            tridag(units, a, b, c, d, u, gam, n);
            std::vector<int> seen(n, 0);
            bool early = false;
            tridag_apply(
                n, f, [&](int k) { return d(k + 1); }, x.data(),
                [&](int k) {
                    ++seen[k];
                    early = early || x(k + 1) != u(k + 1);
                });
            for (int k = 1; k <= n; ++k) EXPECT_EQ(x(k), u(k)) << n << " " << k;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n) << n;
            EXPECT_FALSE(early) << n;
        }
    }
    EXPECT_EQ(con.str(), "");
    Real1 a(4), b(4), c(4), inv(4), ainv(4), gk(4), beta(4);
    for (int k = 1; k <= 4; ++k) {
        a(k) = 1.0;
        c(k) = 1.0;
        b(k) = k <= 2 ? 1.0 : 4.0;  // as in ZeroPivotInsideStops
    }
    TridagFactors f{inv.data(), ainv.data(), gk.data(), beta.data()};
    EXPECT_THROW(tridag_factor(units, 4, a.data(), b.data(), c.data(), f), StopRun);
    EXPECT_EQ(con.str(), "TRIDAG kann Glg.sys. nicht loesen!\n");
}

}  // namespace
}  // namespace torva
