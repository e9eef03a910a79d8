// Brackets and levers of breakthrough positions and profile times.
#include <limits>
#include <string>

#include "preparation/layer_fixture.hpp"

namespace torva {
namespace {

class Interpolation : public prep_support::LayerPrep {
protected:
    // Five cells of 0.1 (centres 0.05 to 0.45, outlet 0.5) and steps of 10, 10, 20
    // (step ends 0, 10, 20, 40).
    void column(int nbtc, int nprf) {
        prep_support::LayerShape sh;
        sh.delx = std::vector<double>(5, 0.1);
        sh.nbtc = nbtc;
        sh.nprf = nprf;
        sh.nit = 3;
        build(sh);
        const double tges[] = {0.0, 10.0, 20.0, 40.0};
        for (int it = 0; it <= 3; ++it) st.tim.tges(it) = tges[it];
    }
    int run() {
        PrepareArgs a = args();
        int ierr = 9;
        prep_interpolation(a, ierr);
        return ierr;
    }
};

// Positions between neighbouring centres as the search finds them; positions between
// the inflow and the first centre bracket with the inflow (index 0, at 0), positions
// between the last centre and the outlet (the outlet included) with the outlet (index
// nix + 1, at the outlet).  Levers are distances, by hand from the centres.
TEST_F(Interpolation, BreakthroughBrackets) {
    struct Case {
        double x;
        int up, down;
        double l1, l2;
    };
    const Case cases[] = {
        {0.12, 1, 2, 0.07, 0.03},  // between centres 0.05 and 0.15
        {0.25, 2, 3, 0.10, 0.0},   // at the centre of cell 3: its own value
        {0.05, 1, 2, 0.0, 0.10},   // at the centre of cell 1
        {0.45, 4, 5, 0.10, 0.0},   // at the last centre
        {0.02, 0, 1, 0.02, 0.03},  // before the first centre
        {0.0, 0, 1, 0.0, 0.05},    // the inflow itself
        {0.47, 5, 6, 0.02, 0.03},  // after the last centre
        {0.5, 5, 6, 0.05, 0.0},    // the outlet itself
    };
    column(8, 0);
    for (int b = 1; b <= 8; ++b) st.tim.xbtc(b) = cases[b - 1].x;
    ASSERT_EQ(run(), 0);
    for (int b = 1; b <= 8; ++b) {
        const Case& k = cases[b - 1];
        SCOPED_TRACE("x = " + std::to_string(k.x));
        EXPECT_EQ(st.tim.is_relf_btc(b, 1), k.up);
        EXPECT_EQ(st.tim.is_relf_btc(b, 2), k.down);
        EXPECT_NEAR(st.tim.ipollvr_btc(b, 1), k.l1, 1e-15);
        EXPECT_NEAR(st.tim.ipollvr_btc(b, 2), k.l2, 1e-15);
    }
}

// A column of one cell has no pair of centres; its positions bracket with the ends.
TEST_F(Interpolation, OneCellBracketsWithTheEnds) {
    prep_support::LayerShape sh;
    sh.delx = {1.0};
    sh.nbtc = 2;
    build(sh);
    st.tim.xbtc(1) = 0.3;
    st.tim.xbtc(2) = 0.9;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(st.tim.is_relf_btc(1, 1), 0);
    EXPECT_EQ(st.tim.is_relf_btc(1, 2), 1);
    EXPECT_DOUBLE_EQ(st.tim.ipollvr_btc(1, 2), 0.2);
    EXPECT_EQ(st.tim.is_relf_btc(2, 1), 1);
    EXPECT_EQ(st.tim.is_relf_btc(2, 2), 2);
    EXPECT_DOUBLE_EQ(st.tim.ipollvr_btc(2, 1), 0.4);
}

// Positions outside the column (or not a number) are refused with a block naming the
// position, ierr 1.  Fields as gfortran writes e15.8.
TEST_F(Interpolation, PositionOutsideTheColumnIsRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string head =
        "\n\n -----------------------------------------\n Preparation of btc and profile generation\n"
        " -----------------------------------------\n\n --- btcs\n";
    struct Case {
        double x;
        std::string value;
    };
    const Case cases[] = {{-0.01, "-0.10000000E-01"}, {0.5000001, " 0.50000010E+00"}, {nan, "            NaN"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        units.open(kIout, "protocol.txt", OpenMode::replace);
        st = RunState{};
        ls = LayerState{};
        column(1, 1);
        rs.sw.sim_mode = 1;
        st.tim.xbtc(1) = k.x;
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(st.tim.is_relf_btc(1, 2), 0);
        EXPECT_EQ(protocol(), head +
                                  "\n\n Subroutine PREPARE:\n\n breakthrough position no.  1 lies outside\n"
                                  " the column from 0 to 0.50000000E+00:\n x =" +
                                  k.value + "\n TORVA will stop now.\n");
    }
}

// Only mode 1 samples the positions: elsewhere one outside the column is left
// unbracketed and still gets its eight lines, nodes 0 and levers 0, with the last
// centre (0.45) and the outlet (0.5) on the x value lines.
TEST_F(Interpolation, PositionOutsideTheColumnOutsideModeOneGetsItsBlock) {
    column(2, 0);
    rs.sw.sim_mode = 3;
    st.tim.xbtc(1) = 0.7;
    st.tim.xbtc(2) = -0.2;
    ASSERT_EQ(run(), 0);
    for (int b = 1; b <= 2; ++b) {
        EXPECT_EQ(st.tim.is_relf_btc(b, 1), 0);
        EXPECT_EQ(st.tim.is_relf_btc(b, 2), 0);
        EXPECT_EQ(st.tim.ipollvr_btc(b, 1), 0.0);
        EXPECT_EQ(st.tim.ipollvr_btc(b, 2), 0.0);
    }
    auto block = [](const char* no, const char* x) {
        return std::string("      btc no. ") + no + ":\n         x value:              " + x +
               "\n"
               "         upgradient node:         0\n"
               "         upgradient x value       0.450\n"
               "         downgradient node:       0\n"
               "         downgradient x value:    0.500\n"
               "         upgradient lever:        0.000\n"
               "         downgradient lever:      0.000\n";
    };
    EXPECT_EQ(protocol(),
              "\n\n -----------------------------------------\n"
              " Preparation of btc and profile generation\n"
              " -----------------------------------------\n\n"
              " --- btcs\n" +
                  block(" 1", "   0.700") + block(" 2", "  -0.200") + "\n --- profiles\n");
}

// Profile times: bracketing step ends and levers (hand computation from 0, 10, 20,
// 40); a time within the first step brackets step 0; times outside get 0 and 0.
TEST_F(Interpolation, ProfileBrackets) {
    struct Case {
        double t;
        int prev, next;
        double l1, l2;
    };
    const Case cases[] = {
        {0.0, 0, 1, 0.0, 10.0}, {5.0, 0, 1, 5.0, 5.0}, {20.0, 1, 2, 10.0, 0.0}, {25.0, 2, 3, 5.0, 15.0},
        {50.0, 0, 0, 0.0, 0.0}, {-1.0, 0, 0, 0.0, 0.0},
    };
    column(0, 6);
    for (int p = 1; p <= 6; ++p) st.tim.tprof(p) = cases[p - 1].t;
    ASSERT_EQ(run(), 0);
    for (int p = 1; p <= 6; ++p) {
        const Case& k = cases[p - 1];
        SCOPED_TRACE("t = " + std::to_string(k.t));
        EXPECT_EQ(st.tim.is_relf_prof(p, 1), k.prev);
        EXPECT_EQ(st.tim.is_relf_prof(p, 2), k.next);
        EXPECT_EQ(st.tim.ipollvr_prof(p, 1), k.l1);
        EXPECT_EQ(st.tim.ipollvr_prof(p, 2), k.l2);
    }
}

// The whole protocol of two positions and two profile times, byte for byte; written
// with the protocol switch off.  Fields by hand from f8.3, i4, i5 and e12.4.
TEST_F(Interpolation, Protocol) {
    column(2, 2);
    st.tim.xbtc(1) = 0.12;
    st.tim.xbtc(2) = 0.48;
    st.tim.tprof(1) = 25.0;
    st.tim.tprof(2) = 50.0;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(protocol(),
              "\n\n -----------------------------------------\n"
              " Preparation of btc and profile generation\n"
              " -----------------------------------------\n\n"
              " --- btcs\n"
              "      btc no.  1:\n"
              "         x value:                 0.120\n"
              "         upgradient node:         1\n"
              "         upgradient x value       0.050\n"
              "         downgradient node:       2\n"
              "         downgradient x value:    0.150\n"
              "         upgradient lever:        0.070\n"
              "         downgradient lever:      0.030\n"
              "      btc no.  2:\n"
              "         x value:                 0.480\n"
              "         upgradient node:         5\n"
              "         upgradient x value       0.450\n"
              "         downgradient node:       6\n"
              "         downgradient x value:    0.500\n"
              "         upgradient lever:        0.030\n"
              "         downgradient lever:      0.020\n"
              "\n --- profiles\n"
              "      profile no.  1:\n"
              "         time value:              0.2500E+02\n"
              "         previous time step:        2\n"
              "         previous time value:     0.2000E+02\n"
              "         subsequent time step:      3\n"
              "         subsequent time value:   0.4000E+02\n"
              "         previous lever:          0.5000E+01\n"
              "         subsequent lever:        0.1500E+02\n"
              "      profile no.  2:\n"
              "         time value:              0.5000E+02\n"
              "         previous time step:        0\n"
              "         previous time value:     0.0000E+00\n"
              "         subsequent time step:      0\n"
              "         subsequent time value:   0.0000E+00\n"
              "         previous lever:          0.0000E+00\n"
              "         subsequent lever:        0.0000E+00\n");
}

}  // namespace
}  // namespace torva
