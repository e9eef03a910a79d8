#include "transport/outflow.hpp"

#include <algorithm>
#include <cmath>

namespace torva {

bool materially_different(const OutflowCase& c) {
    if (!differ_by(c.own, c.entering, kSameFactorShare)) return false;
    if (differ_by(c.entering, c.entering_here, kSurfactantShare)) return true;
    if (!(c.c_in > 0.0) || !(c.c_own > 0.0)) return true;
    const double step_r = std::fabs(std::log(c.entering_here / c.own));
    const double step_c = std::fabs(std::log(c.c_in / c.c_own));
    return step_r > kCurvatureShare * step_c;
}

Outflow outflow_rule(const OutflowCase& c) {
    if (c.front == Front::held) return Outflow::held;
    if (c.empty) return differ_by(c.own, c.entering, kSameFactorShare) ? Outflow::entering : Outflow::own;
    // The surfactant the entering water brings changes the component's equilibrium
    // itself: no fan of the component's own, and no factor of water the cell lacks.
    const bool surfactant = differ_by(c.entering, c.entering_here, kSurfactantShare);
    // A front that has entered clean water crosses the cell at the chord from nothing to
    // the entering water however little the factor follows the concentration: the
    // cell's factor at its mean would hold the front's pieces back.
    if ((!surfactant || c.front == Front::behind) && !c.holds && !c.evened && c.c_in > c.c_own && c.entering < c.own &&
        differ_by(c.own, c.entering, kSameFactorShare))
        return Outflow::entering;
    if (!materially_different(c)) return Outflow::own;
    if (surfactant) return c.front == Front::crossing ? Outflow::crossing : Outflow::even;
    // Slower water entering spreads into a fan: each partition keeps the equilibrium it
    // has, and the parcel scheme carries the fan without numerical dispersion; but clean
    // water entering surfactant water whose factor stays finite toward nothing would keep
    // a sharp edge behind the loaded water: evened.
    if (c.entering > c.own) return c.clean_fan ? Outflow::even : Outflow::own;
    // Richer water into clean water with a smaller factor took the chord above.
    return Outflow::even;
}

bool cell_holds(const CellParcelRelation& rel, const ParcelState& parc, int comp, int ix) {
    const int n = rel.npincell(comp, ix);
    if (n < 1) return false;
    View<const int, 2> pic = rel.ipincell.slice(ix).slice(comp);
    View<const double, 2> yv = parc.yv.slice(comp);
    double lo = yv(pic(1, 1), pic(2, 1));
    double hi = lo;
    for (int k = 2; k <= n; ++k) {
        const double h = yv(pic(1, k), pic(2, k));
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    return hi > 0.0 && lo > kTraceShare * hi;
}

bool face_holds(const CellParcelRelation& rel, const ParcelState& parc, int comp, int ix) {
    const int n = rel.npincell(comp, ix);
    if (n < 1) return false;
    View<const int, 2> pic = rel.ipincell.slice(ix).slice(comp);
    View<const double, 2> yv = parc.yv.slice(comp);
    View<const double, 2> posx = parc.posx.slice(comp);
    double hi = 0.0, down = -INFINITY, at_face = 0.0;
    for (int k = 1; k <= n; ++k) {
        const int iv = pic(1, k), ip = pic(2, k);
        const double h = yv(iv, ip);
        const double middle = 0.5 * (posx(iv, ip) + posx(iv, ip + 1));
        hi = std::max(hi, h);
        if (middle > down) {
            down = middle;
            at_face = h;
        }
    }
    return hi > 0.0 && at_face > kTraceShare * hi;
}

}  // namespace torva
