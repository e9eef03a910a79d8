// Start concentration of a grain class on the first call of a layer.
#pragma once

#include "grain/work.hpp"
#include "runtime/units.hpp"

namespace torva {

// 1.0E30 in single precision: the start point of the search.
inline constexpr double start_search_top = 1.0000000150474662e30;

// The pore-water concentration at which the class's total c_gr (per mass of grain
// solid) is in sorption equilibrium, rho_gr c_gr = rho_gr S(x) + eps_gr x, S the
// library isotherm of lithocomponent j (isorp_ct, psorp_ct of `sp`, partner x):
// a bisection that walks down from x1 in halving steps on f(x) = G(x) - x,
// G(x) = c_gr rho_gr/((S(x)/x) rho_gr + eps_gr), keeping the smallest probed point with
// f <= 0, until the step is below xacc or f is exactly 0, at most maxit halvings.
// When the equilibrium is not bracketed (the balance at 0, rho_gr (c_gr - S(0)), and
// f(x1) do not have opposite signs) it writes the four warning lines to the console
// and searches all the same.
double torva_zanto(Units& units, double x1, double xacc, int maxit, double c_gr, double rho_gr, double eps_gr,
                   const GrainSorption& sp, int j);

}  // namespace torva
