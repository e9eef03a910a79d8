// Degradation over a step against the exact solutions of the two rate laws.
#include "chemistry/degradation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace torva {
namespace {

// ln 2 as the rate law takes it (single precision widened), so that the reference
// solutions below share the program's rate constant.
constexpr double kLn2s = 0.6931471824645996;

struct Bio {
    std::ostringstream con;
    std::istringstream in;
    Units units{con, in};
    double red(int type, double c0, double T, double n, double cref, double dt, double xacc = 1e-14,
               int maxit = 200) {
        double c_red = -99.0;
        bio_red(units, c0, T, type, n, cref, dt, c_red, xacc, maxit);
        return c_red;
    }
};

// dc/dt = -k c^n with k fixed by "half-life T at Cref", solved by hand:
//   n = 0: c = c0 - Cref/(2T) t (until 0);  n = 1: c = c0 2^(-t/T);
//   n = 2: c = c0 / (1 + c0 t / (T Cref));  n = 3: 1/c^2 = 1/c0^2 + 3 t / (T Cref^2).
double nth_order_exact(double n, double c0, double T, double cref, double t) {
    if (n == 0.0) return std::max(c0 - cref / (2.0 * T) * t, 0.0);
    if (n == 1.0) return c0 * std::exp2(-t / T);
    if (n == 2.0) return c0 / (1.0 + c0 * t / (T * cref));
    return 1.0 / std::sqrt(1.0 / (c0 * c0) + 3.0 * t / (T * cref * cref));  // n == 3
}

TEST(BioRedNthOrderAnalytic, MatchesExactSolution) {
    struct Case {
        double n, c0, T, cref, dt;
    };
    const Case cases[] = {
        {0.0, 5.0, 2.0, 4.0, 1.5},  {1.0, 3.0, 10.0, 1.0, 7.0}, {2.0, 0.7, 3.0, 2.0, 5.0},
        {2.0, 9.0, 0.5, 0.1, 0.01}, {3.0, 2.0, 4.0, 1.5, 9.0},
    };
    for (const Case& c : cases) {
        Bio r;
        const double expect = c.c0 - nth_order_exact(c.n, c.c0, c.T, c.cref, c.dt);
        EXPECT_NEAR(r.red(1, c.c0, c.T, c.n, c.cref, c.dt), expect, 1e-13 * c.c0) << "n=" << c.n;
    }
}

// Fractional order: dc/dt = -k c^0.5 integrated with RK4 (k from the half-life by hand:
// sqrt(c) falls linearly, by (1 - 1/sqrt 2) sqrt(Cref) per T).
TEST(BioRedNthOrderAnalytic, HalfOrderAgainstRungeKutta) {
    const double c0 = 2.0, T = 3.0, cref = 1.0, dt = 2.0;
    const double k = 2.0 * (1.0 - 1.0 / std::sqrt(2.0)) * std::sqrt(cref) / T;
    double c = c0;
    const int steps = 20000;
    const double h = dt / steps;
    auto f = [k](double y) { return -k * std::sqrt(std::max(y, 0.0)); };
    for (int s = 0; s < steps; ++s) {
        const double k1 = f(c), k2 = f(c + 0.5 * h * k1), k3 = f(c + 0.5 * h * k2), k4 = f(c + h * k3);
        c += h / 6.0 * (k1 + 2 * k2 + 2 * k3 + k4);
    }
    Bio r;
    EXPECT_NEAR(r.red(1, c0, T, 0.5, cref, dt), c0 - c, 1e-10);
}

// Lambert W, principal branch, by Halley's iteration (z > 0).
double lambert_w(double z) {
    double w = std::log1p(z);
    for (int i = 0; i < 100; ++i) {
        const double e = std::exp(w);
        const double f = w * e - z;
        const double step = f / (e * (w + 1.0) - (w + 2.0) * f / (2.0 * w + 2.0));
        w -= step;
        if (std::fabs(step) <= 1e-16 * std::fabs(w)) break;
    }
    return w;
}

// dc/dt = -V c / (K + c), K = Cref/n.  Integrated: K ln(c/c0) + c - c0 = -V t, so
// c = K W((c0/K) exp((c0 - V t)/K)); the half-life T at Cref gives V = (K ln 2 + Cref/2)/T.
TEST(BioRedSaturationAnalytic, MatchesLambertW) {
    struct Case {
        double n, c0, T, cref, dt;
    };
    const Case cases[] = {
        {1.0, 2.0, 5.0, 1.0, 3.0},   {0.2, 0.5, 1.0, 2.0, 4.0}, {5.0, 10.0, 2.0, 3.0, 1.0},
        {2.0, 0.01, 1.0, 1.0, 0.5},  {1.0, 1.0, 1.0, 1.0, 1.0},  // c0 = Cref, dt = T: half
    };
    for (const Case& c : cases) {
        const double K = c.cref / c.n;
        const double V = (K * kLn2s + c.cref / 2.0) / c.T;
        const double c_end = K * lambert_w(c.c0 / K * std::exp((c.c0 - V * c.dt) / K));
        Bio r;
        EXPECT_NEAR(r.red(2, c.c0, c.T, c.n, c.cref, c.dt), c.c0 - c_end, 1e-11 * c.c0) << "n=" << c.n;
        EXPECT_EQ(r.con.str(), "");
    }
    // c0 = Cref and dt = T degrade half of c0; the single-precision ln 2 of the law
    // against the double logarithm of 1/2 moves the root by about 1e-9 relative.
    Bio r;
    EXPECT_NEAR(r.red(2, 1.0, 1.0, 1.0, 1.0, 1.0), 0.5, 2e-9);
}

// Both laws are autonomous: two steps of dt/2 end where one step of dt does.
TEST(BioRed, TwoHalfStepsEqualOneStep) {
    struct Case {
        int type;
        double n, c0, T, cref, dt;
    };
    const Case cases[] = {
        {1, 2.0, 3.0, 2.0, 1.0, 1.7}, {1, 0.5, 3.0, 2.0, 1.0, 1.1}, {1, 1.0, 3.0, 2.0, 1.0, 1.7},
        {2, 1.5, 3.0, 2.0, 1.0, 1.7}, {2, 0.3, 0.2, 0.5, 4.0, 2.0},
    };
    for (const Case& c : cases) {
        Bio r;
        const double one = r.red(c.type, c.c0, c.T, c.n, c.cref, c.dt);
        const double first = r.red(c.type, c.c0, c.T, c.n, c.cref, c.dt / 2);
        const double second = r.red(c.type, c.c0 - first, c.T, c.n, c.cref, c.dt / 2);
        EXPECT_NEAR(first + second, one, 1e-12 * c.c0) << "type " << c.type << " n=" << c.n;
    }
}

// Special cases (values by hand from the rate laws).
TEST(BioRed, SpecialCases) {
    Bio r;
    EXPECT_DOUBLE_EQ(r.red(1, 4.0, 2.0, 1.0, 1.0, 2.0), 2.0);  // first order, dt = T
    EXPECT_DOUBLE_EQ(r.red(1, 4.0, 2.0, 2.0, 4.0, 2.0), 2.0);  // second order, Cref = c0, dt = T
    // Saturation law with n = 0 is first order.
    EXPECT_DOUBLE_EQ(r.red(2, 3.0, 5.0, 0.0, 7.0, 2.5), r.red(1, 3.0, 5.0, 1.0, 7.0, 2.5));
    // Types other than 1 and 2 leave the result untouched.
    for (int type : {0, 3}) {
        double c_red = 42.0;
        bio_red(r.units, 1.0, 1.0, type, 1.0, 1.0, 1.0, c_red, 1e-10, 50);
        EXPECT_EQ(c_red, 42.0);
    }
    EXPECT_EQ(r.con.str(), "");
}

// Fault mended: an order below 1 over a step longer than the time to exhaustion gave a
// negative base (NaN, or more degraded than present).  Zero-order time to exhaustion:
// c0 / (Cref/(2T)) = 2 here; half order: sqrt(c0)/((1 - 1/sqrt 2) sqrt(Cref)/T) = 10.24.
TEST(BioRed, LowOrderDegradesAtMostWhatIsThere) {
    struct Case {
        double n, c0, T, cref, dt;
    };
    const Case cases[] = {
        {0.0, 1.0, 1.0, 1.0, 2.0},   // exactly exhausted
        {0.0, 1.0, 1.0, 1.0, 50.0},  // far beyond
        {0.5, 1.0, 3.0, 1.0, 20.0},
        {0.5, 0.0, 3.0, 1.0, 0.0},   // nothing present, no time
        {0.5, 0.0, 3.0, 1.0, 1.0},   // nothing present
    };
    for (const Case& c : cases) {
        Bio r;
        const double red = r.red(1, c.c0, c.T, c.n, c.cref, c.dt);
        EXPECT_FALSE(std::isnan(red));
        EXPECT_DOUBLE_EQ(red, c.c0) << "n=" << c.n << " dt=" << c.dt;
    }
}

// Fault mended: at dt = 0 the bracket test of the bisection saw hinshel(c0) = 0 (up to
// rounding) and warned.  Nothing is degraded and the console stays silent.
TEST(BioRed, ZeroStepDegradesNothingSilently) {
    const double c0s[] = {1e-6, 0.3, 1.0, 7.0, 1e4};
    const double ns[] = {0.1, 1.0, 3.7};
    for (double c0 : c0s) {
        for (double n : ns) {
            Bio r;
            EXPECT_NEAR(r.red(2, c0, 2.5, n, 1.3, 0.0, 1e-12), 0.0, 1e-12 * c0 + 1e-12) << c0 << " " << n;
            EXPECT_EQ(r.con.str(), "") << c0 << " " << n;
            EXPECT_EQ(r.red(1, c0, 2.5, n, 1.3, 0.0), 0.0);
        }
    }
}

// A step of negative length: the root is not bracketed; the four console
// records appear and nothing is degraded (hinshel(c0) = -dt/T = 0.5 here).
TEST(BioRed, NegativeStepWarnsAndDegradesNothing) {
    Bio r;
    EXPECT_EQ(r.red(2, 2.0, 2.0, 1.0, 1.0, -1.0, 1e-10, 60), 0.0);
    EXPECT_EQ(r.con.str(),
              "\n"
              " function rtbis\n"
              " Product fl*fh is greater or equal zero.\n"
              " lower bracket :=  0.10000E+01\n"
              " upper bracket :=  0.50000E+00\n");
}

}  // namespace
}  // namespace torva
