// The bracketed Newton search: a root found to its accuracy, and a search that does not
// end reported as such.
#include "chemistry/bisect.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace torva {
namespace {

// Rising balances with closed-form roots: x^3 - 2 (the cube root of 2, from a guess
// outside the bracket and from one inside), and a balance with a kink at its root
// (slope 10 below 0.3, 0.1 above).
TEST(NewtonInBracket, FindsTheRootOfARisingBalance) {
    struct Case {
        const char* name;
        double hi, guess, root;
        double (*g)(double);
        double (*dg)(double);
    };
    const Case cases[] = {
        {"cube, guess outside", 4.0, 9.0, std::cbrt(2.0), [](double x) { return x * x * x - 2.0; },
         [](double x) { return 3.0 * x * x; }},
        {"cube, guess inside", 4.0, 1.0, std::cbrt(2.0), [](double x) { return x * x * x - 2.0; },
         [](double x) { return 3.0 * x * x; }},
        {"kink at the root", 1.0, 0.9, 0.3, [](double x) { return x < 0.3 ? 10.0 * (x - 0.3) : 0.1 * (x - 0.3); },
         [](double x) { return x < 0.3 ? 10.0 : 0.1; }},
    };
    for (const Case& c : cases) {
        double x = -1.0;
        const bool ok = newton_in_bracket(0.0, c.hi, c.guess, 200,
                                          [&](double v, double& g, double& dg) {
                                              g = c.g(v);
                                              dg = c.dg(v);
                                          },
                                          x);
        EXPECT_TRUE(ok) << c.name;
        EXPECT_NEAR(x, c.root, 1.0e-14 * c.root) << c.name;
    }
}

// A balance above 0 at every x > 0 has its root at the bracket's end 0, which no
// relative test reaches: the search reports that it did not end (it returned its last
// iterate as a root before).
TEST(NewtonInBracket, ReportsASearchThatDoesNotEnd) {
    double x = -1.0;
    const bool ok = newton_in_bracket(0.0, 1.0, 0.5, 200,
                                      [](double v, double& g, double& dg) {
                                          g = v;
                                          dg = 1.0;
                                      },
                                      x);
    EXPECT_FALSE(ok);
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0e-50);
}

}  // namespace
}  // namespace torva
