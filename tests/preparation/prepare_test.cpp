// Layer preparation, sections 1 to 5 and the mode-0 tracer state: closed forms of the
// soil composition, the initial surfactant and contaminant states and the apparent
// diffusion coefficients; the refused inputs with their exact blocks; the preparation
// protocol of examples/mode2 byte for byte.
//
// Expected numbers come from the closed forms named at each test, worked out by hand
// from the fixture's values; the golden protocol was checked record by record against
// the program's format texts, its values against those closed forms.
#include "preparation/prepare.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "input/fileman.hpp"
#include "input/readin.hpp"
#include "preparation/prep_fixture.hpp"
#include "run/allocate.hpp"
#include "support/files.hpp"
#include "support/scratch.hpp"
#include "run/torva.hpp"

namespace torva {
namespace {

using prep_support::PrepTest;

// A small column in memory: nix cells of 0.1 m, one grain class per default, linear
// sorption, saturated, flow rate given (bc_case 2), equal steps without the step check.
struct Column {
    RunSetup rs;
    Counts counts;
    RunState st;
    LayerState ls;

    Column(int nix, int nj, int nk, int nc, int ns, int fc, int fs, int sim_mode = 1) {
        Dimensions& d = rs.dim;
        d.nix = nix, d.nit = 4, d.nj = nj, d.nk = nk, d.nc = nc, d.ns = ns, d.fc = fc, d.fs = fs;
        rs.geo.nmod = 1;
        rs.sw.sim_mode = sim_mode;
        RunParams& p = rs.par;
        p.mxv = nix + 5, p.mxip = 5, p.mxpic = 5, p.mxitsub = 2, p.tol = 1.0e-6, p.maxit = 100, p.xacc = 1.0e-12;
        p.mxterm = 3, p.nrad = 2, p.tol_abs = 1.0e-20, p.mxp = 3;
        rs.un.iout = 13;
        rs.fn.basnam = std::string(46, ' ');
        counts = counts_of(d);
        allocate_run_arrays(st, rs, counts);
        allocate_layer_arrays(ls, rs, counts, 1, nix);
        ColumnState& col = st.col;
        col.flow_area = 0.01, col.bc_case = 2, col.flow_rate = 1.0e-6, col.head_out = 1.0;
        for (int i = 1; i <= nix; ++i) col.delx(i) = 0.1, col.kf(i) = 1.0e-4, col.por(i) = 0.3, col.epor(i) = 0.3,
                                       col.sat(i) = 1.0;
        st.tim.tmode = -1;
        for (int t = 1; t <= d.nit; ++t) st.tim.step(t) = 100.0;
        for (int k = 1; k <= nk; ++k) st.soil.rr(k) = 1.0e-4 * k;
        for (int i = 1; i <= nix; ++i)
            for (int k = 1; k <= nk; ++k) {
                st.soil.f_grain(k, i) = 1.0 / nk;
                for (int j = 1; j <= nj; ++j) st.soil.f_grli(k, j, i) = 1.0 / nj;
            }
        for (int j = 1; j <= nj; ++j) {
            st.comp.l_dens(j) = 2650.0, st.comp.nip_lith(j) = 0.0, st.comp.foc(j) = 0.01, st.comp.const_m(j) = 2.0;
            for (int c = 1; c <= nc; ++c) st.iso.isorp_ct(j, c) = 1, st.iso.psorp_ct(1, j, c) = 1.0e-3, st.soil.f_eq(j, c) = 1.0;
            for (int s = 1; s <= ns; ++s) st.iso.isorp_s(j, s) = 1, st.iso.psorp_s(1, j, s) = 1.0e-4;
        }
        for (int c = 1; c <= nc; ++c) {
            st.comp.daq(c) = 7.5e-10, st.comp.lkoc(c) = 3.0;
            for (int s = 1; s <= ns; ++s) st.iso.imono_ct(s, c) = 1, st.iso.imic_ct(s, c) = 1;
        }
        for (int s = 1; s <= ns; ++s) st.comp.cmc(s) = 2.3;
        rs.sw.pr_mode(1) = 0;
    }
    // Porosities as the column set-up leaves them (times the saturation).
    void saturate() {
        for (int i = 1; i <= ls.nix; ++i) st.col.por(i) *= st.col.sat(i), st.col.epor(i) *= st.col.sat(i);
    }
};

struct Sections {
    PrepareContext ctx;
    PrepareArgs a;
    Sections(Units& u, Column& c) : a{u, c.rs, c.counts, c.st, c.ls, ctx, 1} {}
};

// ---- column set-up ----

// Hand values: x(1) = 0 and xout = delx for one cell; por and epor times sat; the grain
// state and surface history cleared; tges the running sum of the steps, step_min the
// shortest of them (time data mode -2: no step check); maxt = delx*A*epor/Q.
TEST_F(PrepTest, ColumnSetUpOfOneCell) {
    Column c(1, 1, 1, 1, 1, 1, 0);
    c.st.col.sat(1) = 0.5;
    c.st.tim.tmode = -2;
    const double steps[] = {100.0, 50.0, 80.0, 200.0};
    for (int t = 1; t <= 4; ++t) c.st.tim.step(t) = steps[t - 1];
    c.ls.grain.con1.fill(1.0);
    c.ls.grain.msorb.fill(1.0);
    c.ls.hist.surf.fill(1.0);
    c.ls.dsums.sum_all.fill(1.0);
    c.ls.dsums.it_done.fill(3);
    Sections r(units, c);
    int ierr = -1;
    prep_column(r.a, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(c.ls.cells.x(1), 0.0);
    EXPECT_EQ(c.ls.cells.xout, 0.1);
    EXPECT_EQ(c.st.col.por(1), 0.15);
    EXPECT_EQ(c.st.col.epor(1), 0.15);
    EXPECT_DOUBLE_EQ(c.ls.cells.maxt(1), 0.1 * 0.01 * 0.15 / 1.0e-6);
    EXPECT_EQ(c.st.tim.tges(4), 430.0);
    EXPECT_EQ(r.ctx.step_min, 50.0);
    for (double v : c.ls.grain.con1.flat()) EXPECT_EQ(v, 0.0);
    for (double v : c.ls.grain.msorb.flat()) EXPECT_EQ(v, 0.0);
    for (double v : c.ls.hist.surf.flat()) EXPECT_EQ(v, 0.0);
    for (double v : c.ls.dsums.sum_all.flat()) EXPECT_EQ(v, 0.0);
    for (int v : c.ls.dsums.it_done.flat()) EXPECT_EQ(v, 0);
    // the dumps show the values as read
    EXPECT_NE(protocol().find(" saturation:\n --------------------------------------------------\n\n 0.500000E+00\n"),
              std::string::npos);
}

// ---- soil composition ----

// One lithocomponent without intra-particle pores: b_dens = (1 - n) * rho_s; the solid
// mass and water volume of a cell follow with A * delx.
TEST_F(PrepTest, BulkDensityOfOneLithocomponentWithoutInnerPores) {
    Column c(3, 1, 2, 1, 1, 1, 0);
    c.st.col.sat(2) = 0.5;  // por as read 0.3 in every cell; 0.15 water-filled in cell 2
    c.saturate();
    Sections r(units, c);
    int ierr = -1;
    prep_soil(r.a, ierr);
    ASSERT_EQ(ierr, 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_DOUBLE_EQ(c.ls.cells.b_dens(i), 0.7 * 2650.0) << i;
        EXPECT_DOUBLE_EQ(c.ls.cells.masse(i), 0.01 * 0.1 * 0.7 * 2650.0) << i;
        // grains of class k: solid volume 0.7 / 2 per class over (4/3) pi rr^3
        for (int k = 1; k <= 2; ++k)
            EXPECT_DOUBLE_EQ(c.ls.cells.gr_dens(k, 1, i), 0.35 / (4.0 / 3.0 * std::numbers::pi * std::pow(1.0e-4 * k, 3))) << k;
    }
    EXPECT_DOUBLE_EQ(c.ls.cells.vfl(2), 0.01 * 0.1 * 0.15);
    EXPECT_DOUBLE_EQ(c.st.comp.p_dens(1), 2650.0);
}

// Modes 3 and 4 run a uniform column: the porosity as read is that of cell 1 for every
// cell, whatever the saturation of the other cells (hand: (1 - 0.3) * 2650).
TEST_F(PrepTest, UniformColumnTakesCellOnesPorosityForTheBulkDensity) {
    for (int mode : {3, 4}) {
        Column c(2, 1, 1, 1, 1, 1, 0, mode);
        c.st.col.sat(2) = 0.25;
        c.st.col.por(1) = 0.3;  // what the set-up leaves: por(1) * sat(1) in every cell
        c.st.col.por(2) = 0.3;
        Sections r(units, c);
        int ierr = -1;
        prep_soil(r.a, ierr);
        ASSERT_EQ(ierr, 0);
        EXPECT_DOUBLE_EQ(c.ls.cells.b_dens(2), 0.7 * 2650.0) << mode;
    }
}

// The sorption-capacity table of the protocol by diffusion mode: p_dens*foc*10^(lkoc-3)
// + nip_lith (mode 1, multiplied from the left as written), p_dens*Kd + nip_lith (mode 2),
// the heading alone otherwise.  The foc of mode 1 is chosen so that the order of the
// products shows in the sixth digit (gfortran: 0.123457E+01 from the left, 0.123456E+01
// with foc*10^(lkoc-3) first); 2650*1e-3 = 2.65 by hand.
TEST_F(PrepTest, SorptionCapacityTableByDiffusionMode) {
    const std::string head = "\n sorption capacity (dmnless): n_ip + K * p_dens:\n -----------------------------------------\n\n";
    struct Case {
        int diff_mode;
        std::string table;
    };
    const Case cases[] = {
        {1, head + " contaminant 1\n 0.123457E+01\n [values based on catalog data for Koc and foc]\n"},
        {2, head + " contaminant 1\n 0.265000E+01\n [values based on input data for Kd]\n"},
        {3, head},
    };
    for (const Case& t : cases) {
        Column c(1, 1, 1, 1, 1, 1, 0);
        c.rs.sw.pr_mode(1) = 2;
        c.st.soil.diff_mode = t.diff_mode;
        c.st.comp.foc(1) = 0.0014732216300097265;
        c.st.comp.lkoc(1) = 2.5;
        units.open(kIout, "protocol.txt", OpenMode::replace);
        Sections r(units, c);
        int ierr = -1;
        prep_soil(r.a, ierr);
        ASSERT_EQ(ierr, 0);
        const std::string prot = protocol();
        const std::size_t at = prot.find("\n sorption capacity");
        const std::size_t end = prot.find("\n mass fractions");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(prot.substr(at, end - at), t.table) << t.diff_mode;
    }
}

// ---- initial contaminant state ----

// Equal linear isotherms K on two lithocomponents, diff_mode 0, no surfactant:
// c_diss = A/K, c_sorb = A, c_tot = por*A/K + b_dens*f_eq*A; a negative amount leaves
// only the sorbed share b_dens*f_eq*|A|.
TEST_F(PrepTest, LinearIsothermInitialState) {
    Column c(2, 2, 1, 1, 1, 1, 0);
    const double K = 2.0e-3, A = 1.0e-5, f_eq = 0.2;
    for (int j = 1; j <= 2; ++j) c.st.iso.psorp_ct(1, j, 1) = K, c.st.soil.f_eq(j, 1) = f_eq;
    c.st.conc.c_tot(1, 1) = A;
    c.st.conc.c_tot(1, 2) = -A;
    c.saturate();
    Sections r(units, c);
    int ierr = -1;
    prep_soil(r.a, ierr);
    prep_cont_init(r.a, ierr);
    ASSERT_EQ(ierr, 0);
    const double rho = 0.7 * 2650.0;
    EXPECT_NEAR(c.ls.ph.c_diss(1, 1), A / K, 1.0e-12 * A / K);
    EXPECT_NEAR(c.ls.ph.c_sorb(2, 1, 1), A, 1.0e-12 * A);
    EXPECT_NEAR(c.st.conc.c_tot(1, 1), 0.3 * A / K + rho * f_eq * A, 1.0e-12 * rho * A);
    EXPECT_EQ(c.ls.ph.c_diss(1, 2), 0.0);
    EXPECT_NEAR(c.ls.ph.c_sorb(1, 1, 2), A, 1.0e-12 * A);
    EXPECT_NEAR(c.st.conc.c_tot(1, 2), rho * f_eq * A, 1.0e-12 * rho * A);
}

// With the preparation protocol on, a given amount of exactly 0 and a negative one are
// announced per cell and contaminant (texts and i5, i2 fields as the notices define).
TEST_F(PrepTest, ZeroAndNegativeAmountsAreAnnounced) {
    Column c(2, 1, 1, 1, 1, 1, 0);
    c.rs.sw.pr_mode(1) = 2;
    c.st.conc.c_tot(1, 2) = -1.0e-5;
    c.saturate();
    Sections r(units, c);
    int ierr = -1;
    prep_soil(r.a, ierr);
    prep_cont_init(r.a, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_NE(protocol().find(" cell no.          1:\n contaminant no.  1:\n initial concentration = 0.\n"
                              " cell no.          2:\n contaminant no.  1:\n negative concentration defined by user:\n"
                              " -> initial dissolved concentration will be set to zero.\n"),
              std::string::npos);
}

// The root bracket grows from the balance over the lithocomponents present.  Each case
// has a root the old bracket (amount over the smallest value at 1 of all
// lithocomponents) misses; expected by hand from the balance sum f_lith*q(x) = A.
TEST_F(PrepTest, RootBracketCoversEveryValidBalance) {
    struct Case {
        const char* name;
        int type2;       // isotherm type of lithocomponent 2
        double k1, k2;   // first parameters of lithocomponents 1 and 2
        double p2;       // second parameter of lithocomponent 2
        double f1;       // fraction of lithocomponent 1 (2 takes the rest)
        double A, c_diss;
    };
    const Case cases[] = {
        // lithocomponent 1 does not sorb: 0.5 * 2e-3 * x = 1e-5
        {"present, not sorbing", 1, 0.0, 2.0e-3, 0.0, 0.5, 1.0e-5, 1.0e-2},
        // lithocomponent 1 absent and nearly inert: only 2 counts, 1e-3 * x = 1e-5
        {"absent, weak", 1, 1.0e-30, 1.0e-3, 0.0, 0.0, 1.0e-5, 1.0e-2},
        // Freundlich with exponent 0.5 above 1: 1e-3 * sqrt(x) = 1e-2
        {"concave above 1", 2, 1.0e-3, 1.0e-3, 0.5, 0.0, 1.0e-2, 100.0},
    };
    for (const Case& t : cases) {
        Column c(1, 2, 1, 1, 1, 1, 0);
        c.st.soil.f_grli(1, 1, 1) = t.f1;
        c.st.soil.f_grli(1, 2, 1) = 1.0 - t.f1;
        c.st.iso.psorp_ct(1, 1, 1) = t.k1;
        c.st.iso.isorp_ct(2, 1) = t.type2;
        c.st.iso.psorp_ct(1, 2, 1) = t.k2;
        c.st.iso.psorp_ct(2, 2, 1) = t.p2;
        c.st.conc.c_tot(1, 1) = t.A;
        c.saturate();
        Sections r(units, c);
        int ierr = -1;
        prep_soil(r.a, ierr);
        prep_cont_init(r.a, ierr);
        EXPECT_EQ(ierr, 0) << t.name;
        EXPECT_NEAR(c.ls.ph.c_diss(1, 1), t.c_diss, 1.0e-9 * t.c_diss) << t.name;
    }
}

// A type-6 isotherm inside the grains takes the dissolved concentration as its partner,
// as the cell equilibrium does: c_diff = c*nip/p_dens + (1 - f_eq)*K*c*c.
TEST_F(PrepTest, PartnerIsothermInsideGrainsUsesTheDissolvedConcentration) {
    Column c(1, 1, 1, 1, 1, 1, 0);
    c.st.soil.diff_mode = 2;
    c.st.soil.diff_cal = 2;
    c.st.comp.nip_lith(1) = 0.1;
    c.st.iso.isorp_ct(1, 1) = 6;
    c.st.iso.psorp_ct(1, 1, 1) = 0.5;
    c.st.soil.f_eq(1, 1) = 0.25;
    c.st.conc.c_tot(1, 1) = 1.0e-3;
    c.saturate();
    Sections r(units, c);
    int ierr = -1;
    prep_soil(r.a, ierr);
    prep_cont_init(r.a, ierr);
    ASSERT_EQ(ierr, 0);
    const double x = c.ls.ph.c_diss(1, 1);
    const double pd = 0.9 * 2650.0;
    EXPECT_NEAR(0.5 * x * x + x * 0.1 / pd, 1.0e-3, 1.0e-15);  // the balance it solved
    EXPECT_DOUBLE_EQ(c.ls.ph.c_diff(1, 1, 1, 1), x * 0.1 / pd + 0.75 * 0.5 * x * x);
    EXPECT_EQ(c.ls.hist.surf(0, 1, 1), x);
}

// ---- initial surfactant state ----

// The split closes: s_tot = rho*sum f*s_sorb + por*(s_mono + s_mic), with s_mono + s_mic
// the given concentration; below the cmc all monomers, at the cmc no micelles, above it
// monomers at the cmc and the excess in micelles; s_sorb the Langmuir value at s_mono.
TEST_F(PrepTest, SurfactantSplitClosesBelowAtAndAboveTheCmc) {
    Column c(3, 2, 1, 1, 1, 0, 1);
    for (int j = 1; j <= 2; ++j) c.st.iso.isorp_s(j, 1) = 3, c.st.iso.psorp_s(2, j, 1) = 1.0e-3;
    c.st.iso.psorp_s(1, 1, 1) = 0.5;
    c.st.iso.psorp_s(1, 2, 1) = 2.0;
    const double given[] = {1.0, 2.3, 5.0};
    for (int i = 1; i <= 3; ++i) c.st.conc.s_tot(1, i) = given[i - 1];
    c.saturate();
    Sections r(units, c);
    int ierr = -1;
    prep_soil(r.a, ierr);
    prep_surf_init(r.a, ierr);
    ASSERT_EQ(ierr, 0);
    const LayerPhases& ph = c.ls.ph;
    const double mono[] = {1.0, 2.3, 2.3}, mic[] = {0.0, 0.0, 2.7};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(ph.s_mono(1, i), mono[i - 1]) << i;
        EXPECT_DOUBLE_EQ(ph.s_mic(1, i), mic[i - 1]) << i;
        double sorbed = 0.0;
        for (int j = 1; j <= 2; ++j) {
            const double k1 = c.st.iso.psorp_s(1, j, 1);
            EXPECT_DOUBLE_EQ(ph.s_sorb(j, 1, i), k1 * 1.0e-3 * mono[i - 1] / (k1 * mono[i - 1] + 1.0));
            sorbed += 0.5 * ph.s_sorb(j, 1, i);
        }
        EXPECT_DOUBLE_EQ(c.st.conc.s_tot(1, i), 0.7 * 2650.0 * sorbed + 0.3 * given[i - 1]) << i;
    }
}

// ---- apparent diffusion coefficients ----

// c_dapp against its formula daq*n^m/(n + p_dens*K), K = foc*10^(lkoc-3) (mode 1) or the
// first isotherm parameter (mode 2); other modes leave dapp alone.
TEST(CDapp, FormulaByDiffusionMode) {
    std::ostringstream con;
    std::istringstream in;
    Units units(con, in);
    const DappPair lin{1, 7.5e-10, 0.05, 0.01, 2.97, 2.0, 2470.0, 4.0e-3};
    DappPair nonlin = lin;
    nonlin.isorp_ct = 2;
    const double koc = 0.01 * std::pow(10.0, 2.97 - 3.0);
    const double n2 = 0.05 * 0.05;
    struct Case {
        int diff_mode, diff_cal;
        DappPair p;
        double expect;  // -1: unchanged
    } cases[] = {
        {1, 1, lin, 7.5e-10 * n2 / (0.05 + 2470.0 * koc)},
        {-1, 1, lin, 7.5e-10 * n2 / (0.05 + 2470.0 * koc)},
        {2, 1, lin, 7.5e-10 * n2 / (0.05 + 2470.0 * 4.0e-3)},
        {2, 2, nonlin, 7.5e-10 * n2 / (0.05 + 2470.0 * 4.0e-3)},
        {0, 1, lin, -1.0},
        {3, 1, lin, -1.0},
        {5, 1, lin, -1.0},
    };
    for (const Case& t : cases) {
        double dapp = -1.0;
        int ierr = -1;
        c_dapp(units, t.diff_mode, t.diff_cal, t.p, dapp, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_DOUBLE_EQ(dapp, t.expect) << t.diff_mode;
    }
    double dapp = -1.0;
    int ierr = 0;
    c_dapp(units, 2, 1, nonlin, dapp, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(dapp, -1.0);
    EXPECT_EQ(con.str(), "\n Non-linear isotherme detected in FUNCTION C_DAPP.\n    -> Please set diff_mode equal 1.\n");
}

// ---- simulation mode 0 ----

// A tracer column: retardation 1, vret = va, passt = maxt, m0 = c_inp*Q*dt, the given
// amounts dissolved, the totals times the porosity (va = Q/(A*epor) = 1e-4/0.3).
TEST_F(PrepTest, ModeZeroCarriesTracers) {
    Column c(2, 1, 1, 1, 1, 1, 1, 0);
    c.st.conc.s_tot(1, 2) = 2.0;
    c.st.conc.c_tot(1, 1) = 4.0;
    c.st.conc.c_inp(2, 3) = 5.0;
    int ierr = -1;
    prepare(units, c.rs, c.counts, c.st, c.ls, 1, ierr);
    ASSERT_EQ(ierr, 0);
    const double va = 1.0e-4 / 0.3;
    for (int q = 1; q <= 2; ++q)
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(c.ls.ret.retard(q, i), 1.0);
            EXPECT_DOUBLE_EQ(c.ls.ret.vret(i, q), va);
            EXPECT_DOUBLE_EQ(c.ls.ret.passt(i, q), 0.1 / va);
        }
    EXPECT_DOUBLE_EQ(c.st.conc.m0(2, 3), 5.0 * 1.0e-6 * 100.0);
    EXPECT_EQ(c.ls.ph.s_mono(1, 2), 2.0);
    EXPECT_DOUBLE_EQ(c.st.conc.s_tot(1, 2), 0.6);
    EXPECT_EQ(c.ls.ph.c_diss(1, 1), 4.0);
    EXPECT_DOUBLE_EQ(c.st.conc.c_tot(1, 1), 1.2);
    EXPECT_NE(protocol().find("\n simulation mode 0: every component is a conservative tracer;\n"
                              " initial amounts are taken as dissolved concentrations.\n"),
              std::string::npos);
}

// ---- refused inputs ----

const std::string head = "\n\n Subroutine PREPARE:\n\n";
const std::string ends = " TORVA will stop now.\n";

// Each input the preparation refuses: the block that ends the protocol (the lithocomponent
// sum also on the console), ierr 1.
TEST_F(PrepTest, RefusedInputsEndThePreparationWithTheirBlocks) {
    struct Case {
        const char* name;
        void (*edit)(Column&);
        std::string block;
        std::string console;
    };
    const Case cases[] = {
        {"grain classes", [](Column& c) { c.st.soil.f_grain(1, 2) = 0.9; },
         head + " sum of mass fractions of grain size classes\n is not equal one!\n sum =  0.90000E+00\n" + ends, ""},
        {"lithocomponents", [](Column& c) { c.st.soil.f_grli(1, 2, 3) = 0.4; },
         head + " sum of mass fractions of lithocomponents\n is not equal one!\n sum =  0.90000E+00\n" + ends,
         head + " sum of mass fractions of lithocomponents\n is not equal one!\n sum =  0.90000E+00\n" + ends},
        {"non-linear with analytic diffusion",
         [](Column& c) { c.st.soil.diff_mode = 2, c.st.soil.diff_cal = 1, c.st.iso.isorp_ct(2, 1) = 3; },
         "\n Diffusion calculation is not possible with non-linear isotherms.\n"
         "    -> Please set diff_mode equal 1 or  diff_cal equal 2.\n", ""},
        // Without flow (mode 2): in the other modes no water gives no passage time first.
        {"saturation 0", [](Column& c) { c.st.col.sat(2) = 0.0, c.rs.sw.sim_mode = 2; },
         head + " cell no.     2\n has a saturation of zero!\n sat =  0.00000E+00\n" + ends, ""},
        {"intra-particle porosity 1", [](Column& c) { c.st.comp.nip_lith(2) = 1.0; },
         head + " lithocomponent no.  2\n has an intra-particle porosity of one!\n nip_lith =  0.10000E+01\n" + ends, ""},
        {"solid density 0", [](Column& c) { c.st.comp.l_dens(1) = 0.0; },
         head + " lithocomponent no.  1\n has a solid density of zero!\n l_dens =  0.00000E+00\n" + ends, ""},
        {"grain radius 0", [](Column& c) { c.st.soil.rr(1) = 0.0; },
         head + " grain size class no.  1 in cell no.     1\n has a grain radius of zero!\n rr =  0.00000E+00\n" + ends,
         ""},
        {"f_lith/p_dens sum 0",
         [](Column& c) {
             c.st.soil.f_grli(1, 1, 2) = 2.0, c.st.soil.f_grli(1, 2, 2) = -1.0;
             c.st.comp.nip_lith(1) = 0.5;
             c.st.comp.l_dens(1) = 4000.0, c.st.comp.l_dens(2) = 1000.0;
         },
         head + " cell no.     2\n has a sum of f_lith/p_dens of zero!\n sum =  0.00000E+00\n" + ends, ""},
        {"no flow", [](Column& c) { c.st.col.flow_rate = 0.0; },
         head + " pore velocity of cell no.     1\n gives no finite, positive passage time!\n va =  0.00000E+00\n" + ends,
         ""},
        {"effective porosity 0", [](Column& c) { c.st.col.epor(2) = 0.0; },
         head + " pore velocity of cell no.     2\n gives no finite, positive passage time!\n va =     Infinity\n" + ends,
         ""},
        {"diffusion mode 4", [](Column& c) { c.st.soil.diff_mode = -4; },
         head + " diffusion mode diff_mode =    -4\n is not defined (allowed are -3 to 3)!\n" + ends, ""},
    };
    for (const Case& t : cases) {
        Column c(3, 2, 1, 1, 0 + 1, 1, 0);
        for (int i = 1; i <= 3; ++i) c.st.conc.c_tot(1, i) = 1.0e-5;
        t.edit(c);
        units.open(kIout, "protocol.txt", OpenMode::replace);
        con.str("");
        int ierr = 0;
        prepare(units, c.rs, c.counts, c.st, c.ls, 1, ierr);
        EXPECT_EQ(ierr, 1) << t.name;
        const std::string prot = protocol();
        ASSERT_GE(prot.size(), t.block.size()) << t.name;
        EXPECT_EQ(prot.substr(prot.size() - t.block.size()), t.block) << t.name;
        EXPECT_EQ(con.str(), t.console) << t.name;
    }
}

// ---- the examples ----

struct Prepared {
    int ierr = -1;
    std::string protocol;  // from the caption "Data Preparation" on
    std::string console;
};

// First pass, second pass and the preparation of the first layer of an example in the
// working directory; edit changes the input before the preparation.
template <class Edit>
Prepared prepare_example(const std::string& folder, Edit edit) {
    test_support::copy_run_inputs(std::filesystem::path(TORVA_EXAMPLES) / folder);
    std::ostringstream con;
    std::istringstream in;
    RunSetup rs;
    RunState st;
    LayerState ls;
    Prepared p;
    Units units(con, in);
    EXPECT_TRUE(units.open(11, "torva.inp", OpenMode::old));
    fileman2(units, 11, 1, rs, p.ierr);
    if (p.ierr != 0) return p;
    const Counts counts = component_counts(units, rs.dim);
    allocate_run_arrays(st, rs, counts);
    readin(units, rs, counts, st, 1, p.ierr);
    if (p.ierr != 0) return p;
    edit(rs, st);
    allocate_layer_arrays(ls, rs, counts, 1, rs.dim.nix);
    iniconc(rs, counts, st, ls);
    units.flush_all();
    const std::string outnam = rs.fn.outnam.substr(0, rs.fn.outnam.find_last_not_of(' ') + 1);
    const std::size_t before = test_support::TempDir::read(outnam).size();
    prepare(units, rs, counts, st, ls, 1, p.ierr);
    units.close_all();
    p.protocol = test_support::TempDir::read(outnam).substr(before);
    p.console = con.str();
    return p;
}

// Every example of a single column prepares its layer; mode 4 as it stood before
// (a Freundlich isotherm with diff_mode 2 and the analytic series) is refused.
TEST(PrepareExample, SingleColumnExamplesPrepare) {
    for (const char* folder : {"mode0", "column", "mode2", "mode3", "mode4"}) {
        test_support::TempDir dir;
        const Prepared p = prepare_example(folder, [](RunSetup&, RunState&) {});
        EXPECT_EQ(p.ierr, 0) << folder << p.protocol;
    }
    test_support::TempDir dir;
    const Prepared p = prepare_example("mode4", [](RunSetup&, RunState& st) { st.soil.diff_mode = 2; });
    EXPECT_EQ(p.ierr, 1);
    EXPECT_NE(p.protocol.find("\n Diffusion calculation is not possible with non-linear isotherms.\n"),
              std::string::npos);
}

// ---- the protocol of an example ----

// examples/mode2 (saturation per cell, diffusion mode 1, a surfactant, isotherms from the
// input) with the preparation class of the output control switched on: the protocol of
// sections 1 to 5, from the caption "Data Preparation" on, byte for byte.
TEST(PrepareExample, Mode2ProtocolUpToTheDiffusionCoefficients) {
    test_support::TempDir dir;
    const Prepared p = prepare_example("mode2", [](RunSetup& rs, RunState&) { rs.sw.pr_mode(1) = 2; });
    ASSERT_EQ(p.ierr, 0) << p.console << p.protocol;
    // Later sections go on writing after these; compare what the first five wrote.
    const std::string expected = test_support::TempDir::read(std::string(TORVA_TEST_DATA) + "/preparation/mode2_prep.out");
    EXPECT_EQ(p.protocol.substr(0, expected.size()), expected);
}

}  // namespace
}  // namespace torva
