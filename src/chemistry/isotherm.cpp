// The out-of-line parts of the isotherms: the type 5 table and the stop path.
#include "chemistry/isotherm.hpp"
#include "runtime/stop.hpp"

namespace torva::isotherm_detail {

namespace {

// Segment count of a type 5 table.  A count below 1, or a table of 2n entries that
// does not fit into mxp parameters, has no valid layout: reading it would leave the
// parameter vector, so it is treated like an undefined type.
int table_segments(Units& units, const View<const double, 1>& K, int mxp, bool slope) {
    const double k1 = K(1);
    if (!(k1 >= 1.0) || k1 >= 0.5 * static_cast<double>(mxp) + 1.0) stop_undefined(units, slope);
    const int n = static_cast<int>(k1);  // truncated toward zero
    if (2 * n > mxp) stop_undefined(units, slope);
    return n;
}

}  // namespace

// An isotherm that cannot be evaluated ends the run at once.
void stop_undefined(Units& units, bool slope) {
    static const Format head_val(R"((/,/," Error in function ISO_VAL:"))");
    static const Format head_slope(R"((/,/," Error in function ISOD_VAL:"))");
    static const Format cause(R"((" -> Undefined isotherme type"))");
    static const Format stops(R"((" The program stops."))");
    units.write(kConsole, slope ? head_slope : head_val);
    units.write(kConsole, cause);
    units.write(kConsole, stops);
    throw StopRun(slope ? "isod_val" : "iso_val");
}

double table_value(Units& units, const View<const double, 1>& K, double c, int mxp) {
    const int n = table_segments(units, K, mxp, false);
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

double table_slope(Units& units, const View<const double, 1>& K, double c, double r, int mxp) {
    const int n = table_segments(units, K, mxp, true);
    if (r == 0.0) return 0.0;
    for (int i = 2; i <= n; ++i) {
        if (K(i) > c) return K(i + n - 1);
        if (K(i) == c) return (K(i + n - 1) + K(i + n)) * 0.5;
    }
    return K(2 * n);
}

}  // namespace torva::isotherm_detail
