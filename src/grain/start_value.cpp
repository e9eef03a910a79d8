#include "grain/start_value.hpp"

#include <cmath>

#include "chemistry/bisect.hpp"
#include "grain/closures.hpp"

namespace torva {

double torva_zanto(Units& units, double x1, double xacc, double c_gr, double rho_gr, double eps_gr,
                   const GrainSorption& sp, View<const double, 1> nah1, View<const double, 1> nah2, int j) {
    auto s_of = [&](double x) { return closure_value(units, sp, nah1, nah2, j, x); };
    auto f = [&](double x) { return (c_gr * rho_gr) / ((s_of(x) / x) * rho_gr + eps_gr) - x; };

    // f itself has no value at 0 (S(0)/0); the balance it follows in sign stands in.
    const double fl = rho_gr * c_gr - rho_gr * s_of(0.0);
    const double fh = f(x1);
    if (fl * fh >= 0.0) bisect_bracket_warning(units, fl, fh);
    // The tolerance is absolute above 1 and relative below.
    return bisect_toward_zero(x1, start_search_halvings, f, [&](double dx, double b) {
        const double scale = b < 1.0 ? b : 1.0;
        return xacc * scale > std::abs(dx);
    });
}

}  // namespace torva
