#include "output/mass_balance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "output/balance_overall.hpp"
#include "output/result_file.hpp"

namespace torva {

namespace {

void surfactant_cell(ComponentMasses& m, const RunSetup& rs, const RunState& st, const LayerState& ls, int s,
                     int ix) {
    const double dx = st.col.delx(ix);
    const double w = dx * st.col.por(ix);
    const double bd = ls.cells.b_dens(ix);
    const LayerPhases& ph = ls.ph;
    m.tot = m.tot + st.conc.s_tot(s, ix) * dx;
    m.diss = m.diss + ph.s_mono(s, ix) * w;
    m.mic = m.mic + ph.s_mic(s, ix) * w;
    for (int j = 1; j <= rs.dim.nj; ++j) m.sorb = m.sorb + ph.s_sorb(j, s, ix) * ls.cells.f_lith(j, ix) * bd * dx;
}

void contaminant_cell(ComponentMasses& m, const RunSetup& rs, const RunState& st, const LayerState& ls, int c,
                      int ix, MassState when) {
    const Dimensions& d = rs.dim;
    // Each product is taken left to right as written (concentration, weight, density,
    // length), so that the balance error, a small difference of these sums, does not
    // depend on a regrouping.
    const double dx = st.col.delx(ix);
    const double w = dx * st.col.por(ix);
    const double bd = ls.cells.b_dens(ix);
    const LayerPhases& ph = ls.ph;
    const bool start = when == MassState::start;
    m.tot = m.tot + st.conc.c_tot(c, ix) * dx;
    m.diss = m.diss + ph.c_diss(c, ix) * w;
    m.red = m.red + ph.c_red(c, ix) * w;
    for (int j = 1; j <= d.nj; ++j) {
        const double fl = ls.cells.f_lith(j, ix);
        const double share = start ? st.soil.f_eq(j, c) : 1.0;
        m.sorb = m.sorb + share * ph.c_sorb(j, c, ix) * fl * bd * dx;
        for (int k = 1; k <= d.nk; ++k) m.diff = m.diff + ph.c_diff(k, j, c, ix) * st.soil.f_grli(k, j, ix) * bd * dx;
    }
    for (int s = 1; s <= d.fs * d.ns; ++s) {
        m.mic = m.mic + ph.c_mic(s, c, ix) * w;
        for (int j = 1; j <= d.nj; ++j) m.mono = m.mono + ph.c_mono(j, s, c, ix) * ls.cells.f_lith(j, ix) * bd * dx;
    }
}

}  // namespace

ComponentMasses column_masses(const RunSetup& rs, const RunState& st, const LayerState& ls, int q, MassState when) {
    const int fs_ns = rs.dim.fs * rs.dim.ns;
    ComponentMasses m;
    for (int ix = 1; ix <= ls.nix; ++ix) {
        if (q <= fs_ns) {
            surfactant_cell(m, rs, st, ls, q, ix);
        } else {
            contaminant_cell(m, rs, st, ls, q - fs_ns, ix, when);
        }
    }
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

double balance_error(double introduced, double missing, double accounted, double tol_abs) {
    if (std::fabs(introduced) > tol_abs) return missing / introduced / 0.01;
    if (std::fabs(missing) <= tol_abs) return 0.0;
    // |accounted| >= |missing| - |introduced| > 0 here.
    return missing / std::max(std::fabs(introduced), std::fabs(accounted)) / 0.01;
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
        r.bal_err = balance_error(introduced, missing, accounted, rs.par.tol_abs);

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
