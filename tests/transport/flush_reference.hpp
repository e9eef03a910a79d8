// A column that starts loaded with a contaminant and is flushed by surfactant water,
// solved independently of the program: the coupled second-order fine grid of
// physics_reference.hpp (MUSCL, minmod, two-stage SSP Runge-Kutta) from a loaded start,
// with a contaminant isotherm that may be a concave two-segment table, and admicelle /
// micelle binding linear wherever the phase exists (`mono` c per mass of soil where
// surfactant is sorbed, `mic` c per water volume where there are micelles), as a
// user's linear binding isotherms give it.  The grid spreads traces of the surfactant
// far ahead of its front (1e-290 a third of the column ahead), which such a binding
// would take for the phase: it binds in full from `trace` (1 %) of the sorbed
// surfactant at the cmc and of the micelles of the richest inflow, in proportion below,
// so that it switches inside the smeared front, which shrinks with the cells.  Lengths
// in column lengths: v is the pore velocity over the column's length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "transport/physics_reference.hpp"

namespace torva::physics {

// Sorption of the contaminant per mass of soil: types 1-3 of Sorption, or (brk > 0)
// slope s1 up to brk and s2 beyond.
struct FlushSorption {
    Sorption curve{1, 0.0, 0.0};
    double brk = 0.0, s1 = 0.0, s2 = 0.0;
    double q(double c) const {
        if (brk <= 0.0) return curve.q(c);
        if (c <= 0.0) return 0.0;
        return c <= brk ? s1 * c : s1 * brk + s2 * (c - brk);
    }
    // The dissolved c of amount u = a c + rt q(c) per water volume (a >= 1).
    double conc(double rt, double a, double u, double guess) const {
        if (u <= kClean) return 0.0;
        if (brk <= 0.0) return conc_of(curve, rt, a - 1.0, u, guess);
        const double at_brk = (a + rt * s1) * brk;
        return u <= at_brk ? u / (a + rt * s1) : brk + (u - at_brk) / (a + rt * s2);
    }
};

struct FlushColumn {
    int n = 2000;
    double v = 0.1;      // pore velocity over the column length
    double rt = 3.75;    // bulk density over porosity
    double f_eq = 1.0;   // share of the contaminant's sites in equilibrium (diffusion off)
    double cmc = 2.3, s_in = 1.0;
    Sorption monomers{1, 1.0e-3, 0.0};  // surfactant sorbed per mass of soil from its monomers
    FlushSorption sorb;
    double mono = 0.0, mic = 0.0;  // binding where sorbed surfactant / micelles exist
    double trace = 0.01;           // share of the phase's reference from which it binds in full
    double s_peak = 0.0;           // richest inflow (its micelles the reference, else the cmc); s_in where 0
    double c_start = 0.0;          // dissolved contaminant of the loaded column
    std::vector<double> probes;    // faces (in column lengths) whose fluxes are recorded
};

// The phases of a cell from its amounts per water volume.
struct FlushCells {
    explicit FlushCells(const FlushColumn& col)
        : g(col), n(static_cast<std::size_t>(col.n)), s_full(col.cmc + col.rt * col.monomers.q(col.cmc)),
          sorbed_ref(col.trace * col.monomers.q(col.cmc)),
          mic_ref(col.trace * std::max((col.s_peak > 0.0 ? col.s_peak : col.s_in) - col.cmc, col.cmc)), mono(n, 0.0),
          sm(n, 0.0),
          cd(n, col.c_start), cm(n, col.c_start), a(n, 1.0), mob(n, 1.0) {}
    const FlushColumn& g;
    std::size_t n;
    double s_full, sorbed_ref, mic_ref;
    std::vector<double> mono, sm, cd, cm, a, mob;

    void settle(std::size_t i, double su, double cu) {
        const double s = std::max(su, 0.0);
        mono[i] = s <= s_full ? conc_of(g.monomers, g.rt, 0.0, s, mono[i]) : g.cmc;
        const double micelles = s <= s_full ? 0.0 : s - s_full;
        sm[i] = mono[i] + micelles;
        mob[i] = 1.0 + (micelles > 0.0 ? g.mic * std::min(1.0, micelles / mic_ref) : 0.0);
        a[i] = mob[i] + g.rt * g.mono * std::min(1.0, g.monomers.q(mono[i]) / sorbed_ref);
        cd[i] = g.sorb.conc(g.rt * g.f_eq, a[i], std::max(cu, 0.0), cd[i]);
        cm[i] = mob[i] * cd[i];
    }
    double amount(std::size_t i) const { return a[i] * cd[i] + g.rt * g.f_eq * g.sorb.q(cd[i]); }
};

struct FlushRecord {
    OutletRecord contaminant, surfactant;
    std::vector<OutletRecord> probes, surf_probes;  // per probe: contaminant, surfactant
    double left = 0.0;                              // contaminant left in the column (per water flow)
};

// Clean water carrying `s_inflow(t)` of surfactant flushes the loaded column up to t_end;
// `watch`, where given, sees the cells at the end of every fine step.
inline FlushRecord solve_flush(const FlushColumn& g, double t_end, const std::function<double(double)>& s_inflow,
                               const std::function<void(double, const FlushCells&)>& watch = nullptr) {
    const double dx = 1.0 / g.n, dt = 0.8 * dx / g.v, cfl = g.v * dt / dx;
    FlushCells cells(g);
    const std::size_t n = cells.n;
    std::vector<double> su(n, 0.0), cu(n), su1(n), cu1(n), fs(n + 1), fc(n + 1), fs1(n + 1), fc1(n + 1);
    for (std::size_t i = 0; i < n; ++i) cu[i] = cells.amount(i);
    const std::vector<std::size_t> face = probe_faces(g.probes, dx, g.n);
    FlushRecord out;
    out.contaminant.dt = out.surfactant.dt = dt;
    out.probes.assign(face.size(), OutletRecord{dt, {0.0}});
    out.surf_probes = out.probes;
    for (double t = 0.0; t < t_end; t += dt) {
        const double in_s = s_inflow(t + 0.5 * dt);
        muscl_fluxes(cells.sm, in_s, fs);
        muscl_fluxes(cells.cm, 0.0, fc);
        for (std::size_t i = 0; i < n; ++i) {
            su1[i] = su[i] - cfl * (fs[i + 1] - fs[i]);
            cu1[i] = cu[i] - cfl * (fc[i + 1] - fc[i]);
            cells.settle(i, su1[i], cu1[i]);
        }
        muscl_fluxes(cells.sm, in_s, fs1);
        muscl_fluxes(cells.cm, 0.0, fc1);
        out.surfactant.cum.push_back(out.surfactant.cum.back() + 0.5 * (fs[n] + fs1[n]) * dt);
        out.contaminant.cum.push_back(out.contaminant.cum.back() + 0.5 * (fc[n] + fc1[n]) * dt);
        for (std::size_t k = 0; k < face.size(); ++k) {
            out.probes[k].cum.push_back(out.probes[k].cum.back() + 0.5 * (fc[face[k]] + fc1[face[k]]) * dt);
            out.surf_probes[k].cum.push_back(out.surf_probes[k].cum.back() + 0.5 * (fs[face[k]] + fs1[face[k]]) * dt);
        }
        for (std::size_t i = 0; i < n; ++i) {
            su[i] = 0.5 * su[i] + 0.5 * (su1[i] - cfl * (fs1[i + 1] - fs1[i]));
            cu[i] = std::max(0.5 * cu[i] + 0.5 * (cu1[i] - cfl * (fc1[i + 1] - fc1[i])), 0.0);
            cells.settle(i, su[i], cu[i]);
        }
        if (watch) watch(t + dt, cells);
    }
    for (double amount : cu) out.left += amount * dx / g.v;
    return out;
}

// A one-step spike of a series: a value above `ratio` times the larger of the values two
// steps before and two steps after it, and a local maximum.  The indices of the spikes.
inline std::vector<std::size_t> one_step_spikes(const std::vector<double>& c, double ratio = 1.5) {
    std::vector<std::size_t> at;
    for (std::size_t k = 2; k + 2 < c.size(); ++k) {
        const bool peak = c[k] >= c[k - 1] && c[k] >= c[k + 1];
        if (peak && c[k] > 0.0 && c[k] > ratio * std::max(c[k - 2], c[k + 2])) at.push_back(k);
    }
    return at;
}


// A column loaded with a contaminant on a concave two-segment isotherm (slope s1 up to
// brk, s2 < s1 beyond; the load sorbed per mass of soil), flushed with clean water
// carrying a surfactant below its cmc: no micelles, but the sorbed surfactant binds
// `mono` c per mass of soil.  Retardation factors at the contaminant's slopes without
// surfactant R1 = 1 + rt s1, R2 = 1 + rt s2, with it R_b = R1 + rt mono (below brk); the
// surfactant front's R_s = 1 + rt q_s(s_in)/s_in (its chord: the front is a shock or,
// linear, a contact).
// - Ahead of the front the water holds no surfactant: the clean water's desorption waves
//   from the inlet are a contact c0 -> brk at v/R2 and, at the kink, a fan of every speed
//   between v/R2 and v/R1 carrying brk.  With R2 < R_s < R1 the front overtakes the fan's
//   slower part, so next to it ahead the water holds brk (T_a = R1 brk per water volume).
// - Across the front (speed v/R_s) the contaminant's mass is conserved:
//       c_b - T_b/R_s = c_a - T_a/R_s,  T_b = R_b c_b  =>  c_b = brk (R1 - R_s)/(R_b - R_s).
//   Ahead the fan's characteristics run into the front, behind they leave it backward
//   (R_b > R_s): the front is admissible and the states unique.  Behind it the clean
//   inflow follows at v/R_b.
// So at x the water holds c0 up to R2 x/v, brk up to R_s x/v, then c_b: nothing ever
// above c0, nothing above brk once the first contact has passed.
struct BelowCmcFlush {
    double c0, brk, behind;
    double r_lower, r_upper, r_surf, r_behind;  // R1, R2, R_s, R_b
};

inline BelowCmcFlush below_cmc_flush(double rt, double brk, double s1, double s2, double loaded,
                                     const Sorption& surf, double s_in, double mono) {
    BelowCmcFlush f{};
    f.brk = brk;
    f.c0 = loaded <= s1 * brk ? loaded / s1 : brk + (loaded - s1 * brk) / s2;
    f.r_lower = 1.0 + rt * s1;
    f.r_upper = 1.0 + rt * s2;
    f.r_surf = 1.0 + rt * surf.q(s_in) / s_in;
    f.r_behind = f.r_lower + rt * mono;
    f.behind = brk * (f.r_lower - f.r_surf) / (f.r_behind - f.r_surf);
    return f;
}


// A column loaded with a contaminant (dissolved c0, concave isotherm q), flushed with
// clean water carrying a surfactant above its cmc: behind the surfactant front micelles
// carry `mic` c besides the water's c and the sorbed surfactant binds `mono` c per mass
// of soil.  The front (a shock, its chord R_s = (s_full + s_in - cmc)/s_in with s_full
// the amount per water volume at the cmc) outruns the contaminant ahead of it
// (T0/c0 > R_s, T the amount per water volume), which it sweeps into the micellar water
// behind it.  Across the front the contaminant's mass is conserved,
//     (1 + mic) c_b - T_b(c_b)/R_s = c0 - T0/R_s,  T_b(c) = (1 + mic + rt mono) c + rt q(c),
// and behind it the clean inflow desorbs it in a fan whose characteristics have
// R(c) = (1 + mic + rt mono + rt q'(c))/(1 + mic), all slower than the front: at x
// the mobile concentration is c0 up to R_s x/v, (1 + mic) c_b up to R(c_b) x/v, and
// falls along the fan to 0 at R(0) x/v, after which nothing is left.
struct AboveCmcFlush {
    double c0, peak;                  // initial water; mobile water behind the front
    double r_surf, r_head, r_tail;    // the front, the fan's head and tail
};

inline AboveCmcFlush above_cmc_flush(double rt, const Sorption& q, double c0, const Sorption& surf, double cmc,
                                     double s_in, double mono, double mic) {
    AboveCmcFlush f{};
    f.c0 = c0;
    f.r_surf = (cmc + rt * surf.q(cmc) + s_in - cmc) / s_in;
    const double a = 1.0 + mic + rt * mono;
    const double rhs = c0 - (c0 + rt * q.q(c0)) / f.r_surf;
    const auto excess = [&](double c) { return (1.0 + mic) * c - (a * c + rt * q.q(c)) / f.r_surf - rhs; };
    double lo = 0.0, hi = c0;
    while (excess(hi) > 0.0) hi *= 2.0;
    for (int it = 0; it < 200; ++it) {
        const double c = 0.5 * (lo + hi);
        (excess(c) > 0.0 ? lo : hi) = c;
    }
    const double c_b = 0.5 * (lo + hi);
    f.peak = (1.0 + mic) * c_b;
    f.r_head = (a + rt * q.dq(c_b)) / (1.0 + mic);
    f.r_tail = (a + rt * q.dq(0.0)) / (1.0 + mic);
    return f;
}

}  // namespace torva::physics
