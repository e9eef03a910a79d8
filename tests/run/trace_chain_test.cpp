// The layered chain of examples/mode5 fed with a contaminant whose isotherm is infinitely
// steep at 0 (Freundlich exponent below 1): its factor grows without bound toward
// nothing, so the traces that every layer's travel-time window passes on to the next
// (some hundred decades below the inflow) barely move.  Their water stays on a cell start
// and the partition behind it is cut there into pieces of no width; the balances of such
// traces compare masses far below anything weighable.  Every run must end normally, and
// every balance error of every layer stay at rounding: no error above 1e-8 %, none that is
// not a finite number (the balance is taken against at least the layer's threshold mass,
// eps_low times its water).  Before, these runs stopped with a partition of width zero or
// wrote balance errors of -4.3e10 %.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_edits.hpp"
#include "support/program.hpp"
#include "support/scratch.hpp"

namespace torva {
namespace {

using test_support::Replace;
using test_support::run_exe;
using test_support::TempDir;

struct ChainCase {
    const char* name;
    const char* iso;  // the mineral isotherm's parameter line (Freundlich K1 K2 0)
    bool grain;       // numerical grain model, sites at equilibrium f_eq
    const char* f_eq;
    bool sds;         // SDS flows in at 5 kg/m3 from the start, as in the example
    bool naphthalene; // a pulse of naphthalene (steps 1-10) instead of phenanthrene throughout
    const char* cells;
    bool core;        // run under the sanitizers too (each run there takes some seconds)
};

std::vector<Replace> edits(const ChainCase& c) {
    std::vector<Replace> e;
    e.push_back({"30 25 0 40      travel-time cells", std::string(c.cells) + "      travel-time cells"});
    e.push_back({"__CALCULATION_DATA\n0\n1\n1               iso_source: linear sorption from the catalogue",
                 c.grain ? "__CALCULATION_DATA\n2\n2\n2" : "__CALCULATION_DATA\n0\n1\n2"});
    if (c.naphthalene) e.push_back({"1  2  'phenanthrene'", "1  1  'naphthalene'"});
    const std::string inflow = c.naphthalene ? "2\n1  10  1.0e-3\n11  96  0.0\n" : "0\n1.0e-3\n";
    std::string start = c.grain ? std::string("__EQUILIBRIUM_FRACTIONS\n0  ") + c.f_eq + "\n\n" : "";
    if (c.sds) {
        start += "__INITIAL_CONCENTRATIONS\n__SURFACTANTS\n__SOLUTE_CONCENTRATION\n0  0.0\n__CONTAMINANTS\n"
                 "__MASS_PER_MASS_SOIL\n0  0.0\n\n__INFLOW_CONCENTRATIONS\n__SURFACTANTS\n0\n5.0\n__CONTAMINANTS\n" +
                 inflow;
    } else {
        e.push_back({"1               ns", "0               ns"});
        e.push_back({"__SURFACTANTS\n1  1  'SDS'\n\n", ""});
        start += "__INFLOW_CONCENTRATIONS\n__CONTAMINANTS\n" + inflow;
    }
    e.push_back({"__INITIAL_CONCENTRATIONS\n__SURFACTANTS\n__SOLUTE_CONCENTRATION\n0  0.0\n__CONTAMINANTS\n"
                 "__MASS_PER_MASS_SOIL\n0  2.0e-5       kg/kg\n\n__INFLOW_CONCENTRATIONS\n__SURFACTANTS\n0\n"
                 "5.0             kg/m3\n__CONTAMINANTS\n0\n0.0\n",
                 start});
    std::string iso = std::string("__ISOTHERM_DEFINITIONS\n__SORPTION_ONTO_MINERALSURFACES\n1  1  2\n") + c.iso + "\n";
    if (c.sds) {
        iso += "__SORPTION_ONTO_MONOMERELAYERS";
        e.push_back({"__ISOTHERM_DEFINITIONS\n__SORPTION_ONTO_MONOMERELAYERS", iso});
    } else {
        e.push_back({"__ISOTHERM_DEFINITIONS\n__SORPTION_ONTO_MONOMERELAYERS\n1  1  1\n0.4  0.0  0.0\n"
                     "__SOLUTION_WITHIN_MICELLES\n1  1  1\n900.0  0.0  0.0\n__MONOMERELAYER_FORMATION\n1  1  1\n"
                     "2.0e-4  0.0  0.0\n",
                     iso});
    }
    return e;
}

// A value of a record written as e12.5: "0.30656-301" carries its three-digit exponent
// without the letter.
double fortran_real(std::string t) {
    if (t.find_first_of("Ee") == std::string::npos) {
        const std::size_t sign = t.find_last_of("+-");
        if (sign != std::string::npos && sign > 0) t.insert(sign, "E");
    }
    return std::stod(t);
}

// The balance errors (the last value of every cumulated line: 5 values for a
// contaminant, 4 for a surfactant) of a ".ba1" text; a value that is not a number or is
// infinite is returned as such.
std::vector<double> balance_errors(const std::string& ba1) {
    std::vector<double> errors;
    std::istringstream text(ba1);
    for (std::string line; std::getline(text, line);) {
        std::istringstream in(line);
        std::string step, name;
        if (!(in >> step >> name) || step.find_first_not_of("0123456789") != std::string::npos) continue;
        std::vector<std::string> v;
        for (std::string t; in >> t;) v.push_back(t);
        if (v.size() == 4 || v.size() == 5) errors.push_back(fortran_real(v.back()));
    }
    return errors;
}

TEST(TraceChain, InfinitelySteepIsothermRunsWithBalancesAtRounding) {
    const ChainCase cases[] = {
        // phenanthrene at 1e-3 into the clean chain, Freundlich 0.5 on the mineral
        {"Freundlich 0.5", "0.01  0.5  0.0", false, "", false, false, "30 25 0 40", true},
        {"Freundlich 0.5, few cells", "0.01  0.5  0.0", false, "", false, false, "10 8 0 10", false},
        {"Freundlich 0.5 with SDS", "0.01  0.5  0.0", false, "", true, false, "15 12 0 20", false},
        {"Freundlich 0.8, grain model f_eq 0.3, SDS", "0.01  0.8  0.0", true, "0.3", true, false, "30 25 0 40", true},
        {"Freundlich 0.8, grain model f_eq 0.9", "0.01  0.8  0.0", true, "0.9", false, false, "30 25 0 40", false},
        {"naphthalene pulse", "0.01  0.5  0.0", false, "", false, true, "30 25 0 40", true},
        {"naphthalene pulse with SDS", "0.01  0.5  0.0", false, "", true, true, "15 12 0 20", false},
    };
#ifdef TORVA_SANITIZE
    constexpr bool sanitized = true;
#else
    constexpr bool sanitized = false;
#endif
    for (const ChainCase& c : cases) {
        if (sanitized && !c.core) continue;
        TempDir dir;
        test_support::prepare("mode5", edits(c));
        std::string console;
        ASSERT_EQ(run_exe(console), 0) << c.name << "\n" << console << TempDir::read("chain.out");
        for (int layer = 1; layer <= 4; ++layer) {
            const std::string file = "chain.0" + std::to_string(layer) + ".ba1";
            const std::vector<double> errors = balance_errors(TempDir::read(file));
            ASSERT_EQ(errors.size(), 96u * (c.sds ? 2u : 1u)) << c.name << " " << file;
            for (std::size_t k = 0; k < errors.size(); ++k) {
                ASSERT_TRUE(std::isfinite(errors[k])) << c.name << " " << file << " row " << k;
                EXPECT_LE(std::fabs(errors[k]), 1e-8) << c.name << " " << file << " row " << k;
            }
        }
    }
}

}  // namespace
}  // namespace torva
