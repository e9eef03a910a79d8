// Protocol dumps, captions, the time-step header, tolerance comparisons and name
// lengths.  Expected protocol and console texts are the program's records; the
// value columns were checked against gfortran 12 output of (6(1x,e12.6)) and e14.5.
#include "input/utility.hpp"

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/scratch.hpp"

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include <unistd.h>

namespace torva {
namespace {

// The protocol unit the dumps write to; the failure cases use unit 99, which no case opens, so
// their writes fail.
constexpr int kOut = 13;

// A protocol file in a fresh temporary directory (per process: test runs may overlap); `text()` closes it and reads it back.
class Protocol {
public:
    // Units gets the console stream, so every console message lands in `console`. If the open
    // fails, EXPECT_TRUE only records it, and the case then goes on to compare an unwritten
    // protocol.
    Protocol() : units(console) {
        dir_ = torva::test_support::fresh_scratch_dir("utility");
        EXPECT_TRUE(units.open(kOut, (dir_ / "run.out").string(), OpenMode::replace));
    }
    // Every unit is closed before the directory is removed, so no open file is left in the tree
    // that remove_all deletes.
    ~Protocol() {
        units.close_all();
        std::filesystem::remove_all(dir_);
    }
    // Closing the unit first puts everything written into run.out before it is read back. After
    // this call, unit kOut is closed for the rest of the case.
    std::string text() {
        units.close(kOut);
        return test_support::read_file(dir_ / "run.out");
    }

    // console is declared before units on purpose: members are built in declaration order, and
    // units(console) binds to it in the constructor.
    std::ostringstream console;
    Units units;

private:
    std::filesystem::path dir_;
};

// This is the header each wr_d* writes: a blank line, the title cut to ltext characters, a 50-dash
// rule and a blank line. The cases show ltext 0 gives " " and ltext 3 gives " Tit".
const std::string kTitle = "\n Title\n --------------------------------------------------\n\n";

TEST(Utility, Dump1dSixValuesToALine) {
    Real1 x(13);
    // For 13 values this gives -1.5 up to 10.5. They are printed six to a line, so the lines hold
    // 6, 6 and 1 values.
    for (int k = 1; k <= 13; ++k) x(k) = k - 2.5;  // -1.5, -0.5, 0.5, ...
    struct Case {
        int nr;
        int ltext;
        std::string expected;
    };
    // nr limits how many leading values are dumped, and ltext sets how much of "Title" appears.
    // With nr 0, only one empty value line follows the header.
    const Case cases[] = {
        {13, 5,
         kTitle +
             " -.150000E+01 -.500000E+00 0.500000E+00 0.150000E+01 0.250000E+01 0.350000E+01\n"
             " 0.450000E+01 0.550000E+01 0.650000E+01 0.750000E+01 0.850000E+01 0.950000E+01\n"
             " 0.105000E+02\n"},
        {6, 5, kTitle + " -.150000E+01 -.500000E+00 0.500000E+00 0.150000E+01 0.250000E+01 0.350000E+01\n"},
        {0, 5, kTitle + "\n"},
        {1, 0, "\n \n --------------------------------------------------\n\n -.150000E+01\n"},
        {1, 3, "\n Tit\n --------------------------------------------------\n\n -.150000E+01\n"},
    };
    for (const Case& c : cases) {
        Protocol p;
        // ierr starts at 7, so the check for 0 proves the call sets it rather than leaving it
        // alone.
        int ierr = 7;
        wr_d1d(p.units, kOut, "Title", c.ltext, x, c.nr, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(p.text(), c.expected) << "nr " << c.nr << " ltext " << c.ltext;
        // A successful dump writes nothing to the console.
        EXPECT_EQ(p.console.str(), "");
    }
}

// x(i,j,...) = the indices as digits (x(2,7) = 27), so each value names its element.
TEST(Utility, DumpLeadingIndicesAndFixedIndices) {
    // The dimension counts passed to the dumps may be smaller than these extents; the cases print
    // only the part they count.
    Real2 x2(3, 8);
    Real3 x3(3, 3, 2);
    Real4 x4(2, 2, 2, 3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 8; ++j) x2(i, j) = 10 * i + j;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 2; ++k) x3(i, j, k) = 100 * i + 10 * j + k;
    // The stored digits read i, j, l, k in argument order, whatever the loop nesting. For example,
    // x4(2,1,1,3) holds 2113.
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j)
            for (int l = 1; l <= 2; ++l)
                for (int k = 1; k <= 3; ++k) x4(i, j, l, k) = 1000 * i + 100 * j + 10 * l + k;

    struct Case {
        const char* what;
        std::function<void(Units&, int&)> dump;
        std::string expected;
    };
    // After the array come one count per dimension, then one fixed index per dimension. A fixed
    // index of 0 lets that dimension run. Each combination of the running indices before the last
    // starts a new line, and that line holds the run over the last index, six values to a line.
    // For example, "3d second fixed" pins j=2 and prints the rows i=1..3, each with k=1..2 (121,
    // 122). In "2d first fixed", the second index set to -1 still runs. A count of 0 in the last
    // dimension leaves one empty line per row, and a count of 0 in the leading dimension leaves
    // only the header.
    const Case cases[] = {
        {"2d whole", [&](Units& u, int& e) { wr_d2d(u, kOut, "Title", 5, x2, 3, 8, 0, 0, e); },
         kTitle +
             " 0.110000E+02 0.120000E+02 0.130000E+02 0.140000E+02 0.150000E+02 0.160000E+02\n"
             " 0.170000E+02 0.180000E+02\n"
             " 0.210000E+02 0.220000E+02 0.230000E+02 0.240000E+02 0.250000E+02 0.260000E+02\n"
             " 0.270000E+02 0.280000E+02\n"
             " 0.310000E+02 0.320000E+02 0.330000E+02 0.340000E+02 0.350000E+02 0.360000E+02\n"
             " 0.370000E+02 0.380000E+02\n"},
        // The fixed index is taken also when it exceeds the count.
        {"2d first fixed", [&](Units& u, int& e) { wr_d2d(u, kOut, "Title", 5, x2, 1, 3, 2, -1, e); },
         kTitle + " 0.210000E+02 0.220000E+02 0.230000E+02\n"},
        {"2d empty last", [&](Units& u, int& e) { wr_d2d(u, kOut, "Title", 5, x2, 2, 0, 0, 0, e); },
         kTitle + "\n\n"},
        {"2d empty leading", [&](Units& u, int& e) { wr_d2d(u, kOut, "Title", 5, x2, 0, 8, 0, 0, e); }, kTitle},
        {"3d second fixed", [&](Units& u, int& e) { wr_d3d(u, kOut, "Title", 5, x3, 3, 3, 2, 0, 2, 0, e); },
         kTitle +
             " 0.121000E+03 0.122000E+03\n"
             " 0.221000E+03 0.222000E+03\n"
             " 0.321000E+03 0.322000E+03\n"},
        {"3d whole", [&](Units& u, int& e) { wr_d3d(u, kOut, "Title", 5, x3, 2, 2, 1, 0, 0, 0, e); },
         kTitle + " 0.111000E+03\n 0.121000E+03\n 0.211000E+03\n 0.221000E+03\n"},
        {"4d first and third fixed",
         [&](Units& u, int& e) { wr_d4d(u, kOut, "Title", 5, x4, 2, 2, 2, 3, 2, 0, 1, 0, e); },
         kTitle +
             " 0.211100E+04 0.211200E+04 0.211300E+04\n"
             " 0.221100E+04 0.221200E+04 0.221300E+04\n"},
        {"4d whole order", [&](Units& u, int& e) { wr_d4d(u, kOut, "Title", 5, x4, 2, 2, 2, 1, 0, 0, 0, 0, e); },
         kTitle +
             " 0.111100E+04\n 0.112100E+04\n 0.121100E+04\n 0.122100E+04\n"
             " 0.211100E+04\n 0.212100E+04\n 0.221100E+04\n 0.222100E+04\n"},
    };
    // Each case gets its own Protocol and its own directory, so no output carries over between
    // cases.
    for (const Case& c : cases) {
        Protocol p;
        int ierr = 7;
        c.dump(p.units, ierr);
        EXPECT_EQ(ierr, 0) << c.what;
        EXPECT_EQ(p.text(), c.expected) << c.what;
        EXPECT_EQ(p.console.str(), "") << c.what;
    }
}

// Refusals (last dimension fixed) and failed writes (unit not open): console blocks
// as defined, ierr 1, nothing in the protocol.
TEST(Utility, DumpRefusalsAndWriteErrorsGoToTheConsole) {
    Real1 x1(2);
    Real2 x2(2, 2);
    Real3 x3(2, 2, 2);
    Real4 x4(2, 2, 2, 2);
    struct Case {
        const char* what;
        int unit;
        std::function<void(Units&, int, int&)> dump;
        std::string console;
    };
    // This tail is shared by all three refusals. Only the line naming the fixed dimension differs
    // between them.
    const std::string refused = " dimension is not possible.\n The program will stop now.\n";
    // The first three cases pin the last dimension of the dumped array (second, third, fourth).
    // The last four cases write to unit 99, which is not open.
    const Case cases[] = {
        {"2d refused", kOut, [&](Units& u, int n, int& e) { wr_d2d(u, n, "Title", 5, x2, 2, 2, 0, 1, e); },
         "\n Subroutine WR_D2D:\n -> Fixing of second" + refused},
        {"3d refused", kOut, [&](Units& u, int n, int& e) { wr_d3d(u, n, "Title", 5, x3, 2, 2, 2, 1, 1, 1, e); },
         "\n Subroutine WR_D3D:\n -> Fixing of third" + refused},
        {"4d refused", kOut,
         [&](Units& u, int n, int& e) { wr_d4d(u, n, "Title", 5, x4, 2, 2, 2, 2, 0, 0, 0, 2, e); },
         "\n Subroutine WR_D4D:\n -> Fixing of fourth" + refused},
        {"1d not open", 99, [&](Units& u, int n, int& e) { wr_d1d(u, n, "Title", 5, x1, 2, e); },
         "\n Subroutine WR_D1D:\n -> Error while writing input.\n"},
        {"2d not open", 99, [&](Units& u, int n, int& e) { wr_d2d(u, n, "Title", 5, x2, 2, 2, 0, 0, e); },
         "\n Subroutine WR_D2D:\n -> Error while writing output.\n"},
        {"3d not open", 99, [&](Units& u, int n, int& e) { wr_d3d(u, n, "Title", 5, x3, 2, 2, 2, 0, 0, 0, e); },
         "\n Subroutine WR_D3D:\n -> Error while writing output.\n"},
        {"4d not open", 99,
         [&](Units& u, int n, int& e) { wr_d4d(u, n, "Title", 5, x4, 2, 2, 2, 2, 0, 0, 0, 0, e); },
         "\n Subroutine WR_D4D:\n -> Error while writing output.\n"},
    };
    for (const Case& c : cases) {
        Protocol p;
        // ierr starts at 0 here, so a 1 after the call can only come from the dump.
        int ierr = 0;
        c.dump(p.units, c.unit, ierr);
        EXPECT_EQ(ierr, 1) << c.what;
        EXPECT_EQ(p.console.str(), c.console) << c.what;
        // The protocol stays empty even for the refusals on the open unit: not even the title is
        // written before the refusal.
        EXPECT_EQ(p.text(), "") << c.what;
    }
}

TEST(Utility, CaptionAndTimeStepHeader) {
    Protocol p;
    // The length argument cuts the caption: 11 keeps "Calculation", and 0 leaves a single blank.
    // Each caption sits between 60-dash rules, with two blank lines before and after.
    wri_para(p.units, kOut, "Calculation and more", 11);
    wri_para(p.units, kOut, "Open Files", 0);
    // The step number is printed right-aligned in five places ("    7"). The step length and total
    // time are printed as 0.86400E+05 and 0.15000E+07.
    timeinfo(p.units, kOut, 7, 86400.0, 1.5e6);
    const std::string rule = " ------------------------------------------------------------\n";
    EXPECT_EQ(p.text(), "\n\n" + rule + " Calculation\n" + rule + "\n\n" +  //
                            "\n\n" + rule + " \n" + rule + "\n\n" +        //
                            "\n\n Time step no.     7\n"
                            " -------------------\n"
                            "    length [s] =        0.86400E+05\n"
                            "    total time [s] =    0.15000E+07\n");
}

TEST(Utility, CompareAbsoluteToleranceInDoublePrecision) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v1, v2, eps;
        int expected;
    };
    // Hand calculation: |v2 - v1| <= eps; anything with a NaN is unequal.
    const Case cases[] = {
        {0.0, 1.0e-12, 1.0e-12, 1}, {1.0e-12, 0.0, 1.0e-12, 1}, {0.0, 1.1e-12, 1.0e-12, 0},
        {2.5, 2.5, 0.0, 1},         {2.5, std::nextafter(2.5, 3.0), 0.0, 0},
        {nan, 0.0, 1.0, 0},         {0.0, 0.0, nan, 0},          {inf, inf, 1.0, 0},
        {-1.0, 1.0, 2.0, 1},
    };
    // The tolerance bound is inclusive (the 1e-12 cases give 1). With eps 0, a single ulp of
    // difference gives 0. inf - inf is NaN, so equal infinities count as unequal.
    for (const Case& c : cases) EXPECT_EQ(comp_dbl(c.v1, c.v2, c.eps), c.expected) << c.v1 << " " << c.v2 << " " << c.eps;
}

TEST(Utility, CompareRelativeToleranceInSinglePrecision) {
    struct Case {
        float v1, v2, rel;
        int expected;
    };
    // Hand calculation: |v2 - v1| <= (v1 + v2) * rel / 2.
    const Case cases[] = {
        {-2.0f, -2.0f, 0.01f, 0},   // negative sum: unequal even for equal values
        {100.0f, 101.0f, 0.01f, 1},  // 1 <= 1.005
        {101.0f, 100.0f, 0.01f, 1},
        {100.0f, 102.0f, 0.01f, 0},  // 2 > 1.01
        {3.0f, 3.0f, 0.0f, 1},
    };
    // With rel 0, only identical positive values compare equal (0 <= 0).
    for (const Case& c : cases) EXPECT_EQ(comp_sngl(c.v1, c.v2, c.rel), c.expected) << c.v1 << " " << c.v2;
}

TEST(Utility, NameLengthLastNonBlankPosition) {
    struct Case {
        std::string label;
        int expected;
    };
    const Case cases[] = {
        {std::string(20, ' '), 0},
        {"abc" + std::string(17, ' '), 3},
        {"a b" + std::string(17, ' '), 3},
        {"abcdefghijklmnopqrst", 20},
        {"\tx" + std::string(18, ' '), 2},  // only the blank counts as blank
    };
    // The labels are 20 characters long. An inner blank does not end the name, and a leading tab
    // counts as a character.
    for (const Case& c : cases) EXPECT_EQ(lenlabel(c.label), c.expected) << "[" << c.label << "]";
    // The base names are 46 characters long: all blank gives 0, and a full name gives 46.
    EXPECT_EQ(lenbasnam(std::string(46, ' ')), 0);
    EXPECT_EQ(lenbasnam("run" + std::string(43, ' ')), 3);
    EXPECT_EQ(lenbasnam(std::string(46, 'x')), 46);
}

}  // namespace
}  // namespace torva
