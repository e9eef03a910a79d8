// A small layer for the post-step tests: run and layer state allocated as the main
// program does, one parcel of one partition per cell and component (as the
// preparation leaves them), the layer's files open in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "run/allocate.hpp"
#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"
#include "support/files.hpp"
#include "support/scratch.hpp"
#include "support/scratch_test.hpp"

namespace torva::testing_output {

struct LayerSize {
    int nix = 3;
    int nit = 2;
    int ns = 1;  // surfactants simulated (0: none)
    int nc = 1;  // contaminants simulated (0: none)
    int nj = 1;
    int nk = 1;
    int nbtc = 0;
    int mxpic = 4;
};

class PostTest : public torva::test_support::ScratchTest {
protected:
    static constexpr int kIout = 13, kIdat = 12, kIbl1 = 14, kIbl2 = 15;
    RunSetup rs;
    Counts counts;
    RunState st;
    LayerState ls;
    int fs_ns = 0;

    PostTest() : ScratchTest("post", true) {}
    void SetUp() override {
        ScratchTest::SetUp();
        ASSERT_TRUE(units.open(kIout, "run.out", OpenMode::replace));
        ASSERT_TRUE(units.open(kIdat, "run.01.dat", OpenMode::replace));
        ASSERT_TRUE(units.open(kIbl1, "run.01.ba1", OpenMode::replace));
        ASSERT_TRUE(units.open(kIbl2, "run.01.ba2", OpenMode::replace));
    }

    // Allocates the run and the layer, in sim_mode 1 with every record switch off.
    void make(const LayerSize& z) {
        Dimensions& d = rs.dim;
        d.nix = z.nix;
        d.nit = z.nit;
        d.nj = z.nj;
        d.nk = z.nk;
        d.fs = z.ns > 0 ? 1 : 0;
        d.fc = z.nc > 0 ? 1 : 0;
        d.ns = z.ns > 0 ? z.ns : 1;
        d.nc = z.nc > 0 ? z.nc : 1;
        d.nbtc = z.nbtc;
        rs.geo.nmod = 1;
        RunParams& p = rs.par;
        p.mxv = z.nix + 2;
        p.mxip = 3;
        p.mxpic = z.mxpic;
        p.mxitsub = 1;
        p.mxterm = 1;
        p.nrad = 1;
        p.mxp = 1;
        p.tol_abs = 1.0e-12;
        rs.un.iout = kIout;
        rs.un.idat = kIdat;
        rs.un.ibl1 = kIbl1;
        rs.un.ibl2 = kIbl2;
        rs.sw.sim_mode = 1;
        fs_ns = d.fs * d.ns;
        counts = counts_of(d);
        allocate_run_arrays(st, rs, counts);
        allocate_layer_arrays(ls, rs, counts, 1, z.nix);
        for (int ix = 1; ix <= z.nix; ++ix) {
            ls.cells.va(ix) = 1.0;
            ls.cells.maxt(ix) = 1.0;
            for (int q = 1; q <= counts.ncomp; ++q) ls.ret.retard(q, ix) = 1.0;
        }
    }

    // One parcel per cell and component, one partition covering the cell, its height
    // the cell's total (parcel nix - k + 1 covers cell k).
    void parcels_from_totals() {
        const int nix = ls.nix;
        for (int q = 1; q <= counts.ncomp; ++q) {
            st.parc.nv(q) = nix;
            for (int k = 1; k <= nix; ++k) {
                const int iv = nix - k + 1;
                st.parc.nip(iv, q) = 1;
                st.parc.xv(iv, 1, q) = st.col.delx(k);
                st.parc.yv(iv, 1, q) = total(q, k);
                ls.rel.npincell(q, k) = 1;
                ls.rel.ipincell(1, 1, q, k) = iv;
                ls.rel.ipincell(2, 1, q, k) = 1;
            }
        }
    }

    double& total(int q, int ix) { return q <= fs_ns ? st.conc.s_tot(q, ix) : st.conc.c_tot(q - fs_ns, ix); }

    // What the partitions registered in a cell hold, per unit cross-section.
    double cell_content(int q, int ix) {
        double m = 0.0;
        for (int k = 1; k <= ls.rel.npincell(q, ix); ++k) {
            const int iv = ls.rel.ipincell(1, k, q, ix), ip = ls.rel.ipincell(2, k, q, ix);
            m += st.parc.xv(iv, ip, q) * st.parc.yv(iv, ip, q);
        }
        return m;
    }

    // The summation of the transport side before the reactive step.
    void sum_parcels() {
        for (int q = 1; q <= counts.ncomp; ++q) {
            for (int ix = 1; ix <= ls.nix; ++ix) total(q, ix) = cell_content(q, ix) / st.col.delx(ix);
        }
    }

    std::string file(const char* name) {
        units.flush_all();
        return torva::test_support::read_file(dir / name);
    }
    static std::string expected(const char* name) {
        return torva::test_support::read_file(std::filesystem::path(TORVA_TEST_DATA) / "output" / name);
    }
};

}  // namespace torva::testing_output
