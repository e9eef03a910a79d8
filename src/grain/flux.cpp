/*
 * Computes the surface flux of one grain class from its outermost node, and counts over every node
 * of every class how many have settled since the previous iteration.
 */
#include "grain/kernel.hpp"

#include <cmath>

namespace torva {

void fluss(GrainWork& w, const GrainClasses& gc, double wtime, const GrainProfile& prof, int i, int j) {
    const int n = w.nrad;
    w.f1(i, j) = surface_flux(w, gc.radien(i), gc.por(j), w.dich_temp(j), wtime, &prof.con1(i, j, n - 1),
                              &prof.s1(i, j, n - 1), &w.con2(i, j, n - 1), &w.s2(i, j, n - 1),
                              node_column(w.con2, i, j).step, i, j);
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
        // A node counts as settled when it moved less than the larger of tol_conv and about 1e-10
        // of its value; with c = 1e6 and tol_conv = 1e-6 the change must stay below 1e-4.
        const double thr = r > tol_conv ? r : tol_conv;
        if (thr > std::abs(c - cm[m])) ++count;
        cm[m] = c;
    }
    w.n_conv = count;
}

}  // namespace torva
