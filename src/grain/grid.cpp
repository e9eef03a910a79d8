/*
 * Builds the radial node grid of a grain, the coefficients coupling each node to its neighbours,
 * and a tridiagonal solver for the node equations. radius places the nodes, matrix turns their
 * spacing into exchange coefficients, and tridag_solve or tridag_factor eliminate the system by a
 * continuant recurrence with power-of-two rescaling, stopping the run on a zero pivot.
 */
#include "grain/grid.hpp"

#include <cmath>

#include "runtime/stop.hpp"

namespace torva {

void radius(int n, double agrid, View<double, 1> r) {
    for (int m = 1; m <= n; ++m) {
        const double q = static_cast<double>(static_cast<float>(m) / static_cast<float>(n));
        // Nodes crowd towards the surface: with n = 2 and agrid = 1 this gives r(2) = 1 - 10^-0.5
        // ≈ 0.684 and r(1) = 0, which become 1 and 0.316 after the shift; q carries
        // single-precision rounding.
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
    // The 6 is a face's area over its shell's volume written in doubled radii, pi s^2 over pi/6
    // (sp^3 - sm^3); 1 - wtime weights it.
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
    // The surface node has no outer neighbour here, and its a1(n) is left for intro.
    c1(n) = 0.0;
}

void tridag_stop(Units& units, bool first) {
    units.write_text(kConsole, first ? "TRIDAG: Gleichungen umschreiben!" : "TRIDAG kann Glg.sys. nicht loesen!");
    throw StopRun("tridag: zero pivot");
}

void tridag_rescale(double& p1, double& p2) {
    // Both are divided by the same power of two, which brings p1 into [1, 2) in magnitude; the
    // recurrence is linear in the pair, so the ratio p1/p that gives the pivot is unchanged.
    const int e = std::ilogb(p1);
    p1 = std::scalbn(p1, -e);
    p2 = std::scalbn(p2, -e);
}

void tridag_solve(Units& units, int n, const double* a, const double* b, const double* c, const double* d, double* u,
                  double* gam) {
    if (n < 1) return;
    if (b[0] == 0.0) tridag_stop(units, true);
    if (n == 1) {
        u[0] = d[0] / b[0];
        return;
    }
    double inv = 1.0 / b[0];     // reciprocal of the current pivot
    double u_prev = d[0] * inv;  // u(k-1), kept in a register
    u[0] = u_prev;
    double p1 = b[0];  // p(k-1)
    double p2 = 1.0;   // p(k-2)
    double gmax = 0.0;
    // p is the continuant whose ratio p/p1 is the elimination pivot, so inv is the pivot's
    // reciprocal; u receives the forward-eliminated values and gam the multipliers that
    // tridag_back uses, and a[0] and c[n-1] are never read.
    for (int k = 1; k < n - 1; ++k) {
        const double g = c[k - 1] * inv;
        gam[k] = g;
        gmax = std::fabs(g) > gmax ? std::fabs(g) : gmax;
        const double p = b[k] * p1 - (a[k] * c[k - 1]) * p2;
        inv = p1 / p;
        u_prev = d[k] * inv - (a[k] * inv) * u_prev;
        u[k] = u_prev;
        p2 = p1;
        p1 = p;
        const double mag = std::fabs(p);
        if (mag > 0x1p+400 || mag < 0x1p-400) {  // a zero pivot lands here too (what it gave is dropped)
            if (p == 0.0) tridag_stop(units, false);
            tridag_rescale(p1, p2);
        }
    }
    const int k = n - 1;
    const double g = c[k - 1] * inv;
    gam[k] = g;
    gmax = std::fabs(g) > gmax ? std::fabs(g) : gmax;
    const double p = b[k] * p1 - (a[k] * c[k - 1]) * p2;
    if (p == 0.0) tridag_stop(units, false);
    u[k] = (d[k] - a[k] * u_prev) / (p / p1);
    tridag_back(n, u, gam, gmax);
}

// Runs the same elimination without a right-hand side and keeps inv and a[k]*inv per row; it reads
// c[n-2], so n must be at least 2.
void tridag_factor(Units& units, int n, const double* a, const double* b, const double* c, TridagFactors& f) {
    if (b[0] == 0.0) tridag_stop(units, true);
    double inv = 1.0 / b[0];
    f.inv[0] = inv;
    double p1 = b[0];
    double p2 = 1.0;
    double gmax = 0.0;
    for (int k = 1; k < n - 1; ++k) {
        const double g = c[k - 1] * inv;
        f.gam[k] = g;
        gmax = std::fabs(g) > gmax ? std::fabs(g) : gmax;
        const double p = b[k] * p1 - (a[k] * c[k - 1]) * p2;
        inv = p1 / p;
        f.inv[k] = inv;
        f.ainv[k] = a[k] * inv;
        p2 = p1;
        p1 = p;
        const double mag = std::fabs(p);
        if (mag > 0x1p+400 || mag < 0x1p-400) {
            if (p == 0.0) tridag_stop(units, false);
            tridag_rescale(p1, p2);
        }
    }
    const int k = n - 1;
    const double g = c[k - 1] * inv;
    f.gam[k] = g;
    gmax = std::fabs(g) > gmax ? std::fabs(g) : gmax;
    const double p = b[k] * p1 - (a[k] * c[k - 1]) * p2;
    if (p == 0.0) tridag_stop(units, false);
    f.a_last = a[k];
    f.pivot_last = p / p1;
    // The upper half's products of tridag_back, which depend on gam alone.
    const int h = (n - 1) / 2;
    // With gmax at most 1 no product exceeds 1 in magnitude; beta[j] is the product of -gam over j
    // to h, so n = 7 gives h = 3 and beta[2] = gam[2] gam[3].
    f.halves = h >= 2 && gmax <= 1.0;
    if (f.halves) {
        double beta = 1.0;
        for (int m = h - 1; m >= 0; --m) {
            beta = -f.gam[m + 1] * beta;
            f.beta[m + 1] = beta;
        }
    }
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
    tridag_solve(units, n, a.data(), b.data(), c.data(), d.data(), u.data(), gam.data());
}

}  // namespace torva
