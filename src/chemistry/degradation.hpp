// Biodegradation of a dissolved contaminant over one (sub) time step.
//
// Two rate laws whose speed is fixed by the half-life `half_time` at the reference
// concentration `half_conc`:
//   bio_type 1: n-th order decay dc/dt = -k c^n (n = bio_exp), solved in closed form;
//   bio_type 2: saturation law dc/dt = -V c / (half_conc/n + c), whose integrated form
//               is solved for the end concentration by bisection (rtbis on hinshel).
#pragma once

#include "runtime/units.hpp"

namespace torva {

// Concentration degraded over the step dt, starting from conc, into c_red_step
// (written for bio_type 1 and 2 only; other types leave it untouched).  The result
// lies in [0, conc] for conc >= 0 and is never NaN for positive parameters.
// `units` receives the console warning of the bisection.
void bio_red(Units& units, double conc, double half_time, int bio_type, double bio_exp, double half_conc,
             double dt, double& c_red_step, double xacc_bio, int maxit_bio);

// Concentration at the end of the step under the saturation law: bisection in
// [0, conc] for the root of hinshel, kept on the side reached no later than t_target.
double rtbis(Units& units, double conc, double xacc_bio, int maxit_bio, double bio_exp, double t_target,
             double half_time, double half_conc);

// fval = (tau(x) - t_target) / half_time, tau(x) the time the saturation law needs to
// fall from half_conc to x.  Falls as x grows.
void hinshel(double& fval, double conc, double bio_exp, double t_target, double half_time, double half_conc);

}  // namespace torva
