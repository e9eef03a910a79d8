// Readings of a breakthrough curve sampled once per step, and of a run's overall balance.
#pragma once

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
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

// Largest balance error (the last value, in %) of the cumulated lines of a ".ba1"
// text: step, name, then 5 values for a contaminant, 4 for a surfactant (counted where
// `surfactant_lines`).
inline double largest_balance_error(const std::string& ba1, bool surfactant_lines) {
    double worst = 0.0;
    std::istringstream text(ba1);
    for (std::string line; std::getline(text, line);) {
        std::istringstream in(line);
        std::string step, name;
        std::vector<double> v;
        in >> step >> name;
        for (double x; in >> x;) v.push_back(x);
        if (v.size() == 5 || (surfactant_lines && v.size() == 4)) worst = std::max(worst, std::fabs(v.back()));
    }
    return worst;
}

}  // namespace torva::test_support
