#include "grain/start_value.hpp"

#include <cmath>

#include "grain/closures.hpp"

namespace torva {

double torva_zanto(Units& units, double x1, double xacc, double c_gr, double rho_gr, double eps_gr,
                   const GrainSorption& sp, View<const double, 1> nah1, View<const double, 1> nah2, int j) {
    auto s_of = [&](double x) { return closure_value(units, sp, nah1, nah2, j, x); };
    auto f = [&](double x) { return (c_gr * rho_gr) / ((s_of(x) / x) * rho_gr + eps_gr) - x; };

    // f itself has no value at 0 (S(0)/0); the balance it follows in sign stands in.
    const double fl = rho_gr * c_gr - rho_gr * s_of(0.0);
    const double fh = f(x1);
    if (fl * fh >= 0.0) {
        static const Format lower("(' lower bracket := ',e12.5)");
        static const Format upper("(' upper bracket := ',e12.5)");
        units.write_lines(kConsole, {"", " function rtbis", " Product fl*fh is greater or equal zero."});
        units.write(kConsole, lower, {fl});
        units.write(kConsole, upper, {fh});
    }
    double b = x1;
    double dx = 0.0 - x1;
    for (int m = 1; m <= start_search_halvings; ++m) {
        dx = 0.5 * dx;
        const double x = b + dx;
        if (x == b) break;  // the step is below the spacing of b
        const double fm = f(x);
        if (fm <= 0.0) b = x;
        const double scale = b < 1.0 ? b : 1.0;
        if (xacc * scale > std::abs(dx) || fm == 0.0) break;
    }
    return b;
}

}  // namespace torva
