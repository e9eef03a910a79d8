// Inflow masses, initial retardation of every component, the retardation protocol
// and the series exponents.
#include <cmath>
#include <numbers>
#include <string>

#include "chemistry/isotherm.hpp"
#include "preparation/layer_fixture.hpp"

namespace torva {
namespace {

class Retardation : public prep_support::LayerPrep {
protected:
    int run_cells() {
        PrepareArgs a = args();
        int ierr = 9;
        prep_inflow(a);
        prep_cell_retardation(a, ierr);
        if (ierr == 0) prep_inheritance(a);
        return ierr;
    }
};

// Linear sorption everywhere, cells of different bulk density, porosity and pore
// velocity: R = 1 + rho_b*Kd/theta (closed form of total over mobile amount with
// theta_m = theta), vret = va/R, passt = maxt*R.  The surfactant (linear on the
// soil, below its cmc) follows the same form with its own K; the contaminant does not
// bind to it (K 0), so its factor is that of the soil alone.
TEST_F(Retardation, LinearSorptionGivesTheClosedForm) {
    prep_support::LayerShape sh;
    sh.delx = {0.1, 0.2, 0.1, 0.3};
    sh.fs = 1;
    build(sh);
    const double kd = 2.0e-4, ks = 5.0e-5;
    st.iso.psorp_ct(1, 1, 1) = kd;
    st.iso.psorp_s(1, 1, 1) = ks;
    st.comp.cmc(1) = 100.0;
    const double rho[] = {1500.0, 1600.0, 1700.0, 1800.0}, theta[] = {0.30, 0.35, 0.40, 0.45};
    set_velocity([](int i) { return 1.0e-4 * i; });
    for (int i = 1; i <= 4; ++i) {
        ls.cells.b_dens(i) = rho[i - 1];
        st.col.por(i) = st.col.epor(i) = theta[i - 1];
        st.conc.s_tot(1, i) = 0.5 * i;
        st.conc.c_tot(1, i) = 0.01 * i;
        ls.ph.c_diss(1, i) = st.conc.c_tot(1, i) / (theta[i - 1] + rho[i - 1] * kd);  // initial equilibrium
    }
    ASSERT_EQ(run_cells(), 0);
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        const double r_s = 1.0 + rho[i - 1] * ks / theta[i - 1];
        const double r_c = 1.0 + rho[i - 1] * kd / theta[i - 1];
        EXPECT_NEAR(ls.ret.retard(1, i), r_s, 1e-9 * r_s);
        EXPECT_NEAR(ls.ret.retard(2, i), r_c, 1e-12 * r_c);
        for (int c = 1; c <= 2; ++c) {
            EXPECT_DOUBLE_EQ(ls.ret.vret(i, c), ls.cells.va(i) / ls.ret.retard(c, i));
            EXPECT_DOUBLE_EQ(ls.ret.passt(i, c), ls.cells.maxt(i) * ls.ret.retard(c, i));
        }
        // The surfactant split below the cmc: monomers s_tot/(theta + rho*K).
        EXPECT_NEAR(ls.ph.s_mono(1, i), st.conc.s_tot(1, i) / (theta[i - 1] + rho[i - 1] * ks),
                    1e-9 * ls.ph.s_mono(1, i));
        EXPECT_EQ(ls.ret.igen_nec(1, i), 1);  // surfactants present
    }
}

// Langmuir sorption at the initial dissolved concentration c: the factor is the
// total over the mobile amount, 1 + (rho_b/theta)*q(c)/c with q = K1*K2*c/(K1*c + 1)
// (hand computation).  Note that this differs from 1 + (rho_b/theta)*dq/dc for a
// non-linear isotherm; the parcels carry total mass, whose mean velocity is va times
// the mobile share.
TEST_F(Retardation, LangmuirFactorAtTheInitialState) {
    prep_support::LayerShape sh;
    sh.delx = {0.1, 0.1};
    build(sh);
    st.iso.isorp_ct(1, 1) = 3;
    const double k1 = 50.0, k2 = 1.0e-3;
    st.iso.psorp_ct(1, 1, 1) = k1;
    st.iso.psorp_ct(2, 1, 1) = k2;
    const double c[] = {0.01, 0.2};
    for (int i = 1; i <= 2; ++i) {
        ls.ph.c_diss(1, i) = c[i - 1];
        st.conc.c_tot(1, i) = 1.0;  // any non-zero total
    }
    ASSERT_EQ(run_cells(), 0);
    for (int i = 1; i <= 2; ++i) {
        const double q = k1 * k2 * c[i - 1] / (k1 * c[i - 1] + 1.0);
        const double r = 1.0 + 1600.0 / 0.4 * q / c[i - 1];
        EXPECT_NEAR(ls.ret.retard(1, i), r, 1e-13 * r);
    }
}

// An empty first cell takes the factor of the first inflow's equilibrium (total
// por(1)*c_inp), keeps no phases, and the empty cells below inherit the factor with
// their own velocities; a contaminant without inflow gets 1.  Two contaminants, each
// judged by its own total.  Kd and the soil as in the closed form above.
TEST_F(Retardation, EmptyFirstCellTakesTheInflowFactor) {
    prep_support::LayerShape sh;
    sh.delx = {0.1, 0.1, 0.1};
    sh.nc = 2;
    build(sh);
    const double kd = 2.0e-4;
    st.iso.psorp_ct(1, 1, 1) = st.iso.psorp_ct(1, 1, 2) = kd;
    set_velocity([](int i) { return 1.0e-4 * (1.0 + 0.5 * i); });
    st.conc.c_inp(1, 1) = 0.3;  // contaminant 1 enters, contaminant 2 does not
    st.conc.c_tot(2, 3) = 0.05;
    ls.ph.c_diss(2, 3) = 0.05 / (0.4 + 1600.0 * kd);
    ASSERT_EQ(run_cells(), 0);
    const double r = 1.0 + 1600.0 * kd / 0.4;
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        EXPECT_NEAR(ls.ret.retard(1, i), r, 1e-9 * r);
        EXPECT_DOUBLE_EQ(ls.ret.vret(i, 1), ls.cells.va(i) / ls.ret.retard(1, i));
        EXPECT_NEAR(ls.ret.vret(i, 1) * ls.ret.passt(i, 1), st.col.delx(i), 1e-15);
    }
    EXPECT_EQ(ls.ph.c_diss(1, 1), 0.0);
    EXPECT_EQ(ls.ph.c_sorb(1, 1, 1), 0.0);
    EXPECT_EQ(ls.ret.retard(2, 1), 1.0);
    EXPECT_EQ(ls.ret.retard(2, 2), 1.0);
    EXPECT_NEAR(ls.ret.retard(2, 3), r, 1e-12 * r);
    EXPECT_EQ(ls.ret.igen_nec(1, 1), 1);  // f_eq > 0
}

// An empty first cell whose inflow brings a surfactant (cmc 0.5, entering at 1:
// micelles 0.5; monomers sorbing 2.5e-4 c, so its front's factor is 1 + 4000 * 2.5e-4 *
// 0.5 = 1.5) and a contaminant at mobile 1, bound into the micelles by 2 s_mic c
// (mobile 2 c_d).  In the surfactant's water its factor is, by hand, 1 + 4000 Kd / 2;
// without it 1 + 4000 Kd.  Kd 2e-4: 1.4 there, faster than the front, so its first
// piece runs ahead into the clean cell and keeps the factor there, 1.8.  Kd 4e-4: 1.8
// there, no faster than the front: its first piece enters behind the front and takes
// that factor, not the 2.6 of the clean cell.
TEST_F(Retardation, EmptyFirstCellBehindASurfactantFront) {
    struct Case {
        double kd, want;
    };
    for (const Case k : {Case{2.0e-4, 1.8}, Case{4.0e-4, 1.8}}) {
        prep_support::LayerShape sh;
        sh.delx = {0.1, 0.1};
        sh.fs = 1;
        build(sh);
        rs.sw.sim_mode = 1;
        st.comp.cmc(1) = 0.5;
        st.iso.psorp_s(1, 1, 1) = 2.5e-4;
        st.work.max_s_sorb(1, 1) = 2.5e-4 * 0.5;
        st.iso.psorp_ct(1, 1, 1) = k.kd;
        st.iso.imic_ct(1, 1) = 6;
        st.iso.pmic_ct(1, 1, 1) = 2.0;
        st.conc.c_inp(1, 1) = 1.0;
        st.conc.c_inp(2, 1) = 1.0;
        ASSERT_EQ(run_cells(), 0) << "Kd " << k.kd;
        EXPECT_NEAR(ls.ret.retard(1, 1), 1.5, 1e-12) << "the surfactant's front";
        EXPECT_NEAR(ls.ret.retard(2, 1), k.want, 1e-9) << "Kd " << k.kd;
    }
}

// The preparation protocol of the cell loop: heading, per cell the surfactant lines
// (empty in both cells, no inflow: factor 1) and the contaminant lines (empty cell 1,
// held in cell 2 with R = 1 + 1600*2e-4/0.4 = 1.8).  Fields by hand from i5, i1, e12.5.
TEST_F(Retardation, CellLoopProtocol) {
    prep_support::LayerShape sh;
    sh.delx = {0.1, 0.1};
    sh.fs = 1;
    build(sh);
    protocol_on();
    st.iso.psorp_ct(1, 1, 1) = 2.0e-4;
    st.conc.c_tot(1, 2) = 0.1;
    ls.ph.c_diss(1, 2) = 0.1 / (0.4 + 1600.0 * 2.0e-4);
    PrepareArgs a = args();
    int ierr = 9;
    prep_cell_retardation(a, ierr);
    ASSERT_EQ(ierr, 0);
    const std::string zero = " ... set all concentrations in equilibrium to zero.\n";
    EXPECT_EQ(protocol(), "\n initial concentrations\n" + std::string(50, '-') + "\n\n" +
                              "\n cell no.     1\n"
                              "\n   --> surfactant no. 1\n"
                              "\n retardation factor according inflow\n concentration in first cell:\n"
                              "    R =  0.10000E+01\n" +
                              zero +
                              "\n   --> contaminant no. 1\n"
                              "\n retardation factor according inflow\n concentration in first cell:\n"
                              "    R =  0.10000E+01\n" +
                              zero +
                              "\n cell no.     2\n"
                              "\n   --> surfactant no. 1\n" +
                              zero +
                              "\n   --> contaminant no. 1\n"
                              " Retardation factor according to initial concentrations:\n"
                              " R       =  0.18000E+01\n");
}

// A factor below 1 (effective porosity above the porosity, no sorption) is refused by
// the contaminant retardation: its block (g11.4 as gfortran writes it), ierr 1, and
// the cells after it untouched.
TEST_F(Retardation, FactorBelowOneEndsTheSection) {
    prep_support::LayerShape sh;
    sh.delx = {0.1, 0.1};
    build(sh);
    st.col.epor(1) = 0.5;
    st.conc.c_tot(1, 1) = st.conc.c_tot(1, 2) = 0.1;
    ls.ph.c_diss(1, 1) = ls.ph.c_diss(1, 2) = 0.25;
    PrepareArgs a = args();
    int ierr = 0;
    prep_cell_retardation(a, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_DOUBLE_EQ(ls.ret.retard(1, 1), 0.8);  // theta/theta_m, stored before the test
    EXPECT_EQ(ls.ret.retard(1, 2), 0.0);
    EXPECT_EQ(protocol(),
              "\n\n Error in function C_RET_02:\n Retardation factor makes no sense!\n c_ret_02 =  0.8000    \n"
              " TORVA will stop now.\n");
}

// Inflow masses m0 = c_inp*flow rate*step for steps of different length; the sorption
// capacity is the isotherm at the cmc, with the cmc itself as the partner of type 6.
TEST_F(Retardation, InflowMassesAndCapacity) {
    prep_support::LayerShape sh;
    sh.delx = {0.1};
    sh.fs = 1;
    sh.nj = 2;
    build(sh);
    st.tim.step(2) = 250.0;
    st.comp.cmc(1) = 0.8;
    st.iso.psorp_s(1, 1, 1) = 3.0e-3;
    st.iso.isorp_s(2, 1) = 6;
    st.iso.psorp_s(1, 2, 1) = 2.0e-3;
    for (int it = 1; it <= 3; ++it) {
        st.conc.c_inp(1, it) = 0.5 * it;
        st.conc.c_inp(2, it) = 0.1;
    }
    PrepareArgs a = args();
    prep_inflow(a);
    const double step[] = {100.0, 250.0, 100.0};
    for (int it = 1; it <= 3; ++it) {
        EXPECT_DOUBLE_EQ(st.conc.m0(1, it), 0.5 * it * 2.0e-6 * step[it - 1]);
        EXPECT_DOUBLE_EQ(st.conc.m0(2, it), 0.1 * 2.0e-6 * step[it - 1]);
    }
    EXPECT_DOUBLE_EQ(st.work.max_s_sorb(1, 1), 3.0e-3 * 0.8);
    EXPECT_DOUBLE_EQ(st.work.max_s_sorb(2, 1), 2.0e-3 * 0.8 * 0.8);
}

// Mode 0: unretarded tracers, inflow masses as in the other modes.
TEST_F(Retardation, TracerModeIsUnretarded) {
    prep_support::LayerShape sh;
    sh.delx = {0.1, 0.3};
    sh.fs = 1;
    build(sh);
    set_velocity([](int i) { return 2.0e-4 * i; });
    st.conc.c_inp(2, 2) = 0.4;
    PrepareArgs a = args();
    prep_tracer(a);
    for (int c = 1; c <= 2; ++c)
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(ls.ret.retard(c, i), 1.0);
            EXPECT_EQ(ls.ret.vret(i, c), ls.cells.va(i));
            EXPECT_EQ(ls.ret.passt(i, c), ls.cells.maxt(i));
        }
    EXPECT_DOUBLE_EQ(st.conc.m0(2, 2), 0.4 * 2.0e-6 * 100.0);
    EXPECT_EQ(st.conc.m0(1, 1), 0.0);
}

// expo(k, n) = -(n*pi/rr(k))^2 in every one of the mxterm columns, also beyond
// n = 46340, whose square no longer fits a 32-bit integer.
TEST_F(Retardation, SeriesExponents) {
    constexpr int kTerms = 46342;
    prep_support::LayerShape sh;
    sh.delx = {0.1};
    sh.nk = 2;
    sh.mxterm = kTerms;
    build(sh);
    st.soil.rr(1) = 1.0e-4;
    st.soil.rr(2) = 2.5e-3;
    PrepareArgs a = args();
    prep_series_exponents(a);
    for (int k = 1; k <= 2; ++k)
        for (int n : {1, 2, 3, 4, 5, kTerms - 2, kTerms - 1, kTerms}) {
            const double e = -std::pow(n * std::numbers::pi / st.soil.rr(k), 2);
            EXPECT_NEAR(st.work.expo(k, n), e, 1e-14 * std::abs(e));
        }
}

// The retardation protocol of a layer of seven cells and two components: header, the
// step number, per component its number and six factors to a line (f9.3 fields, a
// factor of 100000 or more as asterisks).  Layout by hand from the record formats.
TEST_F(Retardation, ProtocolFileOfStepZero) {
    prep_support::LayerShape sh;
    sh.delx = std::vector<double>(7, 0.1);
    sh.fs = 1;
    build(sh);
    ASSERT_TRUE(units.open(kIret, "layer.01.ret", OpenMode::replace));
    for (int i = 1; i <= 7; ++i) {
        ls.ret.retard(1, i) = 1.0 + 0.25 * i;
        ls.ret.retard(2, i) = 10.0 * i;
    }
    ls.ret.retard(2, 7) = 123456.0;
    PrepareArgs a = args();
    prep_retardation_protocol(a);
    units.close(kIret);
    EXPECT_EQ(slurp(dir / "layer.01.ret"),
              "\n\n protocol of retardation factors\n\n format:\n   time step number\n"
              "   internal # of contaminant or surfactant\n   array of retardation factors in column\n\n"
              "    0\n"
              " 1\n"
              "      1.250      1.500      1.750      2.000      2.250      2.500\n"
              "      2.750\n"
              " 2\n"
              "     10.000     20.000     30.000     40.000     50.000     60.000\n"
              "  *********\n");
}

}  // namespace
}  // namespace torva
