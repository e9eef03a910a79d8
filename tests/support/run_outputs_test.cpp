// The readers of the run's files that the whole-run tests check: a balance line whose
// figure passes an exponent of 99 (the E edit descriptor then writes three exponent
// digits without the letter, "0.14630-160") is read as its value, not as two numbers.
#include "support/run_outputs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torva {
namespace {

using test_support::TempDir;

TEST(RunOutputs, ThreeDigitExponentsAreOneFigure) {
    double v = 0.0;
    EXPECT_TRUE(test_support::record_number("0.14630-160", v));
    EXPECT_DOUBLE_EQ(v, 0.14630e-160);
    EXPECT_TRUE(test_support::record_number("-0.25000+120", v));
    EXPECT_DOUBLE_EQ(v, -0.25e120);
    EXPECT_TRUE(test_support::record_number("-0.60821E+02", v));
    EXPECT_DOUBLE_EQ(v, -60.821);
    EXPECT_FALSE(test_support::record_number("naphthalene", v));

    // A step line (in, out, degraded) with an outflow below 1e-99 is no cumulated line.
    TempDir dir;
    TempDir::write("case.01.ba1",
                   "     4 phenanthrene          0.00000E+00  0.14630-160  0.60117E-07\n"
                   "     4 phenanthrene          0.00000E+00  0.14630-160  0.60117E-07  0.10000E-04  0.12000E-12\n");
    std::vector<std::vector<double>> rows;
    test_support::for_each_balance_row(
        [&](const std::string&, const std::string&, const std::vector<double>& r) { rows.push_back(r); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0][1], 0.14630e-160);
    EXPECT_DOUBLE_EQ(rows[0].back(), 0.12e-12);
}

}  // namespace
}  // namespace torva
