// Test fixture of the breakthrough and profile files: a small run of three cells and
// two steps with its state filled directly, and the files of every unit in a scratch
// directory.
//
// Three cells of 0.1 (centres 0.05, 0.15, 0.25; outlet 0.3), steps ending at 100 and
// 200 s, one contaminant "A" and one surfactant "S" (ncomp 2, ncol 7), one lithocomponent
// and one grain class, porosity 0.5, bulk density 2, f_eq 0.5 (which the profile
// columns must not apply).  Cell ix after step it holds dyadic values, so every column
// is exact: c_diss = ix*it, c_sorb = 0.5*ix*it, c_diff = 0.25*ix*it, c_mic = 0.0625*it,
// c_mono = 0.03125*it, s_mono = it, s_mic = 0.5*it, s_sorb = 0.125*it; "it" 0 is the
// initial state.  Breakthrough values: outlet S 0.5*it, A 0.25*it; observation point
// (x 0.15) S 0.75*it, A 0.375*it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run/allocate.hpp"
#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"
#include "support/files.hpp"
#include "support/scratch.hpp"

namespace torva::testing_output {

class OutputTest : public ::testing::Test {
protected:
    std::ostringstream con;
    std::istringstream con_in;
    Units units{con, con_in};
    std::filesystem::path dir;
    std::filesystem::path old_cwd;
    RunSetup rs;
    Counts counts;
    RunState st;
    LayerState ls;

    void SetUp() override {
        old_cwd = std::filesystem::current_path();
        dir = torva::test_support::fresh_scratch_dir("output");
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        units.close_all();
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(dir);
    }

    // The run in mode `mode`, format `iformat`, with nbtc observation points, the
    // profile times `tprof` and nmod layers of three cells each.
    void build(int mode, int iformat, int nbtc, std::vector<double> tprof, int nmod = 1) {
        Dimensions& d = rs.dim;
        d.nix = 3;
        d.nit = 2;
        d.nj = d.nk = d.nc = d.ns = 1;
        d.fc = d.fs = 1;
        d.nbtc = nbtc;
        d.nprf = static_cast<int>(tprof.size());
        rs.geo.nmod = nmod;
        rs.sw.sim_mode = mode;
        rs.sw.iformat = iformat;
        rs.fn.basnam = "run";
        rs.fn.basnam.resize(46, ' ');
        counts = {2, 7, 2};
        int u = 23;
        for (int j = 1; j <= nbtc + 1; ++j) rs.un.ibtc(j) = u++;
        for (int p = 1; p <= d.nprf; ++p) rs.un.iprf(p) = u++;
        for (int j = 1; j <= nbtc + 1; ++j) rs.un.ibtc(nbtc + 1 + j) = u++;
        for (int p = 1; p <= d.nprf; ++p) rs.un.iprf(d.nprf + p) = u++;
        allocate_run_arrays(st, rs, counts);
        st.comp.cont_nam(1) = "A                   ";
        st.comp.surf_nam(1) = "S                   ";
        st.soil.f_eq(1, 1) = 0.5;
        st.tim.tges(1) = 100.0;
        st.tim.tges(2) = 200.0;
        if (nbtc >= 1) st.tim.xbtc(1) = 0.15;
        for (int p = 1; p <= d.nprf; ++p) st.tim.tprof(p) = tprof[static_cast<std::size_t>(p - 1)];
        brackets();
        for (int it = 1; it <= 2; ++it) {
            st.tim.cbtc(1, 1, it, 1) = 0.5 * it;
            st.tim.cbtc(2, 1, it, 1) = 0.25 * it;
            if (nbtc >= 1) {
                st.tim.cbtc(1, 2, it, 1) = 0.75 * it;
                st.tim.cbtc(2, 2, it, 1) = 0.375 * it;
            }
        }
        for (int m = 1; m <= nmod; ++m) st.tt.totrlength(m) = 0.3 * m;
    }

    // Bracketing steps and levers of the profile times, as the preparation sets them.
    void brackets() {
        for (int p = 1; p <= rs.dim.nprf; ++p) {
            const double tp = st.tim.tprof(p);
            for (int k = 1; k <= rs.dim.nit; ++k) {
                if (st.tim.tges(k) >= tp && st.tim.tges(k - 1) <= tp) {
                    st.tim.is_relf_prof(p, 1) = k - 1;
                    st.tim.is_relf_prof(p, 2) = k;
                    st.tim.ipollvr_prof(p, 1) = tp - st.tim.tges(k - 1);
                    st.tim.ipollvr_prof(p, 2) = st.tim.tges(k) - tp;
                    break;
                }
            }
        }
    }

    // Layer imod of three cells, in the initial state.
    void layer(int imod) {
        allocate_layer_arrays(ls, rs, counts, imod, 3);
        for (int ix = 1; ix <= 3; ++ix) {
            ls.cells.x(ix) = 0.1 * (ix - 1);
            st.col.delx(ix) = 0.1;
            st.col.por(ix) = 0.5;
            ls.cells.b_dens(ix) = 2.0;
            ls.cells.f_lith(1, ix) = 1.0;
            st.soil.f_grli(1, 1, ix) = 1.0;
        }
        ls.cells.xout = 0.3;
        phases(0);
    }

    // The phases of every cell after step it (0: the initial state).
    void phases(int it) {
        const double t = it;
        for (int ix = 1; ix <= 3; ++ix) {
            const double c = ix * t;
            ls.ph.c_diss(1, ix) = c;
            ls.ph.c_sorb(1, 1, ix) = 0.5 * c;
            ls.ph.c_diff(1, 1, 1, ix) = 0.25 * c;
            ls.ph.c_mic(1, 1, ix) = 0.0625 * t;
            ls.ph.c_mono(1, 1, 1, ix) = 0.03125 * t;
            ls.ph.s_mono(1, ix) = t;
            ls.ph.s_mic(1, ix) = 0.5 * t;
            ls.ph.s_sorb(1, 1, ix) = 0.125 * t;
        }
    }

    void open(int unit, const std::string& name) { ASSERT_TRUE(units.open(unit, name, OpenMode::replace)); }
    std::string file(const std::string& name) {
        units.flush_all();
        return torva::test_support::read_file(dir / name);
    }
};

// Lines of a text.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace torva::testing_output
