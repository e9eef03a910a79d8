#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "grain/closures.hpp"
#include "grain/grid.hpp"
#include "grain/kernel.hpp"
#include "grain/outer.hpp"

namespace torva {

namespace {

double flux_sum(const GrainWork& w, const GrainClasses& gc) {
    double sum = 0.0;
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j) sum += gc.radien(i) * gc.radien(i) * w.f1(i, j) * w.fw(i, j);
    return sum;
}

// The kept factors of slot s (0-based).
[[gnu::always_inline]] inline TridagFactors slot_factors(GrainWork& w, int s) {
    TridagFactors f;
    f.inv = &w.lu_nodes(1, 1, s + 1);
    f.ainv = &w.lu_nodes(1, 2, s + 1);
    f.gam = &w.lu_nodes(1, 3, s + 1);
    f.beta = &w.lu_nodes(1, 4, s + 1);
    f.a_last = w.lu_last(1, s + 1);
    f.pivot_last = w.lu_last(2, s + 1);
    f.halves = w.lu_last(3, s + 1) != 0.0;
    return f;
}

bool same_key(const double* stored, const double* key) {
    for (int m = 0; m < grain_factor_key; ++m)
        if (std::bit_cast<std::uint64_t>(stored[m]) != std::bit_cast<std::uint64_t>(key[m])) return false;
    return true;
}

// The factors of the matrix whose key is `key`: kept ones with the same bits of every
// key number, else those of the rows a, b, c that `rows` forms in w, kept in the slot
// after the one last taken.  Inner steps of one length follow each other in the same
// order call after call: the search starts behind the last match.
template <class Rows>
TridagFactors class_factors(Units& units, GrainWork& w, const double* key, Rows rows) {
    for (int m = 0; m < w.lu_filled; ++m) {
        int s = w.lu_hit + 1 + m;
        if (s >= w.lu_filled) s -= w.lu_filled;
        if (same_key(&w.lu_key(1, s + 1), key)) {
            w.lu_hit = s;
            return slot_factors(w, s);
        }
    }
    const int s = w.lu_next;
    w.lu_next = s + 1 < grain_factor_slots ? s + 1 : 0;
    if (w.lu_filled < grain_factor_slots) ++w.lu_filled;
    // A zero pivot stops the run inside: the slot holds no valid key by then.
    for (int m = 0; m < grain_factor_key; ++m) w.lu_key(m + 1, s + 1) = std::numeric_limits<double>::quiet_NaN();
    rows();
    TridagFactors f = slot_factors(w, s);
    tridag_factor(units, w.nrad, w.a.data(), w.b.data(), w.c.data(), f);
    double* ac = &w.lu_rows(1, 1, s + 1);
    for (int m = 0; m < w.nrad; ++m) {
        ac[3 * m] = w.a(m + 1);
        ac[3 * m + 1] = w.c(m + 1);
        ac[3 * m + 2] = w.a(m + 1) + w.c(m + 1);
    }
    for (int m = 0; m < grain_factor_key; ++m) w.lu_key(m + 1, s + 1) = key[m];
    w.lu_last(1, s + 1) = f.a_last;
    w.lu_last(2, s + 1) = f.pivot_last;
    w.lu_last(3, s + 1) = f.halves ? 1.0 : 0.0;
    w.lu_hit = s;
    ++w.lu_factored;
    return f;
}

// The numbers of the rows of class (i, j) besides the nodes' own: sc = de/R^2, the
// cell water's term `water` of the surface row's diagonal, and `surface`, what the
// surface row's right-hand side loses to the new-level outflow of the other classes
// (the outer half-shell joined to the cell water; its c1 is 0) less the water's
// offset.  fac_w1 the new-level content coefficient of the cell water.
struct ClassRows {
    double sc, inv_dt, dich, por, water, surface;
};
[[gnu::always_inline]] inline ClassRows class_rows(const GrainWork& w, const GrainClasses& gc, double wtime,
                                                   double fac_w1, double water_off, int i, int j) {
    ClassRows r;
    const double rad = gc.radien(i);
    r.sc = w.de(j) / (rad * rad);
    r.inv_dt = 1.0 / w.dt;
    r.dich = w.dich_temp(j);
    r.por = gc.por(j);
    const double fw = w.fw(i, j);
    const double shell = fw * (rad * rad * rad);  // the cube first, as in the explicit part
    r.water = w.outer_fac * w.fluid_fac * fac_w1 / shell;
    const double s_other1 = flux_sum(w, gc) - rad * rad * w.f1(i, j) * fw;
    const double outflow = 4.0 * w.outer_fac * (1.0 - wtime) * s_other1 / shell;
    r.surface = outflow - w.outer_fac * w.fluid_fac * water_off / shell * r.inv_dt;
    return r;
}

// Rows of class (i, j) into w.a, w.b, w.c, w.rese, all formed before the elimination
// (which then runs over contiguous rows); the solution into w.x.
void assemble_and_solve(Units& units, GrainWork& w, const GrainClasses& gc, double wtime, const GrainProfile& prof,
                        double fac_w1, double water_off, int i, int j, bool solve = true) {
    const int n = w.nrad;
    const ClassRows r = class_rows(w, gc, wtime, fac_w1, water_off, i, j);
    const double sc = r.sc, inv_dt = r.inv_dt, dich = r.dich, por = r.por;
    const double* a1 = w.a1.data();
    const double* c1 = w.c1.data();
    double* a = w.a.data();
    double* b = w.b.data();
    double* c = w.c.data();
    double* rese = w.rese.data();
    // Every node array has the same layout: one stride serves the four columns, and a
    // stride of 1 (one class) is a plain loop over contiguous values.
    const long st = node_column(w.unab, i, j).step;
    const double* u = &w.unab(i, j, 1);
    const double* s1 = &prof.s1(i, j, 1);
    const double* ds = &w.ds(i, j, 1);
    const double* c0 = &prof.con1(i, j, 1);
    // Three short loops rather than one: each has few enough arrays for the compiler
    // to check at run time that they do not overlap, and then runs two rows at once.
    auto rows = [&](auto step) {
        for (int m = 0; m < n; ++m) {
            a[m] = sc * a1[m];
            c[m] = sc * c1[m];
        }
        for (int m = 0; m < n; ++m) {
            const long q = m * step;
            rese[m] = u[q] + dich * (s1[q] - ds[q] * c0[q]) * inv_dt;
        }
        for (int m = 0; m < n; ++m) b[m] = -((a[m] + c[m]) + (por + dich * ds[m * step]) * inv_dt);
    };
    if (st == 1)
        rows(std::integral_constant<long, 1>{});
    else
        rows(st);
    const long q = (n - 1) * st;
    rese[n - 1] -= r.surface;
    b[n - 1] = -(a[n - 1] + (por + dich * ds[q] + r.water) * inv_dt);
    if (solve) tridag_solve(units, n, a, b, c, rese, w.x.data(), w.gam.data());
}

// The sweep of class (i, j) where kept_factors: the rows of assemble_and_solve, the
// matrix formed and factored only when no kept one has its key; the right-hand side,
// and the explicit part of the interior rows (konstant's, into unab), formed as the
// forward sweep reaches its row, and every node clamped into con1 with its linear
// closure (the fact's) as the back substitution leaves it.  The same bits as
// konstant, assemble_and_solve and clamp_and_close; w.x and w.rese as there.
void solve_kept(Units& units, GrainWork& w, const GrainClasses& gc, const GrainSorption& sp, double wtime,
                GrainProfile& prof, double fac_w1, double water_off, int i, int j, bool flux) {
    const int n = w.nrad;
    const ClassRows r = class_rows(w, gc, wtime, fac_w1, water_off, i, j);
    const long st = node_column(w.unab, i, j).step;
    const double* ds = &w.ds(i, j, 1);
    const double key[grain_factor_key] = {r.inv_dt, r.sc, r.por, r.dich, ds[(n - 1) * st], r.water, w.a1(n)};
    auto form_matrix = [&] {
        const double* a1 = w.a1.data();
        const double* c1 = w.c1.data();
        for (int m = 0; m < n; ++m) {
            w.a(m + 1) = r.sc * a1[m];
            w.c(m + 1) = r.sc * c1[m];
            w.b(m + 1) = -((w.a(m + 1) + w.c(m + 1)) + (r.por + r.dich * ds[m * st]) * r.inv_dt);
        }
        w.b(n) = -(w.a(n) + (r.por + r.dich * ds[(n - 1) * st] + r.water) * r.inv_dt);
    };
    const TridagFactors f = class_factors(units, w, key, form_matrix);
    const double* const ac = &w.lu_rows(1, 1, w.lu_hit + 1);  // the slot's rows
    const LinearClosure lc(sp, w.nah1, w.nah2, j);
    // Everything the rows read in locals and pointers captured by value: stores
    // through the node pointers then cannot reach them, and they stay in registers.
    const double wr = w.w_ratio, sc = r.sc, inv_dt = r.inv_dt, dich = r.dich, por = r.por, surface = r.surface;
    const double* a1 = w.a1.data();
    const double* c1 = w.c1.data();
    double* const u = &w.unab(i, j, 1);
    const double* const c2 = &w.con2(i, j, 1);
    const double* const s2 = &w.s2(i, j, 1);
    double* const s1 = &prof.s1(i, j, 1);
    double* const c0 = &prof.con1(i, j, 1);
    double* const d = &w.ds(i, j, 1);
    double* const rese = w.rese.data();
    double* const x = w.x.data();
    const OldLevel old{a1, c1, sc, wr, dich, por, inv_dt};
    // The slope is one number (the fact of kept factors): below cref the closure's
    // g (nah1 + nah2 c) is g (K + 0 c), the g K of gkm.
    const double slope = lc.gkm;
    // Whether the step is fully implicit, and the stride, fixed for the sweep's loops.
    auto sweep = [=](auto step, auto implicit) {
        auto rhs = [=](int m) {
            const long q = m * step;
            if (m < n - 1) {
                if constexpr (implicit)
                    u[q] = old.implicit(c2, s2, m, step);
                else
                    u[q] = m == 0 ? old.centre(c2, s2, step)
                                  : old.interior(c2, s2, m, step, ac[3 * m], ac[3 * m + 1], ac[3 * m + 2]);
            }
            double v = u[q] + dich * (s1[q] - d[q] * c0[q]) * inv_dt;
            if (m == n - 1) v -= surface;
            rese[m] = v;
            return v;
        };
        auto done = [=](int m) {
            const long q = m * step;
            const double c = clamped(x[m]);
            c0[q] = c;
            s1[q] = lc.sorbed(c);
            d[q] = slope;
        };
        tridag_apply(n, f, rhs, x, done);
    };
    using One = std::integral_constant<long, 1>;
    if (st == 1) {
        if (wr == 0.0)
            sweep(One{}, std::true_type{});
        else
            sweep(One{}, std::false_type{});
    } else if (wr == 0.0) {
        sweep(st, std::true_type{});
    } else {
        sweep(st, std::false_type{});
    }
    if (flux) {  // fluss, from the columns at hand
        const long q = (n - 2) * st;
        w.f1(i, j) = surface_flux(w, gc.radien(i), por, dich, wtime, c0 + q, s1 + q, c2 + q, s2 + q, st, i, j);
    }
}

// Several active classes: one Newton step of the whole cell.  Each class's interior
// rows (its surface node held at a common value c_w, the cell water) give its profile
// as p + q c_w; the balance of the cell water with the outflow of every class, time
// weighted as the surface rows have it, then fixes c_w.  The classes one after the
// other, each seeing the others' flux of the previous sweep, converge slowly where
// the grains hold far more than the water; solved together they do not.
double coupled_water(Units& units, GrainWork& w, const GrainClasses& gc, double wtime, GrainProfile& prof,
                     double fac_new, double water_off, double fac_old, double c_old) {
    const int n = w.nrad;
    const double rn = w.r(n);
    const double rm = w.r(n - 1);
    const double g = rn + rm;
    const double v = rn * rn * rn - 0.125 * (g * g * g);
    const double rho = w.w_ratio;
    const double inv_dt = 1.0 / w.dt;
    // Water balance A0 + A1 c_w = 0 per pi masse: vfl/(pi masse) (fac_w1 c_w -
    // fac_w c_old)/dt - 4 sum R^2 fw ((1 - w) f1 + w f2), the water gaining what the
    // grains release; f1 affine in c_w.
    double a0 = w.fluid_fac * (water_off - fac_old * c_old) * inv_dt;
    double a1 = w.fluid_fac * fac_new * inv_dt;
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j) {
            if (w.fw(i, j) == 0.0) continue;
            assemble_and_solve(units, w, gc, wtime, prof, fac_new, water_off, i, j, false);
            double* a = w.a.data();
            double* b = w.b.data();
            double* c = w.c.data();
            // Both right-hand sides by the solver (the interior rows are diagonally
            // dominant: b = -(a + c + storage)): p from rese, q from the surface
            // value's coefficient -c(n-1) in the last interior row.  A zero pivot
            // (grains without capacity) stops the run there.
            const int m = n - 1;
            double* x = w.x.data();
            double* d = w.rese.data();
            NodeColumn pc = node_column(w.pp, i, j);
            NodeColumn qc = node_column(w.qq, i, j);
            // The pivots as the solver forms them (ratios of continuants, no division
            // on the chain); q's right-hand side is 0 but in the last row, so its
            // forward pass is 0 up to there; the back substitutions of p and q run
            // side by side with their running values in registers.
            double* gam = w.gam.data();
            if (m < 3 || b[0] == 0.0) {
                tridag_solve(units, m, a, b, c, d, x, gam);
                for (int kk = 1; kk <= m; ++kk) pc(kk) = x[kk - 1];
                for (int kk = 0; kk < m - 1; ++kk) d[kk] = 0.0;
                d[m - 1] = -c[m - 1];
                tridag_solve(units, m, a, b, c, d, x, gam);
                for (int kk = 1; kk <= m; ++kk) qc(kk) = x[kk - 1];
            } else {
                double inv = 1.0 / b[0];
                double u_prev = d[0] * inv;
                x[0] = u_prev;
                double p1 = b[0], p2 = 1.0;
                for (int kk = 1; kk < m; ++kk) {
                    gam[kk] = c[kk - 1] * inv;
                    const double pv = b[kk] * p1 - (a[kk] * c[kk - 1]) * p2;
                    if (pv == 0.0) tridag_solve(units, m, a, b, c, d, x, gam);  // stops the run
                    inv = p1 / pv;
                    u_prev = d[kk] * inv - (a[kk] * inv) * u_prev;
                    x[kk] = u_prev;
                    p2 = p1;
                    p1 = pv;
                    const double mag = std::fabs(pv);
                    if (mag > 0x1p+400 || mag < 0x1p-400) tridag_rescale(p1, p2);
                }
                double up = u_prev;
                double uq = -c[m - 1] * inv;
                pc(m) = up;
                qc(m) = uq;
                for (int kk = m - 2; kk >= 0; --kk) {
                    const double gk = gam[kk + 1];
                    up = x[kk] - gk * up;
                    uq = -(gk * uq);
                    pc(kk + 1) = up;
                    qc(kk + 1) = uq;
                }
            }
            pc(n) = 0.0;
            qc(n) = 1.0;
            // Surface flux of the class, affine in c_w (fluss with the linearised
            // sorbed value of the surface node).
            const double rad = gc.radien(i);
            const double por = gc.por(j);
            const double dich = w.dich_temp(j);
            const double dsn = w.ds(i, j, n);
            const double m_old = por * w.con2(i, j, n) + dich * w.s2(i, j, n);
            const double m0 = dich * (prof.s1(i, j, n) - dsn * prof.con1(i, j, n)) - m_old;
            const double m1 = por + dich * dsn;
            const double st = v * rad / (3.0 * rn * rn * (1.0 - wtime) * w.dt);
            const double cond = w.de(j) * g * g / (rn * rn * (rn - rm) * rad * 4.0);
            const double f0 = -st * m0 - rho * w.f2(i, j) + cond * (pc(n - 1) + rho * w.con2(i, j, n - 1)) -
                              cond * rho * w.con2(i, j, n);
            const double f1c = -st * m1 + cond * qc(n - 1) - cond;
            const double wt = 4.0 * rad * rad * w.fw(i, j);
            a0 -= wt * ((1.0 - wtime) * f0 + wtime * w.f2(i, j));
            a1 -= wt * (1.0 - wtime) * f1c;
        }
    return -a0 / a1;
}

// The new-level content of the cell water, H(c) = F (c + rw(c) c) per unit volume (F
// the degradation's factor, 1 without it), as H'(c) c + off about the surface value c
// of the iterate: one Newton step of the water's balance per sweep.  Taken as
// (1 + rw(c)) c with rw fixed at the iterate, the sweeps converge slowly where the
// phases in equilibrium with the water bind strongly and curve (Langmuir, f_eq 0.9:
// hundreds of sweeps), and swing without end near a BET saturation concentration.  A
// surface value at or beyond such a pole is linearised halfway between the water's
// old value and the pole.
struct WaterLine {
    double slope = 0.0;
    double off = 0.0;
};
WaterLine water_line(Units& units, const GrainWork& w, const GrainSorption& sp, const OuterWater& ow, double c,
                     double k) {
    const double f = fac_w1(ow, 0.0, k, w.dt);
    if (w.rw_const >= 0.0) return {fac_w1(ow, c > 0.0 ? w.rw_const : 0.0, k, w.dt), 0.0};
    const double pole = water_pole(sp, ow, w);
    if (!(c < pole)) c = 0.5 * (std::fmin(w.c_water, pole) + pole);
    const double ratio = water_ratio(units, sp, ow, w, c);
    const double held = ratio * c;
    const double slope = outer_slope(units, sp, ow, c);
    if (!(std::isfinite(slope) && slope >= 0.0)) return {fac_w1(ow, ratio, k, w.dt), 0.0};
    return {f * (1.0 + slope), f * (held - slope * c)};
}

}  // namespace

void iteration(Units& units, GrainWork& w, const GrainClasses& gc, const GrainSorption& sp, const OuterWater& ow,
               const RunParams& par, GrainProfile& prof) {
    if (!last_active(w)) return;
    const int n = w.nrad;
    const double c_rep = prof.con1(w.i_last, w.j_last, n);
    const double c_old = w.c_water;
    const double k = k_deg(ow, c_bar_of(ow, c_rep, c_old));
    const WaterLine line = water_line(units, w, sp, ow, c_rep, k);
    const double fac_new = line.slope;
    const double wtime = par.wtime;
    if (w.n_active > 1 && w.rb_type == 1) {
        const double rw_old = water_ratio(units, sp, ow, w, c_old);
        const double fac_old = fac_w(ow, rw_old, k_deg(ow, c_bar_of(ow, c_rep, c_old)), w.dt);
        const double c_w = coupled_water(units, w, gc, wtime, prof, fac_new, line.off, fac_old, c_old);
        for (int i = 1; i <= w.nk; ++i)
            for (int j = 1; j <= w.nj; ++j) {
                if (w.fw(i, j) == 0.0) continue;
                const NodeColumn pc = node_column(w.pp, i, j);
                const NodeColumn qc = node_column(w.qq, i, j);
                for (int kk = 1; kk <= n; ++kk) w.x(kk) = pc(kk) + qc(kk) * c_w;
                clamp_into(w.x.data(), node_column(prof.con1, i, j));
                closure(units, sp, w, prof.con1, prof.s1, i, j);
            }
        for (int i = 1; i <= w.nk; ++i)
            for (int j = 1; j <= w.nj; ++j)
                if (w.fw(i, j) != 0.0) fluss(w, gc, wtime, prof, i, j);
        return;
    }
    for (int i = 1; i <= w.nk; ++i) {
        for (int j = 1; j <= w.nj; ++j) {
            if (w.fw(i, j) == 0.0) continue;
            if (kept_factors(w)) {
                solve_kept(units, w, gc, sp, wtime, prof, fac_new, line.off, i, j, w.rb_type == 1);
            } else {
                assemble_and_solve(units, w, gc, wtime, prof, fac_new, line.off, i, j);
                clamp_and_close(units, sp, w, w.x.data(), prof.con1, prof.s1, i, j);
                if (w.rb_type == 1) fluss(w, gc, wtime, prof, i, j);
            }
        }
    }
}

}  // namespace torva
