// The cell water outside the grains as the grain model sees it: its retardation by
// the phases in instantaneous equilibrium and the degradation of the dissolved
// contaminant over an inner step.
#pragma once

#include "grain/work.hpp"
#include "runtime/units.hpp"

namespace torva {

// ln 2 as the grain model's single-precision constant.
inline constexpr double grain_ln2 = 0.6931471824645996;

// Outer-water ratio rw(c): contaminant held on the equilibrium sites of the
// lithocomponents, in micelles and on sorbed surfactant per unit of dissolved
// concentration c, so that 1 + rw retards the cell water.  0 when c is not positive.
double outer_ratio(Units& units, const GrainSorption& sp, const OuterWater& ow, double c);

// The slope d(rw c)/dc at c of what those phases hold per unit of water volume; 0 when
// c is not positive.
double outer_slope(Units& units, const GrainSorption& sp, const OuterWater& ow, double c);

// The smallest concentration toward which one of those phases grows without bound (a BET
// saturation concentration); infinity when none has such a pole.
double outer_pole(const GrainSorption& sp, const OuterWater& ow);

// The outer-water ratio where it is the same at every c > 0: the cell water alone or
// with equilibrium sites of linear isotherms, no micelles, no sorbed surfactant;
// -1 otherwise.
double constant_outer_ratio(const GrainSorption& sp, const OuterWater& ow);

// outer_ratio's terms and outer_pole of the call's phases outside the grains, ready.
void gather_outer_terms(const GrainSorption& sp, const OuterWater& ow, OuterTerms& t);

// outer_ratio from the gathered terms: the same terms in the same order, the same bits.
double outer_ratio(Units& units, const OuterTerms& t, int mxp, double c);

// outer_ratio at c, from w.rw_const where the entry found it constant, else from the
// terms the entry gathered.
inline double water_ratio(Units& units, const GrainSorption& sp, const OuterWater& ow, const GrainWork& w, double c) {
    if (w.rw_const >= 0.0) return c > 0.0 ? w.rw_const : 0.0;
    return w.outer.ready ? outer_ratio(units, w.outer, sp.mxp, c) : outer_ratio(units, sp, ow, c);
}

// outer_pole, as the entry gathered it for its call.
inline double water_pole(const GrainSorption& sp, const OuterWater& ow, const GrainWork& w) {
    return w.outer.ready ? w.outer.pole : outer_pole(sp, ow);
}

// Degradation rate of the dissolved contaminant for the time-centred relative
// concentration c_bar, by bio_type (0 or any other law: no rate).  Law 2 with an
// exponent other than 0 takes at c_bar = 0 the limit of its expression,
// (0.5 bio_exp + ln 2)/half_time.  Law 1 of an order below 1 takes below c_bar 1e-150
// the rate there, so that the rate stays finite.  half_time 0 gives 0.
double k_deg(const OuterWater& ow, double c_bar);

// Coefficient of the old content of the outer water, k dt (e + rw)/(1 - e) with
// e = exp(-k dt); 1 + rw without degradation or where the rate vanishes.
double fac_w(const OuterWater& ow, double rw, double k, double dt);
// The matching new-level coefficient, k (rw + 1) dt/(1 - e); 1 + rw likewise.
double fac_w1(const OuterWater& ow, double rw, double k, double dt);

// c_bar = (0.5 c_now + 0.5 c_old)/half_conc.
inline double c_bar_of(const OuterWater& ow, double c_now, double c_old) {
    return (0.5 * c_now + 0.5 * c_old) / ow.half_conc;
}

}  // namespace torva
