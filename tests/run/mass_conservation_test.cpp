// Mass is conserved at every scale: whole runs of the built program over a table of
// small columns (modes 1, 3 and 5; linear, Freundlich and Langmuir sorption; with and
// without a surfactant whose inflow crosses its cmc; with and without first-order
// degradation; tol_abs from 1e-20 to 1e-6; inflow levels from 1e-15 to 1), each fed a
// step of contaminant (and surfactant) for the first half of the run and clean water
// after it, so that fronts enter, pass and leave.
//
// Every cumulated row of every ".ba1" file is checked against the mass identity
// input = output + degraded + column:
// - the printed balance error is the program's own (full-precision) missing mass in
//   percent of the introduced mass; it must stand for at most 1e-12 of the largest of
//   the four masses of the row;
// - and it must agree with the row's printed masses, each written to 5 digits: the
//   missing mass it stands for equals input - output - degraded - column to within the
//   printing precision of those masses (with nothing introduced: 0 % for an empty
//   column, -100 % for mass from nowhere).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/program.hpp"

namespace torva {
namespace {

namespace fs = std::filesystem;
using test_support::run_exe;
using test_support::TempDir;

enum class Iso { linear = 1, freundlich = 2, langmuir = 3 };

struct Column {
    int mode;
    Iso iso;
    bool surfactant;  // SDS at 5 kg/m3 (cmc 2.3) in the first half, then clean water
    bool decay;       // first-order degradation, half-life 20000 s
    double tol_abs;
    double c_in;      // contaminant inflow in the first half (kg/m3)
};

void PrintTo(const Column& c, std::ostream* os) {
    *os << "mode " << c.mode << ", isotherm " << static_cast<int>(c.iso) << ", surfactant " << c.surfactant
        << ", decay " << c.decay << ", tol_abs " << c.tol_abs << ", inflow " << c.c_in;
}

void copy_inputs_from(const fs::path& from) { test_support::copy_run_inputs(from); }

std::string sci(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

// The main input of one column.  Cells of 0.1 m (mode 1 and the layers of mode 5) or
// 1000 s of travel time (mode 3); Q = 1e-5 m3/s over 1 m2, porosity 0.35, bulk
// density 1722.5 kg/m3.
std::string input(const Column& c) {
    const int nit = 30;
    const bool layered = c.mode == 5, travel = c.mode == 3;
    const int nix = layered ? 7 : (travel ? 6 : 5);
    std::ostringstream s;
    s << "Mass conservation case\n\n__VERSION\n201204\n\n__TITEL\n1\nmass conservation case\n\n";
    s << "__SIMULATION_MODE\n" << c.mode << "\n" << (layered ? 2 : 1) << "\n1\n\n";
    if (layered) s << "__TRAVEL_TIME_CELLS\n4 6\n\n";
    s << "__DIMENSIONS\n" << nix << "\n" << nit << "\n1\n1\n1\n" << (c.surfactant ? 1 : 0) << "\n"
      << (c.mode == 1 ? 1 : 0) << "\n1\n\n";
    if (layered) s << "__LAYER_GEOMETRY\n2\n1\n3\n1\n4\n\n";
    s << "__MASTER_FILENAME\ncase\n\n__DATA_BASE_FILES\ncont.cat\nlith.cat\n" << (c.surfactant ? "surf.cat\n" : "")
      << "\n";
    s << "__SIMULATION_PARAMETER\n200\n50\n50\n100\n1.0e-6\n100\n1.0e-12\n1.0\n20\n0.1\n50\n20\n1.0e-6\n"
         "1.0e-20\n20\n50\n1.0e-3\n100.0\n1.5\n1.0\n1.0e-6\n1.0e-6\n1.0e-9\n1.2\n100\n1.0e-10\n"
      << sci(c.tol_abs) << "\n6\n0.99\n\n";
    s << "__FURTHER_INPUT_FILES\n0\n\n__FORMAT_OF_OUTPUT\nASCII\n\n__OUTPUT_CONTROL\n1\n1 " << nit
      << "\n1 0 1 0 0 0\n0 0 0\n\n";
    s << "__GEOMETRICAL_DATA\n1.0\n0  " << (travel ? "1000.0" : "0.1") << "\n\n";
    s << "__BOUNDARY_CONDITIONS\n2  0.0  0.0  1.0e-5\n\n__HYDRAULIC_DATA\n0  1.0e-3\n0  0.35\n0  0.35\n\n";
    s << "__TIME_DATA\n1\n" << (c.mode == 1 ? "1500.0" : "1000.0") << "\n\n";
    // The log-normal density (mean 2500 s, standard deviation 1000 s) puts 99.3 % of its
    // area on the six cells, above pdf_sum_min.
    if (travel) s << "__PDF_DATA\n1\n2500.0  1.0e6\n\n";
    if (layered) s << "__PDF_DATA\n0\n1  0.01\n0\n1  0.01\n\n";
    s << "__CALCULATION_DATA\n0\n1\n2\n\n__LITHOCOMPONENTS\n1  'sand'\n\n";
    s << "__GRAIN_SIZE_CLASSES\n2.5e-4\n0  1.0\n0  1.0\n\n";
    if (c.surfactant) s << "__SURFACTANTS\n1  1  'SDS'\n\n";
    s << "__CONTAMINANTS\n1  1  'solute'\n\n";
    const int half = nit / 2;
    s << "__INFLOW_CONCENTRATIONS\n";
    if (c.surfactant) s << "__SURFACTANTS\n2\n1  " << half << "  5.0\n" << half + 1 << "  " << nit << "  0.0\n";
    s << "__CONTAMINANTS\n2\n1  " << half << "  " << sci(c.c_in) << "\n" << half + 1 << "  " << nit << "  0.0\n\n";
    s << "__BIO_REDUCTION\n" << (c.decay ? "0  1  20000.0  1.0  0.0" : "0  0  0.0  1.0  0.0") << "\n\n";
    s << "__ISOTHERM_DEFINITIONS\n__SORPTION_ONTO_MINERALSURFACES\n1  1  " << static_cast<int>(c.iso) << "\n";
    switch (c.iso) {
        case Iso::linear: s << "2.0e-4  0.0  0.0\n"; break;
        case Iso::freundlich: s << "2.0e-4  0.8  0.0\n"; break;
        case Iso::langmuir: s << "2.0  1.0e-4  0.0\n"; break;
    }
    if (c.surfactant) {
        s << "__SORPTION_ONTO_MONOMERELAYERS\n1  1  1\n0.4  0.0  0.0\n";
        s << "__SOLUTION_WITHIN_MICELLES\n1  1  1\n90.0  0.0  0.0\n";
        s << "__MONOMERELAYER_FORMATION\n1  1  3\n1.0e-6  2.0e3  0.0\n";
    }
    s << "\n__OUTPUT_DEFINITIONS\n";
    if (c.mode == 1) s << "__LOCATIONS_OF_BTCS\n0.25\n";
    s << "__TIMES_OF_PROFILES\n12000.0\n";
    return s.str();
}

void write_inputs(const Column& c) {
    TempDir::write("torva.inp", input(c));
    TempDir::write("cont.cat", "Contaminant catalogue\nno. name daq logKow logKoc\n__DATA\n1  solute  7.5e-10  3.36  2.97\n");
    TempDir::write("lith.cat", "Lithocomponent catalogue\nno. name const_m foc l_dens nip_lith\n__DATA\n"
                               "1  \"sand\"  2.0  0.0  2650.0  0.0\n");
    TempDir::write("surf.cat", "Surfactant catalogue\nno. name cmc\n__DATA\n1  SDS  2.3\n");
}

// Half a unit of the fifth digit of a value written as e12.5 (0.ddddd times a power
// of ten).
double half_unit(double v) {
    if (v == 0.0) return 0.0;
    return 0.5e-5 * std::pow(10.0, std::floor(std::log10(std::fabs(v))) + 1.0);
}

// Every cumulated row of one ".ba1" text checked; returns the rows checked.
int check_balance_file(const std::string& text, const std::string& where) {
    std::map<std::string, double> mass0;
    int rows = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 27 || line[0] != ' ') continue;
        const std::string field = line.substr(1, 5);  // the step, i5
        const std::size_t digits = field.find_first_not_of(' ');
        if (digits == std::string::npos || field.find_first_not_of("0123456789", digits) != std::string::npos) continue;
        const int it = std::stoi(field);
        const std::string name = line.substr(7, 20);
        std::istringstream values(line.substr(27));
        std::vector<double> v;
        for (double x; values >> x;) v.push_back(x);
        if (it == 0) {
            if (v.size() == 1) mass0[name] = v[0];
            continue;
        }
        // Cumulated lines: input, output, [degraded,] column, error; step lines are
        // shorter.
        if (v.size() != 4 && v.size() != 5) continue;
        ++rows;
        const double in_ = v[0] + mass0.at(name), out = v[1], red = v.size() == 5 ? v[2] : 0.0;
        const double column = v[v.size() - 2], err = v.back();
        const double largest = std::max({in_, std::fabs(out), std::fabs(red), std::fabs(column)});
        const std::string row = where + ": " + line;
        if (in_ == 0.0) {
            EXPECT_EQ(err, largest == 0.0 ? 0.0 : -100.0) << row;
            continue;
        }
        const double missing = err * 0.01 * in_;
        EXPECT_LE(std::fabs(missing), 1e-12 * largest) << row;
        // Five printed digits per mass (e12.5): each off by at most half a unit of
        // its fifth digit.
        double printing = half_unit(mass0.at(name));
        for (std::size_t k = 0; k + 1 < v.size(); ++k) printing += half_unit(v[k]);
        EXPECT_NEAR(missing, in_ - out - red - column, printing) << row;
    }
    return rows;
}

class MassConservation : public ::testing::TestWithParam<Column> {};

TEST_P(MassConservation, EveryBalanceRowCloses) {
    const Column& c = GetParam();
    TempDir dir;
    write_inputs(c);
    std::string console;
    ASSERT_EQ(run_exe(console), 0) << console << TempDir::read("case.out");
    int files = 0, rows = 0;
    for (const auto& e : fs::directory_iterator(".")) {
        if (e.path().extension() != ".ba1") continue;
        ++files;
        const std::string name = e.path().filename().string();
        rows += check_balance_file(TempDir::read(name), name);
    }
    EXPECT_EQ(files, c.mode == 5 ? 2 : 1);
    EXPECT_EQ(rows, files * 30 * (c.surfactant ? 2 : 1));
}

constexpr Iso lin = Iso::linear, fr = Iso::freundlich, lg = Iso::langmuir;

INSTANTIATE_TEST_SUITE_P(
    Columns, MassConservation,
    ::testing::Values(Column{1, lin, false, false, 1e-12, 1.0}, Column{1, lin, false, false, 1e-8, 1e-9},
                      Column{1, lin, false, true, 1e-6, 1e-3}, Column{1, fr, false, false, 1e-20, 1e-15},
                      Column{1, fr, false, true, 1e-8, 1e-6}, Column{1, lg, false, false, 1e-6, 1e-9},
                      Column{1, lg, true, false, 1e-8, 1e-3}, Column{1, lin, true, true, 1e-12, 1.0},
                      Column{1, fr, true, false, 1e-20, 1e-6}, Column{1, lg, false, true, 1e-20, 1e-12},
                      Column{3, lin, false, false, 1e-8, 1e-15}, Column{3, fr, false, true, 1e-12, 1.0},
                      Column{3, lg, true, false, 1e-6, 1e-3}, Column{3, lin, true, true, 1e-20, 1e-9},
                      Column{5, lin, false, false, 1e-8, 1.0}, Column{5, lin, false, false, 1e-8, 1e-15},
                      Column{5, fr, false, true, 1e-6, 1e-3}, Column{5, lg, true, false, 1e-12, 1e-6},
                      Column{5, lin, true, true, 1e-20, 1e-9}, Column{5, lg, false, true, 1e-8, 1e-12}),
    [](const ::testing::TestParamInfo<Column>& i) {
        const Column& c = i.param;
        const char* iso = c.iso == lin ? "linear" : (c.iso == fr ? "freundlich" : "langmuir");
        std::ostringstream s;
        s << "mode" << c.mode << "_" << iso << (c.surfactant ? "_surfactant" : "") << (c.decay ? "_decay" : "")
          << "_tol" << -static_cast<int>(std::lround(std::log10(c.tol_abs))) << "_in"
          << -static_cast<int>(std::lround(std::log10(c.c_in))) << "_" << i.index;
        return s.str();
    });

}  // namespace
}  // namespace torva

namespace torva {
namespace {

// The grain example shortened to 8 cells and 24 steps (inflow in the first 12), with
// first-order degradation of half-life 1e9 s in the cell water and `itmax` inner
// iterations per inner step of the grain model.
void write_grain_column(int itmax) {
    copy_inputs_from(fs::path(TORVA_EXAMPLES) / "grain");
    std::string inp = TempDir::read("torva.inp");
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = inp.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        inp.replace(at, from.size(), to);
    };
    replace("20              nix: cells", "8               nix: cells");
    replace("144             nit: time steps", "24              nit: time steps");
    replace("50              itmax", std::to_string(itmax) + "               itmax");
    replace("1   72  2.0e-2", "1   12  2.0e-2");
    replace("73  144 0.0", "13  24  0.0");
    replace("0  0  0.0  1.0  0.0     no degradation", "0  1  1.0e9  1.0  0.0");
    replace("43200.0         s", "7200.0          s");
    TempDir::write("torva.inp", inp);
}

struct LastRow {
    double in = 0.0, out = 0.0, red = 0.0, column = 0.0, err = 0.0;
};

LastRow last_balance_row(const std::string& ba1) {
    LastRow r;
    std::istringstream in(ba1);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 28 || line.compare(1, 5, "   24") != 0) continue;
        std::istringstream values(line.substr(27));
        std::vector<double> v;
        for (double x; values >> x;) v.push_back(x);
        if (v.size() == 5) r = LastRow{v[0], v[1], v[2], v[3], v[4]};
    }
    return r;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Inner steps of the grain model that run out of iterations (itmax 1) are reported
// where the user sees it: at the end of the layer, in the protocol as well as on the
// console, the grain model's line once with their count (never a line per step); its mass is booked all the same, so the balance error
// stays at round-off, and the degraded mass is what the degradation removed (non-negative and at
// most the rate ln 2 / 1e9 s times the input times the 14,400 s of the run).  With
// enough iterations (50) the same column closes to round-off with no such line.
TEST(GrainIterations, AnUnconvergedStepIsReportedAndLosesNoMass) {
    const std::string limit = "Routine ZANTO: Max. Iterationszahl itmax ueberschritten.";
    for (const int itmax : {1, 50}) {
        TempDir dir;
        write_grain_column(itmax);
        std::string console;
        ASSERT_EQ(run_exe(console), 0) << console;
        const std::string protocol = TempDir::read("grain.out");
        const LastRow r = last_balance_row(TempDir::read("grain.01.ba1"));
        ASSERT_GT(r.in, 0.0);
        EXPECT_GE(r.red, 0.0) << itmax;
        EXPECT_LE(r.red, 0.6931471824645996 / 1.0e9 * r.in * 14400.0) << itmax;
        const int lines = count_of(protocol, limit);
        EXPECT_EQ(count_of(console, limit), lines) << itmax;
        if (itmax == 50) {
            EXPECT_EQ(lines, 0);
            EXPECT_EQ(protocol.find("ended unconverged"), std::string::npos);
            EXPECT_LT(std::fabs(r.err), 1e-9);
            continue;
        }
        ASSERT_EQ(lines, 1);
        const std::string head = "Grain model:";
        const std::size_t at = protocol.find(head);
        ASSERT_NE(at, std::string::npos) << protocol;
        const long steps = std::stol(protocol.substr(at + head.size(), 9));
        ASSERT_GT(steps, 1);
        std::ostringstream report;
        report << " " << limit << "\n Grain model:" << std::setw(9) << steps
               << " inner time steps of this layer ended unconverged (itmax =     1).\n They fell in";
        EXPECT_NE(protocol.find(report.str()), std::string::npos) << report.str();
        EXPECT_NE(console.find(report.str()), std::string::npos);
        EXPECT_NE(protocol.find(" Their mass is booked in full"), std::string::npos);
        // The grains are booked at their profiles' content and the water gives exactly
        // that: no mass is lost although no step converged.
        EXPECT_LT(std::fabs(r.err), 1e-10);
    }
}

}  // namespace
}  // namespace torva
