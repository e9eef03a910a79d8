// Readings of a breakthrough curve sampled once per step.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace torva::test_support {

// Time at which the outlet first reaches `level` (rising), between the middles of the
// steps; NAN when it never does.
inline double first_reach(const std::vector<double>& c, double dt, double level) {
    double t_prev = 0.0, c_prev = 0.0;
    for (std::size_t k = 0; k < c.size(); ++k) {
        const double t = (static_cast<double>(k) + 0.5) * dt;
        if (c[k] >= level) return t_prev + (level - c_prev) / (c[k] - c_prev) * (t - t_prev);
        t_prev = t;
        c_prev = c[k];
    }
    return NAN;
}

}  // namespace torva::test_support
