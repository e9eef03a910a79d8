// Isotherm values and slopes, inline: the balances evaluate them in their innermost
// loops.  The rare stop path stays out of line.
#pragma once

#include <cmath>

#include "runtime/array.hpp"
#include "runtime/units.hpp"

namespace torva {

namespace isotherm_detail {

// Writes the console lines of an isotherm that cannot be evaluated and ends the run.
[[noreturn]] void stop_undefined(Units& units, bool slope);

// Segment count of a type 5 table.  A count below 1, or a table of 2n entries that
// does not fit into mxp parameters, has no valid layout: reading it would leave the
// parameter vector, so it is treated like an undefined type.
inline int table_segments(Units& units, View<const double, 1> K, int mxp, bool slope) {
    const double k1 = K(1);
    if (!(k1 >= 1.0) || k1 >= 0.5 * static_cast<double>(mxp) + 1.0) stop_undefined(units, slope);
    const int n = static_cast<int>(k1);  // truncated toward zero
    if (2 * n > mxp) stop_undefined(units, slope);
    return n;
}

inline double table_value(View<const double, 1> K, int n, double c) {
    if (c == 0.0) return 0.0;
    if (n == 1) return K(2) * c;  // one slope from 0, no breakpoint
    double sum = 0.0;
    for (int i = 2; i <= n; ++i) {
        if (c <= K(i)) {
            if (i == 2) return sum + K(n + 1) * c;
            return sum + K(i + n - 1) * (c - K(i - 1));
        }
        if (i == 2)
            sum += K(n + 1) * K(2);
        else
            sum += K(i + n - 1) * (K(i) - K(i - 1));
    }
    return sum + K(2 * n) * (c - K(n));
}

inline double table_slope(View<const double, 1> K, int n, double c) {
    for (int i = 2; i <= n; ++i) {
        if (K(i) > c) return K(i + n - 1);
        if (K(i) == c) return (K(i + n - 1) + K(i + n)) * 0.5;
    }
    return K(2 * n);
}

}  // namespace isotherm_detail

// q(c) for type iso_type with parameters K(1..mxp); c is the dissolved concentration
// and r (partner) the amount of the phase that carries the bound contaminant (c itself
// where there is none).
//
//   1 linear                 q = K1*c
//   2 Freundlich             q = K1*c**K2 for c > 0, else 0
//   3 Langmuir               q = K1*K2*c / (K1*c + 1)
//   4 BET                    q = K1*K2*c / (K3 - c) / ((K1 - 1)*c/K3 + 1); 0 when K3 = c or K3 = 0
//   5 piecewise linear       K(1) = n segments, K(2..n) breakpoints, K(n+1..2n) slopes;
//                            q is the integral of the slopes from 0 to c (0 at c = 0)
//   6 partner-proportional   q = K1*r*c
//
// The slope dq/dc is 0 unless r > 0 (type 5: unless r /= 0); at a type 5 breakpoint it
// is the mean of the two adjacent slopes.  A type outside 1..6, or a type 5 table whose
// count is below 1 or does not fit into mxp parameters, writes its lines to the console
// and throws StopRun; nothing else can fail, so the forms with ierr set it to 0 and
// never to 1.
inline double iso_val(Units& units, int iso_type, View<const double, 1> K, double conc, double partner, int mxp) {
    if (iso_type < 1 || iso_type > 6) isotherm_detail::stop_undefined(units, false);
    const double c = conc;
    switch (iso_type) {
        case 1:
            return K(1) * c;
        case 2:
            return c <= 0.0 ? 0.0 : K(1) * std::pow(c, K(2));
        case 3:
            return K(1) * K(2) * c / (K(1) * c + 1.0);
        case 4: {
            const double k3 = K(3);
            if (k3 == c || k3 == 0.0) return 0.0;
            return K(1) * K(2) * c / (k3 - c) / ((K(1) - 1.0) * c / k3 + 1.0);
        }
        case 5:
            return isotherm_detail::table_value(K, isotherm_detail::table_segments(units, K, mxp, false), c);
        default:  // 6
            return K(1) * partner * c;
    }
}

inline double isod_val(Units& units, int iso_type, View<const double, 1> K, double conc, double partner, int mxp) {
    if (iso_type < 1 || iso_type > 6) isotherm_detail::stop_undefined(units, true);
    const double c = conc;
    const double r = partner;
    if (iso_type == 5) {
        const int n = isotherm_detail::table_segments(units, K, mxp, true);
        return r == 0.0 ? 0.0 : isotherm_detail::table_slope(K, n, c);
    }
    if (!(r > 0.0)) return 0.0;
    switch (iso_type) {
        case 1:
            return K(1);
        case 2:
            return K(2) * K(1) * std::pow(c, K(2) - 1.0);
        case 3:
            return K(1) * K(2) / (K(1) * c + 1.0) / (K(1) * c + 1.0);
        case 4: {
            // The formula divides by zero where K3 = c or K3 = 0, the points at which
            // the value is set to 0 (for K3 = 0 everywhere); the slope is 0 there too
            // rather than a non-finite number handed to the root search.
            const double k3 = K(3);
            if (k3 == c || k3 == 0.0) return 0.0;
            const double den = (k3 - c) * ((K(1) - 1.0) * c / k3 + 1.0);
            return K(1) * K(2) * (k3 + c * c * (K(1) - 1.0) / k3) / (den * den);
        }
        default:  // 6
            return K(1) * r;
    }
}

inline double iso_val(Units& units, int iso_type, View<const double, 1> K, double conc, double partner, int mxp,
                      int& ierr) {
    const double q = iso_val(units, iso_type, K, conc, partner, mxp);
    ierr = 0;
    return q;
}

inline double isod_val(Units& units, int iso_type, View<const double, 1> K, double conc, double partner, int mxp,
                       int& ierr) {
    const double dq = isod_val(units, iso_type, K, conc, partner, mxp);
    ierr = 0;
    return dq;
}

}  // namespace torva
