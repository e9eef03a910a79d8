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

// Rows of class (i, j) into w.a, w.b, w.c, w.rese, all formed before the elimination
// (which then runs over contiguous rows); the solution into w.x.  fac_w1 the new-level
// content coefficient of the cell water.
void assemble_and_solve(Units& units, GrainWork& w, const GrainClasses& gc, double wtime, const GrainProfile& prof,
                        double fac_w1, int i, int j) {
    const int n = w.nrad;
    const double rad = gc.radien(i);
    const double sc = w.de(j) / (rad * rad);
    const double inv_dt = 1.0 / w.dt;
    const double dich = w.dich_temp(j);
    const double por = gc.por(j);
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
    // Surface row: the outer half-shell joined to the cell water, fed by the new-level
    // outflow of the other classes (its c1 is 0).
    const double fw = w.fw(i, j);
    const double shell = fw * (rad * rad * rad);  // the cube first, as in the explicit part
    const double s_other1 = flux_sum(w, gc) - rad * rad * w.f1(i, j) * fw;
    const double outflow = 4.0 * w.outer_fac * (1.0 - wtime) * s_other1 / shell;
    const double water = w.outer_fac * w.fluid_fac * fac_w1 / shell;
    const long q = (n - 1) * st;
    rese[n - 1] -= outflow;
    b[n - 1] = -(a[n - 1] + (por + dich * ds[q] + water) * inv_dt);
    tridag_solve(units, n, a, b, c, rese, w.x.data(), w.gam.data());
}

// con = x where x >= 0, else 0 (not a number stays one).
void clamp_into(const double* x, NodeColumn con) {
    auto put = [&](auto step) {
        for (long m = 0; m < con.n; ++m) con.p[m * step] = x[m] < 0.0 ? 0.0 : x[m];
    };
    if (con.step == 1)
        put(std::integral_constant<long, 1>{});
    else
        put(con.step);
}

}  // namespace

void iteration(Units& units, GrainWork& w, const GrainClasses& gc, const GrainSorption& sp, const OuterWater& ow,
               const RunParams& par, GrainProfile& prof) {
    if (!find_last_active(w)) return;
    const int n = w.nrad;
    const double c_rep = prof.con1(w.i_last, w.j_last, n);
    const double c_old = w.n_step == 1 ? ow.c_diss0 : w.con2(w.i_last, w.j_last, n);
    const double rw = outer_ratio(units, sp, ow, c_rep);
    const double k = k_deg(ow, c_bar_of(ow, c_rep, c_old));
    const double fac_new = fac_w1(ow, rw, k, w.dt);
    const double wtime = par.wtime;
    for (int i = 1; i <= w.nk; ++i) {
        for (int j = 1; j <= w.nj; ++j) {
            if (w.fw(i, j) == 0.0) continue;
            assemble_and_solve(units, w, gc, wtime, prof, fac_new, i, j);
            clamp_into(w.x.data(), node_column(prof.con1, i, j));
            closure(units, sp, w, prof.con1, prof.s1, i, j);
            if (w.rb_type == 1) fluss(w, gc, wtime, prof, i, j);
        }
    }
}

}  // namespace torva
