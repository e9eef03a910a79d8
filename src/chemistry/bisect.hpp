// The downward bisection that the degradation law and the grain start value share.
#pragma once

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

}  // namespace torva
