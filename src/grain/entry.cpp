// The grain model's entry: set-up, the inner time loop over one boundary period, the
// results.
#include <algorithm>
#include <cmath>
#include <limits>

#include "grain/entry.hpp"
#include "chemistry/isotherm.hpp"
#include "grain/closures.hpp"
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
        node_volumes(w);
        w.grid_built = true;
        w.grid_agrid = par.agrid;
        w.grid_wtime = par.wtime;
        w.lu_filled = 0;  // factors of the old grid
        w.lu_next = 0;
        w.lu_hit = 0;
    }
    if (istart == 0)
        start(units, w, call, sp, ow, par.wtime, par.xacc, prof);
    else
        start1(units, w, call, sp, ow, par.wtime, prof);
}

// Whether the content of every active class moved since the previous iteration by no
// more than 1e-10 of itself, or than the pore water of the grain at tol_conv; stores
// the contents for the next test.  A node test on concentrations alone passes while a
// steep isotherm near c = 0 still moves sorbed mass well beyond that.
bool contents_settled(const GrainWork& w, const GrainClasses& gc, double tol_conv, const GrainProfile& prof,
                      View<double, 2> m_iter) {
    static constexpr double rel = static_cast<double>(1.0e-10F);
    bool settled = true;
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j) {
            if (w.fw(i, j) == 0.0) continue;
            const double m = class_content(w, gc.por(j), prof, i, j);
            const double floor = tol_conv * gc.por(j) * (4.0 * grain_pi / 3.0);
            if (!(std::abs(m - m_iter(i, j)) <= std::max(rel * std::abs(m), floor))) settled = false;
            m_iter(i, j) = m;
        }
    return settled;
}

// Whether the first sweep of a linear step solved it: a sweep of linear grains solves
// the same equations whatever the iterate, a node it clamped to 0 included (the next
// sweep clamps it again), but for the cell water's ratio, which drops to 0 where the
// surface value, the water, reaches 0.
bool solved_in_one(const GrainWork& w, const GrainProfile& prof, double c_before) {
    return w.rw_const == 0.0 || (c_before > 0.0 && prof.con1(w.i_last, w.j_last, w.nrad) > 0.0);
}

// One inner step's iterations; true when every node converged and the contents of the
// classes settled.  m_iter then holds the contents of the profile the step leaves.
// fresh: the profile changed since it was last booked (the first step of a boundary
// period, a retry), so its contents are formed anew; else m_iter holds them from the
// booking of the step before.
bool iterate_step(Units& units, const RunParams& par, const GrainClasses& gc, const GrainSorption& sp,
                  const OuterWater& ow, GrainProfile& prof, GrainWork& w, bool linear, bool fresh) {
    const int all = w.nj * w.nk * w.nrad;
    if (fresh)
        for (int i = 1; i <= w.nk; ++i)
            for (int j = 1; j <= w.nj; ++j)
                if (w.fw(i, j) != 0.0) w.m_iter(i, j) = class_content(w, gc.por(j), prof, i, j);
    for (w.n_iter = 1; w.n_iter <= par.itmax; ++w.n_iter) {
        if (!linear) konstant(units, w, gc, sp, ow, par, prof);
        const double c_rep = prof.con1(w.i_last, w.j_last, w.nrad);
        iteration(units, w, gc, sp, ow, par, prof);
        // A linear step is solved by its first sweep: its rows are the step's own
        // equations, unless the outer-water ratio changed with the surface value
        // leaving or reaching 0.  The contents are those of the solved profile; a
        // second sweep would only repeat it to round-off.
        if (w.n_iter == 1 && w.linear_grains && solved_in_one(w, prof, c_rep)) {
            for (int i = 1; i <= w.nk; ++i)
                for (int j = 1; j <= w.nj; ++j) {
                    if (w.fw(i, j) == 0.0) continue;
                    w.m_iter(i, j) = class_content(w, gc.por(j), prof, i, j);
                    if (w.nk * w.nj == 1)  // one class: a contiguous column
                        std::copy_n(&prof.con1(i, j, 1), w.nrad, &prof.cm(i, j, 1));
                    else
                        for (int k = 1; k <= w.nrad; ++k) prof.cm(i, j, k) = prof.con1(i, j, k);
                }
            w.n_conv = all;
            return true;
        }
        konvergenz(w, par.tol_conv, prof);
        const bool settled = contents_settled(w, gc, par.tol_conv, prof, w.m_iter);
        if (w.n_conv == all && settled) return true;
    }
    return false;
}

// The grains booked at the contents m_iter of their profiles, as bilanz books them
// (which would form the same contents anew); returns what they gained.
double book_contents(GrainWork& w, const GrainClasses& gc, double masse, GrainProfile& prof) {
    double gain = 0.0;
    *prof.msorb = 0.0;
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j) {
            if (w.fw(i, j) == 0.0) continue;
            const double rad = gc.radien(i);
            const double m = masse * w.fw(i, j) * (rad * rad * rad) * w.m_iter(i, j);
            gain += m - prof.mf(i, j);
            prof.mf(i, j) = m;
            *prof.msorb += m;
        }
    return gain;
}

// Back to the start of the inner step for a retry: con1, s1, ds and f1 as the step
// began, which are its old level (con2, s2 and the closures there, f2), but in the
// first step of the period, whose surface node and flux intro set.  The previous
// iterate cm starts from the restored con1.
void restart_step(Units& units, const GrainSorption& sp, const OuterWater& ow, const GrainClasses& gc,
                  GrainWork& w, GrainProfile& prof) {
    const int n = w.nrad;
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j) {
            if (w.fw(i, j) == 0.0) continue;
            for (int k = 1; k <= n; ++k) prof.con1(i, j, k) = w.con2(i, j, k);
            if (w.first_step == 1 && w.rb_type == 1) {
                prof.con1(i, j, n) = ow.c_diss0 < 0.0 ? 0.0 : ow.c_diss0;
                w.f1(i, j) = -w.de(j) * (prof.con1(i, j, n) - prof.con1(i, j, n - 1)) /
                             ((w.r(n) - w.r(n - 1)) * gc.radien(i));
            } else {
                w.f1(i, j) = w.f2(i, j);
            }
            for (int k = 1; k <= n; ++k) prof.cm(i, j, k) = prof.con1(i, j, k);
            closure(units, sp, w, prof.con1, prof.s1, i, j);
        }
}

// The cell water over one inner step.  The water's content at the new level is
// fac_w1(c) c against fac_w(c_old) c_old at the old level (both per unit volume, the
// degradation over the step included); it gives what the grains gained, `gain`:
//   vfl (fac_w1(c) c - fac_w(c_old) c_old) + gain = 0.
// c is the root of that balance, which the converged iteration's surface value
// satisfies to its tolerance and which also holds when it did not converge.  degraded:
// the mass degraded, the content coefficients less the content itself; shortfall: the
// mass the water could not give (the grains took more than it held; then c = 0).
struct WaterStep {
    double c = 0.0;
    double degraded = 0.0;
    double shortfall = 0.0;
};

// Whether the contaminant degrades in the cell water.
bool degrades(const OuterWater& ow) { return (ow.bio_type == 1 || ow.bio_type == 2) && ow.half_time != 0.0; }

// Whether every active class sorbs linearly: Freundlich closures of exponent 1.
bool linear_closures(const GrainWork& w, const GrainSorption& sp) {
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j)
            if (w.fw(i, j) != 0.0 && !(sp.typ(j) == 1 && sp.nf(j) == 1.0)) return false;
    return true;
}

// Root in [0, top) of a balance residual g that is negative at 0 (g0) and grows with
// c: regula falsi (Illinois) from guess, which is the root when the step converged.
template <class Residual>
double water_root(Residual&& g, double g0, double guess, double top) {
    double lo = 0.0, glo = g0;
    double hi = std::min(-g0, top), ghi = g(hi);
    for (int grow = 0; ghi < 0.0 && grow < 200 && hi < top; ++grow) hi = std::min(2.0 * hi, top), ghi = g(hi);
    double c = guess > 0.0 && guess < hi ? guess : 0.5 * hi;
    int side = 0;
    for (int it = 0; it < 200; ++it) {
        const double gc = g(c);
        if (gc == 0.0) {
            lo = hi = c;
            break;
        }
        if (gc < 0.0) {
            lo = c, glo = gc;
            if (side == -1) ghi *= 0.5;
            side = -1;
        } else {
            hi = c, ghi = gc;
            if (side == 1) glo *= 0.5;
            side = 1;
        }
        if (!(hi - lo > 4.0 * std::numeric_limits<double>::epsilon() * hi)) break;
        c = hi - ghi * (hi - lo) / (ghi - glo);
        if (!(c > lo && c < hi)) c = 0.5 * (lo + hi);
    }
    return std::abs(g(lo)) <= std::abs(g(hi)) ? lo : hi;
}

// The dissolved share of the water over a step in which the grains take `need` (per
// volume of water) evenly: e c_old - need (1 - e)/(k dt) at its end, as the content
// coefficients integrate it.  Where that is below 0 the decay would have run on water
// that was not there and made mass; the closed form of the same law with the dissolved
// share held at 0 once it is gone degrades c_old - u ln(1 + c_old/u), u = need/(k dt):
// never below 0, never above c_old.  Returns -1 where the coefficients' form holds.
double emptied_water_degraded(double c_old, double need, double k, double dt) {
    if (!(need > 0.0 && k > 0.0 && c_old >= 0.0)) return -1.0;
    const double kdt = k * dt;
    const double one_less_e = -std::expm1(-kdt);
    const double u = need / kdt;
    if (!((1.0 - one_less_e) * c_old < u * one_less_e)) return -1.0;
    if (c_old == 0.0) return 0.0;
    return std::max(0.0, c_old - u * std::log1p(c_old / u));
}

// Whether one class is active and its slope ds is one number at every node, whatever
// its concentration: a Freundlich closure of exponent 1 whose slope below cref,
// g (nah1 + nah2 c), is its slope g K above (nah1 K, nah2 0).  Its matrix then
// depends on the step and the cell water's coefficient alone.  (Several classes are
// solved together, without kept factors.)  Reads the fw, nah1, nah2 of the call's
// set-up.
bool fixed_matrix(const GrainWork& w, const GrainSorption& sp) {
    int active = 0;
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j) {
            if (w.fw(i, j) == 0.0) continue;
            ++active;
            if (!(sp.typ(j) == 1 && sp.nf(j) == 1.0 && w.nah1(j) == sp.kf_iso(j) && w.nah2(j) == 0.0)) return false;
        }
    return active == 1;
}

WaterStep water_step(Units& units, const GrainSorption& sp, const OuterWater& ow, const GrainWork& w, double c_old,
                     double guess, double gain) {
    const double rw_old = water_ratio(units, sp, ow, w, c_old);
    // What the water holds beyond the content of c_old takes part in the balance as it
    // is (it does not degrade within the step).
    const double need = gain / ow.vfl - w.surplus;
    // Balance residual at c, and the degradation rate there.
    auto residual = [&](double c, double& k) {
        k = k_deg(ow, c_bar_of(ow, c, c_old));
        return fac_w1(ow, water_ratio(units, sp, ow, w, c), k, w.dt) * c - fac_w(ow, rw_old, k, w.dt) * c_old + need;
    };
    double k = 0.0;
    WaterStep ws;
    // No degradation and an outer-water ratio that does not change with c: the balance
    // is linear, (1 + rw) c = (1 + rw_old) c_old - gain/vfl.
    if (!degrades(ow) && w.rw_const >= 0.0) {
        ws.c = ((1.0 + rw_old) * c_old - need) / (1.0 + w.rw_const);
        if (ws.c < 0.0) {
            ws.shortfall = ow.vfl * (need - (1.0 + rw_old) * c_old);
            ws.c = 0.0;
        }
        return ws;
    }
    // Below a pole of the phases outside (a BET saturation concentration), toward
    // which the content grows without bound: beyond it the content turns negative and
    // the balance has roots that are none.
    const double top = below_pole(HUGE_VAL, water_pole(sp, ow, w));
    const double g0 = residual(0.0, k);
    if (!(g0 < 0.0)) {
        ws.c = 0.0;
        ws.shortfall = ow.vfl * g0;
    } else {
        // fac_w1 >= 1 and the old side does not grow with c: the residual is
        // positive at c = -g0 at the latest, or toward the pole.
        ws.c = water_root([&](double c) { return residual(c, k); }, g0, guess, top);
    }
    if (ow.bio_type == 1 || ow.bio_type == 2) {
        residual(ws.c, k);
        const double old_content = (1.0 + rw_old) * c_old;
        double emptied = -1.0;
        if (emptied < 0.0) {
            const double rw_new = water_ratio(units, sp, ow, w, ws.c);
            // A step the decay leaves as it is degrades nothing, as one without a law.
            // A water the step runs dry, c = 0, degrades what it held even where the
            // rate there reads 0 (an order below 1 from a water that was empty): the
            // grains gave it that much within the step, and it ends with nothing.
            const bool decays = !(ws.shortfall > 0.0) && (std::exp(-k * w.dt) != 1.0 || (ws.c == 0.0 && degrades(ow)));
            if (!decays) {
                ws.degraded = ow.vfl * ((fac_w1(ow, rw_new, k, w.dt) - (1.0 + rw_new)) * ws.c -
                                        (fac_w(ow, rw_old, k, w.dt) - (1.0 + rw_old)) * c_old);
                return ws;
            }
            // What left the water and did not go into the grains: the content
            // coefficients' difference less the root's residual, formed without them
            // (of a fast law they are k dt times the content, and their difference
            // would lose that many digits of the balance).
            const double degraded = old_content - (1.0 + rw_new) * ws.c - need;
            if (degraded >= 0.0) {
                ws.degraded = ow.vfl * degraded;
                return ws;
            }
            // Below 0 the coefficients degraded a dissolved share that the grains had
            // already taken (it turned negative within the step): the closed form with
            // that share held at 0 once it is gone instead, or, where rounding alone
            // took it below 0, nothing.
            emptied = std::max(0.0, emptied_water_degraded(c_old, need, k, w.dt));
        }
        // The water holds what is left after the grains and the closed-form decay, at
        // the concentration whose content that is; it degraded exactly the rest.
        const double left_content = old_content - need - emptied;
        auto content = [&](double c) { return (1.0 + water_ratio(units, sp, ow, w, c)) * c - left_content; };
        ws.c = 0.0;
        if (left_content < 0.0)
            ws.shortfall = -ow.vfl * left_content;
        else if (left_content > 0.0)
            ws.c = water_root(content, -left_content, 0.0, top);
        if (!(ws.shortfall > 0.0))
            ws.degraded =
                std::max(0.0, ow.vfl * (old_content - (1.0 + water_ratio(units, sp, ow, w, ws.c)) * ws.c - need));
    }
    return ws;
}

// An unconverged step whose grains took more than the cell water held: the grains'
// change over the step is scaled back, every node to con2 + theta (con1 - con2), by
// the largest theta (bisection) at which the water can give it; theta 0 is the old
// profile, which the water always can.  The step then books that profile, its mass
// fully accounted, instead of mass the water never had.  held: msorb before the step.
WaterStep take_back(Units& units, const GrainSorption& sp, const OuterWater& ow, GrainWork& w,
                    const GrainClasses& gc, double wtime, GrainProfile& prof, double held) {
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j)
            if (w.fw(i, j) != 0.0)
                for (int k = 1; k <= w.nrad; ++k) w.con_try(i, j, k) = prof.con1(i, j, k);
    auto profile_at = [&](double theta) {
        for (int i = 1; i <= w.nk; ++i)
            for (int j = 1; j <= w.nj; ++j) {
                if (w.fw(i, j) == 0.0) continue;
                for (int k = 1; k <= w.nrad; ++k)
                    prof.con1(i, j, k) = w.con2(i, j, k) + theta * (w.con_try(i, j, k) - w.con2(i, j, k));
                closure(units, sp, w, prof.con1, prof.s1, i, j);
            }
    };
    auto step_at = [&](double theta) {
        profile_at(theta);
        double total = 0.0;
        for (int i = 1; i <= w.nk; ++i)
            for (int j = 1; j <= w.nj; ++j) {
                if (w.fw(i, j) == 0.0) continue;
                const double rad = gc.radien(i);
                total += ow.masse * w.fw(i, j) * (rad * rad * rad) * class_content(w, gc.por(j), prof, i, j);
            }
        return water_step(units, sp, ow, w, w.c_water, 0.0, total - held);
    };
    double lo = 0.0, hi = 1.0;
    for (int it = 0; it < 60; ++it) {
        const double mid = 0.5 * (lo + hi);
        (step_at(mid).shortfall > 0.0 ? hi : lo) = mid;
    }
    profile_at(lo);
    bilanz(w, gc, ow.masse, prof);
    // Nothing of the rejected iterate stays: the next step starts its old level from
    // the surface flux of the kept profile, and its convergence test compares with
    // the kept profile (bilanz stored its contents).
    for (int i = 1; i <= w.nk; ++i)
        for (int j = 1; j <= w.nj; ++j) {
            if (w.fw(i, j) == 0.0) continue;
            for (int k = 1; k <= w.nrad; ++k) prof.cm(i, j, k) = prof.con1(i, j, k);
            if (w.rb_type == 1) fluss(w, gc, wtime, prof, i, j);
        }
    return water_step(units, sp, ow, w, w.c_water, 0.0, *prof.msorb - held);
}

// The active classes the call found held for its inner steps (fw does not change
// within a call), released when the call ends, also by a stop.
struct ActiveKnown {
    GrainWork& w;
    explicit ActiveKnown(GrainWork& work) : w(work) { w.active_known = true; }
    ~ActiveKnown() { w.active_known = false; }
    ActiveKnown(const ActiveKnown&) = delete;
    ActiveKnown& operator=(const ActiveKnown&) = delete;
};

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
    w.msorb_start = *prof.msorb;
    istart = 1;
    w.t_end = 0.0;
    w.t = 0.0;
    w.n_event = 0;
    w.degraded = 0.0;

    // Nothing to exchange with, or nothing to simulate: the cell water keeps its
    // concentration.  (A time tolerance or first step not above 0, refused before the
    // run, would never close the boundary period.)
    const bool run = find_last_active(w) && w.t_span > 0.0 && par.tol_t > 0.0 && par.dtmin > 0.0;
    const ActiveKnown known(w);
    w.c_water = ow.c_diss0;
    w.rw_const = constant_outer_ratio(sp, ow);
    gather_outer_terms(sp, ow, w.outer);
    w.surplus = 0.0;
    if (ow.held0 >= 0.0) w.surplus = ow.held0 - (1.0 + water_ratio(units, sp, ow, w, ow.c_diss0)) * ow.c_diss0;
    w.linear_grains = w.rw_const >= 0.0 && !degrades(ow) && linear_closures(w, sp);
    w.fixed_matrix = fixed_matrix(w, sp);
    const long unconverged_before = w.unconverged;
    if (run) {
        const bool linear = linear_decay(ow);
        double rb_flux = 0.0;
        // Shorter steps are tried while they may help: once a step ran out of
        // iterations at dtmin, the rest of the call takes its steps as they come.
        bool retry = true;
        for (;;) {
            ++w.n_step;
            neubelegung(w, prof);
            if (par.tol_t > std::abs(w.t - w.t_end)) {
                w.first_step = 1;
                ++w.n_event;
                w.t_end = w.t_span;
                eingabe_rb(w.rb_type, w.rb_value, rb_flux);
                if (w.n_event == 2) break;
                intro(w, gc, ow.c_diss0, par.wtime, par.dtmin, prof);
                // Linear grains: the surface node's sorbed value joins its new
                // concentration, so that the period's first sweep, too, linearises
                // about a pair that belongs together and solves its step.  (A curved
                // closure keeps the pair as it was: its iterations start from there.)
                if (w.linear_grains)
                    for (int i = 1; i <= w.nk; ++i)
                        for (int j = 1; j <= w.nj; ++j)
                            if (w.fw(i, j) != 0.0) closure(units, sp, w, prof.con1, prof.s1, i, j);
            }
            const double t_old = w.t;
            zeit(w, par.dtmax, par.dtmin, par.dtfac, par.tol_t);
            if (linear) konstant(units, w, gc, sp, ow, par, prof);
            bool converged = iterate_step(units, par, gc, sp, ow, prof, w, linear, w.first_step == 1);
            // An inner step whose iterations run out is taken again from its start,
            // a third as long (not below dtmin); the next step grows from there.
            while (!converged && retry) {
                const double cut = std::max(w.dt / 3.0, par.dtmin);
                if (!(cut < w.dt) || w.t_end - (t_old + cut) <= par.tol_t) break;
                restart_step(units, sp, ow, gc, w, prof);
                w.dt = cut;
                w.t = t_old + cut;
                w.cut_mark = 0;
                if (linear) konstant(units, w, gc, sp, ow, par, prof);
                converged = iterate_step(units, par, gc, sp, ow, prof, w, linear, true);
            }
            w.first_step = 0;
            if (!converged) {
                // Counted, not written: the layer's end reports them once.
                retry = false;
                if (w.unconverged == unconverged_before) ++w.unconverged_calls;
                ++w.unconverged;
            }
            // The grains are booked at the content of their profiles, and the cell
            // water gives exactly that: the balance holds whether or not the step
            // converged; convergence decides the accuracy only.
            const double held = *prof.msorb;
            const double c_guess = prof.con1(w.i_last, w.j_last, w.nrad);
            const double gain = book_contents(w, gc, ow.masse, prof);
            WaterStep ws = water_step(units, sp, ow, w, w.c_water, c_guess, gain);
            // What the water lacked is reported as the step asked it, before the step
            // is scaled back to what the water held, but never beyond what it held
            // (gain - shortfall): an iterate far from converged may ask for any amount.
            w.worst_imbalance = std::max(w.worst_imbalance, std::min(ws.shortfall, gain - ws.shortfall));
            if (ws.shortfall > 0.0) ws = take_back(units, sp, ow, w, gc, par.wtime, prof, held);
            w.degraded += ws.degraded;
            w.c_water = ws.c;
            w.surplus = 0.0;
        }
    }

    for (int i = 1; i <= nk; ++i)
        for (int j = 1; j <= nj; ++j)
            c_diff(i, j) = call.f(i, j) == 0.0 ? 0.0 : prof.mf(i, j) / (ow.masse * call.f(i, j));
    c_diss = w.c_water;
    t_end = w.t_span;
    w.outer.ready = false;
}

}  // namespace torva
