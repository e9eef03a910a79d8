#include "grain/kernel.hpp"
#include "grain/outer.hpp"

#include <cmath>
#include <type_traits>

namespace torva {

namespace {

// Sum over every class of radien^2 f fw: the outflow of all classes per 4 pi.
double flux_sum(const GrainWork& w, const GrainClasses& gc, View<const double, 2> f) {
    double sum = 0.0;
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j) sum += gc.radien(i) * gc.radien(i) * f(i, j) * w.fw(i, j);
    return sum;
}

}  // namespace

void konstant(Units& units, GrainWork& w, const GrainClasses& gc, const GrainSorption& sp, const OuterWater& ow,
              const RunParams& par, const GrainProfile& prof) {
    if (!last_active(w)) return;
    const int n = w.nrad;
    const double c_rep_old = w.c_water;
    const double rw = water_ratio(units, sp, ow, w, c_rep_old);
    const double k = k_deg(ow, c_bar_of(ow, prof.con1(w.i_last, w.j_last, n), c_rep_old));
    const double fw_old = fac_w(ow, rw, k, w.dt);
    const double inv_dt = 1.0 / w.dt;
    const double wr = w.w_ratio;
    const double all_f2 = flux_sum(w, gc, w.f2);
    const double* a1 = w.a1.data();
    const double* c1 = w.c1.data();
    for (int i = 1; i <= w.nk; ++i) {
        const double rad = gc.radien(i);
        for (int j = 1; j <= w.nj; ++j) {
            const double fw = w.fw(i, j);
            if (fw == 0.0) continue;
            const double sc = w.de(j) / (rad * rad);
            const double dich = w.dich_temp(j);
            const double por = gc.por(j);
            const double a_n = sc * a1[n - 1];
            if (!kept_factors(w)) {  // else the sweep forms the interior rows
                const NodeColumn c2 = node_column(w.con2, i, j);
                const NodeColumn s2 = node_column(w.s2, i, j);
                const NodeColumn u = node_column(w.unab, i, j);
                // Plain pointers over the columns, a stride of 1 (one class) known to
                // the compiler, so that the loop runs several nodes at once.
                const OldLevel old{a1, c1, sc, wr, dich, por, inv_dt};
                auto old_level = [&](auto step) {
                    if (wr == 0.0) {
                        for (long kk = 0; kk < n - 1; ++kk) u.p[kk * step] = old.row(c2.p, s2.p, kk, step);
                        return;
                    }
                    u.p[0] = old.row(c2.p, s2.p, 0, step);
                    for (long kk = 1; kk < n - 1; ++kk) u.p[kk * step] = old.interior(c2.p, s2.p, kk, step);
                };
                if (u.step == 1)  // one class: contiguous columns
                    old_level(std::integral_constant<long, 1>{});
                else
                    old_level(u.step);
            }
            // Old concentration of the cell water: what the water held after the last
            // step's balance (c_diss0 in the first step).  The surface node's old
            // value belongs to the grain's outer shell, booked through con2.
            const double c2n = w.con2(i, j, n);
            const double c2m = w.con2(i, j, n - 1);
            const double s2n = w.s2(i, j, n);
            const double x_w = w.fluid_fac * fw_old * c_rep_old * inv_dt;
            const double s_other = all_f2 - rad * rad * w.f2(i, j) * fw;
            w.unab(i, j, n) = wr * a_n * (c2n - c2m) -
                              w.outer_fac * (x_w + 4.0 * par.wtime * s_other) / (fw * (rad * rad * rad)) -
                              (por * c2n + dich * s2n) * inv_dt;
        }
    }
}

}  // namespace torva
