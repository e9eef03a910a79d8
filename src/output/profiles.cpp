#include "output/profiles.hpp"

#include <algorithm>

#include "output/mass_balance.hpp"
#include "output/rows.hpp"

namespace torva {

void profile_columns(const RunSetup& rs, const RunState& st, const LayerState& ls, int ix, std::span<double> out,
                     MassState when) {
    const int nct = rs.dim.fc * rs.dim.nc;
    const int nst = rs.dim.fs * rs.dim.ns;
    const int nj = rs.dim.nj;
    const int nk = rs.dim.nk;
    const LayerPhases& ph = ls.ph;
    const double por = st.col.por(ix);
    const double rho = ls.cells.b_dens(ix);
    std::size_t i = 0;
    // The solid-phase columns weigh the stored contents as the mass balance does: after a
    // step the sorbed value already is the equilibrium share, at the start of the layer
    // it is the full isotherm value of which the share f_eq is sorbed; the grain content
    // is the whole of it.
    const bool start = when == MassState::start;
    for (int c = 1; c <= nct; ++c) {
        double mic = 0.0;
        double mono = 0.0;
        for (int s = 1; s <= nst; ++s) {
            mic += ph.c_mic(s, c, ix) * por;
            for (int j = 1; j <= nj; ++j) mono += ls.cells.f_lith(j, ix) * ph.c_mono(j, s, c, ix) * rho;
        }
        double sorb = 0.0;
        double diff = 0.0;
        for (int j = 1; j <= nj; ++j) {
            if (start)
                sorb += st.soil.f_eq(j, c) * ls.cells.f_lith(j, ix) * ph.c_sorb(j, c, ix) * rho;
            else
                sorb += ls.cells.f_lith(j, ix) * ph.c_sorb(j, c, ix) * rho;
            for (int k = 1; k <= nk; ++k) diff += st.soil.f_grli(k, j, ix) * ph.c_diff(k, j, c, ix) * rho;
        }
        out[i++] = ph.c_diss(c, ix) * por;
        out[i++] = mic;
        out[i++] = sorb;
        out[i++] = diff;
        out[i++] = mono;
    }
    for (int s = 1; s <= nst; ++s) {
        double sorbed = 0.0;
        for (int j = 1; j <= nj; ++j) sorbed += ph.s_sorb(j, s, ix);
        out[i++] = (ph.s_mono(s, ix) + ph.s_mic(s, ix)) * por;
        out[i++] = sorbed;
    }
}

namespace {

// Levers of a profile: time from the earlier step's end to the profile time (l1) and
// from the profile time to the later step's end (l2).
struct Levers {
    double l1 = 0.0;
    double l2 = 0.0;
};

Levers levers(const RunState& st, int p) { return {st.tim.ipollvr_prof(p, 1), st.tim.ipollvr_prof(p, 2)}; }

std::span<double> slot(Real4& a, int p, int where, int s, int n) {
    return {&a(1, p, where, s), static_cast<std::size_t>(n)};
}

// Linear in time, (l2*s1 + l1*s2)/(l1 + l2) as written, so that the values keep the
// round-off of that expression; a step of no length takes the later snapshot.
void interpolate(std::span<double> s1, std::span<const double> s2, const Levers& l) {
    const double sum = l.l1 + l.l2;
    if (sum <= 0.0) {
        std::copy(s2.begin(), s2.end(), s1.begin());
        return;
    }
    for (std::size_t i = 0; i < s1.size(); ++i) s1[i] = (l.l2 * s1[i] + l.l1 * s2[i]) / sum;
}

void profiles_spatial(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int it,
                      int& ierr) {
    const int nprf = rs.dim.nprf;
    const int ncol = counts.ncol;
    Real4& cprof = ls.prof.cprof;
    for (int p = 1; p <= nprf; ++p) {
        if (st.tim.is_relf_prof(p, 1) == it) {
            for (int ix = 1; ix <= ls.nix; ++ix) profile_columns(rs, st, ls, ix, slot(cprof, p, ix, 1, ncol));
        } else if (st.tim.is_relf_prof(p, 2) == it) {
            const Levers w = levers(st, p);
            for (int ix = 1; ix <= ls.nix; ++ix) {
                const std::span<double> s2 = slot(cprof, p, ix, 2, ncol);
                profile_columns(rs, st, ls, ix, s2);
                interpolate(slot(cprof, p, ix, 1, ncol), s2, w);
                const double xc = ls.cells.x(ix) + st.col.delx(ix) / 2.0;
                int e = 0;
                wri_prof(units, rs.un.iprf(nprf + p), kFmtAscii, ncol, xc, slot(cprof, p, ix, 1, ncol), e);
                if (e != 0) ierr = 1;
            }
        }
    }
}

// Values of a layered-mode row in row order (contaminants first) from a column of
// component values (surfactants first).
template <class Value>
void row_values(const RunSetup& rs, std::span<double> out, Value value) {
    const int nst = rs.dim.fs * rs.dim.ns;
    const int nct = rs.dim.fc * rs.dim.nc;
    std::size_t i = 0;
    for (int c = 1; c <= nct; ++c) out[i++] = value(nst + c);
    for (int s = 1; s <= nst; ++s) out[i++] = value(s);
}

// Writes a layered-mode row into the step file and, but for the Tecplot form (whose
// zones follow the last layer), into the profile file.
void write_layer_row(Units& units, const RunSetup& rs, int p, int n, double x, std::span<const double> v,
                     int& ierr) {
    const int nprf = rs.dim.nprf;
    int e = 0;
    wri_prof(units, rs.un.iprf(nprf + p), kFmtAscii, n, x, v, e);
    if (e != 0) ierr = 1;
    if (rs.sw.iformat == kFmtTecplot) return;
    wri_prof(units, rs.un.iprf(p), rs.sw.iformat, n, x, v, e);
    if (e != 0) ierr = 1;
}

void profiles_layered(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int it,
                      int& ierr) {
    const int n = counts.ncomp;
    const int imod = ls.imod;
    Real4& store = st.tim.cprof_lay;
    auto inflow = [&](int q) { return st.conc.c_inp(q, it); };
    auto outflow = [&](int q) { return st.tim.cbtc(q, 1, it, 1); };
    for (int p = 1; p <= rs.dim.nprf; ++p) {
        if (st.tim.is_relf_prof(p, 1) == it) {
            if (imod == 1) row_values(rs, slot(store, p, 0, 1, n), inflow);
            row_values(rs, slot(store, p, imod, 1, n), outflow);
        } else if (st.tim.is_relf_prof(p, 2) == it) {
            const Levers w = levers(st, p);
            if (imod == 1) {
                row_values(rs, slot(store, p, 0, 2, n), inflow);
                interpolate(slot(store, p, 0, 1, n), slot(store, p, 0, 2, n), w);
                write_layer_row(units, rs, p, n, 0.0, slot(store, p, 0, 1, n), ierr);
            }
            row_values(rs, slot(store, p, imod, 2, n), outflow);
            interpolate(slot(store, p, imod, 1, n), slot(store, p, imod, 2, n), w);
            write_layer_row(units, rs, p, n, st.tt.totrlength(imod), slot(store, p, imod, 1, n), ierr);
        }
    }
}

}  // namespace

void collect_profiles(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int it,
                      int& ierr) {
    if (rs.sw.sim_mode == 1)
        profiles_spatial(units, rs, counts, st, ls, it, ierr);
    else if (rs.sw.sim_mode == 5)
        profiles_layered(units, rs, counts, st, ls, it, ierr);
}

void store_profile_time0(const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls) {
    const int mode = rs.sw.sim_mode;
    if (mode != 1 && mode != 5) return;
    const int nst = rs.dim.fs * rs.dim.ns;
    const int imod = ls.imod;
    for (int p = 1; p <= rs.dim.nprf; ++p) {
        if (st.tim.is_relf_prof(p, 1) != 0 || st.tim.is_relf_prof(p, 2) != 1) continue;
        if (mode == 1) {
            for (int ix = 1; ix <= ls.nix; ++ix)
                profile_columns(rs, st, ls, ix, slot(ls.prof.cprof, p, ix, 1, counts.ncol), MassState::start);
            continue;
        }
        // Layered mode: the inflow of step 1, and the outflow the initial state gives,
        // summed over the travel-time cells as the outlet value of a step is.
        const int n = counts.ncomp;
        if (imod == 1) row_values(rs, slot(st.tim.cprof_lay, p, 0, 1, n), [&](int q) { return st.conc.c_inp(q, 1); });
        const LayerPhases& ph = ls.ph;
        auto mobile = [&](int q, int ix) {
            if (q <= nst) return ph.s_mono(q, ix) + ph.s_mic(q, ix);
            const int c = q - nst;
            double mic = 0.0;
            for (int s = 1; s <= nst; ++s) mic += ph.c_mic(s, c, ix);
            return ph.c_diss(c, ix) + mic;
        };
        row_values(rs, slot(st.tim.cprof_lay, p, imod, 1, n), [&](int q) {
            double sum = 0.0;
            for (int ix = 1; ix <= ls.nix; ++ix)
                sum += st.tt.pdf_arr(ix, imod) * mobile(q, ix) * ls.cells.deltau(ix);
            return sum;
        });
    }
}

}  // namespace torva
