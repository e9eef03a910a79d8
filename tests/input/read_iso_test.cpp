// read_iso and rd1d_sub: every isotherm type, the parameter-count refusals, the index
// pair check, the piecewise-linear tables by unit-factor records, and every block.
// Expected vectors are hand calculations from the input texts; block texts are the
// program's output.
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

constexpr double u = -9.0;  // parameter elements the reader must not touch
constexpr int kNoType = -1;

const std::string kCount =
    lines({"", " Subroutine READ_ISO:", " -> No. of parameters exeeds max. dimension.", "",
           "    It will be necessary to raise the maximum", "", "    [mxp] in the dimension input file.", ""});
const std::string kIsoErr = lines({"", " Subroutine READ_ISO:", " -> Error while reading input.", ""});
const std::string kIsoEnd = lines({"", " Subroutine READ_ISO:", " -> Reaching end of data while reading input.", ""});
const std::string kSubErr = lines({"", " Subroutine RD1D_SUB:", " -> Error while reading input."});
const std::string kSubEnd = lines({"", " Subroutine RD1D_SUB:", " -> Reaching end of data while reading input."});

class ReadIso : public readtest::ReaderFixture {};

// One definition for the pair (1, 2) of a 2 x 2 set.
TEST_F(ReadIso, TypesAndRefusals) {
    struct Case {
        const char* what;
        const char* main;
        const char* further;       // file on unit 40, nullptr: none
        std::vector<double> want;  // par(1..mxp, 1, 2); its size is mxp
        int type;                  // itype(1, 2) afterwards
        int ierr;
        std::string console;
        const char* next;  // next line of the main file, nullptr: not checked
    };
    const Case cases[] = {
        {"linear: one of three kept", "1 2 1\n0.5 0.8 0.0\nNEXT\n", nullptr, {0.5, u, u}, 1, 0, "", "NEXT"},
        {"linear, mxp 1", "1 2 1\n0.5 0.8 0.0\nNEXT\n", nullptr, {0.5}, 1, 0, "", "NEXT"},
        {"Freundlich over two lines", "1 2 2\n0.5 0.8\n0.0\nNEXT\n", nullptr, {0.5, 0.8, u}, 2, 0, "", "NEXT"},
        {"Langmuir", "1 2 3\n1e-3 2D2 9\nNEXT\n", nullptr, {1e-3, 200, u}, 3, 0, "", "NEXT"},
        {"BET", "1 2 4\n1 2 3\nNEXT\n", nullptr, {1, 2, 3, u}, 4, 0, "", "NEXT"},
        {"partner amount", "1 2 6\n4.5\nNEXT\n", nullptr, {4.5, u}, 6, 0, "", "NEXT"},
        {"Freundlich, mxp 1", "1 2 2\n0.5 0.8 0\n", nullptr, {u}, 2, 1, kCount, "0.5 0.8 0"},
        {"BET, mxp 2", "1 2 4\n1 2 3\n", nullptr, {u, u}, 4, 1, kCount, "1 2 3"},
        {"type 7", "1 2 7\n1 2 3\n", nullptr, {u, u, u}, 7, 1, kCount, "1 2 3"},
        {"type 0", "1 2 0\n1 2 3\n", nullptr, {u, u, u}, 0, 1, kCount, "1 2 3"},
        {"index pair (2, 1)", "2 1 1\n0.5 0 0\n", nullptr, {u, u, u}, kNoType, 1, kIsoErr, "0.5 0 0"},
        // 3.7 segments: n 3, break points 2..3 constant 0.01, slopes 4..6 from the file doubled.
        {"piecewise, 3.7 segments",
         "1 2 5\n3.7\n0 0.01\n40 2.0\nNEXT\n",
         "1 2 3\n",
         {3.7, 0.01, 0.01, 2, 4, 6},
         5,
         0,
         "",
         "NEXT"},
        {"piecewise, 3.7 segments, mxp 5", "1 2 5\n3.7\n0 0.01\n", nullptr, {3.7, u, u, u, u}, 5, 1, kCount, "0 0.01"},
        // One segment: the empty first table still passes over a line of its file.
        {"piecewise, one segment", "1 2 5\n1\n40 0\n40 0\nNEXT\n", "skipped\n7.5\n", {1, 7.5, u}, 5, 0, "", "NEXT"},
        {"piecewise, tables in the main file",
         "1 2 5\n2\n11 0\n0.3\n11 -1\n1 2\nNEXT\n",
         nullptr,
         {2, 0.3, -1, -2},
         5,
         0,
         "",
         "NEXT"},
        {"piecewise, factor 0 keeps", "1 2 5\n2\n40 0\n40 0\nNEXT\n", "0.3\n1 2\n", {2, 0.3, 1, 2}, 5, 0, "", "NEXT"},
        {"piecewise, no segment", "1 2 5\n0.5\n0 1\n0 1\n", nullptr, {0.5, u}, 5, 1, kIsoErr, "0 1"},
        {"piecewise, negative segments", "1 2 5\n-2\n0 1\n0 1\n", nullptr, {-2, u}, 5, 1, kIsoErr, "0 1"},
        {"piecewise, mxp 0", "1 2 5\n3\n", nullptr, {}, 5, 1, kCount, "3"},
        {"piecewise, letter in a table record",
         "1 2 5\n2\n0 x\n",
         nullptr,
         {2, u, u, u},
         5,
         1,
         kSubErr + kIsoErr,
         nullptr},
        {"piecewise, table file empty", "1 2 5\n2\n40 1\n", "", {2, u, u, u}, 5, 1, kSubEnd + kIsoErr, "<end>"},
        {"piecewise, table on the protocol unit",
         "1 2 5\n2\n13 1\nNEXT\n",
         nullptr,
         {2, u, u, u},
         5,
         1,
         kSubErr + kIsoErr,
         "NEXT"},
        {"piecewise, second table missing",
         "1 2 5\n2\n0 0.3\n",
         nullptr,
         {2, 0.3, u, u},
         5,
         1,
         kSubEnd + kIsoErr,
         "<end>"},
        {"end at the type read", "", nullptr, {u}, kNoType, 1, kIsoEnd, "<end>"},
        {"letter in the type read", "1 a 2\n", nullptr, {u}, kNoType, 1, kIsoErr, nullptr},
        // The value taken before the end keeps its place, as in every group read.
        {"end at the parameter read", "1 2 2\n0.5\n", nullptr, {0.5, u}, 2, 1, kIsoEnd, "<end>"},
        {"letter in the parameter read", "1 2 2\nabc\n", nullptr, {u, u}, 2, 1, kIsoErr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_case(c.main, c.further);
        const long mxp = static_cast<long>(c.want.size());
        Int2 itype(2, 2);
        itype.fill(kNoType);
        Real3 par(mxp, 2, 2);
        par.fill(u);
        int ierr = -1;
        read_iso(units, kMain, 1, 2, itype, par, ierr);
        EXPECT_EQ(ierr, c.ierr);
        EXPECT_EQ(itype(1, 2), c.type);
        for (long k = 1; k <= mxp; ++k) {
            EXPECT_DOUBLE_EQ(par(k, 1, 2), c.want[static_cast<std::size_t>(k - 1)]) << "element " << k;
            EXPECT_EQ(par(k, 1, 1), u);
            EXPECT_EQ(par(k, 2, 2), u);
            EXPECT_EQ(par(k, 2, 1), u);
        }
        EXPECT_EQ(itype(1, 1), kNoType);
        EXPECT_EQ(itype(2, 1), kNoType);
        EXPECT_EQ(console(), c.console);
        if (c.next != nullptr) {
            EXPECT_EQ(next_line(kMain), c.next);
        }
        EXPECT_EQ(protocol_text(), "");
    }
}

// Definitions follow one another, the second index fastest; a table file is shared.
TEST_F(ReadIso, DefinitionsInSequence) {
    open_main("1 1 1\n2 0 0\n1 2 5\n2\n40 0\n40 0\n2 1 2\n0.5 0.9 0\n2 2 5\n2\n40 0\n40 0\nNEXT\n");
    open_data_file(kFurther, "iso_tables.dat");
    Int2 itype(2, 2);
    Real3 par(4, 2, 2);
    int ierr = -1;
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            read_iso(units, kMain, i, j, itype, par, ierr);
            ASSERT_EQ(ierr, 0) << i << "," << j;
        }
    EXPECT_EQ(itype(1, 1), 1);
    EXPECT_EQ(itype(1, 2), 5);
    EXPECT_EQ(itype(2, 1), 2);
    EXPECT_EQ(itype(2, 2), 5);
    EXPECT_EQ(par(1, 1, 1), 2.0);
    // iso_tables.dat: "0.1 / 3 4 / 0.2 / 5 6"
    const double want12[] = {2, 0.1, 3, 4};
    const double want22[] = {2, 0.2, 5, 6};
    for (long k = 1; k <= 4; ++k) {
        EXPECT_EQ(par(k, 1, 2), want12[k - 1]);
        EXPECT_EQ(par(k, 2, 2), want22[k - 1]);
    }
    EXPECT_EQ(par(1, 2, 1), 0.5);
    EXPECT_EQ(par(2, 2, 1), 0.9);
    EXPECT_EQ(next_line(kMain), "NEXT");
    EXPECT_EQ(console(), "");
}

// rd1d_sub on its own: a constant stretch, an empty stretch that still passes a line,
// and a stretch outside the vector, which cannot be stored.
TEST_F(ReadIso, Rd1dSubStretches) {
    struct Case {
        const char* what;
        const char* main;
        const char* further;  // file on unit 40
        int ifrom, ito;
        std::vector<double> want;  // the vector of four
        int ierr;
        std::string console;
        const char* next40;  // next line of unit 40
    };
    const Case cases[] = {
        {"constant 2..3", "0 5\n", "line 1\n", 2, 3, {u, 5, 5, u}, 0, "", "line 1"},
        {"file 2..4 scaled", "40 -1\n", "1 2 3\n4\n", 2, 4, {u, -1, -2, -3}, 0, "", "4"},
        {"empty stretch passes a line", "40 3\n", "line 1\n1 2\n", 3, 2, {u, u, u, u}, 0, "", "1 2"},
        {"stretch beyond the vector", "0 5\n", "line 1\n", 3, 5, {u, u, u, u}, 1, kSubErr, "line 1"},
        {"stretch before the vector", "40 1\n", "line 1\n", 0, 2, {u, u, u, u}, 1, kSubErr, "line 1"},
        {"no file on the unit", "41 1\n", "line 1\n", 1, 2, {u, u, u, u}, 1, kSubErr, "line 1"},
        {"end in the record", "40\n", "line 1\n", 1, 2, {u, u, u, u}, 1, kSubEnd, "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        open_main(c.main);
        open_input(kFurther, c.further);
        Real1 p(4);
        p.fill(u);
        int ierr = -1;
        rd1d_sub(units, kMain, p, c.ifrom, c.ito, ierr);
        EXPECT_EQ(ierr, c.ierr);
        for (long k = 1; k <= 4; ++k) EXPECT_EQ(p(k), c.want[static_cast<std::size_t>(k - 1)]) << k;
        EXPECT_EQ(console(), c.console);
        EXPECT_EQ(next_line(kFurther), c.next40);
    }
}

}  // namespace
}  // namespace torva
