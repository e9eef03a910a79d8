#include "chemistry/degradation.hpp"

#include <cfloat>
#include <cmath>

#include "chemistry/bisect.hpp"

namespace torva {

namespace {
// ln 2 as the single-precision constant of the rate law, widened to double.
constexpr double kLn2 = 0.6931471824645996;

void first_order(double conc, double half_time, double dt, double& c_red_step) {
    c_red_step = conc - conc * std::pow(2.0, -dt / half_time);
}

// n-th order (n != 1).  For n < 1 the concentration reaches 0 in finite time; a step
// that lasts longer makes the base b non-positive: everything present is degraded,
// and no more.
void nth_order(double conc, double half_time, double bio_exp, double half_conc, double dt, double& c_red_step) {
    const double n = bio_exp;
    const double b = 1.0 - (1.0 - std::pow(2.0, n - 1.0)) * dt / (half_time * std::pow(conc / half_conc, 1.0 - n));
    if (!(b > 0.0)) {
        c_red_step = conc;
        return;
    }
    c_red_step = conc - conc * std::pow(b, 1.0 / (1.0 - n));
}
}  // namespace

void hinshel(double& fval, double conc, double bio_exp, double t_target, double half_time, double half_conc) {
    const double n = bio_exp;
    fval = (n - n * (conc / half_conc) - std::log(conc / half_conc)) / (n * 0.5 + kLn2) - t_target / half_time;
}

double rtbis(Units& units, double conc, double xacc_bio, int maxit_bio, double bio_exp, double t_target,
             double half_time, double half_conc) {
    double fh = 0.0;
    hinshel(fh, conc, bio_exp, t_target, half_time, half_conc);
    const double fl = 1.0;  // hinshel tends to +infinity at the lower end 0
    // hinshel(conc) is formed from t_target = tau(conc) + dt, so at dt = 0 it is zero up
    // to the rounding of its terms; such a value counts as the root at conc, not as a
    // failed bracket.
    const double noise = 64.0 * DBL_EPSILON * (std::fabs(t_target / half_time) + 1.0);
    if (fl * fh >= 0.0 && !(std::fabs(fh) <= noise)) bisect_bracket_warning(units, fl, fh);
    auto f = [&](double x) {
        double fx = 0.0;
        hinshel(fx, x, bio_exp, t_target, half_time, half_conc);
        return fx;
    };
    return bisect_toward_zero(conc, maxit_bio, f, [&](double dx, double) { return std::fabs(dx) < xacc_bio; });
}

void bio_red(Units& units, double conc, double half_time, int bio_type, double bio_exp, double half_conc,
             double dt, double& c_red_step, double xacc_bio, int maxit_bio) {
    const double n = bio_exp;
    if (bio_type == 1) {
        if (n == 1.0) {
            first_order(conc, half_time, dt, c_red_step);
        } else {
            nth_order(conc, half_time, n, half_conc, dt, c_red_step);
        }
    } else if (bio_type == 2) {
        if (n == 0.0) {
            first_order(conc, half_time, dt, c_red_step);
            return;
        }
        const double r = conc / half_conc;
        const double t_target = dt + (std::log(r) + n * r - n) / (n * 0.5 + kLn2) * (-half_time);
        const double x = rtbis(units, conc, xacc_bio, maxit_bio, n, t_target, half_time, half_conc);
        c_red_step = conc - x;
    }
}

}  // namespace torva
