#include "grain/start_value.hpp"

#include <cmath>

#include "chemistry/isotherm.hpp"

namespace torva {

double torva_zanto(Units& units, double x1, double xacc, int maxit, double c_gr, double rho_gr, double eps_gr,
                   const GrainSorption& sp, int j) {
    const int type = sp.isorp_ct(j);
    const View<const double, 1> par = sp.psorp_ct.slice(j);
    int flag = 0;
    auto s_of = [&](double x) { return iso_val(units, type, par, x, x, sp.mxp, flag); };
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
    for (int m = 1; m <= maxit; ++m) {
        dx = 0.5 * dx;
        const double x = b + dx;
        const double fm = f(x);
        if (fm <= 0.0) b = x;
        if (xacc > std::abs(dx) || fm == 0.0) break;
    }
    return b;
}

}  // namespace torva
