// The post-step processing's own stretches: total checks and their blocks, the tracer
// mode, breakthrough sampling and the outlet value, and absent components.
#include <cmath>
#include <vector>

#include "output/mass_balance.hpp"
#include "output/postpare.hpp"
#include "output/result_file.hpp"
#include "output/post_fixture.hpp"

namespace torva::testing_output {
namespace {

// nix cells of length 1, porosity 0.5, bulk density 2, one lithocomponent.
class Postpare : public PostTest {
protected:
    void layer(LayerSize z, int mode) {
        make(z);
        rs.sw.sim_mode = mode;
        st.col.flow_area = 1.0;
        st.col.flow_rate = 0.5;
        for (int it = 1; it <= z.nit; ++it) st.tim.step(it) = 2.0;
        for (int ix = 1; ix <= z.nix; ++ix) {
            st.col.delx(ix) = 1.0;
            st.col.por(ix) = 0.5;
            ls.cells.b_dens(ix) = 2.0;
            ls.cells.f_lith(1, ix) = 1.0;
        }
    }
    // Dissolved contaminant c_diss(ix) = values[ix-1] only, totals and parcels to match.
    void dissolved(const std::vector<double>& values) {
        for (int ix = 1; ix <= ls.nix; ++ix) {
            ls.ph.c_diss(1, ix) = values[static_cast<std::size_t>(ix - 1)];
            st.conc.c_tot(1, ix) = 0.5 * ls.ph.c_diss(1, ix);
        }
        parcels_from_totals();
    }
    // Contaminants 1..n of cell ix on n lithocomponents: dissolved, sorbed and factor
    // varying with the cell and the contaminant, the total to match the phases.
    void mixed_phases(int n, int ix) {
        for (int c = 1; c <= n; ++c) {
            ls.ph.c_diss(c, ix) = 0.37 * ix + 0.11 * c;
            double sorbed = 0.0;
            for (int j = 1; j <= n; ++j) {
                ls.ph.c_sorb(j, c, ix) = 0.13 * ix * c + 0.9 * (j - 1);
                sorbed += ls.cells.f_lith(j, ix) * ls.ph.c_sorb(j, c, ix);
            }
            ls.ret.retard(c, ix) = 1.5 + 0.25 * ix + c;
            st.conc.c_tot(c, ix) = st.col.por(ix) * ls.ph.c_diss(c, ix) + ls.cells.b_dens(ix) * sorbed;
        }
    }
    // The layer of the lean-against-traced loop tests: four cells in mode `mode`, n
    // contaminants on n lithocomponents, nbtc positions, the post-step trace on in step 2.
    void loop_layer(int mode, int n, int nbtc) {
        LayerSize z;
        z.nix = 4;
        z.ns = 0;
        z.nc = n;
        z.nj = n;
        z.nbtc = nbtc;
        layer(z, mode);
        rs.sw.pr_mode.v = {32, 2, 2};
    }
    // Cell ix of that layer (after its widths, water contents and densities): its soil
    // mix, velocity, passage and travel times, pdf weight and mixed phases.
    void loop_cell(int n, int ix) {
        ls.cells.f_lith(1, ix) = n == 1 ? 1.0 : 0.3;
        if (n == 2) ls.cells.f_lith(2, ix) = 0.7;
        ls.cells.va(ix) = 0.1 * ix;
        ls.cells.maxt(ix) = 3.0 + ix;
        ls.cells.deltau(ix) = 0.5 + 0.1 * ix;
        st.tt.pdf_arr(ix, 1) = 0.2 * ix;
        mixed_phases(n, ix);
    }
};

// Both checks write their blocks (expected text: gfortran output of
// tests/data/output/failure_blocks_expected.f90), set ierr and let the step finish.
TEST_F(Postpare, FailedChecksReportAndFinishTheStep) {
    layer(LayerSize{}, 1);
    for (int ix = 1; ix <= 3; ++ix) {
        ls.ph.s_mono(1, ix) = 1.0;
        ls.ph.s_mic(1, ix) = 0.5;
        ls.ph.s_sorb(1, 1, ix) = 0.25;
        st.conc.s_tot(1, ix) = 1.25;  // 0.5*1.5 + 2*0.25
    }
    ls.ph.s_mono(1, 2) = 1.5;  // rebuilt 1.5
    st.conc.s_tot(1, 3) = 0.0;
    ls.ph.s_mic(1, 3) = 0.0;
    ls.ph.s_sorb(1, 1, 3) = 0.0;  // rebuilt 0.5 from nothing
    ls.ph.c_diss(1, 2) = -0.5;    // rebuilt contaminant total -0.25
    parcels_from_totals();
    int ierr = 0;
    postpare(units, rs, counts, st, ls, 1, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(file("run.out"), expected("failure_blocks.out"));
    EXPECT_EQ(st.conc.s_tot(1, 2), 1.5);
    EXPECT_EQ(st.conc.c_tot(1, 2), -0.25);
    EXPECT_NE(file("run.01.dat").find("__STEP:    1\n__MASS_BALANCE_S[1]"), std::string::npos);
    EXPECT_NE(file("run.01.ba1").find("     1 "), std::string::npos);
}

// A surfactant total rebuilt from the phases with round-off has not changed, however
// small tol_abs is: 1.25 entered, the phases give 1.25 * (1 + 2^-52), tol_abs 1e-20.
// A change of 1e-14 of it, some 45 units of round-off, is a change.
class SurfactantCheck : public Postpare {
protected:
    int run(double rel) {
        layer(LayerSize{}, 1);
        rs.par.tol_abs = 1e-20;
        for (int ix = 1; ix <= 3; ++ix) {
            ls.ph.s_mono(1, ix) = 2.5 * (1.0 + rel);
            st.conc.s_tot(1, ix) = 1.25;
        }
        parcels_from_totals();
        int ierr = 0;
        postpare(units, rs, counts, st, ls, 1, ierr);
        return ierr;
    }
};

TEST_F(SurfactantCheck, RoundOffIsNoChange) {
    EXPECT_EQ(run(std::ldexp(1.0, -52)), 0);
    EXPECT_EQ(file("run.out"), "");
}

TEST_F(SurfactantCheck, MoreThanRoundOffIsAChange) {
    EXPECT_EQ(run(1e-14), 1);
    EXPECT_NE(file("run.out").find("Total surfactant concentration has"), std::string::npos);
}

// The contaminant total is por * (dissolved + micellar) + b_dens * (admicellar sum +
// sorbed sum), the two bound sums formed apart: 1 on sorbed surfactant and twice
// 2^-53 on the lithocomponents give b_dens * (1 + 2^-52), which adding the sorbed
// terms one by one onto the admicellar sum would round away.  Expected value: that
// expression evaluated in the test.
TEST_F(Postpare, ContaminantTotalAddsTheBoundSumsApart) {
    LayerSize z;
    z.nix = 1;
    z.nj = 2;
    layer(z, 1);
    const double tiny = std::ldexp(1.0, -53);
    ls.cells.f_lith(2, 1) = 1.0;
    ls.ph.c_mono(1, 1, 1, 1) = 1.0;
    ls.ph.c_sorb(1, 1, 1) = tiny;
    ls.ph.c_sorb(2, 1, 1) = tiny;
    ls.ph.c_mic(1, 1, 1) = 0.25;
    ls.ph.c_diss(1, 1) = 0.125;
    parcels_from_totals();
    int ierr = -1;
    postpare(units, rs, counts, st, ls, 1, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(st.conc.c_tot(1, 1), 0.5 * (0.125 + 0.25) + 2.0 * (1.0 + (tiny + tiny)));
    EXPECT_EQ(ls.ret.rf(2, 1), 0.375);
}

// Tracer: totals from the parcels, all dissolved; no check, the parcels untouched,
// the outlet value from the outflow, retardation 1.
TEST_F(Postpare, TracerTakesTotalsFromParcels) {
    layer(LayerSize{}, 0);
    for (int ix = 1; ix <= 3; ++ix) {
        st.conc.s_tot(1, ix) = 0.1 * ix;
        st.conc.c_tot(1, ix) = 0.2 * ix;
        ls.ret.retard(1, ix) = 0.0;  // not set by the preparation in this mode
        ls.ret.retard(2, ix) = 0.0;
    }
    ls.ph.s_sorb(1, 1, 2) = 7.0;  // phases nobody computed: not checked
    parcels_from_totals();
    const ComponentMasses start = column_masses(rs, st, ls, 2, MassState::start);
    EXPECT_DOUBLE_EQ(start.diss, start.tot);  // 1.2 per unit cross-section, all in the water
    st.parc.yv(3, 1, 2) = 1.0;  // cell 1's contaminant partition after the transport
    st.conc.massout(2) = 0.3;
    int ierr = -1;
    postpare(units, rs, counts, st, ls, 1, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_DOUBLE_EQ(st.conc.c_tot(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(ls.ph.c_diss(1, 1), 2.0);  // total / porosity
    EXPECT_DOUBLE_EQ(ls.ph.s_mono(1, 3), 0.6);
    EXPECT_DOUBLE_EQ(ls.ret.rf(2, 2), 0.8);
    EXPECT_EQ(st.parc.yv(3, 1, 2), 1.0);
    EXPECT_DOUBLE_EQ(st.tim.cbtc(2, 1, 1, 1), 0.3);  // 0.3 / (0.5 * 2)
    EXPECT_EQ(ls.ret.retard(1, 2), 1.0);
    EXPECT_EQ(ls.ret.vret(2, 1), 1.0);
    EXPECT_EQ(ls.ret.passt(2, 2), 1.0);
    EXPECT_EQ(file("run.out"), "");
}

// Centres at 0.5, 1.5, 2.5, outlet at 3.  A position is sampled between its upstream
// point (a centre, or the inflow with the step's inflow concentration) and its
// downstream point (a centre, or the outlet with the step's outlet value); levers
// are the distances to the two points.  Hand-computed values.
TEST_F(Postpare, BreakthroughPositionsInterpolate) {
    LayerSize z;
    z.ns = 0;
    z.nbtc = 4;
    layer(z, 1);
    dissolved({1.0, 2.0, 3.0});
    st.conc.c_inp(1, 1) = 0.4;
    st.conc.massout(1) = 5.0;  // outlet value 5 / (0.5 * 2) = 5
    struct Pos {
        int up, down;
        double l1, l2, want;
    } pos[] = {{1, 2, 0.5, 0.5, 1.5},    // x = 1.0
               {0, 1, 0.25, 0.25, 0.7},  // x = 0.25, before the first centre
               {3, 4, 0.25, 0.25, 4.0},  // x = 2.75, after the last centre
               {0, 0, 0.0, 0.0, -7.0}};  // outside the column: never sampled
    for (int b = 1; b <= 4; ++b) {
        const Pos& p = pos[b - 1];
        st.tim.is_relf_btc(b, 1) = p.up;
        st.tim.is_relf_btc(b, 2) = p.down;
        st.tim.ipollvr_btc(b, 1) = p.l1;
        st.tim.ipollvr_btc(b, 2) = p.l2;
        st.tim.cbtc(1, 1 + b, 1, 1) = -7.0;
    }
    int ierr = -1;
    postpare(units, rs, counts, st, ls, 1, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_DOUBLE_EQ(st.tim.cbtc(1, 1, 1, 1), 5.0);
    for (int b = 1; b <= 4; ++b) EXPECT_DOUBLE_EQ(st.tim.cbtc(1, 1 + b, 1, 1), pos[b - 1].want) << b;
}

// Travel-time modes: the outlet value is the step's own sum of pdf * rf * deltau.
TEST_F(Postpare, TravelTimeOutletIsFreshSum) {
    LayerSize z;
    z.ns = 0;
    layer(z, 3);
    dissolved({1.0, 2.0, 4.0});
    for (int ix = 1; ix <= 3; ++ix) {
        st.tt.pdf_arr(ix, 1) = 0.5 * ix;
        ls.cells.deltau(ix) = 2.0;
    }
    st.tim.cbtc(1, 1, 2, 1) = 99.0;  // left from an earlier call of the same step
    st.tim.cbtc(1, 1, 2, 2) = 99.0;
    int ierr = -1;
    postpare(units, rs, counts, st, ls, 2, ierr);
    EXPECT_DOUBLE_EQ(st.tim.cbtc(1, 1, 2, 1), 1.0 * 1.0 + 2.0 * 2.0 + 3.0 * 4.0);  // 0.5*ix*2*rf
    EXPECT_EQ(st.tim.cbtc(1, 1, 2, 2), 0.0);
    EXPECT_DOUBLE_EQ(st.conc.c_btc(1), 17.0);

    // Each cell adds pdf * rf * deltau, taken left to right (expected: that sum here).
    dissolved({0.3, 0.7, 1.1});
    double sum = 0.0;
    for (int ix = 1; ix <= 3; ++ix) {
        st.tt.pdf_arr(ix, 1) = 0.1 * ix + 0.01;
        ls.cells.deltau(ix) = 0.7 + 0.04 * ix;
        sum = sum + st.tt.pdf_arr(ix, 1) * ls.ph.c_diss(1, ix) * ls.cells.deltau(ix);
    }
    postpare(units, rs, counts, st, ls, 1, ierr);
    EXPECT_EQ(st.tim.cbtc(1, 1, 1, 1), sum);
    EXPECT_EQ(st.conc.c_btc(1), sum);
}

// Absent components take the retardation of the cell above: a surfactant total of
// 1e-8 is absent and 2e-8 present, a contaminant total of 1e-12 absent and 1e-11
// present, whatever tol_abs.
TEST_F(Postpare, AbsentComponentsInheritRetardation) {
    layer(LayerSize{}, 1);
    rs.par.tol_abs = 1e-3;
    const double s[] = {1.0, 1e-8, 2e-8};
    const double c[] = {1.0, 1e-11, 1e-12};
    for (int ix = 1; ix <= 3; ++ix) {
        st.conc.s_tot(1, ix) = s[ix - 1];
        ls.ph.s_mono(1, ix) = s[ix - 1] / 0.5;
        st.conc.c_tot(1, ix) = c[ix - 1];
        ls.ph.c_diss(1, ix) = c[ix - 1] / 0.5;
        ls.cells.maxt(ix) = 10.0 * ix;
        for (int q = 1; q <= 2; ++q) ls.ret.retard(q, ix) = 1.0 + ix;
    }
    parcels_from_totals();
    int ierr = -1;
    postpare(units, rs, counts, st, ls, 1, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(ls.ret.retard(1, 2), 2.0);  // surfactant absent from cell 2
    EXPECT_EQ(ls.ret.retard(1, 3), 4.0);
    EXPECT_EQ(ls.ret.retard(2, 2), 3.0);
    EXPECT_EQ(ls.ret.retard(2, 3), 3.0);  // contaminant absent from cell 3
    EXPECT_EQ(ls.ret.passt(3, 2), 90.0);  // its own maxt times the inherited factor
}

// With class 6 on for the step, the cell's arithmetic goes to the protocol (expected
// text: gfortran output of the trace formats with these values); off for other steps.
TEST_F(Postpare, TraceOfOneCell) {
    LayerSize z;
    z.nix = 1;
    z.ns = 0;
    layer(z, 1);
    rs.sw.pr_mode.v = {32, 2, 2};
    ls.ph.c_diss(1, 1) = 1.0;     // rebuilt total 0.5
    st.conc.c_tot(1, 1) = 0.25;  // before the reactive step
    parcels_from_totals();
    int ierr = -1;
    postpare(units, rs, counts, st, ls, 1, ierr);
    EXPECT_EQ(file("run.out"), "");
    st.conc.c_tot(1, 1) = 0.25;
    st.parc.yv(1, 1, 1) = 0.25;
    postpare(units, rs, counts, st, ls, 2, ierr);
    EXPECT_EQ(file("run.out"),
              "\n cell no.     1\n"
              "\n    contaminant no. 1\n"
              "    c_tot = 0.50000000E+00\n"
              "    npincell =    1\n"
              "    tot_old = 0.25000000E+00\n"
              "    old partition data: yv[iv=  1,ip=  1] = 0.25000000E+00\n"
              "    new partition data yv[iv=  1,ip=  1] = 0.50000000E+00\n");
}

// A rise in cell 2 (from 1 to 2) whose partitions [1, 1.2], [1.2, 1.8], [1.8, 2] of
// heights 0, 1, 3 hold 1.2 and get 1.5 (dissolved 3.0): the step of length 2 moved
// them at the velocity the transport took, 0.2 (the next step's, va / retard = 1, is
// formed only after), a reach of 0.4.  Hand computation as in the redistribution's
// own test: 3/26, 19/13, 3 by the time in the cell; 0.375, 1.375, 3 in mode 2, where
// nothing moves.  Both cell loops, the lean one (step 1) and the traced one (step 2).
TEST_F(Postpare, RiseFollowsTheStepsReach) {
    struct Case {
        int mode, it;
        double want[3];
    };
    for (const Case& c : {Case{1, 1, {3.0 / 26.0, 19.0 / 13.0, 3.0}}, Case{1, 2, {3.0 / 26.0, 19.0 / 13.0, 3.0}},
                          Case{2, 1, {0.375, 1.375, 3.0}}}) {
        LayerSize z;
        z.nix = 2;
        z.ns = 0;
        layer(z, c.mode);
        rs.sw.pr_mode.v = {32, 2, 2};
        ls.cells.x(2) = 1.0;
        ls.ret.vret(1, 1) = 0.2;
        ls.ret.vret(2, 1) = 0.2;
        ls.ph.c_diss(1, 1) = 1.0;
        ls.ph.c_diss(1, 2) = 3.0;
        st.conc.c_tot(1, 1) = 0.5;
        st.conc.c_tot(1, 2) = 1.2;
        st.parc.nv(1) = 4;
        const double bound[] = {1.0, 1.2, 1.8, 2.0};
        const double height[] = {0.0, 1.0, 3.0};
        for (int k = 1; k <= 4; ++k) {
            const bool cell1 = k == 4;
            st.parc.nip(k, 1) = 1;
            st.parc.posx(k, 1, 1) = cell1 ? 1.0 : bound[k];
            st.parc.posx(k, 2, 1) = cell1 ? 0.0 : bound[k - 1];
            st.parc.xv(k, 1, 1) = st.parc.posx(k, 1, 1) - st.parc.posx(k, 2, 1);
            st.parc.yv(k, 1, 1) = cell1 ? 0.5 : height[k - 1];
            const int ix = cell1 ? 1 : 2;
            const int e = cell1 ? 1 : k;
            ls.rel.ipincell(1, e, 1, ix) = k;
            ls.rel.ipincell(2, e, 1, ix) = 1;
        }
        ls.rel.npincell(1, 1) = 1;
        ls.rel.npincell(1, 2) = 3;
        int ierr = -1;
        postpare(units, rs, counts, st, ls, c.it, ierr);
        EXPECT_EQ(ierr, 0);
        for (int k = 1; k <= 3; ++k)
            EXPECT_NEAR(st.parc.yv(k, 1, 1), c.want[k - 1], 1e-15) << "mode " << c.mode << " step " << c.it;
        EXPECT_EQ(st.parc.yv(4, 1, 1), 0.5);
        EXPECT_EQ(ls.ret.vret(2, 1), 1.0);
    }
}

// Without protocol a step without surfactant takes a lean cell loop; it must leave
// every total, height, factor and outlet value exactly as the traced loop does
// (expected values: the traced loop's own, step 2 traced, step 1 not, on the same
// state).  One contaminant on one lithocomponent (its own compiled loop) and two on
// two; cells with a rise, a fall, a change within round-off, a dissolved -0 and an
// evening-out flag; breakthrough by parcels (mode 1) and by travel time (mode 3).
TEST_F(Postpare, UntracedLoopMatchesTracedLoop) {
    struct Result {
        std::vector<double> tot, rf, vret, passt, heights, outlet;
    };
    for (const int mode : {1, 3, 11, 13}) {
        const int n = mode > 10 ? 1 : 2;
        auto step = [&](int it) {
            loop_layer(mode % 10, n, 0);
            for (int ix = 1; ix <= 4; ++ix) loop_cell(n, ix);
            ls.ph.c_diss(n, 4) = -0.0;
            ls.ret.even(1, 3) = 1;
            parcels_from_totals();
            st.conc.c_tot(1, 1) *= 0.9;            // rise onto the parcels
            st.conc.c_tot(n, 2) *= 1.1;            // fall
            st.conc.c_tot(1, 3) *= 1.0 + 0x1p-52;  // round-off: no change
            int ierr = -1;
            postpare(units, rs, counts, st, ls, it, ierr);
            EXPECT_EQ(ierr, 0);
            Result r;
            for (int c = 1; c <= n; ++c) {
                r.outlet.push_back(st.tim.cbtc(c, 1, it, 1));
                for (int ix = 1; ix <= 4; ++ix) {
                    r.tot.push_back(st.conc.c_tot(c, ix));
                    r.rf.push_back(ls.ret.rf(c, ix));
                    r.vret.push_back(ls.ret.vret(ix, c));
                    r.passt.push_back(ls.ret.passt(ix, c));
                    r.heights.push_back(st.parc.yv(5 - ix, 1, c));
                }
            }
            return r;
        };
        const Result lean = step(1);
        const Result traced = step(2);
        EXPECT_NE(file("run.out").find("new partition data"), std::string::npos) << "mode " << mode;
        for (const auto& [a, b] : {std::pair{&lean.tot, &traced.tot}, {&lean.rf, &traced.rf},
                                   {&lean.vret, &traced.vret}, {&lean.passt, &traced.passt},
                                   {&lean.heights, &traced.heights}, {&lean.outlet, &traced.outlet}}) {
            ASSERT_EQ(a->size(), b->size());
            for (std::size_t i = 0; i < a->size(); ++i) {
                EXPECT_EQ(std::signbit((*a)[i]), std::signbit((*b)[i])) << "mode " << mode << " entry " << i;
                EXPECT_EQ((*a)[i], (*b)[i]) << "mode " << mode << " entry " << i;
            }
        }
        EXPECT_FALSE(std::signbit(lean.rf.back())) << "a dissolved -0 leaves +0";
    }
}

// The same two loops where they differ in what they do: cells of unequal, non-unit
// widths holding two or three partitions of unequal heights, evening-out flags on
// such cells (one whose total changes, one whose total stays within round-off, so
// that only the evening moves its heights), and breakthrough positions inside cells,
// before the first centre and after the last (mode 1), which the traced loop samples
// cell by cell and the lean loop at the end; with two contaminants, a curved one whose
// front cell holds a clean partition.  Reference: the traced loop on the same state, to
// the bit.
TEST_F(Postpare, UntracedLoopMatchesTracedLoopOnPartitionedCells) {
    const double width[] = {0.4, 1.3, 0.7, 0.9};
    // Entries of cell ix: parcel nix - ix + 1 with two partitions; cell 2 also the
    // first partition of parcel 5.  Shares of the cell's width and relative heights.
    const double share[] = {0.35, 0.65, 0.0};
    const double share2[] = {0.3, 0.2, 0.5};
    const double rel[] = {0.6, 1.3, 0.9};
    struct Result {
        std::vector<double> tot, rf, vret, passt, heights, btc;
    };
    for (const int mode : {1, 3, 11, 13}) {
        const int n = mode > 10 ? 1 : 2;
        auto step = [&](int it) {
            loop_layer(mode % 10, n, 4);
            for (int ix = 1; ix <= 4; ++ix) {
                st.col.delx(ix) = width[ix - 1];
                st.col.por(ix) = 0.3 + 0.05 * ix;
                ls.cells.b_dens(ix) = 1.4 + 0.1 * ix;
                loop_cell(n, ix);
                ls.cells.maxt(ix) = width[ix - 1] / ls.cells.va(ix);
            }
            // Partitions whose content is the cell's total (up to round-off).
            for (int c = 1; c <= n; ++c) {
                st.parc.nv(c) = 5;
                for (int ix = 1; ix <= 4; ++ix) {
                    const int iv = 5 - ix;
                    const double* sh = ix == 2 ? share2 : share;
                    const int m = ix == 2 ? 3 : 2;
                    // The second contaminant's front has entered cell 2: its first
                    // partition is clean.
                    const bool front = c == 2 && ix == 2;
                    const auto height = [&](int k) { return front && k == 0 ? 0.0 : rel[k]; };
                    double content = 0.0;
                    for (int k = 0; k < m; ++k) content += sh[k] * height(k);
                    st.parc.nip(iv, c) = 2;
                    ls.rel.npincell(c, ix) = m;
                    for (int k = 0; k < m; ++k) {
                        const int pv = k < 2 ? iv : 5;
                        const int ip = k < 2 ? k + 1 : 1;
                        ls.rel.ipincell(1, k + 1, c, ix) = pv;
                        ls.rel.ipincell(2, k + 1, c, ix) = ip;
                        st.parc.xv(pv, ip, c) = sh[k] * width[ix - 1];
                        st.parc.yv(pv, ip, c) = height(k) / content * st.conc.c_tot(c, ix);
                    }
                }
                st.parc.nip(5, c) = 1;
            }
            ls.ret.even(1, 2) = 1;          // three partitions, total changes
            ls.ret.even(n, 3) = 1;          // two partitions, total stays
            st.conc.c_tot(1, 2) *= 0.9;     // rise onto the parcels
            st.conc.c_tot(n, 4) *= 1.1;     // fall
            if (n == 2) {
                // A curved contaminant in parcels whose total changes in its front
                // cell: the water behind the front is evened, the clean water kept.
                ls.ret.curved(2) = 1;
                st.conc.c_tot(2, 2) *= 1.05;  // a fall: the clean partition stays clean
            }
            struct Pos {
                int up, down;
                double l1, l2;
            } pos[] = {{1, 2, 0.3, 0.55}, {0, 1, 0.05, 0.15}, {3, 4, 0.6, 0.2}, {4, 5, 0.1, 0.35}};
            for (int b = 1; b <= 4; ++b) {
                st.tim.is_relf_btc(b, 1) = pos[b - 1].up;
                st.tim.is_relf_btc(b, 2) = pos[b - 1].down;
                st.tim.ipollvr_btc(b, 1) = pos[b - 1].l1;
                st.tim.ipollvr_btc(b, 2) = pos[b - 1].l2;
            }
            for (int c = 1; c <= n; ++c) st.conc.c_inp(c, it) = 0.77 * c;
            st.conc.massout(1) = 0.3;
            int ierr = -1;
            postpare(units, rs, counts, st, ls, it, ierr);
            EXPECT_EQ(ierr, 0);
            Result r;
            for (int c = 1; c <= n; ++c) {
                for (int b = 0; b <= 4; ++b) r.btc.push_back(st.tim.cbtc(c, 1 + b, it, 1));
                for (int ix = 1; ix <= 4; ++ix) {
                    r.tot.push_back(st.conc.c_tot(c, ix));
                    r.rf.push_back(ls.ret.rf(c, ix));
                    r.vret.push_back(ls.ret.vret(ix, c));
                    r.passt.push_back(ls.ret.passt(ix, c));
                }
                for (int iv = 1; iv <= 5; ++iv)
                    for (int ip = 1; ip <= 2; ++ip) r.heights.push_back(st.parc.yv(iv, ip, c));
            }
            return r;
        };
        const Result lean = step(1);
        const Result traced = step(2);
        EXPECT_NE(file("run.out").find("new partition data"), std::string::npos) << "mode " << mode;
        if (mode % 10 == 1) {
            EXPECT_NE(file("run.out").find("RELEVANCE"), std::string::npos) << "mode " << mode;
        }
        for (const auto& [a, b] : {std::pair{&lean.tot, &traced.tot}, {&lean.rf, &traced.rf},
                                   {&lean.vret, &traced.vret}, {&lean.passt, &traced.passt},
                                   {&lean.heights, &traced.heights}, {&lean.btc, &traced.btc}}) {
            ASSERT_EQ(a->size(), b->size());
            for (std::size_t i = 0; i < a->size(); ++i)
                EXPECT_EQ((*a)[i], (*b)[i]) << "mode " << mode << " entry " << i;
        }
    }
}

// State records: five values to a line in single precision; a switch selects only
// when it is 1; no surfactant instances without surfactants.  Expected text: gfortran
// output of (5(2x,e14.7)) with real() of the values; the first three print otherwise
// in double precision (0.1111112E+00, 0.4444444E+01, 0.1000000E+01).
TEST_F(Postpare, StateRecordsFiveToALine) {
    LayerSize z;
    z.nix = 6;
    z.ns = 0;
    layer(z, 1);
    rs.sw.c_print.v = {1, 2, 0, 0, 0, 0};
    rs.sw.s_print.v = {1, 1, 1};
    const double v[] = {0.11111115, 4.44444445, 0.99999996, 0.4, 0.5, 0.6};
    for (int ix = 1; ix <= 6; ++ix) ls.ph.c_diss(1, ix) = v[ix - 1];
    write_result_states(units, rs, ls);
    EXPECT_EQ(file("run.01.dat"),
              "__C_DISS[1]\n"
              "   0.1111111E+00   0.4444445E+01   0.9999999E+00   0.4000000E+00   0.5000000E+00\n"
              "   0.6000000E+00\n");
}

}  // namespace
}  // namespace torva::testing_output
