// Time-step check: no step may be longer than the shortest cell passage time of an
// inert tracer (by more than an absolute tolerance), so that within one step a tracer
// passes through at most one cell.
#pragma once

#include "runtime/array.hpp"
#include "runtime/units.hpp"

namespace torva {

// step(1..nit): step lengths [T]; tmin: shortest cell passage time [T]; tol: absolute
// tolerance [T]; lang 1 English, 2 German console block.  A tmin of 1e30 or more (or
// not a number) means no flow: the summary says the step length has no limit.
// ierr 0 when every step passes (summary in the protocol), 1 at the first step too
// long (protocol and console blocks).
void timecheck(Units& units, int nit, View<const double, 1> step, double tmin, double tol, int iout, int lang,
               int& ierr);

}  // namespace torva
