// Carrying a cell's change onto its partitions.  Expected heights: hand computation
// from the share of the step each partition's water spent in the cell, no partition
// above the larger of hmax and the new mean or, given a ceiling, above it (rise), and
// the factor T1/T0 (fall); the ATTENTION line is gfortran output of its format.
#include <limits>
#include <string>
#include <vector>

#include "output/post_fixture.hpp"
#include "output/redistribute.hpp"
#include "transport/outflow.hpp"

namespace torva::testing_output {
namespace {

struct RedistCase {
    const char* name;
    std::vector<double> widths, heights;
    double t_new, tol_abs;
    std::vector<double> want;
};

// Cell 1 of contaminant 1 holding parcels 1..n, one partition each, of the given widths
// and heights; returns its content.
double fill_cell(ParcelState& parc, CellParcelRelation& rel, const std::vector<double>& widths,
                 const std::vector<double>& heights) {
    const int n = static_cast<int>(widths.size());
    double content = 0.0;
    for (int k = 1; k <= n; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        parc.xv(k, 1, 1) = widths[i];
        parc.yv(k, 1, 1) = heights[i];
        rel.ipincell(1, k, 1, 1) = k;
        rel.ipincell(2, k, 1, 1) = 1;
        content += widths[i] * heights[i];
    }
    rel.npincell(1, 1) = n;
    return content;
}

class Redistribute : public PostTest, public ::testing::WithParamInterface<RedistCase> {};

// One contaminant, one cell whose partitions are parcels 1..n with one partition each;
// no reach given: every partition spent the whole step in the cell.
TEST_P(Redistribute, CellHoldsNewTotal) {
    const RedistCase& c = GetParam();
    LayerSize z;
    z.nix = 1;
    z.ns = 0;
    make(z);
    rs.par.tol_abs = c.tol_abs;
    const int n = static_cast<int>(c.widths.size());
    const double content = fill_cell(st.parc, ls.rel, c.widths, c.heights);
    double delx = 0.0;
    for (const double w : c.widths) delx += w;
    const RedistTarget t{1, 1, delx, content / delx, c.t_new, kIout, false};
    redistribute(units, t, ls.rel, st.parc);
    for (int k = 1; k <= n; ++k) EXPECT_NEAR(st.parc.yv(k, 1, 1), c.want[static_cast<std::size_t>(k - 1)], 1e-15) << k;
    EXPECT_NEAR(cell_content(1, 1), c.t_new * delx, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Redistribute,
    ::testing::Values(
        // equal weights would lift each by 1 to 2, 4, 4, past the new mean 10/3 (above
        // hmax 3): the two stop there, the first takes the rest and all meet it
        RedistCase{"rise_stops_at_the_new_mean", {0.5, 0.5, 0.5}, {1.0, 3.0, 3.0}, 10.0 / 3.0, 1e-12,
                   {10.0 / 3.0, 10.0 / 3.0, 10.0 / 3.0}},
        // equal weights would lift each by 0.4: the top partition would pass hmax 6 and
        // stays there; the rise 0.6 goes to the other two alike
        RedistCase{"rise_lifts_no_partition_above_the_top", {0.5, 0.5, 0.5}, {1.0, 2.0, 6.0}, 3.4, 1e-12,
                   {1.6, 2.6, 6.0}},
        RedistCase{"fall_scales_every_height", {0.5, 0.5}, {1.0, 3.0}, 1.5, 1e-12, {0.75, 2.25}},
        // all empty: every height rises by dC * delx / sum of widths
        RedistCase{"rise_from_empty", {0.25, 0.75}, {0.0, 0.0}, 0.4, 1e-12, {0.4, 0.4}},
        RedistCase{"rise_below_tolerance", {0.5, 0.5}, {1.0, 1.0}, 1.0 + 1e-9, 1e-6, {1.0 + 1e-9, 1.0 + 1e-9}},
        RedistCase{"new_total_below_tolerance", {0.5, 0.5}, {1.0, 3.0}, 2e-9, 1e-6, {1e-9, 3e-9}},
        RedistCase{"from_zero_below_tolerance", {0.5, 0.5}, {0.0, 0.0}, 5e-7, 1e-6, {5e-7, 5e-7}}),
    [](const ::testing::TestParamInfo<RedistCase>& i) { return std::string(i.param.name); });

using RedistributeNotice = PostTest;

// A cell from 2 to 3 whose partitions moved 0.4 in the step: [2, 2.2] (height 0, the
// water that entered last), [2.2, 2.8] (1) and [2.8, 3] (3); content 1.2, new 1.5.
// The middles 2.1, 2.5, 2.9 spent 0.25, 1 and 1 of the step in the cell.  Hand
// computation: the weights times widths 0.05, 0.6, 0.2 would lift the top partition
// above hmax 3; it stops there and the rise 0.3 goes to the others by 0.05:0.6, i.e.
// lifts of 3/26 and 6/13.  Water that stood the whole step (reach 0) weighs alike:
// 0.3 over the widths 0.2 and 0.6 lifts both by 0.375.  A reach of 0.1 leaves every
// middle at least a reach from the start: alike again.  With a ceiling (the richest
// water of the grains that gave the rise back) each weight is also the partition's
// distance below it: ceiling 4 gives 0.25*4, 1*3, 1*1, times the widths 2.2, so lifts
// of 0.3/2.2 times the weights, 3/22, 9/22, 3/22; ceiling 2 gives 0.5, 1, 0 (the top
// at 3 gains nothing), times the widths 0.7, lifts 3/14, 3/7, 0; ceiling 1.2 has room
// for 0.18 only, less than the rise, which then goes as without one.
TEST_F(RedistributeNotice, RiseFollowsTheTimeInTheCell) {
    struct Case {
        double reach, ceiling;
        double want[3];
    };
    for (const Case& c : {Case{0.4, 0.0, {3.0 / 26.0, 19.0 / 13.0, 3.0}}, Case{0.0, 0.0, {0.375, 1.375, 3.0}},
                          Case{0.1, 0.0, {0.375, 1.375, 3.0}}, Case{0.4, 4.0, {3.0 / 22.0, 31.0 / 22.0, 69.0 / 22.0}},
                          Case{0.4, 2.0, {3.0 / 14.0, 10.0 / 7.0, 3.0}}, Case{0.4, 1.2, {3.0 / 26.0, 19.0 / 13.0, 3.0}}}) {
        LayerSize z;
        z.nix = 1;
        z.ns = 0;
        make(z);
        const double bound[] = {2.0, 2.2, 2.8, 3.0};
        const double height[] = {0.0, 1.0, 3.0};
        for (int k = 1; k <= 3; ++k) {
            st.parc.posx(k, 1, 1) = bound[k];  // downstream boundary
            st.parc.posx(k, 2, 1) = bound[k - 1];
            st.parc.xv(k, 1, 1) = bound[k] - bound[k - 1];
            st.parc.yv(k, 1, 1) = height[k - 1];
            ls.rel.ipincell(1, k, 1, 1) = 4 - k;  // the entries downstream first
            ls.rel.ipincell(2, k, 1, 1) = 1;
        }
        ls.rel.npincell(1, 1) = 3;
        redistribute(units, RedistTarget{1, 1, 1.0, 1.2, 1.5, kIout, false, false, 2.0, c.reach, c.ceiling}, ls.rel,
                     st.parc);
        const std::string what = std::to_string(c.reach) + " " + std::to_string(c.ceiling);
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(st.parc.yv(k, 1, 1), c.want[k - 1], 1e-15) << what << " " << k;
        EXPECT_NEAR(cell_content(1, 1), 1.5, 1e-15) << what;
    }
}

TEST_F(RedistributeNotice, NegativeHeightSetToZero) {
    LayerSize z;
    z.nix = 1;
    z.ns = 0;
    make(z);
    st.parc.xv(1, 1, 1) = 0.5;
    st.parc.yv(1, 1, 1) = 2.0;
    st.parc.xv(2, 1, 1) = 0.5;
    st.parc.yv(2, 1, 1) = -1e-9;
    ls.rel.npincell(1, 1) = 2;
    for (int k = 1; k <= 2; ++k) {
        ls.rel.ipincell(1, k, 1, 1) = k;
        ls.rel.ipincell(2, k, 1, 1) = 1;
    }
    const double t = (1.0 - 0.5e-9) / 1.0;
    redistribute(units, RedistTarget{1, 1, 1.0, t, t, kIout, false}, ls.rel, st.parc);
    EXPECT_EQ(st.parc.yv(1, 1, 1), 2.0);
    EXPECT_EQ(st.parc.yv(2, 1, 1), 0.0);
    EXPECT_EQ(file("run.out"),
              " ATTENTION: negative partition height corrected to zero:  yv[iv=  2,ip=  1] = -.10000000E-08\n");
}

// The cell of a sharp front: a solute-free partition ahead of a loaded one.  A total
// that the reaction left as it was, bit for bit or within a few units of round-off,
// moves no height, also where the partitions' own sum differs from the total by
// round-off (0.7 * (0.17 / 0.7) need not be 0.17): the solute-free partition stays
// exactly 0.  A change of 1e-12 of the total, far below tol_abs, is carried,
// and the partitions then hold the entry content plus that change.
TEST_F(RedistributeNotice, RoundOffChangeStaysOutOfTheFreePartition) {
    const double eps = std::numeric_limits<double>::epsilon();
    for (const double t_new : {0.17, 0.17 * (1.0 + 2.0 * eps), 0.17 * (1.0 - 3.0 * eps), 0.17 * (1.0 + 1e-12)}) {
        LayerSize z;
        z.nix = 1;
        z.ns = 0;
        make(z);
        rs.par.tol_abs = 1e-6;
        st.parc.xv(1, 1, 1) = 0.3;
        st.parc.yv(1, 1, 1) = 0.0;
        st.parc.xv(2, 1, 1) = 0.7;
        st.parc.yv(2, 1, 1) = 0.17 / 0.7;
        ls.rel.npincell(1, 1) = 2;
        for (int k = 1; k <= 2; ++k) {
            ls.rel.ipincell(1, k, 1, 1) = k;
            ls.rel.ipincell(2, k, 1, 1) = 1;
        }
        const double content = 0.7 * st.parc.yv(2, 1, 1);
        const double h2 = st.parc.yv(2, 1, 1);
        redistribute(units, RedistTarget{1, 1, 1.0, 0.17, t_new, kIout, false}, ls.rel, st.parc);
        if (t_new < 0.17 * (1.0 + 1e-13)) {
            EXPECT_EQ(st.parc.yv(1, 1, 1), 0.0) << t_new;
            EXPECT_EQ(st.parc.yv(2, 1, 1), h2) << t_new;
        } else {
            // A rise goes to the lower partition, the one below the new mean.
            EXPECT_GT(st.parc.yv(1, 1, 1), 0.0);
            EXPECT_NEAR(cell_content(1, 1), content + (t_new - 0.17), 1e-17);
        }
    }
}

// Cell 1 just after the inflow appended solute-free water: no entry registered, the
// newest parcel's last partition covers the cell and takes the new total; a last
// partition that does not cover the cell is left alone.
TEST_F(RedistributeNotice, UnregisteredInflowPartitionTakesChange) {
    for (double width : {0.5, 0.25}) {
        LayerSize z;
        z.nix = 2;
        z.ns = 0;
        make(z);
        st.parc.nv(1) = 2;
        st.parc.nip(2, 1) = 2;
        st.parc.xv(2, 2, 1) = width;
        redistribute(units, RedistTarget{1, 1, 0.5, 0.0, 0.3, kIout, false}, ls.rel, st.parc);
        EXPECT_DOUBLE_EQ(st.parc.yv(2, 2, 1), width == 0.5 ? 0.3 : 0.0) << width;
    }
}

// The water behind a front in its cell kept as one (even_behind_front): the partitions
// holding the contaminant upstream of clean water (at or below a thousandth of the
// largest height, as a front's clean water is judged) take their width-weighted mean,
// by hand; clean ones stay as they are.  A cell without clean water, without any
// contaminant, or whose clean water entered behind the contaminant (a pulse's tail) is
// left alone.  The partitions lie in the order given from downstream to upstream.
TEST_F(RedistributeNotice, WaterBehindAFrontIsEvenedTheCleanWaterKept) {
    struct Case {
        const char* name;
        std::vector<double> widths, heights, want;
    };
    const Case cases[] = {
        {"front", {0.3, 0.3, 0.4}, {0.0, 0.5, 0.25}, {0.0, 0.25 / 0.7, 0.25 / 0.7}},
        {"trace ahead", {0.5, 0.25, 0.25}, {1.0e-4, 0.5, 0.3}, {1.0e-4, 0.4, 0.4}},
        {"no front", {0.5, 0.5}, {0.5, 0.3}, {0.5, 0.3}},
        {"nothing held", {0.5, 0.5}, {0.0, 0.0}, {0.0, 0.0}},
        {"pulse tail: clean water behind", {0.4, 0.3, 0.3}, {0.25, 0.5, 0.0}, {0.25, 0.5, 0.0}},
        {"clean water on both sides: the part behind the front's", {0.2, 0.3, 0.2, 0.3}, {0.0, 0.5, 0.25, 0.0},
         {0.0, 0.2 / 0.5, 0.2 / 0.5, 0.0}},
    };
    for (const Case& c : cases) {
        LayerSize z;
        z.nix = 2;  // room for four parcels; cell 1 holds them
        z.ns = 0;
        make(z);
        const int n = static_cast<int>(c.widths.size());
        const double content = fill_cell(st.parc, ls.rel, c.widths, c.heights);
        double front = 1.0;
        for (int k = 1; k <= n; ++k) {
            st.parc.posx(k, 1, 1) = front;
            front -= c.widths[static_cast<std::size_t>(k - 1)];
            st.parc.posx(k, 2, 1) = front;
        }
        even_behind_front(ls.rel, st.parc, 1, 1);
        for (int k = 1; k <= n; ++k)
            EXPECT_NEAR(st.parc.yv(k, 1, 1), c.want[static_cast<std::size_t>(k - 1)], 1e-15) << c.name << " " << k;
        EXPECT_NEAR(cell_content(1, 1), content, 1e-15) << c.name;
    }
}

// Whether the water at a cell's downstream face holds the contaminant (face_holds): the
// partition furthest downstream above a thousandth of the cell's largest height, by
// hand.  The partitions lie in the order given from downstream to upstream.
TEST_F(RedistributeNotice, FaceHoldsLooksAtThePartitionFurthestDownstream) {
    struct Case {
        const char* name;
        std::vector<double> widths, heights;
        bool want;
    };
    const Case cases[] = {
        {"clean water at the face, the contaminant upstream", {0.4, 0.3, 0.3}, {0.0, 0.5, 0.5}, false},
        {"a trace at the face", {0.4, 0.6}, {1.0e-4, 0.5}, false},
        {"the contaminant at the face, clean water upstream", {0.4, 0.3, 0.3}, {0.25, 0.0, 0.5}, true},
        {"nothing held", {0.5, 0.5}, {0.0, 0.0}, false},
    };
    for (const Case& c : cases) {
        LayerSize z;
        z.nix = 2;  // room for three parcels; cell 1 holds them
        z.ns = 0;
        make(z);
        fill_cell(st.parc, ls.rel, c.widths, c.heights);
        double front = 1.0;
        for (std::size_t k = 0; k < c.widths.size(); ++k) {
            const int iv = static_cast<int>(k) + 1;
            st.parc.posx(iv, 1, 1) = front;
            front -= c.widths[k];
            st.parc.posx(iv, 2, 1) = front;
        }
        EXPECT_EQ(face_holds(ls.rel, st.parc, 1, 1), c.want) << c.name;
    }
}

}  // namespace
}  // namespace torva::testing_output
