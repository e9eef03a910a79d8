// read_t2d: the three forms of a series, every refusal and the time check, each case run
// with language codes 1 (English), 2 (German) and 3 (no text, same error flag).
// Expected rows are hand calculations from the input texts; message texts are the
// program's output (times as e12.4: 7200 is "  0.7200E+04").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/readers.hpp"
#include "read_fixture.hpp"

namespace torva {
namespace {

using readtest::kFurther;
using readtest::kMain;
using readtest::lines;

// Marks the elements of row 2 that the reader must leave alone; the expected rows use it through
// `u` wherever a step gets no value.
constexpr double kUnset = -9.0;
// Row 1 is filled with this value and never named in a call, so any write outside the requested
// row shows up as a change here.
constexpr double kOther = 5.0;  // the row that is not read

// Kinds of console block: err, end and incomplete carry the READ_T2D heading, while missing and
// warn carry the READIN heading and open with two empty lines.
enum class Blk { err, end, incomplete, missing, warn };
// One expected block; `tsim` and `tfile` are read only by the warn block and stay empty for the
// others.
struct Expect {
    Blk b;
    const char* tsim = "";  // warning: accumulated time, e12.4
    const char* tfile = "";
};

// Builds the exact text of one block for language 1 (English) or 2 (German); a case's blocks are
// joined in the order listed, so the console must hold them in that order.
std::string block(const Expect& e, int lang) {
    const bool en = lang == 1;
    // Language 3 writes no text, so the expected console is empty while the error flag is still
    // compared as for the other languages.
    if (lang != 1 && lang != 2) return "";
    switch (e.b) {
        case Blk::err:
            return en ? lines({"", " Subroutine READ_T2D:", " -> Error while reading input."})
                      : lines({"", " Routine READ_T2D:", " -> Fehler waehrend des Lesens der Daten."});
        case Blk::end:
            return en ? lines({"", " Subroutine READ_T2D:", " -> Reaching end of data while reading input."})
                      : lines({"", " Routine READ_T2D:", " -> Dateiende waehrend des Lesens der Daten erreicht."});
        case Blk::incomplete:
            return en ? lines({"", " Subroutine READ_T2D:", " -> Time data not complete."})
                      : lines({"", " Routine READ_T2D:", " -> Zeitreihe nicht vollstaendig."});
        case Blk::missing:
            // The wording is matched character for character against the program's output, so it
            // is kept here exactly as printed.
            return en ? lines({"", "", " Subroutine READIN:", " According to the input mode you chose you",
                               " wanna use self-generated data which is to",
                               " be read from file. This file needs to be",
                               " defined in section __FURTHER_INPUT_FILES.",
                               " This does nit seem to be the case. Please revise."})
                      : lines({"", "", " Routine READIN:", " Dem gewaehlten Eingabemodus zufolge",
                               " sollen extern erzeugte Daten eingelesen", " werden. Die Datei muss im Block",
                               " __FURTHER_INPUT_FILES definiert sein.", " Das aber scheint nicht der Fall zu sein.",
                               " Bitte korrigieren."});
        // Shows the accumulated simulation time next to the file's time for the step that differs:
        // at step 2 the steps give 3600 + 3600 = 7200, printed "  0.7200E+04", against the file's
        // 7300, printed "  0.7300E+04".
        case Blk::warn:
            return en ? lines({"", "", " Subroutine READIN:", " According to the input mode you chose",
                               " you wanna use self-generated data which", " is to be read from file. However, either",
                               " the number or length of time steps is", " not consistent with current simulation:",
                               std::string("  time value of simulation: ") + e.tsim,
                               std::string("  time value in file:       ") + e.tfile})
                      : lines({"", "", " Routine READIN:", " Dem gewaehlten Eingabemodus zufolge",
                               " sollen extern erzeugte Daten eingelesen", " werden. Externe Daten und Simulations-",
                               " parameter sind aber nicht konsistent:",
                               std::string("  Zeitwert in Simulation: ") + e.tsim,
                               std::string("  Zeitwert in Datei:       ") + e.tfile});
    }
    // Reached only by a value outside the enumerators, so the function returns a string on every
    // path.
    return "";
}

class ReadT2d : public readtest::ReaderFixture {};

// Four steps of 3600; the series goes into row 2 of a 2 x 4 array.
TEST_F(ReadT2d, FormsAndRefusals) {
    // `want` is row 2 after the call, step 1 first; `blocks` lists the console blocks in the order
    // they are expected.
    struct Case {
        const char* what;
        const char* main;
        const char* further;  // file on unit 40, nullptr: none
        std::vector<double> want;
        int ierr;
        std::vector<Expect> blocks;
        const char* next;  // next line of the main file, nullptr: not checked
    };
    const double u = kUnset;
    // The first time is 3600.00005, 5E-5 away from the simulated 3600, so it passes the time check
    // and no warning block is expected.
    const char* good_times = "3600.00005 1\n7200 2\n10800 3\n14400 4\n";  // 5E-5 off: within the tolerance
    const Case cases[] = {
        {"constant", "0\n2.5\nNEXT\n", nullptr, {2.5, 2.5, 2.5, 2.5}, 0, {}, "NEXT"},
        {"two blocks", "2\n1 2 1.0\n3 4 0.0\nNEXT\n", nullptr, {1, 1, 0, 0}, 0, {}, "NEXT"},
        {"last block not ending at nit",
         "2\n3 4 0.0\n1 2 1.0\nNEXT\n",
         nullptr,
         {1, 1, 0, 0},
         1,
         {{Blk::incomplete}},
         "NEXT"},
        {"one block leaves the first step", "1\n2 4 3.0\nNEXT\n", nullptr, {u, 3, 3, 3}, 0, {}, "NEXT"},
        {"later block overwrites", "2\n1 3 1.0\n2 4 2.0\nNEXT\n", nullptr, {1, 2, 2, 2}, 0, {}, "NEXT"},
        {"block ends after nit", "2\n1 2 1.0\n3 5 2.0\nNEXT\n", nullptr, {1, 1, u, u}, 1, {{Blk::err}}, "NEXT"},
        {"block starts before step 1", "1\n0 4 1.0\nNEXT\n", nullptr, {u, u, u, u}, 1, {{Blk::err}}, "NEXT"},
        // A block above nit ends before it starts: it stores nothing, and as the last
        // block only its last step is compared with nit.
        {"last block starts after nit", "2\n1 4 1.0\n5 4 2.0\nNEXT\n", nullptr, {1, 1, 1, 1}, 0, {}, "NEXT"},
        {"first block starts after nit", "2\n9 3 2.0\n1 4 1.0\nNEXT\n", nullptr, {1, 1, 1, 1}, 0, {}, "NEXT"},
        {"block above nit and the last one short", "2\n1 4 1.0\n6 3 2.0\nNEXT\n", nullptr, {1, 1, 1, 1}, 1,
         {{Blk::incomplete}}, "NEXT"},
        {"empty last block", "2\n1 4 1.0\n3 2 5.0\nNEXT\n", nullptr, {1, 1, 1, 1}, 1, {{Blk::incomplete}}, "NEXT"},
        {"no series", "-2\nNEXT\n", nullptr, {u, u, u, u}, 0, {}, "NEXT"},
        {"external file", "-1\n40\nNEXT\n", good_times, {1, 2, 3, 4}, 0, {}, "NEXT"},
        {"external time off in step 2",
         "-1\n40\nNEXT\n",
         "3600 1\n7300 2\n10800 3\n14400 4\n",
         {1, 2, 3, 4},
         0,
         {{Blk::warn, "  0.7200E+04", "  0.7300E+04"}},
         "NEXT"},
        {"external from the main file",
         "-1\n11\n3600 1\n7200 2\n10800 3\n14400 4\nNEXT\n",
         nullptr,
         {1, 2, 3, 4},
         0,
         {},
         "NEXT"},
        {"no file on the unit", "-1\n41\nNEXT\n", nullptr, {u, u, u, u}, 1, {{Blk::missing}, {Blk::err}}, "NEXT"},
        {"unit of the protocol", "-1\n13\nNEXT\n", nullptr, {u, u, u, u}, 1, {{Blk::missing}, {Blk::err}}, "NEXT"},
        {"external file ends early", "-1\n40\nNEXT\n", "3600 1\n7200 2\n", {1, 2, u, u}, 1, {{Blk::end}}, "NEXT"},
        {"letter in the external file", "-1\n40\nNEXT\n", "3600 1\nx 2\n", {1, u, u, u}, 1, {{Blk::err}}, "NEXT"},
        {"main file ends at the count", "", nullptr, {u, u, u, u}, 1, {{Blk::end}}, "<end>"},
        {"keyword where the count is due", "__CONTAMINANTS\n", nullptr, {u, u, u, u}, 1, {{Blk::err}}, nullptr},
        {"main file ends at the constant", "0\n", nullptr, {u, u, u, u}, 1, {{Blk::end}}, "<end>"},
        {"main file ends in the blocks", "2\n1 2 1.0\n", nullptr, {1, 1, u, u}, 1, {{Blk::end}}, "<end>"},
        {"letter in a block", "1\n1 x 1.0\n", nullptr, {u, u, u, u}, 1, {{Blk::err}}, nullptr},
    };
    // Four steps of 3600 give accumulated times 3600, 7200, 10800 and 14400, the values the
    // external series' first column is checked against.
    Real1 step(4);
    step.fill(3600.0);
    // Every case runs once per language; start_case gives each run fresh input files and an empty
    // console.
    for (int lang : {1, 2, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", lang " + std::to_string(lang));
            start_case(c.main, c.further);
            // A fresh 2 x 4 array each run, so a value kept from an earlier case cannot hide a
            // missing write.
            Real2 x(2, 4);
            for (long it = 1; it <= 4; ++it) {
                x(1, it) = kOther;
                x(2, it) = kUnset;
            }
            // Starting at -1 shows that read_t2d sets the flag itself, since every case expects 0
            // or 1.
            int ierr = -1;
            // Reads into row 2 with nit 4, the step lengths and the language code.
            read_t2d(units, kMain, x, 2, 4, step, lang, ierr);
            EXPECT_EQ(ierr, c.ierr);
            for (long it = 1; it <= 4; ++it) {
                EXPECT_EQ(x(2, it), c.want[static_cast<std::size_t>(it - 1)]) << "step " << it;
                EXPECT_EQ(x(1, it), kOther);
            }
            std::string want_console;
            // For example "no file on the unit" expects the READIN missing-file block first and
            // then the READ_T2D error block.
            for (const Expect& e : c.blocks) want_console += block(e, lang);
            EXPECT_EQ(console(), want_console);
            // Cases that stop on a letter leave the main file's position unchecked.
            if (c.next != nullptr) {
                EXPECT_EQ(next_line(kMain), c.next);
            }
            EXPECT_EQ(protocol_text(), "");
        }
    }
}

// Two series naming one external unit take consecutive stretches of it; the time check
// starts anew for each (steps of 1.0: times 1..3 in both stretches).
TEST_F(ReadT2d, SeriesShareAnExternalFile) {
    // Both series name unit 40, so the second read must go on where the first stopped in that file
    // rather than start again at its top.
    open_main("-1\n40\n-1\n40\nNEXT\n");
    open_data_file(kFurther, "two_series.dat");
    // Steps of 1.0 give times 1, 2 and 3; the check starts anew with each call, so the second
    // stretch's times 1..3 raise no warning.
    Real1 step(3);
    step.fill(1.0);
    Real2 x(2, 3);
    int ierr = -1;
    // First call fills row 1; the second call fills row 2 from the same unit.
    read_t2d(units, kMain, x, 1, 3, step, 1, ierr);
    EXPECT_EQ(ierr, 0);
    read_t2d(units, kMain, x, 2, 3, step, 1, ierr);
    EXPECT_EQ(ierr, 0);
    for (long it = 1; it <= 3; ++it) {
        EXPECT_EQ(x(1, it), 10.0 * static_cast<double>(it));
        EXPECT_EQ(x(2, it), 20.0 * static_cast<double>(it));
    }
    EXPECT_EQ(console(), "");
    EXPECT_EQ(next_line(kMain), "NEXT");
    // Unit 40 is at its end after both calls, so the two stretches together use the whole file.
    EXPECT_EQ(next_line(kFurther), "<end>");
}

}  // namespace
}  // namespace torva
