// Failure blocks and trace records of the chemistry routines, byte for byte.
// Expected texts: the routines' format texts rendered by hand (eW.D writes 0., D
// digits, E, sign and two exponent digits; gW.D of a value between 0.1 and 10**D is
// fixed form followed by four blanks; a slash ends a line).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "chem_fixture.hpp"
#include "runtime/stop.hpp"

namespace torva {
namespace {

using chemtest::Cell;
using chemtest::Io;
using chemtest::pr;

struct Iso {
    std::vector<double> k;
    View<const double, 1> view() const { return View<const double, 1>(k.data(), {Dim(static_cast<long>(k.size()))}); }
    int mxp() const { return static_cast<int>(k.size()); }
};

// A type 5 table whose count is below 1 or does not fit into mxp is treated like an
// undefined type: it would read outside its parameters.
TEST(ChemRecords, UndefinedIsothermStopsWithConsoleLines) {
    struct Case {
        int type;
        Iso p;
        bool slope;
        const char* head;
    };
    const Case cases[] = {
        {0, {{1.0}}, false, " Error in function ISO_VAL:"},
        {7, {{1.0}}, true, " Error in function ISOD_VAL:"},
        {5, {{0.5, 1.0}}, false, " Error in function ISO_VAL:"},
        {5, {{3.0, 1.0, 2.0, 1.0}}, true, " Error in function ISOD_VAL:"},
    };
    for (const Case& c : cases) {
        std::ostringstream con;
        Units u(con);
        // The run ends with a failure status, as every premature end of the program does.
        int status = 0;
        try {
            if (c.slope)
                isod_val(u, c.type, c.p.view(), 1.0, 1.0, c.p.mxp());
            else
                iso_val(u, c.type, c.p.view(), 1.0, 1.0, c.p.mxp());
        } catch (const StopRun& stop) {
            status = stop.status();
        }
        EXPECT_NE(status, 0) << "type " << c.type;
        EXPECT_EQ(con.str(), std::string("\n\n") + c.head + "\n -> Undefined isotherme type\n The program stops.\n")
            << "type " << c.type;
    }
}

// No sorption, theta 0.25 and theta_m 0.5: R = theta/theta_m = 0.5 < 1.
TEST(ChemRecords, ContaminantRetardationBelowOne) {
    Io io;
    Cell c(1, 1, 0);
    c.por = 0.25;
    c.epor = 0.5;
    int ierr = 0;
    const double r = c_ret_02(io.protocol(), c.dims(), c.cont(), 0.3, c.phases(), c.soil(), ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(r, 0.5);
    EXPECT_EQ(io.protocol_text(),
              "\n\n Error in function C_RET_02:\n Retardation factor makes no sense!\n"
              " c_ret_02 =  0.5000    \n TORVA will stop now.\n");
}

// No mobile water (epor 0): the surfactant factor is not a number and is refused the
// way the contaminant factor is.
TEST(ChemRecords, SurfactantRetardationNotFinite) {
    Io io;
    Cell c(1, 1, 1);
    c.epor = 0.0;
    int ierr = 0;
    s_ret_02(io.protocol(), 0.2, 0.0, c.surf(), c.dims(), c.soil(), ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(io.protocol_text(),
              "\n\n Error in function S_RET_02:\n Retardation factor makes no sense!\n"
              " s_ret_02 =    Infinity\n TORVA will stop now.\n");
}

// Bracket blocks.  Balances without sorption, por 0.5 (surfactant, c_tot 1) or 0.4
// (contaminant, total 0.4): f(x) = 0.5x - 1 at 3 and 4 gives 0.5 and 1; f(x) = 0.4x - 0.4
// at 2 and 3 gives 0.4 and 0.8 (per mass of solid for the initial state: x*3 - 0.4 with
// K 3 gives 5.6 and 8.6).
TEST(ChemRecords, BracketRefused) {
    const std::string tail_s =
        " Product fl*fh is greater or equal zero.\n lower bracket :=  0.30000E+01\n"
        " upper bracket :=  0.40000E+01\n F(lower bracket) fl =  0.50000E+00\n"
        " F(upper bracket) fh =  0.10000E+01\n TORVA will stop now.\n";
    {
        Io io;
        Cell c(1, 1, 1);
        c.por = 0.5;
        Cell::set(c.psorp_s, 1, {0.0});
        int ierr = 0;
        s_root(3.0, 4.0, Tolerances{0, 1e-10, 50}, 1.0, c.surf(), c.dims(), c.soil(), io.protocol(), ierr);
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(io.protocol_text(), "\n\n subroutine S_ROOT:\n" + tail_s);
    }
    {
        Io io;
        Cell c(1, 1, 0);
        Cell::set(c.psorp_ct, 1, {0.0});
        int ierr = 0;
        c_root(2.0, 3.0, Tolerances{0, 1e-10, 50}, 0.4, c.cont(), c.phases(), c.dims(), c.soil(), io.protocol(),
               ierr);
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(io.protocol_text(),
                  "\n subroutine C_ROOT:\n Product fl*fh is greater or equal zero.\n"
                  " lower bracket :=  0.20000E+01\n upper bracket :=  0.30000E+01\n"
                  " total conc. ctot =  0.40000E+00\n F(lower bracket) fl =  0.40000E+00\n"
                  " F(upper bracket) fh =  0.80000E+00\n TORVA will stop now.\n");
    }
    for (bool pores : {true, false}) {
        Io io;
        Cell c(1, 1, 0);
        Cell::set(c.psorp_ct, 1, {3.0});
        c.nip_lith(1) = 0.0;
        int ierr = 0;
        const Tolerances tol{0, 1e-10, 50};
        if (pores)
            c_wini(2.0, 3.0, tol, 0.4, c.cont(), c.dims(), c.soil(), c.pores(), io.protocol(), ierr);
        else
            c_wini2(2.0, 3.0, tol, 0.4, c.cont(), c.dims(), c.soil(), io.protocol(), ierr);
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(io.protocol_text(),
                  "\n subroutine C_ROOT:\n Product fl*fh is greater or equal zero.\n"
                  " lower bracket :=  0.20000E+01\n upper bracket :=  0.30000E+01\n"
                  " F(lower bracket) fl =  0.56000E+01\n F(upper bracket) fh =  0.86000E+01\n"
                  " TORVA will stop now.\n");
    }
}

// Iteration limit: maxit 0 ends after the evaluation in the middle.  Totals 1 (surfactant,
// contaminant) and 0.4 (initial state).
TEST(ChemRecords, IterationLimit) {
    enum Who { s, c, w, w2 };
    struct Case {
        Who who;
        const char* text;
    };
    const Case cases[] = {
        {s,
         "\n subroutine S_ROOT:\n -> exceeding maximum # of iterations.\n"
         " total concentration s_tot =  0.10000E+01\n TORVA will stop now.\n"},
        {c,
         "\n subroutine C_ROOT:\n -> exceeding maximum # of iterations.\n"
         " total concentration c_tot =  0.10000E+01\n TORVA will stop now.\n"},
        {w,
         "\n subroutine C_WINI:\n -> exceeding maximum # of iterations.\n"
         " total concentration c_tot =  0.40000E+00\n The program will stop now.\n"},
        {w2,
         "\n subroutine C_WINI:\n -> exceeding maximum # of iterations.\n"
         " total concentration c_tot =  0.40000E+00\n TORVA will stop now.\n"},
    };
    for (const Case& cs : cases) {
        Io io;
        Cell cell(1, 1, 1);
        Cell::set(cell.psorp_s, 1, {0.3});
        Cell::set(cell.psorp_ct, 1, {0.3});
        const Tolerances tol{0, 1e-10, 0};
        int ierr = 0;
        double x = 0;
        switch (cs.who) {
            case s:
                x = s_root(0.0, 4.0, tol, 1.0, cell.surf(), cell.dims(), cell.soil(), io.protocol(), ierr);
                break;
            case c:
                x = c_root(0.0, 4.0, tol, 1.0, cell.cont(), cell.phases(), cell.dims(), cell.soil(), io.protocol(),
                           ierr);
                break;
            case w:
                x = c_wini(0.0, 4.0, tol, 0.4, cell.cont(), cell.dims(), cell.soil(), cell.pores(), io.protocol(),
                           ierr);
                break;
            case w2:
                x = c_wini2(0.0, 4.0, tol, 0.4, cell.cont(), cell.dims(), cell.soil(), io.protocol(), ierr);
                break;
        }
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(x, 2.0);  // the middle of the bracket, the last iterate
        EXPECT_EQ(io.protocol_text(), cs.text);
    }
}

// A balance that is not a number inside the bracket ends the search with the
// iteration-limit block and a finite iterate.  Two Langmuir isotherms with poles of
// opposite sign at c = 1 (K1 = -1, K2 = +1 and -1) give inf - inf there, the middle of
// [0, 2]; the ends are finite: f(0) = -0.4, f(2) = 0.4*2 - 0.4 = 0.4.
TEST(ChemRecords, BalanceNotANumberInsideBracket) {
    Io io;
    Cell c(2, 1, 0);
    c.isorp_ct(1) = 3;
    c.isorp_ct(2) = 3;
    Cell::set(c.psorp_ct, 1, {-1.0, 1.0});
    Cell::set(c.psorp_ct, 2, {-1.0, -1.0});
    int ierr = 0;
    const double x = c_root(0.0, 2.0, Tolerances{0, 1e-10, 50}, 0.4, c.cont(), c.phases(), c.dims(), c.soil(),
                            io.protocol(), ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(io.protocol_text(),
              "\n subroutine C_ROOT:\n -> exceeding maximum # of iterations.\n"
              " total concentration c_tot =  0.40000E+00\n TORVA will stop now.\n");
}

TEST(ChemRecords, NegativeContaminantTotal) {
    Io io;
    Cell c(1, 1, 0);
    double c_tot_work = 7, c_diss = 7;
    Real2 c_mono(1, 1);
    Real1 c_mic(1), c_sorb(1);
    c_sorb(1) = 7;
    int ierr = 0;
    group_b(io.protocol(), c.dims(), Tolerances{1e-12, 1e-10, 50}, -1e-3, c_tot_work, c_diss, c_mono, c_mic, c_sorb,
            c.phases(), c.soil(), c.cont(), 1, false, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(c_tot_work, 7.0);
    EXPECT_EQ(c_diss, 7.0);
    EXPECT_EQ(c_sorb(1), 7.0);
    EXPECT_EQ(io.protocol_text(),
              "\n\n Subroutine GROUP_B:\n Bad luck: negative concentration occured.\n c_tot = -0.10000E-02\n"
              " TORVA will stop now.\n");
}

// Zero porosity: the concentration bracket is not finite.  Each equilibrium ends in its
// root finder's bracket block, with finite values left behind.
TEST(ChemRecords, ZeroPorosityEndsInBracketBlock) {
    for (int inecess : {1, 0}) {
        Io io;
        Cell c(1, 1, 0);
        c.por = 0.0;
        double c_tot_work = 0, c_diss = 0;
        Real2 c_mono(1, 1);
        Real1 c_mic(1), c_sorb(1);
        int ierr = 0;
        group_b(io.protocol(), c.dims(), Tolerances{1e-12, 1e-10, 50}, 0.4, c_tot_work, c_diss, c_mono, c_mic,
                c_sorb, c.phases(), c.soil(), c.cont(), inecess, false, ierr);
        EXPECT_EQ(ierr, 1);
        EXPECT_TRUE(std::isfinite(c_diss));
        EXPECT_EQ(io.protocol_text().substr(0, 21), "\n subroutine C_ROOT:\n") << inecess;
        EXPECT_NE(io.protocol_text().find(" upper bracket :=     Infinity\n"), std::string::npos);
    }
    Io io;
    Cell c(1, 1, 1);
    c.por = 0.0;
    Real1 max_s_sorb(1), s_sorb(1);
    double s_mono = 0, s_mic = 0, retard = 3;
    int ierr = 0;
    group_a(io.protocol(), c.dims(), Tolerances{1e-12, 1e-10, 50}, 1.0, 0.5, s_mono, s_mic, s_sorb,
            max_s_sorb.view(), c.soil(), c.surf(), retard, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(std::isfinite(s_mono));
    EXPECT_EQ(retard, 3.0);
    EXPECT_EQ(io.protocol_text().substr(0, 22), "\n\n subroutine S_ROOT:\n");
}

// Trace records under the output control: class 2 at step 0 (preparation), class 5 for a
// step in the range, both together twice.
TEST(ChemRecords, TraceRecordsFollowOutputControl) {
    struct Case {
        PrMode mode;
        int it;
        int times;
    };
    const Case cases[] = {
        {pr(2), 0, 1},  {pr(2), 3, 0}, {pr(16, 1, 5), 3, 1}, {pr(16, 1, 5), 7, 0},
        {pr(18, -1), 0, 2}, {pr(0), 0, 0},
    };
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    for (const Case& cs : cases) {
        // Zero totals of both groups, then a contaminant taken without root search.
        Io io;
        const ChemProtocol pc = io.protocol(cs.mode, cs.it);
        Cell c(1, 1, 1);
        Real1 max_s_sorb(1), s_sorb(1), c_mic(1), c_sorb(1);
        Real2 c_mono(1, 1);
        double s_mono, s_mic, retard = 0, c_tot_work = 0, c_diss = 0;
        int ierr = 0;
        const Tolerances tol{1e-12, 1e-10, 50};
        group_a(pc, c.dims(), tol, 0.0, 1.0, s_mono, s_mic, s_sorb, max_s_sorb.view(), c.soil(), c.surf(), retard,
                ierr);
        group_b(pc, c.dims(), tol, 0.0, c_tot_work, c_diss, c_mono, c_mic, c_sorb, c.phases(), c.soil(), c.cont(), 1,
                false, ierr);
        group_b(pc, c.dims(), tol, 0.4, c_tot_work, c_diss, c_mono, c_mic, c_sorb, c.phases(), c.soil(), c.cont(), 0,
                false, ierr);
        // Roots found in the first iteration: no sorption, f(x) = 0.5x - 1 (surfactant,
        // por 0.5) and f(x) = 0.4x - 0.8 (contaminant), bracket [0, 4], middle 2.
        c.por = 0.5;
        Cell::set(c.psorp_s, 1, {0.0});
        s_root(0.0, 4.0, tol, 1.0, c.surf(), c.dims(), c.soil(), pc, ierr);
        c.por = 0.4;
        Cell::set(c.psorp_ct, 1, {0.0});
        c_root(0.0, 4.0, tol, 0.8, c.cont(), c.phases(), c.dims(), c.soil(), pc, ierr);
        EXPECT_EQ(io.protocol_text(), repeat("\n group A: s_tot=0 - no root evaluation.\n", cs.times) +
                                          repeat("\n group B: c_tot=0 - no root evaluation.\n", cs.times) +
                                          repeat("\n group B: inecess=0 - no root evaluation.\n", cs.times) +
                                          repeat("\n surfactant conc.: root found after    1 iterations\n", cs.times) +
                                          repeat(" contaminant conc.: root found after    1 iterations\n\n", cs.times))
            << "code " << cs.mode(1) << " step " << cs.it;
    }
    // The initial-state finders depend on class 2 only, whatever the step.
    for (int code : {2, 16}) {
        Io io;
        Cell c(1, 1, 0);
        Cell::set(c.psorp_ct, 1, {0.5});  // f(x) = 0.5x - 1 on [0, 4]
        int ierr = 0;
        c_wini2(0.0, 4.0, Tolerances{0, 1e-10, 50}, 1.0, c.cont(), c.dims(), c.soil(), io.protocol(pr(code, -1), 5),
                ierr);
        EXPECT_EQ(io.protocol_text(), code == 2 ? " contaminant conc.: root found after    1 iterations\n\n" : "");
    }
}

}  // namespace
}  // namespace torva
