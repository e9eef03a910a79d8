// Whole small runs through the post-step processing with a stand-in transport (each
// step a share of every cell's content moves one cell on, the last cell's share leaves,
// the inflow enters cell 1) and a stand-in reactive step (exchange with the grains,
// degradation, linear sorption).  Identities that must hold after every step:
// the partitions of a cell hold its total; initial mass + inflow = outflow + column +
// degraded; the outlet concentration times the water that passed is the outflow.
#include <cmath>

#include "output/mass_balance.hpp"
#include "output/postpare.hpp"
#include "output/post_fixture.hpp"

namespace torva::testing_output {
namespace {

struct RunCase {
    const char* name;
    double tol_abs;
    double c0;       // initial dissolved contaminant (and surfactant) concentration
    double c_in;     // inflow concentration
    int first_in;    // first step with inflow
    bool surfactant;
};

class BalanceRun : public PostTest, public ::testing::WithParamInterface<RunCase> {
protected:
    static constexpr double kShare = 0.3;  // of each cell's content moved per step
    static constexpr double kK = 0.4;      // linear sorption coefficient
    static constexpr double kPor = 0.35, kBd = 1.6, kDx = 0.25, kArea = 0.5, kStep = 2.0;

    void SetUp() override {
        PostTest::SetUp();
        LayerSize z;
        z.nix = 5;
        z.nit = 12;
        z.ns = GetParam().surfactant ? 1 : 0;
        make(z);
        rs.par.tol_abs = GetParam().tol_abs;
        st.col.flow_area = kArea;
        st.col.flow_rate = kShare * kDx * kArea / kStep;  // one cell's water share per step
        st.soil.f_eq(1, 1) = 1.0;
        for (int it = 1; it <= z.nit; ++it) st.tim.step(it) = kStep;
        for (int ix = 1; ix <= z.nix; ++ix) {
            st.col.delx(ix) = kDx;
            st.col.por(ix) = kPor;
            st.col.epor(ix) = kPor;
            ls.cells.b_dens(ix) = kBd;
            ls.cells.f_lith(1, ix) = 1.0;
            st.soil.f_grli(1, 1, ix) = 1.0;
            const double c = GetParam().c0 * ix;
            ls.ph.c_diss(1, ix) = c;
            ls.ph.c_sorb(1, 1, ix) = kK * c;
            st.conc.c_tot(1, ix) = kPor * c + kBd * kK * c;
            if (fs_ns == 1) {
                ls.ph.s_mono(1, ix) = c;
                st.conc.s_tot(1, ix) = kPor * c;
            }
        }
        parcels_from_totals();
        write_balance_headers(units, rs, counts, st, ls);
    }

    void transport(int it) {
        const double c_in = it >= GetParam().first_in ? GetParam().c_in : 0.0;
        for (int q = 1; q <= counts.ncomp; ++q) {
            auto h = [&](int ix) -> double& { return st.parc.yv(ls.nix - ix + 1, 1, q); };
            st.conc.massout(q) = kShare * h(ls.nix) * kDx * kArea;
            for (int ix = ls.nix; ix >= 2; --ix) h(ix) = (1.0 - kShare) * h(ix) + kShare * h(ix - 1);
            const double inflow = c_in * st.col.flow_rate * kStep;  // mass
            h(1) = (1.0 - kShare) * h(1) + inflow / (kDx * kArea);
            st.conc.massinp(q) = inflow;
        }
    }

    void react() {
        LayerPhases& ph = ls.ph;
        for (int ix = 1; ix <= ls.nix; ++ix) {
            if (fs_ns == 1) ph.s_mono(1, ix) = st.conc.s_tot(1, ix) / kPor;
            const double t0 = st.conc.c_tot(1, ix);
            const double grain = ph.c_diff(1, 1, 1, ix) * kBd;     // per bulk volume
            const double into_grains = 0.2 * (t0 - grain);          // either way
            const double degraded = 0.05 * (t0 - into_grains);
            ph.c_diff(1, 1, 1, ix) += into_grains / kBd;
            ph.c_red(1, ix) = degraded / kPor;
            const double rest = t0 - into_grains - degraded;
            ph.c_diss(1, ix) = rest / (kPor + kBd * kK);
            ph.c_sorb(1, 1, ix) = kK * ph.c_diss(1, ix);
        }
    }
};

TEST_P(BalanceRun, IdentitiesHoldEveryStep) {
    double outlet_integral = 0.0;
    const int qc = counts.ncomp;  // the contaminant
    for (int it = 1; it <= rs.dim.nit; ++it) {
        transport(it);
        sum_parcels();
        react();
        int ierr = -1;
        postpare(units, rs, counts, st, ls, it, ierr);
        ASSERT_EQ(ierr, 0) << "step " << it;
        for (int q = 1; q <= counts.ncomp; ++q) {
            for (int ix = 1; ix <= ls.nix; ++ix) {
                const double want = total(q, ix) * kDx;
                EXPECT_NEAR(cell_content(q, ix), want, 1e-13 * std::fabs(want) + 1e-300)
                    << "step " << it << " component " << q << " cell " << ix;
            }
            const ComponentMasses m = column_masses(rs, st, ls, q, MassState::step);
            const double red = q == qc ? ls.ph.m_red_tot(1) : 0.0;
            const double in = st.conc.mass0(q) + st.conc.tot_massinp(q);
            const double out = st.conc.tot_massout(q) + m.tot + red;
            EXPECT_NEAR(in, out, 1e-10 * std::fabs(in) + 1e-300) << "step " << it << " component " << q;
        }
        outlet_integral += st.tim.cbtc(qc, 1, it, 1) * st.col.flow_rate * st.tim.step(it);
        EXPECT_NEAR(outlet_integral, st.conc.tot_massout(qc), 1e-12 * st.conc.tot_massout(qc) + 1e-300);
    }
    const std::string ba1 = file("run.01.ba1");
    EXPECT_EQ(ba1.find("NaN"), std::string::npos);
    EXPECT_EQ(ba1.find("Inf"), std::string::npos);
    EXPECT_EQ(file("run.out"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BalanceRun,
    ::testing::Values(RunCase{"loaded_column_clean_inflow", 1e-12, 1.0, 0.0, 1, true},
                      RunCase{"clean_column_late_inflow", 1e-12, 0.0, 2.0, 4, true},
                      // every concentration and change below tol_abs: still carried
                      RunCase{"below_tolerance", 1e-3, 1e-5, 3e-5, 2, false}),
    [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

// Balance error in percent: the introduced mass is the reference at every scale; with
// none introduced, 0 % for nothing accounted and -100 % for mass that nobody
// introduced.  Expected values: missing / reference * 100 by hand.
TEST(BalanceError, ScaleFreeAndFiniteWithoutReference) {
    struct Case {
        double introduced, missing, accounted, want;
    } cases[] = {
        {4.0, 1.0, 3.0, 25.0},         // a quarter missing
        {4.0, -2.0, 6.0, -50.0},       // half as much again in the column
        {0.0, 0.0, 0.0, 0.0},          // clean column before the first inflow
        {1e-13, 5e-14, 5e-14, 50.0},   // half of a trace inflow lost: no tolerance hides it
        {1e-300, 1e-301, 9e-301, 10.0},
        {0.0, -3.0, 3.0, -100.0},      // mass in a column nothing entered
        {0.0, -1e-30, 1e-30, -100.0},  // however little
    };
    for (const Case& c : cases) {
        const double e = balance_error(c.introduced, c.missing, c.accounted, 0.0);
        EXPECT_TRUE(std::isfinite(e));
        EXPECT_NEAR(e, c.want, 1e-12) << c.introduced << " " << c.missing;
    }
}

// Against a threshold mass (the layer's water at eps_low): where less was introduced,
// the error is taken against the threshold, so masses some hundred decades below it (a
// trace the rounding of an isotherm infinitely steep at 0 made many decades larger)
// give errors as far below 1 %; above it nothing changes.  Without a threshold a
// subnormal introduced mass, whose quotient would overflow, is taken against the larger
// side.  Expected values: missing / reference * 100 by hand.
TEST(BalanceError, TakenAgainstTheThresholdMassBelowIt) {
    struct Case {
        double introduced, missing, accounted, floor, want;
    } cases[] = {
        {4.0, 1.0, 3.0, 1e-3, 25.0},                        // above the threshold: as before
        {1e-13, 5e-14, 5e-14, 1e-16, 50.0},                 // a trace above it still shows
        {1.6e-267, -3.5e-139, 3.5e-139, 2e-16, -1.75e-121}, // layer 4 of the naphthalene chain
        {0.0, -1e-30, 1e-30, 1e-16, -1e-12},                // mass nobody introduced, far below
        {1e-320, -1e-10, 1e-10, 0.0, -100.0},               // no threshold: would overflow
    };
    for (const Case& c : cases) {
        const double e = balance_error(c.introduced, c.missing, c.accounted, c.floor);
        EXPECT_TRUE(std::isfinite(e));
        EXPECT_NEAR(e, c.want, 1e-12 * std::fabs(c.want)) << c.introduced << " " << c.missing;
    }
}

// The masses of a step are the sums of the written products, each taken left to
// right (concentration, weight, density, length), the cells in ascending order; the
// balance error of the file lines follows from them.  Expected values: those sums
// evaluated in the test; the ".ba1" text of the error is gfortran output of
// (1x,i5,1x,a20,6(1x,e12.5)) with the same numbers.
class StepMasses : public PostTest {
protected:
    void SetUp() override {
        PostTest::SetUp();
        LayerSize z;
        z.nix = 3;
        z.nit = 1;
        z.nj = 2;
        z.nk = 2;
        make(z);
        st.col.flow_area = 0.7;
        for (int ix = 1; ix <= 3; ++ix) {
            st.col.delx(ix) = 0.3 * ix;
            st.col.por(ix) = 0.37;
            ls.cells.b_dens(ix) = 1.7 + 0.01 * ix;
            for (int j = 1; j <= 2; ++j) {
                ls.cells.f_lith(j, ix) = 0.3 + 0.11 * j;
                ls.ph.s_sorb(j, 1, ix) = 0.123 * j + 0.07 * ix;
                ls.ph.c_sorb(j, 1, ix) = 0.013 * j + 0.17 * ix;
                ls.ph.c_mono(j, 1, 1, ix) = 0.031 * j + 0.19 * ix;
                for (int k = 1; k <= 2; ++k) {
                    st.soil.f_grli(k, j, ix) = 0.1 * k + 0.13 * j;
                    ls.ph.c_diff(k, j, 1, ix) = 0.0123 * k + 0.071 * j + 0.3 * ix;
                }
            }
            st.conc.s_tot(1, ix) = 0.77 * ix;
            st.conc.c_tot(1, ix) = 1.1 * ix;
        }
    }
};

TEST_F(StepMasses, SumsOfTheWrittenProducts) {
    double sorb = 0.0, diff = 0.0, mono = 0.0, tot = 0.0;
    for (int ix = 1; ix <= 3; ++ix) {
        const double dx = st.col.delx(ix), bd = ls.cells.b_dens(ix);
        tot = tot + st.conc.c_tot(1, ix) * dx;
        for (int j = 1; j <= 2; ++j) {
            const double fl = ls.cells.f_lith(j, ix);
            sorb = sorb + ls.ph.c_sorb(j, 1, ix) * fl * bd * dx;
            for (int k = 1; k <= 2; ++k) diff = diff + ls.ph.c_diff(k, j, 1, ix) * st.soil.f_grli(k, j, ix) * bd * dx;
        }
        for (int j = 1; j <= 2; ++j) mono = mono + ls.ph.c_mono(j, 1, 1, ix) * ls.cells.f_lith(j, ix) * bd * dx;
    }
    const ComponentMasses m = column_masses(rs, st, ls, 2, MassState::step);
    EXPECT_EQ(m.sorb, sorb * 0.7);
    EXPECT_EQ(m.diff, diff * 0.7);
    EXPECT_EQ(m.mono, mono * 0.7);
    EXPECT_EQ(m.tot, (tot + diff) * 0.7);

    double ssorb = 0.0;
    for (int ix = 1; ix <= 3; ++ix)
        for (int j = 1; j <= 2; ++j)
            ssorb = ssorb + ls.ph.s_sorb(j, 1, ix) * ls.cells.f_lith(j, ix) * ls.cells.b_dens(ix) * st.col.delx(ix);
    EXPECT_EQ(column_masses(rs, st, ls, 1, MassState::step).sorb, ssorb * 0.7);
}

// Without surfactant the contaminant sums take a lean loop, compiled apart for one
// lithocomponent of one grain class: the same sums of the same products, at the step
// and at the start (the sorbed share in equilibrium, f_eq), for two contaminants, the
// second summed.  Expected values: those sums evaluated in the test.
class LeanMasses : public PostTest {
protected:
    void layer(int nj, int nk) {
        LayerSize z;
        z.nix = 3;
        z.ns = 0;
        z.nc = 2;
        z.nj = nj;
        z.nk = nk;
        make(z);
        st.col.flow_area = 0.7;
        for (int ix = 1; ix <= 3; ++ix) {
            st.col.delx(ix) = 0.3 * ix;
            st.col.por(ix) = 0.37 + 0.01 * ix;
            ls.cells.b_dens(ix) = 1.7 + 0.01 * ix;
            for (int c = 1; c <= 2; ++c) {
                st.conc.c_tot(c, ix) = 1.1 * ix + 0.3 * c;
                ls.ph.c_diss(c, ix) = 0.41 * ix + 0.05 * c;
                ls.ph.c_red(c, ix) = 0.017 * ix + 0.002 * c;
            }
            for (int j = 1; j <= nj; ++j) {
                ls.cells.f_lith(j, ix) = 0.3 + 0.11 * j;
                st.soil.f_eq(j, 2) = 0.6 + 0.07 * j;
                for (int c = 1; c <= 2; ++c) ls.ph.c_sorb(j, c, ix) = 0.013 * j + 0.17 * ix + 0.2 * c;
                for (int k = 1; k <= nk; ++k) {
                    st.soil.f_grli(k, j, ix) = 0.1 * k + 0.13 * j;
                    for (int c = 1; c <= 2; ++c) ls.ph.c_diff(k, j, c, ix) = 0.0123 * k + 0.071 * j + 0.3 * ix + 0.5 * c;
                }
            }
        }
    }
};

TEST_F(LeanMasses, SumsOfTheWrittenProducts) {
    for (const auto& [nj, nk] : {std::pair{1, 1}, std::pair{2, 3}}) {
        layer(nj, nk);
        for (const MassState when : {MassState::step, MassState::start}) {
            double tot = 0.0, diss = 0.0, red = 0.0, sorb = 0.0, diff = 0.0;
            for (int ix = 1; ix <= 3; ++ix) {
                const double dx = st.col.delx(ix), bd = ls.cells.b_dens(ix), w = dx * st.col.por(ix);
                tot = tot + st.conc.c_tot(2, ix) * dx;
                diss = diss + ls.ph.c_diss(2, ix) * w;
                red = red + ls.ph.c_red(2, ix) * w;
                for (int j = 1; j <= nj; ++j) {
                    const double share = when == MassState::start ? st.soil.f_eq(j, 2) : 1.0;
                    sorb = sorb + share * ls.ph.c_sorb(j, 2, ix) * ls.cells.f_lith(j, ix) * bd * dx;
                }
                for (int j = 1; j <= nj; ++j)
                    for (int k = 1; k <= nk; ++k)
                        diff = diff + ls.ph.c_diff(k, j, 2, ix) * st.soil.f_grli(k, j, ix) * bd * dx;
            }
            const ComponentMasses m = column_masses(rs, st, ls, 2, when);
            EXPECT_EQ(m.tot, (tot + diff) * 0.7) << "nj " << nj;
            EXPECT_EQ(m.diss, diss * 0.7) << "nj " << nj;
            EXPECT_EQ(m.red, red * 0.7) << "nj " << nj;
            EXPECT_EQ(m.sorb, sorb * 0.7) << "nj " << nj;
            EXPECT_EQ(m.diff, diff * 0.7) << "nj " << nj;
            EXPECT_EQ(m.mic, 0.0);
            EXPECT_EQ(m.mono, 0.0);
        }
    }
}

// A balance that does not close: initial mass 10 (set here), 2 entered, 0.5 left,
// 0.25 per pore water degraded in cell 1, the column holding 10.532: 7.75 % of the
// introduced 12 is missing.  The error column shows it with its
// sign; a surfactant with nothing introduced and nothing in the column shows 0.
TEST_F(StepMasses, BalanceErrorOfTheFileLines) {
    for (int ix = 1; ix <= 3; ++ix) {
        for (int j = 1; j <= 2; ++j) {
            ls.ph.c_sorb(j, 1, ix) = 0.0;
            ls.ph.c_mono(j, 1, 1, ix) = 0.0;
            for (int k = 1; k <= 2; ++k) ls.ph.c_diff(k, j, 1, ix) = 0.0;
        }
        st.conc.s_tot(1, ix) = 0.0;
    }
    st.col.flow_area = 1.0;
    st.col.por(1) = 0.5;
    st.conc.c_tot(1, 1) = 0.0;
    st.conc.c_tot(1, 2) = 0.0;
    st.conc.c_tot(1, 3) = 10.532 / 0.9;  // column mass 10.532
    ls.ph.c_red(1, 1) = 0.25;            // 0.25 * 0.5 * 0.3 = 0.0375 degraded
    st.conc.mass0(2) = 10.0;
    st.conc.massinp(2) = 2.0;
    st.conc.massout(2) = 0.5;
    mass_balance_step(units, rs, counts, st, ls, 1);
    const std::string ba1 = file("run.01.ba1");
    // (12 - 0.5 - 10.532 - 0.0375) / 12 / 0.01 = 7.754166...
    EXPECT_NE(ba1.find("  0.20000E+01  0.50000E+00  0.37500E-01  0.10532E+02  0.77542E+01\n"), std::string::npos)
        << ba1;
    EXPECT_NE(ba1.find("  0.00000E+00  0.00000E+00  0.00000E+00  0.00000E+00\n"), std::string::npos) << ba1;
}

}  // namespace
}  // namespace torva::testing_output
