// One inner time step of the grain model, piece by piece: the explicit part
// (konstant), one sweep of the implicit assembly and solution over every active grain
// class (iteration), the surface flux of a class (fluss) and the convergence count
// (konvergenz).  The entry runs them in this order for every inner step:
//   konstant (once per step, or before every sweep when the degradation rate depends
//   on the concentration), then per sweep iteration and konvergenz.
// Every routine keeps nothing between calls; what it needs of the call lives in the
// GrainWork (with the factors kept for matrices that do not depend on the
// concentration), what persists in the GrainProfile.
#pragma once

#include "grain/work.hpp"
#include "runtime/units.hpp"
#include "state/run_setup.hpp"

namespace torva {

// Whether the sweeps solve every class with kept factors: its matrix does not depend on
// the concentration (w.fixed_matrix, the entry's fact) and has rows enough to be
// factored apart.  The sweep then forms the explicit part of the interior rows itself.
inline bool kept_factors(const GrainWork& w) { return w.fixed_matrix && w.reuse_factors && w.nrad >= 3; }

// The explicit part of the interior rows of one class (nodes 0..n-2, 0-based, of node
// columns c2, s2 at the old level, `step` apart): konstant forms it, or the sweep
// where kept_factors.  sc = de/R^2, wr = wtime/(1 - wtime).
struct OldLevel {
    const double* a1;
    const double* c1;
    double sc, wr, dich, por, inv_dt;
    // Row m of a step that is not fully implicit, 0 < m < n-1.
    template <class Step>
    double interior(const double* c2, const double* s2, long m, Step step) const {
        const double ak = sc * a1[m];
        const double ck = sc * c1[m];
        return interior(c2, s2, m, step, ak, ck, ak + ck);
    }
    // The same with the products ak = sc a1(m), ck = sc c1(m) and their sum akc given.
    template <class Step>
    double interior(const double* c2, const double* s2, long m, Step step, double ak, double ck, double akc) const {
        const long q = m * step;
        return -wr * (ak * c2[q - step] - akc * c2[q] + ck * c2[q + step]) - (dich * s2[q] + por * c2[q]) * inv_dt;
    }
    // Row 0 of a step that is not fully implicit.
    template <class Step>
    double centre(const double* c2, const double* s2, Step step) const {
        return -wr * (sc * c1[0]) * (c2[step] - c2[0]) - (dich * s2[0] + por * c2[0]) * inv_dt;
    }
    // Row m of a fully implicit step (wr 0): no old-level diffusion (its terms would be
    // 0 times finite values), the old storage alone.
    template <class Step>
    double implicit(const double* c2, const double* s2, long m, Step step) const {
        return -((dich * s2[m * step] + por * c2[m * step]) * inv_dt);
    }
    template <class Step>
    double row(const double* c2, const double* s2, long m, Step step) const {
        if (wr == 0.0) return implicit(c2, s2, m, step);
        if (m == 0) return centre(c2, s2, step);
        return interior(c2, s2, m, step);
    }
};

// Explicit (old-level) part unab of every node of every active class for the step of
// length w.dt ending at w.t: old-level diffusion weighted by wtime, the old storage,
// and at the surface the old content of the cell water (retarded and degraded) and
// the old outflow of the other classes; the cell water's old concentration is
// w.c_water (c_diss0 in the first step of a call).  Reads par.wtime; sets
// w.i_last, w.j_last.  Writes nothing when no class is active.  Where kept_factors,
// the surface row alone: the sweep forms the interior rows beside its elimination,
// from the same old level.
void konstant(Units& units, GrainWork& w, const GrainClasses& gc, const GrainSorption& sp, const OuterWater& ow,
              const RunParams& par, const GrainProfile& prof);

// One sweep: for every active class (i outer, j inner) assembles the tridiagonal
// system of the new pore-water concentrations, the sorbed mass linearised about the
// current iterate and the surface node joined to the cell water; solves it, sets
// negative values to 0, updates s1 and ds by the class's closure and its surface flux
// f1.  The cell water's old concentration is w.c_water.  Reads par.wtime; sets
// w.i_last, w.j_last.  Where kept_factors, the class's matrix is formed into a, b, c
// and factored only when no kept factors have its key; rese and x as always.
void iteration(Units& units, GrainWork& w, const GrainClasses& gc, const GrainSorption& sp, const OuterWater& ow,
               const RunParams& par, GrainProfile& prof);

// Surface flux f1(i, j) at the new level, positive out of the grain, from the
// time-weighted balance of the outer half-shell.
void fluss(GrainWork& w, const GrainClasses& gc, double wtime, const GrainProfile& prof, int i, int j);

// fluss's value from the node columns of class (i, j) at the node below the surface
// (c1, s1 new level, c2, s2 old level, `step` apart) and the class's numbers taken
// there: a sweep that holds them saves their addresses.
template <class Step>
[[gnu::always_inline]] inline double surface_flux(const GrainWork& w, double rad, double por, double dich,
                                                  double wtime, const double* c1, const double* s1,
                                                  const double* c2, const double* s2, Step step, int i, int j) {
    const int n = w.nrad;
    const double rn = w.r(n);
    const double rm = w.r(n - 1);
    const double rho = w.w_ratio;
    const double m_new = por * c1[step] + dich * s1[step];
    const double m_old = por * c2[step] + dich * s2[step];
    const double g = rn + rm;
    const double v = rn * rn * rn - 0.125 * (g * g * g);
    const double t1 = -(v * rad * (m_new - m_old)) / (3.0 * rn * rn * (1.0 - wtime) * w.dt);
    const double t2 = -(rho * w.f2(i, j));
    const double cond = w.de(j) * g * g / (rn * rn * (rn - rm) * rad * 4.0);
    const double t3 = cond * (c1[0] + rho * c2[0]);
    const double t4 = -(cond * (c1[step] + rho * c2[step]));
    return ((t1 + t2) + t3) + t4;
}

// Counts into w.n_conv the nodes (of every class) whose con1 moved by less than
// max(tol_conv, 1e-10 con1) since cm, and stores con1 into cm.
void konvergenz(GrainWork& w, double tol_conv, GrainProfile& prof);

}  // namespace torva
