// Whole runs of the built program on a plain column with non-linear sorption: a step
// into a clean or an already loaded column (a loading front) and the flushing of a
// loaded column with clean water (a receding front), compared with the solutions that
// the physics gives.
//
// The column (sim_mode 1): length 1, flow area 1, flow rate 0.04, water content 0.4, so
// the pore velocity v is 0.1; one sand of solid density 2.5 without pores inside the
// grains, so the bulk density rho is (1 - 0.4) * 2.5 = 1.5 and rho/theta = 3.75; no
// grain diffusion, no degradation, no surfactant; steps of 0.8 times the water's cell
// passage time.  The outlet value of a step is the mean concentration of the water that
// left during it.
//
// Loading front of a concave isotherm q(c): a shock.  Mass conservation across it gives
// its speed v/Rs with Rs = 1 + (rho/theta) (q(c0) - q(0)) / c0 into a clean column, so it
// reaches the outlet at ts = Rs L / v.  Nothing may leave above the inflow c0 (maximum
// principle).
// - Freundlich q = 0.5 c^0.6: Rs = 1 + 3.75 * 0.5 = 2.875, ts = 28.75.
// - Langmuir q = 2 * 0.5 c / (2 c + 1): q(1) = 1/3, Rs = 2.25, ts = 22.5; the same for a
//   surfactant sorbing by this isotherm (its cmc far above the inflow: no micelles).
// - A surfactant whose monomers sorb linearly (q = 1 * monomers) with a cmc of 0.5: above
//   the cmc the rest forms micelles that do not sorb, so the total against the dissolved
//   amount is concave; q(c0) = 0.5, Rs = 2.875, ts = 28.75.
// Onto a column that already holds c_pre the chord is Rs = 1 + (rho/theta) (q(c0) -
// q(c_pre)) / (c0 - c_pre); the outlet stays between c_pre and c0 and passes their middle
// at ts.
// - Langmuir onto c_pre = 0.5 (q = 0.25): Rs = 1 + 3.75 (1/3 - 1/4) / 0.5 = 1.625, ts = 16.25.
// - Freundlich onto c_pre = 0.001 (q = 0.5 * 0.001^0.6): Rs = 2.847, ts = 28.47; a trace
//   ahead of a front that is almost one into clean water.
//
// Receding front: the column holds c0 = 1 under the same Langmuir isotherm (1/3 sorbed
// per mass of soil) and clean water flows in.  By the method of characteristics each
// concentration c leaves the inflow at time 0 and travels at v / (1 + (rho/theta) q'(c)),
// q'(c) = 1 / (2 c + 1)^2, so the outlet sees c0 until 10 (1 + 3.75/9) = 14.17, then
// c(t) = (sqrt(3.75 / (t/10 - 1)) - 1) / 2, and 0 after 10 * 4.75 = 47.5.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/curves.hpp"
#include "support/program.hpp"
#include "support/scratch.hpp"

namespace torva {
namespace {

using test_support::run_exe;
using test_support::TempDir;

constexpr double kV = 0.1;           // pore velocity
constexpr double kRhoTheta = 3.75;   // bulk density over water content

struct Column {
    int nix;
    int iso;           // 2 Freundlich, 3 Langmuir
    double k1, k2;     // isotherm parameters
    double c_in;       // inflow concentration from the first step
    double loaded;     // initial sorbed amount per mass of soil (0: clean)
    double t_end;
    bool surfactant = false;  // the sorbing component is a surfactant
    double cmc = 100.0;       // its cmc (100: no micelles)
    double t_switch = 0.0;    // the contaminant flows in at c_in / 2 up to this time, then
                              // at c_in (a series file); 0: at c_in from the start
    double dt() const { return 0.8 / nix / kV; }
    int nit() const { return static_cast<int>(std::ceil(t_end / dt() - 1e-9)); }
};

std::string input(const Column& c) {
    std::ostringstream s;
    s.precision(17);
    s << "sorption front\n__VERSION\n201204\n\n__TITEL\n1\nsorption front\n\n"
      << "__SIMULATION_MODE\n1\n1\n1\n\n__DIMENSIONS\n"
      << c.nix << "\n" << c.nit() << "\n1\n1\n1\n" << (c.surfactant ? 1 : 0) << "\n0\n0\n\n"
      << "__MASTER_FILENAME\ncase\n\n__DATA_BASE_FILES\ncont.cat\nlith.cat\n" << (c.surfactant ? "surf.cat\n" : "")
      << "\n"
      << "__SIMULATION_PARAMETER\n2000\n1000\n400\n100\n1.0e-6\n100\n1.0e-10\n1.0\n20\n0.1\n50\n20\n1.0e-6\n"
         "1.0e-14\n20\n50\n1.0e-3\n100.0\n1.5\n1.0\n1.0e-6\n1.0e-6\n1.0e-9\n1.2\n100\n1.0e-10\n1.0e-12\n6\n0.99\n\n"
      << (c.t_switch > 0.0 ? "__FURTHER_INPUT_FILES\n1\n41  inflow.dat\n\n" : "__FURTHER_INPUT_FILES\n0\n\n")
      << "__FORMAT_OF_OUTPUT\nASCII\n\n__OUTPUT_CONTROL\n0\n\n"
      << "__GEOMETRICAL_DATA\n1.0\n0  " << 1.0 / c.nix << "\n\n"
      << "__BOUNDARY_CONDITIONS\n2  0.0  0.0  0.04\n\n__HYDRAULIC_DATA\n0  1.0e-3\n0  0.4\n0  0.4\n\n"
      << "__TIME_DATA\n1\n" << c.dt() << "\n\n__CALCULATION_DATA\n0\n1\n2\n\n"
      << "__LITHOCOMPONENTS\n1  'sand'\n\n__GRAIN_SIZE_CLASSES\n2.5e-4\n0  1.0\n0  1.0\n\n"
      << (c.surfactant ? "__SURFACTANTS\n1  1  'surf'\n\n" : "") << "__CONTAMINANTS\n1  1  'solute'\n\n";
    if (c.loaded > 0.0)
        s << "__INITIAL_CONCENTRATIONS\n__CONTAMINANTS\n__MASS_PER_MASS_SOIL\n0  " << c.loaded << "\n\n";
    if (c.surfactant) {
        // The contaminant stays out of the column; the surfactant forms the front.
        s << "__INFLOW_CONCENTRATIONS\n__SURFACTANTS\n0\n" << c.c_in << "\n__CONTAMINANTS\n0\n0.0\n\n"
          << "__BIO_REDUCTION\n0  0  0.0  1.0  0.0\n\n"
          << "__ISOTHERM_DEFINITIONS\n__SORPTION_ONTO_MINERALSURFACES\n1  1  1\n0.0  0.0  0.0\n"
          << "__SORPTION_ONTO_MONOMERELAYERS\n1  1  1\n0.0  0.0  0.0\n__SOLUTION_WITHIN_MICELLES\n1  1  1\n0.0  0.0  0.0\n"
          << "__MONOMERELAYER_FORMATION\n1  1  " << c.iso << "\n" << c.k1 << "  " << c.k2 << "  0.0\n";
        return s.str();
    }
    if (c.t_switch > 0.0)
        s << "__INFLOW_CONCENTRATIONS\n__CONTAMINANTS\n-1\n41\n\n";
    else
        s << "__INFLOW_CONCENTRATIONS\n__CONTAMINANTS\n0\n" << c.c_in << "\n\n";
    s << "__BIO_REDUCTION\n0  0  0.0  1.0  0.0\n\n"
      << "__ISOTHERM_DEFINITIONS\n__SORPTION_ONTO_MINERALSURFACES\n1  1  " << c.iso << "\n"
      << c.k1 << "  " << c.k2 << "  0.0\n";
    return s.str();
}

// Runs the column; the outlet values of the steps, and the largest balance error (%),
// which stays at round-off but for the snapping of partition boundaries onto cell
// boundaries within the time tolerance (1e-6 of a step).
std::vector<double> outlet(const Column& c, double& balance_error) {
    TempDir::write("torva.inp", input(c));
    if (c.t_switch > 0.0) {
        // Time at the end of each step and the inflow of that step.
        std::ostringstream series;
        series.precision(17);
        for (int k = 1; k <= c.nit(); ++k) {
            const double t = k * c.dt();
            series << t << "  " << (t <= c.t_switch + 1.0e-9 ? c.c_in / 2.0 : c.c_in) << "\n";
        }
        TempDir::write("inflow.dat", series.str());
    }
    TempDir::write("cont.cat", "contaminants\nno name daq logkow logkoc\n__DATA\n1  solute  7.5e-10  3.36  2.97\n");
    std::ostringstream surf;
    surf.precision(17);
    surf << "surfactants\nno name cmc\n__DATA\n1  surf  " << c.cmc << "\n";
    TempDir::write("surf.cat", surf.str());
    TempDir::write("lith.cat", "lithocomponents\nno name const_m foc l_dens nip_lith\n__DATA\n1  \"sand\"  2.0  0.0  2.5  0.0\n");
    std::string console;
    EXPECT_EQ(run_exe(console), 0) << console;
    std::vector<double> values;
    std::istringstream btc(TempDir::read("case.00.btc.asc"));
    std::string line;
    for (int k = 0; k < 4; ++k) std::getline(btc, line);
    // Time, the contaminant, then the surfactant where there is one.
    for (double t, v; btc >> t >> v;) {
        if (c.surfactant) btc >> v;
        values.push_back(v);
    }
    EXPECT_EQ(values.size(), static_cast<std::size_t>(c.nit()));
    balance_error = test_support::largest_balance_error(TempDir::read("case.01.ba1"), false);
    return values;
}

using test_support::first_reach;

TEST(SorptionFronts, LoadingFrontIsAShockAtTheSpeedOfMassConservation) {
    struct Case {
        const char* name;
        int iso;
        double k1, k2;
        double qc0;  // q(c0) at c0 = 1
        bool surfactant;
        double cmc;
    };
    const Case cases[] = {{"Freundlich 0.5, 0.6", 2, 0.5, 0.6, 0.5, false, 100.0},
                          {"Langmuir 2, 0.5", 3, 2.0, 0.5, 1.0 / 3.0, false, 100.0},
                          {"surfactant, Langmuir 2, 0.5", 3, 2.0, 0.5, 1.0 / 3.0, true, 100.0},
                          {"surfactant, linear 1, micelles above 0.5", 1, 1.0, 0.0, 0.5, true, 0.5}};
    for (const Case& k : cases) {
        const double rs = 1.0 + kRhoTheta * k.qc0;
        const double ts = rs * 1.0 / kV;
        double width_coarse = 0.0;
        for (int nix : {20, 40, 80}) {
            TempDir dir;
            const Column col{nix, k.iso, k.k1, k.k2, 1.0, 0.0, 1.6 * ts, k.surfactant, k.cmc};
            double balance = 0.0;
            const std::vector<double> c = outlet(col, balance);
            ASSERT_FALSE(c.empty()) << k.name;
            const double dt = col.dt();
            const double cell_passage = rs / nix / kV;
            double top = 0.0;
            for (double v : c) top = std::max(top, v);
            EXPECT_LE(top, 1.02) << k.name << ", " << nix << " cells";
            const double t50 = first_reach(c, dt, 0.5);
            EXPECT_NEAR(t50, ts, cell_passage + dt) << k.name << ", " << nix << " cells";
            const double width = first_reach(c, dt, 0.9) - first_reach(c, dt, 0.1);
            EXPECT_LE(width, 3.0 * cell_passage) << k.name << ", " << nix << " cells";
            if (nix > 20) {
                EXPECT_LE(width, width_coarse) << k.name << ": the front widens with finer cells";
            }
            width_coarse = width;
            // Behind the front the column fills with the inflow: the outlet ends at c0.
            EXPECT_NEAR(c.back(), 1.0, 1.0e-6) << k.name << ", " << nix << " cells";
            EXPECT_LT(balance, 1.0e-6) << k.name << ", " << nix << " cells";
        }
    }
}

TEST(SorptionFronts, LoadingFrontOntoALoadedColumnKeepsTheMaximumPrinciple) {
    struct Case {
        const char* name;
        int iso;
        double k1, k2;
        double c_pre;       // dissolved concentration the column holds
        double q_pre, qc0;  // q(c_pre), q(c0) at c0 = 1
    };
    const double q_freundlich = 0.5 * std::pow(1.0e-3, 0.6);
    const Case cases[] = {{"Langmuir 2, 0.5 onto 0.5", 3, 2.0, 0.5, 0.5, 0.25, 1.0 / 3.0},
                          {"Freundlich 0.5, 0.6 onto 0.001", 2, 0.5, 0.6, 1.0e-3, q_freundlich, 0.5}};
    for (const Case& k : cases) {
        const double rs = 1.0 + kRhoTheta * (k.qc0 - k.q_pre) / (1.0 - k.c_pre);
        const double ts = rs * 1.0 / kV;
        for (int nix : {20, 40, 80, 160}) {
            TempDir dir;
            const Column col{nix, k.iso, k.k1, k.k2, 1.0, k.q_pre, 2.0 * ts};
            double balance = 0.0;
            const std::vector<double> c = outlet(col, balance);
            ASSERT_FALSE(c.empty()) << k.name << ", " << nix << " cells";
            double top = 0.0, low = 1.0;
            for (double v : c) {
                top = std::max(top, v);
                low = std::min(low, v);
            }
            EXPECT_LE(top, 1.02) << k.name << ", " << nix << " cells";
            EXPECT_GE(low, k.c_pre * 0.98) << k.name << ", " << nix << " cells";
            const double dt = col.dt();
            EXPECT_NEAR(first_reach(c, dt, (1.0 + k.c_pre) / 2.0), ts, rs / nix / kV + dt)
                << k.name << ", " << nix << " cells";
            EXPECT_NEAR(c.back(), 1.0, 1.0e-6) << k.name << ", " << nix << " cells";
            // The snapping of boundaries within the time tolerance: up to a few 1e-6 %
            // for a step or two while the front leaves (so before this change, too).
            EXPECT_LT(balance, 1.0e-5) << k.name << ", " << nix << " cells";
        }
    }
}

// Langmuir into a clean column at 0.5 up to t = 10, then at 1.  The first shock moves at
// v/2.875 (chord from 0 to 0.5), the second at v/1.625 (chord from 0.5 to 1) behind it
// into water the cells already hold; it catches up where t/2.875 = (t - 10)/1.625, at
// t = 23 and x = 0.8, and the joined shock (chord from 0 to 1, v/2.25) reaches the
// outlet at 23 + 0.2 * 2.25/0.1 = 27.5: the outlet jumps from 0 to 1 there.
TEST(SorptionFronts, ASecondFrontOvertakesTheFirst) {
    constexpr double ts = 27.5;
    for (int nix : {20, 40, 80}) {
        TempDir dir;
        Column col{nix, 3, 2.0, 0.5, 1.0, 0.0, 40.0};
        col.t_switch = 10.0;
        double balance = 0.0;
        const std::vector<double> c = outlet(col, balance);
        ASSERT_FALSE(c.empty()) << nix;
        double top = 0.0;
        for (double v : c) top = std::max(top, v);
        EXPECT_LE(top, 1.02) << nix << " cells";
        const double dt = col.dt();
        EXPECT_NEAR(first_reach(c, dt, 0.5), ts, 2.25 / nix / kV + dt) << nix << " cells";
        EXPECT_NEAR(c.back(), 1.0, 1.0e-6) << nix << " cells";
        // As on a loaded column: up to a few 1e-6 % while the front leaves.
        EXPECT_LT(balance, 1.0e-5) << nix << " cells";
    }
}

// Mean of the characteristics solution over a step.
double flush_mean(double a, double b) {
    auto exact = [](double t) {
        if (t <= 10.0 * (1.0 + kRhoTheta / 9.0)) return 1.0;
        if (t >= 10.0 * (1.0 + kRhoTheta)) return 0.0;
        return (std::sqrt(kRhoTheta / (t / 10.0 - 1.0)) - 1.0) / 2.0;
    };
    constexpr int n = 100;
    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += exact(a + (b - a) * (k + 0.5) / n);
    return sum / n;
}

TEST(SorptionFronts, RecedingFrontConvergesToTheCharacteristicsSolution) {
    double error_coarse = 0.0;
    for (int nix : {20, 40, 80}) {
        TempDir dir;
        const Column col{nix, 3, 2.0, 0.5, 0.0, 1.0 / 3.0, 55.0};
        double balance = 0.0;
        const std::vector<double> c = outlet(col, balance);
        ASSERT_FALSE(c.empty()) << nix;
        const double dt = col.dt();
        double error = 0.0;  // L1 over time
        for (std::size_t k = 0; k < c.size(); ++k) {
            EXPECT_LE(c[k], 1.0 + 1.0e-9) << nix << " cells, step " << k + 1;
            error += std::fabs(c[k] - flush_mean(dt * static_cast<double>(k), dt * static_cast<double>(k + 1))) * dt;
        }
        // The flushed contaminant (0.9 per unit length) spreads over about 33 time units.
        EXPECT_LT(error, 1.0) << nix << " cells";
        if (nix > 20) {
            EXPECT_LT(error, 0.8 * error_coarse) << nix << " cells";
        }
        error_coarse = error;
        EXPECT_LT(balance, 1.0e-6) << nix << " cells";
    }
}

}  // namespace
}  // namespace torva
