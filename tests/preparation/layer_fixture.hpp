// A small layer for the preparation sections after the initial states: run and layer
// arrays allocated as the main program does, geometry, hydraulics, soil and totals
// filled directly (the earlier sections are not run), a protocol on unit 13.
#pragma once

#include <initializer_list>
#include <vector>

#include "preparation/prep_fixture.hpp"
#include "preparation/sections.hpp"
#include "run/allocate.hpp"

namespace torva::prep_support {

struct LayerShape {
    std::vector<double> delx;  // cell lengths; the cell count is their number
    int nj = 1, nk = 1;
    int nc = 1, fc = 1;  // contaminants
    int ns = 1, fs = 0;  // surfactants
    int nit = 3;
    int nbtc = 0, nprf = 0;
    int mxv = 50, mxip = 10, mxpic = 4, mxterm = 4;
};

class LayerPrep : public PrepTest {
protected:
    static constexpr int kIret = 19;
    RunSetup rs;
    Counts counts;
    RunState st;
    LayerState ls;
    PrepareContext ctx;

    // Allocates for the shape and fills a uniform soil: one lithocomponent of bulk
    // density 1600, porosity = effective porosity 0.4, pore velocity 1e-4, passage
    // times delx/va, steps of 100, flow rate 2e-6, linear isotherms of K 0.
    void build(const LayerShape& sh) {
        const int nix = static_cast<int>(sh.delx.size());
        Dimensions& d = rs.dim;
        d.nix = nix;
        d.nit = sh.nit;
        d.nj = sh.nj;
        d.nk = sh.nk;
        d.nc = sh.nc;
        d.fc = sh.fc;
        d.ns = sh.ns;
        d.fs = sh.fs;
        d.nbtc = sh.nbtc;
        d.nprf = sh.nprf;
        rs.geo.nmod = 1;
        RunParams& p = rs.par;
        p.mxv = sh.mxv;
        p.mxip = sh.mxip;
        p.mxpic = sh.mxpic;
        p.mxterm = sh.mxterm;
        p.mxitsub = 1;
        p.nrad = 1;
        p.mxp = 6;
        p.tol_abs = 1.0e-12;
        p.xacc = 1.0e-12;
        p.maxit = 200;
        rs.un.iout = kIout;
        rs.un.iret = kIret;
        counts.ncomp = sh.fs * sh.ns + sh.fc * sh.nc;
        counts.ncol = 5 * sh.fc * sh.nc + 2 * sh.fs * sh.ns;
        counts.ncomp_btc = counts.ncomp;
        allocate_run_arrays(st, rs, counts);
        allocate_layer_arrays(ls, rs, counts, 1, nix);

        double x = 0.0;
        for (int i = 1; i <= nix; ++i) {
            st.col.delx(i) = sh.delx[static_cast<std::size_t>(i - 1)];
            ls.cells.x(i) = x;
            x += st.col.delx(i);
            st.col.por(i) = st.col.epor(i) = 0.4;
            ls.cells.b_dens(i) = 1600.0;
            for (int j = 1; j <= sh.nj; ++j) ls.cells.f_lith(j, i) = j == 1 ? 1.0 : 0.0;
        }
        ls.cells.xout = x;
        set_velocity([](int) { return 1.0e-4; });
        st.col.flow_rate = 2.0e-6;
        for (int it = 1; it <= sh.nit; ++it) {
            st.tim.step(it) = 100.0;
            st.tim.tges(it) = st.tim.tges(it - 1) + 100.0;
        }
        for (int k = 1; k <= sh.nk; ++k) st.soil.rr(k) = 1.0e-3;
        for (int c = 1; c <= sh.nc; ++c)
            for (int j = 1; j <= sh.nj; ++j) {
                st.iso.isorp_ct(j, c) = 1;
                st.soil.f_eq(j, c) = 1.0;
            }
        for (int c = 1; c <= sh.nc; ++c)
            for (int s = 1; s <= sh.ns; ++s) st.iso.imono_ct(s, c) = st.iso.imic_ct(s, c) = 1;
        for (int s = 1; s <= sh.ns; ++s) {
            st.comp.cmc(s) = 1.0;
            for (int j = 1; j <= sh.nj; ++j) st.iso.isorp_s(j, s) = 1;
        }
    }

    // Pore velocity of each cell and the passage time delx/va.
    template <class F>
    void set_velocity(F va) {
        for (int i = 1; i <= ls.nix; ++i) {
            ls.cells.va(i) = va(i);
            ls.cells.maxt(i) = st.col.delx(i) / ls.cells.va(i);
        }
    }

    void protocol_on() { rs.sw.pr_mode(1) = 2; }

    PrepareArgs args() { return PrepareArgs{units, rs, counts, st, ls, ctx, 1}; }
};

}  // namespace torva::prep_support
