#include "output/mass_balance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include "output/balance_overall.hpp"
#include "output/first_element.hpp"
#include "output/result_file.hpp"

namespace torva {

namespace {

// The sums below take the arrays into local views once per component: their bounds
// then stay in registers over the cell loop instead of being reloaded through the state
// groups at every element, a measurable part of the step.

// Lithocomponents the lean sum takes its shares for on the stack.
constexpr long kLeanShares = 16;

ComponentMasses surfactant_cells(const RunSetup& rs, const RunState& st, const LayerState& ls, int s) {
    ComponentMasses m;
    const View<const double, 1> delx = st.col.delx, por = st.col.por, b_dens = ls.cells.b_dens;
    const View<const double, 2> s_tot = st.conc.s_tot, s_mono = ls.ph.s_mono, s_mic = ls.ph.s_mic;
    const View<const double, 2> f_lith = ls.cells.f_lith;
    const View<const double, 3> s_sorb = ls.ph.s_sorb;
    for (int ix = 1; ix <= ls.nix; ++ix) {
        const double dx = delx(ix);
        const double w = dx * por(ix);
        const double bd = b_dens(ix);
        m.tot = m.tot + s_tot(s, ix) * dx;
        m.diss = m.diss + s_mono(s, ix) * w;
        m.mic = m.mic + s_mic(s, ix) * w;
        for (int j = 1; j <= rs.dim.nj; ++j) m.sorb = m.sorb + s_sorb(j, s, ix) * f_lith(j, ix) * bd * dx;
    }
    return m;
}

// The arrays of the lean sum below at their first elements, for contaminant c.
struct LeanMassArrays {
    const double *delx, *por, *b_dens, *c_tot, *c_diss, *c_red, *f_lith, *share, *c_sorb, *c_diff, *f_grli;
};

// The sums of contaminant c over the cells where no surfactant is simulated: the same
// products taken the same way, added in the same order, as the general loop below.
// With the sizes known where it is called, the one-lithocomponent column of one grain
// class is compiled for them.
[[gnu::always_inline]] inline ComponentMasses lean_contaminant_cells(const LeanMassArrays& a, int c, long nc,
                                                                    long nix, long nj, long nkj) {
    double tot = 0.0, diss = 0.0, red = 0.0, sorb = 0.0, diff = 0.0;
    for (long i0 = 0; i0 < nix; ++i0) {
        const long ic = i0 * nc + c - 1;
        const double dx = a.delx[i0];
        const double w = dx * a.por[i0];
        const double bd = a.b_dens[i0];
        tot = tot + a.c_tot[ic] * dx;
        diss = diss + a.c_diss[ic] * w;
        red = red + a.c_red[ic] * w;
        const double* fl = a.f_lith + i0 * nj;
        const double* cs = a.c_sorb + ic * nj;
        for (long j = 0; j < nj; ++j) sorb = sorb + a.share[j] * cs[j] * fl[j] * bd * dx;
        const double* cd = a.c_diff + ic * nkj;
        const double* fg = a.f_grli + i0 * nkj;
        for (long t = 0; t < nkj; ++t) diff = diff + cd[t] * fg[t] * bd * dx;
    }
    return ComponentMasses{tot, diss, sorb, 0.0, 0.0, diff, red};
}

// The lean sum where the arrays have the layer's shapes; false where one has another.
bool lean_contaminant_sum(const RunSetup& rs, const RunState& st, const LayerState& ls, int c, MassState when,
                          ComponentMasses& m) {
    const Dimensions& d = rs.dim;
    const long nix = ls.nix, nc = d.nc, nj = d.nj, nk = d.nk;
    if (d.fs * d.ns != 0 || nj < 1 || nj > kLeanShares || nk < 1 || c < 1 || c > nc) return false;
    std::array<double, kLeanShares> share{};
    for (int j = 1; j <= nj; ++j) share[static_cast<std::size_t>(j - 1)] = 1.0;
    if (when == MassState::start) {
        const View<const double, 2> f_eq = st.soil.f_eq;
        if (f_eq.extent(1) < nj || f_eq.extent(2) < c) return false;
        for (int j = 1; j <= nj; ++j) share[static_cast<std::size_t>(j - 1)] = f_eq(j, c);
    }
    const LeanMassArrays a{first_of(st.col.delx.view(), {}, nix),
                           first_of(st.col.por.view(), {}, nix),
                           first_of(ls.cells.b_dens.view(), {}, nix),
                           first_of(st.conc.c_tot.view(), {nc}, nix),
                           first_of(ls.ph.c_diss.view(), {nc}, nix),
                           first_of(ls.ph.c_red.view(), {nc}, nix),
                           first_of(ls.cells.f_lith.view(), {nj}, nix),
                           share.data(),
                           first_of(ls.ph.c_sorb.view(), {nj, nc}, nix),
                           first_of(ls.ph.c_diff.view(), {nk, nj, nc}, nix),
                           first_of(st.soil.f_grli.view(), {nk, nj}, nix)};
    if (!(a.delx && a.por && a.b_dens && a.c_tot && a.c_diss && a.c_red && a.f_lith && a.c_sorb && a.c_diff &&
          a.f_grli))
        return false;
    m = nj == 1 && nk == 1 ? lean_contaminant_cells(a, c, nc, nix, 1, 1)
                           : lean_contaminant_cells(a, c, nc, nix, nj, nj * nk);
    return true;
}

ComponentMasses contaminant_cells(const RunSetup& rs, const RunState& st, const LayerState& ls, int c,
                                  MassState when) {
    ComponentMasses lean;
    if (lean_contaminant_sum(rs, st, ls, c, when, lean)) return lean;
    // The sums are kept in locals, not in the returned record: the compiler then need
    // not assume a store to them may change the bounds or data it reads.
    double tot = 0.0, diss = 0.0, red = 0.0, sorb = 0.0, diff = 0.0, mic = 0.0, mono = 0.0;
    const Dimensions& d = rs.dim;
    const int nix = ls.nix;
    const int nsurf = d.fs * d.ns;
    const bool start = when == MassState::start;
    const View<const double, 1> delx = st.col.delx, por = st.col.por, b_dens = ls.cells.b_dens;
    const View<const double, 2> c_tot = st.conc.c_tot, c_diss = ls.ph.c_diss, c_red = ls.ph.c_red;
    const View<const double, 2> f_lith = ls.cells.f_lith, f_eq = st.soil.f_eq;
    const View<const double, 3> c_sorb = ls.ph.c_sorb, c_mic = ls.ph.c_mic, f_grli = st.soil.f_grli;
    const View<const double, 4> c_diff = ls.ph.c_diff, c_mono = ls.ph.c_mono;
    // Each product is taken left to right as written (concentration, weight, density,
    // length), so that the balance error, a small difference of these sums, does not
    // depend on a regrouping.
    const int nj = d.nj;
    const std::size_t nkj = static_cast<std::size_t>(d.nk) * static_cast<std::size_t>(nj);
    for (int ix = 1; ix <= nix; ++ix) {
        const double dx = delx(ix);
        const double w = dx * por(ix);
        const double bd = b_dens(ix);
        tot = tot + c_tot(c, ix) * dx;
        diss = diss + c_diss(c, ix) * w;
        red = red + c_red(c, ix) * w;
        for (int j = 1; j <= nj; ++j) {
            const double fl = f_lith(j, ix);
            const double share = start ? f_eq(j, c) : 1.0;
            sorb = sorb + share * c_sorb(j, c, ix) * fl * bd * dx;
        }
        // The grain classes of every lithocomponent, k fastest: c_diff(., ., c, ix) and
        // f_grli(., ., ix) are blocks of the same layout, summed in storage order.
        const std::span<const double> cd = c_diff.slice(ix).slice(c).flat();
        const std::span<const double> fg = f_grli.slice(ix).flat();
        for (std::size_t t = 0; t < nkj; ++t) diff = diff + cd[t] * fg[t] * bd * dx;
        for (int s = 1; s <= nsurf; ++s) {
            mic = mic + c_mic(s, c, ix) * w;
            for (int j = 1; j <= nj; ++j) mono = mono + c_mono(j, s, c, ix) * f_lith(j, ix) * bd * dx;
        }
    }
    return ComponentMasses{tot, diss, sorb, mic, mono, diff, red};
}

}  // namespace

ComponentMasses column_masses(const RunSetup& rs, const RunState& st, const LayerState& ls, int q, MassState when) {
    const int fs_ns = rs.dim.fs * rs.dim.ns;
    ComponentMasses m = q <= fs_ns ? surfactant_cells(rs, st, ls, q) : contaminant_cells(rs, st, ls, q - fs_ns, when);
    // A tracer run starts without phases: its whole total is in the water.
    if (when == MassState::start && rs.sw.sim_mode == 0) m.diss = m.tot;
    const double a = st.col.flow_area;
    m.tot = (m.tot + m.diff) * a;
    m.diff = m.diff * a;
    m.diss = m.diss * a;
    m.red = m.red * a;
    m.sorb = m.sorb * a;
    m.mono = m.mono * a;
    m.mic = m.mic * a;
    return m;
}

double balance_error(double introduced, double missing, double accounted, double floor) {
    const double reference = std::max(introduced, floor);
    if (reference != 0.0) {
        const double e = missing / reference / 0.01;
        if (std::isfinite(e) || !std::isfinite(missing)) return e;
        // A reference so small that the quotient overflows (a subnormal mass without a
        // threshold): against the larger side, which bounds the error by 100 %.
        return missing / std::max(std::fabs(introduced), std::fabs(accounted)) / 0.01;
    }
    if (missing == 0.0) return 0.0;
    // accounted = -missing here, so it is not 0.
    return missing / std::fabs(accounted) / 0.01;
}

double balance_floor(const RunSetup& rs, const RunState& st, const LayerState& ls) {
    const double eps_low = rs.par.eps_low;
    if (!(eps_low > 0.0)) return 0.0;
    double water = 0.0;
    for (int ix = 1; ix <= ls.nix; ++ix) water = water + st.col.por(ix) * st.col.delx(ix);
    const double floor = eps_low * water * st.col.flow_area;
    return std::isfinite(floor) ? floor : 0.0;
}

namespace {

std::string_view name_of(const RunSetup& rs, const RunState& st, int q) {
    const int fs_ns = rs.dim.fs * rs.dim.ns;
    return q <= fs_ns ? std::string_view(st.comp.surf_nam(q)) : std::string_view(st.comp.cont_nam(q - fs_ns));
}

}  // namespace

void write_balance_headers(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls) {
    const int ibl1 = rs.un.ibl1, ibl2 = rs.un.ibl2, fs_ns = rs.dim.fs * rs.dim.ns;
    std::array<std::string_view, 2 * mxcomp> names{};
    for (int q = 1; q <= counts.ncomp; ++q) names[static_cast<std::size_t>(q - 1)] = name_of(rs, st, q);
    write_ba1_header(units, ibl1);
    write_ba2_header(units, ibl2, std::span<const std::string_view>(names.data(), static_cast<std::size_t>(counts.ncomp)));
    ls.ph.m_red_tot.fill(0.0);
    for (int q = 1; q <= counts.ncomp; ++q) {
        const ComponentMasses m = column_masses(rs, st, ls, q, MassState::start);
        st.conc.mass0(q) = m.tot;
        if (q == 1) write_ba1_separator(units, ibl1);
        write_ba1_initial(units, ibl1, names[static_cast<std::size_t>(q - 1)], m.tot);
        if (q == 1) write_ba2_initial_heading(units, ibl2);
        if (q <= fs_ns) {
            write_ba2_surfactant(units, ibl2, q, m);
        } else {
            write_ba2_contaminant(units, ibl2, q, m, 0.0);
        }
    }
}

void mass_balance_step(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int it) {
    const int ibl1 = rs.un.ibl1, ibl2 = rs.un.ibl2, idat = rs.un.idat, fs_ns = rs.dim.fs * rs.dim.ns;
    ConcentrationState& conc = st.conc;
    const double floor = balance_floor(rs, st, ls);
    for (int q = 1; q <= counts.ncomp; ++q) {
        const bool surfactant = q <= fs_ns;
        const int c = q - fs_ns;
        const ComponentMasses m = column_masses(rs, st, ls, q, MassState::step);
        OverallRow r;
        r.inp = conc.massinp(q);
        r.out = conc.massout(q);
        r.red = m.red;
        r.m_tot = m.tot;
        if (!surfactant) ls.ph.m_red_tot(c) = ls.ph.m_red_tot(c) + m.red;
        conc.tot_massinp(q) = conc.tot_massinp(q) + r.inp;
        conc.tot_massout(q) = conc.tot_massout(q) + r.out;
        r.tot_inp = conc.tot_massinp(q);
        r.tot_out = conc.tot_massout(q);
        r.red_tot = surfactant ? 0.0 : ls.ph.m_red_tot(c);
        const double introduced = r.tot_inp + conc.mass0(q);
        double missing = introduced - r.tot_out - r.m_tot;
        if (!surfactant) missing = missing - r.red_tot;
        const double accounted = r.tot_out + r.m_tot + r.red_tot;
        r.bal_err = balance_error(introduced, missing, accounted, floor);

        const std::string_view name = name_of(rs, st, q);
        if (q == 1) write_ba1_separator(units, ibl1);
        if (q == 1) write_ba2_step_heading(units, ibl2, it);
        if (surfactant) {
            write_ba1_surfactant(units, ibl1, it, name, r);
            write_result_balance_s(units, idat, q, r.inp, r.out, r.m_tot);
            write_ba2_surfactant(units, ibl2, q, m);
        } else {
            write_ba1_contaminant(units, ibl1, it, name, r);
            write_result_balance_c(units, idat, c, r.inp, r.out, r.red, r.m_tot);
            write_ba2_contaminant(units, ibl2, q, m, r.red_tot);
        }
    }
}

}  // namespace torva
