// Isotherm values and slopes, inline: the balances evaluate them in their innermost
// loops.  The table type and the stop path stay out of line.
#pragma once

#include <cmath>

#include "runtime/array.hpp"
#include "runtime/units.hpp"

namespace torva {

namespace isotherm_detail {

// Writes the console lines of an isotherm that cannot be evaluated and ends the run.
[[noreturn, gnu::cold]] void stop_undefined(Units& units, bool slope);

// Type 5, a walk over the table: out of line, so that the forms below stay small
// enough to be inlined into every balance.
double table_value(Units& units, const View<const double, 1>& K, double c, int mxp);
double table_slope(Units& units, const View<const double, 1>& K, double c, double r, int mxp);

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
//
// Always inlined: a call per term costs more than the term itself in the balances,
// which evaluate them in their innermost loops.
[[gnu::always_inline]] inline double iso_val(Units& units, int iso_type, const View<const double, 1>& K, double conc,
                                             double partner, int mxp) {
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
            return isotherm_detail::table_value(units, K, c, mxp);
        default:  // 6
            return K(1) * partner * c;
    }
}

[[gnu::always_inline]] inline double isod_val(Units& units, int iso_type, const View<const double, 1>& K, double conc,
                                              double partner, int mxp) {
    if (iso_type < 1 || iso_type > 6) isotherm_detail::stop_undefined(units, true);
    const double c = conc;
    const double r = partner;
    if (iso_type == 5) return isotherm_detail::table_slope(units, K, c, r, mxp);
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

// One term of a sum of isotherm values taken at many concentrations of one water: its
// isotherm, parameters and partner fixed (NaN: the partner is the concentration
// itself), its weight in the sum.  A linear value, K(1) c or of type 6 K(1) r c, is
// kept as its coefficient (K(1), K(1) r) times c, and a Freundlich value as K(1)
// c^K(2): iso_val's own operations.  Left uninitialised until made (iso_term): a fixed
// capacity of terms costs nothing to set.
struct IsoTerm {
    enum Kind { linear, freundlich, general };
    Kind kind;
    int type;
    const double* K;  // its mxp parameters
    double weight;
    double partner;
    double coef;  // linear: the coefficient; freundlich: K(1)
    double expo;  // freundlich: K(2)
    [[gnu::always_inline]] double value(Units& units, double c, int mxp) const {
        if (kind == linear) return coef * c;
        if (kind == freundlich) return c <= 0.0 ? 0.0 : coef * std::pow(c, expo);
        return iso_val(units, type, View<const double, 1>(K, {Dim(1, mxp)}), c, std::isnan(partner) ? c : partner,
                       mxp);
    }
};

inline IsoTerm iso_term(int type, const View<const double, 1>& K, double weight, double partner) {
    IsoTerm t{IsoTerm::general, type, &K(1), weight, partner, 0.0, 0.0};
    if (type == 1 || (type == 6 && !std::isnan(partner))) {
        t.kind = IsoTerm::linear;
        t.coef = type == 1 ? K(1) : K(1) * partner;
    } else if (type == 2) {
        t.kind = IsoTerm::freundlich;
        t.coef = K(1);
        t.expo = K(2);
    }
    return t;
}

// The type of the BET isotherm, the one type with a pole.
inline constexpr int kBetIsotherm = 4;

// The concentration toward which an isotherm grows without bound: a BET isotherm with
// K1, K2 and K3 above 0 rises to infinity as c approaches its saturation concentration
// K3 and turns negative beyond it, so every dissolved concentration it holds lies below
// K3.  Infinity for an isotherm without such a pole.
inline double iso_pole(int iso_type, const View<const double, 1>& K) {
    if (iso_type != kBetIsotherm || !(K(1) > 0.0 && K(2) > 0.0 && K(3) > 0.0)) return HUGE_VAL;
    return K(3);
}

// The upper end x2 of a root bracket kept below a pole: the largest number below the
// pole where x2 is not below it (the balance there is the largest the isotherm gives).
inline double below_pole(double x2, double pole) {
    if (!(pole < HUGE_VAL) || x2 < pole) return x2;
    return std::nextafter(pole, 0.0);
}

inline double iso_val(Units& units, int iso_type, const View<const double, 1>& K, double conc, double partner,
                      int mxp, int& ierr) {
    const double q = iso_val(units, iso_type, K, conc, partner, mxp);
    ierr = 0;
    return q;
}

inline double isod_val(Units& units, int iso_type, const View<const double, 1>& K, double conc, double partner,
                       int mxp, int& ierr) {
    const double dq = isod_val(units, iso_type, K, conc, partner, mxp);
    ierr = 0;
    return dq;
}

}  // namespace torva
