// Boundary tracking decided on travel times, and the height rescale of the rebuild at
// the edges of floating-point arithmetic: results must be those of the defined
// arithmetic to the bit, not of an algebraically equal one.
#include <cmath>
#include <vector>

#include "transport/pass.hpp"
#include "transport/slivers.hpp"
#include "transport/track.hpp"
#include "transport/transport_fixture.hpp"

namespace torva::transport_test {
namespace {

struct TrackCase {
    const char* name;
    std::vector<double> delx, vret;
    double dt, tol;
    double pos;
    int ix;
    // expected
    int ixnew;
    double posnew;
    int fit;
};

class Tracking : public TransportTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(Tracking, FollowsTheTravelTimes) {
    const TrackCase& c = GetParam();
    const int nix = static_cast<int>(c.delx.size());
    std::vector<double> x(c.delx.size()), passt(c.delx.size());
    double xs = 0.0;
    for (std::size_t i = 0; i < c.delx.size(); ++i) {
        x[i] = xs;
        xs += c.delx[i];
        passt[i] = c.delx[i] / c.vret[i];
    }
    TrackColumn col;
    col.x = {x.data(), nix};
    col.delx = {c.delx.data(), nix};
    col.vret = {c.vret.data(), nix};
    col.passt = {passt.data(), nix};
    col.nix = nix;
    col.xout = xs;
    StepTrace tr{units, kIout, false};
    // With and without the stay shortcut the result is the same.
    for (double far : {stay_margin(c.dt, c.tol), std::numeric_limits<double>::infinity()}) {
        col.far = far;
        int ixnew = -1, fit = -1;
        double posnew = -1.0;
        track<false>(c.pos, c.ix, col, c.dt, c.tol, ixnew, posnew, fit, tr);
        EXPECT_EQ(ixnew, c.ixnew) << far;
        EXPECT_EQ(posnew, c.posnew) << far;
        EXPECT_EQ(fit, c.fit) << far;
    }
}

// Expected values: the travel-time rules of the tracking evaluated by hand (Python
// doubles give the same IEEE arithmetic for the rounding cases).
INSTANTIATE_TEST_SUITE_P(
    Cases, Tracking,
    ::testing::Values(
        // 1/49 as the step: the time 1/49 to the cell end equals it exactly, a fit even
        // with tol 0, although 49 * (1/49) rounds to 0.9999999999999999 as a distance.
        TrackCase{"exact_time_fit_tol0", {1.0, 1.0}, {49.0, 49.0}, 1.0 / 49.0, 0.0, 0.0, 1, 2, 1.0, 1},
        // Leaves cell 1 after t = 0.238/0.1 and stops in cell 2 at
        // x(2) + vret(2)*(dt - t + passt(2)) = 1.7220000000000004 (the shorter form
        // dt - 2.38 would give 1.7220000000000002).
        TrackCase{"stops_in_next_cell", {1.0, 1.0, 1.0}, {0.1, 0.95, 1.0}, 3.14, 0.0, 0.762, 1, 2,
                  1.7220000000000004, 0},
        // Far from the cell end: moved by vret*dt.
        TrackCase{"stays", {1.0, 1.0}, {1.0, 1.0}, 0.5, 1e-6, 0.125, 1, 1, 0.625, 0},
        // Time to the cell end 1.0000005 against dt 1, tol 1e-6: a fit; 1.0000015: no fit.
        TrackCase{"fit_within_tol", {1.0000005, 1.0}, {1.0, 1.0}, 1.0, 1e-6, 0.0, 1, 2, 1.0000005, 1},
        TrackCase{"beyond_tol_stays", {1.0000015, 1.0}, {1.0, 1.0}, 1.0, 1e-6, 0.0, 1, 1, 1.0, 0},
        // No velocity: stays where it is.
        TrackCase{"zero_velocity", {1.0, 1.0}, {0.0, 1.0}, 1.0, 1e-6, 0.5, 1, 1, 0.5, 0},
        // At the outlet: on by vret(nix)*dt.
        TrackCase{"at_outlet", {1.0, 2.0}, {1.0, 4.0}, 0.25, 1e-6, 3.0, 3, 3, 4.0, 0}),
    [](const ::testing::TestParamInfo<TrackCase>& i) { return std::string(i.param.name); });

// A partition moved wholly from cell 1 into cell 2 takes the height y*vret(1)/vret(2).
// A ratio of velocities of opposite sign that underflows to -0 is not below 0 and
// passes, giving height -0; one that does not underflow is refused.
TEST_F(TransportTest, RescaleRefusesOnlyARatioBelowZero) {
    struct Case {
        double v1, v2;
        int ierr;
    };
    for (const Case c : {Case{-1e-300, 1e300, 0}, Case{-1.0, 2.0, 1}}) {
        ColumnShape s;
        s.delx = {1.0, 1.0, 1.0};
        s.vret = {{c.v1, c.v2, 1.0}};
        Column col(s);
        col.initial_parcels(1.0);
        StepTrace tr{units, kIout, false};
        CompPass cp = make_pass(tr, col.rs, col.st, col.ls, 1, 1);
        // Parcel 3 covered cell 1; both of its boundaries moved into cell 2.
        cp.ipos1(1) = 2;
        cp.pos1(1) = 1.5;
        cp.ifit(1) = 0;
        cp.ipos1(2) = 2;
        cp.pos1(2) = 1.25;
        cp.ifit(2) = 0;
        int offset = 0, ierr = 0;
        rebuild_parcel(cp, 3, 1, offset, ierr);
        EXPECT_EQ(ierr, c.ierr) << c.v1;
        if (c.ierr == 0) {
            EXPECT_EQ(cp.yv_new(1), 0.0);
            EXPECT_TRUE(std::signbit(cp.yv_new(1)));
            EXPECT_EQ(cp.icell(1), 2);
        }
    }
    // The block of the second case (e12.5 fields as gfortran writes them).
    EXPECT_EQ(protocol(),
              "\n\n Subroutine DISPLACE:\n\n Retarded velocity term below zero!:\n Numerator: -0.10000E+01\n"
              " Devisor:    0.20000E+01\n Component #:     1\n Cell #,#:    1,  2\n Time Step #:     1 is zero.\n"
              " TORVA will stop now.\n");
}

// A partition cut at the face of a cell far slower keeps its mass: the piece ahead, a
// sliver whose width from the positions carries their rounding magnified by the ratio
// (below the swamped test), takes the width that keeps the mass.  Figures of a
// surfactant front cell met by naphthalene in SDS water (ratio 1307), and the same cell
// above one 20 times slower, just past kSlowRatio: the front's rounding, up to half a
// unit of the last place of 0.02 (1.7e-18), times the ratio is up to 3e-13 of the mass.
TEST_F(TransportTest, CutIntoAMuchSlowerCellKeepsTheMass) {
    const double y = 2.17705660276981371e-02;
    for (const std::vector<double>& vret : {std::vector<double>{3.056750e-06, 2.339372e-09},
                                            std::vector<double>{3.056750e-06, 3.056750e-06 / 20.0}}) {
        ColumnShape s;
        s.delx = {0.01, 0.01};
        s.vret = {vret};
        Column col(s);
        col.initial_parcels(1.0);
        StepTrace tr{units, kIout, false};
        const CompPass cp = make_pass(tr, col.rs, col.st, col.ls, 1, 1);
        const double xc = cp.col.x(2);
        for (double rear : {9.26516462093087551e-03, 9.5e-03, 9.9e-03}) {
            for (double moved : {6.7e-4, 3.1e-4, 1.3e-5}) {
                const double xv = xc - rear + moved;
                const double front = xc + moved * vret[1] / vret[0];
                double ahead = front - xc, behind = xc - rear;
                const sliver::Empty e = sliver::cut_widths(cp, xv, 2, ahead, behind);
                ASSERT_EQ(e, sliver::Empty::none);
                const double mass = ahead * (y * vret[0] / vret[1]) + behind * y;
                EXPECT_NEAR(mass / (xv * y), 1.0, 1e-14) << vret[0] / vret[1] << " " << rear << " " << moved;
            }
        }
    }
}

}  // namespace
}  // namespace torva::transport_test
