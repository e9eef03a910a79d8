// The analytic series in a closed cell whose grains start loaded and whose water starts
// clean: the grains release into a finite water, the dual-porosity problem with the
// closed form of a sphere in a well-stirred bath of limited volume.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/reaction_cell.hpp"

namespace torva {
namespace {

using test_support::ReactionCell;
using test_support::ReactionSizes;

constexpr double kPi = 3.141592653589793;

// Share of the final exchange reached at tau = D t / a^2 by spheres in a well-stirred
// bath of limited volume, Crank, The Mathematics of Diffusion, eq. 6.30:
//   1 - sum 6 alpha (1 + alpha) exp(-q_n^2 tau) / (9 + 9 alpha + q_n^2 alpha^2),
// q_n the positive roots of tan q = 3 q / (3 + alpha q^2), alpha the bath's capacity
// over the spheres'.  The same share holds for a release from loaded spheres into a
// clean bath (the problem is linear).  Roots by bisection in (n pi, (n + 1) pi).
double bath_share(double alpha, double tau) {
    double sum = 0.0;
    for (int n = 1; n <= 200; ++n) {
        // f(q) = (3 + alpha q^2) sin q - 3 q cos q changes sign once in (n pi, (n + 1) pi).
        auto f = [&](double q) { return (3.0 + alpha * q * q) * std::sin(q) - 3.0 * q * std::cos(q); };
        double lo = n * kPi + 1e-12, hi = (n + 1) * kPi - 1e-12;
        const bool rising = f(lo) < 0.0;
        for (int k = 0; k < 200; ++k) {
            const double mid = 0.5 * (lo + hi);
            if ((f(mid) < 0.0) == rising)
                lo = mid;
            else
                hi = mid;
        }
        const double q = 0.5 * (lo + hi);
        sum += 6.0 * alpha * (1.0 + alpha) * std::exp(-q * q * tau) / (9.0 + 9.0 * alpha + q * q * alpha * alpha);
    }
    return 1.0 - sum;
}

// The largest deviation of the cell water from the bath's closed form over the run, in
// units of the water's final concentration, for steps of dt and the given `allowed`.
// Grains of radius 0.05 with D = 1e-3 (a^2/D = 2.5), all sorption inside them (f_eq 0,
// kd 0.5): they hold rho K = 1.6 * (0.1/2.5 + 0.5) per unit of pore-water
// concentration against the water's 0.4, alpha = 0.4/0.864.
double worst_deviation(double dt, double allowed, double& mass_drift) {
    const double span = 5.0;  // two grain time scales
    ReactionSizes z;
    z.nit = static_cast<int>(std::lround(span / dt));
    z.mxitsub = 1000;
    ReactionCell c(z, dt);
    RunState& st = c.st;
    st.soil.diff_mode = 2;
    st.soil.diff_cal = 1;
    st.soil.f_eq(1, 1) = 0.0;
    st.iso.psorp_ct(1, 1, 1) = 0.5;
    c.rs.par.allowed = allowed;
    c.rs.par.maxiter = 50;
    const double theta = 0.4, rho = 1.6;
    const double K = 0.1 / 2.5 + 0.5;
    const double alpha = theta / (rho * K);
    const double c0 = 1.0;  // the grains' pore water at the start
    c.ls.ph.c_diff(1, 1, 1, 1) = K * c0;
    c.ls.hist.surf(0, 1, 1) = c0;
    const double mass = rho * K * c0;
    const double c_end = c0 / (1.0 + alpha);  // the water once the grains have settled
    double worst = 0.0;
    mass_drift = 0.0;
    for (int it = 1; it <= z.nit; ++it) {
        st.conc.c_tot(1, 1) = mass - c.grain_mass(1);
        EXPECT_EQ(c.react_step(it), 0) << c.protocol_text();
        const double exact = c_end * bath_share(alpha, 1e-3 * it * dt / (0.05 * 0.05));
        worst = std::fmax(worst, std::fabs(c.ls.ph.c_diss(1, 1) - exact) / c_end);
        mass_drift = std::fmax(mass_drift, std::fabs(c.contaminant_mass(1) - mass) / mass);
    }
    return worst;
}

// Reference: Crank's closed form above, not the series' own numbers.  The series sees
// the water of each (sub-)step as a constant surface, so the water lags the closed form
// by an amount of the order of the sub-step: with the steps and `allowed` refined
// together the deviation falls at first order, measured 0.0286, 0.0057, 0.0012 of the
// final water at dt = 0.05, 0.0125, 0.003125 s (allowed 2 dt).  Mass is kept to
// rounding in every step.
TEST(SeriesBath, LoadedGrainsReleaseIntoAFiniteWaterAsTheClosedForm) {
    std::vector<double> dev;
    for (double dt : {0.05, 0.0125, 0.003125}) {
        double drift = 0.0;
        dev.push_back(worst_deviation(dt, 2.0 * dt, drift));
        EXPECT_LT(drift, 1e-13) << "dt " << dt;
    }
    std::string figures;
    for (double d : dev) figures += " " + std::to_string(d);
    for (std::size_t n = 1; n < dev.size(); ++n) EXPECT_LT(dev[n], 0.35 * dev[n - 1]) << figures;
    EXPECT_LT(dev.back(), 0.002) << figures;
}

}  // namespace
}  // namespace torva
