// The bundled examples varied as a user varies them: a BET isotherm whose saturation
// concentration lies a little above the inflow, degradation laws of order 0 and 0.5, and
// a contaminated soil flushed with clean water.  The built program runs each in a copy of
// the example.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/program.hpp"
#include "support/example_edits.hpp"
#include "support/run_outputs.hpp"
#include "support/sound_run.hpp"
#include "support/scratch.hpp"

namespace torva {
namespace {

// The largest balance error a sound run may show, in %.
constexpr double k_balance = 1.0e-6;

namespace fs = std::filesystem;
using test_support::run_exe;
using test_support::TempDir;
using test_support::expect_sound_run;

using test_support::prepare;
using test_support::Replace;

// The values of a step file: one per step, after its time.
std::vector<double> step_values(const std::string& file) {
    std::istringstream in(TempDir::read(file));
    std::vector<double> v;
    for (double t = 0.0, c = 0.0; in >> t >> c;) v.push_back(c);
    return v;
}

const Replace kIsothermsGiven{"1               iso_source: linear contaminant sorption from the catalogues",
                              "2               iso_source"};

std::string bet(const char* k3) { return std::string("__SORPTION_ONTO_MINERALSURFACES\n1  1  4\n10.0  1.0e-4  ") + k3 + "\n"; }

// BET sorption q = K1 K2 c/(K3 - c)/((K1 - 1) c/K3 + 1) with its saturation
// concentration K3 at 1.5 and 5 times the largest concentration of the run (the inflow
// 0.02 kg/m3, the pulse's 1 kg/m3, mode5's initial content in its water): the cells'
// equilibria, the initial equilibrium, the retardation factors and the tracked fronts
// all have their dissolved concentration below K3, where the isotherm is finite.  A root
// search bracketed by the total taken wholly into the water (above K3, where the
// isotherm is negative) found none.  Reference: a normal end with the balances at
// rounding (1e-6 %).
TEST(OrdinaryInputs, BetSorptionRunsInEveryMode) {
    const std::string column_iso = "Linear sorption from the catalogues (iso_source 1): nothing to read here.";
    const std::string pulse_iso = "1  1  3\n2  0.5  0.0";
    const std::string mode3_iso = "__ISOTHERM_DEFINITIONS\n";
    const std::string mode4_iso = "1  1  2\n3.991e-3  0.9  0.0";
    const std::string mode5_iso = "__ISOTHERM_DEFINITIONS\n__SORPTION_ONTO_MONOMERELAYERS";
    const Replace mode3_source{"1               iso_source: linear sorption from the catalogue (foc and log Koc)",
                               "2               iso_source"};
    const Replace mode5_source{"1               iso_source: linear sorption from the catalogue", "2               iso_source"};
    struct Case {
        const char* example;
        std::vector<Replace> edits;
    };
    const std::vector<Case> cases = {
        {"column", {kIsothermsGiven, {column_iso, bet("0.03")}}},
        {"column", {kIsothermsGiven, {column_iso, bet("0.1")}}},
        {"pulse", {{pulse_iso, "1  1  4\n10.0  0.5  1.5"}}},
        {"pulse", {{pulse_iso, "1  1  4\n10.0  0.5  5.0"}}},
        {"mode3", {mode3_source, {mode3_iso, mode3_iso + bet("0.03")}}},
        {"mode4", {{mode4_iso, "1  1  4\n10.0  1.0e-6  1.0e-3"}}},
        {"mode5", {mode5_source, {mode5_iso, "__ISOTHERM_DEFINITIONS\n" + bet("0.03") + "__SORPTION_ONTO_MONOMERELAYERS"}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        prepare(c.example, c.edits);
        const std::set<std::string> inputs = test_support::files_here();
        expect_sound_run(std::string(c.example) + " " + c.edits.back().to, inputs, k_balance);
    }
}

// Degradation law 1 of order 0 (a constant rate Cref/(2T)) and 0.5 with the column's
// sorption (linear from the catalogue, Freundlich 0.7 and 1.2, Langmuir) and in mode3:
// cells whose water the law empties within a step.  Reference: a normal end with the
// balances at rounding; the closed forms of such a cell are the reactive step's tests.
TEST(OrdinaryInputs, ZeroAndHalfOrderDegradationRunCellsDown) {
    const Replace column_iso{"Linear sorption from the catalogues (iso_source 1): nothing to read here.", ""};
    const std::string iso = "__SORPTION_ONTO_MINERALSURFACES\n1  1  ";
    struct Case {
        const char* example;
        const char* law;       // the example's degradation record
        const char* sorption;  // "" for the example's own
    };
    const char* const none = "0  0  0.0  1.0  0.0";
    const Case cases[] = {{"column", none, ""},
                          {"column", none, "2\n1.0e-3  0.7  0.0\n"},
                          {"column", none, "2\n1.0e-3  1.2  0.0\n"},
                          {"column", none, "3\n100.0  1.0e-3  0.0\n"},
                          {"mode3", "0  1  172800.0  1.0  0.0", ""}};
    for (const Case& c : cases) {
        for (const char* order : {"0.0", "0.5"}) {
            TempDir dir;
            std::vector<Replace> edits = {{c.law, std::string("0  1  3600.0  ") + order + "  0.02"}};
            if (*c.sorption != '\0') {
                edits.push_back(kIsothermsGiven);
                edits.push_back({column_iso.from, iso + c.sorption});
            }
            prepare(c.example, edits);
            const std::set<std::string> inputs = test_support::files_here();
            expect_sound_run(std::string(c.example) + " order " + order + " " + c.sorption, inputs, k_balance);
        }
    }
}

// A sorbed-only start (a negative content: the solid holds |content| in equilibrium, the
// water is clean) flushed with clean water, linear sorption from the catalogue or given
// as type 1.  What leaves the last cell in a step is its mobile share: the cell's
// content at the retarded velocity, c = |content| rho_b/(theta R), rho_b = 2650 (1 -
// 0.35) kg/m3, theta = 0.35, R = 1 + rho_b Kd/theta with Kd = foc 10^(log Koc - 3) =
// 0.0005 10^(2.97 - 3) m3/kg (the catalogues), on any number of cells, in the first step
// as in every later one; nothing leaves above it.  The first step let out the whole
// content as if dissolved, |content| rho_b/theta (R times as much).
TEST(OrdinaryInputs, SorbedOnlyLinearStartLetsOutItsMobileShare) {
    const double rho_b = 2650.0 * (1.0 - 0.35), theta = 0.35;
    const double kd = 0.0005 * std::pow(10.0, 2.97 - 3.0);
    const double r = 1.0 + rho_b * kd / theta;
    const Replace clean{"1   300 2.0e-2  kg/m3", "1   300 0.0  kg/m3"};
    struct Case {
        const char* content;
        const char* cells;    // "20" or a count with its cell width, 0.2 m in all
        bool given;           // type 1 with the catalogue's Kd in place of the catalogue
    };
    const Case cases[] = {{"-1.0e-5", "20", false}, {"-1.0e-9", "20", false}, {"-1.0e-5", "80", false},
                          {"-1.0e-5", "20", true}};
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<Replace> edits = {
            clean,
            {"No __INITIAL_CONCENTRATIONS: the column starts clean.",
             std::string("__INITIAL_CONCENTRATIONS\n__CONTAMINANTS\n__MASS_PER_MASS_SOIL\n0  ") + c.content + "\n"}};
        if (std::string(c.cells) == "80") {
            edits.push_back({"20              nix: cells", "80              nix: cells"});
            edits.push_back({"0  0.01         delx (m): 20 cells of 1 cm", "0  0.0025       delx (m)"});
            edits.push_back({"600.0           step length (s)", "150.0           step length (s)"});
        }
        if (c.given) {
            edits.push_back(kIsothermsGiven);
            std::ostringstream k;
            k.precision(17);
            k << kd;
            edits.push_back({"Linear sorption from the catalogues (iso_source 1): nothing to read here.",
                             "__SORPTION_ONTO_MINERALSURFACES\n1  1  1\n" + k.str() + "  0.0  0.0\n"});
        }
        prepare("column", edits);
        const std::set<std::string> inputs = test_support::files_here();
        const std::string what = std::string(c.content) + " on " + c.cells + (c.given ? " cells, type 1" : " cells");
        expect_sound_run(what, inputs, k_balance);
        const std::vector<double> out = step_values("column.00.btc.sdo");
        ASSERT_GT(out.size(), 2u) << what;
        const double expected = std::fabs(std::stod(c.content)) * rho_b / (theta * r);
        EXPECT_NEAR(out[0], expected, 2e-6 * expected) << what;
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_LE(out[i], expected * (1.0 + 2e-6)) << what << " step " << i + 1;
    }
}

}  // namespace
}  // namespace torva
