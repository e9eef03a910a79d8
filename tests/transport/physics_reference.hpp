// Physics of the reference tests, written independently of the program: closed forms
// and characteristics with shock fitting where they exist, and a fine-grid conservative
// upwind (Godunov) solver of 1-D advection with equilibrium sorption
//     c_t + (rho/theta) q(c)_t + v c_x = 0,
// in the conserved form u_t + v m(u)_x = 0 with u the amount per water volume (dissolved
// plus sorbed) and m the mobile concentration.  The flux v m is increasing in u, so the
// Godunov flux at a face is the upwind cell's: u_i -= (v dt/dx) (m_i - m_(i-1)).  Its
// characteristic speeds never exceed v, so steps of 0.8 dx/v are stable.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace torva::physics {

// Sorption per mass of soil, as a function of the dissolved concentration.
struct Sorption {
    int type;   // 1 linear, 2 Freundlich, 3 Langmuir
    double k1;  // Kd, Freundlich K, Langmuir affinity
    double k2;  // Freundlich exponent, Langmuir capacity
    double q(double c) const {
        if (c <= 0.0) return 0.0;
        if (type == 1) return k1 * c;
        if (type == 2) return k1 * std::pow(c, k2);
        return k1 * k2 * c / (k1 * c + 1.0);
    }
    double dq(double c) const {
        if (type == 1) return k1;
        if (type == 2) return c > 0.0 ? k1 * k2 * std::pow(c, k2 - 1.0) : (k2 < 1.0 ? INFINITY : 0.0);
        return k1 * k2 / ((k1 * c + 1.0) * (k1 * c + 1.0));
    }
};

// The positive root c of a c^2 + b c - u = 0 (a >= 0, u >= 0), without cancellation.
inline double positive_root(double a, double b, double u) {
    if (a == 0.0) return u / b;
    const double d = std::sqrt(b * b + 4.0 * a * u);
    return b >= 0.0 ? 2.0 * u / (b + d) : (d - b) / (2.0 * a);
}

// y^k for a small whole k >= 1.
inline double whole_power(double y, int k) {
    double r = y;
    for (int i = 1; i < k; ++i) r *= y;
    return r;
}

// The denominator q <= 10 of an exponent m = p/q (to 1e-12), or 0.
inline int small_denominator(double m) {
    for (int q = 1; q <= 10; ++q) {
        const double r = m * q;  // positive: its nearest whole number without a library call
        if (std::fabs(r - static_cast<double>(static_cast<long>(r + 0.5))) <= 1.0e-12 * q) return q;
    }
    return 0;
}

// The dissolved concentration c of amount u = a c + b c^m (a, b, u > 0, 0 < m < 1) by
// tangent steps on a form of the amount that is convex in its variable, so that steps
// from above the root fall to it monotonically and quadratically (in c it is concave with
// a slope unbounded at 0: steps from below crawl where c is tiny, and a bracketed
// iteration in c may end its 200 steps with c wrong by orders of magnitude).  Started
// from the guess where it lies above the root, else from one
// tangent step from it (which lands above; capped by the root of the b term alone,
// which lies above too).  Once a step moves the variable by less than 1e-8 of it, the
// next would move it by about 1e-16: the root (within 4e-14 of c over u from 1e-150
// to 100 and exponents 0.5 to 0.999, against the residual).
// - m = p/q: in y = c^(1/q) the amount a y^q + b y^p, a polynomial (no pow per step);
// - otherwise: in w = c^m the amount a w^(1/m) + b w.
// The form of the exponent m the root works in: its denominator q (0 for none), the
// numerator p, and e with c = x^e of the variable x.
struct FreundlichForm {
    explicit FreundlichForm(double m)
        : q(small_denominator(m)), p(static_cast<int>(m * q + 0.5)), e(q > 0 ? static_cast<double>(q) : 1.0 / m) {}
    int q, p;
    double e;
};

// The root from the variable x (at most 0: none known), which it leaves at the root's:
// a cell's next root starts where its last ended, without a power to find the start.
inline double freundlich_root_from(const FreundlichForm& f, double a, double b, double u, double& x) {
    const int q = f.q, p = f.p;
    const double e = f.e;
    double c = 0.0, step = 0.0;
    // The amount's excess over u at y; `step` the tangent step down from y.
    const auto excess = [&](double y) {
        if (q > 0) {
            const double yp = whole_power(y, p);
            c = yp * whole_power(y, q - p);
            const double g = a * c + b * yp - u;
            step = g * y / (q * a * c + p * b * yp);
            return g;
        }
        c = std::pow(y, e);
        const double g = a * c + b * y - u;
        step = g / (a * e * c / y + b);
        return g;
    };
    const auto cap = [&] { return q > 0 ? std::pow(u / b, 1.0 / p) : u / b; };
    if (!(x > 0.0)) x = cap();
    if (excess(x) < 0.0) {
        const double above = x - step;
        x = above > 2.0 * x ? std::min(above, cap()) : above;
    }
    for (int it = 0; it < 200 && excess(x) > 0.0; ++it) {
        const double down = step;
        x -= down;
        if (down <= 1.0e-8 * x) {
            excess(x);
            break;
        }
    }
    return c;
}

inline double freundlich_root(double a, double b, double m, double u, double guess) {
    const FreundlichForm f(m);
    double x = guess > 0.0 ? std::pow(guess, 1.0 / f.e) : 0.0;
    return freundlich_root_from(f, a, b, u, x);
}

// An amount per water volume below which a cell counts as clean: the grids spread traces
// far ahead of their fronts, down into subnormal numbers, whose arithmetic costs about a
// hundred times the normal (the coupled grid of a Langmuir pulse ran twice as long).
constexpr double kClean = 1.0e-250;

// The dissolved concentration c of amount u = (1 + lin) c + rt q(c) per water volume;
// `lin` holds further linear terms (micelles, admicelles).  Langmuir and linear in
// closed form, Freundlich of exponent below 1 by freundlich_root, above 1 by Newton's
// method kept inside a shrinking bracket.
inline double conc_of(const Sorption& s, double rt, double lin, double u, double guess) {
    if (u <= kClean) return 0.0;
    if (s.type == 1) return u / (1.0 + lin + rt * s.k1);
    if (s.type == 3) {
        const double a = s.k1;
        return positive_root((1.0 + lin) * a, (1.0 + lin) + rt * a * s.k2 - a * u, u);
    }
    if (s.k2 > 0.0 && s.k2 < 1.0) return freundlich_root(1.0 + lin, rt * s.k1, s.k2, u, guess);
    double lo = 0.0, hi = u / (1.0 + lin);
    double c = (guess > lo && guess < hi) ? guess : 0.5 * hi;
    for (int it = 0; it < 200; ++it) {
        const double g = (1.0 + lin) * c + rt * s.q(c) - u;
        if (g > 0.0) hi = c; else lo = c;
        const double dg = (1.0 + lin) + rt * s.dq(c);
        double next = c - g / dg;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (std::fabs(next - c) <= 1.0e-15 * c || hi - lo <= 1.0e-15 * hi) return next;
        c = next;
    }
    return c;
}

// Per cell the variable of its last Freundlich root (exponent below 1), for the next.
struct RootMemo {
    RootMemo(const Sorption& s, std::size_t n) : form(s.type == 2 && s.k2 > 0.0 && s.k2 < 1.0 ? s.k2 : 1.0), x(n, 0.0) {
        freundlich = s.type == 2 && s.k2 > 0.0 && s.k2 < 1.0;
    }
    FreundlichForm form;
    std::vector<double> x;
    bool freundlich = false;
};

// conc_of for cell i, a Freundlich root started from the cell's memo.
inline double conc_of(const Sorption& s, double rt, double lin, double u, double guess, RootMemo& memo, std::size_t i) {
    if (!memo.freundlich) return conc_of(s, rt, lin, u, guess);
    if (u <= kClean) return memo.x[i] = 0.0;
    return freundlich_root_from(memo.form, 1.0 + lin, rt * s.k1, u, memo.x[i]);
}

// The memo of a grid whose cells hold one soil; none (a plain conc_of) for several.
inline RootMemo one_soil_memo(const std::vector<Sorption>& soil) {
    const Sorption& s = soil.front();
    for (const Sorption& o : soil)
        if (o.type != s.type || o.k1 != s.k1 || o.k2 != s.k2) return RootMemo(Sorption{1, 0.0, 0.0}, 0);
    return RootMemo(s, soil.size());
}

// Outlet record of a fine-grid run: cumulated outflow (mobile concentration times time)
// at the end of every fine step; `mean` gives the mean outlet concentration over a
// program step.
struct OutletRecord {
    double dt = 0.0;
    std::vector<double> cum{0.0};
    double at(double t) const {
        const double k = t / dt;
        if (!(k > 0.0)) return cum.front();  // nothing has left before the start
        const std::size_t i = static_cast<std::size_t>(k);
        if (i + 1 >= cum.size()) return cum.back();
        return cum[i] + (k - static_cast<double>(i)) * (cum[i + 1] - cum[i]);
    }
    double mean(double a, double b) const { return (at(b) - at(a)) / (b - a); }
};

// One contaminant: soil by cell, inflow by time, initial dissolved concentration, and
// first-order decay of the dissolved amount (rate `lambda`, split after the advection).
struct GodunovColumn {
    int n = 1600;
    double v = 0.1, rt = 3.75, length = 1.0;
    std::function<Sorption(double x)> soil;
    std::function<double(double t)> inflow;  // dissolved concentration of the entering water
    double c_init = 0.0;
    double lambda = 0.0;
    // Further linear terms of the amount per water volume (u = (1 + lin) c + rt q(c)) and
    // the micelles' share of the mobile concentration ((1 + mic) c): a steady surfactant
    // state's admicelles and micelles binding in proportion.  The inflow and the outlet
    // are then mobile concentrations.
    double lin = 0.0, mic = 0.0;
    // Faces inside the column whose flux is recorded too (by solve_probes): the value a
    // front carried before it reached the outlet.
    std::vector<double> probes;
};

// The face of each probe: after cell face[k] - 1 of a grid of cells dx.
inline std::vector<std::size_t> probe_faces(const std::vector<double>& probes, double dx, int n) {
    std::vector<std::size_t> face;
    for (double x : probes)
        face.push_back(static_cast<std::size_t>(std::clamp(std::lround(x / dx), 1L, static_cast<long>(n) - 1)));
    return face;
}

// The outlet record, then one per probe (the flux through the cell face nearest to it).
inline std::vector<OutletRecord> solve_probes(const GodunovColumn& g, double t_end) {
    const double dx = g.length / g.n;
    const double dt = 0.8 * dx / g.v;
    std::vector<Sorption> soil(static_cast<std::size_t>(g.n));
    std::vector<double> u(soil.size()), c(soil.size(), g.c_init);
    for (std::size_t i = 0; i < soil.size(); ++i) {
        soil[i] = g.soil((static_cast<double>(i) + 0.5) * dx);
        u[i] = (1.0 + g.lin) * g.c_init + g.rt * soil[i].q(g.c_init);
    }
    RootMemo memo = one_soil_memo(soil);
    std::vector<OutletRecord> rec(1 + g.probes.size());
    const std::vector<std::size_t> face = probe_faces(g.probes, dx, g.n);
    for (OutletRecord& r : rec) r.dt = dt;
    OutletRecord& out = rec.front();
    const double cfl = g.v * dt / dx;
    for (double t = 0.0; t < t_end; t += dt) {
        double upstream = g.inflow(t + 0.5 * dt);
        for (std::size_t k = 0; k < face.size(); ++k)
            rec[k + 1].cum.push_back(rec[k + 1].cum.back() + (1.0 + g.mic) * c[face[k] - 1] * dt);
        for (std::size_t i = 0; i < u.size(); ++i) {
            const double own = (1.0 + g.mic) * c[i];
            u[i] -= cfl * (own - upstream);
            upstream = own;
        }
        out.cum.push_back(out.cum.back() + upstream * dt);
        for (std::size_t i = 0; i < u.size(); ++i) {
            c[i] = conc_of(soil[i], g.rt, g.lin, u[i], c[i], memo, i);
            if (g.lambda > 0.0) {
                u[i] -= (1.0 - std::exp(-g.lambda * dt)) * c[i];
                c[i] = conc_of(soil[i], g.rt, g.lin, u[i], c[i], memo, i);
            }
        }
    }
    return rec;
}

inline OutletRecord solve(const GodunovColumn& g, double t_end) { return solve_probes(g, t_end).front(); }

// The second-order face fluxes over v of cells at mobile concentrations m:
// m reconstructed linearly in each cell with the minmod slope (beyond the outlet
// extrapolated linearly), the upwind face value; f[0] the inflow in, f[i] after cell i - 1.
inline void muscl_fluxes(const std::vector<double>& m, double in, std::vector<double>& f) {
    const auto minmod = [](double a, double b) { return a * b <= 0.0 ? 0.0 : (std::fabs(a) < std::fabs(b) ? a : b); };
    const std::size_t n = m.size();
    f[0] = in;
    for (std::size_t i = 0; i < n; ++i) {
        const double left = i == 0 ? in : m[i - 1];
        const double right = i + 1 < n ? m[i + 1] : 2.0 * m[i] - left;
        f[i + 1] = m[i] + 0.5 * minmod(m[i] - left, right - m[i]);
    }
}

// The same in second order (MUSCL): the mobile concentration reconstructed linearly in
// each cell with the minmod slope (beyond the outlet extrapolated linearly), the upwind
// face value as the flux, two-stage SSP Runge-Kutta in time, the decay split after the
// step.  Where the pulse keeps narrow features (a contaminant the micelles carry) the
// first-order grid smears them by several per cent at 8000 cells; this one agrees with
// the characteristics to 0.03 % at 2000.
inline std::vector<OutletRecord> solve_probes_muscl(const GodunovColumn& g, double t_end) {
    const double dx = g.length / g.n;
    const double dt = 0.8 * dx / g.v;
    const double cfl = g.v * dt / dx;
    const std::size_t n = static_cast<std::size_t>(g.n);
    std::vector<Sorption> soil(n);
    std::vector<double> u(n), c(n, g.c_init), m(n), u1(n), c1(n), f(n + 1), f1(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        soil[i] = g.soil((static_cast<double>(i) + 0.5) * dx);
        u[i] = (1.0 + g.lin) * g.c_init + g.rt * soil[i].q(g.c_init);
    }
    RootMemo memo = one_soil_memo(soil);
    std::vector<OutletRecord> rec(1 + g.probes.size());
    const std::vector<std::size_t> face = probe_faces(g.probes, dx, g.n);
    for (OutletRecord& r : rec) r.dt = dt;
    // Face fluxes over v of the cells at concentrations cc.
    const auto fluxes = [&](const std::vector<double>& cc, double in, std::vector<double>& out) {
        for (std::size_t i = 0; i < n; ++i) m[i] = (1.0 + g.mic) * cc[i];
        muscl_fluxes(m, in, out);
    };
    for (double t = 0.0; t < t_end; t += dt) {
        const double in = g.inflow(t + 0.5 * dt);
        fluxes(c, in, f);
        for (std::size_t i = 0; i < n; ++i) {
            u1[i] = u[i] - cfl * (f[i + 1] - f[i]);
            c1[i] = conc_of(soil[i], g.rt, g.lin, u1[i], c[i], memo, i);
        }
        fluxes(c1, in, f1);
        rec[0].cum.push_back(rec[0].cum.back() + 0.5 * (f[n] + f1[n]) * dt);
        for (std::size_t k = 0; k < face.size(); ++k)
            rec[k + 1].cum.push_back(rec[k + 1].cum.back() + 0.5 * (f[face[k]] + f1[face[k]]) * dt);
        for (std::size_t i = 0; i < n; ++i) {
            u[i] = 0.5 * u[i] + 0.5 * (u1[i] - cfl * (f1[i + 1] - f1[i]));
            c[i] = conc_of(soil[i], g.rt, g.lin, u[i], c1[i], memo, i);
            if (g.lambda > 0.0) {
                u[i] -= (1.0 - std::exp(-g.lambda * dt)) * c[i];
                c[i] = conc_of(soil[i], g.rt, g.lin, u[i], c[i], memo, i);
            }
        }
    }
    return rec;
}

// A surfactant whose monomers sorb (linearly, Kd 1, unless `monomers` says otherwise)
// up to its cmc, the rest forming micelles, and a contaminant with Langmuir sorption that also binds to the sorbed
// surfactant (admicelles) and dissolves in the micelles; both flow in from the start.
// Mobile are monomers plus micelles and dissolved plus micellar contaminant.
// - `proportional`: the bound amounts follow the phases, `mono` s_sorb c per mass of
//   soil and `mic` s_mic c per water volume.  The fine grid converges to the fronts of
//   `surfactant_fronts`.
// - otherwise `mono` c and `mic` c wherever the phase exists at all.  Inside the smeared
//   surfactant front the water then holds sorbed surfactant without micelles, where the
//   contaminant is slower than the front, while behind it the contaminant is faster:
//   the contaminant is caught in the front and leaves with it (a peak that grows as
//   the cells are refined), not ahead of it.
struct SurfactantColumn {
    int n = 1600;
    double v = 0.1, rt = 3.75;
    double cmc = 0.5, s_in = 1.0;
    Sorption monomers{1, 1.0, 0.0};
    Sorption sorb{3, 2.0, 0.5};
    bool proportional = true;
    double mono = 1.0, mic = 4.0;
    double c_in = 1.0;  // mobile contaminant concentration of the entering water
    std::function<double(double t)> s_inflow;  // surfactant entering at t; s_in where empty
    std::function<double(double t)> c_inflow;  // mobile contaminant entering at t; c_in where empty
    // First-order decay of the contaminant's dissolved amount (rate `lambda`), as the
    // program degrades it: the free water's concentration alone, not what the micelles
    // hold nor what is sorbed (to the soil or to the sorbed surfactant); split after the
    // advection, the phases found again after it.
    double lambda = 0.0;
    std::vector<double> probes;  // faces whose contaminant flux is recorded too (as GodunovColumn's)
};

struct CoupledRecord {
    OutletRecord contaminant, surfactant;
    // The contaminant's mass degraded in the column, cumulated as the outlet's is (mass
    // per water flow: concentration times time, comparable with contaminant.cum).
    OutletRecord degraded;
    double left = 0.0;  // the contaminant's mass in the column at the end, likewise
    // Per probe the flux through its face: of the contaminant, of the surfactant.
    std::vector<OutletRecord> probes, surf_probes;
};

// The phases of the coupled column's cells from their amounts per water volume: the
// surfactant's monomers and micelles, the contaminant's dissolved and mobile
// concentrations, and the terms the surfactant adds to the contaminant's amount.
struct CoupledCells {
    explicit CoupledCells(const SurfactantColumn& col)
        : g(col), n(static_cast<std::size_t>(col.n)), s_full(col.cmc + col.rt * col.monomers.q(col.cmc)),
          mono(n, 0.0), sm(n, 0.0), cd(n, 0.0), cm(n, 0.0), lin(n, 0.0), in_mic(n, 0.0), memo(col.sorb, n) {}
    const SurfactantColumn& g;
    std::size_t n;
    double s_full;  // amount at which micelles start
    std::vector<double> mono, sm, cd, cm, lin, in_mic;
    RootMemo memo;

    // Cell i at surfactant amount su and contaminant amount cu.
    void settle(std::size_t i, double su, double cu) {
        const double s = std::max(su, 0.0);
        mono[i] = s <= s_full ? conc_of(g.monomers, g.rt, 0.0, s, mono[i]) : g.cmc;
        const double monomers = mono[i];
        const double micelles = s <= s_full ? 0.0 : s - s_full;
        sm[i] = monomers + micelles;
        in_mic[i] = g.proportional ? g.mic * micelles : (micelles > 0.0 ? g.mic : 0.0);
        const double on_mono = g.proportional ? g.mono * g.monomers.q(monomers) : (monomers > 0.0 ? g.mono : 0.0);
        lin[i] = g.rt * on_mono + in_mic[i];
        cd[i] = conc_of(g.sorb, g.rt, lin[i], cu, cd[i], memo, i);
        cm[i] = cd[i] * (1.0 + in_mic[i]);
    }
    // Degrades `share` of cell i's dissolved amount out of cu, its phases found again;
    // the amount degraded (per water volume).
    double decay(std::size_t i, double share, double& cu) {
        const double lost = share * cd[i];
        cu -= lost;
        cd[i] = conc_of(g.sorb, g.rt, lin[i], cu, cd[i], memo, i);
        cm[i] = cd[i] * (1.0 + in_mic[i]);
        return lost;
    }
};

// Empty records of fine steps dt, with `probes` probes.
inline CoupledRecord coupled_record(std::size_t probes, double dt) {
    CoupledRecord out;
    out.contaminant.dt = out.surfactant.dt = out.degraded.dt = dt;
    out.probes.resize(probes);
    out.surf_probes.resize(probes);
    for (OutletRecord& r : out.probes) r.dt = dt;
    for (OutletRecord& r : out.surf_probes) r.dt = dt;
    return out;
}

inline CoupledRecord solve(const SurfactantColumn& g, double t_end) {
    const double dx = 1.0 / g.n;
    const double dt = 0.8 * dx / g.v;
    CoupledCells cells(g);
    std::vector<double> su(cells.n, 0.0), cu(cells.n, 0.0);
    const std::vector<std::size_t> face = probe_faces(g.probes, dx, g.n);
    CoupledRecord out = coupled_record(face.size(), dt);
    const double cfl = g.v * dt / dx;
    const double kept = 1.0 - std::exp(-g.lambda * dt);  // share of the dissolved amount degraded in a step
    for (double t = 0.0; t < t_end; t += dt) {
        double up_s = g.s_inflow ? g.s_inflow(t + 0.5 * dt) : g.s_in;
        double up_c = g.c_inflow ? g.c_inflow(t + 0.5 * dt) : g.c_in;
        for (std::size_t k = 0; k < face.size(); ++k) {
            out.probes[k].cum.push_back(out.probes[k].cum.back() + cells.cm[face[k] - 1] * dt);
            out.surf_probes[k].cum.push_back(out.surf_probes[k].cum.back() + cells.sm[face[k] - 1] * dt);
        }
        for (std::size_t i = 0; i < su.size(); ++i) {
            const double own_s = cells.sm[i], own_c = cells.cm[i];
            su[i] -= cfl * (own_s - up_s);
            cu[i] -= cfl * (own_c - up_c);
            up_s = own_s;
            up_c = own_c;
        }
        out.surfactant.cum.push_back(out.surfactant.cum.back() + up_s * dt);
        out.contaminant.cum.push_back(out.contaminant.cum.back() + up_c * dt);
        double lost = 0.0;
        for (std::size_t i = 0; i < su.size(); ++i) {
            cells.settle(i, su[i], cu[i]);
            if (g.lambda > 0.0) lost += cells.decay(i, kept, cu[i]);
        }
        out.degraded.cum.push_back(out.degraded.cum.back() + lost * dx / g.v);
    }
    for (double amount : cu) out.left += amount * dx / g.v;
    return out;
}

// The same in second order, as solve_probes_muscl: both mobile concentrations
// reconstructed linearly in each cell with the minmod slope, the upwind face values as
// the fluxes, two-stage SSP Runge-Kutta, the decay split after the step.  Where the
// contaminant's slowest speed in micellar water equals the surfactant front's, the first
// order grid's smeared front gathers contaminant into a bump that shrinks only slowly
// with the cells (an outlet L1 of 0.13 between 2000 and 16000 cells for the degrading
// pulse); this one is within 0.02 of the 16000-cell grid at 4000.  The figures of the
// degrading pulses (Langmuir (2, 0.5) and Freundlich (0.5, 0.6), surfactant with the
// pulse or from t = 4) that the tests take, on 2000/4000/8000 cells and first order on
// 8000: the largest mean over steps of 0.4 and 0.05 (those of 20 and 160 program cells)
//   Langmuir, with the pulse  0.588/0.556/0.545, 0.545; 0.807/0.578/0.567, 0.573
//   Langmuir, flushing        0.522/0.486/0.479, 0.479; 0.703/0.519/0.509, 0.514
//   Freundlich, with the pulse 0.939/0.879/0.862, 0.862; 1.314/0.925/0.906, 0.917
//   Freundlich, flushing      0.864/0.804/0.777, 0.784; 1.209/0.858/0.841, 0.849
// (the smeared surfactant front's bump, shrinking with the cells: 8000 is within about
// 0.01 of both the first-order grid and, for Freundlich with the pulse, 16000 cells);
// out and degraded mass by t = 60 (4 entered) move by at most 0.006 from 4000 to 8000;
// the balance closes to 3e-14.
inline CoupledRecord solve_muscl(const SurfactantColumn& g, double t_end) {
    const double dx = 1.0 / g.n;
    const double dt = 0.8 * dx / g.v;
    const double cfl = g.v * dt / dx;
    CoupledCells cells(g);
    const std::size_t n = cells.n;
    std::vector<double> su(n, 0.0), cu(n, 0.0), su1(n), cu1(n);
    std::vector<double> fs(n + 1), fc(n + 1), fs1(n + 1), fc1(n + 1);
    const std::vector<std::size_t> face = probe_faces(g.probes, dx, g.n);
    CoupledRecord out = coupled_record(face.size(), dt);
    const double kept = 1.0 - std::exp(-g.lambda * dt);
    for (double t = 0.0; t < t_end; t += dt) {
        const double in_s = g.s_inflow ? g.s_inflow(t + 0.5 * dt) : g.s_in;
        const double in_c = g.c_inflow ? g.c_inflow(t + 0.5 * dt) : g.c_in;
        muscl_fluxes(cells.sm, in_s, fs);
        muscl_fluxes(cells.cm, in_c, fc);
        for (std::size_t i = 0; i < n; ++i) {
            su1[i] = su[i] - cfl * (fs[i + 1] - fs[i]);
            cu1[i] = cu[i] - cfl * (fc[i + 1] - fc[i]);
            cells.settle(i, su1[i], std::max(cu1[i], 0.0));
        }
        muscl_fluxes(cells.sm, in_s, fs1);
        muscl_fluxes(cells.cm, in_c, fc1);
        out.surfactant.cum.push_back(out.surfactant.cum.back() + 0.5 * (fs[n] + fs1[n]) * dt);
        out.contaminant.cum.push_back(out.contaminant.cum.back() + 0.5 * (fc[n] + fc1[n]) * dt);
        for (std::size_t k = 0; k < face.size(); ++k) {
            out.probes[k].cum.push_back(out.probes[k].cum.back() + 0.5 * (fc[face[k]] + fc1[face[k]]) * dt);
            out.surf_probes[k].cum.push_back(out.surf_probes[k].cum.back() + 0.5 * (fs[face[k]] + fs1[face[k]]) * dt);
        }
        double lost = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            su[i] = 0.5 * su[i] + 0.5 * (su1[i] - cfl * (fs1[i + 1] - fs1[i]));
            cu[i] = std::max(0.5 * cu[i] + 0.5 * (cu1[i] - cfl * (fc1[i + 1] - fc1[i])), 0.0);
            cells.settle(i, su[i], cu[i]);
            if (g.lambda > 0.0) lost += cells.decay(i, kept, cu[i]);
        }
        out.degraded.cum.push_back(out.degraded.cum.back() + lost * dx / g.v);
    }
    for (double amount : cu) out.left += amount * dx / g.v;
    return out;
}

// Langmuir pulse: the column is clean, water at c0 enters up to t_pulse, then clean
// water.  The loading shock (chord speed) is caught by the head of the desorption fan
// that starts at (x 0, t_pulse); from then on it carries the fan value c found on the
// characteristic x = v (t - t_pulse) / (1 + rt q'(c)) and moves at
// v / (1 + rt q(c)/c).  The shock path is integrated by classical Runge-Kutta in tiny
// steps.  `arrival` is when it reaches x = 1, `carried(t)` the value it carries.
struct PulseShock {
    explicit PulseShock(const Sorption& iso) : s(iso) { integrate(); }
    Sorption s;
    double rt = 3.75, v = 0.1, c0 = 1.0, t_pulse = 4.0;
    double arrival = 0.0;
    std::vector<double> t_path, c_path;

    // Fan value at (x, t): q'(c) = (v (t - t_pulse)/x - 1)/rt, inverted for Langmuir.
    double fan(double x, double t) const {
        const double dq = (v * (t - t_pulse) / x - 1.0) / rt;
        if (dq >= s.dq(0.0)) return 0.0;
        const double c = (std::sqrt(s.k1 * s.k2 / dq) - 1.0) / s.k1;
        return std::min(c, c0);
    }
    void integrate() {
        const double rs = 1.0 + rt * s.q(c0) / c0;
        const double rh = 1.0 + rt * s.dq(c0);
        // The head of the fan catches the shock.
        const double t1 = (t_pulse / rh) / (1.0 / rh - 1.0 / rs);
        double t = t1, x = v * t1 / rs;
        t_path = {0.0, t1};
        c_path = {c0, c0};
        if (x >= 1.0) {
            arrival = rs / v;
            return;
        }
        const double h = 1.0e-3;
        auto speed = [&](double tt, double xx) {
            const double c = fan(xx, tt);
            return c > 0.0 ? v / (1.0 + rt * s.q(c) / c) : v / (1.0 + rt * s.dq(0.0));
        };
        while (x < 1.0) {
            const double k1 = speed(t, x), k2 = speed(t + h / 2, x + h / 2 * k1), k3 = speed(t + h / 2, x + h / 2 * k2),
                         k4 = speed(t + h, x + h * k3);
            const double xn = x + h / 6.0 * (k1 + 2 * k2 + 2 * k3 + k4);
            if (xn >= 1.0) {
                t += h * (1.0 - x) / (xn - x);
                x = 1.0;
            } else {
                t += h;
                x = xn;
            }
            t_path.push_back(t);
            c_path.push_back(fan(x, t));
        }
        arrival = t;
    }
    double carried(double t) const {
        if (t <= t_path[1]) return c0;
        for (std::size_t k = 1; k < t_path.size(); ++k)
            if (t_path[k] >= t) return c_path[k - 1] + (t - t_path[k - 1]) / (t_path[k] - t_path[k - 1]) * (c_path[k] - c_path[k - 1]);
        return c_path.back();
    }
    // Outlet concentration: 0 before the shock, then the fan, 0 after its tail.
    double outlet(double t) const { return t < arrival ? 0.0 : fan(1.0, t); }
};

// Mean of a piecewise smooth outlet function over [a, b] (midpoint sums).
inline double step_mean(const std::function<double(double)>& f, double a, double b) {
    constexpr int n = 200;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += f(a + (b - a) * (k + 0.5) / n);
    return sum / n;
}

// The fronts of the surfactant column where its front is a sharp shock (as the
// fine grid converges to with bound amounts in proportion to the phases, and as the
// tracked front is): the surfactant enters as a shock at its chord
// speed; behind it the contaminant (mobile c_in, dissolved c_in/(1 + mic)) is faster and
// crosses it.  Ahead of the surfactant the contaminant holds the dissolved value c_a that
// conserves its mass across the surfactant front,
//     m_b - sigma T_b = c_a - sigma (c_a + rt q(c_a)),  sigma = 1/R_surf,
// and reaches the outlet as a Langmuir shock from 0 to c_a at v / (1 + rt q(c_a)/c_a).
struct SurfactantFronts {
    double r_surf, c_ahead, r_ahead;
};

inline SurfactantFronts surfactant_fronts(const SurfactantColumn& g) {
    const double s_full = g.cmc + g.rt * g.monomers.q(g.cmc);
    const double micelles = g.s_in - g.cmc;  // the entering water is above the cmc
    const double r_surf = (s_full + micelles) / g.s_in;
    const double in_mic = g.proportional ? g.mic * micelles : g.mic;
    const double on_mono = g.proportional ? g.mono * g.monomers.q(g.cmc) : g.mono;
    const double cd_b = g.c_in / (1.0 + in_mic);
    const double t_b = cd_b * (1.0 + g.rt * on_mono + in_mic) + g.rt * g.sorb.q(cd_b);
    const double lhs = g.c_in - t_b / r_surf;
    // c - (c + rt q(c)) / r_surf rises with c where the front is admissible: bisection.
    double lo = 0.0, hi = g.c_in;
    for (int it = 0; it < 200; ++it) {
        const double c = 0.5 * (lo + hi);
        if (c - (c + g.rt * g.sorb.q(c)) / r_surf < lhs) lo = c; else hi = c;
    }
    const double c_a = 0.5 * (lo + hi);
    return {r_surf, c_a, 1.0 + g.rt * g.sorb.q(c_a) / c_a};
}

// The time a shock takes over a column of length 1 from clean inflow c0 = 1 into water
// holding the trace ct, where the dissolved phase decays at lambda: behind the shock
// c = exp(-lambda x / v) along every characteristic, and the shock moves at the chord
// speed dx/dt = v (c - ct) / (c - ct + rho_theta (q(c) - q(ct))), integrated here by
// the midpoint rule.
inline double trace_shock_time(const Sorption& soil, double ct, double lambda, double v, double rho_theta) {
    const int slices = 20000;
    double t = 0.0;
    for (int i = 0; i < slices; ++i) {
        const double x = (i + 0.5) / slices, c = std::exp(-lambda * x / v);
        t += (1.0 + rho_theta * (soil.q(c) - soil.q(ct)) / (c - ct)) / v / slices;
    }
    return t;
}

}  // namespace torva::physics
