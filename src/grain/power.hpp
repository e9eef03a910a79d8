// The closure power c^y of the grain nodes without a library call per node: a
// logarithm and an exponential of their own, branch-free so that a loop over a block
// of nodes runs several nodes at once.  Both keep to about one unit of the last place;
// c^y = exp(y ln c) then has the same error as with the library's exp and log (the
// rounding of y ln c dominates), far below what the grain iteration resolves.
//
// They hold for a positive normal c and |y ln c| < pow_block_limit only: the caller
// takes std::pow for any other c and for a result outside (pow_fast_low,
// pow_fast_high).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

// A routine over a block of nodes is compiled twice where the compiler can target
// AVX2 besides the x86-64 baseline: once plain (two nodes at a time) and once marked
// TORVA_NODE_BLOCK_AVX2 (four); its caller takes the AVX2 one where the processor has
// it.  Both run the same operations in the same order (AVX2 brings no fused
// multiply-add), so results are the same to the bit on every machine.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target)
#define TORVA_NODE_BLOCK_AVX2 __attribute__((target("avx2")))
#endif
#endif

namespace torva {

// The exponent's bound (e^708 and e^-708 are normal doubles) and the bounds of a result
// the caller takes; a clamped exponent's result, e^-708 or e^708, lies outside them.
inline constexpr double pow_block_limit = 708.0;
inline constexpr double pow_fast_low = 1.0e-300;
inline constexpr double pow_fast_high = 1.0e300;

// ln x for a positive normal x: x = 2^k (1 + f) with 1 + f in [sqrt(1/2), sqrt(2)),
// ln(1 + f) = 2 atanh(s), s = f/(2 + f), from the odd series in s (minimax
// coefficients), with ln 2 split so that k ln 2 adds no rounding.
inline double log_pos(double x) {
    constexpr std::uint64_t sqrt_half = 0x3fe6a09e00000000ULL;  // leading bits of sqrt(1/2)
    std::uint64_t u = std::bit_cast<std::uint64_t>(x) + (0x3ff0000000000000ULL - sqrt_half);
    // k as a double without an integer conversion: the biased exponent as the low
    // bits of 2^52.
    const double kd = std::bit_cast<double>((u >> 52) | 0x4330000000000000ULL) - (0x1p52 + 1023.0);
    u = (u & 0x000fffffffffffffULL) + sqrt_half;
    const double f = std::bit_cast<double>(u) - 1.0;
    const double hfsq = 0.5 * f * f;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double w2 = w * w;  // the series in pairs of terms: a shorter chain
    const double t1 = w * ((3.999999999940941908e-01 + w * 2.222219843214978396e-01) + w2 * 1.531383769920937332e-01);
    const double t2 = z * ((6.666666666666735130e-01 + w * 2.857142874366239149e-01) +
                           w2 * (1.818357216161805012e-01 + w * 1.479819860511658591e-01));
    const double r = t2 + t1;
    constexpr double ln2_hi = 6.93147180369123816490e-01;  // 32 significant bits: k ln2_hi is exact
    constexpr double ln2_lo = 1.90821492927058770002e-10;
    return s * (hfsq + r) + kd * ln2_lo - hfsq + f + kd * ln2_hi;
}

// e^v for |v| <= pow_block_limit: v = k ln 2 + r with |r| <= ln2/2, e^r by its Taylor
// series to r^13 (truncation below 1e-17), 2^k added to the exponent bits.
inline double exp_bounded(double v) {
    constexpr double shifter = 0x1.8p52;  // adding it rounds to an integer in the low bits
    constexpr double inv_ln2 = 1.4426950408889634;
    constexpr double ln2_hi = 6.93147180369123816490e-01;
    constexpr double ln2_lo = 1.90821492927058770002e-10;
    double kd = v * inv_ln2 + shifter;
    const std::uint64_t ki = std::bit_cast<std::uint64_t>(kd);
    kd -= shifter;
    const double r = (v - kd * ln2_hi) - kd * ln2_lo;
    // Estrin's scheme: pairs of terms, then pairs of pairs, so that the chain from r
    // to p is a few multiplications long rather than thirteen; the small terms are
    // summed first, 1 + r last.
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double q1 = (1.0 / 24.0 + r * (1.0 / 120.0)) + r2 * (1.0 / 720.0 + r * (1.0 / 5040.0));
    const double q2 = (1.0 / 40320.0 + r * (1.0 / 362880.0)) + r2 * (1.0 / 3628800.0 + r * (1.0 / 39916800.0));
    const double q3 = 1.0 / 479001600.0 + r * (1.0 / 6227020800.0);
    const double tail = r2 * (1.0 / 2.0 + r * (1.0 / 6.0)) + (r4 * q1 + (r4 * r4) * (q2 + r4 * q3));
    const double p = 1.0 + (r + tail);
    // p lies in [0.70, 1.42]; k's two's complement in the low bits wraps correctly.
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(p) + (ki << 52));
}

// out[t] = x[t]^y for t < n.  Exact to the unit of the last place or two where x[t] is
// positive and normal and out[t] lies within (pow_fast_low, pow_fast_high); anything
// (not a number included) elsewhere.  Inline, so that it takes the vector width of
// the loop it is called from.
inline void pow_block(const double* x, double y, double* out, int n) {
    // Two branch-free passes (each runs several nodes at a time): the exponent, clamped
    // so that a result beyond the bounds lands outside (pow_fast_low, pow_fast_high),
    // then the exponential.
    for (int t = 0; t < n; ++t) out[t] = std::min(std::max(y * log_pos(x[t]), -pow_block_limit), pow_block_limit);
    for (int t = 0; t < n; ++t) out[t] = exp_bounded(out[t]);
}

}  // namespace torva
