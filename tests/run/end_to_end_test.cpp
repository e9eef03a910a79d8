// Whole runs of the built program on small columns, one per simulation mode, compared
// with stored result, balance, breakthrough, step and profile files; the chain of three
// layers; and broken inputs that fail in the preparation of a layer.
//
// The stored files under tests/data/endtoend/<case>/expected were written once by the
// program and checked by hand before they were stored.  Every case has a flow area of
// 1 m2, a flow rate of 1.0e-5 m3/s and a porosity of 0.35 (pore velocity 2.857e-5 m/s,
// 3500 s per 0.1 m cell) and, where it sorbs, Kd = 2.0319e-4 m3/kg with a bulk density
// of 1722.5 kg/m3, so R = 1 + 1722.5 Kd / 0.35 = 2:
// - mode0: a pulse of 1 kg/m3 over steps 1-2 (1000 s) through 0.4 m: the outlet takes
//   0.01 kg in steps 15 and 16 (L/v = 14000 s), nothing before or after; no profile
//   or breakthrough rows in mode 0.
// - mode1: a step of 1 kg/m3 through 0.4 m with R = 2: the outlet is 0 up to 27000 s,
//   1/3 at 28500 s (the front arrives at R L/v = 28000 s) and 1 after; the curve at
//   0.2 m interpolates the cells around it and rises linearly from 7000 s to 21000 s;
//   the profile at 21000 s is full (0.35 dissolved and 0.35 sorbed per bulk volume) up
//   to 0.3 m = v t / R and empty beyond; at the end 0.375 kg came in, 0.28 kg (a full
//   column) are in it and 0.095 kg left.
// - mode2: 1.0e-5 kg/kg sorbed start in three standing cells: total 0.010335 kg (the
//   dissolved part equals the sorbed one at R = 2); first-order degradation of the
//   dissolved part with a half-life of 7200 s over steps of 3000 s removes per step
//   between the share of one degradation without re-equilibration (12.5 %) and the
//   continuous limit 1 - 2^(-3000/(2*7200)) (13.5 %): 13.1 %; the balance closes.
// - mode3 (CSV output): four travel-time cells of 1000 s with an external density of
//   2.5e-4 1/s in each: the outlet rises by 0.0625 every 500 s step (each cell fills
//   in 2000 s) and is 1 from 8000 s on; column 0.08 kg, outflow 0.02 kg at the end.
// - mode4 (Tecplot output): six cells of 1000 s and a log-normal density (mean
//   3000 s): the outlet rises smoothly towards 1 and the balance closes.
// The three output forms write the same numbers (checked against ASCII runs).
// - mode5: three layers of 0.2, 0.3 and 0.4 m with 4, 6 and 8 travel-time cells and
//   analytic densities, a pulse of 4 steps; in a longer run the outlet of layer 1
//   passes 0.0399 kg, the input 0.04 kg times the density's area 0.9974.
// All balance errors are round-off (below 1e-12 %).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/compare_files.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/run_outputs.hpp"
#include "support/scratch.hpp"

namespace torva {
namespace {

namespace fs = std::filesystem;
using test_support::run_exe;
using test_support::TempDir;

const fs::path cases_dir = fs::path(TORVA_TEST_DATA) / "endtoend";

void copy_inputs(const fs::path& from) { test_support::copy_run_inputs(from); }

std::vector<std::string> written_files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("."))
        if (e.path().filename().string().starts_with("case.") && e.path().extension() != ".out")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(EndToEnd, EveryModeWritesTheStoredFiles) {
    for (const char* name : {"mode0", "mode1", "mode2", "mode3", "mode4", "mode5"}) {
        TempDir dir;
        copy_inputs(cases_dir / name);
        std::string console;
        ASSERT_EQ(run_exe(console), 0) << name << console;
        std::vector<std::string> expected;
        for (const auto& e : fs::directory_iterator(cases_dir / name / "expected"))
            expected.push_back(e.path().filename().string());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written_files(), expected) << name;
        for (const std::string& f : expected) {
            const std::string want = TempDir::read((cases_dir / name / "expected" / f).string());
            // The CSV headers carry the date and time of the run.
            EXPECT_EQ(test_support::compare_texts(want, TempDir::read(f), {1.0e-6, 1.0e-10}, {" Datum:"}), "")
                << name << "/" << f;
        }
    }
}

// Every example closes its mass balances: the balance error (the last value of every
// cumulated line of the overall balance files) stays at round-off, below 1e-9 %, in
// every row; no share of a component that has only begun to arrive goes missing.  The
// mode-4 example flushes phenanthrene with a surfactant whose sorption is a Langmuir
// isotherm; the front squeezed the partitions arriving from the mobile zone behind it
// into slivers a few units of the last place of their positions wide, and widths taken
// from the positions lost up to 12.7 % of the phenanthrene.
TEST(EndToEnd, EveryExampleClosesItsBalances) {
    for (const char* folder : {"mode0", "column", "mode2", "mode3", "mode4", "mode5", "grain", "pulse"}) {
        TempDir dir;
        copy_inputs(fs::path(TORVA_EXAMPLES) / folder);
        std::string console;
        ASSERT_EQ(run_exe(console), 0) << folder;
        int files = 0, lines = 0;
        for (const std::string& f : test_support::files_here()) files += fs::path(f).extension() == ".ba1" ? 1 : 0;
        for (const std::string& fault : test_support::balance_faults(1.0e-9, lines)) ADD_FAILURE() << folder << " " << fault;
        EXPECT_GT(files, 0) << folder;
        EXPECT_GT(lines, 0) << folder;
    }
}

// The mode-4 example flushes naphthalene and phenanthrene, both bound to SDS micelles
// and admicelles at full strength, with an SDS front.  Its outlet mixes the travel-time
// cells' outflows, and over the window where the front arrives (43,200 to 82,080 s) the
// SDS outlet rises without a dip (2.7e-5 to 0.34): the contaminants that it carries
// cannot jump in one step and fall back in the next.  When the front cell's mean
// surfactant (admicelles without micelles) held them, each passage of the front through
// a cell released them in a step or two at 20 to 37 times their neighbours (7.5e-3
// between 4.1e-4 and 4.0e-4 at 73,440 s).  No value here is more than 1.2 times both of
// its neighbours (now at most 1.01 times: the outlets rise as a staircase).
TEST(EndToEnd, SurfactantFrontFlushesTheContaminantsWithoutSpikes) {
    TempDir dir;
    copy_inputs(fs::path(TORVA_EXAMPLES) / "mode4");
    std::string console;
    ASSERT_EQ(run_exe(console), 0) << console;
    std::istringstream in(TempDir::read("lognormal.00.btc.sdo"));
    std::vector<std::vector<double>> rows;  // time, naphthalene, phenanthrene, SDS
    for (double t, a, b, c; in >> t >> a >> b >> c;) rows.push_back({t, a, b, c});
    ASSERT_EQ(rows.size(), 60u);
    for (std::size_t k = 1; k + 1 < rows.size(); ++k) {
        if (rows[k][0] < 43200.0 || rows[k][0] > 82080.0) continue;
        if (rows[k + 1][0] <= 82080.0) {
            EXPECT_GT(rows[k + 1][3], rows[k][3]) << "SDS at " << rows[k + 1][0];
        }
        for (int c : {1, 2})
            EXPECT_LE(rows[k][c], 1.2 * std::max(rows[k - 1][c], rows[k + 1][c]))
                << "contaminant " << c << " at " << rows[k][0];
    }
}

// The examples are run in place (their READMEs say so), and a failed run leaves
// "err.msg" there too; the tests that take an example folder as their input set must
// still get its inputs alone, whatever else a user keeps there (the console output saved
// as console.txt, notes).  A copy of the mode-3 folder (a further input file among its
// inputs) with two such files is run once normally and once with a missing catalogue;
// copying it then gives exactly the files it had before, the user's files unchanged.
TEST(EndToEnd, ExampleFolderRunInPlaceStillGivesItsInputs) {
    TempDir dir;
    fs::create_directory("example");
    fs::create_directory("copy");
    fs::current_path("example");
    copy_inputs(fs::path(TORVA_EXAMPLES) / "mode3");
    TempDir::write("console.txt", "saved by the user\n");
    TempDir::write("status.txt", "7\n");
    const std::set<std::string> inputs = test_support::files_here();
    ASSERT_TRUE(inputs.contains("pdf_input.txt"));
    std::string console;
    ASSERT_EQ(run_exe(console), 0) << console;
    fs::rename("contaminants.cat", "hidden.cat");
    EXPECT_EQ(run_exe(console), 1) << console;
    fs::rename("hidden.cat", "contaminants.cat");
    ASSERT_TRUE(TempDir::exists("err.msg"));
    ASSERT_TRUE(TempDir::exists("traveltime.01.ba1"));
    fs::current_path("../copy");
    copy_inputs("../example");
    EXPECT_EQ(test_support::files_here(), inputs);
    EXPECT_EQ(TempDir::read("console.txt"), "saved by the user\n");
    EXPECT_EQ(TempDir::read("status.txt"), "7\n");
}

// No example writes a value that does not fit its field or is not a finite number: no
// run of asterisks, no NaN and no Inf(inity) in any file it writes nor on the console
// (the mode-3 notice's single asterisks are text).
TEST(EndToEnd, NoExampleWritesAsterisksNaNOrInf) {
    const std::regex bad(R"(\*\*|\b(nan|inf|infinity)\b)", std::regex::icase);
    for (const char* folder : {"mode0", "column", "mode2", "mode3", "mode4", "mode5", "grain", "pulse"}) {
        TempDir dir;
        copy_inputs(fs::path(TORVA_EXAMPLES) / folder);
        std::vector<fs::path> inputs;
        for (const auto& e : fs::directory_iterator(".")) inputs.push_back(e.path().filename());
        std::string console;
        ASSERT_EQ(run_exe(console), 0) << folder << console;
        std::vector<std::pair<std::string, std::string>> outputs{{"console", console}};
        for (const auto& e : fs::directory_iterator(".")) {
            const fs::path name = e.path().filename();
            if (std::find(inputs.begin(), inputs.end(), name) == inputs.end())
                outputs.emplace_back(name.string(), TempDir::read(name.string()));
        }
        EXPECT_GT(outputs.size(), 3u) << folder;
        for (const auto& [name, text] : outputs) {
            std::istringstream in(text);
            int no = 0;
            for (std::string line; std::getline(in, line);) {
                ++no;
                EXPECT_FALSE(std::regex_search(line, bad)) << folder << "/" << name << " line " << no << ": " << line;
            }
        }
    }
}

// A step of a linearly sorbing contaminant into a clean column (examples/column): the
// outlet is exactly 0 until the front arrives, at R L / v = 90,620 s by hand (see the
// example's README), in step 152 (90,600 to 91,200 s).  Round-off of the reaction in
// the cell of the front must not run ahead of it.
TEST(EndToEnd, LinearStepReachesTheOutletOnlyWithItsFront) {
    TempDir dir;
    copy_inputs(fs::path(TORVA_EXAMPLES) / "column");
    std::string console;
    ASSERT_EQ(run_exe(console), 0) << console;
    std::istringstream btc(TempDir::read("column.00.btc.asc"));
    std::string line;
    for (int k = 0; k < 4; ++k) std::getline(btc, line);
    int rows = 0;
    for (double t = 0.0, c = 0.0; btc >> t >> c; ++rows) {
        if (t <= 90600.0) {
            EXPECT_EQ(c, 0.0) << "t = " << t;
        } else {
            EXPECT_GT(c, 0.019) << "t = " << t;
        }
    }
    EXPECT_EQ(rows, 300);
}

// The comparer itself: numbers within the tolerance, texts and layout exactly.
TEST(EndToEnd, ComparerTellsNumbersFromTexts) {
    using test_support::compare_texts;
    EXPECT_EQ(compare_texts(" 0.1000000000E+01 abc\n", " 0.1000000001E+01 abc\n"), "");
    EXPECT_NE(compare_texts(" 0.100000E+01 abc\n", " 0.100100E+01 abc\n"), "");
    EXPECT_NE(compare_texts(" 0.100000E+01 abc\n", " 0.100000E+01 abd\n"), "");
    EXPECT_NE(compare_texts(" 0.1 0.2\n", " 0.1  0.2\n"), "");          // a column moved
    EXPECT_EQ(compare_texts("  0.0E+00\n", " -0.1E-13\n", {1e-6, 1e-10}), "");  // a sign takes a blank
    EXPECT_NE(compare_texts(" 0.1;0.2\n", " 0.1,0.2\n"), "");           // another separator
    EXPECT_NE(compare_texts(" 1\n 2\n", " 1\n"), "");                   // a line missing
    EXPECT_NE(compare_texts(" ******\n", " 0.1E+01\n"), "");            // asterisks are no number
    EXPECT_EQ(compare_texts(" 0.0E+00\n", " 0.5E-13\n", {1e-6, 1e-10}), "");  // round-off around zero
    EXPECT_NE(compare_texts(" 0.1E+01\n", "  0.1E+01\n"), "");             // a number moved
}

// The chain of three layers: the driver runs each with its own count of travel-time
// cells (4, 6, 8 in the result files' dimension records), and the inflow of layer n+1
// in each step is the outlet concentration of layer n times Q and the step length.
TEST(EndToEnd, ThreeLayersPassTheirOutflowOn) {
    TempDir dir;
    copy_inputs(cases_dir / "mode5");
    std::string console;
    ASSERT_EQ(run_exe(console), 0) << console;
    auto numbers = [](const std::string& text) {
        std::vector<double> v;
        std::istringstream in(text);
        for (double x; in >> x;) v.push_back(x);
        return v;
    };
    auto section = [](const std::string& text, const std::string& from, const std::string& to) {
        const std::size_t b = text.find(from), e = text.find(to, b);
        return b == std::string::npos || e == std::string::npos ? std::string() : text.substr(b + from.size(), e - b - from.size());
    };
    // "case.0n" and the extension, appended piece by piece (GCC 12 at -O3 misreads a
    // literal + std::string as an overlapping copy).
    auto layer_file = [](int layer, const char* ext) {
        return std::string("case.0").append(std::to_string(layer)).append(ext);
    };
    const int cells[] = {4, 6, 8};
    for (int layer = 1; layer <= 3; ++layer) {
        const std::string dat = TempDir::read(layer_file(layer, ".dat"));
        const std::vector<double> dims = numbers(section(dat, "__DIMENSION_DATA\n", "__NAMES"));
        ASSERT_EQ(dims.size(), 6u) << layer;
        EXPECT_EQ(dims[4], cells[layer - 1]) << layer;
        if (layer == 1) continue;
        const std::vector<double> inflow = numbers(section(dat, "__CONTAMINANT[1]\n", "__COLUMN_DATA"));
        // The outlet curve of the layer before: four header lines, then time and value.
        std::istringstream btc(TempDir::read(layer_file(layer - 1, ".btc.asc")));
        std::string line;
        for (int k = 0; k < 4; ++k) std::getline(btc, line);
        std::vector<double> outlet;
        for (double t, c; btc >> t >> c;) outlet.push_back(c);
        ASSERT_EQ(inflow.size(), 24u) << layer;
        ASSERT_EQ(outlet.size(), 24u) << layer;
        // Both written in single precision: 1e-6 relative.
        for (std::size_t it = 0; it < 24; ++it)
            EXPECT_NEAR(inflow[it], outlet[it] * 1.0e-5 * 1000.0, 1.0e-6 * inflow[it] + 1e-15) << layer << " step " << it + 1;
    }
}

// Broken inputs that pass both input passes and fail in the preparation of the first
// layer: the cause's block, the layer-error block, the premature end, "err.msg" and
// status 1.  The layered densities are made before the layer loop, so their failure
// ends the run with the premature end but without the layer-error block: no layer
// has started.
TEST(EndToEnd, BrokenInputsEndTheLayerWithTheFailureBlocks) {
    struct Case {
        const char* name;
        const char* base;   // case folder whose input is edited
        const char* from;
        const char* to;
        const char* cause;  // a line of the cause's block, on the console or in the protocol
        bool in_layer;      // the failure comes while a layer runs
    };
    const Case cases[] = {
        {"time step longer than the smallest passage time (3500 s)", "mode1", "__TIME_DATA\n1\n1500.0",
         "__TIME_DATA\n1\n4000.0", "Zeitschrittweitenkontrolle (Routine TIMECHECK)", true},
        {"layered density whose area stays below the smallest accepted one", "mode5", "0.99            pdf_sum_min",
         "1.5             pdf_sum_min", " Analyt. calculation of pdf data", false},
        {"given heads in a travel-time column", "mode3", "__BOUNDARY_CONDITIONS\n2  0.0  0.0  1.0e-5",
         "__BOUNDARY_CONDITIONS\n1  1.0  0.0  0.0",
         " You set boundary condition case equal 1.", true},
        {"grain-class fractions that sum to 0.5", "mode1", "2.5e-4\n0  1.0\n", "2.5e-4\n0  0.5\n",
         " sum of mass fractions of grain size classes", true},
    };
    const std::string layer_error =
        "\n Programm TORVA:\n -> Fehler im Hauptprogramm (Routine MAIN) waehrend der Simulation von Schicht Nr.  1\n"
        " Das Programm stoppt jetzt.\n";
    const std::string premature = "\n TORVA: Vorzeitiges Programmende\n Bitte sehen Sie in der Datei *.out nach Fehlermeldungen.\n";
    for (const Case& c : cases) {
        TempDir dir;
        copy_inputs(cases_dir / c.base);
        const std::string input = test_support::with(TempDir::read("torva.inp"), c.from, c.to);
        ASSERT_FALSE(input.empty()) << c.name;
        TempDir::write("torva.inp", input);
        std::string console;
        EXPECT_EQ(run_exe(console), 1) << c.name << console;
        EXPECT_EQ(console.find(layer_error + premature) != std::string::npos, c.in_layer) << c.name << console;
        EXPECT_NE(console.find(premature), std::string::npos) << c.name << console;
        EXPECT_TRUE(console.ends_with("\n Alle Dateien geschlossen.\n")) << c.name << console;
        EXPECT_EQ(TempDir::read("err.msg"), "1\n") << c.name;
        const std::string protocol = TempDir::read("case.out");
        EXPECT_TRUE(console.find(c.cause) != std::string::npos || protocol.find(c.cause) != std::string::npos)
            << c.name << console;
    }
}

}  // namespace
}  // namespace torva
