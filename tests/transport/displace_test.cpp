// Transport-only runs: invariants after every step, the mass identity, sharp fronts and
// the outlet and inflow rules of single steps.
#include <algorithm>
#include <cmath>
#include <functional>

#include "transport/displace.hpp"
#include "transport/invariants.hpp"
#include "transport/transport_fixture.hpp"

namespace torva::transport_test {
namespace {

using Inflow = std::function<double(int ic, int it)>;  // inflow mass of a step

struct RunCase {
    const char* name;
    ColumnShape shape;
    double initial;  // initial height in every cell
    Inflow m0;
};

// Runs every step, checking the invariants and the mass identity after each; returns
// the outflow masses per step of component 1.
std::vector<double> run_checked(Units& units, Column& col, double initial, const Inflow& m0) {
    col.initial_parcels(initial);
    std::vector<double> out;
    for (int it = 1; it <= col.rs.dim.nit; ++it) {
        std::vector<double> before;
        for (int ic = 1; ic <= col.counts.ncomp; ++ic) {
            before.push_back(col.mass(ic));
            col.st.conc.m0(ic, it) = m0(ic, it);
        }
        int ierr = 1;
        displace(units, col.rs, col.counts, col.st, col.ls, it, ierr);
        EXPECT_EQ(ierr, 0) << "step " << it << "\n" << col.dump(1) << "\n" << col.dump(col.counts.ncomp);
        if (ierr != 0) break;
        const std::string why = check_parcel_state(col.rs, col.counts, col.st, col.ls);
        EXPECT_EQ(why, "") << "step " << it;
        if (!why.empty()) break;
        for (int ic = 1; ic <= col.counts.ncomp; ++ic) {
            const double in = col.st.conc.massinp(ic);
            const double outm = col.st.conc.massout(ic);
            EXPECT_EQ(in, m0(ic, it));
            const double scale = std::max(1.0, before[static_cast<std::size_t>(ic - 1)] + in);
            EXPECT_NEAR(col.mass(ic), before[static_cast<std::size_t>(ic - 1)] + in - outm, 1e-13 * scale)
                << "component " << ic << " step " << it;
        }
        out.push_back(col.st.conc.massout(1));
    }
    return out;
}

std::vector<double> ones(int n, double v) { return std::vector<double>(static_cast<std::size_t>(n), v); }

class RunTable : public TransportTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunTable, KeepsInvariantsAndMassAfterEveryStep) {
    Column col(GetParam().shape);
    run_checked(units, col, GetParam().initial, GetParam().m0);
    if (HasFailure()) ADD_FAILURE() << protocol();
}

// Inflow patterns: a step from the first step on, a pulse, alternating, none.
double step_in(int, int) { return 2.0; }
double pulse_in(int ic, int it) { return it >= 2 && it <= 4 ? 1.5 * ic : 0.0; }
double alternating_in(int ic, int it) { return it % 3 == 0 ? 0.5 + ic : 0.0; }
double no_in(int, int) { return 0.0; }

ColumnShape shape(std::vector<double> delx, std::vector<std::vector<double>> vret, double dt, int nit, int ns = 0) {
    ColumnShape s;
    s.delx = std::move(delx);
    s.vret = std::move(vret);
    s.dt = dt;
    s.nit = nit;
    s.ns = ns;
    s.mxv = 200;
    s.mxpic = 40;
    s.mxip = 20;
    return s;
}

// Velocities of a column whose pore velocity varies, with retardation factor r.
std::vector<double> varying(double r) { return {1.0 / r, 2.0 / r, 0.5 / r, 1.5 / r, 1.0 / r, 3.0 / r}; }

INSTANTIATE_TEST_SUITE_P(
    Runs, RunTable,
    ::testing::Values(
        // One cell at Courant number 1: every parcel leaves in each step.
        RunCase{"one_cell_courant1", shape({2.0}, {{1.0}}, 2.0, 12), 1.0, step_in},
        RunCase{"one_cell_ratio", shape({2.0}, {{1.0}, {0.5}}, 0.7, 30), 1.0, pulse_in},
        RunCase{"one_cell_zero_inflow", shape({1.0}, {{1.0}}, 1.0, 8), 3.0, no_in},
        RunCase{"cells_courant1", shape({1, 1, 1, 1, 1}, {{1, 1, 1, 1, 1}}, 1.0, 12), 0.0, step_in},
        RunCase{"cells_ratio_pulse", shape({1, 1, 1, 1, 1}, {ones(5, 1.0), ones(5, 0.4)}, 0.4, 40), 0.0, pulse_in},
        RunCase{"cells_unequal", shape({0.5, 1.5, 1.0, 0.25}, {ones(4, 1.0)}, 0.25, 40), 1.0, alternating_in},
        RunCase{"varying_velocity", shape(ones(6, 1.0), {varying(1.0), varying(2.5)}, 0.3, 60, 1), 0.0, step_in},
        RunCase{"varying_retarded", shape(ones(6, 1.0), {varying(1.7), varying(4.0)}, 0.55, 80), 0.5, alternating_in},
        RunCase{"varying_courant1", shape({1.0, 2.0, 0.5, 1.5}, {{1.0, 2.0, 0.5, 1.5}}, 1.0, 15), 0.0, pulse_in},
        RunCase{"zero_inflow_flush", shape({1, 1, 1, 1}, {ones(4, 1.0), ones(4, 0.3)}, 0.7, 30), 2.0, no_in}),
    [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

// The trace changes nothing of the result: a traced run keeps every rule, and reports
// its cuts and every kind of inflow.
TEST_F(TransportTest, TracedRunKeepsInvariants) {
    Column col(shape(ones(6, 1.0), {varying(1.7), varying(4.0)}, 0.55, 20));
    col.rs.sw.pr_mode(1) = 8;
    col.rs.sw.pr_mode(2) = 1;
    col.rs.sw.pr_mode(3) = 20;
    run_checked(units, col, 0.5, alternating_in);
    const std::string p = protocol();
    for (const char* rec : {"new partition created", "New partition added in 1st cell.", "lengthened.",
                            "boundary fits onto next cell boundary", "jumping to next cell"})
        EXPECT_NE(p.find(rec), std::string::npos) << rec;
}

// The untraced step moves the commonest parcels (one or two partitions: staying in their
// cell, cut at a cell start, passing wholly into the next cell, merged there) by shorter
// routes; the traced step moves every parcel by the general one.  Both must leave the
// same parcels, relation and outflow to the last bit, step after step: many parcels per
// cell (steps short against the passage time), velocities that vary from cell to cell,
// departures at the outlet, solute-free steps, boundaries that land exactly on a cell
// start (a step of 3/7 of the passage time), and limits of mxip and mxpic just above what
// the general route needs, where the shorter routes hand their parcels over.
TEST_F(TransportTest, ShortRouteMatchesGeneralRouteExactly) {
    // The smallest mxip and mxpic with which the general route moves the uniform column
    // below (found by trial): near them the shorter routes hand their parcels over.
    const auto tight = [](ColumnShape s, int mxip, int mxpic) {
        s.mxip = mxip;
        s.mxpic = mxpic;
        return s;
    };
    struct Case {
        ColumnShape shape;
        Inflow m0;
    };
    const Case cases[] = {
        {shape(ones(5, 0.1), {ones(5, 0.1 / 7000.0)}, 1500.0, 120), step_in},
        {shape(ones(6, 1.0), {varying(1.7), varying(4.0)}, 0.21, 90), alternating_in},
        {shape({0.5, 1.5, 1.0, 0.25}, {ones(4, 1.0), ones(4, 0.3)}, 0.11, 90, 1), pulse_in},
        {shape(ones(8, 0.7), {ones(8, 0.2)}, 1.5, 80), step_in},
        {tight(shape(ones(8, 0.7), {ones(8, 0.2)}, 1.5, 80), 5, 6), step_in},
    };
    for (const Case& c : cases) {
        Column plain(c.shape), traced(c.shape);
        traced.rs.sw.pr_mode(1) = 8;
        traced.rs.sw.pr_mode(2) = 1;
        traced.rs.sw.pr_mode(3) = c.shape.nit;
        plain.initial_parcels(0.5);
        traced.initial_parcels(0.5);
        for (int it = 1; it <= c.shape.nit && !HasFailure(); ++it) {
            for (Column* col : {&plain, &traced})
                for (int ic = 1; ic <= col->counts.ncomp; ++ic) col->st.conc.m0(ic, it) = c.m0(ic, it);
            int e1 = 1, e2 = 1;
            displace(units, plain.rs, plain.counts, plain.st, plain.ls, it, e1);
            displace(units, traced.rs, traced.counts, traced.st, traced.ls, it, e2);
            ASSERT_EQ(e1, 0);
            ASSERT_EQ(e2, 0);
            for (int ic = 1; ic <= plain.counts.ncomp; ++ic) {
                const ParcelState &a = plain.st.parc, &b = traced.st.parc;
                EXPECT_EQ(plain.st.conc.massout(ic), traced.st.conc.massout(ic)) << "step " << it;
                ASSERT_EQ(a.nv(ic), b.nv(ic)) << "step " << it;
                for (int iv = 1; iv <= a.nv(ic); ++iv) {
                    ASSERT_EQ(a.nip(iv, ic), b.nip(iv, ic)) << "step " << it << " parcel " << iv;
                    for (int ip = 1; ip <= a.nip(iv, ic) + 1; ++ip) {
                        EXPECT_EQ(a.posx(iv, ip, ic), b.posx(iv, ip, ic)) << "step " << it << " parcel " << iv;
                        EXPECT_EQ(a.iposx(iv, ip, ic), b.iposx(iv, ip, ic)) << "step " << it << " parcel " << iv;
                        if (ip > a.nip(iv, ic)) continue;
                        EXPECT_EQ(a.xv(iv, ip, ic), b.xv(iv, ip, ic)) << "step " << it << " parcel " << iv;
                        EXPECT_EQ(a.yv(iv, ip, ic), b.yv(iv, ip, ic)) << "step " << it << " parcel " << iv;
                    }
                }
                for (int ix = 1; ix <= plain.nix(); ++ix) {
                    ASSERT_EQ(plain.ls.rel.npincell(ic, ix), traced.ls.rel.npincell(ic, ix));
                    for (int k = 1; k <= plain.ls.rel.npincell(ic, ix); ++k)
                        for (int j = 1; j <= 2; ++j)
                            EXPECT_EQ(plain.ls.rel.ipincell(j, k, ic, ix), traced.ls.rel.ipincell(j, k, ic, ix));
                }
            }
        }
    }
}

// A step input reaches the outlet at t_b = sum of R*delx/va and leaves with the inflow's
// rate from then on: per step the outflow mass is m0 * clamp((t - t_b)/dt, 0, 1)
// (closed form of a sharp front; with m0 = C0*Q*dt this is C0*clamp(...) at the outlet).
TEST_F(TransportTest, StepInputBreaksThroughSharplyAtRetardedTravelTime) {
    struct Case {
        std::vector<double> va;
        double r, dt;
        int nit;
    };
    for (const Case& c : {Case{ones(10, 1.0), 2.0, 0.75, 40}, Case{{1.0, 2.0, 0.5, 1.0, 4.0}, 1.5, 0.3, 40},
                          Case{ones(4, 1.0), 1.0, 1.0, 8}}) {
        std::vector<double> vret;
        double tb = 0.0;
        for (double v : c.va) {
            vret.push_back(v / c.r);
            tb += c.r * 1.0 / v;
        }
        ColumnShape s = shape(ones(static_cast<int>(c.va.size()), 1.0), {vret}, c.dt, c.nit);
        s.tol = 1e-12;
        Column col(s);
        const double m0 = 0.8 * c.dt;
        const std::vector<double> out = run_checked(units, col, 0.0, [&](int, int) { return m0; });
        ASSERT_EQ(out.size(), static_cast<std::size_t>(c.nit));
        for (int it = 1; it <= c.nit; ++it) {
            const double t = it * c.dt;
            const double expect = m0 * std::clamp((t - tb) / c.dt, 0.0, 1.0);
            EXPECT_NEAR(out[static_cast<std::size_t>(it - 1)], expect, 1e-12) << "step " << it << ", t_b " << tb;
        }
    }
}

// First step of a column: parcel 1 covers the last cell with its front on the outlet; it
// moves vret*dt beyond it and that length at its height leaves.  The front cell's piece
// entering cell 2 from cell 1 at twice the velocity gets half the height (mass kept).
TEST_F(TransportTest, FirstStepBooksExcessAndRescalesEnteringPiece) {
    ColumnShape s = shape({1.0, 1.0}, {{1.0, 2.0}}, 0.25, 1);
    s.flow_area = 2.0;
    Column col(s);
    col.initial_parcels({{4.0, 3.0}});
    col.st.conc.m0(1, 1) = 0.6;
    int ierr = 1;
    displace(units, col.rs, col.counts, col.st, col.ls, 1, ierr);
    ASSERT_EQ(ierr, 0);
    // Outflow: 2*0.25 beyond the outlet at height 3, times the area 2 (hand computation).
    EXPECT_DOUBLE_EQ(col.st.conc.massout(1), 0.5 * 3.0 * 2.0);
    auto& pa = col.st.parc;
    ASSERT_EQ(pa.nv(1), 3);
    // Parcel 2 (was cell 1): cut at x = 1; the piece in cell 2 reaches 1 + 2*(0.25 - 0) = 1.5?
    // Its front took no time to reach x = 1 (it stood there), so it covers 1..1.5 at 4*1/2.
    ASSERT_EQ(pa.nip(2, 1), 2);
    EXPECT_DOUBLE_EQ(pa.posx(2, 1, 1), 1.5);
    EXPECT_DOUBLE_EQ(pa.yv(2, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(pa.posx(2, 2, 1), 1.0);
    EXPECT_DOUBLE_EQ(pa.yv(2, 2, 1), 4.0);
    EXPECT_DOUBLE_EQ(pa.posx(2, 3, 1), 0.25);
    // New parcel: width 0.25, height 0.6/0.25/2, entered last in cell 1.
    EXPECT_DOUBLE_EQ(pa.yv(3, 1, 1), 1.2);
    const int np = col.ls.rel.npincell(1, 1);
    EXPECT_EQ(col.ls.rel.ipincell(1, np, 1, 1), 3);
    EXPECT_EQ(col.ls.rel.ipincell(2, np, 1, 1), 1);
    EXPECT_EQ(check_parcel_state(col.rs, col.counts, col.st, col.ls), "");
}

// A one-cell layer whose step equals the passage time: everything leaves, and the water
// that entered fills the cell as one new parcel from the inflow to the outlet.
TEST_F(TransportTest, OneCellCourantOneStartsParcelCoveringCell) {
    Column col(shape({2.0}, {{1.0}}, 2.0, 2));
    col.initial_parcels(5.0);
    col.st.conc.m0(1, 1) = 3.0;
    int ierr = 1;
    displace(units, col.rs, col.counts, col.st, col.ls, 1, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_DOUBLE_EQ(col.st.conc.massout(1), 10.0);  // 2 * 5 * 1
    ASSERT_EQ(col.st.parc.nv(1), 1);
    EXPECT_EQ(col.st.parc.iposx(1, 1, 1), 2);
    EXPECT_DOUBLE_EQ(col.st.parc.posx(1, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(col.st.parc.yv(1, 1, 1), 1.5);  // 3 / 2 / 1
    EXPECT_EQ(col.ls.rel.npincell(1, 1), 1);
    EXPECT_EQ(check_parcel_state(col.rs, col.counts, col.st, col.ls), "");
}

// Solute-free steps: a new parcel of height 0, then its tail partition is lengthened in
// cell 1 and, once the tail reaches cell 2, a partition of height 0 appended that is not
// entered until the next step (hand-traced over cells of length 1).
TEST_F(TransportTest, SoluteFreeStepsLengthenAndAppend) {
    Column col(shape({1.0, 1.0, 1.0}, {{1.0, 1.0, 1.0}}, 1.0, 3));
    col.st.tim.step(3) = 0.5;
    col.initial_parcels(1.0);
    auto& pa = col.st.parc;
    int ierr = 1;
    displace(units, col.rs, col.counts, col.st, col.ls, 1, ierr);  // new parcel of height 0
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(pa.nv(1), 3);
    EXPECT_EQ(pa.yv(3, 1, 1), 0.0);
    displace(units, col.rs, col.counts, col.st, col.ls, 2, ierr);  // tail at x(2): appended
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(pa.nv(1), 2);
    EXPECT_EQ(pa.nip(2, 1), 2);
    EXPECT_EQ(col.ls.rel.npincell(1, 1), 0);
    EXPECT_EQ(check_parcel_state(col.rs, col.counts, col.st, col.ls), "");
    // Half a step: both partitions are cut, the two pieces in cell 2 merged, and the tail
    // partition lengthened by 0.5 back to the inflow.
    displace(units, col.rs, col.counts, col.st, col.ls, 3, ierr);
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(pa.nv(1), 2);
    ASSERT_EQ(pa.nip(2, 1), 3);
    EXPECT_DOUBLE_EQ(pa.xv(2, 3, 1), 1.0);
    EXPECT_EQ(pa.posx(2, 4, 1), 0.0);
    EXPECT_EQ(col.ls.rel.npincell(1, 1), 1);
    EXPECT_EQ(check_parcel_state(col.rs, col.counts, col.st, col.ls), "");
}

}  // namespace
}  // namespace torva::transport_test

namespace torva::transport_test {
namespace {

// With output class 4 on for the step, the whole trace of a one-cell step (values by
// hand: the front moves from the outlet 0.5 beyond it, the tail from 0 to 0.5, the new
// parcel gets 1 / 0.5 = 2).
TEST_F(TransportTest, TraceOfOneStep) {
    ColumnShape s;
    s.delx = {1.0};
    s.vret = {{1.0}};
    s.dt = 0.5;
    s.nit = 1;
    Column col(s);
    col.rs.sw.pr_mode(1) = 8;
    col.rs.sw.pr_mode(2) = 1;
    col.rs.sw.pr_mode(3) = 1;
    col.initial_parcels(2.0);
    col.st.conc.m0(1, 1) = 1.0;
    int ierr = 1;
    displace(units, col.rs, col.counts, col.st, col.ls, 1, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(protocol(),
              "\n\n --> DISPLACING COMPONENT no. 1\n"
              " ------------------------------\n\n"
              " total no. of parcels:     1\n"
              " total no. of partitions:     1\n"
              " max. no. of partitions in one parcel:     1\n"
              " ... in parcel no.     1\n"
              "\n parcel no.     1  with   1 partitions\n"
              " *************************************\n"
              "\n partition boundary no.     1\n"
              " ----------------------------\n\n"
              " time to pass start cell [ix=   2] in s:   0.0000000E+00\n"
              " ... tracked from cell #   2 to   2\n"
              " and from x-coord =   0.1000000E+01 to x =   0.1500000E+01\n"
              "\n partition boundary no.     2\n"
              " ----------------------------\n\n"
              " time to pass start cell [ix=   1] in s:   0.1000000E+01\n"
              " retarded velocity in start cell =   0.1000000E+01\n"
              "   -> target cell reached [ix=  1]\n"
              " ... tracked from cell #   1 to   1\n"
              " and from x-coord =   0.0000000E+00 to x =   0.5000000E+00\n"
              "\nNumber of parcels displaced across column outlet:  0\n"
              "\n New partition added in 1st cell.\n"
              " yv[iv=  2,ip=  1] = 0.20000000E+01\n"
              "\n New number of parcels:     2\n");
}

}  // namespace
}  // namespace torva::transport_test

namespace torva::transport_test {
namespace {

// A partition that passes wholly from a fast cell into a much slower one is squeezed by
// the ratio of the velocities while its height grows by the same ratio.  Here a
// partition 1e-7 wide in cell 1 (velocity 1) moves wholly into cell 2 (velocity 1e-9):
// its new width, 1e-16, is half a unit of the last place of its positions near 1.0,
// so the distance of its boundaries says nothing, while its width carried over from
// the step before and scaled by 1e-9 keeps its mass of 1e-7 (width times height).
TEST_F(TransportTest, PartitionSqueezedBelowItsPositionsKeepsItsMass) {
    ColumnShape s;
    s.delx = {1, 1};
    s.vret = {{1, 1e-9}};
    s.dt = 1e-7;  // the tail of the thin partition reaches the start of cell 2
    s.nit = 1;
    Column col(s);
    col.initial_parcels(1.0);
    // Parcel 2, cell 1 [0, 1], becomes parcel 2 [0.9999999, 1] and parcel 3 [0, 0.9999999].
    ParcelState& p = col.st.parc;
    const double cut = 0.9999999;
    p.nv(1) = 3;
    p.posx(2, 2, 1) = cut;
    p.xv(2, 1, 1) = 1.0 - cut;
    p.nip(3, 1) = 1;
    p.posx(3, 1, 1) = cut;
    p.iposx(3, 1, 1) = 1;
    p.posx(3, 2, 1) = 0.0;
    p.iposx(3, 2, 1) = 1;
    p.xv(3, 1, 1) = cut;
    p.yv(3, 1, 1) = 1.0;
    const double width = 1.0 - cut;
    const double before = col.mass(1);
    int ierr = 1;
    displace(units, col.rs, col.counts, col.st, col.ls, 1, ierr);
    ASSERT_EQ(ierr, 0) << col.dump(1);
    // Parcel 1 (cell 2) lost 1e-16 at the outlet; parcel 2 is now wholly in cell 2.
    EXPECT_EQ(p.iposx(2, 2, 1), 2) << col.dump(1);
    EXPECT_NEAR(p.xv(2, 1, 1), width * 1e-9, 1e-12 * width * 1e-9) << col.dump(1);
    EXPECT_NEAR(p.xv(2, 1, 1) * p.yv(2, 1, 1), width, 1e-12 * width) << col.dump(1);
    EXPECT_NEAR(col.mass(1) + col.st.conc.massout(1), before, 1e-12 * before) << col.dump(1);
}

// The same at the outlet: a partition 1e-17 wide at a height of 1e17 (mass 1), whose
// boundaries lie 1 and 4 units of the last place below the outlet at 1.  A step of
// 3e-16 at velocity 1 puts its front 2 units beyond the outlet and its rear 1 below:
// the positions would let 2.2e-16 of width leave and 1.1e-16 stay, 33 times its mass.
// What leaves and what stays together hold its mass, to round-off.
TEST_F(TransportTest, SliverAtTheOutletKeepsItsMass) {
    ColumnShape s;
    s.delx = {1.0};
    s.vret = {{1.0}};
    s.dt = 3e-16;
    s.nit = 1;
    Column col(s);
    col.initial_parcels(1.0);
    const double ulp = std::ldexp(1.0, -53);  // a unit of the last place below 1
    ParcelState& p = col.st.parc;
    // Parcel 1 [1-ulp, 1], the sliver parcel 2 [1-4ulp, 1-ulp], parcel 3 the rest.
    p.nv(1) = 3;
    for (int iv = 2; iv <= 3; ++iv) {
        p.nip(iv, 1) = 1;
        p.iposx(iv, 1, 1) = 1;
        p.iposx(iv, 2, 1) = 1;
    }
    p.posx(1, 2, 1) = 1.0 - ulp;
    p.xv(1, 1, 1) = ulp;
    p.posx(2, 1, 1) = 1.0 - ulp;
    p.posx(2, 2, 1) = 1.0 - 4 * ulp;
    p.xv(2, 1, 1) = 1e-17;
    p.yv(2, 1, 1) = 1e17;
    p.posx(3, 1, 1) = 1.0 - 4 * ulp;
    p.posx(3, 2, 1) = 0.0;
    p.xv(3, 1, 1) = 1.0 - 4 * ulp;
    p.yv(3, 1, 1) = 1.0;
    const double before = col.mass(1);
    int ierr = 1;
    displace(units, col.rs, col.counts, col.st, col.ls, 1, ierr);
    ASSERT_EQ(ierr, 0) << col.dump(1);
    EXPECT_NEAR(col.mass(1) + col.st.conc.massout(1), before, 1e-12 * before) << col.dump(1);
}

// Width times height is the mass of a partition, kept through every step whatever
// rounding and the fit do to the positions: after every step the parcels hold what they
// held plus the inflow less the outflow (to round-off).  Both the general route (traced)
// and the short ones.
// - A trace under a Freundlich isotherm of exponent well below 1 is retarded a billion
//   billion times: a cell whose retarded velocity is 1e-16 behind cells at 0.08.  The
//   water entering it is squeezed to far below a unit of the last place of its
//   positions while its height grows by 8e14; from step 21 on the cell is as fast as the
//   others, and those slivers cross the next cell start and leave at the outlet.
// - Velocities alternating between 0.08 and 0.04, steps 1e-7 short of a fifth of the
//   faster cells' passage time: every boundary that started on a cell start is fitted
//   onto one (tolerance 1e-6), and the partitions cut at cell starts carry what earlier
//   fits moved.  The widths keep the mass, so they and the boundary distances may part by
//   what the fits moved the boundaries, at most vret*dt*tol = 5e-8 per boundary and
//   step: 2*40 of these bound the geometry checks.
TEST_F(TransportTest, PartitionsKeepTheirMassWhereverPositionsRound) {
    struct Case {
        const char* name;
        std::vector<double> vret, later;  // velocities of steps 1..20 and from step 21
        double dt, tol;
        double geometry;  // tolerance of the lengths in the state check, per column length
    };
    const int nit = 40;
    const std::vector<double> alternating = {0.08, 0.04, 0.08, 0.04};
    const Case cases[] = {{"slow cell", {0.08, 0.08, 1e-16, 0.08}, ones(4, 0.08), 0.5, 1e-9, 1e-12},
                          {"fitted steps", alternating, alternating, 0.625 * (1.0 - 1e-7), 1e-6, 80 * 5e-8}};
    for (const Case& c : cases) {
        for (const bool traced : {false, true}) {
            ColumnShape s = shape(ones(4, 0.25), {c.vret}, c.dt, nit);
            s.tol = c.tol;
            Column col(s);
            if (traced) {
                col.rs.sw.pr_mode(1) = 8;
                col.rs.sw.pr_mode(2) = 1;
                col.rs.sw.pr_mode(3) = nit;
            }
            col.initial_parcels(1.0);
            const std::string where = std::string(c.name) + (traced ? ", traced" : "");
            for (int it = 1; it <= nit; ++it) {
                if (it == 21) col.set_vret(1, c.later);
                const double m0 = it <= 10 ? 0.01 : 0.0;
                col.st.conc.m0(1, it) = m0;
                const double before = col.mass(1);
                int ierr = 1;
                displace(units, col.rs, col.counts, col.st, col.ls, it, ierr);
                ASSERT_EQ(ierr, 0) << where << ", step " << it << "\n" << col.dump(1);
                ASSERT_EQ(check_parcel_state(col.rs, col.counts, col.st, col.ls, c.geometry), "")
                    << where << ", step " << it;
                EXPECT_NEAR(col.mass(1), before + m0 - col.st.conc.massout(1), 1e-13 * (before + m0))
                    << where << ", step " << it << "\n" << col.dump(1);
            }
        }
    }
}

}  // namespace
}  // namespace torva::transport_test
