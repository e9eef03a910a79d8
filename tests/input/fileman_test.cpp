// First input pass: the main path with the protocol written byte for byte, the switch
// and format words, the layered geometry, the output-control record, the profile files,
// and a table of refused inputs with their exact console text and error flag.
//
// Expected texts are the program's message lines; the file list follows the (i4,2x,a)
// record with a 50-character name, the caption is two empty lines, a rule of 60 minus
// signs, the caption line, the rule and two empty lines.  Unit numbers are counted by
// hand from the hand-out order (outlet and positions, profiles, then the step files).
#include "input/fileman.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace torva {
namespace {

using test_support::pad;
using test_support::TempDir;
using test_support::with;

// Outcome of one first pass. Tests compare `ierr`, the console text and the protocol file exactly.
// `-1` in `ierr` shows a flag that `fileman2` never set, which differs from the 0, 1 and 2 the
// cases expect.
struct PassRun {
    int ierr = -1;
    std::string console;
    RunSetup rs;
    std::string next_line;  // the line the second pass would read first
    std::string protocol;
};

// Writes the input as `main.inp` in the current folder and runs `fileman2` on it with unit 11, the
// given language and a copy of `start`. It then reads one more line from unit 11 to show where the
// pass left the main file. The block ends the `Units` object's life before the console string and
// `run.out` are read.
PassRun run_pass(const std::string& input, int lang = 1, const RunSetup& start = {}) {
    TempDir::write("main.inp", input);
    // Files already in the folder are kept. A case that needs a missing catalogue names another
    // file in the input instead of removing one here.
    for (const char* f : {"cont.cat", "lith.cat", "surf.cat", "add1.dat"})
        if (!TempDir::exists(f)) TempDir::copy_data(std::string("pass1/") + f, f);
    std::ostringstream con;
    // Empty console input: any read from it meets the end of the stream at once.
    std::istringstream in;
    PassRun r;
    // A test can preset values; the output-control test uses this to see which fields the pass
    // leaves alone.
    r.rs = start;
    {
        Units units(con, in);
        // `EXPECT` rather than `ASSERT`, so a failed open still lets the pass run and report
        // through the console.
        EXPECT_TRUE(units.open(11, "main.inp", OpenMode::old));
        fileman2(units, 11, lang, r.rs, r.ierr);
        // `<end>` stands for any status other than `ok`, including the end of the file right after
        // the last record read.
        if (units.read_line(11, r.next_line) != ReadStatus::ok) r.next_line = "<end>";
    }
    r.console = con.str();
    r.protocol = TempDir::exists("run.out") ? TempDir::read("run.out") : "<none>";
    return r;
}

// The FILEMAN read-error block: English for language 1, German for any other. Keyword and item are
// each padded to 40 columns, so an empty item still gives a line of 40 blanks after `INFO-2:`.
std::string read_error(const std::string& kw, const std::string& item = "", int lang = 1) {
    const std::string head = lang == 1 ? "\n Subroutine FILEMAN:\n -> Error while reading input file.\n"
                                       : "\n Routine FILEMAN:\n -> Fehler beim Lesen der Eingabedatei.\n";
    return head + " INFO-1: " + pad(kw, 40) + "\n INFO-2: " + pad(item, 40) + "\n";
}
// English end-of-file message; its German form is written out in the case table.
const std::string eof_en = "\n Subroutine FILEMAN:\n -> End of file while reading input file.\n\n\n";
// What FIND writes when its search for a section keyword runs into the end of the main file.
std::string find_en(const std::string& kw) {
    return "\n Subroutine FIND:\n -> Reaching end of file while\n    searching for keyword: " + kw + "\n";
}
// Five leading empty lines, the cause, the file name padded to 50 columns, then two empty lines.
std::string file_missing(const std::string& cause, const std::string& name) {
    return "\n\n\n\n\n Subroutine FILEMAN:\n -> " + cause + pad(name, 50) + "\n\n\n";
}
// The stop line that closes every value message below.
const std::string stop = " TORVA will stop now.\n";
// `range` is passed already formatted as the program prints it, e.g. `"   0 and    9"` for nbtc.
std::string out_of_range(const std::string& name, const std::string& range) {
    return "\n Parameter value of " + name + " is out of range!\n It must lie between " + range + ".\n" + stop;
}
// Message for a lower bound only; used with 1 for capacities and with 0 for counts whose users
// check them later.
std::string at_least(const std::string& name, int least) {
    return "\n Parameter value of " + name + " is out of range!\n It must be at least " + std::to_string(least) +
           ".\n" + stop;
}
std::string at_least_1(const std::string& name) { return at_least(name, 1); }
// Base name too long for the derived output names. The stop line is followed by the read-error
// block for `__MASTER_FILENAME`/`basnam`. The cases use `room` 39 for ASCII or CSV and 36 for
// Tecplot or MATLAB.
std::string too_long(int room) {
    return "\n Base name longer than " + std::to_string(room) +
           " characters:\n it leaves no room for the output file names.\n" + stop +
           read_error("__MASTER_FILENAME", "basnam");
}
// One blank, then 60 minus signs; it frames the "Open Files" caption above and below.
std::string rule() { return " " + std::string(60, '-') + "\n"; }
// `unit` is given already right-aligned, e.g. `"  26"`; two blanks separate it from the name
// padded to 50 columns.
std::string list_line(const std::string& unit, const std::string& name) { return unit + "  " + pad(name, 50) + "\n"; }

// Each test starts from `base`, an input that the main-path test shows passes with `ierr` 0. Cases
// change it with `with`, which replaces one piece of text.
class Fileman : public ::testing::Test {
protected:
    // Held for the whole test. Loops that need an untouched folder per case create a further
    // `TempDir fresh` inside the loop.
    TempDir dir;
    // Read from the test-data folder rather than the working folder, so it stays available
    // whatever folder a test is in.
    std::string base = TempDir::read(std::string(TORVA_TEST_DATA) + "/pass1/base.inp");
    // sim_mode 5 with three models: layer 1 of two sub-layers (30 and 20 cells),
    // layer 2 of one (50 cells).
    std::string layered() const {
        // sim_mode 5 with nmod 3 and sat_mode 1. The travel-time cells read as `40 30` on one line
        // and `30` on the next, giving models 1 to 3 the counts 40, 30 and 30.
        std::string s = with(base, "__SIMULATION_MODE\n1\n1\n1\n",
                             "__SIMULATION_MODE\n5\n3\n1\n__TRAVEL_TIME_CELLS\n40 30\n30\n");
        // nix becomes 100 so the layer cells 30 + 20 + 50 sum to it, and the sum check in the
        // refusal table passes.
        s = with(s, "__DIMENSIONS\n10\n", "__DIMENSIONS\n100\n");
        // nlay 2: layer 1 has 2 sub-layers of 30 and 20 cells, layer 2 has 1 of 50. This gives 3
        // sub-layers, matching nmod 3. It is inserted just before `__MASTER_FILENAME`.
        return with(s, "__MASTER_FILENAME\n", "__LAYER_GEOMETRY\n2\n2\n30 20\n1\n50\n__MASTER_FILENAME\n");
    }
};

TEST_F(Fileman, MainPathFillsEverythingAndListsTheOpenedFiles) {
    const PassRun r = run_pass(base);
    ASSERT_EQ(r.ierr, 0) << r.console;
    EXPECT_EQ(r.console, "");
    const RunSetup& rs = r.rs;
    // From the `__VERSION` record. An earlier version number is refused in the table below.
    EXPECT_EQ(rs.sw.iversion, 201204);
    EXPECT_EQ(rs.fn.ntitel, 2);
    // Each title line is padded to 80 characters.
    EXPECT_EQ(rs.fn.titel(1), pad("First pass test input", 80));
    EXPECT_EQ(rs.fn.titel(2), pad("second title line", 80));
    EXPECT_EQ(rs.sw.sim_mode, 1);
    EXPECT_EQ(rs.sw.sat_mode, 1);
    // The first eight values come in the order of the `__DIMENSIONS` record: 10, 5, 1, 1, 1, 1, 2,
    // 1.
    EXPECT_EQ((std::vector<int>{rs.dim.nix, rs.dim.nit, rs.dim.nj, rs.dim.nk, rs.dim.nc, rs.dim.ns, rs.dim.nbtc,
                                rs.dim.nprf, rs.dim.fc, rs.dim.fs}),
              (std::vector<int>{10, 5, 1, 1, 1, 1, 2, 1, 1, 1}));
    EXPECT_EQ(rs.geo.nlay, 1);
    EXPECT_EQ(rs.geo.nsublay(1), 1);
    EXPECT_EQ(rs.geo.ncells(1, 1), 10);
    EXPECT_EQ(rs.geo.nmod, 1);
    // Run parameters in their input order (distinct values in the test input).
    const RunParams& p = rs.par;
    EXPECT_EQ((std::vector<int>{p.mxv, p.mxip, p.mxpic, p.mxitsub, p.maxit, p.maxiter, p.mxterm, p.n_inf, p.nrad,
                                p.itmax, p.maxit_bio, p.mxp}),
              (std::vector<int>{1000, 50, 100, 20, 100, 21, 30, 30, 11, 12, 99, 6}));
    EXPECT_EQ((std::vector<double>{p.tol, p.xacc, p.relax, p.allowed, p.eps_nochange, p.eps_low, p.dtmin, p.dtmax,
                                   p.dtfac, p.wtime, p.tol_conv, p.tol_t, p.cref, p.agrid, p.xacc_bio, p.tol_abs,
                                   p.pdf_sum_min}),
              (std::vector<double>{1.0e-6, 1.0e-8, 0.9, 0.1, 2.0e-6, 1.0e-15, 0.001, 100.0, 1.5, 0.5, 1.0e-7, 3.0e-8,
                                   1.0e-12, 1.2, 1.0e-10, 1.0e-14, 0.95}));
    // nbtc 2, nprf 1: outlet and positions 23-25, profile 26, step files 27-29, 30.
    const UnitNumbers& u = rs.un;
    EXPECT_EQ((std::vector<int>{u.idat, u.iout, u.ibl1, u.ibl2, u.ipdi, u.iret, u.icati, u.icatj, u.icatm}),
              (std::vector<int>{12, 13, 14, 15, 18, 19, 20, 21, 22}));
    // `ibtc` first holds the outlet and the nbtc positions (23, 24, 25), then their step files.
    // Profile 26 lies between them, so the step files are 27, 28, 29.
    EXPECT_EQ((std::vector<int>{u.ibtc(1), u.ibtc(2), u.ibtc(3), u.ibtc(4), u.ibtc(5), u.ibtc(6)}),
              (std::vector<int>{23, 24, 25, 27, 28, 29}));
    // `iprf(nprf + k)` holds the step file of profile k. With nprf 1 that is `iprf(2)`, at unit
    // 30, after the three outlet and position step files.
    EXPECT_EQ((std::vector<int>{u.iprf(1), u.iprf(2)}), (std::vector<int>{26, 30}));
    EXPECT_EQ(u.nadd, 1);
    // Unit 40 as given in the input line `40 add1.dat`. The slot after the last given file holds
    // -99.
    EXPECT_EQ(u.iadd(1), 40);
    EXPECT_EQ(u.iadd(2), -99);
    EXPECT_EQ(rs.sw.iformat, 2);
    // basnam is kept in 46 columns, the longest base name the input allows. The protocol name is
    // the base plus `.out` in 50 columns.
    EXPECT_EQ(rs.fn.basnam, pad("run", 46));
    EXPECT_EQ(rs.fn.outnam, pad("run.out", 50));
    EXPECT_EQ(rs.fn.cati_nam, pad("cont.cat", 50));
    // Profile names are the base, the two-digit profile number and `.prf.csv`. The step file of
    // the same profile ends in `.prf.sdo` and sits nprf entries later.
    EXPECT_EQ(rs.fn.prfnam(1), pad("run.01.prf.csv", 50));
    EXPECT_EQ(rs.fn.prfnam(2), pad("run.01.prf.sdo", 50));
    // From the base's output-control record `6 / 1 5 / 1 0 0 0 0 2 / 1 1 0`: code 6, range 1 to 5,
    // then the `c_print` and `s_print` lines.
    EXPECT_EQ((std::vector<int>{rs.sw.pr_mode(1), rs.sw.pr_mode(2), rs.sw.pr_mode(3)}), (std::vector<int>{6, 1, 5}));
    EXPECT_EQ(rs.sw.c_print(1), 1);
    EXPECT_EQ(rs.sw.c_print(6), 2);
    EXPECT_EQ((std::vector<int>{rs.sw.s_print(1), rs.sw.s_print(2), rs.sw.s_print(3)}), (std::vector<int>{1, 1, 0}));
    // The pass stops right after the output-control record; the next line is left for the second
    // pass.
    EXPECT_EQ(r.next_line, "line after the output control");
    // Caption block, then the files in the order they were opened: protocol 13, the two profile
    // files, further file 40, then the catalogues 20 to 22. Only the protocol line is compared
    // without padding.
    EXPECT_EQ(r.protocol, "\n\n" + rule() + " Open Files\n" + rule() + "\n\n" + " Files opened:\nUnit        Name\n" +
                              "  13  run.out\n" + list_line("  26", "run.01.prf.csv") +
                              list_line("  30", "run.01.prf.sdo") + list_line("  40", "add1.dat") +
                              list_line("  20", "cont.cat") + list_line("  21", "lith.cat") +
                              list_line("  22", "surf.cat"));
}

TEST_F(Fileman, LayeredGeometryNumbersTheModels) {
    const PassRun r = run_pass(layered());
    ASSERT_EQ(r.ierr, 0) << r.console;
    const RunSetup& rs = r.rs;
    EXPECT_EQ(rs.geo.nmod, 3);
    EXPECT_EQ(rs.geo.nlay, 2);
    // The counts run on from the first line to the second: models 1 and 2 from `40 30`, model 3
    // from `30`.
    EXPECT_EQ((std::vector<int>{rs.geo.ntimecells(1), rs.geo.ntimecells(2), rs.geo.ntimecells(3)}),
              (std::vector<int>{40, 30, 30}));
    // Start cell of each sub-layer model: 1, then 1 + 30 = 31, then 31 + 20 = 51. Entry 4 is 101 =
    // nix + 1, one past the last cell, which is why the table holds one entry more than models.
    EXPECT_EQ((std::vector<int>{rs.geo.ixstart(1), rs.geo.ixstart(2), rs.geo.ixstart(3), rs.geo.ixstart(4)}),
              (std::vector<int>{1, 31, 51, 101}));
    EXPECT_EQ(rs.geo.ncells(1, 2), 20);
    EXPECT_EQ(rs.geo.ncells(2, 1), 50);
    // nbtc is 0 in the layered mode: outlet 23, profile 24, outlet step file 25, profile step file 26.
    EXPECT_EQ(rs.dim.nbtc, 0);
    EXPECT_EQ((std::vector<int>{rs.un.ibtc(1), rs.un.iprf(1), rs.un.ibtc(2), rs.un.iprf(2)}),
              (std::vector<int>{23, 24, 25, 26}));
    EXPECT_TRUE(TempDir::exists("run.01.prf.csv"));

    // A travel-time cell count of 0 waits for an external distribution file (the
    // second pass refuses the model if the count is still 0 after its distribution).
    const PassRun zero = run_pass(with(layered(), "40 30\n30\n", "40 0\n30\n"));
    // 0 is accepted in this pass; only the count of model 2 changes.
    ASSERT_EQ(zero.ierr, 0) << zero.console;
    EXPECT_EQ(zero.rs.geo.ntimecells(2), 0);
}

// Section and format words found anywhere in the main file. The cases show which positions count
// and which word wins when several are present.
TEST_F(Fileman, SwitchWordsAndFormatWords) {
    struct Case {
        const char* name;
        std::string input;
        int checkparcels, checkretardation, iformat;
    };
    // `none` in the format section sets no format of its own, so a word elsewhere in the file
    // decides the code.
    const std::string fmt_none = with(base, "__FORMAT_OF_OUTPUT\nCSV\n", "__FORMAT_OF_OUTPUT\nnone\n");
    const Case cases[] = {
        {"CHECKPARCELS after __INTERNAL", with(base, "201204\n", "201204\n__INTERNAL\nCHECKPARCELS\n"), 1, 0, 2},
        {"CHECKRETARDATION anywhere, with a remark",
         "CHECKRETARDATION on\n" + with(base, "201204\n", "201204\n__INTERNAL\n"), 0, 1, 2},
        {"CHECKPARCELS before __INTERNAL", with(base, "201204\n", "201204\nCHECKPARCELS\n__INTERNAL\n"), 0, 0, 2},
        {"__INTERNAL before __VERSION", "__INTERNAL\nCHECKPARCELS\nCHECKRETARDATION\n" + base, 0, 0, 2},
        {"ASCII only before the section", "ASCII\n" + fmt_none, 0, 0, 1},
        {"CSV before the section", "CSV\n" + fmt_none, 0, 0, 2},
        {"ASCII after the section wins over CSV", "CSV\n" + with(fmt_none, "\nnone\n", "\nASCII\n"), 0, 0, 1},
        {"TECPLOT with more letters", with(fmt_none, "\nnone\n", "\nTECPLOTXYZ\n"), 0, 0, 3},
        {"MATLAB", with(fmt_none, "\nnone\n", "\nMATLAB\n"), 0, 0, 4},
    };
    // Codes seen in the cases: 1 ASCII, 2 CSV, 3 Tecplot (matched on its leading letters, so
    // `TECPLOTXYZ` counts), 4 MATLAB.
    for (const Case& c : cases) {
        const PassRun r = run_pass(c.input);
        EXPECT_EQ(r.ierr, 0) << c.name << "\n" << r.console;
        EXPECT_EQ(r.rs.sw.checkparcels, c.checkparcels) << c.name;
        EXPECT_EQ(r.rs.sw.checkretardation, c.checkretardation) << c.name;
        EXPECT_EQ(r.rs.sw.iformat, c.iformat) << c.name;
    }
}

TEST_F(Fileman, OutputControlRecordAndWhereTheFileIsLeft) {
    // Preset values that the record with code 0 must leave standing. `pr_mode(2)` 9 and
    // `c_print(1)` 7 are not values the input would give.
    RunSetup start;
    start.sw.pr_mode(2) = 9;
    start.sw.c_print(1) = 7;
    struct Case {
        const char* record;
        int code, first, last, c1, s3;
        const char* next;
    };
    const Case cases[] = {
        // Code 0: nothing more is read; the caller's values stay.
        {"0\n1 5\n1 0 0 0 0 2\n1 1 0\n", 0, 9, 0, 7, 0, "1 5"},
        // A range line with one value takes the second from the next line.
        {"-1\n3\n8\n0 1 1 1 1 1\n0 0 1\n", -1, 3, 8, 0, 1, "line after the output control"},
    };
    for (const Case& c : cases) {
        // Replaces the base's whole output-control record with the case's record; the rest of the
        // input is unchanged.
        const PassRun r = run_pass(with(base, "6\n1 5\n1 0 0 0 0 2\n1 1 0\n", c.record), 1, start);
        ASSERT_EQ(r.ierr, 0) << c.record << r.console;
        EXPECT_EQ(r.rs.sw.pr_mode(1), c.code) << c.record;
        EXPECT_EQ(r.rs.sw.pr_mode(2), c.first) << c.record;
        EXPECT_EQ(r.rs.sw.pr_mode(3), c.last) << c.record;
        EXPECT_EQ(r.rs.sw.c_print(1), c.c1) << c.record;
        EXPECT_EQ(r.rs.sw.s_print(3), c.s3) << c.record;
        EXPECT_EQ(r.next_line, c.next) << c.record;
    }
}

// With nbtc 2 and nprf 2: outlet and positions 23 to 25, profiles 26 and 27, their step files 28
// to 30, profile step files 31 and 32. The sim_mode and the format word decide which profile files
// are created.
TEST_F(Fileman, ProfileFilesByModeAndFormat) {
    struct Case {
        int sim_mode;
        const char* word;
        std::vector<std::string> opened, absent;
    };
    // Changes the last value of the dimension record, nprf, from 1 to 2. It is found by the
    // `__MASTER` section that follows it.
    const std::string two = with(base, "2\n1\n__MASTER", "2\n2\n__MASTER");
    const Case cases[] = {
        {1, "CSV", {"run.01.prf.csv", "run.02.prf.csv", "run.01.prf.sdo", "run.02.prf.sdo"}, {}},
        {1, "TECPLOT", {"run.01.prf.tp.dat", "run.01.prf.sdo", "run.02.prf.sdo"}, {"run.02.prf.tp.dat"}},
        {3, "CSV", {}, {"run.01.prf.csv", "run.01.prf.sdo"}},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so files created by an earlier case do not count as opened.
        TempDir fresh;
        std::string in = with(two, "__SIMULATION_MODE\n1\n", "__SIMULATION_MODE\n" + std::to_string(c.sim_mode) + "\n");
        in = with(in, "__FORMAT_OF_OUTPUT\nCSV\n", std::string("__FORMAT_OF_OUTPUT\n") + c.word + "\n");
        const PassRun r = run_pass(in);
        ASSERT_EQ(r.ierr, 0) << c.word << r.console;
        // nbtc 2, nprf 2: profiles 26, 27, their step files 31, 32.
        EXPECT_EQ(r.rs.un.iprf(2), 27);
        EXPECT_EQ(r.rs.un.iprf(4), 32);
        EXPECT_EQ(r.rs.fn.prfnam(4), pad("run.02.prf.sdo", 50));
        for (const std::string& f : c.opened) EXPECT_TRUE(TempDir::exists(f)) << c.word << " " << f;
        for (const std::string& f : c.absent) EXPECT_FALSE(TempDir::exists(f)) << c.word << " " << f;
    }
}

TEST_F(Fileman, RefusedInputs) {
    struct Case {
        const char* name;
        std::string input;
        int lang, ierr;
        std::string console;
    };
    // The base's whole dimension record. `dims_with` swaps in all eight values at once, so each
    // case writes the full record.
    const std::string dims = "__DIMENSIONS\n10\n5\n1\n1\n1\n1\n2\n1\n";
    auto dims_with = [&](const std::string& d) { return with(base, dims, "__DIMENSIONS\n" + d); };
    // One character over each limit: 47 against basnam's 46, and 51 against the catalogue names'
    // 50.
    const std::string long46 = std::string(47, 'b');
    const std::string long50 = std::string(51, 'c');
    const std::string ly = layered();
    const Case cases[] = {
        // Sections read before the protocol file is open: ierr 2.
        {"no __VERSION", with(base, "__VERSION\n201204\n", ""), 1, 2,
         read_error("__VERSION", "-> input file not compatible!")},
        {"version 201203, German", with(base, "201204", "201203"), 2, 2,
         read_error("__VERSION", "-> Eingabedatei nicht kompatibel!", 2)},
        {"no __VERSION, language 3 writes nothing", with(base, "__VERSION\n201204\n", ""), 3, 2, ""},
        {"21 title lines", with(base, "__TITEL\n2\n", "__TITEL\n21\n"), 1, 2,
         read_error("__TITEL", "-> too much lines for titel (max. = 20)!")},
        {"title lines cut by the end of the file", "__VERSION\n201204\n__TITEL\n3\nonly one\n", 1, 2,
         read_error("__TITEL")},
        {"sim_mode 6, value message English under German", with(base, "__SIMULATION_MODE\n1\n", "__SIMULATION_MODE\n6\n"),
         2, 2, "\n Parameter value of sim_mode is wrong!\n" + stop},
        {"sat_mode 0", with(base, "__SIMULATION_MODE\n1\n1\n1\n", "__SIMULATION_MODE\n1\n1\n0\n"), 1, 2,
         "\n Parameter value of sat_mode is wrong!\n" + stop},
        {"sim_mode unreadable", with(base, "__SIMULATION_MODE\n1\n", "__SIMULATION_MODE\nfive\n"), 1, 2,
         read_error("__SIMULATION_MODE", "sim_mode")},
        {"section __DIMENSIONS missing", with(base, "__DIMENSIONS\n", "__DIMENSION\n"), 1, 2,
         find_en("__DIMENSIONS") + read_error("__DIMENSIONS")},
        {"read error in the dimensions", dims_with("10\nfive\n1\n1\n1\n1\n2\n1\n"), 1, 2, read_error("__DIMENSIONS")},
        {"end of file in the dimensions", "__VERSION\n201204\n__TITEL\n0\n__SIMULATION_MODE\n1\n1\n1\n__DIMENSIONS\n10\n5\n",
         1, 2, eof_en},
        {"end of file in the dimensions, German",
         "__VERSION\n201204\n__TITEL\n0\n__SIMULATION_MODE\n1\n1\n1\n__DIMENSIONS\n10\n5\n", 2, 2,
         "\n Routine FILEMAN:\n -> Dateiende erreicht beim Lesen der Eingabedatei.\n\n\n"},
        {"nix 0", dims_with("0\n5\n1\n1\n1\n1\n2\n1\n"), 1, 2,
         "\n\n You set one or more of the dimensions\n  : nix - # of model cells\n  : nit - # of time steps\n"
         "  : nj  - # of lithological components\n  : nk  - # of grain size classes\n equal to zero.\n"
         " However, all these dimension must be >=1.\n So change and retry.\n" + stop},
        {"no solute", dims_with("10\n5\n1\n1\n0\n0\n2\n1\n"), 1, 2,
         "\n\n You set both the number of contaminants and the\n number of surfactants to zero.\n"
         " Without any solute no results can be expected.\n So change and retry.\n" + stop},
        {"11 contaminants", dims_with("10\n5\n1\n1\n11\n1\n2\n1\n"), 1, 2,
         "\n\n This version of TORVA is limited with\n respect to the # of contaminants, surfact-\n"
         " ants and lithocomponents it can dealt with.\n None of these components should exceed\n a number of 10 \n"
         " Please reduce the numbers as appropriate.\n" + stop},
        // Values the input rules let through but the fixed tables cannot hold.
        {"negative nix", dims_with("-10\n5\n1\n1\n1\n1\n2\n1\n"), 1, 2,
         "\n Parameter value of nix is out of range!\n It must be at least 1.\n" + stop +
             read_error("__DIMENSIONS", "nix")},
        {"nbtc 10", dims_with("10\n5\n1\n1\n1\n1\n10\n1\n"), 1, 2,
         out_of_range("nbtc", "   0 and    9") + read_error("__DIMENSIONS", "nbtc")},
        {"nprf 11, German", dims_with("10\n5\n1\n1\n1\n1\n2\n11\n"), 2, 2,
         out_of_range("nprf", "   0 and   10") + read_error("__DIMENSIONS", "nprf", 2)},
        // The layer geometry holds 19 models (its start cells take one entry more).
        {"nmod 20 in the layered mode", with(ly, "__SIMULATION_MODE\n5\n3\n", "__SIMULATION_MODE\n5\n20\n"), 1, 2,
         out_of_range("nmod", "   1 and   19") + read_error("__SIMULATION_MODE", "nmod")},
        {"1001 travel-time cells", with(ly, "40 30\n30\n", "40 1001\n30\n"), 1, 2,
         out_of_range("ntimecells", "   0 and 1000") + read_error("__TRAVEL_TIME_CELLS", "ntimecells")},
        {"negative travel-time cells", with(ly, "40 30\n30\n", "40 -1\n30\n"), 1, 2,
         out_of_range("ntimecells", "   0 and 1000") + read_error("__TRAVEL_TIME_CELLS", "ntimecells")},
        {"11 layers", with(ly, "__LAYER_GEOMETRY\n2\n", "__LAYER_GEOMETRY\n11\n"), 1, 2,
         out_of_range("nlay", "   1 and   10") + read_error("__LAYER_GEOMETRY", "nlay")},
        {"sub-layers differ from nmod", with(ly, "2\n30 20\n1\n50\n", "2\n30 20\n2\n25 25\n"), 1, 2,
         "\n Sum of sub-layers (   4) differs from nmod (   3)!\n" + stop + read_error("__LAYER_GEOMETRY", "nsublay")},
        {"cells differ from nix", with(ly, "1\n50\n__MASTER", "1\n40\n__MASTER"), 1, 2,
         "\n Sum of cells (    90) differs from nix (   100)!\n" + stop + read_error("__LAYER_GEOMETRY", "ncells")},
        {"read error in the layer geometry", with(ly, "30 20", "30 x"), 1, 2, read_error("__LAYER_GEOMETRY", "ncells")},
        {"base name of 47 characters", with(base, "\nrun\n", "\n" + long46 + "\n"), 1, 2,
         "\n Name given for basnam is longer than 46 characters!\n" + stop + read_error("__MASTER_FILENAME", "basnam")},
        // The reason names the folder, absolute ("<here>": the test's working folder).
        {"protocol file cannot be opened", with(base, "\nrun\n", "\n'nodir/run'\n"), 1, 2,
         "\n\n\n\n\n Subroutine FILEMAN:\n -> File cannot be opened: " + pad("nodir/run.out", 50) +
             "\n    run.out cannot be created in the folder <here>/nodir:\n    no folder of that name exists.\n\n\n"},
        // Sections read after the protocol file is open: ierr 1.
        {"catalogue name of 51 characters", with(base, "cont.cat\n", long50 + "\n"), 1, 1,
         "\n Name given for cati_nam is longer than 50 characters!\n" + stop +
             read_error("__DATA_BASE_FILES", "cati_nam")},
        // Capacities that size run-level arrays indexed from 1 on.
        {"mxv 0", with(base, "__SIMULATION_PARAMETER\n1000\n", "__SIMULATION_PARAMETER\n0\n"), 1, 1,
         at_least_1("mxv") + read_error("__SIMULATION_PARAMETER", "mxv")},
        {"mxip -3", with(base, "1000\n50\n", "1000\n-3\n"), 1, 1,
         at_least_1("mxip") + read_error("__SIMULATION_PARAMETER", "mxip")},
        {"mxpic 0", with(base, "50\n100\n20\n", "50\n0\n20\n"), 1, 1,
         at_least_1("mxpic") + read_error("__SIMULATION_PARAMETER", "mxpic")},
        // Sub-time-steps, series terms and grain nodes serve features a run may not use:
        // 0 is enough here, their users refuse too few.
        {"mxitsub -1", with(base, "100\n20\n1.0e-6", "100\n-1\n1.0e-6"), 1, 1,
         at_least("mxitsub", 0) + read_error("__SIMULATION_PARAMETER", "mxitsub")},
        {"mxterm and n_inf -1", with(base, "30\n30\n2.0e-6", "-1\n-1\n2.0e-6"), 1, 1,
         at_least("mxterm", 0) + read_error("__SIMULATION_PARAMETER", "mxterm")},
        {"nrad -1", with(base, "1.0e-15\n11\n12\n", "1.0e-15\n-1\n12\n"), 1, 1,
         at_least("nrad", 0) + read_error("__SIMULATION_PARAMETER", "nrad")},
        {"mxp 0, German", with(base, "\n6\n0.95", "\n0\n0.95"), 2, 1,
         at_least_1("mxp") + read_error("__SIMULATION_PARAMETER", "mxp", 2)},
        {"n_inf above mxterm", with(base, "30\n30\n2.0e-6", "30\n31\n2.0e-6"), 1, 1,
         "\n n_inf must be lower or equal   30\n" + stop + read_error("__SIMULATION_PARAMETER")},
        {"21 further files", with(base, "__FURTHER_INPUT_FILES\n1\n", "__FURTHER_INPUT_FILES\n21\n"), 1, 1,
         "\n No. of additional files you want to open\n exceeds maximum of 20 files.\n" + stop +
             read_error("__FURTHER_INPUT_FILES")},
        {"further unit ifree", with(base, "40 add1.dat", "31 add1.dat"), 1, 1,
         "\n Units below 32 cannot be used.\n\n Please use larger file unit numbers\n for additional input files.\n" +
             stop + read_error("__FURTHER_INPUT_FILES")},
        {"further unit 200", with(base, "40 add1.dat", "200 add1.dat"), 1, 1,
         "\n Units beyond 199 cannot be used.\n\n Please use larger file unit numbers\n for additional input files.\n" +
             stop + read_error("__FURTHER_INPUT_FILES")},
        {"further unit twice", with(base, "1\n40 add1.dat", "2\n40 add1.dat\n40 add1.dat"), 1, 1,
         "\n Unit  40 is given for two additional files.\n\n Please use a unit number of its own\n"
         " for every additional input file.\n" + stop + read_error("__FURTHER_INPUT_FILES")},
        {"further entry cut by the end of the file", base.substr(0, base.find("40 add1.dat")), 1, 1,
         read_error("__FURTHER_INPUT_FILES")},
        {"further file missing", with(base, "40 add1.dat", "40 nofile.dat"), 1, 1,
         file_missing("Additional input file does not exist: ", "nofile.dat")},
        // Base names too long for the breakthrough and profile names (base + 7 + extension
        // in 50 characters): 39 with ASCII or CSV, 36 with Tecplot or MATLAB.
        {"base name too long for the output names", with(base, "\nrun\n", "\n" + std::string(40, 'r') + "\n"), 1,
         1, too_long(39)},
        {"base name too long for the Tecplot names",
         with(with(base, "\nrun\n", "\n" + std::string(37, 'r') + "\n"), "\nCSV\n", "\nTECPLOT\n"), 1, 1,
         too_long(36)},
        {"base name too long, no profiles",
         with(with(base, "\nrun\n", "\n" + std::string(40, 'r') + "\n"), "2\n1\n__MASTER", "2\n0\n__MASTER"), 1, 1,
         too_long(39)},
        {"base name too long for MATLAB names, no profiles",
         with(with(with(base, "\nrun\n", "\n" + std::string(37, 'r') + "\n"), "\nCSV\n", "\nMATLAB\n"),
              "2\n1\n__MASTER", "2\n0\n__MASTER"),
         1, 1, too_long(36)},
        {"__FORMAT_OF_OUTPUT missing: the output control is not found either",
         with(base, "__FORMAT_OF_OUTPUT\n", "__FORMAT\n"), 1, 1,
         find_en("__FORMAT_OF_OUTPUT") + find_en("__OUTPUT_CONTROL")},
        {"__OUTPUT_CONTROL missing", with(base, "__OUTPUT_CONTROL\n", "__OUTPUT\n"), 1, 1, find_en("__OUTPUT_CONTROL")},
        {"end of file in the output control", base.substr(0, base.find("1 0 0 0 0 2")), 1, 1, eof_en},
        {"catalogue missing", with(base, "lith.cat\n", "nolith.cat\n"), 1, 1,
         file_missing("Data base file does not exist: ", "nolith.cat")},
        {"catalogue missing, German", with(base, "lith.cat\n", "nolith.cat\n"), 2, 1,
         "\n\n\n\n\n Routine FILEMAN:\n -> Katalogdatei nicht vorhanden: " + pad("nolith.cat", 50) + "\n\n\n"},
    };
    for (const Case& c : cases) {
        // An empty input marks an edit whose search text was not found in the base; running it
        // would test the wrong thing.
        ASSERT_FALSE(c.input.empty()) << c.name << ": test edit did not apply";
        // Keeps an earlier case's `run.out` or created files from being seen by this case.
        TempDir fresh;
        const PassRun r = run_pass(c.input, c.lang);
        EXPECT_EQ(r.ierr, c.ierr) << c.name;
        std::string console = c.console;
        // 6 is the length of `<here>`. The expected path is only known at run time, as the folder
        // the test runs in.
        if (const auto at = console.find("<here>"); at != std::string::npos)
            console.replace(at, 6, std::filesystem::current_path().string());
        EXPECT_EQ(r.console, console) << c.name;
        // Refusals with `ierr` 2 happen before the protocol file is opened, so no `run.out` may
        // exist.
        if (c.ierr == 2) {
            EXPECT_EQ(r.protocol, "<none>") << c.name;
        }
        // A missing further input file is reported, not created.
        EXPECT_FALSE(TempDir::exists("nofile.dat")) << c.name;
    }
}

TEST_F(Fileman, LongestBaseNames) {
    // With profiles the name is the base and 11 characters (CSV): 39 fill the 50 exactly.
    const std::string b39(39, 'r');
    // 39 characters plus `.01.prf.csv` (11) fill the 50-column name exactly; one more is refused
    // as too long.
    PassRun r = run_pass(with(base, "\nrun\n", "\n" + b39 + "\n"));
    ASSERT_EQ(r.ierr, 0) << r.console;
    EXPECT_EQ(r.rs.fn.prfnam(1), b39 + ".01.prf.csv");
    EXPECT_TRUE(TempDir::exists(b39 + ".01.prf.sdo"));
    // Tecplot: 36 characters fill the 50 with ".prf.tp.dat".
    TempDir fresh;
    const std::string b36(36, 's');
    // 36 characters plus `.01.prf.tp.dat` (14) make 50.
    r = run_pass(with(with(base, "\nrun\n", "\n" + b36 + "\n"), "\nCSV\n", "\nTECPLOT\n"));
    ASSERT_EQ(r.ierr, 0) << r.console;
    EXPECT_EQ(r.rs.fn.prfnam(1), b36 + ".01.prf.tp.dat");
}

TEST_F(Fileman, TenProfilesAreNumberedInTwoDigits) {
    // nbtc 2, nprf 10: outlet and positions 23-25, profiles 26-35, step files 36-38,
    // 39-48, so ifree is 49 and the further file moves to unit 50.
    std::string in = with(base, "2\n1\n__MASTER", "2\n10\n__MASTER");
    in = with(in, "40 add1.dat", "50 add1.dat");
    const PassRun r = run_pass(in);
    ASSERT_EQ(r.ierr, 0) << r.console;
    // Profile numbers are written in two digits, `09` and `10`. Entry 20 = nprf + 10 is the step
    // file of profile 10.
    EXPECT_EQ(r.rs.fn.prfnam(9), pad("run.09.prf.csv", 50));
    EXPECT_EQ(r.rs.fn.prfnam(10), pad("run.10.prf.csv", 50));
    EXPECT_EQ(r.rs.fn.prfnam(20), pad("run.10.prf.sdo", 50));
    // Unit 39 follows the outlet step files 36 to 38; it is the step file of profile 1.
    EXPECT_EQ((std::vector<int>{r.rs.un.iprf(10), r.rs.un.iprf(11), r.rs.un.iprf(20)}), (std::vector<int>{35, 39, 48}));
    EXPECT_NE(r.protocol.find(list_line("  35", "run.10.prf.csv")), std::string::npos);
}

// The lithocomponent catalogue is missing. The contaminant catalogue, opened before it, stays on
// unit 20 and in the protocol list. The surface catalogue, after it, gets no unit and stays 0.
TEST_F(Fileman, MissingCatalogueLeavesTheEarlierOneOpen) {
    const PassRun r = run_pass(with(base, "lith.cat\n", "nolith.cat\n"));
    ASSERT_EQ(r.ierr, 1);
    EXPECT_EQ(r.rs.un.icati, 20);
    EXPECT_EQ(r.rs.un.icatj, 21);
    EXPECT_EQ(r.rs.un.icatm, 0);
    EXPECT_NE(r.protocol.find(list_line("  20", "cont.cat")), std::string::npos);
}

}  // namespace
}  // namespace torva
