// Travel-time densities of a column and the pdf file.
#include "preparation/distr.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "preparation/prep_fixture.hpp"
#include "runtime/stop.hpp"

namespace torva {
namespace {

class Distr : public prep_support::PrepTest {
protected:
    static constexpr int kMxdt = 1000;
    Real1 pdf_arr{kMxdt};
    Real1 deltau;
    Real1 va{1};
    int nix = 0;

    void grid(int n, double width, double v) {
        nix = n;
        deltau.allocate(n);
        for (int i = 1; i <= n; ++i) deltau(i) = width;
        va(1) = v;
    }
    int run(const PdfParams& p, std::string_view basnam = "run1") {
        int ierr = 9;
        distr1(units, nix, kMxdt, 3, p, pdf_arr, deltau, va, basnam, kIout, ierr);
        return ierr;
    }
    // Area, mean and variance of the density on the cell midpoints.
    struct Moments {
        double area = 0, mean = 0, var = 0;
    };
    Moments moments() const {
        Moments m;
        for (int i = 1; i <= nix; ++i) {
            const double t = (i - 0.5) * deltau(i), w = pdf_arr(i) * deltau(i);
            m.area += w;
            m.mean += t * w;
            m.var += t * t * w;
        }
        m.mean /= m.area;
        m.var = m.var / m.area - m.mean * m.mean;
        return m;
    }
};
class DistrAnalytic : public Distr {};

PdfParams params(int type, double mean, double var, double alpha = 0.0, double length = 0.0, int lana = 1) {
    PdfParams p;
    p.pdftype = type;
    p.pdfmean = mean;
    p.pdfvar = var;
    p.lalpha = alpha;
    p.rlength = length;
    p.lana = lana;
    return p;
}

// The differenced step response of advection-dispersion is the first-passage density
// at x: mean x/v and variance 2 alpha x / v^2 (moments of the inverse Gaussian).  The
// log-normal and normal densities reproduce the mean and variance they are given.
// The analytic density is a cell average, so on the midpoints its variance gains the
// grid term width^2/12 (Sheppard); the other two are sampled at the midpoints.
TEST_F(DistrAnalytic, DensitiesHaveTheirMoments) {
    struct Case {
        PdfParams p;
        int n;
        double width, v;
        double mean, var;
    };
    const Case cases[] = {
        {params(0, 0, 0, 0.02, 1.0), 1000, 0.004, 1.0, 1.0, 0.04 + 0.004 * 0.004 / 12},
        {params(0, 0, 0, 0.05, 2.0), 1000, 0.04, 0.5, 4.0, 0.8 + 0.04 * 0.04 / 12},
        {params(1, 3.0, 0.5), 1000, 0.02, 1.0, 3.0, 0.5},
        {params(2, 3.0, 0.25), 1000, 0.006, 1.0, 3.0, 0.25},
    };
    for (const Case& c : cases) {
        grid(c.n, c.width, c.v);
        ASSERT_EQ(run(c.p), 0) << "type " << c.p.pdftype;
        const Moments m = moments();
        EXPECT_NEAR(m.area, 1.0, 1e-6) << "type " << c.p.pdftype;
        EXPECT_NEAR(m.mean, c.mean, 1e-6 * c.mean) << "type " << c.p.pdftype;
        EXPECT_NEAR(m.var, c.var, 1e-5 * c.var) << "type " << c.p.pdftype;
    }
}

// The step response itself.  At t = x/v with Peclet number Pe = x/alpha = 500 it is
// 1/2 + exp(Pe) erfc(sqrt Pe)/2, by the asymptotic series of erfc
// 1/2 + (1 - 1/(2 Pe) + 3/(4 Pe^2)) / (2 sqrt(pi Pe)) = 0.5126030; far beyond the front
// it is cin, well before it c0.
TEST_F(DistrAnalytic, StepResponse) {
    EXPECT_NEAR(ogata1d(units, 1.0, 1.0, 0.0, 1.0, 1.0, 2e-3, kIout), 0.5126030, 1e-6);
    EXPECT_NEAR(ogata1d(units, 1.0, 3.0, 0.0, 1.0, 1.0, 1e-2, kIout), 1.0, 1e-12);
    EXPECT_NEAR(ogata1d(units, 1.0, 3.0, 2.0, 1.0, 1.0, 1e-2, kIout), 1.0, 1e-12);
    EXPECT_NEAR(ogata1d(units, 1.0, 0.1, 2.0, 1.0, 1.0, 1e-2, kIout), 2.0, 1e-12);
}

// By hand: 100 cells of 0.05 reach nearly the whole step (protocol and pdf
// file written); 10 cells reach half the mean travel time only: area block, ierr 1,
// no pdf file.  A density held but not computed (lana 0) is tested the same way.
TEST_F(Distr, AnalyticAreaTest) {
    grid(100, 0.05, 1.0);
    EXPECT_EQ(run(params(0, 0, 0, 0.01, 1.0)), 0);
    EXPECT_TRUE(std::filesystem::exists("run1.03.pdf.txt"));
    std::filesystem::remove("run1.03.pdf.txt");
    EXPECT_EQ(con.str(), "");

    grid(10, 0.05, 1.0);
    ASSERT_TRUE(units.open(kIout, "protocol.txt", OpenMode::replace));
    EXPECT_EQ(run(params(0, 0, 0, 0.01, 1.0)), 1);
    pdf_arr.fill(0.0);
    EXPECT_EQ(run(params(0, 0, 0, 0.01, 1.0, 0)), 1);
    EXPECT_FALSE(std::filesystem::exists("run1.03.pdf.txt"));
    EXPECT_EQ(con.str(), " TORVA will stop now.\n TORVA will stop now.\n");
    const std::string block0 =
        "\n\n ------------------------------------------------------------\n"
        " pdf generation\n"
        " ------------------------------------------------------------\n\n\n"
        "\n Subroutine DISTRx - pdf generation:\n";
    const std::string rest =
        " but should be equal to 1 to get an accurate\n"
        " results. You should consider more model cells\n"
        " or larger cell widths (delta tau).\n";
    // By T = 0.5, half the mean travel time, 3.5 standard deviations (sqrt(2 alpha x)/v
    // = 0.14) before the front, nearly nothing has arrived; nothing when not computed.
    const std::string p = protocol();
    EXPECT_EQ(p, block0 + " Total area below the pdf is only  0.000\n" + rest + block0 +
                     " Total area below the pdf is only  0.000\n" + rest);
}

// A density held with a value that is not a number (lana 0) fails the area test
// instead of passing it unseen.
TEST_F(Distr, AreaNotANumberFails) {
    grid(3, 1.0, 1.0);
    pdf_arr(1) = 0.5;
    pdf_arr(2) = std::nan("");
    pdf_arr(3) = 0.5;
    EXPECT_EQ(run(params(0, 0, 0, 0.01, 1.0, 0)), 1);
    EXPECT_FALSE(std::filesystem::exists("run1.03.pdf.txt"));
}

// A column of more time cells than the density table holds (mxdt 1000) is refused
// before any cell is written: block in the protocol, the stop line on the console,
// ierr 1, no pdf file.  The input pass does not bound the cell count of modes 3 and 4
// for computed densities; writing on would run past the table.
TEST_F(Distr, MoreCellsThanTheTableHoldsAreRefused) {
    for (int type : {0, 2, 4}) {
        con.str("");
        ASSERT_TRUE(units.open(kIout, "protocol.txt", OpenMode::replace));
        grid(kMxdt + 1, 0.01, 1.0);
        EXPECT_EQ(run(params(type, 5.0, 1.0, 0.01, 1.0)), 1) << "type " << type;
        EXPECT_EQ(con.str(), " TORVA will stop now.\n");
        EXPECT_TRUE(protocol().ends_with(
            "\n Subroutine DISTRx - pdf generation:\n"
            " Number of time cells       1001 is not within 1 to  1000.\n"));
        EXPECT_FALSE(std::filesystem::exists("run1.03.pdf.txt"));
    }
    // Exactly as many cells as the table holds pass.
    ASSERT_TRUE(units.open(kIout, "protocol.txt", OpenMode::replace));
    grid(kMxdt, 0.01, 1.0);
    EXPECT_EQ(run(params(2, 5.0, 1.0)), 0);
}

// Distance over dispersivity above 700 overflows the exponent: the three lines on the
// given unit, then the program stops through the stop exception.
TEST_F(Distr, OverflowingExponentStops) {
    grid(10, 0.05, 1.0);
    EXPECT_THROW(run(params(0, 0, 0, 0.01, 8.0)), StopRun);
    EXPECT_TRUE(protocol().ends_with(
        " ------------------------------------------------------------\n\n\n"
        "\n\n Sorry. Argument of function exp exceeds\n"
        " limit in function ogata1d.\n"
        " TORVA will stop now.\n"));
    EXPECT_FALSE(std::filesystem::exists("run1.03.pdf.txt"));
}

// Log-normal with mean 1: log-scaled mean negative, console warning, run goes on.
// Protocol lines by hand: sigma^2 = ln(1 + 0.25) = 0.22314, mu = -0.11157.
TEST_F(Distr, LogNormalProtocolAndWarning) {
    grid(1000, 0.01, 1.0);
    EXPECT_EQ(run(params(1, 1.0, 0.25)), 0);
    EXPECT_EQ(con.str(), "\n\n Subroutine DISTR:\n\n !! WARNING !! : log-scaled mean negative.\n");
    const std::string p = protocol();
    const std::string head =
        " generation of log-normal distribution was \n"
        " done with the following parameters:\n\n"
        " mean =      0.10000E+01\n"
        " variance =  0.25000E+00\n"
        " log-scaled mean =     -0.11157E+00\n"
        " log-scaled variance =  0.22314E+00\n"
        " pdf sum =              0.10000E+01\n"
        "\n pdf values\n";
    EXPECT_NE(p.find(head), std::string::npos) << p.substr(0, 800);
}

// Types 3 and 4 keep the given values: the protocol shows the caption only and the
// pdf file repeats the values at the cell ends.
TEST_F(Distr, GivenValuesArePassedThrough) {
    grid(2, 2.5, 1.0);
    pdf_arr(1) = 0.3;
    pdf_arr(2) = 0.1;
    EXPECT_EQ(run(params(4, 0, 0)), 0);
    EXPECT_EQ(protocol(),
              "\n\n ------------------------------------------------------------\n"
              " pdf generation\n"
              " ------------------------------------------------------------\n\n\n");
    EXPECT_EQ(slurp("run1.03.pdf.txt"), "         2\n         2.5    0.30000E+00\n         5.0    0.10000E+00\n");
}

// In modes 3 and 4 the density only shapes the breakthrough curve (the balances do not
// use it), so a given or computed density keeps its area: the values 0.3 and 0.1 on
// cells of 2.5 hold 1.0, halved 0.5, tripled 3.0, and the log-normal density with mean
// 3 on two cells of 0.5 holds nearly nothing; each is written to the pdf file as it
// is, without an area block.
TEST_F(Distr, OtherTypesKeepTheirArea) {
    struct Case {
        int type;
        double scale;
    };
    const Case cases[] = {{4, 1.0}, {4, 0.5}, {3, 3.0}, {1, 1.0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(units.open(kIout, "protocol.txt", OpenMode::replace));
        con.str("");
        grid(2, c.type == 1 ? 0.5 : 2.5, 1.0);
        pdf_arr(1) = 0.3 * c.scale;
        pdf_arr(2) = 0.1 * c.scale;
        EXPECT_EQ(run(params(c.type, 3.0, 0.01)), 0) << c.type << " " << c.scale;
        EXPECT_TRUE(std::filesystem::exists("run1.03.pdf.txt")) << c.type << " " << c.scale;
        std::filesystem::remove("run1.03.pdf.txt");
        EXPECT_EQ(protocol().find("Total area below the pdf"), std::string::npos) << c.type << " " << c.scale;
        EXPECT_EQ(con.str(), "") << c.type << " " << c.scale;
    }
}

// The pdf file byte for byte (records by hand from the formats) and its names.
TEST_F(Distr, PdfFileLayoutAndName) {
    Real1 w(3), f(kMxdt);
    w(1) = 10.0;
    w(2) = 10.0;
    w(3) = 20.0;
    f(1) = 0.05;
    f(2) = 0.04;
    f(3) = 0.0025;
    wrdistr(units, 3, 3, w, f, "run1                                          ");
    EXPECT_EQ(slurp("run1.03.pdf.txt"),
              "         3\n"
              "        10.0    0.50000E-01\n"
              "        20.0    0.40000E-01\n"
              "        40.0    0.25000E-02\n");
    // A second write replaces the file; a time of 1e10 does not fit f12.1.
    w(1) = 1e10;
    wrdistr(units, 3, 1, w, f, "run1");
    EXPECT_EQ(slurp("run1.03.pdf.txt"), "         1\n************    0.50000E-01\n");
    struct Case {
        int imod;
        const char* basnam;
        const char* name;
    };
    const Case cases[] = {{12, "a b", "a b.12.pdf.txt"}, {7, "x", "x.07.pdf.txt"}, {1, "      ", ".01.pdf.txt"}};
    for (const Case& c : cases) {
        wrdistr(units, c.imod, 0, w, f, c.basnam);
        EXPECT_EQ(slurp(c.name), "         0\n") << c.name;
    }
    EXPECT_FALSE(units.is_open(222));
}

}  // namespace
}  // namespace torva

namespace torva {
namespace {

// A chain of layers with its owned tables.
class Distr2 : public prep_support::PrepTest {
protected:
    static constexpr int kMxdt = 1000, kMxlay = 20;
    Int1 ntimecells{kMxlay}, pdftype, lana;
    Real2 deltime{kMxdt, kMxlay}, pdf_arr{kMxdt, kMxlay};
    Real1 pdfmean, pdfvar, lalpha, rlength, totrlength, kf5, epor5, sat5, h1, h2;
    LayerPdfTables tab;
    LayerChainFlow flow;

    void layers(int nmod) {
        for (Int1* a : {&pdftype, &lana}) a->allocate(nmod);
        for (Real1* a : {&pdfmean, &pdfvar, &lalpha, &rlength, &totrlength, &kf5, &epor5, &sat5, &h1, &h2})
            a->allocate(nmod);
        for (int m = 1; m <= nmod; ++m) {
            pdftype(m) = 3;
            lana(m) = 1;
            kf5(m) = 1e-3;
            epor5(m) = 0.5;
            sat5(m) = 1.0;
            rlength(m) = 1.0;
            ntimecells(m) = 40;
            // A type-3 layer keeps the input's density: one cell of area 1.
            deltime(2, m) = 1.0;
            pdf_arr(2, m) = 1.0;
        }
        tab.mxdt = kMxdt;
        tab.mxlay = kMxlay;
        tab.nmod = nmod;
        tab.ntimecells = ntimecells;
        tab.deltime = deltime;
        tab.pdf_arr = pdf_arr;
        tab.pdftype = pdftype;
        tab.pdfmean = pdfmean;
        tab.pdfvar = pdfvar;
        tab.lana = lana;
        tab.lalpha = lalpha;
        tab.rlength = rlength;
        tab.totrlength = totrlength;
        tab.pdf_sum_min = 0.99;
        flow.flow_area = 1.0;
        flow.kf5 = kf5;
        flow.epor5 = epor5;
        flow.sat5 = sat5;
        flow.h1 = h1;
        flow.h2 = h2;
    }
    // Flow rate giving the pore velocity v in layers of effective porosity 0.5.
    void velocity(double v) {
        flow.bc_case = 2;
        flow.flow_rate = v * 0.5;
    }
    int run() {
        int ierr = 9, imod = 0;
        distr2(units, tab, flow, imod, "run", kIout, ierr);
        return ierr;
    }
    double area(int m) const {
        double s = 0.0;
        for (int i = 1; i <= ntimecells(m); ++i) s += pdf_arr(i, m) * deltime(i, m);
        return s;
    }
};
class Distr2Analytic : public Distr2 {};

// Worked two-layer example: lengths 1 and 2, conductivities 1e-4 and 1e-5 between
// heads 10 and 0: K = 3/2.1e5, Q = 1/2.1e4, the head between the layers
// 10 - 1e4/2.1e4 = 9.5238; cases 2 and 3 recover the given head.
TEST_F(Distr2Analytic, ChainHydraulics) {
    for (int bc : {1, 2, 3}) {
        layers(2);
        rlength(2) = 2.0;
        kf5(1) = 1e-4;
        kf5(2) = 1e-5;
        flow.bc_case = bc;
        flow.head_in = bc == 2 ? -5.0 : 10.0;
        flow.head_out = bc == 3 ? -5.0 : 0.0;
        flow.flow_rate = bc == 1 ? -1.0 : 1.0 / 2.1e4;
        EXPECT_EQ(run(), 0);
        EXPECT_NEAR(flow.flow_rate, 1.0 / 2.1e4, 1e-18);
        EXPECT_NEAR(flow.head_in, 10.0, 1e-12);
        EXPECT_NEAR(flow.head_out, 0.0, 1e-12);
        EXPECT_EQ(h1(1), flow.head_in);
        EXPECT_NEAR(h2(1), 10.0 - 1e4 / 2.1e4, 1e-12);
        EXPECT_EQ(h1(2), h2(1));
        EXPECT_NEAR(h2(2), 0.0, 1e-12);
        EXPECT_EQ(totrlength(1), 1.0);
        EXPECT_EQ(totrlength(2), 3.0);
    }
    // Layers of type 3 get their layer line only, and no pdf file.
    EXPECT_TRUE(protocol().ends_with(" -> Model/Layer No. 1\n\n\n\n -> Model/Layer No. 2\n\n"));
    EXPECT_FALSE(std::filesystem::exists("run.01.pdf.txt"));
}

// The first window is 10 sqrt(alpha/L) L/v cut to a whole number; the example of
// L 1, alpha 0.01, v 0.05 gives 20 (mean travel time 20): cells of 0.5.  Its area is
// the step response at the window's end, F(20) ~ 0.5, so with pdf_sum_min 0.99 the
// window is widened by 1.2 to whole numbers with a retry block each until F(W) reaches
// 0.99: F(20) = 0.528, F(24) = 0.914, F(28) = 0.993 (the closed form 0.5 erfc((L-vt)/
// sqrt(4Dt)) + 0.5 e^(L/alpha) erfc((L+vt)/sqrt(4Dt)) with D = alpha v).
TEST_F(Distr2Analytic, FirstWindowAndWidenings) {
    layers(1);
    pdftype(1) = 0;
    lalpha(1) = 0.01;
    velocity(0.05);
    tab.pdf_sum_min = 0.0;  // every first window is accepted
    EXPECT_EQ(run(), 0);
    EXPECT_DOUBLE_EQ(deltime(1, 1), 20.0 / 40);
    const std::string p = protocol();
    EXPECT_EQ(p.find("Next try"), std::string::npos);
    EXPECT_NE(p.find(" max. travel time =  0.20000E+02\n # of time cells =    40\n cell width =  0.50000E+00\n"),
              std::string::npos);

    ASSERT_TRUE(units.open(kIout, "protocol.txt", OpenMode::replace));
    tab.pdf_sum_min = 0.99;
    EXPECT_EQ(run(), 0);
    EXPECT_DOUBLE_EQ(deltime(1, 1), 28.0 / 40);
    EXPECT_GE(area(1), 0.99);
    const std::string q = protocol();
    int retries = 0;
    for (auto at = q.find("Next try"); at != std::string::npos; at = q.find("Next try", at + 1)) ++retries;
    EXPECT_EQ(retries, 2);
    for (int i = 1; i <= 40; ++i) EXPECT_TRUE(std::isfinite(pdf_arr(i, 1)));
}

// Fault mended: a long layer (L 1, alpha 0.002, v 0.1: first window 4, mean travel
// time 10) cannot reach its mass in five widenings (4, 5, 6, 7, 8, 9: a window below 5
// grows by one unit) and ended with the failure block.  It is widened on (10, 12, 14)
// with its retry blocks until the area is reached, bounded by the mean plus the first
// window's width; no failure block.
TEST_F(Distr2Analytic, LongLayerWidensBeyondFiveTries) {
    layers(1);
    pdftype(1) = 0;
    lalpha(1) = 0.002;
    velocity(0.1);
    EXPECT_EQ(run(), 0);
    EXPECT_GE(area(1), 0.99);
    EXPECT_GT(deltime(1, 1) * 40, 10.0);
    const std::string p = protocol();
    EXPECT_EQ(p.find("failed"), std::string::npos);
    EXPECT_NE(p.find("Next try"), std::string::npos);
}

// Mode 5 with saturation below 1: the pore velocity of the density is q/(epor sat),
// the one the layer's hydraulics uses.  epor 0.5 and sat 0.5 at q 0.0125 give v 0.05
// and the first window 20; with epor alone (v 0.025) it would be 28.
TEST_F(Distr2Analytic, PoreVelocityUsesTheWaterFilledPorosity) {
    layers(1);
    pdftype(1) = 0;
    lalpha(1) = 0.01;
    sat5(1) = 0.5;
    velocity(0.025);
    tab.pdf_sum_min = 0.0;
    EXPECT_EQ(run(), 0);
    EXPECT_DOUBLE_EQ(deltime(1, 1), 20.0 / 40);
}

// Fault mended: an analytic layer whose water does not move forward (saturation or
// effective porosity 0, no or a reversed flow) had a window of zero or infinity, an
// all-NaN density and the area's failure block with "NaN" sums; with the saturation in
// the velocity a saturation of 0 ended there instead of at the layer's own refusal.  It
// is refused at once with the values, before any density or pdf file.
TEST_F(Distr2Analytic, LayerWithoutForwardFlowIsRefused) {
    struct Case {
        const char* name;
        double v, epor, sat;
        const char* values;
    };
    const Case cases[] = {
        {"saturation 0", 0.05, 0.5, 0.0, " flow_rate =  0.25000E-01  flow_area =  0.10000E+01  epor*sat =  0.00000E+00"},
        {"effective porosity 0", 0.05, 0.0, 1.0,
         " flow_rate =  0.25000E-01  flow_area =  0.10000E+01  epor*sat =  0.00000E+00"},
        {"no flow", 0.0, 0.5, 1.0, " flow_rate =  0.00000E+00  flow_area =  0.10000E+01  epor*sat =  0.50000E+00"},
        {"reversed flow", -0.05, 0.5, 1.0,
         " flow_rate = -0.25000E-01  flow_area =  0.10000E+01  epor*sat =  0.50000E+00"},
    };
    for (const Case& c : cases) {
        con.str("");
        ASSERT_TRUE(units.open(kIout, "protocol.txt", OpenMode::replace));
        layers(1);
        pdftype(1) = 0;
        lalpha(1) = 0.01;
        velocity(c.v);
        epor5(1) = c.epor;
        sat5(1) = c.sat;
        EXPECT_EQ(run(), 1) << c.name;
        const std::string p = protocol();
        EXPECT_TRUE(p.ends_with(std::string(" -> Model/Layer No. 1\n\n\n Subroutine DISTRx - pdf generation:\n"
                                            " Model/Layer No.  1: no positive pore velocity.\n") +
                                c.values + "\n"))
            << c.name << "\n" << p;
        EXPECT_EQ(con.str(), " TORVA will stop now.\n") << c.name;
        EXPECT_EQ(deltime(1, 1), 0.0) << c.name;
        EXPECT_FALSE(std::filesystem::exists("run.01.pdf.txt")) << c.name;
    }
}

// An unreachable area makes five widenings of the first window 20 by 1.2 to whole
// numbers (24, 28, 33, 39, 46), past the mean 20 by the width 20, then the failure
// block; the later layer is not processed.  Small windows grow by at least 1.
TEST_F(Distr2, WideningThenFailure) {
    layers(2);
    pdftype(1) = 0;
    pdftype(2) = 0;
    lalpha(1) = 0.01;
    lalpha(2) = 0.01;
    velocity(0.05);
    tab.pdf_sum_min = 1.5;
    EXPECT_EQ(run(), 1);
    EXPECT_DOUBLE_EQ(deltime(1, 1), 46.0 / 40);
    EXPECT_EQ(deltime(1, 2), 0.0);
    // The sums F(W) at 20, 24, 28, 33 and 39 (closed form as above).
    auto retry = [](const char* sum) {
        return std::string(" Parameter for analyt. calculation\n are not appropriately set.\n\n pdf sum =       ") +
               sum + "\nSum is too low.\nNext try ...\n";
    };
    std::string expect =
        "\n\n ------------------------------------------------------------\n"
        " pdf generation\n"
        " ------------------------------------------------------------\n\n\n"
        " -> Model/Layer No. 1\n\n";
    for (const char* sum : {"0.52807E+00", "0.91380E+00", "0.99318E+00", "0.99987E+00", "0.10000E+01"})
        expect += retry(sum);
    expect +=
        " Analyt. calculation of pdf data\n"
        " failed. No sufficiently accurate\n\n"
        " could be generated.\n\n"
        " pdf sum =       0.10000E+01\n"
        "Sum is too low.\n"
        "The program will stop now.\n";
    EXPECT_EQ(protocol(), expect);
    EXPECT_FALSE(std::filesystem::exists("run.01.pdf.txt"));

    // First window 1 (L 1, alpha 0.01, v 1: 10 sqrt(0.01) = 1): 1.2 times 1 to 4
    // truncates back, so the window grows by 1 instead: 2, 3, 4, 5, 6; past the mean 1
    // by the width 1 already, so the failure block follows.
    ASSERT_TRUE(units.open(kIout, "protocol.txt", OpenMode::replace));
    velocity(1.0);
    EXPECT_EQ(run(), 1);
    EXPECT_DOUBLE_EQ(deltime(1, 1), 6.0 / 40);
}

// A protocol on a full disk: the 1000-value dump of the first analytic layer outgrows
// the stream's buffer and fails (its block on the console).  The failure is returned
// at the end; the layer's pdf file is still written.  The next analytic layer ends the
// chain after laying out its first window (20, as above: cells of 0.02): no pdf file.
// A layer that reads nothing (type 3) between them keeps the flag as well.
TEST_F(Distr2, FailedDumpIsKeptAndEndsTheChainAtTheNextAnalyticLayer) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    ASSERT_TRUE(units.open(kIout, "/dev/full", OpenMode::replace));
    layers(3);
    for (int m : {1, 3}) {
        pdftype(m) = 0;
        lalpha(m) = 0.01;
        ntimecells(m) = 1000;
    }
    velocity(0.05);
    tab.pdf_sum_min = 0.0;
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(con.str(), "\n Subroutine WR_D1D:\n -> Error while writing input.\n");
    EXPECT_TRUE(std::filesystem::exists("run.01.pdf.txt"));
    EXPECT_DOUBLE_EQ(deltime(1, 3), 20.0 / 1000);
    EXPECT_FALSE(std::filesystem::exists("run.03.pdf.txt"));
}

// Counts beyond the tables (mxlay 20 layers, mxdt 1000 cells) are refused before
// anything is written into them; a layer whose table column this routine does not
// fill (type 3) is not concerned.
TEST_F(Distr2, CountsBeyondTheTablesAreRefused) {
    struct Case {
        int nmod, type, cells, ierr;
        const char* line;  // last protocol line, "" when the run passes
    };
    const Case cases[] = {
        {21, 0, 40, 1, " Number of layers         21 is not within 1 to    20.\n"},
        {0, 0, 40, 1, " Number of layers          0 is not within 1 to    20.\n"},
        {1, 0, 1001, 1, " Number of time cells       1001 is not within 1 to  1000.\n"},
        {1, 2, 1001, 1, " Number of time cells       1001 is not within 1 to  1000.\n"},
        {1, 3, 1001, 0, ""},
    };
    for (const Case& c : cases) {
        con.str("");
        ASSERT_TRUE(units.open(kIout, "protocol.txt", OpenMode::replace));
        layers(1);
        tab.nmod = c.nmod;
        pdftype(1) = c.type;
        pdfmean(1) = 10.0;
        pdfvar(1) = 1.0;
        lalpha(1) = 0.01;
        ntimecells(1) = c.cells;
        velocity(0.05);
        EXPECT_EQ(run(), c.ierr) << c.nmod << " " << c.type;
        const std::string p = protocol();
        if (c.ierr == 1) {
            EXPECT_TRUE(p.ends_with(std::string("\n Subroutine DISTRx - pdf generation:\n") + c.line)) << p;
            EXPECT_EQ(con.str(), " TORVA will stop now.\n");
        }
        EXPECT_EQ(deltime(1, 1), 0.0);
        EXPECT_FALSE(std::filesystem::exists("run.01.pdf.txt"));
    }
}

// Fault mended: log-normal and normal layers never got a density in the layered mode.
// They now get equal cells from 0 to mean + 10 standard deviations, the density at
// the midpoints (area and mean as given), their report and pdf file.
TEST_F(Distr2Analytic, LogNormalAndNormalLayersGetTheirDensity) {
    layers(3);
    pdftype(1) = 2;
    pdfmean(1) = 10.0;
    pdfvar(1) = 4.0;
    pdftype(2) = 1;
    pdfmean(2) = 10.0;
    pdfvar(2) = 4.0;
    ntimecells(1) = 300;
    ntimecells(2) = 300;
    velocity(1.0);
    EXPECT_EQ(run(), 0);
    for (int m = 1; m <= 2; ++m) {
        EXPECT_DOUBLE_EQ(deltime(1, m), 30.0 / 300) << m;
        double mean = 0.0;
        for (int i = 1; i <= 300; ++i) mean += (i - 0.5) * 0.1 * pdf_arr(i, m) * 0.1;
        EXPECT_NEAR(area(m), 1.0, 1e-6) << m;
        EXPECT_NEAR(mean, 10.0, 1e-5) << m;
    }
    EXPECT_TRUE(std::filesystem::exists("run.01.pdf.txt"));
    EXPECT_TRUE(std::filesystem::exists("run.02.pdf.txt"));
    EXPECT_FALSE(std::filesystem::exists("run.03.pdf.txt"));
    EXPECT_NE(protocol().find(" -> Model/Layer No. 1\n\n generation of normal distribution was \n"), std::string::npos);
}

}  // namespace
}  // namespace torva
