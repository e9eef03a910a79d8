// examples/grain (a Freundlich 0.8 contaminant into porous grains, 12 hours of inflow
// at 0.02 then 12 hours of clean water) with part of the sites at equilibrium, the rest
// inside the grains, and with a Langmuir isotherm in its place: the tracked contaminant
// takes the grains' exchange back every step.  For every share the run ends with status
// 0, the tracking follows every step (no notice that the component went on in its
// parcels), nothing leaves or passes the breakthrough position above the inflow 0.02
// (one contaminant into a clean column), and the balance closes to rounding.  Before,
// shares 0.05 to 0.5 stopped at step 98 with more fronts than the tracking had room
// for, and the shares that ran passed 0.05 m up to 17 % above the inflow.  Ten times
// the inflow and the flush (1440 steps) keep the same: the give-back must not add jumps
// that pile up with the run's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/curves.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/scratch.hpp"

namespace torva {
namespace {

using test_support::TempDir;

// The largest value of a breakthrough file's contaminant column.
double largest(const std::string& btc) {
    std::istringstream in(btc);
    std::string line;
    for (int k = 0; k < 4; ++k) std::getline(in, line);
    double top = 0.0;
    for (double t, v; in >> t >> v;) top = std::max(top, v);
    return top;
}

struct Share {
    const char* isotherm;
    double f_eq;
    int times;  // the run's length in units of the example's
};

void check_share(const Share& k) {
    using test_support::with;
    TempDir dir;
    test_support::copy_run_inputs(std::filesystem::path(TORVA_EXAMPLES) / "grain", false);
    std::string inp = TempDir::read("torva.inp");
    std::ostringstream share;
    share << "0  " << k.f_eq << "\n";
    inp = with(inp, "0  0.0          every sorption site lies inside the grains\n", share.str());
    if (std::string(k.isotherm) == "Langmuir")
        inp = with(with(inp, "1  1  2         porous", "1  1  3         porous"), "1.0e-4  0.8  0.0", "50.0  2.0e-5  0.0");
    if (k.times > 1) {
        const int n = 72 * k.times;
        inp = with(inp, "144             nit", std::to_string(2 * n) + "             nit");
        inp = with(inp, "1   72  2.0e-2", "1   " + std::to_string(n) + "  2.0e-2");
        inp = with(inp, "73  144 0.0", std::to_string(n + 1) + "  " + std::to_string(2 * n) + " 0.0");
    }
    TempDir::write("torva.inp", inp);
    std::string console;
    const std::string what = std::string(k.isotherm) + ", share " + std::to_string(k.f_eq) + ", " +
                             std::to_string(k.times) + " times as long";
    ASSERT_EQ(test_support::run_exe(console), 0) << what << console;
    EXPECT_EQ(TempDir::read("grain.out").find("in parcels, the tracking"), std::string::npos) << what;
    for (const char* f : {"grain.00.btc.asc", "grain.01.btc.asc"})
        EXPECT_LE(largest(TempDir::read(f)), 0.02) << what << ", " << f;
    EXPECT_LT(test_support::largest_balance_error(TempDir::read("grain.01.ba1"), false), 1.0e-10) << what;
}

TEST(GrainShare, EveryShareRunsWithinTheInflowAndBalances) {
    for (const char* iso : {"Freundlich", "Langmuir"})
        for (double f_eq : {0.05, 0.1, 0.3, 0.5, 0.7, 0.9, 1.0}) check_share({iso, f_eq, 1});
}

TEST(GrainShare, TenTimesLongerRunKeepsItsJumpsBounded) {
    for (const char* iso : {"Freundlich", "Langmuir"}) check_share({iso, 0.5, 10});
}

}  // namespace
}  // namespace torva
