// Column hydraulics: boundary cases, the travel-time conversion and the protocol.
#include "preparation/hydraulics.hpp"

#include <vector>

#include "preparation/prep_fixture.hpp"

namespace torva {
namespace {

using prep_support::PrepTest;
class CalcVh : public PrepTest {};
class CalcVhAnalytic : public PrepTest {};

// A column of cells with owned arrays.
struct Column {
    Real1 kf, epor, delx, x, deltau, va;
    Real1 hh{std::array<Dim, 1>{Dim(0, 0)}};
    ColumnHydraulics hy;
    Column(const std::vector<double>& widths, const std::vector<double>& k, double por) {
        const int n = static_cast<int>(widths.size());
        for (Real1* a : {&kf, &epor, &delx, &x, &deltau, &va}) a->allocate(n);
        hh.allocate(std::array<Dim, 1>{Dim(0, n)});
        double len = 0.0;
        for (int i = 1; i <= n; ++i) {
            delx(i) = widths[static_cast<std::size_t>(i - 1)];
            kf(i) = k[static_cast<std::size_t>(i - 1)];
            epor(i) = por;
            x(i) = len;
            len += delx(i);
        }
        hy.nix = n;
        hy.xout = len;
        hy.flow_area = 1.0;
        hy.kf = kf;
        hy.epor = epor;
        hy.delx = delx;
        hy.x = x;
        hy.deltau = deltau;
        hy.va = va;
        hy.hh = hh;
    }
};

// Two cells of lengths 1 and 2 with conductivities 1e-4 and 1e-5 between heads 10
// and 0 (the worked two-layer example): K = 3 / (1/1e-4 + 2/1e-5) = 3/2.1e5,
// Q = K * 10 / 3 = 1/2.1e4, the head after the first cell 10 - Q/1e-4 = 9.5238...
// Heads given in mode 1 used to take K from the first cell alone, so the profile
// ended at 7.14 instead of the outlet head 0.
TEST_F(CalcVhAnalytic, TwoLayerColumnMeetsBothHeads) {
    for (int mode : {1, 2}) {
        Column c({1.0, 2.0}, {1e-4, 1e-5}, 0.25);
        c.hy.bc_case = 1;
        c.hy.head_in = 10.0;
        c.hy.head_out = 0.0;
        int ierr = 5;
        calc_vh(units, mode, c.hy, kIout, ierr);
        ASSERT_EQ(ierr, 0);
        EXPECT_NEAR(c.hy.flow_rate, 1.0 / 2.1e4, 1e-18);
        EXPECT_NEAR(c.hh(0), 10.0, 0.0);
        EXPECT_NEAR(c.hh(1), 10.0 - 1e4 / 2.1e4, 1e-12);
        EXPECT_NEAR(c.hh(2), 0.0, 1e-12);
        EXPECT_NEAR(c.va(1), 4.0 / 2.1e4, 1e-18);
        EXPECT_EQ(c.hy.xout, 3.0);  // modes 0 to 2 keep the grid
        EXPECT_EQ(c.delx(2), 2.0);
    }
    EXPECT_EQ(protocol().rfind("\n mean kf value [L/T] =    0.14286E-04\n\n specific discharge [L/T] =    0.47619E-04\n", 0), 0u);
}

// Uniform conductivity: the other boundary cases meet the given head exactly (by hand:
// K = 2, xout = 6, Q = 3 on area 1.5: q = 2, drop per length 1).
TEST_F(CalcVhAnalytic, BoundaryCasesOfUniformColumn) {
    struct Case {
        int bc_case;
        double head_in, head_out, flow_rate;  // given
        double exp_in, exp_out, exp_rate;
    };
    const Case cases[] = {
        {1, 7.0, 1.0, 99.0, 7.0, 1.0, 3.0},
        {2, 99.0, 1.0, 3.0, 7.0, 1.0, 3.0},
        {3, 7.0, 99.0, 3.0, 7.0, 1.0, 3.0},
        {4, 7.0, 5.0, 3.0, 7.0, 5.0, 3.0},  // nothing computed: profile from the flow
    };
    for (const Case& k : cases) {
        Column c({1.0, 2.0, 3.0}, {2.0, 2.0, 2.0}, 0.5);
        c.hy.flow_area = 1.5;
        c.hy.bc_case = k.bc_case;
        c.hy.head_in = k.head_in;
        c.hy.head_out = k.head_out;
        c.hy.flow_rate = k.flow_rate;
        int ierr = 0;
        calc_vh(units, 0, c.hy, kIout, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_DOUBLE_EQ(c.hy.head_in, k.exp_in);
        EXPECT_DOUBLE_EQ(c.hy.head_out, k.exp_out);
        EXPECT_DOUBLE_EQ(c.hy.flow_rate, k.exp_rate);
        EXPECT_DOUBLE_EQ(c.hh(1), 6.0);
        EXPECT_DOUBLE_EQ(c.hh(3), 1.0);
        EXPECT_DOUBLE_EQ(c.va(2), 4.0);
    }
}

// Worked mode 3 example: time widths 10, Q = 2, area 4, epor(1) = 0.5 give
// lengths 10; the protocol is written record by record (the program's formats).
TEST_F(CalcVh, TravelTimeConversionAndProtocol) {
    Column c({10.0, 10.0, 10.0}, {1e-3, 1e-3, 1e-3}, 0.5);
    c.hy.xout = 0.0;
    c.hy.flow_area = 4.0;
    c.hy.flow_rate = 2.0;
    c.hy.head_out = 2.0;
    c.hy.bc_case = 2;
    int ierr = 0;
    calc_vh(units, 3, c.hy, kIout, ierr);
    ASSERT_EQ(ierr, 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(c.deltau(i), 10.0);
        EXPECT_EQ(c.delx(i), 10.0);
        EXPECT_EQ(c.x(i), 10.0 * (i - 1));
        EXPECT_EQ(c.va(i), 1.0);
    }
    EXPECT_EQ(c.hy.xout, 30.0);
    // head_in = 2 * 30 / 4 / 1e-3 + 2 = 15002; gradient 100 * 15000 / 30 = 50000.
    EXPECT_DOUBLE_EQ(c.hy.head_in, 15002.0);
    EXPECT_EQ(protocol(),
              "\n\n TORVA simulation mode\n"
              " =====================\n"
              " specified delta tau values leads to the following spatial pseudo discretization of the model:\n"
              "\n column length [L] =    0.30000E+02\n"
              "\n x values in m:\n"
              " --------------------------------------------------\n"
              "\n"
              " 0.000000E+00 0.100000E+02 0.200000E+02\n"
              "\n mean kf value [L/T] =    0.10000E-02\n"
              "\n specific discharge [L/T] =    0.50000E+00\n"
              "\n geometrical & hydraulic data & boundary conditions:\n"
              " ---------------------------------------------------\n"
              "\n"
              "   head at the inlet [L]    :=    0.15002E+05\n"
              "   head at the outlet [L]   :=    0.20000E+01\n"
              "   gradient [%]             :=    0.50000E+05\n"
              "   vol. flow rate [L^3/T]   :=    0.20000E+01\n"
              "   mean kf value [L/T]      :=    0.10000E-02\n"
              "   specific discharge [L/T] :=    0.50000E+00\n");
}

// The mean conductivity to the last bit, from the defined order of evaluation: in the
// travel-time modes 1/(S/xout) with S = sum of delx/kf over the converted widths, also
// for a uniform column; in the other modes a uniform column takes kf(1).  Two cells of
// time width 0.1 with kf 3e-4, Q 0.3, epor 0.35, area 1.7 are a case where the two
// differ in the last bit of the inlet head (61.31784478497283 against ...282).
TEST_F(CalcVh, MeanConductivityInItsOrderOfEvaluation) {
    const double kf = 3e-4, q_rate = 0.3, ep = 0.35, area = 1.7, h_out = 2.0;
    const double d = 0.1 * q_rate / ep / area;  // converted width of each cell
    double len = 0.0, s = 0.0;
    for (int i = 1; i <= 2; ++i) {
        len = len + d;
        s = s + d / kf;
    }
    const double harmonic = 1.0 / (s / len);
    ASSERT_NE(harmonic, kf);  // the case must tell the two apart
    for (int mode : {3, 4, 5, 1}) {
        const bool tt = mode >= 3;
        Column c(tt ? std::vector<double>{0.1, 0.1} : std::vector<double>{d, d}, {kf, kf}, ep);
        c.hy.xout = tt ? 0.0 : len;
        c.hy.flow_area = area;
        c.hy.flow_rate = q_rate;
        c.hy.head_out = h_out;
        c.hy.bc_case = 2;
        int ierr = 0;
        calc_vh(units, mode, c.hy, kIout, ierr);
        ASSERT_EQ(ierr, 0);
        EXPECT_EQ(c.hy.xout, len) << "mode " << mode;
        EXPECT_EQ(c.hy.head_in, q_rate * len / area / (tt ? harmonic : kf) + h_out) << "mode " << mode;
    }
}

// Heads given in modes 3 and 4 are refused on the console (English whatever the
// language), with nothing changed; mode 5 accepts them.
TEST_F(CalcVh, RefusesHeadsGivenInTravelTimeModes) {
    for (int mode : {3, 4}) {
        con.str("");
        Column c({10.0, 10.0}, {1e-3, 1e-3}, 0.5);
        c.hy.bc_case = 1;
        c.hy.head_in = 3.0;
        c.hy.flow_rate = 77.0;
        int ierr = 0;
        calc_vh(units, mode, c.hy, kIout, ierr);
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(c.delx(1), 10.0);
        EXPECT_EQ(c.va(1), 0.0);
        EXPECT_EQ(c.hy.flow_rate, 77.0);
        EXPECT_EQ(con.str(),
                  "\n\n You set boundary condition case equal 1.\n"
                  " You should not do that in case of simulation\n"
                  " mode 3 because there is some synchronisation\n"
                  " between residence time and x discretisation\n"
                  " to be done. For that reason definition of\n"
                  " the flow rate is expected. Change your input\n"
                  " file and try it again with case 2 or 3.\n");
    }
    EXPECT_EQ(protocol(), "");
}

// Mode 5 accepts given heads: the flow rate follows from them on the converted grid.
TEST_F(CalcVh, LayeredModeAcceptsHeadsGiven) {
    Column c({2.0, 2.0}, {1e-2, 1e-2}, 0.5);
    c.hy.bc_case = 1;
    c.hy.flow_rate = 0.25;  // converts the widths: 2 * 0.25 / 0.5 / 1 = 1 each
    c.hy.head_in = 3.0;
    c.hy.head_out = 1.0;
    int ierr = 0;
    calc_vh(units, 5, c.hy, kIout, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_DOUBLE_EQ(c.hy.xout, 2.0);
    EXPECT_DOUBLE_EQ(c.hy.flow_rate, 1e-2 * 2.0 / 2.0);
}

}  // namespace
}  // namespace torva
