// read_bio: the constant and the per-cell form, every validity check in its order, the
// factor rule, where the files are left, and every block.  Expected values are hand
// calculations from the input texts; block texts are the program's output (the cell
// line is " cell # = " with the cell number as i4).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/readers.hpp"
#include "read_fixture.hpp"

namespace torva {
namespace {

using readtest::kFurther;
using readtest::kMain;

constexpr double u = -9.0;
constexpr int kLawUnset = -7;
constexpr long kCells = 3;

struct Cell {
    int law;
    double half_time, bio_exp, half_conc;
};

// cell 0: no cell line.
std::string bio_block(int cell, std::initializer_list<const char*> cause) {
    std::string s = "\n Subroutine READ_BIO:\n";
    if (cell > 0) s += " cell # =    " + std::to_string(cell) + "\n";
    for (const char* c : cause) s += std::string(c) + "\n";
    return s;
}
std::string err(int cell) { return bio_block(cell, {" -> Error while reading input."}); }
std::string end(int cell) { return bio_block(cell, {" -> Reaching end of data while reading input."}); }
std::string expo(int cell) { return bio_block(cell, {" if Bio_type=1 Bio_exp has to be greater/equal 0.0."}); }
std::string ratio(int cell) { return bio_block(cell, {" if Bio_type=2 Bio_exp has to be greater/equal 0.0."}); }
std::string ref(int cell) {
    return bio_block(cell, {" if Bio_type > 0 concentration for half-life", " has to be greater 0.0."});
}
std::string half(int cell) { return bio_block(cell, {" If Bio_type>0 half-life has to be greater 0.0."}); }

class ReadBio : public readtest::ReaderFixture {
protected:
    Int2 bio_type{2, kCells};
    Real2 half_time{2, kCells}, bio_exp{2, kCells}, half_conc{2, kCells};
    void fill_unset() {
        bio_type.fill(kLawUnset);
        half_time.fill(u);
        bio_exp.fill(u);
        half_conc.fill(u);
    }
    BioArrays arrays() { return BioArrays{bio_type, half_time, bio_exp, half_conc}; }
    void expect_row(long row, const std::vector<Cell>& want) {
        for (long c = 1; c <= kCells; ++c) {
            const Cell w = want.empty() ? Cell{kLawUnset, u, u, u} : want[static_cast<std::size_t>(c - 1)];
            EXPECT_EQ(bio_type(row, c), w.law) << "row " << row << " cell " << c;
            EXPECT_DOUBLE_EQ(half_time(row, c), w.half_time) << "row " << row << " cell " << c;
            EXPECT_DOUBLE_EQ(bio_exp(row, c), w.bio_exp) << "row " << row << " cell " << c;
            EXPECT_DOUBLE_EQ(half_conc(row, c), w.half_conc) << "row " << row << " cell " << c;
        }
    }
};

// Contaminant 2 of two, three cells; row 1 must stay untouched.
TEST_F(ReadBio, FormsAndChecks) {
    struct Case {
        const char* what;
        const char* main;
        const char* further;     // per-cell file on unit 40, nullptr: none
        std::vector<Cell> want;  // row 2 afterwards, empty: unchanged
        int ierr;
        std::string console;
        int ifix2 = 0;
        bool next_follows = true;  // a line "NEXT" follows the record
    };
    auto all = [](Cell c) { return std::vector<Cell>{c, c, c}; };
    const Cell unset{kLawUnset, u, u, u};
    const char* valid_cells = "1 50 1 0\n1 50 1 0\n1 50 1 0\n";
    const Case cases[] = {
        // Constant form.
        {"first order needs no reference", "0 1 50.0 1.0 0.0", nullptr, all({1, 50, 1, 0}), 0, ""},
        {"law 1, exponent 0.5, reference 0", "0 1 50.0 0.5 0.0", nullptr, {}, 1, ref(0)},
        {"law 1, exponent 0.5, reference 2", "0 1 50.0 0.5 2.0", nullptr, all({1, 50, 0.5, 2}), 0, ""},
        {"law 2, exponent 0, reference 0", "0 2 50.0 0.0 0.0", nullptr, all({2, 50, 0, 0}), 0, ""},
        {"law 2, exponent 0.3, reference 0", "0 2 50.0 0.3 0.0", nullptr, {}, 1, ref(0)},
        {"law 1, exponent 0, reference 1", "0 1 50.0 0.0 1.0", nullptr, all({1, 50, 0, 1}), 0, ""},
        {"law 1, exponent -1", "0 1 50.0 -1.0 1.0", nullptr, {}, 1, expo(0)},
        {"half-life 0", "0 1 0.0 1.0 0.0", nullptr, {}, 1, half(0)},
        {"half-life -5", "0 1 -5.0 1.0 0.0", nullptr, {}, 1, half(0)},
        {"law 0 takes any half-life", "0 0 -5.0 0.0 0.0", nullptr, all({0, -5, 0, 0}), 0, ""},
        {"exponent tested first", "0 1 0.0 -1.0 0.0", nullptr, {}, 1, expo(0)},
        {"negative law", "0 -1 50 1 0", nullptr, {}, 1, err(0)},
        // Law 2's exponent is a concentration ratio: negative values make its rate
        // divide by zero (at -2 ln 2) and are refused.
        {"law 2, negative ratio", "0 2 50 -1.3862943611198906 1", nullptr, {}, 1, ratio(0)},
        {"law 3 is kept", "0 3 50 1 1", nullptr, all({3, 50, 1, 1}), 0, ""},
        {"fixed second index", "0 1 50 1 0", nullptr, all({1, 50, 1, 0}), 1,
         bio_block(0, {" -> Fixing of second dimension is not possible.", " The program will stop now."}), 1},
        {"end in the record", "0 1 50", nullptr, {}, 1, end(0), 0, false},
        {"text where a value is due", "0 1 50", nullptr, {}, 1, err(0)},
        {"letter in the record", "0 x 50 1 0", nullptr, {}, 1, err(0)},
        // Per-cell form; the law of the record has no effect.
        {"factors 2, 0, 10",
         "40 0 2.0 0.0 10.0",
         "1 50 1 0\n2 20 0 0\n0 -5 0.5 3\n",
         {{1, 100, 1, 0}, {2, 40, 0, 0}, {0, -10, 0.5, 30}},
         0,
         ""},
        {"per-cell records in the main file", "11 0 2 0 0\n1 50 1 0\n1 60 1 0\n1 70 1 0", nullptr,
         {{1, 100, 1, 0}, {1, 120, 1, 0}, {1, 140, 1, 0}}, 0, ""},
        {"half-life pass comes first",
         "40 0 2 0 0",
         "1 50 1 0\n1 50 0.5 0\n1 0 1 0\n",
         {{1, 50, 1, 0}, {1, 50, 0.5, 0}, {1, 0, 1, 0}},
         1,
         half(3)},
        {"first cell with exponent -1",
         "40 0 0 0 0",
         "1 50 1 0\n1 50 -1 1\n1 50 -1 1\n",
         {{1, 50, 1, 0}, {1, 50, -1, 1}, {1, 50, -1, 1}},
         1,
         expo(2)},
        {"law 2, negative ratio in cell 3",
         "40 0 0 0 0",
         "1 50 1 0\n2 50 0 0\n2 50 -0.5 1\n",
         {{1, 50, 1, 0}, {2, 50, 0, 0}, {2, 50, -0.5, 1}},
         1,
         ratio(3)},
        {"law 1, exponent 0, reference 1", "40 0 0 0 0", "1 50 0 1\n1 50 0 1\n1 50 0 1\n", all({1, 50, 0, 1}), 0, ""},
        {"half-life -5 per cell",
         "40 0 0 0 0",
         "1 50 1 0\n1 -5 1 0\n1 50 1 0\n",
         {{1, 50, 1, 0}, {1, -5, 1, 0}, {1, 50, 1, 0}},
         1,
         half(2)},
        // The values read before a failed read keep their places, unscaled.
        {"letter in cell 2",
         "40 0 2 0 0",
         "1 50 1 0\n1 x 1 0\n1 50 1 0\n",
         {{1, 50, 1, 0}, {1, u, u, u}, unset},
         1,
         err(2)},
        {"file ends at cell 3", "40 0 2 0 0", "1 50 1 0\n1 50 1 0\n", {{1, 50, 1, 0}, {1, 50, 1, 0}, unset}, 1, end(3)},
        {"negative law in cell 2",
         "40 0 0 0 0",
         "1 50 1 0\n-1 50 1 0\n0 0 0 0\n",
         {{1, 50, 1, 0}, {-1, 50, 1, 0}, {0, 0, 0, 0}},
         1,
         err(2)},
        // Factors are checked through the values they produce.
        {"negative half-life factor", "40 0 -1 0 0", valid_cells, all({1, 50, 1, 0}), 1, half(1)},
        {"exponent factor leaves first order", "40 0 0 0.5 0", valid_cells, all({1, 50, 1, 0}), 1, ref(1)},
        {"negative reference factor", "40 0 0 0 -1", "1 50 2 1\n1 50 2 1\n1 50 2 1\n", all({1, 50, 2, 1}), 1, ref(1)},
        // The read of cell 1's record is what fails, so the block names cell 1.
        {"no file on the unit", "41 0 1 1 1", nullptr, {}, 1, err(1)},
        {"unit of the protocol", "13 0 1 1 1", nullptr, {}, 1, err(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_case(std::string(c.main) + (c.next_follows ? "\nNEXT\n" : "\n"), c.further);
        fill_unset();
        int ierr = -1;
        read_bio(units, kMain, arrays(), 2, static_cast<int>(kCells), 2, c.ifix2, ierr);
        EXPECT_EQ(ierr, c.ierr);
        expect_row(2, c.want);
        expect_row(1, {});
        EXPECT_EQ(console(), c.console);
        if (c.next_follows && c.what != std::string("text where a value is due")) {
            EXPECT_EQ(next_line(kMain), "NEXT");
        }
        EXPECT_EQ(protocol_text(), "");
    }
}

// Two contaminants naming one file take consecutive stretches of it; without a fixed
// row the record applies to every row and the rows are read one after another
// (bio_cells.dat: six records, law 1, half-lives 10..60, exponent 1, reference 0).
TEST_F(ReadBio, RowsShareAFile) {
    open_main("40 0 1 0 0\n40 0 1 0 0\n40 0 2 0 0\nNEXT\n");
    open_data_file(kFurther, "bio_cells.dat");
    fill_unset();
    int ierr = -1;
    read_bio(units, kMain, arrays(), 2, static_cast<int>(kCells), 1, 0, ierr);
    ASSERT_EQ(ierr, 0);
    read_bio(units, kMain, arrays(), 2, static_cast<int>(kCells), 2, 0, ierr);
    ASSERT_EQ(ierr, 0);
    expect_row(1, {{1, 10, 1, 0}, {1, 20, 1, 0}, {1, 30, 1, 0}});
    expect_row(2, {{1, 40, 1, 0}, {1, 50, 1, 0}, {1, 60, 1, 0}});
    EXPECT_EQ(next_line(kFurther), "<end>");
    units.rewind(kFurther);
    read_bio(units, kMain, arrays(), 2, static_cast<int>(kCells), 0, 0, ierr);
    ASSERT_EQ(ierr, 0);
    expect_row(1, {{1, 20, 1, 0}, {1, 40, 1, 0}, {1, 60, 1, 0}});
    expect_row(2, {{1, 80, 1, 0}, {1, 100, 1, 0}, {1, 120, 1, 0}});
    EXPECT_EQ(next_line(kMain), "NEXT");
    EXPECT_EQ(console(), "");
}

}  // namespace
}  // namespace torva
