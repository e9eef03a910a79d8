// Row writers: single-precision e15.9 fields in the ASCII, CSV and Tecplot forms, the
// rotation of breakthrough rows, the widest rows and the refusals.  Expected fields:
// gfortran, (50(1x,e15.9)) with real() of the double values.
#include <gtest/gtest.h>

#include <vector>

#include "output/rows.hpp"
#include "output_fixture.hpp"

namespace torva::testing_output {
namespace {

class RowsTest : public OutputTest {
protected:
    static constexpr int kU = 30;
    void SetUp() override {
        OutputTest::SetUp();
        open(kU, "rows.txt");
    }
    std::string rows() { return file("rows.txt"); }
};

TEST_F(RowsTest, FieldsAreSinglePrecisionInEveryForm) {
    const std::vector<double> v{-1.5, 0.1, 0.0};
    int ierr = 1;
    wri_prof(units, kU, kFmtAscii, 3, 86400.0, v, ierr);
    EXPECT_EQ(ierr, 0);
    wri_prof(units, kU, kFmtTecplot, 3, 86400.0, v, ierr);
    wri_prof(units, kU, kFmtCsv, 3, 86400.0, v, ierr);
    wri_prof(units, kU, kFmtCsv, 1, 0.3, v, ierr);
    wri_prof(units, kU, kFmtMatlab, 3, 86400.0, v, ierr);
    EXPECT_EQ(ierr, 0);
    wri_prof(units, kU, 7, 3, 86400.0, v, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(rows(),
              " 0.864000000E+05 -.150000000E+01 0.100000001E+00 0.000000000E+00\n"
              " 0.864000000E+05 -.150000000E+01 0.100000001E+00 0.000000000E+00\n"
              " 0.864000000E+05;-.150000000E+01;0.100000001E+00;0.000000000E+00\n"
              " 0.300000012E+00;-.150000000E+01\n");
}

// Contaminant values (after krot surfactant values) come first, each value once.
TEST_F(RowsTest, BreakthroughRowsAreRotatedByTheSurfactantCount) {
    const std::vector<double> v{1.0, 2.0, 3.0, 4.0, 5.0};
    struct Case {
        int krot;
        int iformat;
        const char* row;
    };
    const Case cases[] = {
        {2, kFmtAscii,
         " 0.100000000E+01 0.300000000E+01 0.400000000E+01 0.500000000E+01 0.100000000E+01 0.200000000E+01\n"},
        {2, kFmtCsv,
         " 0.100000000E+01;0.300000000E+01;0.400000000E+01;0.500000000E+01;0.100000000E+01;0.200000000E+01\n"},
        {0, kFmtTecplot,
         " 0.100000000E+01 0.100000000E+01 0.200000000E+01 0.300000000E+01 0.400000000E+01 0.500000000E+01\n"},
        {5, kFmtCsv,
         " 0.100000000E+01;0.100000000E+01;0.200000000E+01;0.300000000E+01;0.400000000E+01;0.500000000E+01\n"},
    };
    std::string expected;
    for (const Case& c : cases) {
        int ierr = 1;
        wri_btc2(units, kU, c.iformat, 5, 1.0, v, c.krot, ierr);
        EXPECT_EQ(ierr, 0);
        expected += c.row;
    }
    EXPECT_EQ(rows(), expected);
}

// The widest row the input allows (ten contaminants and ten surfactants: 70 values)
// is written whole on one line; a wider one is refused and leaves the file alone.
TEST_F(RowsTest, WidestRowsAreWrittenWholeAndWiderOnesRefused) {
    const std::vector<double> v(kMaxRowValues + 1, 0.5);
    int ierr = 1;
    wri_prof(units, kU, kFmtAscii, kMaxRowValues, 2.0, v, ierr);
    EXPECT_EQ(ierr, 0);
    wri_btc2(units, kU, kFmtCsv, kMaxRowValues, 2.0, v, 10, ierr);
    EXPECT_EQ(ierr, 0);
    const std::vector<std::string> l = lines_of(rows());
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].size(), 16u * (kMaxRowValues + 1));
    EXPECT_EQ(l[1].size(), 16u * (kMaxRowValues + 1));
    EXPECT_EQ(l[1].find(" 0.200000000E+01;0.500000000E+00;"), 0u);
    EXPECT_EQ(l[1].substr(l[1].size() - 16), ";0.500000000E+00");

    wri_prof(units, kU, kFmtAscii, kMaxRowValues + 1, 2.0, v, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(lines_of(rows()).size(), 2u);
    EXPECT_EQ(con.str(),
              "\n Subroutine WRI_PROF:\n -> #  of values to be written to\n    btc file is too large (>70).\n"
              "\n Subroutine WRI_PROF:\n -> Error while writing output.\n");
}

TEST_F(RowsTest, AFailedWriteIsReported) {
    const std::vector<double> v{1.0};
    int ierr = 0;
    wri_btc2(units, 99, kFmtAscii, 1, 1.0, v, 0, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(con.str(), "\n Subroutine WRI_BTC2:\n -> Error while writing output.\n");
}

}  // namespace
}  // namespace torva::testing_output
