#include "chemistry/sphdif.hpp"

#include <cmath>

namespace torva {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kPi2 = 9.869604401089358;
constexpr double kSqrtPi = 1.7724538509055159;
constexpr double kExpUnderflow = -746.0;

// Pore water plus the sorption sites not in instantaneous equilibrium, per grain volume.
double grain_capacity(const SphdifGrains& g) { return g.nip_lith + (1.0 - g.f_eq) * g.p_dens * g.kd_in; }

// Content of class i per mass of its solid from the superposed shares `sum`: the mean
// pore-water-equivalent concentration times the capacity of one grain, over the grains
// per bulk volume, the class fraction and the bulk density.
double grain_content(const SphdifGrains& g, int i, double capacity, double surface, double sum) {
    const double mean = surface - 6.0 * sum / kPi / kPi;
    const double r = g.rr(i);
    return g.gr_dens(i) * (4.0 * (r * r * r) * kPi * capacity * mean / 3.0) / g.f_grli(i) / g.b_dens;
}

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

double sphdif_tail(int n_inf, double dapp, double r, double dt) {
    // Integral from a to infinity of exp(-L x^2)/x^2: the terms k > n_inf.
    const double a = n_inf + 0.5;
    const double L = kPi2 * dapp * dt / r / r;
    const double sl = std::sqrt(L);
    return std::exp(-a * a * L) / a - sl * kSqrtPi * std::erfc(sl * a);
}

double sphdif_share(View<const double, 2> expo, int i, int n_inf, double dapp, double r, double dt) {
    double s = 0.0;
    for (int k = 1; k <= n_inf; ++k) {
        const double arg = expo(i, k) * dapp * dt;
        // exp of an argument this small is exactly 0 in double precision: skipping
        // the call leaves the sum unchanged to the last bit.
        if (arg < kExpUnderflow) continue;
        s += std::exp(arg) / k / k;
    }
    return s + sphdif_tail(n_inf, dapp, r, dt);
}

void sphdif(const SphdifHistory& h, const SphdifGrains& g, View<double, 1> c_diff, int& ierr) {
    ierr = 0;
    const double capacity = grain_capacity(g);
    for (int i = 1; i <= g.nk; ++i) {
        if (g.f_grli(i) <= 0.0) {
            c_diff(i) = 0.0;
            continue;
        }
        double surface = 0.0;
        const double sum = history_sum(h, g, i, surface);
        c_diff(i) = grain_content(g, i, capacity, surface, sum);
    }
}

}  // namespace torva

namespace torva {

namespace {

// A step's tail below this share no longer shows in a result: shares are of order 1
// (pi^2/6 for a step that has just happened), and 1e-20 lies four decades below the
// last bit of such a share.
constexpr double kTailNegligible = 1e-20;

// y = a^2 L from which on every tail stays below kTailNegligible.  On x >= a the
// integrand exp(-L x^2)/x^2 is at most (x/a) exp(-L x^2)/a^2, so the tail is at most
// exp(-y)/(2 a y), which is below tau once y + ln y >= c = -ln(2 a tau).  The fixed
// point of y = c - ln y is approached alternately with a contraction of 1/y (y > 25
// here); the margin of 1 covers the last iterate and the rounding of L.
double tail_reach(double a) {
    const double c = -std::log(2.0 * a * kTailNegligible);
    double y = c;
    for (int n = 0; n < 4; ++n) y = c - std::log(y);
    return y + 1.0;
}

// Series part of class i at t_now: the carried sums, the steps it_done+1..last folded
// in on the fly, decayed to t_now.  `first` gets the folded value of term 1.
double series_part(const SphdifHistory& h, const SphdifGrains& g, const SphdifSums& sums, int i, int last,
                   double t_now, double& first) {
    const bool all = h.lsub;  // a sub-stepped step reads every past change
    View<const double, 2> carried = all ? sums.sum_all : sums.sum_changed;
    const double t_last = h.tges(last);
    double total = 0.0;
    first = 0.0;
    for (int k = 1; k <= g.n_inf; ++k) {
        const double e = g.expo(i, k) * g.dapp;
        double v = carried(k, i);
        for (int j = sums.it_done + 1; j <= last; ++j) {
            const double w = (all || h.c_equal(j) == 0) ? h.delsurf(j) : 0.0;
            v = (v + w) * std::exp(e * (h.tges(j) - h.tges(j - 1)));
        }
        if (all) v *= std::exp(e * (t_now - t_last));
        if (k == 1) first = v;
        total += v / k / k;
    }
    return total;
}

// Tail part of class i at t_now over steps last, last-1, ... while they are recent
// enough to count.  With D = 0 every tail is 1/a for ever, and term 1 of the series,
// which then never decays, holds the plain sum of the changes.
double tail_part(const SphdifHistory& h, const SphdifGrains& g, int i, int last, double t_now, double y_reach,
                 double first) {
    const double a = g.n_inf + 0.5;
    if (g.dapp == 0.0) return first / a;
    const double r = g.rr(i);
    const double reach = y_reach / (a * a) * r * r / kPi2 / g.dapp;  // span with L = y_reach/a^2
    double sum = 0.0;
    for (int j = last; j >= 1; --j) {
        const double dt = t_now - h.tges(j - 1);
        if (dt >= reach) break;  // older steps lie further back still
        if (!h.lsub && h.c_equal(j) != 0) continue;
        sum += h.delsurf(j) * sphdif_tail(g.n_inf, g.dapp, r, dt);
    }
    return sum;
}

// The sub-steps 1..isub of the current step, each with its whole share.
double substep_part(const SphdifHistory& h, const SphdifGrains& g, int i, double t_now) {
    double sum = 0.0;
    for (int m = 1; m <= h.isub; ++m) {
        sum += (h.surf_sub(m) - h.surf_sub(m - 1)) *
               sphdif_share(g.expo, i, g.n_inf, g.dapp, g.rr(i), t_now - h.tges_sub(m - 1));
    }
    return sum;
}

}  // namespace

void sphdif_running(const SphdifHistory& h, const SphdifGrains& g, const SphdifSums& sums, View<double, 1> c_diff,
                    int& ierr) {
    const int last = h.lsub ? h.it - 1 : h.it;  // last whole step of the sum
    if (sums.it_done > last || g.n_inf < 1 || !(g.dapp >= 0.0)) {
        sphdif(h, g, c_diff, ierr);
        return;
    }
    ierr = 0;
    const double capacity = grain_capacity(g);
    const double y_reach = tail_reach(g.n_inf + 0.5);
    const double t_now = h.lsub ? h.tges_sub(h.isub) : h.tges(h.it);
    const double surface = h.lsub ? h.surf_sub(h.isub) : h.surf(h.it);
    for (int i = 1; i <= g.nk; ++i) {
        if (g.f_grli(i) <= 0.0) {
            c_diff(i) = 0.0;
            continue;
        }
        double first = 0.0;
        double sum = series_part(h, g, sums, i, last, t_now, first);
        sum += tail_part(h, g, i, last, t_now, y_reach, first);
        if (h.lsub) sum += substep_part(h, g, i, t_now);
        c_diff(i) = grain_content(g, i, capacity, surface, sum);
    }
}

void sphdif_commit(const SphdifHistory& h, const SphdifGrains& g, int it_done, View<double, 2> sum_changed,
                   View<double, 2> sum_all) {
    for (int i = 1; i <= g.nk; ++i) {
        for (int k = 1; k <= g.n_inf; ++k) {
            const double e = g.expo(i, k) * g.dapp;
            double vc = sum_changed(k, i);
            double va = sum_all(k, i);
            for (int j = it_done + 1; j <= h.it; ++j) {
                const double d = std::exp(e * (h.tges(j) - h.tges(j - 1)));
                const double w = h.delsurf(j);
                va = (va + w) * d;
                vc = (vc + (h.c_equal(j) != 0 ? 0.0 : w)) * d;
            }
            sum_changed(k, i) = vc;
            sum_all(k, i) = va;
        }
    }
}

}  // namespace torva
