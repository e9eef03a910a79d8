// The layer driver with recording stages: which stage runs when in every mode, what
// it is handed, how a failure stops the layer, the inheritance of retardation by
// empty cells and the rows around it, and the captions by output control.
//
// Expected call lists follow the driver's order: inflow, iniconc, files, prepare, the
// time-0 snapshot, per step transport, per cell summation and reactive step, post-step
// processing, the step files' rows, and after the loop the curves.
#include "run/layer_driver.hpp"

#include <algorithm>

#include "run/layer_fixture.hpp"

namespace torva {
namespace {

using test_support::LayerFixture;
using test_support::TempDir;

class Driver : public LayerFixture {
protected:
    LayerState ls;

    int run(int imod = 1) {
        allocate_layer_arrays(ls, rs, counts, imod, rs.dim.nix);
        LayerRun lr{units, rs, counts, st, ls, 1, stages};
        int ierr = -1;
        run_layer(lr, ierr);
        return ierr;
    }
    // Breakthrough values of component c at position j after step it: 100 j + 10 it + c.
    void mark_breakthrough() {
        Real4& cbtc = st.tim.cbtc;
        for (int c = 1; c <= 2; ++c)
            for (int j = 1; j <= rs.dim.nbtc + 1; ++j)
                for (int it = 1; it <= rs.dim.nit; ++it) cbtc(c, j, it, 1) = 100 * j + 10 * it + c;
    }
};

std::string steps(int it) { return "steps:" + std::to_string(it); }

TEST_F(Driver, StagesByMode) {
    struct Case {
        int sim_mode, nbtc;
        std::vector<std::string> calls;
    };
    // Two cells, two steps; the step files are written after every post-step processing.


    const std::vector<std::string> head = {"iniconc", "prepare", "t0"};
    auto cells = [](int it) {
        const std::string s = std::to_string(it);
        return std::vector<std::string>{"parc2cell:1", "react:" + s + ":1", "parc2cell:2", "react:" + s + ":2"};
    };
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Case cases[] = {
        {1, 1,
         join({head, {"workspace", "displace:1"}, cells(1), {"postpare:1", steps(1), "displace:2"},
               cells(2), {"postpare:2", steps(2), "profbtc"}})},
        {0, 0,
         join({head, {"displace:1", "postpare:1", steps(1), "displace:2", "postpare:2", steps(2),
                      "profbtc"}})},
        {2, 0,
         join({head, {"workspace"}, cells(1), {"postpare:1", steps(1)}, cells(2),
               {"postpare:2", steps(2), "profbtc"}})},
        {3, 1,
         join({head, {"workspace", "displace:1"}, cells(1), {"postpare:1", steps(1), "displace:2"}, cells(2),
               {"postpare:2", steps(2), "profbtc"}})},
    };
    for (const Case& c : cases) {
        TempDir fresh;
        calls.clear();
        con.str("");
        rs = RunSetup{};
        st = RunState{};
        set_up(c.sim_mode, 2, 2, c.nbtc);
        mark_breakthrough();
        EXPECT_EQ(run(), 0) << c.sim_mode;
        EXPECT_EQ(calls, c.calls) << c.sim_mode;
        // The layer's files are closed at its normal end.
        for (int u = 12; u <= 26; ++u) {
            if (u != kIout) {
                EXPECT_FALSE(units.is_open(u)) << c.sim_mode << " unit " << u;
            }
        }
        EXPECT_TRUE(protocol().ends_with(" Proper end of model simulation.\n\n\n")) << c.sim_mode;
        EXPECT_EQ(con.str().find("\n Starting calculation ...\n\n"), 0u) << c.sim_mode;
    }
}

// react fails in cell 2 of step 2: the later cells, the post-step processing, the rows
// and the curves are not done; the layer's files stay open; ierr 1.
TEST_F(Driver, FailingStageEndsTheLayerAtOnce) {
    set_up(1, 3, 3);
    stages.react = [this](Units&, const RunSetup&, const Counts&, RunState&, LayerState&, ReactionWorkspace&, int ix,
                          int it, int& ierr) {
        record("react", it, ix);
        ierr = it == 2 && ix == 2 ? 1 : 0;
    };
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(calls.back(), "react:2:2");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "postpare:2"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "profbtc"), 0);
    EXPECT_TRUE(units.is_open(12));
    EXPECT_TRUE(units.is_open(rs.un.ibtc(2)));

    // prepare fails: no calculation starts.
    TempDir fresh;
    calls.clear();
    con.str("");
    stages.prepare = [this](Units&, const RunSetup&, const Counts&, RunState&, LayerState&, int, int& ierr) {
        record("prepare");
        ierr = 1;
    };
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"iniconc", "prepare"}));
    EXPECT_EQ(con.str(), "");
}

// Cell totals after the summation: the surfactant in every cell; the contaminant in
// cell 1, exactly tol_abs in cell 2 (counts as none), twice tol_abs in cell 3.  The
// reactive step gives factor 1 + ix; cell 2's contaminant takes cell 1's factor 2,
// with vret = va/2 and passt = maxt*2 (va 1, maxt 5).  The retardation rows show the
// factors after the inheritance.  c_totprev holds the totals of the previous step's
// end (prepare's 99 at step 1).
TEST_F(Driver, EmptyCellsInheritAndTheRowsShowIt) {
    set_up(1, 3, 2);
    rs.sw.checkretardation = 1;
    std::vector<double> prev;
    stages.prepare = [](Units&, const RunSetup&, const Counts&, RunState& s, LayerState& l, int, int& ierr) {
        for (int i = 1; i <= 3; ++i) {
            l.cells.va(i) = 1.0;
            l.cells.maxt(i) = 5.0;
            s.conc.c_tot(1, i) = 99.0;
        }
        ierr = 0;
    };
    stages.parc2cell = [](Units&, const RunSetup&, const Counts&, RunState& s, LayerState&, int ix, int) {
        s.conc.s_tot(1, ix) = 1.0;
        s.conc.c_tot(1, ix) = ix == 1 ? 1.0 : ix == 2 ? 1.0e-12 : 2.0e-12;
    };
    stages.react = [](Units&, const RunSetup&, const Counts&, RunState&, LayerState& l, ReactionWorkspace&, int ix,
                      int, int& ierr) {
        l.ret.retard(1, ix) = 1.0 + ix;
        l.ret.retard(2, ix) = 1.0 + ix;
        ierr = 0;
    };
    stages.postpare = [&prev](Units&, const RunSetup&, const Counts&, RunState&, LayerState& l, int, int& ierr) {
        prev.push_back(l.ph.c_totprev(1, 1));
        ierr = 0;
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(ls.ret.retard(2, 2), 2.0);
    EXPECT_EQ(ls.ret.vret(2, 2), 0.5);
    EXPECT_EQ(ls.ret.passt(2, 2), 10.0);
    EXPECT_EQ(ls.ret.retard(2, 3), 4.0);
    EXPECT_EQ(ls.ret.retard(1, 2), 3.0);
    const std::string block = " 1\n      2.000      3.000      4.000\n 2\n      2.000      2.000      4.000\n";
    EXPECT_EQ(TempDir::read("col.01.ret"), "    1\n" + block + "    2\n" + block);
    EXPECT_EQ(prev, (std::vector<double>{99.0, 1.0}));
}

// No time step: masses still zeroed, the start record written, the curves and the
// closing still done.
TEST_F(Driver, NoTimeStep) {
    set_up(1, 2, 0);
    st.conc.tot_massinp.fill(5.0);
    st.conc.tot_massout.fill(5.0);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"iniconc", "prepare", "t0", "workspace", "profbtc"}));
    EXPECT_EQ(st.conc.tot_massinp(1), 0.0);
    EXPECT_EQ(st.conc.tot_massout(2), 0.0);
    EXPECT_EQ(con.str(), "\n Starting calculation ...\n\n");
    EXPECT_NE(protocol().find("\n Starting calculation ...\n\n"), std::string::npos);
}

// Captions and traces by output control (all classes on, steps 1 to 9) and mode; the
// start record whatever the output control says; the parcel listing's lines.
TEST_F(Driver, CaptionsByOutputControlAndMode) {
    auto caption = [](const char* text) {
        return std::string(60, '-') + "\n " + text + "\n " + std::string(60, '-');
    };
    struct Case {
        int sim_mode, code;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {0, 63,
         {caption("Calculation"), caption("Transport Step"), "\n\n Time Step No.     1\n\n\n Time step no.     1\n",
          "\n cell-to-parcel-re-distribution:\n\n"},
         {caption("Reactive Step"), caption("Post Preparation"), "parcel-to-cell"}},
        {2, 63,
         {caption("Reactive Step"), caption("Post Preparation"),
          "\n parcel-to-cell-distribution: cell no.     2\n\n cell #:   2\n"},
         {caption("Transport Step")}},
        {1, 0, {"\n Starting calculation ...\n\n"}, {caption("Calculation"), "Time Step No.", "cell #"}},
    };
    for (const Case& c : cases) {
        TempDir fresh;
        rs = RunSetup{};
        st = RunState{};
        set_up(c.sim_mode, 2, 1);
        rs.sw.pr_mode(1) = c.code;
        rs.sw.pr_mode(2) = 1;
        rs.sw.pr_mode(3) = 9;
        rs.sw.checkparcels = 1;
        EXPECT_EQ(run(), 0);
        const std::string p = protocol();
        for (const std::string& s : c.present) EXPECT_NE(p.find(s), std::string::npos) << c.sim_mode << ": " << s;
        for (const std::string& s : c.absent) EXPECT_EQ(p.find(s), std::string::npos) << c.sim_mode << ": " << s;
        // The listing: its header, and a step line only where the summation runs.
        const std::string header = "\n  ix   ic   np    [iv:ip]       [iv:ip]\n";
        EXPECT_EQ(TempDir::read("col.01.pdi"), c.sim_mode == 0 ? header : header + "\n Time step no.    1\n");
    }
}

}  // namespace
}  // namespace torva
