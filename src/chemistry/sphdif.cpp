#include "chemistry/sphdif.hpp"

#include <cmath>

namespace torva {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kPi2 = 9.869604401089358;
constexpr double kSqrtPi = 1.7724538509055159;
constexpr double kExpUnderflow = -746.0;

// Superposed shares of all steps of the history for a grain of class i, and the
// surface value they are taken from.
double history_sum(const SphdifHistory& h, const SphdifGrains& g, int i, double& surface) {
    const double r = g.rr(i);
    double sum = 0.0;
    if (!h.lsub) {
        const double t_now = h.tges(h.it);
        for (int j = 1; j <= h.it; ++j) {
            if (h.c_equal(j) != 0) continue;  // no change in step j: skip its series
            sum += h.delsurf(j) * sphdif_share(g.expo, i, g.n_inf, g.dapp, r, t_now - h.tges(j - 1));
        }
        surface = h.surf(h.it);
        return sum;
    }
    // The current step is replaced by its sub-steps 1..isub.
    const double t_now = h.tges_sub(h.isub);
    for (int j = 1; j <= h.it - 1; ++j) {
        sum += h.delsurf(j) * sphdif_share(g.expo, i, g.n_inf, g.dapp, r, t_now - h.tges(j - 1));
    }
    for (int m = 1; m <= h.isub; ++m) {
        sum += (h.surf_sub(m) - h.surf_sub(m - 1)) *
               sphdif_share(g.expo, i, g.n_inf, g.dapp, r, t_now - h.tges_sub(m - 1));
    }
    surface = h.surf_sub(h.isub);
    return sum;
}
}  // namespace

double sphdif_share(View<const double, 2> expo, int i, int n_inf, double dapp, double r, double dt) {
    double s = 0.0;
    for (int k = 1; k <= n_inf; ++k) {
        const double arg = expo(i, k) * dapp * dt;
        // exp of an argument this small is exactly 0 in double precision: skipping
        // the call leaves the sum unchanged to the last bit.
        if (arg < kExpUnderflow) continue;
        s += std::exp(arg) / k / k;
    }
    // Integral from a to infinity of exp(-L x^2)/x^2: the terms k > n_inf.
    const double a = n_inf + 0.5;
    const double L = kPi2 * dapp * dt / r / r;
    const double sl = std::sqrt(L);
    return s + (std::exp(-a * a * L) / a - sl * kSqrtPi * std::erfc(sl * a));
}

void sphdif(const SphdifHistory& h, const SphdifGrains& g, View<double, 1> c_diff, int& ierr) {
    ierr = 0;
    const double capacity = g.nip_lith + (1.0 - g.f_eq) * g.p_dens * g.kd_in;
    for (int i = 1; i <= g.nk; ++i) {
        if (g.f_grli(i) <= 0.0) {
            c_diff(i) = 0.0;
            continue;
        }
        double surface = 0.0;
        const double sum = history_sum(h, g, i, surface);
        const double mean = surface - 6.0 * sum / kPi / kPi;
        const double r = g.rr(i);
        c_diff(i) = g.gr_dens(i) * (4.0 * (r * r * r) * kPi * capacity * mean / 3.0) / g.f_grli(i) / g.b_dens;
    }
}

}  // namespace torva
