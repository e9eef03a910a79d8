// The layer loop: the start and completion lines, the layered mode's column arrays of
// each layer's own cell count filled from the copies, its heads, the inflow of a
// layer from the outflow of the one before, the release after a layer, and a failing
// layer.
#include "run/layer_loop.hpp"

#include <cmath>

#include "run/layer_fixture.hpp"

namespace torva {
namespace {

using test_support::LayerFixture;
using test_support::TempDir;

// What a layer's preparation saw.
struct Seen {
    int imod = 0, nix = 0, dim_nix = 0, bc_case = 0;
    long kf_extent = 0, delx_extent = 0, f_grli_extent = 0, c_tot_extent = 0;
    double kf = 0, head_in = 0, head_out = 0;
    bool delx_is_deltime = false;
    std::vector<double> c_inp;  // c_inp(c, t), t outer
};

class Loop : public LayerFixture {
protected:
    std::vector<Seen> seen;
    int failed = -1;

    // Watches every layer's preparation; the outlet values of layer m in step t are
    // 1000 m + 10 t + c.
    void watch() {
        stages.prepare = [this](Units&, const RunSetup& r, const Counts&, RunState& s, LayerState& l, int,
                                int& ierr) {
            Seen v;
            v.imod = l.imod;
            v.nix = l.nix;
            v.dim_nix = r.dim.nix;
            v.kf_extent = s.col.kf.extent(1);
            v.delx_extent = s.col.delx.extent(1);
            v.f_grli_extent = s.soil.f_grli.extent(3);
            v.c_tot_extent = s.conc.c_tot.extent(2);
            v.kf = s.col.kf(1);
            v.head_in = s.col.head_in;
            v.head_out = s.col.head_out;
            v.bc_case = s.col.bc_case;
            v.delx_is_deltime = true;
            for (int i = 1; i <= l.nix; ++i)
                v.delx_is_deltime = v.delx_is_deltime && s.col.delx(i) == s.tt.deltime(i, l.imod);
            for (int t = 1; t <= r.dim.nit; ++t)
                for (int c = 1; c <= 2; ++c) v.c_inp.push_back(s.conc.c_inp(c, t));
            seen.push_back(v);
            ierr = 0;
        };
        stages.postpare = [](Units&, const RunSetup&, const Counts&, RunState& s, LayerState& l, int it, int& ierr) {
            for (int c = 1; c <= 2; ++c) s.tim.cbtc(c, 1, it, 1) = 1000 * l.imod + 10 * it + c;
            ierr = 0;
        };
    }

    int loop(int lang = 1) {
        int ierr = -1;
        layer_loop(units, rs, counts, st, lang, stages, failed, ierr);
        return ierr;
    }
};

// Three layers of 10 column cells each (conductivities 1e-4, 2e-4, 4e-4, length 1
// each) with 40, 25 and 60 travel-time cells, heads 10 and 0 given.  Hand computed:
// resistance 1e4 + 5e3 + 2.5e3, flow rate 10/17500, heads at the layer ends 10, 30/7,
// 10/7, 0.
TEST_F(Loop, LayeredRunOfThreeLayers) {
    set_up(5, 30, 2, 0, 3);
    rs.geo.ixstart(1) = 1;
    rs.geo.ixstart(2) = 11;
    rs.geo.ixstart(3) = 21;
    rs.geo.ixstart(4) = 31;
    const int cells[] = {40, 25, 60};
    for (int m = 1; m <= 3; ++m) {
        rs.geo.ntimecells(m) = cells[m - 1];
        st.tt.pdftype(m) = 3;  // widths and densities as the input gave them
        for (int i = 1; i <= cells[m - 1]; ++i) st.tt.deltime(i, m) = 100.0 * m + i;
    }
    for (int i = 1; i <= 30; ++i) {
        st.col.kf(i) = i <= 10 ? 1e-4 : i <= 20 ? 2e-4 : 4e-4;
        st.col.por(i) = st.col.epor(i) = 0.3;
        st.col.sat(i) = 1.0;
        st.col.delx(i) = 0.1;
    }
    st.col.bc_case = 1;
    st.col.head_in = 10.0;
    st.col.head_out = 0.0;
    st.col.flow_area = 1.0;
    for (int t = 1; t <= 2; ++t)
        for (int c = 1; c <= 2; ++c) st.conc.c_inp(c, t) = 7.0;
    watch();

    int ierr = -1;
    prepare_layered_mode(units, rs, st, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_NEAR(st.col.flow_rate, 10.0 / 17500, 1e-15);
    EXPECT_EQ(loop(), 0);
    ASSERT_EQ(seen.size(), 3u);
    const double heads[] = {10.0, 30.0 / 7, 10.0 / 7, 0.0};
    for (int m = 1; m <= 3; ++m) {
        const Seen& v = seen[static_cast<std::size_t>(m - 1)];
        const int n = cells[m - 1];
        EXPECT_EQ(v.imod, m);
        EXPECT_EQ(v.nix, n);
        EXPECT_EQ(v.dim_nix, n);
        EXPECT_EQ(v.kf_extent, n);
        EXPECT_EQ(v.delx_extent, n);
        EXPECT_EQ(v.f_grli_extent, n);
        EXPECT_EQ(v.c_tot_extent, n);
        EXPECT_TRUE(v.delx_is_deltime) << m;
        EXPECT_EQ(v.kf, m == 1 ? 1e-4 : m == 2 ? 2e-4 : 4e-4);
        EXPECT_NEAR(v.head_in, heads[m - 1], 1e-12) << m;
        EXPECT_NEAR(v.head_out, heads[m], 1e-12) << m;
        EXPECT_EQ(v.bc_case, 2);
    }
    // Layer 1 runs with the input's inflow, each later one with the outflow before it.
    EXPECT_EQ(seen[0].c_inp, (std::vector<double>{7, 7, 7, 7}));
    EXPECT_EQ(seen[1].c_inp, (std::vector<double>{1011, 1012, 1021, 1022}));
    EXPECT_EQ(seen[2].c_inp, (std::vector<double>{2011, 2012, 2021, 2022}));
    EXPECT_EQ(st.conc.c_out(2, 2), 3022.0);
    // Start and completion lines of every layer; the last layer's files carry "00".
    for (int m = 1; m <= 3; ++m) {
        EXPECT_NE(con.str().find("\n Simulation of layer no.  " + std::to_string(m) + " started.\n"), std::string::npos);
        EXPECT_NE(con.str().find("\n Simulation of layer no.  " + std::to_string(m) + " completed.\n"),
                  std::string::npos);
    }
    EXPECT_TRUE(TempDir::exists("col.01.btc.sdo"));
    EXPECT_TRUE(TempDir::exists("col.02.btc.asc"));
    EXPECT_TRUE(TempDir::exists("col.00.btc.asc"));
    EXPECT_TRUE(TempDir::exists("col.03.dat"));
    // Released after the last layer.
    EXPECT_FALSE(st.col.kf.allocated());
}

// Layer 2 of 3 fails: layer 1 is completed, layer 2 only started, layer 3 never runs.
TEST_F(Loop, FailingLayerStopsTheLoop) {
    set_up(5, 3, 1, 0, 3);
    for (int m = 1; m <= 3; ++m) rs.geo.ntimecells(m) = 2;
    watch();
    auto watched = stages.prepare;
    stages.prepare = [watched](Units& u, const RunSetup& r, const Counts& c, RunState& s, LayerState& l, int lang,
                               int& ierr) {
        watched(u, r, c, s, l, lang, ierr);
        ierr = l.imod == 2 ? 1 : 0;
    };
    EXPECT_EQ(loop(2), 1);
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(con.str(),
              "\n Simulation von Schicht Nr.  1 gestartet.\n\n Starting calculation ...\n\n"
              "     1      0.10000E+02      0.10120E+04\n"  // time 10, the contaminant's outlet value
              "\n Simulation von Schicht Nr.  1 beendet.\n"
              "\n Simulation von Schicht Nr.  2 gestartet.\n");
}

// Outside the layered mode: one layer on the column as read, released afterwards.
TEST_F(Loop, SingleLayerOfTheColumn) {
    set_up(1, 4, 1);
    watch();
    EXPECT_EQ(loop(), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].nix, 4);
    EXPECT_EQ(seen[0].kf_extent, 4);
    EXPECT_FALSE(st.col.kf.allocated());
    EXPECT_TRUE(con.str().starts_with("\n Simulation of layer no.  1 started.\n"));
    EXPECT_TRUE(con.str().ends_with("\n Simulation of layer no.  1 completed.\n"));
}

}  // namespace
}  // namespace torva
