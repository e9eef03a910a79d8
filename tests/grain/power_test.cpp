// The closure power of the grain nodes against the library's log, exp and pow.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "grain/power.hpp"

namespace torva {
namespace {

// Nodes spread over the whole normal range and near 1 (where ln x is small and its
// relative error shows), and exponents of both signs (closure exponent less 1).
std::vector<double> nodes() {
    std::vector<double> x;
    for (double e = -300.0; e <= 300.0; e += 0.37) x.push_back(std::pow(10.0, e) * 1.2345);
    for (int i = -50; i <= 50; ++i) x.push_back(1.0 + i * 3.1e-4);
    x.push_back(std::numeric_limits<double>::min());
    x.push_back(std::numeric_limits<double>::max());
    return x;
}

// ln and e^v within a couple of units of the last place of the library's (themselves
// correctly rounded to within one unit).
TEST(GrainPower, LogAndExpAgreeWithLibrary) {
    for (double x : nodes()) {
        const double ref = std::log(x);
        EXPECT_NEAR(log_pos(x), ref, 2.5e-16 * std::abs(ref)) << x;
    }
    for (double v = -pow_block_limit; v <= pow_block_limit; v += 0.731) {
        const double ref = std::exp(v);
        EXPECT_NEAR(exp_bounded(v), ref, 3e-16 * ref) << v;
    }
}

// x^y within the error that the rounding of ln x (to a unit of its last place) and of
// y ln x brings into the exponent (up to 3 |y ln x| units of 2^-53), wherever the block's result lies inside its bounds; outside them exactly where pow's
// result does (the caller's test for taking pow instead).
TEST(GrainPower, BlockAgreesWithPowOrMarksTheNode) {
    const std::vector<double> x = nodes();
    std::vector<double> out(x.size());
    for (double y : {-0.95, -0.3, -1e-3, 0.4, 1.5}) {
        pow_block(x.data(), y, out.data(), static_cast<int>(x.size()));
        for (std::size_t t = 0; t < x.size(); ++t) {
            const double ref = std::pow(x[t], y);
            const bool inside = out[t] > pow_fast_low && out[t] < pow_fast_high;
            if (ref > 2.0 * pow_fast_low && ref < 0.5 * pow_fast_high) {
                ASSERT_TRUE(inside) << x[t] << "^" << y;
                const double tol = (4.0 + 3.0 * std::abs(y * std::log(x[t]))) * 1.12e-16;
                EXPECT_NEAR(out[t], ref, tol * ref) << x[t] << "^" << y;
            } else if (!(ref > 0.5 * pow_fast_low && ref < 2.0 * pow_fast_high)) {
                EXPECT_FALSE(inside) << x[t] << "^" << y;
            }
        }
    }
}

}  // namespace
}  // namespace torva
