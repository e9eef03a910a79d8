// Set-up of a grain-model call, the frame of its boundary period and inner steps, and
// the mass balance of the grains.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "grain/closures.hpp"
#include "grain/entry.hpp"
#include "grain/start_value.hpp"

namespace torva {

namespace {

// The call's derived scalars and the reset of the inner clock and marks.
void call_scalars(GrainWork& w, const OuterWater& ow, double wtime) {
    const int n = w.nrad;
    const double rn = w.r(n);
    const double g = rn + w.r(n - 1);
    w.outer_fac = 6.0 / (8.0 * rn * rn * rn - g * g * g);
    w.fluid_fac = ow.vfl / (grain_pi * ow.masse);
    w.w_ratio = wtime / (1.0 - wtime);
    w.t = 0.0;
    w.t_end = 0.0;
    w.first_step = 0;
    w.cut_mark = 0;
}

double grain_count(const GrainWork& w, const GrainCall& call, int i, int j) {
    const double rad = call.radien(i);
    return (3.0 * call.f(i, j)) / (w.dich_temp(j) * 4.0 * grain_pi * rad * rad * rad);
}

// s1 and ds of class (i, j) from con1 by the closure of its lithocomponent.
void class_closure(Units& units, GrainWork& w, const GrainSorption& sp, GrainProfile& prof, int i, int j) {
    if (sp.typ(j) == 1) nf_appro(j, sp.cref, sp.kf_iso, sp.nf, w.nah1, w.nah2);
    closure(units, sp, w, prof.con1, prof.s1, i, j);
}

}  // namespace

void start(Units& units, GrainWork& w, const GrainCall& call, const GrainSorption& sp, const OuterWater& ow,
           double wtime, double xacc, GrainProfile& prof) {
    call_scalars(w, ow, wtime);
    const int n = w.nrad;
    for (int i = 1; i <= w.nk; ++i) {
        for (int j = 1; j <= w.nj; ++j) {
            // The slope coefficients first: the closure value of the search is the
            // Freundlich one below cref as well.
            if (sp.typ(j) == 1) nf_appro(j, sp.cref, sp.kf_iso, sp.nf, w.nah1, w.nah2);
            const double cs = call.cstart(i, j);
            const double c0 = cs > 0.0 ? torva_zanto(units, start_search_top, xacc, cs, w.dich_temp(j), call.por(j),
                                                     sp, w.nah1, w.nah2, j)
                                       : 0.0;
            w.fw(i, j) = grain_count(w, call, i, j);
            for (int k = 1; k <= n; ++k) {
                prof.con1(i, j, k) = c0;
                prof.cm(i, j, k) = c0;
            }
            class_closure(units, w, sp, prof, i, j);
        }
    }
    *prof.msorb = 0.0;
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j) {
            if (w.fw(i, j) == 0.0) continue;
            // The grains hold what the cell carries in them, cstart; the profile found
            // for it holds that only to xacc, and the first inner step books the
            // difference against the cell water, so that no root accuracy moves mass.
            prof.mf(i, j) = ow.masse * call.f(i, j) * call.cstart(i, j);
            *prof.msorb += prof.mf(i, j);
        }
}

void start1(Units& units, GrainWork& w, const GrainCall& call, const GrainSorption& sp, const OuterWater& ow,
            double wtime, GrainProfile& prof) {
    call_scalars(w, ow, wtime);
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j) {
            w.fw(i, j) = grain_count(w, call, i, j);
            class_closure(units, w, sp, prof, i, j);
        }
}

void neubelegung(GrainWork& w, const GrainProfile& prof) {
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j) {
            if (w.fw(i, j) == 0.0) continue;
            w.f2(i, j) = w.f1(i, j);
            if (w.nk * w.nj == 1) {  // one class: contiguous columns
                std::copy_n(&prof.con1(i, j, 1), w.nrad, &w.con2(i, j, 1));
                std::copy_n(&prof.s1(i, j, 1), w.nrad, &w.s2(i, j, 1));
                continue;
            }
            const NodeColumn c1 = node_column(prof.con1, i, j);
            const NodeColumn s1 = node_column(prof.s1, i, j);
            const NodeColumn c2 = node_column(w.con2, i, j);
            const NodeColumn s2 = node_column(w.s2, i, j);
            for (int k = 1; k <= w.nrad; ++k) {
                c2(k) = c1(k);
                s2(k) = s1(k);
            }
        }
}

void eingabe_rb(int& rb_type, double& rb_value, double& rb_flux) {
    rb_value = 0.0;
    rb_flux = 0.0;
    if (rb_flux != 0.0)
        rb_type = 2;
    else
        rb_type = rb_value == 0.0 ? 1 : 0;
}

void intro(GrainWork& w, const GrainClasses& gc, double c_diss0, double wtime, double dtmin, GrainProfile& prof) {
    w.dt = dtmin;
    const int n = w.nrad;
    const double rn = w.r(n);
    const double rm = w.r(n - 1);
    const double g = rn + rm;
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j) {
            if (w.fw(i, j) == 0.0 || w.rb_type != 1) continue;
            w.a1(n) = 6.0 * (1.0 - wtime) * g * g / ((rn - rm) * (8.0 * rn * rn * rn - g * g * g));
            // The surface node is the cell water: it starts the period at the water's
            // concentration.  Its shell's old content stays in con2/s2, so the uptake
            // of the first step is booked against what the grain held.
            double cs = c_diss0;
            if (cs < 0.0) cs = 0.0;
            prof.con1(i, j, n) = cs;
            w.f1(i, j) = -w.de(j) * (cs - prof.con1(i, j, n - 1)) / ((rn - rm) * gc.radien(i));
            w.f2(i, j) = w.f1(i, j);
        }
}

void zeit(GrainWork& w, double dtmax, double dtmin, double dtfac, double tol_t) {
    if (w.cut_mark == 1) w.dt = 0.0;
    w.cut_mark = 0;
    if (w.first_step == 0) w.dt = dtfac * w.dt;
    if (w.dt > dtmax) w.dt = dtmax;
    if (w.dt < dtmin) w.dt = dtmin;
    const double t_old = w.t;
    w.t = w.t + w.dt;
    // A rest shorter than tol_t would read as the end of the period at the next
    // boundary test and stay unsimulated: the step takes it along.
    if (w.t_end - w.t <= tol_t) {
        w.dt = w.t_end - t_old;
        w.t = w.t_end;
    }
    if (w.t_span - w.t <= 0.0) w.cut_mark = 1;
}

void node_volumes(GrainWork& w) {
    const int n = w.nrad;
    double inner = 0.0;  // cube of the doubled radius of the node's inner face
    for (int k = 1; k <= n; ++k) {
        const double g = k < n ? w.r(k) + w.r(k + 1) : 2.0 * w.r(n);
        const double outer = g * g * g;
        w.vol(k) = grain_pi * (outer - inner) / 6.0;
        inner = outer;
    }
}

double class_content(const GrainWork& w, double por, const GrainProfile& prof, int i, int j) {
    const double dich = w.dich_temp(j);
    // Runs once per class and iteration: plain pointers over the strided node columns.
    const long st = static_cast<long>(w.nk) * w.nj;
    const double* c = &prof.con1(i, j, 1);
    const double* s = &prof.s1(i, j, 1);
    const double* v = w.vol.data();
    const int n = w.nrad;
    double sum = 0.0;
    // The nodes' terms a block at a time, formed side by side, then added in node
    // order: the sum's chain carries the additions alone.
    constexpr int block = 8;
    auto add = [&](auto step) {
        int k = 0;
        for (; k + block <= n; k += block) {
            double part[block];
            for (int b = 0; b < block; ++b) {
                const long q = (k + b) * step;
                part[b] = v[k + b] * (por * c[q] + dich * s[q]);
            }
            for (int b = 0; b < block; ++b) sum += part[b];
        }
        for (; k < n; ++k) sum += v[k] * (por * c[k * step] + dich * s[k * step]);
    };
    if (st == 1)  // one class: contiguous columns
        add(std::integral_constant<long, 1>{});
    else
        add(st);
    return sum;
}

double bilanz(GrainWork& w, const GrainClasses& gc, double masse, GrainProfile& prof) {
    double gain = 0.0;
    *prof.msorb = 0.0;
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j) {
            if (w.fw(i, j) == 0.0) continue;
            const double rad = gc.radien(i);
            w.m_iter(i, j) = class_content(w, gc.por(j), prof, i, j);
            const double m = masse * w.fw(i, j) * (rad * rad * rad) * w.m_iter(i, j);
            gain += m - prof.mf(i, j);
            prof.mf(i, j) = m;
            *prof.msorb += m;
        }
    return gain;
}

}  // namespace torva
