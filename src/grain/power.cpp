#include "grain/power.hpp"

#include <algorithm>

namespace torva {

void pow_block(const double* x, double y, double* out, int n) {
    // Two branch-free passes (each runs two nodes at a time): the exponent, clamped so
    // that a result beyond the bounds lands outside (pow_fast_low, pow_fast_high), then
    // the exponential.
    for (int t = 0; t < n; ++t) out[t] = std::min(std::max(y * log_pos(x[t]), -pow_block_limit), pow_block_limit);
    for (int t = 0; t < n; ++t) out[t] = exp_bounded(out[t]);
}

}  // namespace torva
