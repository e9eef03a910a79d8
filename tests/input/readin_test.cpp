// Second input pass: every example read through to the closing line, the values the
// pass stores checked against the input files, the protocol of the pass byte for byte,
// the time and travel-time sections, and a table of refused inputs with the exact
// blocks on the console and in the protocol, after which the whole program ends with a
// failure status.
//
// Expected values are those written in the input files (tests/data/pass2, examples/),
// the catalogue default Kd = foc * 10^(lkoc - 3) worked out by hand, and the program's
// message lines; the record layouts are its format texts (e15.7, i2).
#include "input/readin.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "input/fileman.hpp"
#include "run/allocate.hpp"
#include "run/torva.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/scratch.hpp"

namespace torva {
namespace {

using test_support::pad;
using test_support::run_exe;
using test_support::TempDir;
using test_support::with;

// Result of one run of the passes. ierr starts at -1, so a run stopped by the first pass keeps -1
// and cannot be mistaken for readin's 0 (read through) or 1 (refused); console and protocol are
// filled only when readin was reached.
struct PassRun {
    int ierr = -1;
    std::string console;
    std::string protocol;
    RunSetup rs;
    RunState st;
};

// Each caller creates a TempDir first, so the folder's input files are copied into a fresh
// directory and the relative names used later (main.inp, torva.inp, err.msg) refer to that
// directory.
void copy_folder(const std::filesystem::path& from) { test_support::copy_run_inputs(from); }

// Returns the text of a file in tests/data/pass2; the tests edit that text with `with` before
// writing it as the main input.
std::string data_file(const std::string& name) {
    return TempDir::read(std::string(TORVA_TEST_DATA) + "/pass2/" + name);
}

// First pass, allocation and second pass on `main_name` in the working directory.
PassRun run_pass(const std::string& main_name, int lang = 1) {
    // The console is captured and the input stream is empty, so anything the passes read from the
    // console finds no data.
    std::ostringstream con;
    std::istringstream in;
    PassRun r;
    {
        // The Units object lives only in this block, so it is destroyed before the protocol file
        // is read back below.
        Units units(con, in);
        // Unit 11 carries the main input and must already exist (OpenMode::old); a failed open is
        // reported but the first pass still runs.
        EXPECT_TRUE(units.open(11, main_name, OpenMode::old));
        int ierr1 = -1;
        // The first pass fills the run setup, including the dimensions and the protocol's file
        // name; readin is reached only when it reports 0.
        fileman2(units, 11, lang, r.rs, ierr1);
        EXPECT_EQ(ierr1, 0) << con.str();
        // Leaving here keeps r.ierr at -1 with console and protocol empty, so every check on them
        // fails as well.
        if (ierr1 != 0) return r;
        // The component counts size the run arrays; readin then fills those arrays and sets
        // r.ierr.
        const Counts counts = component_counts(units, r.rs.dim);
        allocate_run_arrays(r.st, r.rs, counts);
        readin(units, r.rs, counts, r.st, lang, r.ierr);
    }
    r.console = con.str();
    std::string out = r.rs.fn.outnam;
    // outnam is padded with blanks; they are cut before it is used as a path, e.g. "run.out   "
    // becomes "run.out". If the name were all blanks, npos + 1 wraps to 0 and the name becomes
    // empty.
    out.erase(out.find_last_not_of(' ') + 1);
    r.protocol = TempDir::read(out);
    return r;
}

// The test data in the working directory, main input `input`.
PassRun run_input(const std::string& input, int lang = 1) {
    copy_folder(std::filesystem::path(TORVA_TEST_DATA) / "pass2");
    TempDir::write("main.inp", input);
    return run_pass("main.inp", lang);
}

// A blank followed by 60 dashes, the frame line the pass writes around its heading.
const std::string rule = " " + std::string(60, '-') + "\n";
// The heading block with which the pass opens its part of the protocol; tests search the protocol
// for it to find where the pass begins.
const std::string caption = "\n\n" + rule + " Reading Input File\n" + rule + "\n\n";
// The last line of a pass that read the input through; refused inputs must never produce it.
const std::string closing = "\n Input file was properly read.\n";

// The size check comes first, so compare is never called with a start beyond the string.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// All elements of an array in storage order.
template <class A>
std::vector<double> values(const A& a) {
    // Copies the array's storage into a vector so that EXPECT_EQ can compare it whole with an
    // expected vector and print both on failure.
    const auto f = a.flat();
    return {f.begin(), f.end()};
}

// ---- examples ----

// The console after the notice mode 3 shows first (the notice's own text is the
// program's; only its frame is checked): the notice must stand in mode 3 and only there.
std::string after_notice(const std::string& console, bool mode3) {
    // rfind with position 0 matches only at the very start, so the notice counts as shown only
    // when it opens the console.
    static const std::string head = "\n\n\n\n -------------------------------------------\n * Please note *";
    static const std::string tail = "\n -------------------------------------------\n\n\n";
    const bool shown = console.rfind(head, 0) == 0;
    // Whether the notice is there must match the mode: it is expected in mode 3 and nowhere else.
    EXPECT_EQ(shown, mode3) << console;
    if (!shown) return console;
    const std::size_t end = console.find(tail, head.size());
    // A notice without its closing frame yields a marker text that matches no expected console, so
    // the calling check fails and shows it; otherwise the text after the frame is returned.
    return end == std::string::npos ? "<notice without its closing line>" : console.substr(end + tail.size());
}

// Runs the passes in-process on an example's own main input, torva.inp.
PassRun run_example(const std::string& folder) {
    copy_folder(std::filesystem::path(TORVA_EXAMPLES) / folder);
    return run_pass("torva.inp");
}

TEST(ReadinExamples, EveryModeReadsThroughAndTheProgramEndsNormally) {
    // The program's German closing lines, with which a normal run of the built program ends.
    const std::string normal_end = "\n\n TORVA: Regulaeres Programmende\n\n Alle Dateien geschlossen.\n";
    // Only the mode3 folder expects the notice at the head of the console.
    for (const char* folder : {"mode0", "column", "mode2", "mode3", "mode4", "mode5", "grain", "pulse"}) {
        const bool mode3 = std::string(folder) == "mode3";
        {
            TempDir dir;
            const PassRun r = run_example(folder);
            EXPECT_EQ(r.ierr, 0) << folder << r.console;
            EXPECT_EQ(after_notice(r.console, mode3), "") << folder;
            // A pass that read through ends its protocol with the closing line.
            EXPECT_TRUE(ends_with(r.protocol, closing)) << folder;
        }
        TempDir dir;
        copy_folder(std::filesystem::path(TORVA_EXAMPLES) / folder);
        std::string console;
        // run_exe returns the program's exit status and fills `console` with what it wrote there.
        EXPECT_EQ(run_exe(console), 0) << folder;
        // The layers' own lines stand between the notice and the end.
        EXPECT_TRUE(after_notice(console, mode3).starts_with("\n Simulation von Schicht Nr.  1 gestartet.\n")) << folder;
        EXPECT_TRUE(console.ends_with(" beendet.\n" + normal_end)) << folder;
        // A normal end leaves no err.msg; the refused inputs below leave one holding "1".
        EXPECT_FALSE(TempDir::exists("err.msg")) << folder;
    }
}

// Values from examples/column/torva.inp and its catalogues (m, s, kg).
TEST(ReadinExamples, ColumnValues) {
    TempDir dir;
    const PassRun r = run_example("column");
    ASSERT_EQ(r.ierr, 0) << r.console;
    const RunState& s = r.st;
    // Twenty cells of 0.01 m each.
    EXPECT_EQ(values(s.col.delx), std::vector<double>(20, 0.01));
    EXPECT_EQ(values(s.col.sat), std::vector<double>(20, 1.0));  // sat_mode 1
    // 300 time steps of 600 s.
    EXPECT_EQ(values(s.tim.step), std::vector<double>(300, 600.0));
    // No surfactant: the contaminant is component 1, a step input over all 300 steps.
    EXPECT_EQ(values(s.conc.c_inp), std::vector<double>(300, 2.0e-2));
    // foc 0.0005 of quartz sand, log Koc 2.97 of naphthalene: 0.0005 * 10^-0.03.
    EXPECT_EQ(s.iso.isorp_ct(1, 1), 1);
    // Catalogue default: 10^(2.97 - 3) = 10^-0.03 = 0.93325..., times foc 0.0005; the tolerance
    // allows for the rounding of the power.
    EXPECT_NEAR(s.iso.psorp_ct(1, 1, 1), 0.0005 * 0.9332543007969910, 1e-15);
    // The default sets only the first isotherm parameter; parameters 2 to 6 remain 0.
    for (int m = 2; m <= 6; ++m) EXPECT_EQ(s.iso.psorp_ct(m, 1, 1), 0.0);
    EXPECT_EQ(s.tim.xbtc(1), 0.1);
    EXPECT_EQ(s.tim.tprof(1), 45000.0);
    EXPECT_EQ(s.comp.l_dens(1), 2650.0);
    EXPECT_EQ(s.comp.lith_nam(1), pad("quartz sand", 20));
    EXPECT_EQ(s.soil.f_eq(1, 1), 1.0);  // diff_mode 0
}

// Values from examples/mode2: contamination.dat scaled by 1.0e-6, saturation from the
// main file's own unit, equilibrium fractions, isotherms of every kind.
TEST(ReadinExamples, StandingColumnValues) {
    TempDir dir;
    const PassRun r = run_example("mode2");
    ASSERT_EQ(r.ierr, 0) << r.console;
    const RunState& s = r.st;
    // Five cells, from the saturation values in the main file.
    EXPECT_EQ(values(s.col.sat), (std::vector<double>{1.0, 0.95, 0.90, 0.85, 0.80}));
    // contamination.dat holds 12 here, scaled by 1.0e-6; DOUBLE_EQ allows for rounding in the
    // product.
    EXPECT_DOUBLE_EQ(s.conc.c_tot(1, 1), 12.0e-6);
    EXPECT_DOUBLE_EQ(s.conc.c_tot(2, 2), 95.0e-6);
    EXPECT_DOUBLE_EQ(s.conc.c_tot(2, 5), 5.0e-6);
    EXPECT_EQ(s.conc.s_tot(1, 3), 2.0);
    EXPECT_EQ((std::vector<double>{s.soil.f_eq(1, 1), s.soil.f_eq(1, 2), s.soil.f_eq(2, 1), s.soil.f_eq(2, 2)}),
              (std::vector<double>{0.3, 0.3, 0.1, 0.1}));
    EXPECT_EQ(s.soil.rr(2), 5.0e-4);
    EXPECT_EQ(s.soil.f_grli(2, 2, 4), 0.4);
    EXPECT_EQ(s.iso.isorp_ct(2, 2), 3);
    // The isotherm of type 3 for lithocomponent 2 and contaminant 2 takes its first two parameters
    // from the input.
    EXPECT_EQ((std::vector<double>{s.iso.psorp_ct(1, 1, 2), s.iso.psorp_ct(2, 1, 2)}),
              (std::vector<double>{1.409e-2, 0.85}));
    // Surfactant isotherms are kept apart from the contaminants' (isorp_s and psorp_s) and here
    // use type 5 with four parameters.
    EXPECT_EQ(s.iso.isorp_s(2, 1), 5);
    EXPECT_EQ((std::vector<double>{s.iso.psorp_s(1, 2, 1), s.iso.psorp_s(2, 2, 1), s.iso.psorp_s(3, 2, 1),
                                   s.iso.psorp_s(4, 2, 1)}),
              (std::vector<double>{2.0, 0.15, 5.0e-4, 5.0e-5}));
    EXPECT_EQ(s.conc.bio_type(1, 5), 1);
    EXPECT_EQ(s.conc.half_time(1, 5), 864000.0);
    EXPECT_EQ(s.conc.bio_type(2, 1), 0);
    // Without an inflow section every value stays 0: three component rows over 48 steps.
    EXPECT_EQ(values(s.conc.c_inp), std::vector<double>(3 * 48, 0.0));  // no inflow section
    EXPECT_EQ(s.tim.tprof(1), 86400.0);
}

// Travel-time examples: the distribution file of mode 3, the log-normal description and
// the zeroed cells of mode 4 with the surfactant series of its further input file, and
// the four models of mode 5 (examples/mode3 to mode5).
TEST(ReadinExamples, TravelTimeValues) {
    {
        TempDir dir;
        const PassRun r = run_example("mode3");
        ASSERT_EQ(r.ierr, 0) << r.console;
        // The example's distribution file is read here as well: a count, then that many pairs of
        // time and value. Each value must be the one stored for its cell in column 1.
        std::istringstream pdf(TempDir::read("pdf_input.txt"));
        int n = 0;
        pdf >> n;
        // ASSERT stops the test before the loop could read past a file of another length.
        ASSERT_EQ(n, 24);
        for (int i = 1; i <= n; ++i) {
            double t = 0.0, v = 0.0;
            pdf >> t >> v;
            EXPECT_EQ(r.st.tt.pdf_arr(i, 1), v) << i;
            // Every cell of this example is 1800 s wide.
            EXPECT_EQ(r.st.tt.deltime(i, 1), 1800.0) << i;
        }
    }
    {
        TempDir dir;
        const PassRun r = run_example("mode4");
        ASSERT_EQ(r.ierr, 0) << r.console;
        const RunState& s = r.st;
        // Type 1 is the log-normal description, given by mean and variance; 3.24e7 s^2 is the
        // square of 5400 s.
        EXPECT_EQ(s.tt.pdftype(1), 1);
        EXPECT_EQ(s.tt.pdfmean(1), 21600.0);
        EXPECT_EQ(s.tt.pdfvar(1), 3.24e7);
        // Sixty steps of 1440 s each.
        EXPECT_EQ(values(s.tim.step), std::vector<double>(60, 1440.0));
        // surfactant_inflow.dat: a ramp of twelve steps to 5.0 kg/m3, held to step 48.
        EXPECT_EQ(
            (std::vector<double>{s.conc.c_inp(1, 6), s.conc.c_inp(1, 12), s.conc.c_inp(1, 48), s.conc.c_inp(1, 49)}),
            (std::vector<double>{2.5, 5.0, 5.0, 0.0}));
        // Row 3 receives no inflow from the series and stays 0.
        EXPECT_EQ(s.conc.c_inp(3, 10), 0.0);
        // Without diffusion into the grains every site is in equilibrium.
        EXPECT_EQ(s.soil.f_eq(1, 2), 1.0);
    }
    TempDir dir;
    const PassRun r = run_example("mode5");
    ASSERT_EQ(r.ierr, 0) << r.console;
    const RunState& s = r.st;
    const LayerGeometry& geo = r.rs.geo;
    // Cell counts of the four layers; the third is the count given in layer3.pdf.txt.
    EXPECT_EQ((std::vector<int>{geo.ntimecells(1), geo.ntimecells(2), geo.ntimecells(3), geo.ntimecells(4)}),
              (std::vector<int>{30, 25, 20, 40}));  // the third from layer3.pdf.txt
    // One travel-time model per layer, each with its own type.
    EXPECT_EQ((std::vector<int>{s.tt.pdftype(1), s.tt.pdftype(2), s.tt.pdftype(3), s.tt.pdftype(4)}),
              (std::vector<int>{0, 2, 3, 1}));
    EXPECT_EQ(s.tt.lana(1), 1);
    EXPECT_EQ(s.tt.lalpha(1), 0.005);
    EXPECT_EQ(s.tt.pdfmean(2), 5400.0);
    EXPECT_EQ(s.tt.deltime(20, 3), 900.0);
    EXPECT_EQ((std::vector<double>{s.tt.pdfmean(4), s.tt.pdfvar(4)}), (std::vector<double>{4800.0, 2.0e6}));
    // Cells 1, 21, 51 and 100 sample kf.dat.
    EXPECT_EQ((std::vector<double>{s.col.kf(1), s.col.kf(21), s.col.kf(51), s.col.kf(100)}),
              (std::vector<double>{2.0e-4, 8.0e-5, 3.0e-4, 1.5e-4}));  // kf.dat (m/s)
    // foc 0.002 of quartz sand, log Koc 4.15 of phenanthrene: 0.002 * 10^1.15.
    EXPECT_NEAR(s.iso.psorp_ct(1, 1, 1), 0.002 * 14.125375446227544, 1e-14);
}

// ---- the test input of tests/data/pass2 ----

// base.inp with cells.dat and the three catalogues.
TEST(Readin, StoresWhatTheInputGives) {
    TempDir dir;
    const PassRun r = run_input(data_file("base.inp"));
    ASSERT_EQ(r.ierr, 0) << r.console;
    // A run that reads through outside mode 3 writes nothing to the console.
    EXPECT_EQ(r.console, "");
    const RunState& s = r.st;
    EXPECT_EQ(s.col.flow_area, 2.0);
    // The values read are multiplied by 0.5, so cells.dat holds 1, 2, 2 and 1.
    EXPECT_EQ(values(s.col.delx), (std::vector<double>{0.5, 1.0, 1.0, 0.5}));  // cells.dat times 0.5
    EXPECT_EQ((std::vector<double>{s.col.head_in, s.col.head_out, s.col.flow_rate}),
              (std::vector<double>{10.0, 9.5, 0.0}));
    EXPECT_EQ(s.col.bc_case, 1);
    // A factor of 0 leaves the values as read rather than multiplying them by 0.
    EXPECT_EQ(values(s.col.kf), (std::vector<double>{1.0e-3, 2.0e-3, 3.0e-3, 4.0e-3}));  // factor 0: as read
    EXPECT_EQ(values(s.col.epor), std::vector<double>(4, 0.3));
    // The base time section: steps 1 to 3 at 60 s, steps 4 to 6 at 120 s.
    EXPECT_EQ(values(s.tim.step), (std::vector<double>{60.0, 60.0, 60.0, 120.0, 120.0, 120.0}));
    EXPECT_EQ((std::vector<int>{s.soil.diff_mode, s.soil.diff_cal, s.iso.iso_source}), (std::vector<int>{1, 2, 1}));
    // Component 1 uses catalogue entry 3 and component 2 entry 1, which is why the protocol below
    // lists lithocomponent 2 before 1.
    EXPECT_EQ((std::vector<int>{s.comp.lith_cat(1), s.comp.lith_cat(2)}), (std::vector<int>{3, 1}));
    EXPECT_EQ(s.comp.surf_nam(1), pad("Triton X-100", 20));
    EXPECT_EQ(s.comp.cont_nam(2), pad("compound B", 20));
    EXPECT_EQ((std::vector<double>{s.soil.f_grli(1, 1, 2), s.soil.f_grli(1, 2, 4)}), (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ((std::vector<double>{s.soil.f_eq(1, 1), s.soil.f_eq(1, 2), s.soil.f_eq(2, 1), s.soil.f_eq(2, 2)}),
              (std::vector<double>{0.5, 0.5, 0.2, 0.3}));
    // Catalogue values in the order of the components, not of the entries.
    EXPECT_EQ((std::vector<double>{s.comp.foc(1), s.comp.foc(2)}), (std::vector<double>{0.5, 0.02}));
    EXPECT_EQ((std::vector<double>{s.comp.lkoc(1), s.comp.lkoc(2)}), (std::vector<double>{3.0, 2.0}));
    EXPECT_EQ(s.comp.cmc(1), 1.5e-4);
    // Four cells, each holding 1.0e-3.
    EXPECT_EQ(values(s.conc.s_tot), std::vector<double>(4, 1.0e-3));
    EXPECT_DOUBLE_EQ(s.conc.c_tot(1, 1), 5.0e-6);
    EXPECT_DOUBLE_EQ(s.conc.c_tot(1, 4), 2.0e-6);
    EXPECT_EQ(s.conc.c_tot(2, 3), 2.0e-6);
    // Inflow rows: surfactant 1, contaminants 2 and 3.
    EXPECT_EQ((std::vector<double>{s.conc.c_inp(1, 2), s.conc.c_inp(1, 3), s.conc.c_inp(2, 6), s.conc.c_inp(3, 1)}),
              (std::vector<double>{0.0, 5.0e-3, 1.0e-5, 2.0e-5}));
    EXPECT_EQ((std::vector<int>{s.conc.bio_type(1, 4), s.conc.bio_type(2, 1)}), (std::vector<int>{1, 2}));
    EXPECT_EQ(s.conc.half_time(2, 2), 50.0);
    // Catalogue default: foc (0.5, 0.02) times 10^(lkoc - 3) with lkoc (3.0, 2.0).
    for (int j = 1; j <= 2; ++j)
        for (int c = 1; c <= 2; ++c) EXPECT_EQ(s.iso.isorp_ct(j, c), 1);
    // Index order is (parameter, lithocomponent, contaminant). 0.5 * 10^(3.0 - 3) = 0.5.
    EXPECT_DOUBLE_EQ(s.iso.psorp_ct(1, 1, 1), 0.5);
    // Contaminant 2 has lkoc 2.0: 0.5 * 10^(2.0 - 3) = 0.05.
    EXPECT_DOUBLE_EQ(s.iso.psorp_ct(1, 1, 2), 0.05);
    // Lithocomponent 2 has foc 0.02: 0.02 * 10^0 = 0.02, and below 0.02 * 10^-1 = 0.002.
    EXPECT_DOUBLE_EQ(s.iso.psorp_ct(1, 2, 1), 0.02);
    EXPECT_DOUBLE_EQ(s.iso.psorp_ct(1, 2, 2), 0.002);
    // The sixth parameter of the default stays 0.
    EXPECT_EQ(s.iso.psorp_ct(6, 2, 2), 0.0);
    // Type 2 for the monolayer isotherm of contaminant 2 on lithocomponent 1, with parameters 20
    // and 0.9; its micelle parameter is 40.
    EXPECT_EQ(s.iso.imono_ct(1, 2), 2);
    EXPECT_EQ((std::vector<double>{s.iso.pmono_ct(1, 1, 2), s.iso.pmono_ct(2, 1, 2)}),
              (std::vector<double>{20.0, 0.9}));
    EXPECT_EQ(s.iso.pmic_ct(1, 1, 2), 40.0);
    EXPECT_EQ(s.iso.isorp_s(2, 1), 3);
    EXPECT_EQ(s.iso.psorp_s(2, 2, 1), 300.0);
    // Breakthrough curves at 1.5 and 3.0 and one profile at 240 s.
    EXPECT_EQ(values(s.tim.xbtc), (std::vector<double>{1.5, 3.0}));
    EXPECT_EQ(values(s.tim.tprof), (std::vector<double>{240.0}));
}

// The protocol repeats each catalogue line it uses, padded to 80 columns behind a fixed lead.
std::string entry(const std::string& line) { return "    catalog entry: " + pad(line, 80) + "\n"; }

TEST(Readin, ProtocolOfThePass) {
    TempDir dir;
    const PassRun r = run_input(data_file("base.inp"));
    ASSERT_EQ(r.ierr, 0) << r.console;
    // Contaminants appear in component order, lithocomponents in the order of their catalogue
    // entries (2 before 1), then the surfactant. Every value is written as e15.7, e.g. 7.5e-10 as
    // "0.7500000E-09", and the protocol ends with the closing line.
    const std::string expected =
        caption + "\n\n Data read from catalog files:\n -----------------------------\n\n --- contaminant data:\n" +
        " contaminant no.  1:\n" + entry("1 naphthalene 7.5e-10 3.36 3.0") +
        "    daq =   0.7500000E-09 [m2/s)]\n    lkow =   0.3360000E+01 [log(L/kg)]\n"
        "    lkoc =   0.3000000E+01 [log(L/kg)]\n"
        " contaminant no.  2:\n" +
        entry("2 'compound B' 6.9e-10 4.57 2.0") +
        "    daq =   0.6900000E-09 [m2/s)]\n    lkow =   0.4570000E+01 [log(L/kg)]\n"
        "    lkoc =   0.2000000E+01 [log(L/kg)]\n"
        "\n --- lithological data:\n lithocomponent no.  2:\n" +
        entry("1 quartz 2.0 0.02 2.65 0.01") +
        "    const_m =   0.2000000E+01\n    foc =   0.2000000E-01\n    l_dens =   0.2650000E+01\n"
        "    nip_lith =   0.1000000E-01\n lithocomponent no.  1:\n" +
        entry("3 'silty sand' 2.5 0.5 2.60 0.05") +
        "    const_m =   0.2500000E+01\n    foc =   0.5000000E+00\n    l_dens =   0.2600000E+01\n"
        "    nip_lith =   0.5000000E-01\n\n --- surfactant data:\n surfactant no.  1:\n" +
        entry("2 'Triton X-100' 1.5e-4") + "    cmc =   0.1500000E-03\n" + closing;
    // Everything from the heading to the end of the protocol must match, so nothing may follow the
    // closing line.
    const auto at = r.protocol.find(caption);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.protocol.substr(at), expected);

    // diff_mode 0: no fractions are read, every one is 1, and the protocol says so.
    const std::string base = data_file("base.inp");
    // Sets diff_mode to 0 and removes the fraction section; `with` yields an empty text when its
    // search text is missing.
    const PassRun z = run_input(with(with(base, "__CALCULATION_DATA\n1\n", "__CALCULATION_DATA\n0\n"),
                                     "__EQUILIBRIUM_FRACTIONS\n0 0.5\n40 0.0\n", ""));
    ASSERT_EQ(z.ierr, 0) << z.console;
    EXPECT_NE(
        z.protocol.find(caption + " Since diffusion mode was set to zero,\n equilibrium fractions are set to 1.\n"),
        std::string::npos);
    // Two rows by two columns, each set to 1.
    EXPECT_EQ(values(z.st.soil.f_eq), std::vector<double>(4, 1.0));
}

// Valid variations of base.inp and the values they leave.
TEST(Readin, SectionVariants) {
    const std::string base = data_file("base.inp");
    // The time section of base.inp; each case below replaces it as a whole.
    const std::string time = "__TIME_DATA\n2\n1 3 60.0\n4 6 120.0\n";
    struct Case {
        const char* name;
        std::string input;
        std::vector<double> step;
    };
    // Worked cases with nit 6: "-2 / 1 2 60 / 3 9 30" sets steps 1-2 to 60 and cuts the second
    // block at step 6, so the list ends and "7 9 1.0" is never read; "7 5 1.0" starts beyond nit
    // and sets nothing; the last case raises nit to 20 and widens the inflow blocks to match, and
    // "1 25 30" overwrites the earlier block and sets all 20 steps.
    const Case cases[] = {
        {"tmode -1 gives every step the length", with(base, time, "__TIME_DATA\n-1\n3600.0\n"),
         std::vector<double>(6, 3600.0)},
        {"a block ending after nit is cut, the list ends there, a further line is not read",
         with(base, time, "__TIME_DATA\n-2\n1 2 60.0\n3 9 30.0\n7 9 1.0\n"),
         {60.0, 60.0, 30.0, 30.0, 30.0, 30.0}},
        {"a block that starts above nit and its own end sets nothing",
         with(base, time, "__TIME_DATA\n2\n1 5 60.0\n7 5 1.0\n6 6 5.0\n"),
         {60.0, 60.0, 60.0, 60.0, 60.0, 5.0}},
        {"a block of length 0 that sets nothing leaves no zero step",
         with(base, time, "__TIME_DATA\n2\n1 5 60.0\n5 4 0.0\n6 6 5.0\n"),
         {60.0, 60.0, 60.0, 60.0, 60.0, 5.0}},
        {"a negative length overwritten by a later block",
         with(base, time, "__TIME_DATA\n2\n1 4 -1.0\n1 6 60.0\n"), std::vector<double>(6, 60.0)},
        {"a later block overwrites the steps an earlier one set",
         with(base, time, "__TIME_DATA\n2\n1 4 60.0\n3 6 120.0\n"), {60.0, 60.0, 120.0, 120.0, 120.0, 120.0}},
        {"a block over all steps overwrites an earlier one inside them and ends the list",
         with(with(with(with(base, "__DIMENSIONS\n4\n6\n", "__DIMENSIONS\n4\n20\n"), "3 6 5.0e-3", "3 20 5.0e-3"),
                   "1 6 2.0e-5", "1 20 2.0e-5"),
              time, "__TIME_DATA\n2\n11 15 60.0\n1 25 30.0\n"),
         std::vector<double>(20, 30.0)},
    };
    for (const Case& c : cases) {
        // An edit that did not apply would give an empty main input; stop here rather than test
        // the wrong text.
        ASSERT_FALSE(c.input.empty()) << c.name;
        TempDir dir;
        const PassRun r = run_input(c.input);
        ASSERT_EQ(r.ierr, 0) << c.name << r.console;
        EXPECT_EQ(values(r.st.tim.step), c.step) << c.name;
    }
    {
        // Both optional sections missing: zero totals and zero inflow, no message.
        const std::string init = "__INITIAL_CONCENTRATIONS\n";
        // Renaming the section headers hides both sections from the search.
        std::string s = with(base, init, "__INITIAL_X\n");
        s = with(s, "__INFLOW_CONCENTRATIONS\n", "__INFLOW_X\n");
        TempDir dir;
        const PassRun r = run_input(s);
        ASSERT_EQ(r.ierr, 0) << r.console;
        EXPECT_EQ(r.console, "");
        EXPECT_EQ(values(r.st.conc.s_tot), std::vector<double>(4, 0.0));
        // Two contaminants by four cells; the inflow array below is three components by six steps.
        EXPECT_EQ(values(r.st.conc.c_tot), std::vector<double>(8, 0.0));
        EXPECT_EQ(values(r.st.conc.c_inp), std::vector<double>(18, 0.0));
    }
    {
        // Surfactants only: the contaminant sections stay unread, the isotherm section
        // reads only the layer formation, and no contaminant catalogue is named.
        std::string s = with(base, "__DIMENSIONS\n4\n6\n2\n1\n2\n", "__DIMENSIONS\n4\n6\n2\n1\n0\n");
        s = with(s, "cont.cat\n", "");
        TempDir dir;
        const PassRun r = run_input(s);
        ASSERT_EQ(r.ierr, 0) << r.console;
        EXPECT_EQ(r.console, "");
        EXPECT_EQ(r.protocol.find("Data read from catalog files"), std::string::npos);
        // The surfactant's isotherm is still read, while the contaminants' monolayer type stays 0.
        EXPECT_EQ(r.st.iso.isorp_s(2, 1), 3);
        EXPECT_EQ(r.st.iso.imono_ct(1, 1), 0);
        EXPECT_EQ(r.st.conc.c_inp(1, 3), 5.0e-3);
    }
    {
        // Two contaminants naming one entry both take its values; the protocol shows it twice.
        TempDir dir;
        // Contaminant 2 names catalogue entry 1 as well, so it takes naphthalene's lkoc of 3.0.
        const PassRun r = run_input(with(base, "2 2 'compound B'", "2 1 'compound B'"));
        ASSERT_EQ(r.ierr, 0) << r.console;
        EXPECT_EQ(r.st.comp.lkoc(2), 3.0);
        const std::string e = entry("1 naphthalene 7.5e-10 3.36 3.0");
        const auto first = r.protocol.find(e);
        ASSERT_NE(first, std::string::npos);
        // A second search starting after the first hit finds the same entry line again.
        EXPECT_NE(r.protocol.find(e, first + 1), std::string::npos);
    }
}

// Travel-time sections of modes 3, 4 and 5 (tests/data/pass2/mode3.inp, mode5.inp,
// pdf2.txt with the times 10, 25, 45, raw.txt with 0.1, 0.2, 0.3).
TEST(Readin, TravelTimeSections) {
    const std::string m3 = data_file("mode3.inp");
    // The pdf section of mode3.inp: type 3, file on unit 40, format 2; the cases replace it.
    const std::string pdf = "__PDF_DATA\n3\n40 2\n";
    const std::string raw_notice =
        "\n\n You choose pdf type equal 3 to read\n pdf data from an external file in raw\n"
        " format. Please note that consistency\n with the time discretization defined in\n"
        " the input will be not checked but\n implicitly assumed.\n";
    struct Case {
        const char* name;
        std::string input;
        std::string console;          // after the mode-3 notice in mode 3
        std::vector<double> pdf_arr;  // column 1, cells 1..3
        std::vector<double> deltime;  // column 1, cells 1..3
    };
    // With times 10, 25 and 45 the widths are the differences from 0: 10, 25 - 10 = 15, 45 - 25 =
    // 20. mode3.inp has nix 3 cells, so type 4 reads three values, and in mode 4 only the last of
    // them is kept. Type 0 fills lalpha and rlength but leaves pdf_arr at 0.
    const Case cases[] = {
        {"format 2: times 10, 25, 45 give widths 10, 15, 20", m3, "", {0.02, 0.03, 0.0125}, {10.0, 15.0, 20.0}},
        {"format 1: raw values with the notice",
         with(m3, pdf, "__PDF_DATA\n3\n41 1\n"),
         raw_notice,
         {0.1, 0.2, 0.3},
         {0.0, 0.0, 0.0}},
        {"format 7 reads nothing more", with(m3, pdf, "__PDF_DATA\n3\n40 7\n"), "", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
        {"type 9 reads nothing more", with(m3, pdf, "__PDF_DATA\n9\n"), "", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
        {"type 4 in mode 3 reads nix values",
         with(m3, pdf, "__PDF_DATA\n4\n0.2\n0.5\n0.3\n"),
         "",
         {0.2, 0.5, 0.3},
         {0.0, 0.0, 0.0}},
        {"mode 4 keeps only the last cell",
         with(with(m3, pdf, "__PDF_DATA\n4\n0.2\n0.5\n0.3\n"), "__SIMULATION_MODE\n3\n", "__SIMULATION_MODE\n4\n"),
         "",
         {0.0, 0.0, 0.3},
         {0.0, 0.0, 0.0}},
        {"type 0 in mode 3 reads the length too",
         with(m3, pdf, "__PDF_DATA\n0\n1 0.5 45.0\n"),
         "",
         {0.0, 0.0, 0.0},
         {0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.input.empty()) << c.name;
        TempDir dir;
        const PassRun r = run_input(c.input);
        ASSERT_EQ(r.ierr, 0) << c.name << r.console;
        // The mode is taken from the run itself, because one case switches mode3.inp to mode 4,
        // where no notice stands.
        const bool mode3 = r.rs.sw.sim_mode == 3;
        EXPECT_EQ(after_notice(r.console, mode3), c.console) << c.name;
        const TravelTimeState& tt = r.st.tt;
        EXPECT_EQ((std::vector<double>{tt.pdf_arr(1, 1), tt.pdf_arr(2, 1), tt.pdf_arr(3, 1)}), c.pdf_arr) << c.name;
        EXPECT_EQ((std::vector<double>{tt.deltime(1, 1), tt.deltime(2, 1), tt.deltime(3, 1)}), c.deltime) << c.name;
        EXPECT_EQ(r.rs.geo.ntimecells(1), 0) << c.name;  // left alone outside the layered mode
    }
    {
        TempDir dir;
        const PassRun r = run_input(with(m3, pdf, "__PDF_DATA\n0\n1 0.5 45.0\n"));
        // Type 0 in mode 3 reads lana, lalpha and the length from one line: "1 0.5 45.0".
        EXPECT_EQ((std::vector<double>{r.st.tt.lalpha(1), r.st.tt.rlength(1)}), (std::vector<double>{0.5, 45.0}));
    }
    // Mode 5: type 0 reads lana and lalpha, type 3 the external file, whose count
    // replaces the model's 0 cells, type 2 its mean and variance.
    TempDir dir;
    // mode5.inp has three layers; its cell counts read 2 0 3, and the 0 is replaced by the count 3
    // from pdf2.txt.
    const PassRun r = run_input(data_file("mode5.inp"));
    ASSERT_EQ(r.ierr, 0) << r.console;
    EXPECT_EQ(r.console, "");
    const TravelTimeState& tt = r.st.tt;
    EXPECT_EQ((std::vector<int>{r.rs.geo.ntimecells(1), r.rs.geo.ntimecells(2), r.rs.geo.ntimecells(3)}),
              (std::vector<int>{2, 3, 3}));
    // In mode 5, type 0 does not read a length, so rlength stays 0.
    EXPECT_EQ((std::vector<double>{tt.lalpha(1), tt.rlength(1)}), (std::vector<double>{0.5, 0.0}));
    // Layer 2's widths come from pdf2.txt's times 10, 25 and 45.
    EXPECT_EQ((std::vector<double>{tt.deltime(1, 2), tt.deltime(2, 2), tt.deltime(3, 2)}),
              (std::vector<double>{10.0, 15.0, 20.0}));
    // Layer 3, of type 2, holds the "300.0 900.0" given in mode5.inp.
    EXPECT_EQ((std::vector<double>{tt.pdfmean(3), tt.pdfvar(3)}), (std::vector<double>{300.0, 900.0}));
}

// ---- refused inputs ----

enum class Exit { read_error, end_of_data, catalogue_error, catalogue_missing };

// The exit block of the pass, as it stands on the console and in the protocol.
std::string exit_block(Exit e, const std::string& kw, const std::string& item, int lang = 1) {
    static const char* en[] = {" -> Error while reading input:", " -> Reaching end of data while reading input:",
                               " -> Error while reading catalog entries:", " -> Some catalog entries not found:"};
    static const char* de[] = {
        " -> Fehler beim Lesen der Inputdatei:", " -> Dateiende waehrend des Einlesens erreicht:",
        " -> Fehler beim Lesen der Katalogdaten:", " -> Einige Katalogdaten nicht gefunden:"};
    const int k = static_cast<int>(e);
    std::string s;
    // Language 1 has an English frame and language 2 a German one; any other language gets
    // neither, so its block holds only the two INFO lines, as the language-3 case expects.
    if (lang == 1) s = std::string("\n Subroutine READIN:\n") + en[k] + "\n";
    if (lang == 2) s = std::string("\n Routine READIN:\n") + de[k] + "\n";
    // Both INFO items are padded to 40 columns.
    s += " INFO-1: " + pad(kw, 40) + "\n INFO-2: " + pad(item, 40) + "\n";
    if (lang == 1) s += " The program will stop now.\n";
    if (lang == 2) s += " TORVA stoppt jetzt.\n";
    return s;
}
std::string rd(const std::string& kw, const std::string& item = "", int lang = 1) {
    return exit_block(Exit::read_error, kw, item, lang);
}
std::string eod(const std::string& kw, const std::string& item = "") { return exit_block(Exit::end_of_data, kw, item); }
// The message of the keyword search, which appears on the console only; such cases give the
// protocol no exit block.
std::string find_en(const std::string& kw) {
    return "\n Subroutine FIND:\n -> Reaching end of file while\n    searching for keyword: " + kw + "\n";
}

TEST(Readin, RefusedInputs) {
    const std::string b = data_file("base.inp");
    const std::string m3 = data_file("mode3.inp");
    const std::string m5 = data_file("mode5.inp");
    const std::string pdf = "__PDF_DATA\n3\n40 2\n";
    const std::string time = "__TIME_DATA\n2\n1 3 60.0\n4 6 120.0\n";
    // Keeps the text before the first occurrence of `at`, so the main input ends just before that
    // value; if `at` is missing the whole text is kept.
    auto cut = [](const std::string& s, const std::string& at) { return s.substr(0, s.find(at)); };
    const std::string cat = "__CATALOG_DATA";
    const std::string stop = " The program will stop now.\n";
    struct Case {
        const char* name;
        std::string input;
        std::string console;  // after the mode-3 notice in mode 3
        // An empty block means the protocol must contain no INFO line at all.
        std::string block;    // the protocol's tail; "" when the protocol gets no block
        int lang = 1;
        std::string file = "cont.cat";  // a data file the case replaces
        // The file written over the copied test data before the run.
        std::string text = "";          // its text ("" keeps the file of the test data)
    };
    // The array reader's own message, which comes before readin's block on the console.
    const std::string r1d = "\n Subroutine READ_R1D:\n -> Error while reading input.\n";
    const std::string raw_notice =
        "\n\n You choose pdf type equal 3 to read\n pdf data from an external file in raw\n"
        " format. Please note that consistency\n with the time discretization defined in\n"
        " the input will be not checked but\n implicitly assumed.\n";
    // A zero length in a block is refused without an item, while negative lengths and a zero with
    // tmode 1 name "step length not above 0". Units 45 (no file) and 13 (the protocol's) are both
    // refused as undefined pdf files. In catalogues, a line cut at column 80, or one with only
    // four fields, runs into end of data, a duplicated entry number hides a missing one, and
    // entries above __DATA are not seen.
    const Case cases[] = {
        // Column sections.
        {"section missing", with(b, "__GEOMETRICAL_DATA\n", "__GEOMETRY\n"), find_en("__GEOMETRICAL_DATA"), ""},
        {"flow_area unreadable", with(b, "__GEOMETRICAL_DATA\n2.0\n", "__GEOMETRICAL_DATA\ntwo\n"),
         rd("__GEOMETRICAL_DATA"), rd("__GEOMETRICAL_DATA")},
        {"array record unreadable", with(b, "40 0.5\n", "40 x\n"), r1d + rd("__GEOMETRICAL_DATA"),
         rd("__GEOMETRICAL_DATA")},
        {"end of data in the boundary conditions", cut(b, "9.5 0.0"), eod("__BOUNDARY_CONDITIONS"),
         eod("__BOUNDARY_CONDITIONS")},
        // Time data: the section's checks, then the refusals of lengths not above 0
        // and of a zero length with tmode 1.
        {"tmode 3", with(b, time, "__TIME_DATA\n3\n"),
         "\n Subroutine READINx:\n -> used time data input mode is not \n    implemented yet.\n" + stop, ""},
        {"block starting at 0", with(b, time, "__TIME_DATA\n2\n0 6 60.0\n"), rd("__TIME_DATA"), rd("__TIME_DATA")},
        {"step 4 left unset", with(b, time, "__TIME_DATA\n2\n1 3 60.0\n5 6 120.0\n"), rd("__TIME_DATA"),
         rd("__TIME_DATA")},
        {"zero length with tmode 1", with(b, time, "__TIME_DATA\n1\n0.0\n"),
         rd("__TIME_DATA", "-> step length not above 0"), rd("__TIME_DATA", "-> step length not above 0")},
        {"negative length in a block", with(b, time, "__TIME_DATA\n2\n1 3 60.0\n4 6 -1.0\n"),
         rd("__TIME_DATA", "-> step length not above 0"), rd("__TIME_DATA", "-> step length not above 0")},
        // A zero length in a block is the zero-step refusal: blank item.
        {"zero length in a block", with(b, time, "__TIME_DATA\n2\n1 3 60.0\n4 6 0.0\n"), rd("__TIME_DATA"),
         rd("__TIME_DATA")},
        // Travel-time data.
        {"pdf file on a unit without a file", with(m3, pdf, "__PDF_DATA\n3\n45 2\n"),
         "\n\n Subroutine READIN:\n According to the pdf type you chose before\n"
         " you wanna use self-generated data which is\n to be read from file. This file must be\n"
         " defined in section __FURTHER_INPUT_FILES.\n This is apparently not the case.\n Please revise.\n" +
             stop,
         ""},
        {"pdf file on the protocol's unit", with(m3, pdf, "__PDF_DATA\n3\n13 2\n"),
         "\n\n Subroutine READIN:\n According to the pdf type you chose before\n"
         " you wanna use self-generated data which is\n to be read from file. This file must be\n"
         " defined in section __FURTHER_INPUT_FILES.\n This is apparently not the case.\n Please revise.\n" +
             stop,
         ""},
        // Values without travel times leave a layer without cell widths.
        {"type 4 in mode 5", with(m5, "2\n300.0 900.0\n", "4\n0.2\n0.5\n0.3\n"),
         "\n\n You choose pdf type = 4.\n For sim_mode = 5 the pdf has to be given\n"
         " as travel times and values: pdf type 3\n with format code 2.\n" +
             stop,
         ""},
        // A type or format code that reads nothing leaves a layer without cell widths.
        {"type 9 in mode 5", with(m5, "2\n300.0 900.0\n", "9\n"), rd("__PDF_DATA", "-> layer without travel-time widths"),
         rd("__PDF_DATA", "-> layer without travel-time widths")},
        {"format 7 in mode 5", with(m5, "40 2\n", "40 7\n"), rd("__PDF_DATA", "-> layer without travel-time widths"),
         rd("__PDF_DATA", "-> layer without travel-time widths")},
        {"format 1 in mode 5", with(m5, "40 2\n", "40 1\n"),
         "\n\n You choose pdf format code = 1.\n For sim_mode = 5 the required format\n code is 2.\n" + stop, ""},
        {"count differs from nix in mode 3", m3,
         "\n\n Subroutine READIN:\n Number of values in external pdf\n data file differs from number of\n"
         " model cells!\n" +
             stop,
         "", 1, "pdf2.txt", "2\n10.0 0.1\n20.0 0.1\n"},
        {"raw file too short", with(m3, pdf, "__PDF_DATA\n3\n40 1\n"), raw_notice + eod("__PDF_DATA"),
         eod("__PDF_DATA"), 1, "pdf2.txt", "0.1\n0.2\n"},
        {"pdf pairs cut by the end of the file", m3, eod("__PDF_DATA"), eod("__PDF_DATA"), 1, "pdf2.txt",
         "3\n10.0 0.02\n25.0 0.03\n"},
        // Equal end times give a layer a cell of width 0.
        {"travel times not increasing in mode 5", m5, rd("__PDF_DATA", "-> travel times not increasing"),
         rd("__PDF_DATA", "-> travel times not increasing"), 1, "pdf2.txt", "3\n10.0 0.02\n10.0 0.03\n45.0 0.0125\n"},
        {"pdf count 1001 in mode 5", m5, rd("__PDF_DATA", "-> ntimecells not within 1 and 1000"),
         rd("__PDF_DATA", "-> ntimecells not within 1 and 1000"), 1, "pdf2.txt", "1001\n"},
        {"model left without cells", with(m5, "2 0 3\n", "2 0 0\n"),
         rd("__PDF_DATA", "-> ntimecells not within 1 and 1000"),
         rd("__PDF_DATA", "-> ntimecells not within 1 and 1000")},
        {"nix above 1000 in mode 3", with(m3, "__DIMENSIONS\n3\n", "__DIMENSIONS\n1001\n"),
         rd("__PDF_DATA", "-> nix above 1000 travel-time cells"),
         rd("__PDF_DATA", "-> nix above 1000 travel-time cells")},
        {"isotherm section missing with contaminants only and the catalogue default",
         with(m3, "__ISOTHERM_DEFINITIONS\n", ""), find_en("__ISOTHERM_DEFINITIONS"), ""},
        // Calculation data: the source of the contaminants' isotherms.
        {"iso_source 3", with(b, "__CALCULATION_DATA\n1\n2\n1\n", "__CALCULATION_DATA\n1\n2\n3\n"),
         rd("__CALCULATION_DATA", "-> iso_source not 1 or 2"), rd("__CALCULATION_DATA", "-> iso_source not 1 or 2")},
        // Components.
        {"running number 2 on the first line", with(b, "1 2 'Triton X-100'", "2 2 'Triton X-100'"),
         rd("__SURFACTANTS", "-> internal # not equal count"), rd("__SURFACTANTS", "-> internal # not equal count")},
        {"lithocomponent line unreadable", with(b, "3 'silty sand'\n", "three 'silty sand'\n"), rd("__LITHOCOMPONENTS"),
         rd("__LITHOCOMPONENTS")},
        {"grain record unreadable", with(b, "0 0.75\n", "0 x\n"),
         "\n Subroutine READ_R3D:\n -> Error while reading input.\n" + rd("__GRAIN_SIZE_CLASSES"),
         rd("__GRAIN_SIZE_CLASSES")},
        // Catalogues.
        {"entry with four fields", b, eod(cat, "__CONTAMINANTS"), eod(cat, "__CONTAMINANTS"), 1, "cont.cat",
         "x\n__DATA\n1 naphthalene 7.5e-10 3.36\n2 b 1.0 1.0 1.0\n"},
        {"entry with a field left out", b, eod(cat, "__CONTAMINANTS"), eod(cat, "__CONTAMINANTS"), 1, "cont.cat",
         "x\n__DATA\n1 naphthalene 7.5e-10,,3.0\n2 b 1.0 1.0 1.0\n"},
        {"name with a blank not enclosed", b, exit_block(Exit::catalogue_error, cat, "__CONTAMINANTS"),
         exit_block(Exit::catalogue_error, cat, "__CONTAMINANTS"), 1, "cont.cat",
         "x\n__DATA\n1 naph thalene 7.5e-10 3.36 3.0\n"},
        {"entry number unreadable", b, exit_block(Exit::catalogue_error, cat, "__CONTAMINANTS"),
         exit_block(Exit::catalogue_error, cat, "__CONTAMINANTS"), 1, "cont.cat",
         "x\n__DATA\none naphthalene 1.0 1.0 1.0\n"},
        {"entry missing", b, exit_block(Exit::catalogue_missing, cat, "__CONTAMINANTS"),
         exit_block(Exit::catalogue_missing, cat, "__CONTAMINANTS"), 1, "cont.cat", "x\n__DATA\n1 a 1.0 1.0 1.0\n"},
        {"entry number twice hides a missing one", b, exit_block(Exit::catalogue_missing, cat, "__CONTAMINANTS"),
         exit_block(Exit::catalogue_missing, cat, "__CONTAMINANTS"), 1, "cont.cat",
         "x\n__DATA\n1 a 1.0 1.0 1.0\n1 a 1.0 1.0 1.0\n"},
        {"entries before __DATA are not seen", b, exit_block(Exit::catalogue_missing, cat, "__CONTAMINANTS"),
         exit_block(Exit::catalogue_missing, cat, "__CONTAMINANTS"), 1, "cont.cat",
         "1 a 1.0 1.0 1.0\n2 b 1.0 1.0 1.0\n__DATA\n"},
        {"value beyond column 80 is lost", b, eod(cat, "__CONTAMINANTS"), eod(cat, "__CONTAMINANTS"), 1, "cont.cat",
         "x\n__DATA\n1 naphthalene 7.5e-10 3.36" + std::string(60, ' ') + "3.0\n2 b 1.0 1.0 1.0\n"},
        {"__DATA missing", b, find_en("__DATA"), "", 1, "cont.cat", "x\n1 a 1.0 1.0 1.0\n"},
        // Concentrations, degradation, isotherms.
        {"__SOLUTE_CONCENTRATION missing", with(b, "__SOLUTE_CONCENTRATION\n", "__SOLUTE\n"),
         find_en("__SOLUTE_CONCENTRATION"), ""},
        {"initial record unreadable", with(b, "0 2.0e-6\n", "0 x\n"),
         "\n Subroutine READ_R2D:\n -> Error while reading input.\n" +
             rd("__INITIAL_CONCENTRATIONS", "__MASS_PER_MASS_SOIL"),
         rd("__INITIAL_CONCENTRATIONS", "__MASS_PER_MASS_SOIL")},
        {"inflow block beyond nit", with(b, "1 6 2.0e-5\n", "1 7 2.0e-5\n"),
         "\n Subroutine READ_T2D:\n -> Error while reading input.\n" + rd("__INFLOW_CONCENTRATIONS", "__CONTAMINANTS"),
         rd("__INFLOW_CONCENTRATIONS", "__CONTAMINANTS")},
        {"degradation half-life 0", with(b, "0 1 100.0 1.0 0.0\n", "0 1 0.0 1.0 0.0\n"),
         "\n Subroutine READ_BIO:\n If Bio_type>0 half-life has to be greater 0.0.\n" +
             rd("__BIO_REDUCTION", "__BIO_REDUCTION"),
         rd("__BIO_REDUCTION", "__BIO_REDUCTION")},
        {"isotherm pair out of order", with(b, "1 2 2\n20.0", "2 1 2\n20.0"),
         "\n Subroutine READ_ISO:\n -> Error while reading input.\n\n" +
             rd("__ISOTHERM_DEFINITIONS", "__SORPTION_ONTO_MONOMERELAYERS"),
         rd("__ISOTHERM_DEFINITIONS", "__SORPTION_ONTO_MONOMERELAYERS")},
        // Output positions, in the three languages.
        {"breakthrough position a word", with(b, "1.5\n3.0\n", "1.5\nthree\n"),
         rd("__OUTPUT_DEFINITIONS", "__LOCATIONS_OF_BTCS"), rd("__OUTPUT_DEFINITIONS", "__LOCATIONS_OF_BTCS")},
        {"breakthrough position a word, German", with(b, "1.5\n3.0\n", "1.5\nthree\n"),
         rd("__OUTPUT_DEFINITIONS", "__LOCATIONS_OF_BTCS", 2), rd("__OUTPUT_DEFINITIONS", "__LOCATIONS_OF_BTCS", 2), 2},
        {"breakthrough position a word, language 3", with(b, "1.5\n3.0\n", "1.5\nthree\n"),
         rd("__OUTPUT_DEFINITIONS", "__LOCATIONS_OF_BTCS", 3), rd("__OUTPUT_DEFINITIONS", "__LOCATIONS_OF_BTCS", 3), 3},
        {"end of data in the profile times", cut(b, "240.0"), eod("__OUTPUT_DEFINITIONS", "__TIMES_OF_PROFILES"),
         eod("__OUTPUT_DEFINITIONS", "__TIMES_OF_PROFILES")},
    };
    for (const Case& c : cases) {
        // `with` returns an empty text when its search text is missing, so a failed edit is
        // reported here instead of as a puzzling result.
        ASSERT_FALSE(c.input.empty()) << c.name << ": test edit did not apply";
        TempDir dir;
        copy_folder(std::filesystem::path(TORVA_TEST_DATA) / "pass2");
        // Replaces one data file, e.g. cont.cat, for this case only.
        if (!c.text.empty()) TempDir::write(c.file, c.text);
        TempDir::write("main.inp", c.input);
        const PassRun r = run_pass("main.inp", c.lang);
        // readin reports a refused input as 1.
        EXPECT_EQ(r.ierr, 1) << c.name;
        EXPECT_EQ(after_notice(r.console, r.rs.sw.sim_mode == 3), c.console) << c.name;
        if (c.block.empty()) {
            EXPECT_EQ(r.protocol.find(" INFO-1: "), std::string::npos) << c.name;
        } else {
            EXPECT_TRUE(ends_with(r.protocol, c.block)) << c.name;
        }
        // A refused input must never produce the closing line.
        EXPECT_EQ(r.protocol.find(closing), std::string::npos) << c.name;
        // The whole program on the same input ends prematurely with a failure status.
        std::filesystem::copy_file("main.inp", "torva.inp");
        std::ostringstream con;
        std::istringstream in;
        Units units(con, in);
        // The program returns 1 and writes 1 to err.msg.
        EXPECT_EQ(run_program(units), 1) << c.name;
        EXPECT_EQ(TempDir::read("err.msg"), "1\n") << c.name;
    }
}

// The built program: a refused input ends the run prematurely with a failure status.
TEST(Readin, ProgramEndsPrematurelyWithFailureStatus) {
    TempDir dir;
    copy_folder(std::filesystem::path(TORVA_TEST_DATA) / "pass2");
    // The second breakthrough position becomes a word, one of the refused inputs above.
    TempDir::write("torva.inp", with(data_file("base.inp"), "1.5\n3.0\n", "1.5\nthree\n"));
    std::string console;
    EXPECT_EQ(run_exe(console), 1);
    // The built program runs in German: the READIN block, then its premature-end message and the
    // closing of all files.
    EXPECT_EQ(console,
              "\n Routine READIN:\n -> Fehler beim Lesen der Inputdatei:\n INFO-1: " + pad("__OUTPUT_DEFINITIONS", 40) +
                  "\n INFO-2: " + pad("__LOCATIONS_OF_BTCS", 40) +
                  "\n TORVA stoppt jetzt.\n"
                  "\n TORVA: Vorzeitiges Programmende\n Bitte sehen Sie in der Datei *.out nach Fehlermeldungen.\n"
                  " Aendern Sie die Eingabedaten entsprechend und versuchen\n Sie es erneut. Kopf hoch!\n\n"
                  "\n Alle Dateien geschlossen.\n");
    EXPECT_EQ(TempDir::read("err.msg"), "1\n");
    // The protocol named in base.inp, run.out, ends with the same stop and closing lines, but
    // without the console's advice lines.
    EXPECT_TRUE(ends_with(TempDir::read("run.out"),
                          "\n TORVA stoppt jetzt.\n\n\n\n\n TORVA: Vorzeitiges Programmende\n\n"
                          "\n Alle Dateien geschlossen.\n"));
}

}  // namespace
}  // namespace torva
