// Array readers read_d1d .. read_d4d: the unit-factor record (constant, the main input
// file's own lines, a further input file), the factor rule, the range of fixed leading
// indices, where the files are left, and the exact console blocks of every fault.
// Expected values are hand calculations from the input texts; the message texts are the
// program's output.
#include "input/readers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read_fixture.hpp"

namespace torva {
namespace {

using readtest::kFurther;
using readtest::kMain;
using readtest::kProtocol;
using readtest::lines;

constexpr double kUnset = -9.0;  // elements the reader must not touch

std::string end_block(const char* heading) {
    return lines({"", heading, " -> Reaching end of data while reading input."});
}
std::string error_block(const char* heading) { return lines({"", heading, " -> Error while reading input."}); }

class ArrayReaders : public readtest::ReaderFixture {};

TEST_F(ArrayReaders, OneDimensionTable) {
    struct Case {
        const char* what;
        const char* main;
        const char* further;       // text of the file on unit 40, nullptr: none
        std::vector<double> want;  // x(1..5) after reading four values
        int ierr;
        std::string console;
        const char* next;  // next line of the main file, nullptr: not checked
    };
    const std::string end = end_block(" Subroutine READ_R1D:");
    const std::string err = error_block(" Subroutine READ_R1D:");
    const double u = kUnset;
    const Case cases[] = {
        {"constant", "0 2.5\nNEXT\n", nullptr, {2.5, 2.5, 2.5, 2.5, u}, 0, "", "NEXT"},
        {"constant 0", "-1 0\nNEXT\n", nullptr, {0, 0, 0, 0, u}, 0, "", "NEXT"},
        // 1 2 / 3 4 5: four values over two lines, the 5 is skipped with its line.
        {"own unit", "11 0\n1 2\n3 4 5\nNEXT\n", nullptr, {1, 2, 3, 4, u}, 0, "", "NEXT"},
        {"further file, factor 0.001", "40 0.001\nNEXT\n", "1000 2000\n3000 4000\n", {1, 2, 3, 4, u}, 0, "", "NEXT"},
        {"negative factor multiplies", "40 -2\nNEXT\n", "1 2 3 4\n", {-2, -4, -6, -8, u}, 0, "", "NEXT"},
        {"factor 0 keeps", "40 0\nNEXT\n", "1.5 2.5 3.5 4.5\n", {1.5, 2.5, 3.5, 4.5, u}, 0, "", "NEXT"},
        {"record over two lines", "40\n3\nNEXT\n", "1 2 3 4\n", {3, 6, 9, 12, u}, 0, "", "NEXT"},
        {"empty further file", "40 1\nNEXT\n", "", {u, u, u, u, u}, 1, end, "NEXT"},
        {"main file ends in the record", "40\n", nullptr, {u, u, u, u, u}, 1, end, "<end>"},
        {"keyword where the record is due", "__HYDRAULIC_DATA\n", nullptr, {u, u, u, u, u}, 1, err, nullptr},
        {"letter in the data", "40 1\nNEXT\n", "1 2 x 4\n", {}, 1, err, "NEXT"},
        {"no file on the unit", "41 1\nNEXT\n", nullptr, {u, u, u, u, u}, 1, err, "NEXT"},
        {"unit of the protocol", "13 1\nNEXT\n", nullptr, {u, u, u, u, u}, 1, err, "NEXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_case(c.main, c.further);
        Real1 x(5);
        x.fill(kUnset);
        int ierr = -1;
        read_d1d(units, kMain, x, 4, ierr);
        EXPECT_EQ(ierr, c.ierr);
        for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(x(static_cast<long>(i + 1)), c.want[i]) << i + 1;
        EXPECT_EQ(x(5), kUnset);
        EXPECT_EQ(console(), c.console);
        if (c.next != nullptr) {
            EXPECT_EQ(next_line(kMain), c.next);
        }
        EXPECT_EQ(protocol_text(), "");  // nothing ever goes into an output unit
    }
}

// The values already taken when the further file ends keep their new values.
TEST_F(ArrayReaders, EndOfFurtherFileKeepsValuesRead) {
    open_main("40 10\n");
    open_input(kFurther, "1 2\n");
    Real1 x(4);
    x.fill(kUnset);
    int ierr = 0;
    read_d1d(units, kMain, x, 4, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(x(1), 1.0);  // unscaled: the factor is applied only after a complete read
    EXPECT_EQ(x(2), 2.0);
    EXPECT_EQ(x(3), kUnset);
    EXPECT_EQ(console(), end_block(" Subroutine READ_R1D:"));
}

// Two arrays from one further file, and two from the main file's own lines: the second
// begins on the line after the last line the first used (data file two_arrays.dat:
// "1 2 / 3 4 5 / 6 7 / 8").
TEST_F(ArrayReaders, ArraysFollowOneAnother) {
    open_main("40 0\n40 10\n11 0\n1 2 3\n11 -1\n4 5 6 remark\nNEXT\n");
    open_data_file(kFurther, "two_arrays.dat");
    Real1 a(4), b(3), c(3), d(3);
    int ierr = -1;
    read_d1d(units, kMain, a, 4, ierr);
    ASSERT_EQ(ierr, 0);
    read_d1d(units, kMain, b, 3, ierr);
    ASSERT_EQ(ierr, 0);
    read_d1d(units, kMain, c, 3, ierr);
    ASSERT_EQ(ierr, 0);
    read_d1d(units, kMain, d, 3, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(std::vector<double>(a.flat().begin(), a.flat().end()), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<double>(b.flat().begin(), b.flat().end()), (std::vector<double>{60, 70, 80}));
    EXPECT_EQ(std::vector<double>(c.flat().begin(), c.flat().end()), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(std::vector<double>(d.flat().begin(), d.flat().end()), (std::vector<double>{-4, -5, -6}));
    EXPECT_EQ(next_line(kMain), "NEXT");
    EXPECT_EQ(next_line(kFurther), "<end>");
    EXPECT_EQ(console(), "");
}

// read_d2d: a fixed first index fills that row only; without one every row of the count
// is one group.  Values: row i holds 10*i + j before scaling.
TEST_F(ArrayReaders, TwoDimensionRanges) {
    {
        SCOPED_TRACE("row 3 from the main file");
        open_main("11 0\n31 32 33 34 35\nNEXT\n");
        Real2 x(4, 5);
        x.fill(kUnset);
        int ierr = -1;
        read_d2d(units, kMain, x, 4, 5, 3, 0, ierr);
        EXPECT_EQ(ierr, 0);
        for (long i = 1; i <= 4; ++i)
            for (long j = 1; j <= 5; ++j) EXPECT_EQ(x(i, j), i == 3 ? 30.0 + static_cast<double>(j) : kUnset);
        EXPECT_EQ(next_line(kMain), "NEXT");
    }
    {
        SCOPED_TRACE("row 3 constant");
        reset();
        open_main("0 7\n");
        Real2 x(4, 5);
        x.fill(kUnset);
        int ierr = -1;
        read_d2d(units, kMain, x, 4, 5, 3, 0, ierr);
        EXPECT_EQ(ierr, 0);
        for (long i = 1; i <= 4; ++i)
            for (long j = 1; j <= 5; ++j) EXPECT_EQ(x(i, j), i == 3 ? 7.0 : kUnset);
    }
    {
        SCOPED_TRACE("rows 1..2, columns 1..2 of a 3x3 array, factor 10");
        reset();
        open_main("40 10\n");
        open_input(kFurther, "1.1 1.2\n2.1 2.2\n");
        Real2 x(3, 3);
        x.fill(kUnset);
        int ierr = -1;
        read_d2d(units, kMain, x, 2, 2, 0, 0, ierr);
        EXPECT_EQ(ierr, 0);
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) {
                const double want =
                    (i <= 2 && j <= 2) ? 10.0 * (static_cast<double>(i) + 0.1 * static_cast<double>(j)) : kUnset;
                EXPECT_DOUBLE_EQ(x(i, j), want) << i << "," << j;
            }
    }
}

// read_d3d with ifix1 2, ifix2 0: three groups of four into x(2, j, 1..4); read_d4d with
// the first and third index fixed: one group per second index.  Value = 100i+10j+k (+l).
TEST_F(ArrayReaders, ThreeAndFourDimensionRanges) {
    open_main("11 0\n211 212 213 214\n221 222 223 224\n231 232 233 234\n11 0\n1121 1122 1123\n1221 1222 1223\nNEXT\n");
    Real3 x(2, 3, 4);
    x.fill(kUnset);
    int ierr = -1;
    read_d3d(units, kMain, x, 2, 3, 4, 2, 0, 0, ierr);
    EXPECT_EQ(ierr, 0);
    for (long i = 1; i <= 2; ++i)
        for (long j = 1; j <= 3; ++j)
            for (long k = 1; k <= 4; ++k)
                EXPECT_EQ(x(i, j, k), i == 2 ? static_cast<double>(100 * i + 10 * j + k) : kUnset);
    Real4 y(2, 2, 2, 3);
    y.fill(kUnset);
    read_d4d(units, kMain, y, 2, 2, 2, 3, 1, 0, 2, 0, ierr);
    EXPECT_EQ(ierr, 0);
    for (long i = 1; i <= 2; ++i)
        for (long j = 1; j <= 2; ++j)
            for (long k = 1; k <= 2; ++k)
                for (long l = 1; l <= 3; ++l)
                    EXPECT_EQ(y(i, j, k, l),
                              (i == 1 && k == 2) ? static_cast<double>(1000 * i + 100 * j + 10 * k + l) : kUnset);
    EXPECT_EQ(next_line(kMain), "NEXT");
}

// No index fixed: one group per (i, j, k), i outermost and k innermost; counts below
// the extents leave the rest alone.  Line n of the data holds the values 1000i+100j+10k+l
// of the n-th group in that order.
TEST_F(ArrayReaders, GroupOrderWithNoFixedIndex) {
    open_main(
        "11 0\n1111 1112\n1121 1122\n1211 1212\n1221 1222\n2111 2112\n2121 2122\n2211 2212\n2221 2222\nNEXT\n");
    Real4 y(3, 2, 2, 3);
    y.fill(kUnset);
    int ierr = -1;
    read_d4d(units, kMain, y, 2, 2, 2, 2, 0, 0, 0, 0, ierr);
    EXPECT_EQ(ierr, 0);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 2; ++j)
            for (long k = 1; k <= 2; ++k)
                for (long l = 1; l <= 3; ++l)
                    EXPECT_EQ(y(i, j, k, l),
                              (i <= 2 && l <= 2) ? static_cast<double>(1000 * i + 100 * j + 10 * k + l) : kUnset)
                        << i << j << k << l;
    EXPECT_EQ(next_line(kMain), "NEXT");
    EXPECT_EQ(console(), "");
}

// Every member: its heading in the blocks of a read error, an end of data, and the
// refusal of a fixed last index (which still sets the whole last dimension).
TEST_F(ArrayReaders, BlocksOfEveryMember) {
    struct Member {
        int rank;
        const char* heading;
        const char* refusal;
    };
    const Member members[] = {
        {1, " Subroutine READ_R1D:", nullptr},
        {2, " Subroutine READ_R2D:", " -> Fixing of second dimension is not possible."},
        {3, " Subroutine READ_R3D:", " -> Fixing of third dimension is not possible."},
        {4, " Subroutine READ_R4D:", " -> Fixing of fourth dimension is not possible."},
    };
    // Reads a 2x2.. array of the member's rank, with every leading index fixed to 1 and
    // the last fixed to `fix_last`; returns ierr and the values x(1,..,1,1..2).
    auto call = [&](int rank, int fix_last, double out[2]) {
        int ierr = -1;
        switch (rank) {
            case 1: {
                Real1 x(2);
                read_d1d(units, kMain, x, 2, ierr);
                out[0] = x(1), out[1] = x(2);
                break;
            }
            case 2: {
                Real2 x(2, 2);
                read_d2d(units, kMain, x, 2, 2, 1, fix_last, ierr);
                out[0] = x(1, 1), out[1] = x(1, 2);
                break;
            }
            case 3: {
                Real3 x(2, 2, 2);
                read_d3d(units, kMain, x, 2, 2, 2, 1, 1, fix_last, ierr);
                out[0] = x(1, 1, 1), out[1] = x(1, 1, 2);
                break;
            }
            default: {
                Real4 x(2, 2, 2, 2);
                read_d4d(units, kMain, x, 2, 2, 2, 2, 1, 1, 1, fix_last, ierr);
                out[0] = x(1, 1, 1, 1), out[1] = x(1, 1, 1, 2);
                break;
            }
        }
        return ierr;
    };
    for (const Member& m : members) {
        SCOPED_TRACE(m.heading);
        double out[2] = {0, 0};
        reset();
        open_main("11 x\n");
        EXPECT_EQ(call(m.rank, 0, out), 1);
        EXPECT_EQ(console(), error_block(m.heading));
        reset();
        open_main("11 1\n5\n");
        EXPECT_EQ(call(m.rank, 0, out), 1);
        EXPECT_EQ(console(), end_block(m.heading));
        if (m.refusal == nullptr) continue;
        reset();
        open_main("0 4.5\n");
        EXPECT_EQ(call(m.rank, 2, out), 1);
        EXPECT_EQ(console(), lines({"", m.heading, m.refusal, " The program will stop now."}));
        EXPECT_EQ(out[0], 4.5);
        EXPECT_EQ(out[1], 4.5);
        // From a file as well: both values of the last dimension are read and scaled.
        reset();
        open_main("11 2\n1 2\n");
        EXPECT_EQ(call(m.rank, 1, out), 1);
        EXPECT_EQ(out[0], 2.0);
        EXPECT_EQ(out[1], 4.0);
    }
}

// read_hydrus: constants, n triples from one group scaled per column, and its two
// blocks with their own spellings of the heading.
TEST_F(ArrayReaders, HydrusColumns) {
    {
        open_main("0 1.5 -2 0\n");
        Real1 a(3), b(3), c(3);
        int ierr = -1;
        read_hydrus(units, kMain, a, b, c, 2, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(a(1), 1.5);
        EXPECT_EQ(b(2), -2.0);
        EXPECT_EQ(c(1), 0.0);
        EXPECT_EQ(a(3), 0.0);  // only elements 1..n
    }
    {
        reset();
        open_main("40 2 0 -1\n");
        open_input(kFurther, "1 2 3\n4 5 6\n");
        Real1 a(2), b(2), c(2);
        int ierr = -1;
        read_hydrus(units, kMain, a, b, c, 2, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(a(1), 2.0);
        EXPECT_EQ(a(2), 8.0);
        EXPECT_EQ(b(1), 2.0);
        EXPECT_EQ(b(2), 5.0);
        EXPECT_EQ(c(1), -3.0);
        EXPECT_EQ(c(2), -6.0);
    }
    const std::string err = lines({"", " Subroutine READ_hydrus:", " -> Error while reading input."});
    const std::string end = lines({"", " Subroutine READ_Hydrus:", " -> Reaching end of data while reading input."});
    struct Case {
        const char* main;
        const char* further;
        std::string console;
    };
    const Case cases[] = {
        {"", nullptr, end},
        {"x 1 1 1\n", nullptr, err},
        {"40 1 1 1\n", "1 2 3 4 5\n", end},
        {"40 1 1 1\n", "1 2 3 x 5 6\n", err},
        {"13 1 1 1\n", nullptr, err},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        start_case(c.main, c.further);
        Real1 a(2), b(2), d(2);
        int ierr = -1;
        read_hydrus(units, kMain, a, b, d, 2, ierr);
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(console(), c.console);
        EXPECT_EQ(protocol_text(), "");
    }
}

}  // namespace
}  // namespace torva
