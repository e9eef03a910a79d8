// The downward bisection that the degradation law and the grain start value share, and
// the bracketed Newton search of a cell parted into two waters.
#pragma once

#include <cmath>

#include "runtime/units.hpp"

namespace torva {

// The console warning of the search when its start does not bracket the root: fl the
// value at the lower end 0 (or what stands in for it), fh the value at the start point.
void bisect_bracket_warning(Units& units, double fl, double fh);

// Walks from x1 toward 0 in halving steps and keeps the smallest probed point with
// f <= 0.  Ends after max_halvings halvings, when the step no longer moves the point,
// when f is exactly 0, or when done(dx, b) holds for the step dx just taken and the
// point b kept after it.  Returns b.
template <class F, class Done>
double bisect_toward_zero(double x1, int max_halvings, F&& f, Done&& done) {
    double b = x1;
    double dx = 0.0 - x1;
    for (int m = 1; m <= max_halvings; ++m) {
        dx = 0.5 * dx;
        const double x = b + dx;
        // Once b + dx rounds to b every smaller step does too: nothing more can move b.
        if (x == b) break;
        const double fm = f(x);
        if (fm <= 0.0) b = x;
        if (done(dx, b) || fm == 0.0) break;
    }
    return b;
}

// The point of [lo, hi] where below(x) stops holding, by bisection to 1e-15 of hi: it
// holds toward lo and not toward hi, and changes once in between.
template <class Below>
double bisect_rising(double lo, double hi, Below&& below) {
    for (int k = 0; k < 200 && hi - lo > 1.0e-15 * hi; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (below(mid)) lo = mid; else hi = mid;
    }
    return 0.5 * (lo + hi);
}

// Newton's method on a balance rising in x, kept inside the bracket [lo, hi] that each
// iterate shrinks (bisection where a step would leave it); bal(x, g, dg) gives the
// balance and its slope.  Starts from guess, or the bracket's middle where guess lies
// outside it.  Ends where a step or the bracket is within 1e-15 of x: true, x the root.
// False where max_it iterations do not get there (a balance that is no rising
// function, or a root at lo = 0 itself, which no relative test reaches): x the last
// iterate.
template <class Balance>
bool newton_in_bracket(double lo, double hi, double guess, int max_it, Balance&& bal, double& x) {
    double c = guess > lo && guess < hi ? guess : 0.5 * (lo + hi);
    for (int k = 0; k < max_it; ++k) {
        double g = 0.0, dg = 0.0;
        bal(c, g, dg);
        if (g > 0.0) hi = c; else lo = c;
        double next = dg > 0.0 ? c - g / dg : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (std::fabs(next - c) <= 1.0e-15 * c || hi - lo <= 1.0e-15 * hi) {
            x = next;
            return true;
        }
        c = next;
    }
    x = c;
    return false;
}

}  // namespace torva
