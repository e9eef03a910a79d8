// The analytic series (and the grain model) in the columns users build from the bundled
// examples: a loaded or sorbed-only start flushed by clean water or by SDS, grains
// without pores (the column example's quartz sand) or with them, micelles beside the
// grains.  The built program runs each in a copy of the example.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_edits.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/run_outputs.hpp"
#include "support/sound_run.hpp"
#include "support/scratch.hpp"

namespace torva {
namespace {

// The largest balance error a sound run may show, in %.
constexpr double k_balance = 1e-10;

using test_support::prepare;
using test_support::Replace;
using test_support::run_exe;
using test_support::TempDir;
using test_support::expect_sound_run;

// The grains' column (inside the grains) of component `code` in the ".ba2" file of the
// column example, from the initial values to the last step.
std::vector<double> grain_masses(const std::string& file, int code) {
    std::vector<double> out;
    std::istringstream in(TempDir::read(file));
    for (std::string line; std::getline(in, line);) {
        std::istringstream v(line);
        int c = 0;
        std::vector<double> x;
        if (!(v >> c) || c != code) continue;
        for (double d; v >> d;) x.push_back(d);
        if (x.size() == 7) out.push_back(x[5]);  // total, diss, sorb, mic, mono, diff, red
    }
    return out;
}

// The SDS catalogue of mode4, for the examples that have none.
std::string sds_catalogue() {
    return test_support::read_file(std::filesystem::path(TORVA_EXAMPLES) / "mode4" / "surfactants.cat");
}

const char* const kSeries = "1               diff_mode";
const char* const kNoDiffusion = "0               diff_mode: no intra-particle diffusion";

struct ColumnRow {
    double f_eq;
    const char* content;  // kg/kg; negative: sorbed-only start
    bool sds;             // SDS 10 kg/m3 flows in (above its cmc of 2.3 kg/m3)
    int diff_cal = 1;     // 1 the series, 2 the grain model
    bool mixed = false;   // half of the soil silty sand, with pores
};

std::string describe(const ColumnRow& r) {
    std::ostringstream s;
    s << "column, " << (r.diff_cal == 1 ? "series" : "grain model") << ", f_eq " << r.f_eq << ", content "
      << r.content << (r.sds ? ", SDS flush" : ", clean inflow") << (r.mixed ? ", quartz and silty sand" : "");
    return s.str();
}

// The column example (20 cells, 300 steps) varied by the row: a loaded column flushed.
void run_column(const ColumnRow& r) {
    TempDir dir;
    std::ostringstream feq, start;
    feq << "1  1  'naphthalene'\n\n__EQUILIBRIUM_FRACTIONS\n0  " << r.f_eq << (r.mixed ? "\n0  0.3" : "") << "\n";
    start << "__INITIAL_CONCENTRATIONS\n"
          << (r.sds ? "__SURFACTANTS\n__SOLUTE_CONCENTRATION\n0  0.0\n" : "") << "__CONTAMINANTS\n__MASS_PER_MASS_SOIL\n0  "
          << r.content;
    std::vector<Replace> edits = {
        {kNoDiffusion, kSeries},
        {"1               diff_cal", std::to_string(r.diff_cal) + "               diff_cal"},
        {"No __INITIAL_CONCENTRATIONS: the column starts clean.", start.str()},
        {"1   300 2.0e-2  kg/m3", "1   300 0.0  kg/m3"},
    };
    if (r.sds) {
        edits.push_back({"0               ns: no surfactant", "1               ns"});
        edits.push_back({"lithocomponents.cat     no surfactant catalogue without surfactants",
                         "lithocomponents.cat\nsurfactants.cat"});
        edits.push_back({"__CONTAMINANTS\n1  1  'naphthalene'", "__SURFACTANTS\n1  1  'SDS'\n\n__CONTAMINANTS\n1  1  'naphthalene'"});
        edits.push_back({"__INFLOW_CONCENTRATIONS\n__CONTAMINANTS\n",
                         "__INFLOW_CONCENTRATIONS\n__SURFACTANTS\n1\n1   300 10.0\n__CONTAMINANTS\n"});
        edits.push_back({"Linear sorption from the catalogues (iso_source 1): nothing to read here.",
                         "__SORPTION_ONTO_MONOMERELAYERS\n1  1  1\n0.05  0.0  0.0\n__SOLUTION_WITHIN_MICELLES\n1  1  1\n"
                         "80.0  0.0  0.0\n__MONOMERELAYER_FORMATION\n1  1  3\n1.0e-6  2.0e3  0.0"});
    }
    if (r.mixed) {
        edits.push_back({"1               nj: lithocomponents", "2               nj: lithocomponents"});
        edits.push_back({"__LITHOCOMPONENTS\n1  'quartz sand'", "__LITHOCOMPONENTS\n1  'quartz sand'\n2  'silty sand'"});
        edits.push_back({"0  1.0          f_grli of quartz sand in the class", "0  0.5\n0  0.5"});
    }
    edits.push_back({"1  1  'naphthalene'\n", feq.str()});
    prepare("column", edits);
    if (r.sds) TempDir::write("surfactants.cat", sds_catalogue());
    const std::set<std::string> inputs = test_support::files_here();
    const std::string what = describe(r);
    expect_sound_run(what, inputs, k_balance);
    if (r.mixed) return;
    // Reference for grains without pores: closed, their sites inside keep the content
    // they started with in every step (nothing diffuses into or out of them).
    const std::vector<double> grains = grain_masses("column.01.ba2", r.sds ? 2 : 1);
    ASSERT_EQ(grains.size(), 301u) << what;
    EXPECT_GT(grains.front(), 0.0) << what;
    for (double g : grains) ASSERT_EQ(g, grains.front()) << what;
}

// Reference of every row: the run's own start and inflow masses (balance), and closed
// grains keeping their start content.  On 1d91f28 every series row with a start content
// stopped in step 3 or 4 (" Relax change failed after 10 trials!"): the series with D = 0
// moved the grains by its truncation (6e-6 of every surface change), an uptake from
// water the flush had emptied.
// The sanitizer build runs the rows of f_eq 0.3 (the whole table takes a minute there).
TEST(SeriesStarts, ColumnOfGrainsWithoutPoresRunsWithClosedGrains) {
#ifdef TORVA_SANITIZE
    const std::vector<double> shares = {0.3};
#else
    const std::vector<double> shares = {0.0, 0.3, 0.5};
#endif
    for (double f_eq : shares)
        for (const char* content : {"1.0e-5", "-1.0e-5"})
            for (bool sds : {false, true}) run_column(ColumnRow{f_eq, content, sds});
    // The grain model treats grains without pores alike (it refused them before).
    run_column(ColumnRow{0.3, "1.0e-5", true, 2});
    // A soil of closed and porous grains, on both paths.
    run_column(ColumnRow{0.3, "1.0e-5", false, 1, true});
    run_column(ColumnRow{0.3, "1.0e-5", false, 2, true});
}

// mode3 (24 travel-time cells, first-order decay) with the series, every site inside the
// grains (f_eq 0) or nearly, a loaded column flushed by clean water or by SDS above
// the cmc.  On 1d91f28: the clean flush stopped in step 4 (" Relax change failed after
// 10 trials!": the next step's series, rebuilt from one jump per step, took up at once
// what the sub-steps had not, from a water the flush had emptied); the SDS flush made
// 1311 % (f_eq 0) and 2.4e7 % (f_eq 0.01, below the cmc) of the mass it started with: the
// grains' release into a cell clean outside them went whole into the water, the
// micelles' share on top.
TEST(SeriesStarts, TravelTimeColumnLoadedAndFlushed) {
    struct Row {
        const char* f_eq;
        const char* sds;  // kg/m3 flowing in, "" none
    };
#ifdef TORVA_SANITIZE
    const std::vector<Row> rows = {Row{"0.0", "10.0"}, Row{"0.01", "1.0"}};  // half a minute each there
#else
    const std::vector<Row> rows = {Row{"0.0", ""}, Row{"0.0", "10.0"}, Row{"0.01", "1.0"}, Row{"0.01", "10.0"}};
#endif
    for (const Row& r : rows) {
        TempDir dir;
        const bool sds = r.sds[0] != '\0';
        std::vector<Replace> edits = {
            {"0               diff_mode\n", "1               diff_mode\n"},
            {"1  1  'naphthalene'\n", std::string("1  1  'naphthalene'\n\n__EQUILIBRIUM_FRACTIONS\n0  ") + r.f_eq + "\n"},
            {"0               constant inflow\n2.0e-2", "0               constant inflow\n0.0"},
            {"__INFLOW_CONCENTRATIONS\n",
             std::string("__INITIAL_CONCENTRATIONS\n") + (sds ? "__SURFACTANTS\n__SOLUTE_CONCENTRATION\n0  0.0\n" : "") +
                 "__CONTAMINANTS\n__MASS_PER_MASS_SOIL\n0  1.0e-5\n\n__INFLOW_CONCENTRATIONS\n"},
        };
        if (sds) {
            edits.push_back({"0               ns\n", "1               ns\n"});
            edits.push_back({"contaminants.cat\nlithocomponents.cat\n", "contaminants.cat\nlithocomponents.cat\nsurfactants.cat\n"});
            edits.push_back({"__CONTAMINANTS\n1  1  'naphthalene'", "__SURFACTANTS\n1  1  'SDS'\n\n__CONTAMINANTS\n1  1  'naphthalene'"});
            edits.push_back({"__INFLOW_CONCENTRATIONS\n__CONTAMINANTS\n",
                             std::string("__INFLOW_CONCENTRATIONS\n__SURFACTANTS\n0\n") + r.sds + "\n__CONTAMINANTS\n"});
            edits.push_back({"__ISOTHERM_DEFINITIONS",
                             "__ISOTHERM_DEFINITIONS\n__SORPTION_ONTO_MONOMERELAYERS\n1  1  1\n0.05  0.0  0.0\n"
                             "__SOLUTION_WITHIN_MICELLES\n1  1  1\n80.0  0.0  0.0\n__MONOMERELAYER_FORMATION\n1  1  3\n"
                             "1.0e-6  2.0e3  0.0"});
        }
        prepare("mode3", edits);
        if (sds) TempDir::write("surfactants.cat", sds_catalogue());
        expect_sound_run(std::string("mode3, series, f_eq ") + r.f_eq + ", SDS [" + r.sds + "]",
                         test_support::files_here(), k_balance);
    }
}

// mode4 (SDS flushing two loaded contaminants, micelles) with the series.  On 1d91f28:
// f_eq 0 stopped in step 1 (" ... is far too large": a release into the water the
// micelles had all but emptied counted 2964 sub-steps) and f_eq 0.1 made 6.9 % of
// naphthalene's mass in step 9 before that stop.
// The sanitizer build runs the row of f_eq 0.1 (a minute there).
TEST(SeriesStarts, MicellesBesideTheSeries) {
#ifdef TORVA_SANITIZE
    const std::vector<const char*> shares = {"0.1"};
#else
    const std::vector<const char*> shares = {"0.0", "0.1"};
#endif
    for (const char* f_eq : shares) {
        TempDir dir;
        prepare("mode4", {{"0               diff_mode: no diffusion into the grains", "1               diff_mode"},
                          {"0  0.2          silty sand", std::string("0  ") + f_eq + "          silty sand"}});
        expect_sound_run(std::string("mode4, series, f_eq ") + f_eq, test_support::files_here(), k_balance);
    }
}

}  // namespace
}  // namespace torva
