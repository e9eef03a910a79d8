// A linear pulse whose dissolved amount decays by a law of order below 1, run by the
// built program on the column of physics_column.hpp (L = 1, v = 0.1, rho/theta = 3.75,
// steps of 0.8 dx/v), against the closed form.  Such a law degrades a water at a rate
// that does not fall with its concentration, so only the water that holds the
// contaminant may lose any: a cell that the pulse's edge fills in part holds clean
// water beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/scratch.hpp"
#include "transport/physics_column.hpp"

namespace torva::physics {
namespace {

using test_support::TempDir;

// The law 1 of order n with half-life T at the reference concentration Cref degrades a
// water by dc/dt = -k c^n, k = (1 - 2^(n-1)) Cref^(1-n) / ((1-n) T).  With linear
// sorption (R = 1 + 3.75 Kd) the sorbed part follows the water, so the water of a parcel
// falls as dc/dt = -(k/R) c^n while it travels the retarded passage time L R / v: R
// cancels, and c^(1-n) falls by (1 - 2^(n-1)) Cref^(1-n) L / (v T) on the way through.
// Every water of the pulse (c0 = 1 from t = 0 to 4) leaves so, so the outlet is a
// rectangle of that height from L R / v to L R / v + 4.  With Cref = 0.5 and T = 5:
//   n = 0:   c_out = 1 - 0.5 * 0.5 * 10 / 5 = 0.5;
//   n = 0.5: sqrt(c_out) = 1 - (1 - 1/sqrt(2)) sqrt(0.5) 10 / 5 = 2 - sqrt(2),
//            c_out = 6 - 4 sqrt(2) = 0.34315.
struct DecayCase {
    const char* name;
    double n;
    double c_out;
};

constexpr double kKd = 0.2;
constexpr double kR = 1.0 + kRhoTheta * kKd;
constexpr double kPulse = 4.0;

PhysColumn decaying_pulse(int nix, double n) {
    PhysColumn col;
    col.nix = nix;
    col.strong = {1, kKd, 0.0};
    col.t_pulse = kPulse;
    col.t_end = 10.0 * kR + kPulse + 2.0;
    col.half_life = 5.0;
    col.bio_exp = n;
    col.half_conc = 0.5;
    return col;
}

// The closed form's outlet averaged over [a, b]: the rectangle above.
double rectangle_mean(double c_out, double a, double b) {
    const double t0 = 10.0 * kR, t1 = t0 + kPulse;
    const double overlap = std::fmax(0.0, std::fmin(b, t1) - std::fmax(a, t0));
    return c_out * overlap / (b - a);
}

// The mass let out (over c0 times the pulse's duration) is the rectangle's height, and
// each step's outlet value the rectangle's mean over the step, to within what the pulse
// loses to decay in one step at the outlet's concentration, (k/R) c_out^n dt (0.0114 and
// 0.0111 of c0 on 20 cells).  Before the decay acted on the water that holds the
// contaminant, a cell the pulse's edge half filled degraded all its water at the
// pulse's rate: on 20 cells 0.395 and 0.314 left, the rising edge 0.029 where the
// closed form's step holds 0.125.  Now 0.5000 and 0.3454, the edge 0.127 (the water that
// enters and leaves within a step degrades over whole steps).
TEST(PartitionDecay, LinearPulseLeavesWithItsClosedFormsMassAndEdges) {
    const DecayCase cases[] = {{"zero order", 0.0, 0.5}, {"half order", 0.5, 6.0 - 4.0 * std::sqrt(2.0)}};
#ifdef TORVA_SANITIZE
    const int cells[] = {20};
#else
    const int cells[] = {20, 40, 80};
#endif
    for (const DecayCase& d : cases) {
        const double k = (1.0 - std::pow(2.0, d.n - 1.0)) * std::pow(0.5, 1.0 - d.n) / ((1.0 - d.n) * 5.0);
        for (int nix : cells) {
            TempDir dir;
            const PhysColumn col = decaying_pulse(nix, d.n);
            const RunResult r = run_column(col);
            const std::string at = std::string(d.name) + ", " + std::to_string(nix) + " cells";
            ASSERT_TRUE(r.ok) << at;
            const double dt = col.dt();
            const double step_decay = k / kR * std::pow(d.c_out, d.n) * dt;
            EXPECT_NEAR(r.mass_out.back() / kPulse, d.c_out, step_decay) << at;
            for (std::size_t s = 0; s < r.outlet.size(); ++s) {
                const double a = dt * static_cast<double>(s);
                EXPECT_NEAR(r.outlet[s], rectangle_mean(d.c_out, a, a + dt), step_decay) << at << ", step " << s + 1;
            }
            EXPECT_LT(r.balance, 1.0e-10) << at;
        }
    }
}

}  // namespace
}  // namespace torva::physics
