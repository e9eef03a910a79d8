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

// The tail's integral from a to infinity of exp(-L x^2)/x^2 is split at X = kSplit a.
constexpr double kSplit = 16.0;

// Gauss-Legendre rule of 16 nodes on [-1, 1]: the positive nodes and their weights.
constexpr double kGaussNode[8] = {0.095012509837637440185, 0.28160355077925891323, 0.45801677765722738634,
                                  0.61787624440264374845,  0.7554044083550030339,  0.86563120238783174388,
                                  0.94457502307323257608,  0.9894009349916499326};
constexpr double kGaussWeight[8] = {0.18945061045506849629, 0.18260341504492358887, 0.16915651939500253819,
                                    0.14959598881657673208, 0.12462897125553387205, 0.09515851168249278481,
                                    0.062253523938647892863, 0.027152459411754094852};

// Nodes xi and weights of the near part of the tail in units of a: the integral from 1
// to kSplit of f(xi) d(xi) on the panels [1,2], [2,4], [4,8], [8,16].  The integrand
// exp(-z xi^2)/xi^2 (z = a^2 L) is matched within 1e-21 for every z >= 0.
struct TailNodes {
    double xi[sphdif_tail_nodes];
    double w[sphdif_tail_nodes];
};
constexpr TailNodes make_tail_nodes() {
    TailNodes t{};
    int q = 0;
    for (double lo = 1.0; lo < kSplit; lo *= 2.0) {
        const double mid = 1.5 * lo;
        const double half = 0.5 * lo;
        for (int m = 0; m < 8; ++m) {
            for (double sign : {-1.0, 1.0}) {
                t.xi[q] = mid + sign * half * kGaussNode[m];
                t.w[q] = half * kGaussWeight[m];
                ++q;
            }
        }
    }
    return t;
}
constexpr TailNodes kTail = make_tail_nodes();
static_assert(4 * 16 == sphdif_tail_nodes);

// y = x^2 L from which on the tail from x stays below kTailNegligible.  On the range
// of the integral exp(-L s^2)/s^2 is at most (s/x) exp(-L s^2)/x^2, so the tail is at
// most exp(-y)/(2 x y), which is below tau once y + ln y >= c = -ln(2 x tau).  The
// fixed point of y = c - ln y is approached alternately with a contraction of 1/y
// (y > 20 here); the margin of 1 covers the last iterate and the rounding of L.
double tail_reach(double x) {
    const double c = -std::log(2.0 * x * kTailNegligible);
    double y = c;
    for (int n = 0; n < 4; ++n) y = c - std::log(y);
    return y + 1.0;
}

// Decay rates and weights of the carried terms of class i (see the header).
struct Terms {
    const SphdifGrains& g;
    int i;
    double a;  // n_inf + 0.5
    int count() const { return sphdif_sum_terms(g.n_inf); }
    double rate(int t) const {
        if (t <= g.n_inf) return g.expo(i, t) * g.dapp;
        const double x = a * kTail.xi[t - g.n_inf - 1];
        const double r = g.rr(i);
        return -(x * x) * kPi2 * g.dapp / r / r;
    }
    // Weighted value of term t.
    double weigh(int t, double v) const {
        if (t <= g.n_inf) return v / t / t;
        const int q = t - g.n_inf - 1;
        const double x = a * kTail.xi[q];
        return v * (a * kTail.w[q]) / (x * x);
    }
};

// One step's change folded into a term: decays over the step.  A term that falls to
// below 1e-20 of itself within a step (the measure of kTailNegligible) is dropped
// without calling exp: what it would carry on is below the last bit of any share.
constexpr double kNegligibleDecay = -46.0;  // exp(-46) = 1.05e-20
inline double fold(double v, double w, double rate, double dt) {
    const double arg = rate * dt;
    return arg < kNegligibleDecay ? 0.0 : (v + w) * std::exp(arg);
}

// Carried part of class i at t_now: the sums, the steps it_done+1..last folded in on
// the fly, decayed to t_now.  `first` gets the folded value of term 1.
double carried_part(const SphdifHistory& h, const Terms& terms, const SphdifSums& sums, int last, double t_now,
                    double& first) {
    const bool all = h.lsub;  // a sub-stepped step reads every past change
    View<const double, 2> carried = all ? sums.sum_all : sums.sum_changed;
    const double t_last = h.tges(last);
    double total = 0.0;
    first = 0.0;
    const int nterm = terms.count();
    for (int t = 1; t <= nterm; ++t) {
        const double e = terms.rate(t);
        double v = carried(t, terms.i);
        for (int j = sums.it_done + 1; j <= last; ++j) {
            const double w = (all || h.c_equal(j) == 0) ? h.delsurf(j) : 0.0;
            v = fold(v, w, e, h.tges(j) - h.tges(j - 1));
        }
        if (all) v = fold(v, 0.0, e, t_now - t_last);
        if (t == 1) first = v;
        total += terms.weigh(t, v);
    }
    return total;
}

// The tail from X on over steps last, last-1, ... while they are recent enough to
// count: the closed form of the tail with X in place of a.  With D = 0 every such tail
// is 1/X for ever, and term 1, which then never decays, holds the plain sum of the
// changes.
double recent_part(const SphdifHistory& h, const SphdifGrains& g, int i, int last, double t_now, double first) {
    const double x = kSplit * (g.n_inf + 0.5);
    if (g.dapp == 0.0) return first / x;
    const double r = g.rr(i);
    const double reach = tail_reach(x) / (x * x) * r * r / kPi2 / g.dapp;  // span with L = y/X^2
    double sum = 0.0;
    for (int j = last; j >= 1; --j) {
        const double dt = t_now - h.tges(j - 1);
        if (dt >= reach) break;  // older steps lie further back still
        if (!h.lsub && h.c_equal(j) != 0) continue;
        const double L = kPi2 * g.dapp * dt / r / r;
        const double sl = std::sqrt(L);
        sum += h.delsurf(j) * (std::exp(-x * x * L) / x - sl * kSqrtPi * std::erfc(sl * x));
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
    const double t_now = h.lsub ? h.tges_sub(h.isub) : h.tges(h.it);
    const double surface = h.lsub ? h.surf_sub(h.isub) : h.surf(h.it);
    for (int i = 1; i <= g.nk; ++i) {
        if (g.f_grli(i) <= 0.0) {
            c_diff(i) = 0.0;
            continue;
        }
        const Terms terms{g, i, g.n_inf + 0.5};
        double first = 0.0;
        double sum = carried_part(h, terms, sums, last, t_now, first);
        sum += recent_part(h, g, i, last, t_now, first);
        if (h.lsub) sum += substep_part(h, g, i, t_now);
        c_diff(i) = grain_content(g, i, capacity, surface, sum);
    }
}

namespace {

// Term values va (every change) and vc (changes counted as such) carried over the
// sub-stepped step j: each sub-step's change from its start on, the last one with the
// remainder of the step's change.  The staircase counts whatever its net change, so
// both take the same changes and share each sub-step's factor.
void fold_stairs(double& va, double& vc, const SphdifHistory& h, const SphdifStairs& st, int j, double rate) {
    const int n = st.count;
    const double rest = h.delsurf(j) - (st.surf_sub(n) - st.surf_sub(0));
    for (int m = 1; m <= n; ++m) {
        double w = st.surf_sub(m) - st.surf_sub(m - 1);
        if (m == n) w += rest;
        const double end = m == n ? h.tges(j) : st.tges_sub(m);
        const double arg = rate * (end - st.tges_sub(m - 1));
        if (arg < kNegligibleDecay) {
            va = vc = 0.0;
            continue;
        }
        const double f = std::exp(arg);
        va = (va + w) * f;
        vc = (vc + w) * f;
    }
}

}  // namespace

void sphdif_commit(const SphdifHistory& h, const SphdifGrains& g, int it_done, View<double, 2> sum_changed,
                   View<double, 2> sum_all, const SphdifStairs& stairs) {
    if (g.n_inf < 1) return;
    for (int i = 1; i <= g.nk; ++i) {
        const Terms terms{g, i, g.n_inf + 0.5};
        const int nterm = terms.count();
        for (int t = 1; t <= nterm; ++t) {
            const double e = terms.rate(t);
            double vc = sum_changed(t, i);
            double va = sum_all(t, i);
            for (int j = it_done + 1; j <= h.it; ++j) {
                if (j == stairs.it && stairs.count > 0) {
                    fold_stairs(va, vc, h, stairs, j, e);
                    continue;
                }
                const double dt = h.tges(j) - h.tges(j - 1);
                const double w = h.delsurf(j);
                va = fold(va, w, e, dt);
                vc = fold(vc, h.c_equal(j) != 0 ? 0.0 : w, e, dt);
            }
            sum_changed(t, i) = vc;
            sum_all(t, i) = va;
        }
    }
}

}  // namespace torva
