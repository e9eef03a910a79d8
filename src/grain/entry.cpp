// The grain model's entry: set-up, the inner time loop over one boundary period, the
// results.
#include <cmath>

#include "grain/entry.hpp"
#include "grain/grid.hpp"
#include "grain/kernel.hpp"

namespace torva {

namespace {

bool linear_decay(const OuterWater& ow) {
    return ow.bio_type == 0 || (ow.bio_type == 1 && ow.bio_exp == 1.0) || (ow.bio_type == 2 && ow.bio_exp == 0.0);
}

void prepare_call(Units& units, const RunParams& par, const GrainCall& call, const GrainSorption& sp,
                  const OuterWater& ow, GrainProfile& prof, int istart, GrainWork& w) {
    reset_grain_work(w);
    for (int j = 1; j <= w.nj; ++j) {
        w.dich_temp(j) = call.dich(j) * (1.0 - call.por(j));
        w.de(j) = call.daq * std::pow(call.por_ef(j), call.const_m(j));
    }
    if (!(w.grid_built && w.grid_agrid == par.agrid && w.grid_wtime == par.wtime)) {
        radius(w.nrad, par.agrid, w.r);
        matrix(w.nrad, par.wtime, w.r, w.a1, w.c1);
        w.grid_built = true;
        w.grid_agrid = par.agrid;
        w.grid_wtime = par.wtime;
    }
    if (istart == 0)
        start(units, w, call, sp, ow, par.wtime, par.xacc, prof);
    else
        start1(units, w, call, sp, ow, par.wtime, prof);
}

// One inner step's iterations; true when every node converged.
bool iterate_step(Units& units, const RunParams& par, const GrainClasses& gc, const GrainSorption& sp,
                  const OuterWater& ow, GrainProfile& prof, GrainWork& w, bool linear) {
    const int all = w.nj * w.nk * w.nrad;
    for (w.n_iter = 1; w.n_iter <= par.itmax; ++w.n_iter) {
        if (!linear) konstant(units, w, gc, sp, ow, par, prof);
        iteration(units, w, gc, sp, ow, par, prof);
        konvergenz(w, par.tol_conv, prof);
        if (w.n_conv == all) return true;
    }
    return false;
}

}  // namespace

void zanto_2(Units& units, const RunParams& par, double& t_end, const GrainCall& call, const GrainSorption& sp,
             const OuterWater& ow, GrainProfile& prof, int& istart, View<double, 2> c_diff, double& c_diss,
             GrainWork& w) {
    const int nk = static_cast<int>(call.f.extent(1));
    const int nj = static_cast<int>(call.f.extent(2));
    if (w.nk != nk || w.nj != nj || w.nrad != par.nrad) allocate_grain_work(w, nk, nj, par.nrad);
    const GrainClasses gc{call.radien, call.por};
    w.t_span = t_end;
    prepare_call(units, par, call, sp, ow, prof, istart, w);
    istart = 1;
    w.t_end = 0.0;
    w.t = 0.0;
    w.n_event = 0;

    // Nothing to exchange with, or nothing to simulate: the cell water keeps its
    // concentration.  (A time tolerance or first step not above 0, refused before the
    // run, would never close the boundary period.)
    const bool run = find_last_active(w) && w.t_span > 0.0 && par.tol_t > 0.0 && par.dtmin > 0.0;
    if (run) {
        const bool linear = linear_decay(ow);
        double rb_flux = 0.0;
        for (;;) {
            ++w.n_step;
            neubelegung(w, prof);
            find_last_active(w);
            if (par.tol_t > std::abs(w.t - w.t_end)) {
                w.first_step = 1;
                ++w.n_event;
                w.t_end = w.t_span;
                eingabe_rb(w.rb_type, w.rb_value, rb_flux);
                if (w.n_event == 2) break;
                intro(w, gc, ow.c_diss0, par.wtime, par.dtmin, prof);
            }
            zeit(w, par.dtmax, par.dtmin, par.dtfac, par.tol_t);
            if (linear) konstant(units, w, gc, sp, ow, par, prof);
            const bool converged = iterate_step(units, par, gc, sp, ow, prof, w, linear);
            w.first_step = 0;
            if (!converged) units.write_text(kConsole, " Routine ZANTO: Max. Iterationszahl itmax ueberschritten.");
            bilanz(w, gc, par.wtime, ow.masse, prof);
        }
    }

    for (int i = 1; i <= nk; ++i)
        for (int j = 1; j <= nj; ++j)
            c_diff(i, j) = call.f(i, j) == 0.0 ? 0.0 : prof.mf(i, j) / (ow.masse * call.f(i, j));
    c_diss = run ? prof.con1(w.i_last, w.j_last, w.nrad) : ow.c_diss0;
    t_end = w.t_span;
}

}  // namespace torva
