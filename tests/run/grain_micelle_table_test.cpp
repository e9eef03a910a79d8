// The grain path beside surfactant, micelles and degradation, as users combine them
// from the bundled examples: mode4 (SDS flushing two sorbed contaminants, a surfactant
// front through the column) with the grain model or without grains, and the grain
// example on the analytic series.  The built program runs each in a copy of the
// example.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/program.hpp"
#include "support/example_edits.hpp"
#include "support/run_outputs.hpp"
#include "support/scratch.hpp"

namespace torva {
namespace {

namespace fs = std::filesystem;
using test_support::run_exe;
using test_support::TempDir;

using test_support::prepare;
using test_support::Replace;

// The largest balance error (in %) of the cumulated lines of every ".ba1" file; `lines`
// counts them, `least` is their smallest mass (input, output, degraded, held: none may
// be below 0).  No floor on the missing mass: the runs' masses are 1e-6 kg and more.
double worst_balance(int& lines, double& least) {
    double worst = 0.0;
    lines = 0;
    least = 0.0;
    test_support::for_each_balance_row([&](const std::string&, const std::string&, const std::vector<double>& v) {
        ++lines;
        if (!(std::fabs(v.back()) <= worst)) worst = std::isnan(v.back()) ? INFINITY : std::fabs(v.back());
        for (std::size_t i = 0; i + 1 < v.size(); ++i) least = std::fmin(least, v[i]);
    });
    return worst;
}

double worst_balance(int& lines) {
    double least = 0.0;
    return worst_balance(lines, least);
}

// One combination.  grain: -1 no grain diffusion, else the equilibrium share of the
// grain model; sds: factor on mode4's SDS inflow series (0 none; 0.4 stays below the
// cmc of 2.3 kg/m3; 1 reaches 5 kg/m3, micelles through most of the column); law: the
// degradation record of both contaminants ("" none); micelles: the partition of both
// contaminants into the micelles.
struct Row {
    double grain;
    double sds;
    std::string law;
    std::string micelles;
    std::string xacc = "1.0e-13";
};

const char* const kNoLaw = "0  0  0.0  1.0  0.0\n0  0  0.0  1.0  0.0";
const char* const kLinear = "1  1  1\n80.0  0.0  0.0\n1  2  1\n900.0  0.0  0.0";
const char* const kFreundlich = "1  1  2\n80.0  0.8  0.0\n1  2  2\n900.0  0.8  0.0";
const char* const kProportional = "1  1  6\n20.0  0.0  0.0\n1  2  6\n200.0  0.0  0.0";

std::string law(const char* half_life, const char* order) {
    const std::string one = std::string("0  1  ") + half_life + "  " + order + "  0.001";
    return one + "\n" + one;
}

std::string describe(const Row& r) {
    std::ostringstream s;
    s << "grain " << r.grain << ", SDS x" << r.sds << ", law [" << (r.law.empty() ? "none" : r.law)
      << "], micelles [" << r.micelles << "], xacc " << r.xacc;
    return s.str();
}

// mode4 varied by the row; a normal end, only numbers in its files, every cumulated
// balance within 1e-10 %.
void run_mode4(const Row& r) {
    TempDir dir;
    std::vector<Replace> edits = {
        {"1.0e-8          xacc", r.xacc + "          xacc"},
        {"__SOLUTION_WITHIN_MICELLES\n" + std::string(kLinear), "__SOLUTION_WITHIN_MICELLES\n" + r.micelles},
    };
    if (!r.law.empty()) edits.push_back({kNoLaw, r.law});
    if (r.grain >= 0.0) {
        std::ostringstream share;
        share << "0  " << r.grain << "          silty sand";
        edits.push_back({"0               diff_mode: no diffusion into the grains\n1               diff_cal",
                         "2               diff_mode\n2               diff_cal"});
        edits.push_back({"0  0.2          silty sand", share.str()});
    }
    prepare("mode4", edits);
    // The SDS inflow series scaled by the row's factor.
    std::istringstream in(TempDir::read("surfactant_inflow.dat"));
    std::ostringstream out;
    out << std::setprecision(6);
    for (std::string line; std::getline(in, line);) {
        std::istringstream v(line);
        double t = 0.0, c = 0.0;
        if (v >> t >> c)
            out << t << "  " << c * r.sds << "\n";
        else
            out << line << "\n";
    }
    TempDir::write("surfactant_inflow.dat", out.str());
    const std::set<std::string> inputs = test_support::files_here();
    std::string console;
    const std::string what = describe(r);
    EXPECT_EQ(run_exe(console), 0) << what << "\n" << console;
    EXPECT_FALSE(TempDir::exists("err.msg")) << what;
    EXPECT_EQ(test_support::nonfinite_value(inputs), "") << what;
    int lines = 0;
    double least = 0.0;
    EXPECT_LT(worst_balance(lines, least), 1e-10) << what;
    EXPECT_GT(lines, 0) << what;
    EXPECT_GE(least, 0.0) << what;
}

// Reference: in + start = out + degraded + held in the column, to 1e-10 % (the ".ba1"
// balances), with no NaN or Inf written and a normal end.  The root accuracy is 1e-13,
// but for one row at the example's 1e-8, where the grains' start content was booked
// only to it (2.9e-7 %).  Second-order decay in the grain model lost 3.5e-7 % below the
// cmc and 9.4e-7 % above it.  mode4 with the grain model and its micelles made
// 7.65 % of its contaminants (the cells a surfactant front parts), 0.3 % to 30 % in the
// other rows with micelles; the rows without SDS, below its cmc or without grains held.
// A decay far slower than the run (half-life 1e12 s) made mass in the grain model's
// water (1e41 %, Infinity in the outlet's step file).  Second-order decay beside the
// micelles without grains stopped in step 24 ("Relax change failed"): each relaxed
// correction degraded its sub-step again from a water the micelles refilled.
// The sanitizer build runs the rows marked light: each run there takes a minute.
TEST(GrainMicelleTable, Mode4CombinationsKeepTheirMass) {
    struct Case {
        Row row;
        bool light;
    };
    const Case cases[] = {
        {{-1.0, 1.0, "", kLinear}, false},
        {{-1.0, 1.0, law("43200.0", "1.0"), kLinear}, false},
        {{-1.0, 1.0, law("43200.0", "2.0"), kLinear}, true},
        {{0.3, 0.0, "", kLinear}, false},
        {{0.3, 0.4, "", kLinear}, false},
        {{0.3, 1.0, "", kLinear}, true},
        {{0.3, 1.0, "", kFreundlich}, false},
        {{0.3, 1.0, "", kProportional}, false},
        {{0.0, 1.0, law("43200.0", "1.0"), kLinear}, false},
        {{0.9, 1.0, law("43200.0", "1.0"), kFreundlich}, false},
        {{0.3, 1.0, law("43200.0", "1.0"), kProportional}, true},
        {{0.3, 1.0, law("43200.0", "0.0"), kLinear}, false},
        {{0.3, 1.0, law("43200.0", "0.5"), kLinear}, false},
        {{0.3, 1.0, law("1.0e12", "1.0"), kLinear}, false},
        {{0.3, 0.4, law("43200.0", "2.0"), kLinear}, false},
        {{0.3, 1.0, law("43200.0", "2.0"), kLinear}, false},
        {{0.3, 1.0, "", kLinear, "1.0e-8"}, false},
        // Decay within a fraction of an inner step beside the micelles, at the example's
        // share 0.2: the grains took more from the water in a step than its dissolved
        // share held, the decay ran on that share below 0 and made mass (degraded -2e-6 kg
        // in step 2 and -3.5e97 kg at the end at a half-life of 1e-3 s, Infinity in the
        // files; -3.4e8 kg at 1e-2 s; orders 0, 0.5 and 2 and the mixed law alike), and
        // the degraded mass, a difference of coefficients k dt times the water's content,
        // lost 1e-9 to 4e-7 % of the balance.
        {{0.2, 1.0, law("1.0e-3", "1.0"), kLinear}, true},
        {{0.2, 1.0, law("1.0e-2", "1.0"), kLinear}, false},
        {{0.2, 1.0, law("1.0e-3", "2.0"), kLinear}, false},
        {{0.2, 1.0, law("1.0e-3", "0.0"), kLinear}, false},
        {{0.2, 1.0, law("1.0e-3", "0.5"), kLinear}, false},
        {{0.2, 1.0, "0  2  1.0e-3  1.0  0.01\n0  2  1.0e-3  1.0  0.01", kLinear}, false},
    };
    for (const Case& c : cases) {
#ifdef TORVA_SANITIZE
        if (!c.light) continue;
#endif
        run_mode4(c.row);
    }
}

// An example on the analytic series, edited; a normal end, only numbers in its files,
// every cumulated balance within 1e-10 %.
void run_series(const char* example, const std::vector<Replace>& edits, const std::string& what) {
    TempDir dir;
    prepare(example, edits);
    const std::set<std::string> inputs = test_support::files_here();
    std::string console;
    EXPECT_EQ(run_exe(console), 0) << what << "\n" << console;
    EXPECT_EQ(test_support::nonfinite_value(inputs), "") << what;
    int lines = 0;
    EXPECT_LT(worst_balance(lines), 1e-10) << what;
    EXPECT_GT(lines, 0) << what;
}

// The grain example (two grain classes, a 12-hour pulse) on the analytic series with
// linear sorption (diff_mode 1), without degradation and under orders 1, 0 and 0.5, at
// the example's own root accuracy; and the column example on silty sand with half its
// sites in the grains (f_eq 0.5) under zero- and half-order decay.  Reference: in +
// start = out + degraded + held, to 1e-10 % (the ".ba1" balances).  The grain example
// ended at 1.9e-6 % without decay: a pass below `eps_nochange` kept the grains' uptake
// without taking it from the water.  At orders 0 and 0.5 both stopped ("Relax change
// failed", the grain example after step 2 to 30, the column after step 51): each relaxed
// correction degraded its sub-step again, and a law that runs the water dry within a
// sub-step changes it by all it holds, which no correction brings within `allowed`.
// The sanitizer build runs the grain example without decay and the column's rows.
TEST(GrainMicelleTable, SeriesRowsKeepTheirMass) {
    const Replace series_mode{"2               diff_mode: sorption inside the grains by the isotherms below",
                              "1               diff_mode"};
    const Replace series_cal{"2               diff_cal: numerical grain model", "1               diff_cal"};
    for (const char* record : {"", "0  1  43200.0  1.0  0.001", "0  1  43200.0  0.0  0.02", "0  1  43200.0  0.5  0.02"}) {
#ifdef TORVA_SANITIZE
        if (*record != '\0') continue;  // half a minute each there; the column's rows degrade
#endif
        std::vector<Replace> edits = {series_mode, series_cal};
        if (*record != '\0') edits.push_back({"0  0  0.0  1.0  0.0     no degradation", record});
        run_series("grain", edits, std::string("grain example, law [") + record + "]");
    }
    for (const char* record : {"0  1  27489.0  0.0  0.02", "0  1  27489.0  0.5  0.02"}) {
        const std::vector<Replace> edits = {
            {"1  'quartz sand'", "2  'silty sand'"},
            {"0               diff_mode: no intra-particle diffusion", "1               diff_mode"},
            {"1  1  'naphthalene'\n", "1  1  'naphthalene'\n\n__EQUILIBRIUM_FRACTIONS\n0  0.5\n"},
            {"0  0  0.0  1.0  0.0     no degradation", record}};
        run_series("column", edits, std::string("column on silty sand, law [") + record + "]");
    }
}

// mode5 (four layers, SDS above its cmc flowing into a loaded column) with the grain
// model at an equilibrium share of 0.3, Langmuir sorption, the contaminant bound in the
// micelles in proportion to them, and zero-order decay (reference concentration 0.02
// kg/m3) of half-lives 1 s and 1e-3 s.  Reference: in + start = out + degraded + held,
// to 1e-10 % (the ".ba1" balances).  Both lost mass (4e-10 % and 3.6e-7 %): the
// degraded mass was the difference of two coefficients each k dt times the water's
// content, and a zero-order rate per unit of concentration grows as the water empties.
TEST(GrainMicelleTable, Mode5ZeroOrderDecayBesideProportionalMicelles) {
    for (const char* half_life : {"1.0", "1.0e-3"}) {
#ifdef TORVA_SANITIZE
        if (std::string(half_life) != "1.0") continue;  // a minute each there
#endif
        const std::vector<Replace> edits = {
            {"__CALCULATION_DATA\n0\n1\n1               iso_source: linear sorption from the catalogue",
             "__CALCULATION_DATA\n2\n2\n2"},
            {"1  2  'phenanthrene'\n", "1  2  'phenanthrene'\n__EQUILIBRIUM_FRACTIONS\n0  0.3\n"},
            {"__BIO_REDUCTION\n0  0  0.0  1.0  0.0", std::string("__BIO_REDUCTION\n0  1  ") + half_life + "  0.0  0.02"},
            {"__ISOTHERM_DEFINITIONS\n", "__ISOTHERM_DEFINITIONS\n__SORPTION_ONTO_MINERALSURFACES\n1  1  3\n50.0  2.0e-4  0.0\n"},
            {"__SOLUTION_WITHIN_MICELLES\n1  1  1\n900.0  0.0  0.0", "__SOLUTION_WITHIN_MICELLES\n1  1  6\n200.0  0.0  0.0"},
        };
        run_series("mode5", edits, std::string("mode5, zero order, half-life ") + half_life);
    }
}

}  // namespace
}  // namespace torva
