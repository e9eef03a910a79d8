// Parameters of a run checked after the second input pass, before the first layer:
// values with which the computation would mean nothing (a division by zero, a density
// without area, a number beyond what the records hold).
#pragma once

#include "runtime/units.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// The accepted ranges; docs/ranges.md lists them.
namespace run_limits {
// Time tolerance tol: relative to the step in the tracking, in seconds in the step check.
inline constexpr double tol_min = 1.0e-14;
// Relative accuracy of the root finders.
inline constexpr double xacc_min = 4.0 * 2.220446049250313e-16;
// Largest magnitude of an initial contaminant content (kg/kg).  The mode-4 example
// writes Infinity into its single-precision breakthrough records from 1e28 on.
inline constexpr double content_max = 1.0e20;
// Sorbed over dissolved mass of a cell (partition ratio) that double precision still
// resolves to 1e-8 of the mass: the dissolved share 1/(1+ratio) carries the rounding
// of the total, eps*(1+ratio), which must stay below 1e-8.
inline constexpr double partition_max = 1.0e-8 / 2.220446049250313e-16;
}  // namespace run_limits

// Refuses the first value outside its range with a block on the console (in the run's
// language) and its English copy in the protocol, and sets ierr 1; ierr 0 otherwise.
// Checked: porosity, effective porosity and saturation of every cell, conductivity,
// flow area; inflow and initial concentrations; with a reactive step the grain radii,
// the lithocomponents' solid density and intra-particle porosity, the contaminant
// isotherms (finite, non-negative coefficients, positive exponents, a partition ratio
// double precision resolves, a BET saturation concentration above the dissolved part
// of every inflow); the
// travel-time densities of the travel-time modes and
// pdf_sum_min of the layered mode; tol, eps_nochange, xacc; xacc_bio with degradation
// law 2; diff_cal and the aqueous diffusion coefficients with diffusion on; and the
// grain model's itmax, dtmin, dtmax, dtfac and tol_conv when it is used.
void check_run_params(Units& units, const RunSetup& rs, const RunState& st, int lang, int& ierr);

}  // namespace torva
