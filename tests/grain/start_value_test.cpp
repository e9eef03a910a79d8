// Start concentration of a grain class by bisection.
#include <gtest/gtest.h>

#include <sstream>

#include "grain/start_value.hpp"

namespace torva {
namespace {

struct Linear {
    Int1 isorp{1};
    Real2 psorp{1, 1};
    GrainSorption sp;
    explicit Linear(double k) {
        isorp(1) = 1;
        psorp(1, 1) = k;
        sp.isorp_ct = isorp;
        sp.psorp_ct = psorp;
        sp.mxp = 1;
    }
};

// Linear isotherm S = 1.5 x, c_gr 1, rho 2, eps 0.5 (equilibrium 2/3.5): the halvings
// from 1.0E30 (single precision) stop after 133 at xacc 1e-10; fewer allowed halvings
// leave the last probed point with f <= 0.  Expected values: a short Python script of
// the same search, and the worked values of the search's description.
TEST(GrainStartValue, BisectionFromTheTop) {
    std::ostringstream con;
    Units u(con);
    Linear lin(1.5);
    struct Case {
        int maxit;
        double x;
    };
    const Case cases[] = {{200, 0.571428571487995}, {100, 0.7888609170913696}, {0, 1.0000000150474662e30}};
    for (const Case& cs : cases)
        EXPECT_EQ(torva_zanto(u, start_search_top, 1e-10, cs.maxit, 1.0, 2.0, 0.5, lin.sp, 1), cs.x) << cs.maxit;
    EXPECT_NEAR(torva_zanto(u, start_search_top, 1e-10, 200, 1.0, 2.0, 0.5, lin.sp, 1), 2.0 / 3.5, 1e-10);
    EXPECT_EQ(con.str(), "");  // bracketed: no warning
}

// An equilibrium above the start point: the four console lines, and x1 comes back.
TEST(GrainStartValue, UnbracketedEquilibriumWarns) {
    std::ostringstream con;
    Units u(con);
    Linear lin(1.5);
    // equilibrium 2 c_gr/3.5 = 5.7e30 > 1e30
    EXPECT_EQ(torva_zanto(u, start_search_top, 1e-10, 200, 1e31, 2.0, 0.5, lin.sp, 1), start_search_top);
    // lower: the balance at 0, 2e31; upper: f(1e30) = 2e31/3.5 - 1e30
    EXPECT_EQ(con.str(),
              "\n function rtbis\n Product fl*fh is greater or equal zero.\n"
              " lower bracket :=  0.20000E+32\n upper bracket :=  0.47143E+31\n");
}

}  // namespace
}  // namespace torva
