#include "grain/grid.hpp"

#include <cmath>

#include "runtime/stop.hpp"

namespace torva {

void radius(int n, double agrid, View<double, 1> r) {
    for (int m = 1; m <= n; ++m) {
        const double q = static_cast<double>(static_cast<float>(m) / static_cast<float>(n));
        r(n - m + 1) = 1.0 - std::pow(10.0, agrid * (q - 1.0));
    }
    // Shift every node by the same amount so that the surface node is exactly 1.
    for (int k = 1; k <= n; ++k) r(k) = (r(k) - r(n)) + 1.0;
}

void matrix(int n, double wtime, View<const double, 1> r, View<double, 1> a1, View<double, 1> c1) {
    if (n < 2) {  // refused before the grain model runs; nothing to couple
        if (n == 1) c1(1) = 0.0;
        return;
    }
    const double g = 6.0 * (1.0 - wtime);
    a1(1) = 0.0;
    c1(1) = g / ((r(1) + r(2)) * (r(2) - r(1)));
    for (int k = 2; k <= n - 1; ++k) {
        const double sp = r(k) + r(k + 1);  // twice the outer face radius
        const double sm = r(k - 1) + r(k);  // twice the inner face radius
        const double vol = sp * sp * sp - sm * sm * sm;
        a1(k) = g * (sm * sm) / ((r(k) - r(k - 1)) * vol);
        c1(k) = g * (sp * sp) / ((r(k + 1) - r(k)) * vol);
    }
    c1(n) = 0.0;
}

void tridag_stop(Units& units, bool first) {
    units.write_text(kConsole, first ? "TRIDAG: Gleichungen umschreiben!" : "TRIDAG kann Glg.sys. nicht loesen!");
    throw StopRun("tridag: zero pivot");
}

void tridag_rescale(double& p1, double& p2) {
    const int e = std::ilogb(p1);
    p1 = std::scalbn(p1, -e);
    p2 = std::scalbn(p2, -e);
}

void tridag(Units& units, View<const double, 1> a, View<const double, 1> b, View<const double, 1> c,
            View<const double, 1> d, View<double, 1> u, View<double, 1> gam, int n) {
    if (n < 1) return;
#ifdef TORVA_BOUNDS_CHECK
    for (const View<const double, 1>* v : {&a, &b, &c, &d})
        if (v->extent(1) < n) detail::bounds_fail(1, 0, n, 1, v->extent(1));
    if (u.extent(1) < n) detail::bounds_fail(1, 0, n, 1, u.extent(1));
    if (gam.extent(1) < n) detail::bounds_fail(1, 0, n, 1, gam.extent(1));
#endif
    const double* pa = a.data();
    const double* pb = b.data();
    const double* pc = c.data();
    const double* pd = d.data();
    tridag_rows(
        units, n, [&](int k) { return TriRow{pa[k - 1], pb[k - 1], pc[k - 1], pd[k - 1]}; }, u.data(), gam.data());
}

}  // namespace torva
