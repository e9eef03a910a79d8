// Contaminant inside the porous grains of one lithocomponent in one cell, computed
// analytically: every grain is a sphere whose surface follows the dissolved
// concentration of the cell, and the response to each past step of that surface
// concentration (the classical series of diffusion into a sphere, cut after n_inf
// terms and closed by an erfc tail) is superposed.
#pragma once

#include "runtime/array.hpp"

namespace torva {

// Surface-concentration history of one contaminant in one cell.
struct SphdifHistory {
    int nit = 0;                       // number of time steps: extent of tges, surf, delsurf, c_equal
    int it = 0;                        // current time step
    int mxitsub = 0;                   // extent of tges_sub, surf_sub
    int isub = 0;                      // current sub-step
    bool lsub = false;                 // sub-stepping of the current step is on
    View<const double, 1> tges;        // (0:nit) elapsed time at the end of each step [T]
    View<const double, 1> tges_sub;    // (0:mxitsub) elapsed time at the end of each sub-step [T]
    View<const double, 1> surf;        // (0:nit) surface concentration at the end of each step [M/L^3]
    View<const double, 1> surf_sub;    // (0:mxitsub) surface concentration at the end of each sub-step
    View<const double, 1> delsurf;     // (nit) change of the surface concentration in each step
    View<const int, 1> c_equal;        // (nit) 1 when the surface concentration did not change
};

// Grain and sorption data of one lithocomponent in the cell, for one contaminant.
struct SphdifGrains {
    int nk = 0;                        // number of grain size classes
    View<const double, 1> rr;          // (nk) grain radius of each class [L]
    double dapp = 0.0;                 // apparent intra-particle diffusion coefficient [L^2/T]
    double b_dens = 0.0;               // bulk density of the cell [M/L^3]
    View<const double, 1> gr_dens;     // (nk) grains of each class per bulk volume [1/L^3]
    View<const double, 1> f_grli;      // (nk) mass fraction of (class, lithocomponent) in the solid [-]
    double f_eq = 0.0;                 // fraction of sorption sites in instantaneous equilibrium [-]
    double nip_lith = 0.0;             // intra-particle porosity [-]
    double p_dens = 0.0;               // particle density, pores included [M/L^3]
    double kd_in = 0.0;                // linear sorption coefficient inside the grains [L^3/M]
    int mxterm = 0;                    // second extent of expo
    View<const double, 2> expo;        // (nk, mxterm) series exponents -(k pi / rr(i))^2 [1/L^2]
    int n_inf = 0;                     // series terms summed before the tail, at most mxterm
                                       // (the input pass refuses more; only read here)
};

// Writes c_diff(i), i = 1..nk: contaminant inside the grains of class i per mass of
// solid of that class.  ierr is set to 0; the routine has no failure.
void sphdif(const SphdifHistory& h, const SphdifGrains& g, View<double, 1> c_diff, int& ierr);

// The same grain contents from running sums instead of the whole history, at a cost
// per call that does not grow with the step number.
//
// Every term of the share S is carried as a running sum over the committed steps
// 1..it_done (advanced by sphdif_commit); steps after it_done, up to the current one,
// are folded in on the fly without being stored.  The terms are the n_inf series terms
// and, for the erfc tail, which is no sum of exponentials, a split at X = 16 a: the
// part of its integral from a to X is a Gauss-Legendre sum of exponentials (4 panels of
// 16 nodes, within 1e-21 of the integral for every span) carried like the series, and
// the rest, the same closed form from X on, fades 256 times sooner than the whole tail
// and is summed directly over the few recent steps where it still counts in double
// precision.  Where the sums cannot serve (they are ahead of the history asked for, or
// n_inf or dapp are out of range) the direct sum runs instead.
//
// Term t of class i has the decay rate rate(t) and the weight wt(t):
//   t = 1..n_inf:      expo(i,t) dapp and 1/t^2;
//   t = n_inf + q:     -(x_q pi/r)^2 dapp and w_q/x_q^2, with the nodes x_q in [a, X]
//                      and weights w_q of the quadrature, q = 1..sphdif_tail_nodes.
//   sum_changed(t, i): sum over steps j <= it_done with c_equal(j) = 0 of
//                      delsurf(j) exp(rate(t) (tges(it_done) - tges(j-1)))
//   sum_all(t, i):     the same over every step j <= it_done
inline constexpr int sphdif_tail_nodes = 64;
// Terms carried per grain class: the extent of the sums' first dimension.
inline constexpr int sphdif_sum_terms(int n_inf) { return n_inf > 0 ? n_inf + sphdif_tail_nodes : 0; }

struct SphdifSums {
    View<const double, 2> sum_changed;  // (sphdif_sum_terms(n_inf), nk)
    View<const double, 2> sum_all;      // (sphdif_sum_terms(n_inf), nk)
    int it_done = 0;                    // last step folded into the sums
};
void sphdif_running(const SphdifHistory& h, const SphdifGrains& g, const SphdifSums& sums, View<double, 1> c_diff,
                    int& ierr);

// The surface of a step that ran in sub-steps, as its passes saw it: surf_sub(0) at
// the step's start, surf_sub(m) from tges_sub(m-1) on, m = 1..count.  The grains took
// up what this staircase gave them, so the step is carried on as it, not as one jump
// at the step's start (which would hand the next step the difference as a sudden
// exchange).
struct SphdifStairs {
    int it = 0;                       // the sub-stepped step (0: none)
    int count = 0;                    // sub-steps whose surface was set
    View<const double, 1> surf_sub;   // (0:mxitsub)
    View<const double, 1> tges_sub;   // (0:mxitsub)
};

// Folds the final history of steps it_done+1..h.it into the sums.  The caller records
// h.it as the new it_done.  Only a step that no pass will rewrite any more may be
// folded.  A step that `stairs` describes is folded as its staircase, whose changes
// add up to its delsurf (a remainder joins the last one).
void sphdif_commit(const SphdifHistory& h, const SphdifGrains& g, int it_done, View<double, 2> sum_changed,
                   View<double, 2> sum_all, const SphdifStairs& stairs = {});

// Remaining share factor S(dt) of a unit surface step after the span dt for a grain
// of radius r: the series of the exponent row expo_i (k = 1..n_inf) plus the tail.
double sphdif_share(View<const double, 2> expo, int i, int n_inf, double dapp, double r, double dt);
// Its closed-form tail alone: the terms k > n_inf replaced by an integral.
double sphdif_tail(int n_inf, double dapp, double r, double dt);

}  // namespace torva
