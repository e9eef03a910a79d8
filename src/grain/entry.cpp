// The grain model's entry: set-up, the inner time loop over one boundary period, the
// results.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "grain/entry.hpp"
#include "grain/grid.hpp"
#include "grain/kernel.hpp"
#include "grain/outer.hpp"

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

// The cell water's side of one inner step, from the state the step leaves: the mass
// degraded in it, as the scheme's coefficients integrate the rate over the step (its
// new-level and old-level content coefficients less the content itself), and the
// imbalance of the water and the grains: the water's change, plus the grains' uptake
// `uptake`, plus the degraded mass; the imbalance is 0 (to the iteration's tolerance)
// when the step converged.
struct WaterStep {
    double degraded = 0.0;
    double imbalance = 0.0;
};

WaterStep water_step(Units& units, const GrainSorption& sp, const OuterWater& ow, const GrainWork& w,
                     const GrainProfile& prof, double uptake) {
    const int n = w.nrad;
    const double c_old = w.n_step == 1 ? ow.c_diss0 : w.con2(w.i_last, w.j_last, n);
    const double c_new = prof.con1(w.i_last, w.j_last, n);
    const double rw_old = outer_ratio(units, sp, ow, c_old);
    const double rw_new = outer_ratio(units, sp, ow, c_new);
    const double k = k_deg(ow, c_bar_of(ow, c_new, c_old));
    const double held_new = (1.0 + rw_new) * c_new;
    const double held_old = (1.0 + rw_old) * c_old;
    WaterStep ws;
    ws.degraded = ow.vfl * ((fac_w1(ow, rw_new, k, w.dt) * c_new - held_new) -
                            (fac_w(ow, rw_old, k, w.dt) * c_old - held_old));
    ws.imbalance = ow.vfl * (held_new - held_old) + uptake + ws.degraded;
    return ws;
}

bool decays(const OuterWater& ow) { return ow.bio_type == 1 || ow.bio_type == 2; }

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
    w.degraded = 0.0;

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
            if (!converged) {
                static constexpr std::string_view limit = " Routine ZANTO: Max. Iterationszahl itmax ueberschritten.";
                units.write_text(kConsole, limit);
                if (w.iout != 0) units.write_text(w.iout, limit);
            }
            const double in_grains = *prof.msorb;
            bilanz(w, gc, par.wtime, ow.masse, prof);
            if (decays(ow) || !converged) {
                const WaterStep ws = water_step(units, sp, ow, w, prof, *prof.msorb - in_grains);
                w.degraded += ws.degraded;
                if (!converged) {
                    ++w.unconverged;
                    w.worst_imbalance = std::max(w.worst_imbalance, std::abs(ws.imbalance));
                }
            }
        }
    }

    for (int i = 1; i <= nk; ++i)
        for (int j = 1; j <= nj; ++j)
            c_diff(i, j) = call.f(i, j) == 0.0 ? 0.0 : prof.mf(i, j) / (ow.masse * call.f(i, j));
    c_diss = run ? prof.con1(w.i_last, w.j_last, w.nrad) : ow.c_diss0;
    t_end = w.t_span;
}

}  // namespace torva
