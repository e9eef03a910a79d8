// A small run set up by hand for the layer loop and driver: dimensions, units and
// names as the first pass would leave them, the run's arrays allocated, and a table
// of stages whose every call is recorded (and can be replaced by a test).
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run/allocate.hpp"
#include "run/layer_stages.hpp"
#include "support/scratch.hpp"

namespace torva::test_support {

class LayerFixture : public ::testing::Test {
protected:
    static constexpr int kIout = 13;
    TempDir dir;
    std::ostringstream con;
    Units units{con};
    RunSetup rs;
    Counts counts;
    RunState st;
    LayerStages stages;
    std::vector<std::string> calls;  // "stage:step:cell" of every recorded call

    // One column of nix cells, nit steps, one surfactant and one contaminant.
    void set_up(int sim_mode, int nix, int nit, int nbtc = 0, int nmod = 1) {
        Dimensions& d = rs.dim;
        d.nix = nix;
        d.nit = nit;
        d.nj = d.nk = d.nc = d.ns = 1;
        d.fc = d.fs = 1;
        d.nbtc = nbtc;
        rs.geo.nmod = nmod;
        rs.sw.sim_mode = sim_mode;
        rs.sw.iformat = 1;
        RunParams& p = rs.par;
        p.mxv = 5;
        p.mxip = 3;
        p.mxpic = 4;
        p.mxitsub = 2;
        p.mxterm = 2;
        p.mxp = 2;
        p.nrad = 2;
        p.tol_abs = 1.0e-12;
        rs.fn.basnam = pad("col", 46);
        UnitNumbers& un = rs.un;
        un.idat = 12;
        un.iout = kIout;
        un.ibl1 = 14;
        un.ibl2 = 15;
        un.ipdi = 18;
        un.iret = 19;
        int next = 23;
        for (int b = 1; b <= nbtc + 1; ++b) un.ibtc(b) = next++;
        for (int b = nbtc + 2; b <= 2 * nbtc + 2; ++b) un.ibtc(b) = next++;
        counts.ncomp = counts.ncomp_btc = 2;
        counts.ncol = 7;
        allocate_run_arrays(st, rs, counts);
        for (int it = 1; it <= nit; ++it) {
            st.tim.step(it) = 10.0;
            st.tim.tges(it) = 10.0 * it;
        }
        ASSERT_TRUE(units.open(kIout, "col.out", OpenMode::replace));
        record_all();
    }

    void record(const std::string& stage, int it = 0, int ix = 0) {
        std::string s = stage;
        // Appended piece by piece: GCC 12 at -O3 misreads ":" + std::string as an overlap.
        if (it != 0) s.append(":").append(std::to_string(it));
        if (ix != 0) s.append(":").append(std::to_string(ix));
        calls.push_back(s);
    }

    // Every stage records its call and does nothing else.
    void record_all() {
        stages.iniconc = [this](const RunSetup&, const Counts&, RunState&, LayerState&) { record("iniconc"); };
        stages.prepare = [this](Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int, int& ierr) {
            record("prepare");
            ierr = 0;
        };
        stages.snapshot_t0 = [this](const RunSetup&, const Counts&, RunState&, LayerState&) { record("t0"); };
        stages.workspace = [this](const RunSetup& r, const Counts& c, const LayerState& l) {
            record("workspace");
            return make_reaction_workspace(r, c, l);
        };
        stages.displace = [this](Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int it, int& ierr) {
            record("displace", it);
            ierr = 0;
        };
        stages.parc2cell = [this](Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int ix, int) {
            record("parc2cell", 0, ix);
        };
        stages.react = [this](Units&, const RunSetup&, const Counts&, RunState&, LayerState&, ReactionWorkspace&,
                              int ix, int it, int& ierr) {
            record("react", it, ix);
            ierr = 0;
        };
        stages.postpare = [this](Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int it, int& ierr) {
            record("postpare", it);
            ierr = 0;
        };
        stages.step_files = [this](Units&, const RunSetup&, const Counts&, const RunState&, int it, int& ierr) {
            record("steps", it);
            ierr = 1;  // a failed row must not stop the layer
        };
        stages.profbtc = [this](Units&, const RunSetup&, const Counts&, const RunState&, const LayerState&, int& ierr) {
            record("profbtc");
            ierr = 0;
        };
    }

    std::string protocol() {
        units.flush_all();
        return TempDir::read("col.out");
    }
};

}  // namespace torva::test_support
