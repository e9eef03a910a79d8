// An owned reactive-step set-up for the tests and the benchmark: the run and layer state
// of a column of nix cells, allocated as the main program allocates them, with plain
// defaults (one time step width, linear sorption, grains whose count matches their
// mass fraction) that a caller changes where it matters.  The protocol goes to a file
// of its own; the console to a string.
// No test framework here: the benchmark includes it as well.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "reaction/reaction.hpp"
#include "run/allocate.hpp"
#include "support/files.hpp"

namespace torva::test_support {

struct ReactionSizes {
    int nj = 1, nk = 1, nc = 1, ns = 1, fs = 0, nit = 4, mxitsub = 20, nix = 1;
    int nrad = 1;  // radial grain nodes (the grain model needs at least 2)
    int mxpic = 1;  // partitions per cell and component
};

struct ReactionCell {
    static constexpr int iout = 13;
    std::ostringstream con;
    std::istringstream in;
    Units units{con, in};
    std::string path;
    RunSetup rs;
    Counts counts;
    RunState st;
    LayerState ls;
    ReactionWorkspace work;

    explicit ReactionCell(const ReactionSizes& z, double dt = 1.0) {
        Dimensions& d = rs.dim;
        d.nix = z.nix;
        d.nit = z.nit;
        d.nj = z.nj;
        d.nk = z.nk;
        d.nc = z.nc;
        d.ns = z.ns;
        d.fc = 1;
        d.fs = z.fs;
        rs.geo.nmod = 1;
        RunParams& p = rs.par;
        p.mxv = 1;
        p.mxip = 2;
        p.mxpic = z.mxpic;
        p.mxitsub = z.mxitsub;
        p.maxit = 100;
        p.xacc = 1e-14;
        p.relax = 1.0;
        p.maxiter = 10;
        p.allowed = 0.5;
        p.mxterm = 60;
        p.n_inf = 60;
        p.eps_nochange = 0.0;
        p.eps_low = 0.0;
        p.nrad = z.nrad;
        p.maxit_bio = 200;
        p.xacc_bio = 1e-15;
        p.tol_abs = 1e-30;
        p.mxp = 6;
        rs.un.iout = iout;
        counts = counts_of(d);
        allocate_run_arrays(st, rs, counts);
        allocate_layer_arrays(ls, rs, counts, 1, z.nix);
        allocate_reaction_workspace(work, rs, counts);

        path = (std::filesystem::temp_directory_path() /
                ("torva_react_" + std::to_string(::getpid()) + "_" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt"))
                   .string();
        units.open(iout, path, OpenMode::replace);

        for (int it = 1; it <= d.nit; ++it) {
            st.tim.step(it) = dt;
            st.tim.tges(it) = it * dt;
        }
        for (int l = 1; l <= d.nj; ++l) {
            st.comp.p_dens(l) = 2.5;
            st.comp.nip_lith(l) = 0.1;
            for (int ict = 1; ict <= d.nc; ++ict) {
                st.soil.f_eq(l, ict) = 1.0;
                st.iso.isorp_ct(l, ict) = 1;
                st.comp.dapp(ict, l) = 1e-3;
            }
            for (int s = 1; s <= d.ns; ++s) st.iso.isorp_s(l, s) = 1;
        }
        for (int s = 1; s <= d.ns; ++s) {
            st.comp.cmc(s) = 1.0;
            for (int ict = 1; ict <= d.nc; ++ict) {
                st.iso.imono_ct(s, ict) = 1;
                st.iso.imic_ct(s, ict) = 1;
            }
        }
        for (int k = 1; k <= d.nk; ++k) st.soil.rr(k) = 0.05 * k;
        set_expo();
        for (int ix = 1; ix <= d.nix; ++ix) {
            st.col.por(ix) = 0.4;
            st.col.epor(ix) = 0.4;
            ls.cells.b_dens(ix) = 1.6;
            for (int l = 1; l <= d.nj; ++l) {
                ls.cells.f_lith(l, ix) = 1.0 / d.nj;
                for (int k = 1; k <= d.nk; ++k) st.soil.f_grli(k, l, ix) = 1.0 / (d.nj * d.nk);
            }
            for (int ict = 1; ict <= d.nc; ++ict) ls.ret.igen_nec(ict, ix) = 1;
        }
        set_grain_counts();
    }
    ~ReactionCell() { std::remove(path.c_str()); }
    ReactionCell(const ReactionCell&) = delete;
    ReactionCell& operator=(const ReactionCell&) = delete;

    // Series exponents -(m pi / r)^2 of every grain class.
    void set_expo() {
        const double pi = std::acos(-1.0);
        for (int k = 1; k <= rs.dim.nk; ++k)
            for (int m = 1; m <= rs.par.mxterm; ++m) st.work.expo(k, m) = -std::pow(m * pi / st.soil.rr(k), 2);
    }
    // Grains per bulk volume from the mass fractions: f_grli*b_dens over the mass of one
    // grain, so that a grain class in equilibrium with c holds
    // (nip_lith/p_dens + (1 - f_eq)*kd)*c per mass of soil.
    void set_grain_counts() {
        const double pi = std::acos(-1.0);
        for (int ix = 1; ix <= rs.dim.nix; ++ix)
            for (int l = 1; l <= rs.dim.nj; ++l)
                for (int k = 1; k <= rs.dim.nk; ++k) {
                    const double r = st.soil.rr(k);
                    ls.cells.gr_dens(k, l, ix) =
                        st.soil.f_grli(k, l, ix) * ls.cells.b_dens(ix) / (st.comp.p_dens(l) * 4.0 / 3.0 * pi * r * r * r);
                }
    }

    // The contaminant in the cell outside the grains, in the grains and degraded, per
    // bulk volume.
    double contaminant_mass(int ict, int ix = 1) const {
        const Dimensions& d = rs.dim;
        const double theta = st.col.por(ix);
        const double rho = ls.cells.b_dens(ix);
        const int nsurf = d.fs * d.ns;
        double water = ls.ph.c_diss(ict, ix) + ls.ph.c_red(ict, ix);
        for (int s = 1; s <= nsurf; ++s) water += ls.ph.c_mic(s, ict, ix);
        double solid = 0.0;
        for (int l = 1; l <= d.nj; ++l) {
            double on = ls.ph.c_sorb(l, ict, ix);
            for (int s = 1; s <= nsurf; ++s) on += ls.ph.c_mono(l, s, ict, ix);
            solid += ls.cells.f_lith(l, ix) * on;
            for (int k = 1; k <= d.nk; ++k) solid += st.soil.f_grli(k, l, ix) * ls.ph.c_diff(k, l, ict, ix);
        }
        return theta * water + rho * solid;
    }
    // The same before the step: the cell total and the grains.
    double grain_mass(int ict, int ix = 1) const {
        double m = 0.0;
        for (int l = 1; l <= rs.dim.nj; ++l)
            for (int k = 1; k <= rs.dim.nk; ++k) m += st.soil.f_grli(k, l, ix) * ls.ph.c_diff(k, l, ict, ix);
        return ls.cells.b_dens(ix) * m;
    }

    int react_step(int it, int ix = 1) {
        int ierr = -1;
        react(units, rs, counts, st, ls, work, ix, it, ierr);
        return ierr;
    }
    std::string protocol_text() {
        units.flush_all();
        return read_file(path);
    }
    // Grains on the analytic series that take up 16 times what the water holds (all
    // sites in the grains, kd 4), the cell holding `total` of contaminant 1.
    void fast_series_grains(double total) {
        st.soil.diff_mode = 2;
        st.soil.diff_cal = 1;
        st.iso.psorp_ct(1, 1, 1) = 4.0;
        st.soil.f_eq(1, 1) = 0.0;
        st.conc.c_tot(1, 1) = total;
    }
    void trace_on() {
        rs.sw.pr_mode(1) = 16;
        rs.sw.pr_mode(2) = 1;
        rs.sw.pr_mode(3) = rs.dim.nit;
    }
};

}  // namespace torva::test_support
