// The grain example as a whole column: a linear grain column against the Laplace-domain
// solution of plug flow with diffusion into spheres, and the overall balance of
// Freundlich grains for exponents and iteration limits a user may give.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.hpp"

namespace torva {
namespace {

namespace fs = std::filesystem;
using test_support::run_exe;
using test_support::TempDir;

void copy_example() {
    for (const auto& e : fs::directory_iterator(fs::path(TORVA_EXAMPLES) / "grain"))
        if (e.is_regular_file()) fs::copy_file(e.path(), e.path().filename(), fs::copy_options::overwrite_existing);
}

void replace(std::string& text, const std::string& what, const std::string& with) {
    const std::size_t p = text.find(what);
    ASSERT_NE(p, std::string::npos) << what;
    text.replace(p, what.size(), with);
}

// Rows (time, value) of a breakthrough file.
std::vector<std::pair<double, double>> btc(const std::string& name) {
    std::istringstream in(TempDir::read(name));
    std::vector<std::pair<double, double>> rows;
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        double t = 0.0, c = 0.0;
        if (row >> t >> c) rows.emplace_back(t, c);
    }
    return rows;
}

// Largest |balance error| (%) of the cumulated rows of the overall balance.
double worst_balance(const std::string& name) {
    std::istringstream in(TempDir::read(name));
    double worst = 0.0;
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        int step = 0;
        std::string comp;
        double v[5];
        if (!(row >> step >> comp >> v[0] >> v[1] >> v[2] >> v[3] >> v[4])) continue;
        ++rows;
        worst = std::max(worst, std::abs(v[4]));
    }
    return rows == 144 ? worst : 1e300;
}

// Plug flow (Darcy flux q, porosity por) through grains filling 1 - por of the
// volume, of two radii (mass fractions f), intra-particle porosity nip, grain density
// p_dens, linear sorption K, effective diffusion de, all sites inside the grains.  The
// concentration at depth x after a step of c0 at the inlet, in the Laplace domain:
//   c0/s exp(-x/q s [por + (1 - por) cap sum f_i 3 (sqrt(z) coth sqrt(z) - 1)/z]),
//   z = s R_i^2 cap/de, cap = nip + p_dens K
// (uptake of a sphere from its surface, Crank ch. 6).  The delay x por/q comes out
// exactly; the rest is inverted by the fixed Talbot contour (Abate and Valko 2004).
struct LinearColumn {
    double q, por, nip, p_dens, k, de;
    double radius[2], f[2];

    // log(s F(s)) without the delay: the uptake of the grains over depth x.
    std::complex<double> exponent(std::complex<double> s, double x) const {
        const double cap = nip + p_dens * k;
        std::complex<double> sum = 0.0;
        for (int i = 0; i < 2; ++i) {
            const std::complex<double> z = s * radius[i] * radius[i] * cap / de;
            const std::complex<double> r = std::sqrt(z);
            sum += f[i] * 3.0 * (r / std::tanh(r) - 1.0) / z;
        }
        return -x / q * s * (1.0 - por) * cap * sum;
    }
    // Step response at depth x, time t.
    double step(double x, double t) const {
        const double tau = t - x * por / q;
        if (tau <= 0.0) return 0.0;
        const int m = 20;
        const double r = 2.0 * m / (5.0 * tau);
        double sum = 0.5 * (std::exp(r * tau + exponent(r, x)) / r).real();
        for (int l = 1; l < m; ++l) {
            const double th = l * std::numbers::pi / m;
            const double cot = std::cos(th) / std::sin(th);
            const std::complex<double> s = r * th * std::complex<double>(cot, 1.0);
            const std::complex<double> sigma(1.0, th + (th * cot - 1.0) * cot);
            sum += (std::exp(s * tau + exponent(s, x)) / s * sigma).real();
        }
        return r / m * sum;
    }
};

// The example with linear sorption (exponent 1), grains of 2 mm radius in both classes
// and por = epor (so that the water that moves is the water that stores): its
// breakthrough at 0.05 m and at the outlet against the Laplace solution of the same
// column, a pulse c0 over 43,200 s being the difference of two step responses, on the
// example's 20 cells and on 40 and 80 with steps of 300 and 150 s (the same share of a
// cell passage).  The reference has no cells; the program's cells spread the fronts,
// by at most 11.2 / 5.4 / 2.2 % of c0 at 0.05 m and 5.2 / 2.5 / 1.1 % at the outlet
// (the bounds are those of a rise spread by the time in the cell alone, 11.4 / 5.7 /
// 2.5 % and 5.3 / 2.5 / 1.1 %, with a margin of 2 to 5 %).  With the rise of a cell favouring
// its poorer partitions the figures were 13.6 / 7.4 / 3.9 % and 8.3 / 4.5 / 2.3 %, with
// values above c0.  With every site inside the grains no value exceeds c0.
TEST(GrainColumn, LinearGrainsFollowTheLaplaceSolution) {
    struct Grid {
        int cells, steps_per_600s;
        double bound_005, bound_outlet;
    };
    const LinearColumn col{5.0e-9 / 1.9635e-3, 0.38, 0.2, 0.8 * 2650.0, 1.0e-4, 7.5e-10 * 0.2, {2.0e-3, 2.0e-3},
                           {0.5, 0.5}};
    const double c0 = 2.0e-2;
    for (const Grid& g : {Grid{20, 1, 0.116, 0.054}, Grid{40, 2, 0.058, 0.026}, Grid{80, 4, 0.026, 0.011}}) {
        TempDir dir;
        copy_example();
        std::string inp = TempDir::read("torva.inp");
        replace(inp, "1.0e-4  0.8  0.0", "1.0e-4  1.0  0.0");
        replace(inp, "0  0.35         epor", "0  0.38         epor");
        replace(inp, "2.5e-4          class 1", "2.0e-3          class 1");
        replace(inp, "1.0e-3          class 2", "2.0e-3          class 2");
        const int nit = 144 * g.steps_per_600s;
        const std::string n = std::to_string(g.cells), half = std::to_string(nit / 2);
        replace(inp, "20              nix", n + " nix");
        replace(inp, "144             nit", std::to_string(nit) + " nit");
        replace(inp, "0  0.01         delx", "0  " + std::to_string(0.2 / g.cells) + " delx");
        replace(inp, "600.0           step length", std::to_string(600.0 / g.steps_per_600s) + " step length");
        replace(inp, "1   72  2.0e-2  kg/m3\n73  144 0.0",
                "1   " + half + "  2.0e-2  kg/m3\n" + std::to_string(nit / 2 + 1) + "  " + std::to_string(nit) + " 0.0");
        replace(inp, "2000            mxv", "20000 mxv");
        replace(inp, "100             mxip", "2000 mxip");
        replace(inp, "200             mxpic", "2000 mxpic");
        TempDir::write("torva.inp", inp);
        std::string console;
        ASSERT_EQ(run_exe(console), 0) << console;
        struct Curve {
            const char* file;
            double x, bound;
        };
        for (const Curve& cv : {Curve{"grain.01.btc.asc", 0.05, g.bound_005}, Curve{"grain.00.btc.asc", 0.2, g.bound_outlet}}) {
            const std::string what = n + " cells " + cv.file;
            const auto rows = btc(cv.file);
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(nit)) << what;
            double worst = 0.0, top = 0.0;
            for (const auto& [t, c] : rows) {
                const double ref = c0 * (col.step(cv.x, t) - col.step(cv.x, t - 43200.0));
                worst = std::max(worst, std::abs(c - ref));
                top = std::max(top, c);
            }
            EXPECT_LT(worst, cv.bound * c0) << what;
            EXPECT_LE(top, c0) << what;
            RecordProperty(what, std::to_string(worst / c0));
        }
    }
}

// Coarse grains in a short column, one size, every site inside the grains: L 0.2 m,
// flux 4e-5 m/s, porosity 0.4, spheres of 1 mm radius (solid density 2500, intra-particle
// porosity 0.2, so 2000 kg of solid per m3 of grain), linear Kd 5e-4 m3/kg, daq 1e-9
// m2/s; inflow 1 for 6000 s, then clean water to 24,000 s, steps of half a cell
// passage.  The grain time a^2 beta/De (7250 s) is longer than the pulse, so the
// outlet is shaped by the exchange, not by the plug flow.  Each cell's exchange over a
// step is taken after the water's move, so a scheme whose error is one step's and one
// cell's travel of the outlet curve at its steepest slope S meets the bound
// S (dx/v + dt); S is the largest slope of the Laplace solution's outlet, sampled each
// second (0.0395/0.0198/0.0099 of c0 for the bound at 20/40/80 cells).  The analytic
// series (0.0255/0.0122/0.0064) and the numerical grain model (20 radial nodes, agrid
// 1.5, fully implicit, inner steps 0.1 to 10 s: 0.0102/0.0045/0.0019) both meet it,
// and neither rises above the inflow.  The grain model's release went into a cell's
// water by the time in the cell alone, capped at the cell's new mean: behind the
// pulse, where the grains give back more than fits below the cell's richest water,
// that levelled the cell, and the water ahead left as poor as the clean water behind
// it (0.0419/0.0210/0.0100, above the bound).
TEST(GrainColumn, CoarseGrainsMeetTheOneStepBound) {
    const double q = 4.0e-5, por = 0.4, nip = 0.2, pulse = 6000.0, t_end = 24000.0, length = 0.2;
    const LinearColumn col{q, por, nip, 2500.0 * (1.0 - nip), 5.0e-4, 1.0e-9 * nip, {1.0e-3, 1.0e-3}, {0.5, 0.5}};
    auto exact = [&](double t) { return col.step(length, t) - col.step(length, t - pulse); };
    double slope = 0.0;
    for (double t = 0.0, prev = 0.0; t <= t_end; t += 1.0) {
        const double c = exact(t);
        slope = std::max(slope, std::abs(c - prev));
        prev = c;
    }
    const double v = q / por;
    for (const int cal : {1, 2})
        for (const int cells : {20, 40, 80}) {
            TempDir dir;
            copy_example();
            std::string lith = TempDir::read("lithocomponents.cat");
            replace(lith, "2650.0", "2500.0");
            TempDir::write("lithocomponents.cat", lith);
            std::string cat = TempDir::read("contaminants.cat");
            replace(cat, "7.5e-10", "1.0e-9");
            TempDir::write("contaminants.cat", cat);
            const double dx = length / cells, dt = dx / (2.0 * v);
            const int nit = static_cast<int>(t_end / dt + 0.5), on = static_cast<int>(pulse / dt + 0.5);
            std::string inp = TempDir::read("torva.inp");
            replace(inp, "20              nix", std::to_string(cells) + " nix");
            replace(inp, "144             nit", std::to_string(nit) + " nit");
            replace(inp, "2               nk", "1 nk");
            replace(inp, "2000            mxv", "20000 mxv");
            replace(inp, "100             mxip", "2000 mxip");
            replace(inp, "200             mxpic", "2000 mxpic");
            replace(inp, "100.0           dtmax", "10.0 dtmax");
            replace(inp, "1.0e-14         tol_conv", "1.0e-13 tol_conv");
            replace(inp, "1.9635e-3       flow_area", "1.0 flow_area");
            replace(inp, "0  0.01         delx", "0  " + std::to_string(dx) + " delx");
            replace(inp, "2  0.0  0.0  5.0e-9", "2  0.0  0.0  4.0e-5");
            replace(inp, "0  0.38         por", "0  0.4 por");
            replace(inp, "0  0.35         epor", "0  0.4 epor");
            replace(inp, "600.0           step length", std::to_string(dt) + " step length");
            replace(inp, "2               diff_cal", std::to_string(cal) + " diff_cal");
            replace(inp, "2.5e-4          class 1: grain radius (m)\n0  0.5          mass fraction of class 1",
                    "1.0e-3 class 1\n0  1.0 mass fraction");
            replace(inp, "1.0e-3          class 2: grain radius (m)\n0  0.5          mass fraction of class 2\n"
                         "0  1.0          porous sandstone in class 2\n", "");
            replace(inp, "1   72  2.0e-2  kg/m3\n73  144 0.0",
                    "1 " + std::to_string(on) + " 1.0 kg/m3\n" + std::to_string(on + 1) + " " + std::to_string(nit) +
                        " 0.0");
            replace(inp, "1  1  2         porous sandstone, naphthalene: Freundlich\n1.0e-4  0.8  0.0",
                    "1  1  1 linear\n5.0e-4  0.0  0.0");
            replace(inp, "43200.0         s: end", "6000.0 s: end");
            TempDir::write("torva.inp", inp);
            std::string console;
            ASSERT_EQ(run_exe(console), 0) << console;
            const std::string what = std::string(cal == 1 ? "series " : "grain model ") + std::to_string(cells) + " cells";
            const auto rows = btc("grain.00.btc.asc");
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(nit)) << what;
            double worst = 0.0, top = 0.0;
            for (const auto& [t, c] : rows) {
                worst = std::max(worst, std::abs(c - exact(t)));
                top = std::max(top, c);
            }
            EXPECT_LT(worst, slope * (dx / v + dt)) << what;
            EXPECT_LE(top, 1.0) << what;
            RecordProperty(what, std::to_string(worst));
        }
}

// The mass the end-of-layer report says the cell water lacked, 0 when it is not
// written.
double lacked(const std::string& console) {
    const std::string line = "Mass the cell water lacked for what they took into the grains:";
    const std::size_t p = console.find(line);
    return p == std::string::npos ? 0.0 : std::stod(console.substr(p + line.size()));
}

// Freundlich grains (exponents 0.3, 0.5, 0.8) with itmax 1, 50 and the example's
// controls with a shorter longest inner step: the overall balance closes to round-off
// (1e-10 %) in every case, converged or not; with itmax 50 every inner step converges.
// With exponent 0.3 and itmax 1 some unconverged steps ask more of the cell water than
// it holds: the report names the largest such lack, above 0 and below the inflow of
// 4.32e-6 kg (2e-2 kg/m3 of 5e-9 m3/s over 43,200 s; measured 8.7e-10).
TEST(GrainColumn, FreundlichGrainsKeepTheBalanceConvergedOrNot) {
    struct Case {
        const char* expo;
        int itmax;
        const char* dtmax;
    };
    for (const Case& cs : {Case{"0.3", 1, "100.0"}, Case{"0.5", 1, "100.0"}, Case{"0.8", 1, "100.0"},
                           Case{"0.3", 50, "100.0"}, Case{"0.5", 50, "100.0"}, Case{"0.8", 50, "100.0"},
                           Case{"0.3", 50, "10.0 "}}) {
        TempDir dir;
        copy_example();
        std::string inp = TempDir::read("torva.inp");
        replace(inp, "1.0e-4  0.8  0.0", std::string("1.0e-4  ") + cs.expo + "  0.0");
        replace(inp, "50              itmax", std::to_string(cs.itmax) + (cs.itmax < 10 ? " " : "") +
                                                    "              itmax");
        replace(inp, "100.0           dtmax", std::string(cs.dtmax) + "          dtmax");
        TempDir::write("torva.inp", inp);
        std::string console;
        ASSERT_EQ(run_exe(console), 0) << console;
        const std::string what = std::string(cs.expo) + " itmax " + std::to_string(cs.itmax) + " dtmax " + cs.dtmax;
        EXPECT_LT(worst_balance("grain.01.ba1"), 1e-10) << what;
        const bool unconverged = console.find("ZANTO") != std::string::npos;
        EXPECT_EQ(unconverged, cs.itmax == 1) << what;
        const double lack = lacked(console);
        if (cs.itmax == 1 && std::string(cs.expo) == "0.3") {
            EXPECT_GT(lack, 0.0) << what;
        }
        EXPECT_LT(lack, 4.32e-6) << what;
    }
}

}  // namespace
}  // namespace torva
