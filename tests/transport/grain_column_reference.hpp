// A fine-grid column with porous spherical grains, written independently of the
// program: per bulk volume
//     theta (u_t + v c_x) = -J,   u = c + rt_eq q(c),   rt_eq = f_eq b_dens / theta,
// the cell water c in equilibrium with the share f_eq of the sites, and in every cell
// spherical grains (volume fraction vg, radius R, pore fraction n_p, grain material
// rho_g per grain volume) whose pore water holds the rest of the sites at equilibrium:
//     M_t = (De / r^2) (r^2 con_r)_r,   M = n_p con + rho_g (1 - f_eq) q(con),
// con(R) = c, J the flow out of the water into the grains.  Optionally a surfactant's
// front passes as a shock, behind which micelles in the water hold and carry a share
// of the contaminant, and the sorbed surfactant holds a share in place
// (GrainColumn::r_front).  The advection is the
// conservative MUSCL scheme of physics_reference.hpp; the exchange is split around it
// (Strang): each grain of N equal shells (node k at the middle of shell k, the surface
// node half a shell from the water) and the cell water form one chain of N + 1 volumes,
// stepped backward-Euler with the storage linearised at the step's start.  The fluxes of
// that linear solve move the amounts, each volume's concentration is then found from its
// amount exactly, so every exchange conserves the cell's content to round-off.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "transport/physics_reference.hpp"

namespace torva::physics {

struct GrainColumn {
    int n = 400;       // cells
    int nodes = 8;     // shells per grain
    double cfl = 0.8;  // v dt / dx
    double v = 0.1, theta = 0.4, length = 1.0;
    Sorption iso{3, 2.0, 0.5};
    double f_eq = 0.5;   // share of the sites in equilibrium with the cell water
    double b_dens = 1.05;  // solid mass per bulk volume
    double vg = 0.6;       // grain volume per bulk volume
    double n_p = 0.3;      // pore water per grain volume
    double rho_g = 1.75;   // grain material per grain volume
    double radius = 2.5e-4, de = 3.0e-9;
    std::function<double(double t)> inflow;
    // A surfactant entering from t = 0 (r_front > 0) whose front is one shock at
    // v / r_front (sorbing linearly up to its cmc, micelles beyond); behind it the
    // micelles in the water hold mic_behind times the contaminant's dissolved
    // concentration, which they carry with the water.  A cell the front parts holds the
    // micelles over its share behind it, one dissolved concentration in all its water.
    // The inflow is then the mobile concentration.
    double r_front = 0.0, mic_behind = 0.0;
    // Behind the front the sorbed surfactant holds sorb_behind times the dissolved
    // concentration per water volume, in equilibrium with the cell water, immobile.
    double sorb_behind = 0.0;
};

// The share of cell i (of cells dx) behind the surfactant front at time t.
inline double behind_share(const GrainColumn& g, std::size_t i, double dx, double t) {
    if (!(g.r_front > 0.0)) return 0.0;
    return std::clamp((g.v * t / g.r_front - static_cast<double>(i) * dx) / dx, 0.0, 1.0);
}

// One cell's chain: the storage slopes, the couplings and the Thomas sweep's work.
struct GrainChain {
    explicit GrainChain(const GrainColumn& g)
        : m(static_cast<std::size_t>(g.nodes) + 1), cap(m), tr(m), x(m), w(m), d(m), form(g.iso.type == 2 ? g.iso.k2 : 1.0) {
        const double nn = g.nodes, r2 = g.radius * g.radius;
        for (std::size_t k = 1; k < m; ++k) {
            const double kk = static_cast<double>(k);
            // Face k (between shell k and k + 1, or the water) per bulk volume: area over
            // distance, the area 3 vg (k/N)^2 / R per grain volume, the distance R/N (R/2N
            // to the water).
            tr[k - 1] = g.de * g.vg * (k + 1 < m ? 3.0 * kk * kk / (nn * r2) : 6.0 * nn / r2);
        }
        for (std::size_t k = 0; k + 1 < m; ++k) {
            const double a = static_cast<double>(k), b = a + 1.0;
            vol.push_back(g.vg * (b * b * b - a * a * a) / (nn * nn * nn));
        }
    }
    std::size_t m;
    std::vector<double> cap, tr, x, w, d, vol;
    FreundlichForm form;  // of a Freundlich isotherm's exponent
};

// Grain shells' sorption per pore water volume, and the cell water's.
inline double grain_rt(const GrainColumn& g) { return g.rho_g * (1.0 - g.f_eq) / g.n_p; }
inline double water_rt(const GrainColumn& g) { return g.f_eq * g.b_dens / g.theta; }

// The concentration c of amount u = c + rt q(c).  A Freundlich isotherm of exponent
// below 1 by freundlich_root_from, started from the variable `var` of the volume's last
// root (which it leaves at this one's); other isotherms as conc_of.
inline double conc_from(const Sorption& s, const FreundlichForm& form, double rt, double u, double guess, double& var) {
    if (s.type != 2 || s.k2 <= 0.0 || s.k2 >= 1.0) return conc_of(s, rt, 0.0, u, guess);
    if (u <= kClean) return var = 0.0;
    return freundlich_root_from(form, 1.0, rt * s.k1, u, var);
}

// The cell water's dissolved concentration of amount u = (1 + lin) c + rt q(c).
inline double water_conc(const Sorption& s, const FreundlichForm& form, double rt, double lin, double u, double guess,
                         double& var) {
    return lin > 0.0 ? conc_of(s, rt, lin, u, guess) : conc_from(s, form, rt, u, guess, var);
}

// The slope of the sorption, finite at zero (a Freundlich isotherm's is not).
inline double slope(const Sorption& s, double c) { return s.dq(std::max(c, 1.0e-12)); }

// The same at c = x^e of its root variable x: a Freundlich exponent p/q below 1 in x,
// K m c^(m - 1) = K m / x^(q - p), without a power.
inline double slope(const Sorption& s, const FreundlichForm& form, double c, double x) {
    if (s.type != 2 || form.q == 0 || s.k2 >= 1.0 || c < 1.0e-12 || !(x > 0.0)) return slope(s, c);
    return s.k1 * s.k2 / whole_power(x, form.q - form.p);
}

// Backward-Euler exchange of one cell over dt: con (N shells, then the water) and the
// amounts per volume amt updated in place, the storage linearised by its slopes at the
// step's start.  (Sweeps that re-linearise by the chords to the last solution, closing
// in on the nonlinear step, changed no outlet value by 1e-5 at 200 and 400 cells.)
// `var` holds each volume's root variable (conc_from).
inline void exchange(const GrainColumn& g, GrainChain& ch, double dt, std::vector<double>& con, std::vector<double>& amt,
                     std::vector<double>& var, double lin = 0.0) {
    const std::size_t m = ch.m, last = m - 1;
    // A clean cell (every volume below kClean) stays clean: nothing to exchange, and
    // its traces would run the sweep in subnormal numbers.
    if (std::all_of(amt.begin(), amt.end(), [](double a) { return a <= kClean; })) return;
    const double rg = grain_rt(g), rw = water_rt(g);
    for (std::size_t k = 0; k < last; ++k) ch.cap[k] = ch.vol[k] * g.n_p * (1.0 + rg * slope(g.iso, ch.form, con[k], var[k]));
    ch.cap[last] = g.theta * (1.0 + lin + rw * slope(g.iso, ch.form, con[last], var[last]));
    // Rows: (cap_k + dt (T_(k-1) + T_k)) x_k - dt T_(k-1) x_(k-1) - dt T_k x_(k+1) = cap_k con_k.
    for (std::size_t k = 0; k < m; ++k) {
        const double lo = k > 0 ? dt * ch.tr[k - 1] : 0.0, up = k < last ? dt * ch.tr[k] : 0.0;
        const double rhs = ch.cap[k] * con[k] + (k > 0 ? lo * ch.x[k - 1] : 0.0);
        const double den = ch.cap[k] + lo + up - (k > 0 ? lo * ch.w[k - 1] : 0.0);
        ch.w[k] = up / den;
        ch.x[k] = rhs / den;
    }
    for (std::size_t k = last; k-- > 0;) ch.x[k] += ch.w[k] * ch.x[k + 1];
    // The fluxes of the solution move the amounts; each concentration follows from its amount.
    for (std::size_t k = 0; k < m; ++k) ch.d[k] = 0.0;
    for (std::size_t k = 0; k < last; ++k) {
        const double f = dt * ch.tr[k] * (ch.x[k + 1] - ch.x[k]);
        ch.d[k] += f;
        ch.d[k + 1] -= f;
    }
    for (std::size_t k = 0; k < last; ++k) {
        amt[k] += ch.d[k] / (ch.vol[k] * g.n_p);
        con[k] = conc_from(g.iso, ch.form, rg, amt[k], con[k], var[k]);
    }
    amt[last] += ch.d[last] / g.theta;
    con[last] = water_conc(g.iso, ch.form, rw, lin, amt[last], con[last], var[last]);
}

// Cells of the same soil beyond the outlet: the outlet is then a face inside the grid,
// reconstructed from both sides as every other (the flow carries nothing back).
constexpr std::size_t kBeyond = 4;

// The outlet record of the column, clean at the start.  The advection second order
// (MUSCL with the minmod slope, two-stage SSP Runge-Kutta, as solve_probes_muscl), the
// exchange split symmetrically around it (half a step before, half after).
inline OutletRecord solve(const GrainColumn& g, double t_end) {
    const double dx = g.length / g.n, dt = g.cfl * dx / g.v, rw = water_rt(g);
    GrainChain ch(g);
    const std::size_t m = ch.m, last = m - 1, cells = static_cast<std::size_t>(g.n), n = cells + kBeyond;
    std::vector<std::vector<double>> con(n, std::vector<double>(m, 0.0));
    std::vector<std::vector<double>> amt = con, var = con;
    std::vector<double> c(n, 0.0), u0(n), f(n + 1), f1(n + 1), mob(n), lin(n, 0.0), mic(n, 0.0);
    OutletRecord out;
    out.dt = dt;
    // The cells' linear terms at time t (micelles mobile, the sorbed surfactant not), the
    // mobile concentrations of dissolved c.
    const auto micelles = [&](double t) {
        for (std::size_t i = 0; i < n; ++i) {
            const double share = behind_share(g, i, dx, t);
            mic[i] = g.mic_behind * share;
            lin[i] = (g.mic_behind + g.sorb_behind) * share;
        }
    };
    const auto mobile = [&] {
        for (std::size_t i = 0; i < n; ++i) mob[i] = (1.0 + mic[i]) * c[i];
    };
    for (long step = 0;; ++step) {
        const double t = dt * static_cast<double>(step);
        if (t >= t_end - 1.0e-12 * t_end) break;
        const double in = g.inflow(t + 0.5 * dt);
        // The micelles that arrive in a cell take up what its water holds at once.
        micelles(t);
        for (std::size_t i = 0; i < n; ++i) {
            if (lin[i] > 0.0) con[i][last] = water_conc(g.iso, ch.form, rw, lin[i], amt[i][last], con[i][last], var[i][last]);
            exchange(g, ch, 0.5 * dt, con[i], amt[i], var[i], lin[i]);
            c[i] = con[i][last];
            u0[i] = amt[i][last];
        }
        mobile();
        muscl_fluxes(mob, in, f);
        micelles(t + dt);
        for (std::size_t i = 0; i < n; ++i) {
            amt[i][last] = u0[i] - g.cfl * (f[i + 1] - f[i]);
            c[i] = water_conc(g.iso, ch.form, rw, lin[i], amt[i][last], c[i], var[i][last]);
        }
        mobile();
        muscl_fluxes(mob, in, f1);
        out.cum.push_back(out.cum.back() + 0.5 * (f[cells] + f1[cells]) * dt);
        for (std::size_t i = 0; i < n; ++i) {
            amt[i][last] = 0.5 * u0[i] + 0.5 * (amt[i][last] - g.cfl * (f1[i + 1] - f1[i]));
            con[i][last] = water_conc(g.iso, ch.form, rw, lin[i], amt[i][last], c[i], var[i][last]);
            exchange(g, ch, 0.5 * dt, con[i], amt[i], var[i], lin[i]);
        }
    }
    return out;
}

}  // namespace torva::physics
