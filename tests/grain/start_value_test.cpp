// Start concentration of a grain class by bisection.
#include <gtest/gtest.h>

#include <sstream>

#include "grain/start_value.hpp"

namespace torva {
namespace {

// One lithocomponent with the linear closure s = (1 - f_eq) K c (Freundlich, exponent 1).
struct Linear {
    Int1 typ{1};
    Real1 kf{1}, nf{1}, bet3{1}, f_eq{1}, nah1{1}, nah2{1};
    GrainSorption sp;
    Linear(double k, double feq) {
        typ(1) = 1;
        kf(1) = k;
        nf(1) = 1.0;
        f_eq(1) = feq;
        sp = GrainSorption{typ, kf, nf, bet3, f_eq, 1e-30, {}, {}, 1};
    }
    double x(Units& u, double c_gr) const {
        return torva_zanto(u, start_search_top, 1e-10, c_gr, 2.0, 0.5, sp, nah1, nah2, 1);
    }
};

// rho c_gr = rho (1 - f_eq) K x + eps x with rho 2, eps 0.5, K 1.5: x = 2 c_gr/(3 (1 -
// f_eq) + 0.5) (closed form).  The search takes the halvings its tolerance needs (133
// and more from 1.0E30), whatever the root finders' limit, and is relative below 1: a
// trace concentration comes out as exactly as a large one.
TEST(GrainStartValue, BisectionToItsOwnTolerance) {
    std::ostringstream con;
    Units u(con);
    struct Case {
        double f_eq, c_gr;
    };
    const Case cases[] = {{0.0, 1.0}, {0.5, 1.0}, {0.0, 1e-12}, {0.5, 3e5}};
    for (const Case& cs : cases) {
        const Linear lin(1.5, cs.f_eq);
        const double x = 2.0 * cs.c_gr / (3.0 * (1.0 - cs.f_eq) + 0.5);
        const double got = lin.x(u, cs.c_gr);
        EXPECT_NEAR(got, x, 1e-10 * std::max(1.0, x)) << cs.f_eq << " " << cs.c_gr;
        EXPECT_NEAR(got, x, 1e-9 * x) << cs.f_eq << " " << cs.c_gr;
        EXPECT_GE(got, x) << "the search keeps the smallest point above the root";
    }
    EXPECT_EQ(con.str(), "");  // bracketed: no warning
}

// An equilibrium above the start point: the four console lines, and x1 comes back.
TEST(GrainStartValue, UnbracketedEquilibriumWarns) {
    std::ostringstream con;
    Units u(con);
    const Linear lin(1.5, 0.0);
    // equilibrium 2 c_gr/3.5 = 5.7e30 > 1e30
    EXPECT_EQ(lin.x(u, 1e31), start_search_top);
    // lower: the balance at 0, 2e31 (less the closure's floor); upper: f(1e30) = 2e31/3.5 - 1e30
    EXPECT_EQ(con.str(),
              "\n function rtbis\n Product fl*fh is greater or equal zero.\n"
              " lower bracket :=  0.20000E+32\n upper bracket :=  0.47143E+31\n");
}

}  // namespace
}  // namespace torva
