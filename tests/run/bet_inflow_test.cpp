// examples/mode4 with naphthalene flowing in on a BET isotherm (K1 2, K2 1e-5, K3 0.015)
// on its silty sand.  The inflow concentration is the mobile one, dissolved plus
// micellar: with SDS flowing in at 5 kg/m3 (micelles above its cmc of 2.3) the micelles
// hold 80 times the dissolved concentration (naphthalene's linear micelle isotherm, K1
// 80), so an inflow m carries m/81 dissolved.  Only that dissolved part must stay below
// K3: 0.02 kg/m3 (2.47e-4 dissolved) runs, its balance at rounding; 2.0 kg/m3 (0.0247
// dissolved) and 0.02 kg/m3 without SDS (all of it dissolved) are refused by name before
// the first step.  Before, 0.02 with SDS was refused too, and without that refusal the
// preparation stopped with a retardation factor of -6.4 taken at the mobile 0.02.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/curves.hpp"
#include "support/example_edits.hpp"
#include "support/program.hpp"
#include "support/scratch.hpp"

namespace torva {
namespace {

using test_support::Replace;
using test_support::run_exe;
using test_support::TempDir;

std::vector<Replace> bet_inflow(const std::string& sds, const std::string& naphthalene, bool clean = false) {
    std::vector<Replace> e = {
        {"__SURFACTANTS\n-1              series from a further input file\n41\n__CONTAMINANTS\n0               "
         "clean water\n0.0\n0\n0.0",
         "__SURFACTANTS\n0\n" + sds + "\n__CONTAMINANTS\n0\n" + naphthalene + "\n0\n0.0"},
        {"1  1  2\n3.991e-3  0.9  0.0", "1  1  4\n2.0  1.0e-5  0.015"}};
    if (clean) e.push_back({"0  1.0e-5       naphthalene (kg/kg)", "0  0.0"});
    return e;
}

TEST(BetInflow, OnlyTheDissolvedPartOfTheInflowMustStayBelowK3) {
    // The column holding naphthalene (mode4's 1e-5 kg/kg), and clean: there the inflow's
    // contaminant runs into water without micelles, judged just below the pole.
    for (const bool clean : {false, true}) {
        TempDir dir;
        test_support::prepare("mode4", bet_inflow("5.0", "0.02", clean));
        std::string console;
        ASSERT_EQ(run_exe(console), 0) << clean << console << TempDir::read("lognormal.out");
        const std::string ba1 = TempDir::read("lognormal.01.ba1");
        EXPECT_LT(test_support::largest_balance_error(ba1, true), 1e-10) << clean;
        EXPECT_EQ(ba1.find("NaN"), std::string::npos);
        EXPECT_EQ(ba1.find("Inf"), std::string::npos);
    }
    struct Refused {
        const char* sds;
        const char* naphthalene;
        const char* value;  // the dissolved inflow the block names, m / 81 or m
    } refused[] = {{"5.0", "2.0", "0.24691E-01"}, {"0.0", "0.02", "0.20000E-01"}};
    for (const Refused& r : refused) {
        TempDir dir;
        test_support::prepare("mode4", bet_inflow(r.sds, r.naphthalene));
        std::string console;
        EXPECT_EQ(run_exe(console), 1) << console;
        const std::string protocol = TempDir::read("lognormal.out");
        EXPECT_NE(protocol.find(" Subroutine CHECK_RUN_PARAMS:"), std::string::npos) << protocol;
        EXPECT_NE(protocol.find("contaminant 1 (naphthalene) on lithocomponent 1 (silty sand)"), std::string::npos)
            << protocol;
        EXPECT_NE(protocol.find(std::string("dissolved c_inp of contaminant 1 in step 1 =  ") + r.value),
                  std::string::npos)
            << protocol;
        EXPECT_FALSE(TempDir::exists("lognormal.01.ba1"));
    }
}

}  // namespace
}  // namespace torva
