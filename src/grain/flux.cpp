#include "grain/kernel.hpp"

#include <cmath>

namespace torva {

void fluss(GrainWork& w, const GrainClasses& gc, double wtime, const GrainProfile& prof, int i, int j) {
    const int n = w.nrad;
    const double rn = w.r(n);
    const double rm = w.r(n - 1);
    const double rad = gc.radien(i);
    const double rho = w.w_ratio;
    const double por = gc.por(j);
    const double dich = w.dich_temp(j);
    const double m_new = por * prof.con1(i, j, n) + dich * prof.s1(i, j, n);
    const double m_old = por * w.con2(i, j, n) + dich * w.s2(i, j, n);
    const double g = rn + rm;
    const double v = rn * rn * rn - 0.125 * (g * g * g);
    const double t1 = -(v * rad * (m_new - m_old)) / (3.0 * rn * rn * (1.0 - wtime) * w.dt);
    const double t2 = -(rho * w.f2(i, j));
    const double cond = w.de(j) * g * g / (rn * rn * (rn - rm) * rad * 4.0);
    const double t3 = cond * (prof.con1(i, j, n - 1) + rho * w.con2(i, j, n - 1));
    const double t4 = -(cond * (prof.con1(i, j, n) + rho * w.con2(i, j, n)));
    w.f1(i, j) = ((t1 + t2) + t3) + t4;
}

void konvergenz(GrainWork& w, double tol_conv, GrainProfile& prof) {
    static constexpr double rel = static_cast<double>(1.0e-10F);
    // Every node counts alike, so the storage order serves as the loop order.
    const std::span<double> con1 = prof.con1.flat();
    const std::span<double> cm = prof.cm.flat();
    int count = 0;
    for (std::size_t m = 0; m < con1.size(); ++m) {
        const double c = con1[m];
        const double r = rel * c;
        const double thr = r > tol_conv ? r : tol_conv;
        if (thr > std::abs(c - cm[m])) ++count;
        cm[m] = c;
    }
    w.n_conv = count;
}

}  // namespace torva
