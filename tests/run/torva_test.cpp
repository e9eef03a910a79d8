// Program start and end: the search for the main input file with its one prompt, the
// normal end, the premature end with its blocks and "err.msg", the closing of all files,
// the count warnings, the layer error block; and the built program run as a user would.
//
// Expected texts are the program's lines; the exit status is 0 at the normal end and
// 1 at every other end (a failure must not be reported as success).
#include "run/torva.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/scratch.hpp"
#include "runtime/memory.hpp"

namespace torva {
namespace {

using test_support::pad;
using test_support::TempDir;
using test_support::with;

struct Outcome {
    int status = -1;
    std::string console;
};

Outcome run_here(const std::string& typed = "") {
    std::ostringstream con;
    std::istringstream in(typed);
    Units units(con, in);
    Outcome o;
    o.status = run_program(units);
    o.console = con.str();
    return o;
}

// The first pass's test input with a time step that its column can run: 30 s, below
// the passage time 35 s of a cell (0.1 m at 1.0e-3 m/s over porosity 0.35).
std::string base_input() {
    return with(TempDir::read(std::string(TORVA_TEST_DATA) + "/pass1/base.inp"), "__TIME_DATA\n1\n60.0\n",
                "__TIME_DATA\n1\n30.0\n");
}

void put_input_set(const std::string& main_name, const std::string& text) {
    TempDir::write(main_name, text);
    for (const char* f : {"cont.cat", "lith.cat", "surf.cat", "add1.dat"}) TempDir::copy_data(std::string("pass1/") + f, f);
}

const std::string search_lines = "\n\n Main input file torva.inp does not exist.\n Please enter an alternative name: \n";
const std::string give_up =
    "\n\n It looks like you are having problems to find\nan appropriate input file.\nTORVA will stop now.\n\n\n";
const std::string normal_end_de = "\n\n TORVA: Regulaeres Programmende\n\n Alle Dateien geschlossen.\n";
// A run of one layer to its normal end: the layer's start line, what the layer writes
// (its progress rows depend on the simulation), its completion line and the end.
const std::string layer_start_de = "\n Simulation von Schicht Nr.  1 gestartet.\n\n Starting calculation ...\n";
const std::string layer_done_de = "\n Simulation von Schicht Nr.  1 beendet.\n" + normal_end_de;
bool one_layer_run(const std::string& console, const std::string& before = "", const std::string& after = "") {
    const std::string head = before + layer_start_de, tail = layer_done_de + after;
    return console.size() >= head.size() + tail.size() && console.starts_with(head) && console.ends_with(tail);
}
const std::string first_pass_de =
    "\n Programm TORVA:\n -> Fehler in der Vorbereitung der Simulation\n"
    " oder in der Dateiverwaltung (Routine FILEMAN).\n Das Programm stoppt jetzt.\n";
const std::string first_pass_en =
    "\n Program TORVA:\n -> Error while managing the input and output\n files in subroutine FILEMAN.\n"
    " The program will stop now.\n";

const std::string closing = "\n Alle Dateien geschlossen.\n";
const std::string premature2 =
    "\n TORVA: Vorzeitiges Programmende\n Sehr wahrscheinlich ist die Eingabedatei fehlerhaft.\n"
    " Bitte beachten Sie die Fehlermeldungen zuvor.\n Aendern Sie die Eingabedaten entsprechend und versuchen\n"
    " Sie es erneut. Kopf hoch!\n";
// The first pass's block of an output file it cannot create, with the reason lines.
std::string cannot_create(const std::string& name, const std::string& reason) {
    return "\n\n\n\n\n Routine FILEMAN:\n -> Datei kann nicht geoeffnet werden: " + pad(name, 50) + "\n" + reason +
           "\n\n";
}
const std::string read_only_de =
    "    das Programm darf in diesen Ordner nicht schreiben (schreibgeschuetzt).\n"
    "    Starten Sie es in einem Ordner mit Schreibrecht; die Eingabedatei ist\n    nicht die Ursache.\n";

TEST(MainInputSearch, AsksOnceThenRunsOrStops) {
    struct Case {
        const char* name;
        std::string main_file;  // where the input set's main file is put ("" for none)
        std::string typed;
        int status;
        std::string console;  // at status 0: what stands before the layer's lines
    };
    const std::string name50 = std::string(49, 'n') + "x";
    const Case cases[] = {
        {"torva.inp present: no prompt", "torva.inp", "", 0, ""},
        {"typed name present", "other.inp", "other.inp\n", 0, search_lines},
        {"typed name of 60 characters is cut to 50", name50, name50 + std::string(10, 'y') + "\n", 0, search_lines},
        {"typed name missing", "", "nosuch.inp\n", 1, search_lines + give_up},
        {"empty typed line", "", "\n", 1, search_lines + give_up},
        {"no answer at all", "", "", 1, search_lines + give_up},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (!c.main_file.empty()) put_input_set(c.main_file, base_input());
        const Outcome o = run_here(c.typed);
        EXPECT_EQ(o.status, c.status) << c.name;
        if (c.status == 0) {
            EXPECT_TRUE(one_layer_run(o.console, c.console)) << c.name << o.console;
        } else {
            EXPECT_EQ(o.console, c.console) << c.name;
        }
        if (c.status != 0) {
            EXPECT_FALSE(TempDir::exists("err.msg")) << c.name;
            EXPECT_FALSE(TempDir::exists("run.out")) << c.name;
        }
    }
}

TEST(ProgramEnd, NormalEndClosesAllAndLeavesAnOldStatusFile) {
    TempDir dir;
    put_input_set("torva.inp", base_input());
    TempDir::write("err.msg", "1\n");
    const Outcome o = run_here();
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(one_layer_run(o.console)) << o.console;
    EXPECT_EQ(TempDir::read("err.msg"), "1\n");
    const std::string protocol = TempDir::read("run.out");
    const std::string tail = "\n Alle Dateien geschlossen.\n";
    ASSERT_GE(protocol.size(), tail.size());
    EXPECT_EQ(protocol.substr(protocol.size() - tail.size()), tail);
}

// A protocol file that cannot take its records (a full disk: /dev/full accepts the
// open and fails when the buffered records are written) must not end as a success.
TEST(ProgramEnd, OutputThatNeverReachedTheDiskIsAFailure) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    TempDir dir;
    put_input_set("torva.inp", base_input());
    std::filesystem::create_symlink("/dev/full", "run.out");
    const Outcome o = run_here();
    EXPECT_EQ(o.status, 1);
    // Where the run notices the failed writes (a protocol dump that fails ends the layer)
    // depends on the buffering; the run must end with the block in any case.
    EXPECT_TRUE(o.console.ends_with("\n Alle Dateien geschlossen.\n"
                                    "\n Programm TORVA:\n -> Fehler beim Schreiben der Ausgabedateien:\n"
                                    "    sie sind moeglicherweise unvollstaendig.\n"))
        << o.console;
}

// Capacities a hand-edited file makes absurd (mxv of two thousand million parcels):
// refused before any array is allocated, instead of an out-of-memory kill.  The
// figures in MB are whatever the run needs and the machine has, so only their line is
// left out of the comparison.
TEST(ProgramEnd, DimensionsBeyondTheMachinesMemoryAreRefused) {
    TempDir dir;
    put_input_set("torva.inp", with(base_input(), "__SIMULATION_PARAMETER\n1000\n", "__SIMULATION_PARAMETER\n2000000000\n"));
    const Outcome o = run_here();
    EXPECT_EQ(o.status, 1);
    const std::string head = "\n Programm TORVA:\n -> Die Dimensionen und Kapazitaeten der Eingabedatei\n    benoetigen ";
    const std::string tail = " MB.\n Das Programm stoppt jetzt.\n\n TORVA: Vorzeitiges Programmende\n";
    ASSERT_EQ(o.console.substr(0, head.size()), head) << o.console;
    EXPECT_NE(o.console.find(tail), std::string::npos) << o.console;
    EXPECT_EQ(TempDir::read("err.msg"), "1\n");
    EXPECT_NE(TempDir::read("run.out").find("\n Program TORVA:\n -> The dimensions and capacities of the input file\n    need "),
              std::string::npos);
}

// Capacities far beyond what the run touches (mxv 20000 and mxip 2000: each parcel array
// holds mxv*mxip*ncomp elements, about 4 GB in all) are allocated without touching
// their pages, so the run gets on to the second pass at once and ends with that pass's
// own block for the damaged boundary line.
TEST(ProgramEnd, LargeUntouchedCapacitiesReachTheSecondPass) {
    if (usable_memory_bytes() < 8.0e9) GTEST_SKIP() << "less than 8 GB usable memory";
    TempDir dir;
    std::string text = with(base_input(), "__SIMULATION_PARAMETER\n1000\n50\n", "__SIMULATION_PARAMETER\n20000\n2000\n");
    text = with(text, "__BOUNDARY_CONDITIONS\n2 0.0", "__BOUNDARY_CONDITIONS\nabc 0.0");
    ASSERT_FALSE(text.empty());
    put_input_set("torva.inp", text);
    const Outcome o = run_here();
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.console.find("\n Routine READIN:\n -> Fehler beim Lesen der Inputdatei:\n INFO-1: __BOUNDARY_CONDITIONS"),
              std::string::npos)
        << o.console;
    EXPECT_EQ(o.console.find("Speicher"), std::string::npos) << o.console;
}

TEST(ProgramEnd, PrematureEndsOfTheFirstPass) {
    const std::string base = base_input();
    const std::string premature1 =
        "\n TORVA: Vorzeitiges Programmende\n Bitte sehen Sie in der Datei *.out nach Fehlermeldungen.\n"
        " Aendern Sie die Eingabedaten entsprechend und versuchen\n Sie es erneut. Kopf hoch!\n\n";
    const std::string missing_cat = "\n\n\n\n\n Routine FILEMAN:\n -> Katalogdatei nicht vorhanden: " +
                                    pad("nolith.cat", 50) + "\n\n\n";
    struct Case {
        const char* name;
        std::string input;
        std::string console;
        std::string protocol_tail;  // "" when no protocol file may exist
    };
    const Case cases[] = {
        {"before the protocol file (ierr 2)", with(base, "__VERSION\n201204\n", ""),
         "\n Routine FILEMAN:\n -> Fehler beim Lesen der Eingabedatei.\n INFO-1: " + pad("__VERSION", 40) +
             "\n INFO-2: " + pad("-> Eingabedatei nicht kompatibel!", 40) + "\n" + first_pass_de + premature2 +
             closing,
         ""},
        {"after the protocol file (ierr 1)", with(base, "lith.cat\n", "nolith.cat\n"),
         missing_cat + first_pass_de + premature1 + closing,
         first_pass_en + "\n\n\n\n TORVA: Vorzeitiges Programmende\n\n" + closing},
        // A further input file on unit 66 must not keep the status file from being written.
        {"further input file on unit 66", with(with(base, "40 add1.dat", "66 add1.dat"), "lith.cat\n", "nolith.cat\n"),
         missing_cat + first_pass_de + premature1 + closing,
         first_pass_en + "\n\n\n\n TORVA: Vorzeitiges Programmende\n\n" + closing},
        // A refused count of further files must not be used to close files beyond the table.
        {"21 further files refused", with(base, "__FURTHER_INPUT_FILES\n1\n", "__FURTHER_INPUT_FILES\n21\n"),
         "\n No. of additional files you want to open\n exceeds maximum of 20 files.\n TORVA will stop now.\n"
         "\n Routine FILEMAN:\n -> Fehler beim Lesen der Eingabedatei.\n INFO-1: " +
             pad("__FURTHER_INPUT_FILES", 40) + "\n INFO-2: " + pad("", 40) + "\n" + first_pass_de + premature1 +
             closing,
         first_pass_en + "\n\n\n\n TORVA: Vorzeitiges Programmende\n\n" + closing},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.input.empty()) << c.name;
        TempDir dir;
        put_input_set("torva.inp", c.input);
        const Outcome o = run_here();
        EXPECT_EQ(o.status, 1) << c.name;
        EXPECT_EQ(o.console, c.console) << c.name;
        EXPECT_EQ(TempDir::read("err.msg"), "1\n") << c.name;
        if (c.protocol_tail.empty()) {
            EXPECT_FALSE(TempDir::exists("run.out")) << c.name;
        } else {
            const std::string protocol = TempDir::read("run.out");
            ASSERT_GE(protocol.size(), c.protocol_tail.size()) << c.name;
            EXPECT_EQ(protocol.substr(protocol.size() - c.protocol_tail.size()), c.protocol_tail) << c.name;
        }
    }
}

TEST(ProgramEnd, PrematureEndBlockByFlagAndLanguage) {
    struct Case {
        int ierr, lang;
        std::string console;
    };
    const Case cases[] = {
        {1, 1,
         "\n TORVA: Premature end of program\n Please check file *.out for error messages.\n"
         " Modify input data accordingly and try again. Cheer up!\n\n\n\n All files closed.\n"},
        {2, 1,
         "\n TORVA: Premature end of program\n Most likely there is a mistake in the input data file.\n"
         " See above for corresponding error messages.\n Modify input data accordingly and try again. Cheer up!\n"
         "\n\n All files closed.\n"},
        {1, 3, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::ostringstream con;
        Units units(con);
        RunSetup rs;
        EXPECT_EQ(premature_end(units, rs, c.lang, c.ierr), 1);
        EXPECT_EQ(con.str(), c.console) << c.ierr << " " << c.lang;
        EXPECT_EQ(TempDir::read("err.msg"), "1\n");
    }
}

TEST(ProgramEnd, ClosfilKeepsFurtherAndProfileFilesAfterAnEarlyFailure) {
    TempDir dir;
    std::ostringstream con;
    Units units(con);
    UnitNumbers un;
    un.iunit = 11;
    un.iout = 13;
    un.nadd = 1;
    un.iadd(1) = 40;
    un.iprf(1) = 23;
    TempDir::write("a.dat", "1\n");
    for (int ierr : {2, 1}) {
        units.open(11, "a.dat", OpenMode::old);
        units.open(13, "p.out", OpenMode::replace);
        units.open(40, "a.dat", OpenMode::old);
        units.open(23, "prf.asc", OpenMode::replace);
        closfil(units, un, 1, 1, ierr);
        EXPECT_FALSE(units.is_open(11));
        EXPECT_FALSE(units.is_open(13));
        EXPECT_EQ(units.is_open(40), ierr == 2);
        EXPECT_EQ(units.is_open(23), ierr == 2);
        EXPECT_EQ(TempDir::read("p.out"), "\n All files closed.\n");
    }
    EXPECT_EQ(con.str(), "\n All files closed.\n\n All files closed.\n");
}

TEST(Counts, WarningsFromFiftyValuesOn) {
    struct Case {
        int nc, ns, fc, fs;
        int ncomp, ncol;
        std::string console;
    };
    // ncol = 5*fc*nc + 2*fs*ns: 9 and 2 give 49, 10 contaminants alone give 50.
    const Case cases[] = {
        {9, 2, 1, 1, 11, 49, ""},
        {10, 1, 1, 0, 10, 50, "\n WARNING: # of entries in profile data > 50!\n"},
        {10, 10, 1, 1, 20, 70, "\n WARNING: # of entries in profile data > 50!\n"},
        // Beyond the component capacity, only to see the second warning from 50 values on.
        {40, 10, 1, 1, 50, 220,
         "\n WARNING: # of entries in profile data > 50!\n\n WARNING: # of entries in btc data > 50!\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream con;
        Units units(con);
        Dimensions d;
        d.nc = c.nc;
        d.ns = c.ns;
        d.fc = c.fc;
        d.fs = c.fs;
        const Counts k = component_counts(units, d);
        EXPECT_EQ(k.ncomp, c.ncomp);
        EXPECT_EQ(k.ncomp_btc, c.ncomp);
        EXPECT_EQ(k.ncol, c.ncol);
        EXPECT_EQ(con.str(), c.console);
    }
}

TEST(LayerErrorBlock, ConsoleByLanguageAndEnglishProtocolCopy) {
    TempDir dir;
    std::ostringstream con;
    Units units(con);
    units.open(13, "p.out", OpenMode::replace);
    layer_error_block(units, 1, 13, 3);
    layer_error_block(units, 2, 13, 12);
    units.close(13);
    EXPECT_EQ(con.str(),
              "\n Program TORVA:\n -> Error in main part of TORVA while simulating layer no.  3\n"
              " The program will stop now.\n"
              "\n Programm TORVA:\n -> Fehler im Hauptprogramm (Routine MAIN) waehrend der Simulation von Schicht "
              "Nr. 12\n Das Programm stoppt jetzt.\n");
    const std::string copy = "\n Program TORVA:\n -> Error in main part of TORVA.\n The program will stop now.\n";
    EXPECT_EQ(TempDir::read("p.out"), copy + copy);
}

// A layer file that cannot be created (a folder of its name stands in the way) ends
// the run: the file's block, the layer error block, the premature end and "err.msg".
TEST(ProgramEnd, LayerFileThatCannotBeCreated) {
    TempDir dir;
    put_input_set("torva.inp", base_input());
    std::filesystem::create_directory("run.01.dat");
    const Outcome o = run_here();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.console, "\n Simulation von Schicht Nr.  1 gestartet.\n"
                         "\n Routine OPENMODFIL:\n -> Datei kann nicht geoeffnet werden: " + pad("run.01.dat", 50) +
                         "\n    run.01.dat kann im Ordner " + dir.path().string() + " nicht angelegt werden:\n"
                         "    dort steht ein Ordner dieses Namens.\n Das Programm stoppt jetzt.\n"
                         "\n Programm TORVA:\n -> Fehler im Hauptprogramm (Routine MAIN) waehrend der Simulation "
                         "von Schicht Nr.  1\n Das Programm stoppt jetzt.\n"
                         "\n TORVA: Vorzeitiges Programmende\n Bitte sehen Sie in der Datei *.out nach Fehlermeldungen.\n"
                         " Aendern Sie die Eingabedaten entsprechend und versuchen\n Sie es erneut. Kopf hoch!\n\n"
                         "\n Alle Dateien geschlossen.\n");
    EXPECT_EQ(TempDir::read("err.msg"), "1\n");
    EXPECT_NE(TempDir::read("run.out").find("\n Subroutine OPENMODFIL:\n -> File cannot be opened: " +
                                            pad("run.01.dat", 50) + "\n    run.01.dat cannot be created in the folder " +
                                            dir.path().string() + ":\n    a folder of that name stands in its place.\n"
                                            " The program will stop now.\n\n Program TORVA:\n"),
              std::string::npos);
}

// An output file or the status file that the working folder does not take: the block
// names the file, its folder (absolute) and why, above the premature end, whose fixed
// line blames the input file; a status file that cannot be written is said to be
// missing.  The texts are the program's own lines.
TEST(ProgramEnd, FileTheFolderDoesNotTakeIsNamedWithItsFolderAndWhy) {
    struct Case {
        const char* name;
        std::string input;
        const char* folder_in_the_way;  // made before the run
        std::string console;            // "<here>" stands for the working folder
        bool status_file;
    };
    const std::string base = base_input();
    const std::string in_the_way = "    dort steht ein Ordner dieses Namens.\n";
    const std::string no_status =
        "\n Programm TORVA: keine Statusdatei\n    err.msg kann im Ordner <here> nicht angelegt werden:\n" + in_the_way;
    const Case cases[] = {
        {"a folder named like the protocol", base, "run.out",
         cannot_create("run.out", "    run.out kann im Ordner <here> nicht angelegt werden:\n" + in_the_way) +
             first_pass_de + premature2 + closing,
         true},
        {"the base name in a folder that does not exist", with(base, "\nrun\n", "\n'nodir/run'\n"), nullptr,
         cannot_create("nodir/run.out", "    run.out kann im Ordner <here>/nodir nicht angelegt werden:\n"
                                        "    einen Ordner dieses Namens gibt es nicht.\n") +
             first_pass_de + premature2 + closing,
         true},
        {"a folder named like the status file", with(base, "__VERSION\n201204\n", ""), "err.msg",
         "\n Routine FILEMAN:\n -> Fehler beim Lesen der Eingabedatei.\n INFO-1: " + pad("__VERSION", 40) +
             "\n INFO-2: " + pad("-> Eingabedatei nicht kompatibel!", 40) + "\n" + first_pass_de + premature2 +
             no_status + closing,
         false},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.input.empty()) << c.name;
        TempDir dir;
        put_input_set("torva.inp", c.input);
        if (c.folder_in_the_way != nullptr) std::filesystem::create_directory(c.folder_in_the_way);
        const Outcome o = run_here();
        EXPECT_EQ(o.status, 1) << c.name;
        std::string console = c.console;
        for (auto at = console.find("<here>"); at != std::string::npos; at = console.find("<here>"))
            console.replace(at, 6, dir.path().string());
        EXPECT_EQ(o.console, console) << c.name;
        if (c.status_file) {
            EXPECT_EQ(TempDir::read("err.msg"), "1\n") << c.name;
        }
    }
}

// A read-only working folder: nothing can be created, the protocol first.  The block
// says so, and that no status file could be left; the exit status is the only trace.
TEST(ProgramEnd, ReadOnlyWorkingFolderSaysSoAndLeavesNoStatusFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "run as root, which may write into a read-only folder: the folder refuses nothing";
    namespace fs = std::filesystem;
    TempDir dir;
    put_input_set("torva.inp", base_input());
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(dir.path(), write, fs::perm_options::remove);
    const Outcome o = run_here();
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
    const std::string here = dir.path().string();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.console, cannot_create("run.out", "    run.out kann im Ordner " + here + " nicht angelegt werden:\n" +
                                                      read_only_de) +
                             first_pass_de + premature2 + "\n Programm TORVA: keine Statusdatei\n    err.msg kann im Ordner " +
                             here + " nicht angelegt werden:\n" + read_only_de + closing);
    EXPECT_FALSE(TempDir::exists("err.msg"));
    EXPECT_FALSE(TempDir::exists("run.out"));
}

// The built program, run as a new user would.
// The layered mode's travel-time preparation fails before any layer starts (an
// analytic layer whose area has to reach 1.5, more than a density holds): the
// premature end follows at once, without a layer's start line and without the layer
// error block; the distribution's own failure block stands in the protocol.
TEST(ProgramEnd, LayeredDistributionThatFailsEndsBeforeTheFirstLayer) {
    TempDir dir;
    std::string text = with(base_input(), "__SIMULATION_MODE\n1\n1\n1\n",
                            "__SIMULATION_MODE\n5\n1\n1\n__TRAVEL_TIME_CELLS\n10\n");
    text = with(text, "__MASTER_FILENAME", "__LAYER_GEOMETRY\n1\n1\n10\n__MASTER_FILENAME");
    text = with(text, "__TIME_DATA\n1\n30.0\n", "__TIME_DATA\n1\n30.0\n__PDF_DATA\n0\n1 0.01\n");
    text = with(text, "6\n0.95\n", "6\n1.5\n");
    ASSERT_FALSE(text.empty());
    put_input_set("torva.inp", text);
    const Outcome o = run_here();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.console, "\n TORVA: Vorzeitiges Programmende\n Bitte sehen Sie in der Datei *.out nach Fehlermeldungen.\n"
                         " Aendern Sie die Eingabedaten entsprechend und versuchen\n Sie es erneut. Kopf hoch!\n\n"
                         "\n Alle Dateien geschlossen.\n");
    EXPECT_EQ(TempDir::read("err.msg"), "1\n");
    EXPECT_NE(TempDir::read("run.out").find("\nSum is too low.\nThe program will stop now.\n\n\n\n\n"
                                            " TORVA: Vorzeitiges Programmende\n"),
              std::string::npos);
    EXPECT_FALSE(TempDir::exists("run.01.dat"));
}

std::string run_exe(const std::string& typed, int& status) {
    TempDir::write("typed.txt", typed);
    const std::string cmd = std::string("\"") + TORVA_EXE + "\" < typed.txt > console.txt 2>&1; echo $? > status.txt";
    if (std::system(cmd.c_str()) != 0) status = -1;
    std::istringstream(TempDir::read("status.txt")) >> status;
    return TempDir::read("console.txt");
}

TEST(Program, EmptyFolderAsksOnceAndStopsWithFailure) {
    TempDir dir;
    int status = 0;
    const std::string console = run_exe("nosuch.inp\n", status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(console, search_lines + give_up);
    EXPECT_FALSE(TempDir::exists("err.msg"));
}

TEST(Program, ColumnExampleEndsNormally) {
    TempDir dir;
    for (const char* f : {"torva.inp", "contaminants.cat", "lithocomponents.cat"})
        std::filesystem::copy_file(std::filesystem::path(TORVA_EXAMPLES) / "column" / f, f);
    int status = -1;
    const std::string console = run_exe("", status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(one_layer_run(console)) << console;
    EXPECT_TRUE(TempDir::exists("column.out"));
    EXPECT_FALSE(TempDir::exists("err.msg"));
}

// A name on the command line is refused, not passed over for torva.inp: the folder
// holds a runnable column example, and a run of it would end with status 0.  Nothing
// is read or written but the block and "err.msg" (no protocol, no result file).
TEST(Program, CommandLineArgumentIsRefusedBeforeAnythingIsRead) {
    TempDir dir;
    for (const char* f : {"torva.inp", "contaminants.cat", "lithocomponents.cat"})
        std::filesystem::copy_file(std::filesystem::path(TORVA_EXAMPLES) / "column" / f, f);
    TempDir::write("other.inp", "");
    const std::string cmd = std::string("\"") + TORVA_EXE + "\" other.inp < /dev/null > console.txt 2>&1; echo $? > status.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    int status = -1;
    std::istringstream(TempDir::read("status.txt")) >> status;
    EXPECT_EQ(status, 1);
    const std::string block =
        "\n Programm TORVA:\n -> Das Programm nimmt keine Argumente auf der Kommandozeile an.\n"
        "    Es liest die Haupteingabedatei torva.inp im Arbeitsordner\n"
        "    und fragt, wenn sie fehlt, einmal nach einem anderen Namen.\n Das Programm stoppt jetzt.\n";
    EXPECT_EQ(TempDir::read("console.txt"), block + "\n TORVA: Vorzeitiges Programmende\n\n");
    // The input reference quotes the block as the user sees it, each line indented by two.
    std::string quoted;
    for (std::size_t at = 1, end = 0; at < block.size(); at = end + 1) {
        end = block.find('\n', at);
        quoted += "  " + block.substr(at, end - at) + "\n";
    }
    EXPECT_NE(TempDir::read(std::string(TORVA_EXAMPLES) + "/../docs/input.md").find(quoted), std::string::npos) << quoted;
    EXPECT_EQ(TempDir::read("err.msg"), "1\n");
    EXPECT_FALSE(TempDir::exists("column.out"));
    EXPECT_FALSE(TempDir::exists("column.01.dat"));
}

}  // namespace
}  // namespace torva
