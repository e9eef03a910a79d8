// The checker of the parcel state finds each broken rule (so that a run table that keeps
// it silent means something).
#include <functional>

#include "transport/displace.hpp"
#include "transport/invariants.hpp"
#include "transport/transport_fixture.hpp"

namespace torva::transport_test {
namespace {

struct Breach {
    const char* what;                    // phrase of the report
    std::function<void(Column&)> break_;  // applied to a valid state
};

class Breaches : public TransportTest, public ::testing::WithParamInterface<Breach> {};

// A valid state: three cells after one step of 0.5 (parcels cut at cell starts, a new
// parcel at the inflow).
TEST_P(Breaches, AreReported) {
    ColumnSpec s;
    s.delx = {1, 1, 1};
    s.vret = {{1, 1, 1}};
    s.dt = 0.5;
    s.nit = 1;
    Column col(s);
    col.initial_parcels(1.0);
    col.st.conc.m0(1, 1) = 1.0;
    int ierr = 1;
    displace(units, col.rs, col.counts, col.st, col.ls, 1, ierr);
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(check_parcel_state(col.rs, col.counts, col.st, col.ls), "");
    GetParam().break_(col);
    EXPECT_THAT(check_parcel_state(col.rs, col.counts, col.st, col.ls), ::testing::HasSubstr(GetParam().what));
}

// Parcel 2 after the step: [2, 2.5] in cell 3 and [1.5, 2] in cell 2.
INSTANTIATE_TEST_SUITE_P(
    Checker, Breaches,
    ::testing::Values(
        Breach{"cell number does not agree", [](Column& c) { c.st.parc.iposx(2, 2, 1) = 2; }},
        Breach{"width is not the boundary distance", [](Column& c) { c.st.parc.xv(2, 1, 1) = 0.4; }},
        Breach{"tail is not the next parcel's front", [](Column& c) { c.st.parc.posx(3, 1, 1) = 1.4; }},
        Breach{"front of parcel 1",
               [](Column& c) {
                   c.st.parc.posx(1, 1, 1) = 2.9;
                   c.st.parc.iposx(1, 1, 1) = 3;
                   c.st.parc.xv(1, 1, 1) = 0.4;
               }},
        Breach{"tail of the newest parcel",
               [](Column& c) {
                   c.st.parc.posx(4, 2, 1) = 0.1;
                   c.st.parc.xv(4, 1, 1) = 0.4;
               }},
        Breach{"negative height", [](Column& c) { c.st.parc.yv(2, 2, 1) = -1e-30; }},
        Breach{"partition count out of range", [](Column& c) { c.st.parc.nip(2, 1) = c.rs.par.mxip; }},
        Breach{"spans two cells",
               [](Column& c) {  // parcel 3 as one partition from 0.5 to 1.5
                   c.st.parc.nip(3, 1) = 1;
                   c.st.parc.posx(3, 2, 1) = 0.5;
                   c.st.parc.iposx(3, 2, 1) = 1;
                   c.st.parc.xv(3, 1, 1) = 1.0;
               }},
        Breach{"relation holds", [](Column& c) { c.ls.rel.npincell(1, 2) -= 1; }},
        Breach{"out of order or repeated",
               [](Column& c) {
                   c.ls.rel.ipincell(1, 2, 1, 2) = c.ls.rel.ipincell(1, 1, 1, 2);
                   c.ls.rel.ipincell(2, 2, 1, 2) = c.ls.rel.ipincell(2, 1, 1, 2);
               }},
        Breach{"lies elsewhere", [](Column& c) { c.ls.rel.ipincell(1, 1, 1, 3) = 3; }}),
    [](const ::testing::TestParamInfo<Breach>& i) { return "case" + std::to_string(i.index); });

}  // namespace
}  // namespace torva::transport_test
