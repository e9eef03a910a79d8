// Every refusal of the transport step: the block in the protocol, ierr 1.  Expected
// blocks are the program's texts line by line, numbers in their fields (e12.5 values
// as gfortran prints them).
#include <functional>

#include "transport/displace.hpp"
#include "transport/invariants.hpp"
#include "transport/pass.hpp"
#include "transport/transport_fixture.hpp"

namespace torva::transport_test {
namespace {

const std::string kHead = "\n\n Subroutine DISPLACE:\n\n";
const std::string kStop = " TORVA will stop now.\n";

struct Refusal {
    const char* name;
    ColumnShape shape;
    std::function<void(Column&)> setup;  // state after the initial parcels
    int steps;                           // the last one fails
    std::string block;
};

ColumnShape cells(std::vector<double> delx, std::vector<double> vret, double dt) {
    ColumnShape s;
    s.delx = std::move(delx);
    s.vret = {std::move(vret)};
    s.dt = dt;
    s.nit = 3;
    return s;
}
ColumnShape with(ColumnShape s, int mxv, int mxip, int mxpic) {
    s.mxv = mxv;
    s.mxip = mxip;
    s.mxpic = mxpic;
    return s;
}
void inflow_mass(Column& c) {
    for (int it = 1; it <= c.rs.dim.nit; ++it) c.st.conc.m0(1, it) = 1.0;
}

// Three partitions in the last cell (not a state a step leaves): the first lies wholly
// beyond the outlet after the step while the outlet logic takes it to straddle it.
void three_in_last_cell(Column& c) {
    auto& pa = c.st.parc;
    const double pos[] = {2.0, 1.75, 1.5, 1.0};
    pa.nip(1, 1) = 3;
    for (int ib = 1; ib <= 4; ++ib) {
        pa.posx(1, ib, 1) = pos[ib - 1];
        pa.iposx(1, ib, 1) = ib == 1 ? 3 : 2;
        if (ib <= 3) pa.xv(1, ib, 1) = pos[ib - 1] - pos[ib];
    }
}

// The last line gives the mxip that holds any parcel of the layer: 2 * nix + 2 (6 for
// the two-cell columns, 8 for three cells).
std::string capacity_block(const char* enough) {
    return std::string(" No. of parcel partitions exceeded\n the maximum dimension: mxip =     3\n"
                       " It happens in time step no.    %\n Please raise the max. dimension\n"
                       " in the model parameter section and\n try it again.\n mxip = 2 * nix + 2 =     ") +
           enough + " holds any parcel of this layer.\n" + kStop;
}

std::string with_step(std::string s, const char* it) { return s.replace(s.find('%'), 1, it); }

// The block of more than mxpic entries in `cell` of the columns of unit cells at
// velocity 1 with steps of 0.5, and the entries it holds by hand: parcels of width 0.5
// enter each step, a cell of passage time 1 holds two and a piece of a third.  Without
// surfactants the block says nothing of a surfactant front.
std::string entries_block(const char* cell) {
    return kHead +
           " No. of parcel partitions in cell-parcel\n -relationship-array has been exceeding the max.\n"
           " dimension mxpic =     1\n\n It has happend in cell no.     " + cell + "\n ... in time step no.     1\n\n"
           " Please raise the according max. dimension\n [mxpic] in the dimension input file and try it\n"
           " again. The program will stop now.\n Cell no.    " + cell + " holds about t/dt + 1 =        3 entries\n"
           " at its retarded passage time t = 0.10000E+01 s in this step;\n"
           " mxpic is value 3 of __SIMULATION_PARAMETER in the main input file.\n";
}

class Refusals : public TransportTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, WriteTheirBlockAndFail) {
    const Refusal& r = GetParam();
    Column col(r.shape);
    col.initial_parcels(1.0);
    if (r.setup) r.setup(col);
    int ierr = 0;
    for (int it = 1; it <= r.steps; ++it) {
        displace(units, col.rs, col.counts, col.st, col.ls, it, ierr);
        ASSERT_EQ(ierr, it == r.steps ? 1 : 0) << "step " << it;
    }
    EXPECT_EQ(protocol(), r.block);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, Refusals,
    ::testing::Values(
        // A boundary at x(2) carried 2.5 cells on: across two cell boundaries.
        Refusal{"crossing", cells({1, 1, 1}, {1, 1, 1}, 2.5), nullptr, 1,
                kHead +
                    " A parcel partition boundary was \n displaced across two or more cell\n"
                    " boundaries. This is most likely caused\n by too large time steps, which however\n"
                    " should have been trapped through\n respective checks in the program.\n" +
                    kStop},
        // Cell 2 of passage time 0.5 in a step of 0.75: the water at the front of the
        // partition of cell 1 passes through all of cell 2 (no time-step check).
        Refusal{"step_longer_than_cell", cells({1, 0.5, 1}, {1, 1, 1}, 0.75), nullptr, 1,
                kHead +
                    " A parcel partition was displaced through\n a whole cell within one time step: the step\n"
                    " is longer than the retarded passage time\n of cell no.     2 for component no.  1.\n"
                    " Parcel no.     3, time step no.     1\n Please reduce the time step width.\n" +
                    kStop},
        // A step longer than the last cell's passage time: the same, at the outlet.
        Refusal{"step_longer_than_last_cell", cells({1, 1}, {1, 1}, 1.5), nullptr, 1,
                kHead +
                    " A parcel partition was displaced through\n a whole cell within one time step: the step\n"
                    " is longer than the retarded passage time\n of cell no.     2 for component no.  1.\n"
                    " Parcel no.     2, time step no.     1\n Please reduce the time step width.\n" +
                    kStop},
        // The newest tail carried into cell 2: the inflow would span two cells.
        Refusal{"inflow_beyond_cell_1", cells({1, 2}, {1, 1}, 1.5), nullptr, 1,
                kHead +
                    " A parcel partition was displaced through\n a whole cell within one time step: the step\n"
                    " is longer than the retarded passage time\n of cell no.     1 for component no.  1.\n"
                    " Parcel no.     2, time step no.     1\n Please reduce the time step width.\n" +
                    kStop},
        // One cell and a step longer than its passage time: part of the inflow would leave.
        Refusal{"one_cell_step_too_long", cells({1}, {1}, 1.5), nullptr, 1,
                kHead +
                    " A parcel partition was displaced through\n a whole cell within one time step: the step\n"
                    " is longer than the retarded passage time\n of cell no.     1 for component no.  1.\n"
                    " Parcel no.     1, time step no.     1\n Please reduce the time step width.\n" +
                    kStop},
        Refusal{"out_of_range", cells({1, 1}, {1, 1}, 0.4), three_in_last_cell, 1,
                kHead +
                    " A partition of parcel no.     1 of component no.  1\n"
                    " was displaced into cell no.     3, outside\n the     2 cells of the column.\n"
                    " Time step no.     1\n" +
                    kStop},
        // mxip 3: the cut of step 1 leaves parcel 2 with two partitions; in step 2 its
        // second would be rebuilt as partition 2 > mxip - 2.
        Refusal{"rebuild_mxip", with(cells({1, 1}, {1, 1}, 0.5), 8, 3, 8), nullptr, 2, with_step(capacity_block("6"), "2")},
        // A parcel holding mxip partitions is refused before it moves, trace on or off.
        Refusal{"partition_count_mxip", with(cells({1, 1}, {1, 1}, 0.5), 8, 3, 8),
                [](Column& c) { c.st.parc.nip(2, 1) = 3; }, 1, kHead + with_step(capacity_block("6"), "1")},
        // mxpic 1: the cut piece of parcel 2 is the second entry of cell 2.
        Refusal{"mxpic_write_back", with(cells({1, 1}, {1, 1}, 0.5), 8, 8, 1), nullptr, 1, entries_block("2")},
        // mxpic 1 in one cell: the new parcel is the second entry of cell 1.
        Refusal{"mxpic_inflow", with(cells({1}, {1}, 0.5), 8, 8, 1), inflow_mass, 1, entries_block("1")},
        // Height -1 cut into a cell of twice the velocity: -0.5.
        Refusal{"negative_height_cut", cells({1, 1}, {1, 2}, 0.25), [](Column& c) { c.st.parc.yv(2, 1, 1) = -1.0; },
                1, kHead + " New value for yv below zero!:\n   yv_new = -0.50000E+00\n   iv =         2\n   ip_new =     1\n" + kStop},
        // Height -1 moved wholly into a cell of twice the velocity.
        Refusal{"negative_height_moved", cells({1, 2}, {1, 2}, 1.0), [](Column& c) { c.st.parc.yv(2, 1, 1) = -1.0; },
                1,
                kHead +
                    " New value for yv below zero!:\n   yv_old   = -0.10000E+01\n   vret_new =  0.20000E+01\n"
                    "   vret_old =  0.10000E+01\n   yv_new   = -0.50000E+00\n   iv       =         2\n"
                    "   ip_new   =     1\n" +
                    kStop},
        Refusal{"zero_velocity", cells({1, 1}, {1, 0}, 0.5), nullptr, 1,
                kHead +
                    " Program stops to avoid division by zero.\n Retarded velocity of component no.  1\n"
                    " in cell no.     2\n in time step no.     1 is zero.\n" +
                    kStop},
        // No velocity in cell 1: the inflow has no width to enter into.
        Refusal{"zero_width_inflow", cells({1}, {0}, 0.5), inflow_mass, 1,
                kHead +
                    " Program stops to avoid division by zero.\n Width of new parcel at column inflow\n"
                    " of component no.  1 is zero.\n Time step no.     1. Sorry for that.\n"}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// Two cells of passage time 1 at velocity 1, steps of 0.5 carrying mass, mxv 2: the
// first new parcel, in step 1, is number 3.  The step writes the block of the parcel
// capacity and goes on (ierr 0) with the protocol muted and the arrays grown, as the
// count of the parcels does in every step after.  By hand, with a parcel of width 0.5
// entering each step: the parcel of cell 2 leaves in step 2, the one of cell 1 reaches
// the outlet in step 3, so 3, 3 and 4 parcels after the inflows of steps 1 to 3; no
// step after step 1 adds more than one: 3 + (3 - 1) = 5, below 2 * 2 + 3 = 7.
TEST_F(TransportTest, ParcelCapacityStopsAndTheStepGoesOnToCount) {
    Column col(with(cells({1, 1}, {1, 1}, 0.5), 2, 8, 8));
    col.initial_parcels(1.0);
    inflow_mass(col);
    const std::string block = kHead +
                              " No. of parcels has been exceeding maximum\n dimension that is equal    2\n\n"
                              " It has happend in time step no.    1\n\n Equlibrium sorption and very high retard-\n"
                              " ation factors or small time steps may be\n responsible for this situation.\n"
                              " Please raise the maximum dimension [mxv]\n in the respective input section\n"
                              " and try it again.\n The program will stop now.\n";
    const int nv_after[] = {3, 3, 4};
    const ParcelCount& count = col.st.parc.count;
    for (int it = 1; it <= 3; ++it) {
        int ierr = 1;
        displace(units, col.rs, col.counts, col.st, col.ls, it, ierr);
        ASSERT_EQ(ierr, 0) << it;
        EXPECT_TRUE(units.muted());
        EXPECT_EQ(col.st.parc.nv(1), nv_after[it - 1]) << it;
        EXPECT_EQ(col.st.conc.massinp(1), 1.0) << it;
        EXPECT_GE(col.st.parc.nip.extent(1), nv_after[it - 1]);
        EXPECT_EQ(check_parcel_state(col.rs, col.counts, col.st, col.ls), "") << it;
    }
    EXPECT_EQ(count.stop_it, 1);
    EXPECT_EQ(count.bound, 5);
    EXPECT_EQ(count.peak, 4);
    units.mute(false);
    parcel_count_result(units, kIout, count);
    ParcelCount cut = count;
    cut.ended = true;
    cut.at_it = 3;
    parcel_count_result(units, kIout, cut);
    cut.at_imod = 2;
    parcel_count_result(units, kIout, cut);
    EXPECT_EQ(protocol(),
              block +
                  " The run went on to its end only to count its parcels, writing nothing:\n"
                  " mxv =        4 is what this run needs (the most parcels of a component).\n"
                  " The run went on only to count its parcels, writing nothing, but stopped\n"
                  " again in time step no.     3 (another capacity or a numerical stop):\n"
                  " mxv =        4 is what it needed up to there, and the run needs at least;\n"
                  " mxv =        5 holds the rest of this run (one parcel per step left).\n"
                  " The run went on only to count its parcels, writing nothing, but stopped\n"
                  " again in layer no.  2, time step no.     3 (another capacity or a numerical stop):\n"
                  " mxv =        4 is what it needed up to there, and the run needs at least;\n"
                  " mxv =        5 holds the rest of this run (one parcel per step left).\n");
}

// The inflow appending a solute-free partition to a newest parcel that already holds
// mxip - 1 partitions would write boundary mxip + 1: refused with the partition-count
// block.  Such a parcel is only reached from a state no step leaves, so the inflow phase
// is driven directly.
TEST_F(TransportTest, InflowRefusesAppendingBeyondPartitionCapacity) {
    Column col(with(cells({1, 1, 1}, {1, 1, 1}, 1.0), 8, 3, 8));
    col.initial_parcels(0.0);
    auto& pa = col.st.parc;
    // Newest parcel 3: two partitions of height 0 in cells 3 and 2, tail at x(2).
    pa.nv(1) = 2;
    pa.nip(2, 1) = 2;
    const double pos[] = {2.0, 1.5, 1.0};
    for (int ib = 1; ib <= 3; ++ib) {
        pa.posx(2, ib, 1) = pos[ib - 1];
        pa.iposx(2, ib, 1) = ib == 1 ? 3 : 2;
    }
    StepTrace tr{units, kIout, false};
    CompPass cp = make_pass(tr, col.rs, col.st, col.ls, 1, 1);
    int nv = 2, ierr = 0;
    double massinp = -1.0;
    inflow(cp, nv, 0.0, massinp, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(nv, 2);
    EXPECT_EQ(pa.nip(2, 1), 2);
    EXPECT_EQ(protocol(), kHead + with_step(capacity_block("8"), "1"));
}

// Two rebuilt pieces of one parcel in one cell, both of width 0: the state a trace
// leaves whose factor is too large for its water to move by a unit of the positions'
// last place (a piece of no width on a cell start, and the piece of no width cut from
// the partition behind it).  They hold no mass and become one partition of no width at
// their mean height (the weighted mean has no weights), without a block.  A pair whose
// widths cancel (not a state of any step) is still refused: the merge would divide by 0.
TEST_F(TransportTest, MergeOfTwoEmptyPiecesKeepsAnEmptyPartition) {
    ColumnShape s = cells({1, 1}, {1, 1}, 0.5);
    Column col(s);
    col.initial_parcels(1.0);
    StepTrace tr{units, kIout, false};
    CompPass cp = make_pass(tr, col.rs, col.st, col.ls, 1, 1);
    col.st.parc.nip(1, 1) = 2;
    for (int j = 1; j <= 2; ++j) {
        cp.xv_new(j) = 0.0;
        cp.yv_new(j) = 2.0 * j;
        cp.icell(j) = 2;
        cp.ipos2(j) = 2;
        cp.pos2(j) = 1.0;
    }
    cp.ipos2(3) = 2;
    cp.pos2(3) = 1.0;
    cp.icell(3) = 0;
    int ierr = 0;
    write_back(cp, 1, 1, 0, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(col.st.parc.nip(1, 1), 1);
    EXPECT_EQ(col.st.parc.xv(1, 1, 1), 0.0);
    EXPECT_EQ(col.st.parc.yv(1, 1, 1), 3.0);
    EXPECT_EQ(col.ls.rel.npincell(1, 2), 1);

    col.st.parc.nip(1, 1) = 2;
    cp.xv_new(1) = 1.0e-3;
    cp.xv_new(2) = -1.0e-3;
    col.ls.rel.npincell(1, 2) = 0;
    ierr = 0;
    write_back(cp, 1, 1, 0, ierr);
    EXPECT_EQ(ierr, 1);
    // The protocol holds the refusal's block alone: the empty pair wrote nothing.
    EXPECT_EQ(protocol(), kHead +
                              " Program stops to avoid division by zero.\n Width of partition no.  1\n"
                              " of parcel no.     1\n of component no.  1 is zero.\n Time step no.:    1\n");
}

}  // namespace
}  // namespace torva::transport_test
