// Isotherm values and slopes.
#include <cmath>

#include "chemistry/reaclib.hpp"
#include "runtime/stop.hpp"

namespace torva {

namespace {

// An isotherm that cannot be evaluated ends the run at once.
[[noreturn]] void stop_undefined(Units& units, bool slope) {
    static const Format head_val(R"((/,/," Error in function ISO_VAL:"))");
    static const Format head_slope(R"((/,/," Error in function ISOD_VAL:"))");
    static const Format cause(R"((" -> Undefined isotherme type"))");
    static const Format stops(R"((" The program stops."))");
    units.write(kConsole, slope ? head_slope : head_val);
    units.write(kConsole, cause);
    units.write(kConsole, stops);
    throw StopRun(slope ? "isod_val" : "iso_val", 0);
}

// Segment count of a type 5 table.  A count below 1, or a table of 2n entries that
// does not fit into mxp parameters, has no valid layout: reading it would leave the
// parameter vector, so it is treated like an undefined type.
int table_segments(Units& units, View<const double, 1> K, int mxp, bool slope) {
    const double k1 = K(1);
    if (!(k1 >= 1.0) || k1 >= 0.5 * static_cast<double>(mxp) + 1.0) stop_undefined(units, slope);
    const int n = static_cast<int>(k1);  // truncated toward zero
    if (2 * n > mxp) stop_undefined(units, slope);
    return n;
}

double table_value(View<const double, 1> K, int n, double c) {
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

double table_slope(View<const double, 1> K, int n, double c) {
    for (int i = 2; i <= n; ++i) {
        if (K(i) > c) return K(i + n - 1);
        if (K(i) == c) return (K(i + n - 1) + K(i + n)) * 0.5;
    }
    return K(2 * n);
}

}  // namespace

double iso_val(Units& units, int iso_type, View<const double, 1> K, double conc, double partner, int mxp, int& ierr) {
    if (iso_type < 1 || iso_type > 6) stop_undefined(units, false);
    ierr = 0;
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
            return table_value(K, table_segments(units, K, mxp, false), c);
        default:  // 6
            return K(1) * partner * c;
    }
}

double isod_val(Units& units, int iso_type, View<const double, 1> K, double conc, double partner, int mxp,
                int& ierr) {
    if (iso_type < 1 || iso_type > 6) stop_undefined(units, true);
    ierr = 0;
    const double c = conc;
    const double r = partner;
    if (iso_type == 5) {
        const int n = table_segments(units, K, mxp, true);
        return r == 0.0 ? 0.0 : table_slope(K, n, c);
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
            // The value is the constant 0 where K3 = c or K3 = 0; its slope there is 0
            // too, rather than the division by zero of the formula.
            const double k3 = K(3);
            if (k3 == c || k3 == 0.0) return 0.0;
            const double den = (k3 - c) * ((K(1) - 1.0) * c / k3 + 1.0);
            return K(1) * K(2) * (k3 + c * c * (K(1) - 1.0) / k3) / (den * den);
        }
        default:  // 6
            return K(1) * r;
    }
}

}  // namespace torva
