// Summation of a cell's partitions into its totals, and the parcel listing.
#include <algorithm>

#include "transport/displace.hpp"
#include "transport/pdi.hpp"
#include "transport/transport_fixture.hpp"

namespace torva::transport_test {
namespace {

constexpr int kIpdi = 18;

// Three cells of length 1, a surfactant at velocity 1 and a contaminant at 0.5, steps
// of 0.5 with inflow in each; initial heights 1, 2, 3 and 4, 5, 6 in cells 1 to 3.
Column three_cells() {
    ColumnShape s;
    s.delx = {1, 1, 1};
    s.vret = {{1, 1, 1}, {0.5, 0.5, 0.5}};
    s.ns = 1;
    s.dt = 0.5;
    s.nit = 2;
    Column col(s);
    col.rs.sw.checkparcels = 1;
    col.initial_parcels({{1, 2, 3}, {4, 5, 6}});
    for (int it = 1; it <= 2; ++it) col.st.conc.m0(1, it) = col.st.conc.m0(2, it) = 1.0;
    return col;
}

// Listing of two steps.  The entries are hand-traced: in step 1 every parcel's front
// crosses into the next cell and is cut there, the new parcel 4 is entered last in
// cell 1; in step 2 the surfactant's parcel 1 leaves, the cut pieces of each parcel
// meet in one cell and merge, and the numbers fall by one.
TEST_F(TransportTest, ParcelListingOfThreeCellRun) {
    Column col = three_cells();
    ASSERT_TRUE(units.open(kIpdi, (dir / "run.01.pdi").string(), OpenMode::replace));
    write_pdi_header(units, kIpdi);
    for (int it = 1; it <= 2; ++it) {
        int ierr = 1;
        displace(units, col.rs, col.counts, col.st, col.ls, it, ierr);
        ASSERT_EQ(ierr, 0);
        write_pdi_step(units, kIpdi, it);
        for (int ix = 1; ix <= 3; ++ix) parc2cell(units, col.rs, col.counts, col.st, col.ls, ix, it);
    }
    units.close(kIpdi);
    EXPECT_EQ(test_support::read_file(dir / "run.01.pdi"),
              "\n"
              "  ix   ic   np    [iv:ip]       [iv:ip]\n"
              "\n"
              " Time step no.    1\n"
              "     1    1    2  [   3:   2] to [   4:   1]\n"
              "     1    2    2[   3:   2] to [   4:   1]\n"
              "     2    1    2  [   2:   2] to [   3:   1]\n"
              "     2    2    2[   2:   2] to [   3:   1]\n"
              "     3    1    2  [   1:   1] to [   2:   1]\n"
              "     3    2    2[   1:   1] to [   2:   1]\n"
              "\n"
              " Time step no.    2\n"
              "     1    1    2  [   3:   1] to [   4:   1]\n"
              "     1    2    3[   3:   2] to [   5:   1]\n"
              "     2    1    1  [   2:   1] to [   2:   1]\n"
              "     2    2    2[   2:   2] to [   3:   1]\n"
              "     3    1    1  [   1:   1] to [   1:   1]\n"
              "     3    2    2[   1:   1] to [   2:   1]\n");
}

// Cell 2 after step 1: the surfactant holds 0.5 at height 2 and 0.5 at height 1, the
// contaminant 0.75 at height 5 and 0.25 at height 4 (hand computation): totals 1.5 and
// 4.75.  With output class 3 on, the arithmetic goes to the protocol.
TEST_F(TransportTest, SummationGivesWidthWeightedTotalsAndTrace) {
    Column col = three_cells();
    col.rs.sw.checkparcels = 0;
    col.rs.sw.pr_mode(1) = 4;
    col.rs.sw.pr_mode(2) = 1;
    col.rs.sw.pr_mode(3) = 1;
    int ierr = 1;
    displace(units, col.rs, col.counts, col.st, col.ls, 1, ierr);
    ASSERT_EQ(ierr, 0);
    parc2cell(units, col.rs, col.counts, col.st, col.ls, 2, 1);
    EXPECT_DOUBLE_EQ(col.st.conc.s_tot(1, 2), 1.5);
    EXPECT_DOUBLE_EQ(col.st.conc.c_tot(1, 2), 4.75);
    EXPECT_EQ(protocol(),
              " npincell [  2] =    2\n"
              " mass/conc [  1] =   0.1000000E+01    0.2000000E+01 -> iv=     2  ip=   2\n"
              " mass/conc [  2] =   0.5000000E+00    0.1000000E+01 -> iv=     3  ip=   1\n"
              " mass_tot =     0.1500000E+01\n"
              " s_tot =        0.1500000E+01\n"
              " npincell [  2] =    2\n"
              " mass/conc [  1] =   0.3750000E+01    0.5000000E+01 -> iv=     2  ip=   2\n"
              " mass/conc [  2] =   0.1000000E+01    0.4000000E+01 -> iv=     3  ip=   1\n"
              " mass_tot =     0.4750000E+01\n"
              " c_tot =        0.4750000E+01\n"
              "\n");
}

// The plain summation (no trace, no listing), the traced one and the summation of a
// range of cells give the same totals to the bit, for cells of one, two and three
// entries (two steps of the three-cell run); a range leaves the cells outside it alone.
TEST_F(TransportTest, PlainTracedAndRangeSummationAgreeBitForBit) {
    Column col = three_cells();
    col.rs.sw.checkparcels = 0;
    col.rs.sw.pr_mode(2) = 1;
    col.rs.sw.pr_mode(3) = 2;
    bool counts_seen[4] = {false, false, false, false};
    for (int it = 1; it <= 2; ++it) {
        int ierr = 1;
        displace(units, col.rs, col.counts, col.st, col.ls, it, ierr);
        ASSERT_EQ(ierr, 0);
        col.st.conc.s_tot(1, 1) = col.st.conc.c_tot(1, 1) = -1.0;
        parc2cell_range(col.rs, col.counts, col.st, col.ls, 2, 3);
        EXPECT_EQ(col.st.conc.s_tot(1, 1), -1.0);
        EXPECT_EQ(col.st.conc.c_tot(1, 1), -1.0);
        parc2cell_range(col.rs, col.counts, col.st, col.ls, 1, 3);
        double s_range[4], c_range[4];
        for (int ix = 1; ix <= 3; ++ix) {
            s_range[ix] = col.st.conc.s_tot(1, ix);
            c_range[ix] = col.st.conc.c_tot(1, ix);
        }
        for (int ix = 1; ix <= 3; ++ix) {
            col.rs.sw.pr_mode(1) = 0;
            parc2cell(units, col.rs, col.counts, col.st, col.ls, ix, it);
            const double s_plain = col.st.conc.s_tot(1, ix), c_plain = col.st.conc.c_tot(1, ix);
            col.rs.sw.pr_mode(1) = 4;
            parc2cell(units, col.rs, col.counts, col.st, col.ls, ix, it);
            EXPECT_EQ(col.st.conc.s_tot(1, ix), s_plain) << "cell " << ix << ", step " << it;
            EXPECT_EQ(col.st.conc.c_tot(1, ix), c_plain) << "cell " << ix << ", step " << it;
            EXPECT_EQ(s_range[ix], s_plain) << "cell " << ix << ", step " << it;
            EXPECT_EQ(c_range[ix], c_plain) << "cell " << ix << ", step " << it;
            for (int ic = 1; ic <= 2; ++ic) counts_seen[std::min(col.ls.rel.npincell(ic, ix), 3)] = true;
        }
    }
    EXPECT_TRUE(counts_seen[1] && counts_seen[2] && counts_seen[3]);
}

// The same three summations on cells of unequal, non-unit widths, where dividing the
// sum by the width and multiplying it by the width's reciprocal differ in the last bit
// for many of the totals: a surfactant and two contaminants at their own velocities,
// inflow of varying mass, so that cells take one to several entries over the steps.
// Reference: the per-cell summation (plain and traced) for every cell, step and
// component, to the bit.
TEST_F(TransportTest, RangeSummationMatchesPerCellOnUnequalCells) {
    ColumnShape s;
    s.delx = {0.3, 0.7, 0.45, 1.9, 0.55, 0.37};
    s.vret = {{0.9, 0.4, 1.3, 0.6, 1.1, 0.7}, {0.5, 0.8, 0.35, 1.7, 0.6, 0.9}, {0.8, 0.3, 0.8, 0.45, 1.4, 0.5}};
    s.ns = 1;
    s.dt = 0.29;  // below the shortest passage time, 0.3 / 0.9
    s.nit = 7;
    Column col(s);
    col.initial_parcels({{0.7, 1.3, 0.11, 2.9, 0.37, 1.01}, {3.3, 0.21, 1.7, 0.93, 2.2, 0.61},
                         {0.19, 2.7, 0.83, 1.49, 0.07, 3.1}});
    for (int it = 1; it <= s.nit; ++it)
        for (int ic = 1; ic <= 3; ++ic) col.st.conc.m0(ic, it) = 0.13 * it + 0.71 * ic;
    col.rs.sw.pr_mode(2) = 1;
    col.rs.sw.pr_mode(3) = s.nit;
    int differs = 0;  // totals where width times reciprocal would not do
    int many = 0;     // cells of three or more entries
    for (int it = 1; it <= s.nit; ++it) {
        int ierr = 1;
        displace(units, col.rs, col.counts, col.st, col.ls, it, ierr);
        ASSERT_EQ(ierr, 0) << col.dump(1) << protocol();
        parc2cell_range(col.rs, col.counts, col.st, col.ls, 1, col.nix());
        std::vector<double> range;
        for (int ix = 1; ix <= col.nix(); ++ix) {
            range.push_back(col.st.conc.s_tot(1, ix));
            for (int c = 1; c <= 2; ++c) range.push_back(col.st.conc.c_tot(c, ix));
        }
        for (const int code : {0, 4}) {
            col.rs.sw.pr_mode(1) = code;  // 4: traced
            for (int ix = 1; ix <= col.nix(); ++ix) {
                parc2cell(units, col.rs, col.counts, col.st, col.ls, ix, it);
                for (int ic = 1; ic <= 3; ++ic) {
                    const double cell = ic == 1 ? col.st.conc.s_tot(1, ix) : col.st.conc.c_tot(ic - 1, ix);
                    const double got = range[static_cast<std::size_t>(3 * (ix - 1) + ic - 1)];
                    EXPECT_EQ(got, cell) << "cell " << ix << ", component " << ic << ", step " << it << ", code "
                                         << code;
                    const double sum = cell * col.st.col.delx(ix);
                    if (sum * (1.0 / col.st.col.delx(ix)) != sum / col.st.col.delx(ix)) ++differs;
                    if (col.ls.rel.npincell(ic, ix) >= 3) ++many;
                }
            }
        }
    }
    EXPECT_GT(differs, 0) << "no total tells the two divisions apart";
    EXPECT_GT(many, 0);
}

// A cell without entries of a component (cell 1 after a solute-free partition was
// appended) sums to 0 and its listing row names no entry.
TEST_F(TransportTest, CellWithoutEntriesSumsToZeroAndListsNoEntry) {
    Column col = three_cells();
    ASSERT_TRUE(units.open(kIpdi, (dir / "run.01.pdi").string(), OpenMode::replace));
    col.st.conc.s_tot(1, 1) = 7.0;
    col.st.conc.c_tot(1, 1) = 7.0;
    col.ls.rel.npincell(1, 1) = 0;
    col.ls.rel.npincell(2, 1) = 0;
    parc2cell(units, col.rs, col.counts, col.st, col.ls, 1, 1);
    units.close(kIpdi);
    EXPECT_EQ(col.st.conc.s_tot(1, 1), 0.0);
    EXPECT_EQ(col.st.conc.c_tot(1, 1), 0.0);
    EXPECT_EQ(test_support::read_file(dir / "run.01.pdi"), "     1    1    0\n     1    2    0\n");
}

}  // namespace
}  // namespace torva::transport_test
