// Start concentration of a grain class on the first call of a layer.
#pragma once

#include "grain/work.hpp"
#include "runtime/units.hpp"

namespace torva {

// 1.0E30 in single precision: the start point of the search.
inline constexpr double start_search_top = 1.0000000150474662e30;

// Most halvings of the search: from 1.0E30 down to the smallest normal numbers and
// below; the search ends long before at any sensible tolerance.
inline constexpr int start_search_halvings = 1200;

// The pore-water concentration at which the class's total c_gr (per mass of grain
// solid) is in sorption equilibrium as the grain closures define it,
// rho_gr c_gr = rho_gr S(x) + eps_gr x, S the closure value of lithocomponent j
// (closure_value: the kinetic share 1 - f_eq of the closure's isotherm): a bisection
// that walks down from x1 in halving steps on f(x) = G(x) - x,
// G(x) = c_gr rho_gr/((S(x)/x) rho_gr + eps_gr), keeping the smallest probed point with
// f <= 0.  It ends when the step is below xacc min(1, b) (b the current point: absolute
// above 1, relative below), when f is exactly 0 or when the step no longer moves the
// point, at most start_search_halvings halvings: its own tolerance, not the root
// finders' iteration limit.  When the equilibrium is not bracketed (the balance at 0,
// rho_gr (c_gr - S(0)), and f(x1) do not have opposite signs) it writes the four
// warning lines to the console and searches all the same.
double torva_zanto(Units& units, double x1, double xacc, double c_gr, double rho_gr, double eps_gr,
                   const GrainSorption& sp, View<const double, 1> nah1, View<const double, 1> nah2, int j);

}  // namespace torva
