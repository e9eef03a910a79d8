// The grain-model example run by the built program: its overall mass balance closes
// over the whole run, as given and with a column that starts contaminated and degrades
// its contaminant (so that the grains release and the water loses mass every step).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/files.hpp"
#include "support/scratch.hpp"

namespace torva {
namespace {

using test_support::TempDir;

void copy_example() {
    test_support::copy_run_inputs(std::filesystem::path(TORVA_EXAMPLES) / "grain");
}

void replace(std::string& text, const std::string& what, const std::string& with) {
    const std::size_t p = text.find(what);
    ASSERT_NE(p, std::string::npos) << what;
    text.replace(p, what.size(), with);
}

struct Balance {
    int rows = 0;
    double worst = 0.0;    // largest |balance error| (%) of the cumulated rows
    double degraded = 0.0; // cumulated degraded mass of the last row
};

// The cumulated rows of the overall balance: step, name, input, output, degraded,
// total, error (%).
Balance read_balance(const std::string& name) {
    std::istringstream in(TempDir::read(name));
    std::string line;
    Balance b;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        int step = 0;
        std::string comp;
        double v[5];
        if (!(row >> step >> comp >> v[0] >> v[1] >> v[2] >> v[3] >> v[4])) continue;
        ++b.rows;
        b.worst = std::max(b.worst, std::abs(v[4]));
        b.degraded = v[2];
    }
    return b;
}

int run_exe() {
    const std::string cmd = std::string("\"") + TORVA_EXE + "\" < /dev/null > console.txt 2>&1";
    return std::system(cmd.c_str());
}

// Reference: conservation.  Every cumulated row of grain.01.ba1 has a balance error
// below 1e-8 % (1e-10 relative), over all 144 steps.
TEST(GrainExample, MassBalanceClosesOverTheRun) {
    for (const bool loaded : {false, true}) {
        TempDir dir;
        copy_example();
        if (loaded) {
            std::string inp = TempDir::read("torva.inp");
            replace(inp, "No __INITIAL_CONCENTRATIONS: the column starts clean.",
                    "__INITIAL_CONCENTRATIONS\n__CONTAMINANTS\n__MASS_PER_MASS_SOIL\n0  1.0e-5       kg/kg");
            replace(inp, "0  0  0.0  1.0  0.0     no degradation", "0  1  7200.0  1.0  0.0     first order, 2 h");
            TempDir::write("torva.inp", inp);
        }
        ASSERT_EQ(run_exe(), 0) << TempDir::read("console.txt");
        const Balance b = read_balance("grain.01.ba1");
        EXPECT_EQ(b.rows, 144) << loaded;
        EXPECT_LT(b.worst, 1e-8) << loaded;
        if (loaded) {
            EXPECT_GT(b.degraded, 0.0);
        }
        EXPECT_EQ(TempDir::read("console.txt").find("ZANTO"), std::string::npos) << loaded;
    }
}

// Every value of both breakthrough curves of the example as given stays at or below
// its inflow of 2e-2 kg/m3: the water meets only grains, which give back no more than
// they took (the highest values are 0.0199999958 at 0.05 m and 0.0199548 at the
// outlet; a rise that lifted a cell's partitions above its largest height put 0.0201173
// at 0.05 m).
TEST(GrainExample, NoValueAboveTheInflow) {
    TempDir dir;
    copy_example();
    ASSERT_EQ(run_exe(), 0) << TempDir::read("console.txt");
    for (const char* name : {"grain.01.btc.asc", "grain.00.btc.asc"}) {
        std::istringstream in(TempDir::read(name));
        int rows = 0;
        double top = 0.0;
        for (std::string line; std::getline(in, line);) {
            std::istringstream row(line);
            double t = 0.0, c = 0.0;
            if (!(row >> t >> c)) continue;
            ++rows;
            top = std::max(top, c);
        }
        EXPECT_EQ(rows, 144) << name;
        EXPECT_GT(top, 0.0199) << name;
        EXPECT_LE(top, 2.0e-2) << name;
    }
}

}  // namespace
}  // namespace torva
