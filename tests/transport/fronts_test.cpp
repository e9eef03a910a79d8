// The tracked transport of a component whose factor changes with concentration: which
// components it takes, and its steps through the program's arrays (the parcels left as
// one partition per cell, the outflow and inflow booked) against the closed form of a
// loading shock.  The physics of pulses and desorption fans is checked by whole runs
// (physics_reference_test.cpp).
#include <cmath>
#include <functional>
#include <string>

#include "chemistry/bundles.hpp"
#include "chemistry/reaclib.hpp"
#include "transport/displace.hpp"
#include "transport/fronts.hpp"
#include "transport/invariants.hpp"
#include "transport/transport_fixture.hpp"

namespace torva::transport_test {
namespace {

// Langmuir q = K1 K2 c / (K1 c + 1) with K1 = 2, K2 = 0.5 on a sand of bulk density 1.5
// and water content 0.4; Darcy velocity q = 0.04; ten cells of 0.1, steps of 1.
// The total is T(c) = 1.5 q(c) + 0.4 c, so T(1) = 0.9 and a loading front of c0 = 1 into
// clean water is a shock at 0.04 / 0.9: it reaches the outlet at 22.5.
constexpr int kCells = 10;
constexpr double kQ = 0.04, kBd = 1.5, kPor = 0.4;

class FrontColumnsTest : public TransportTest {
protected:
    ColumnShape shape() {
        ColumnShape s;
        s.delx.assign(kCells, 0.1);
        s.vret = {std::vector<double>(kCells, 0.01)};
        s.nit = 40;
        s.mxp = 2;
        s.mxv = 20;
        return s;
    }

    // The column of the header, clean, with c_in flowing in from the first step.
    void make(Column& col, double c_in) {
        col.rs.sw.sim_mode = 1;
        col.st.col.flow_rate = kQ;  // flow area 1
        col.st.iso.isorp_ct(1, 1) = 3;
        col.st.iso.psorp_ct(1, 1, 1) = 2.0;
        col.st.iso.psorp_ct(2, 1, 1) = 0.5;
        col.st.soil.f_eq(1, 1) = 1.0;
        for (int ix = 1; ix <= kCells; ++ix) {
            col.ls.cells.b_dens(ix) = kBd;
            col.ls.cells.f_lith(1, ix) = 1.0;
            col.st.col.por(ix) = kPor;
            col.st.col.epor(ix) = kPor;
        }
        for (int it = 1; it <= col.rs.dim.nit; ++it) {
            col.st.conc.c_inp(1, it) = c_in;
            col.st.conc.m0(1, it) = c_in * kQ * col.st.tim.step(it);
        }
        col.initial_parcels(0.0);
    }

    // Steps 1..n; false at the first failed step.
    bool steps(FrontColumns& fc, Column& col, int first, int last, std::vector<double>* out = nullptr) {
        for (int it = first; it <= last; ++it) {
            int ierr = 1;
            step_front_columns(fc, units, col.rs, col.counts, col.st, col.ls, it, ierr);
            if (ierr != 0) return false;
            if (out) out->push_back(col.st.conc.massout(1));
        }
        return true;
    }
};

// The route from its facts, and why: every row one fact away from a curved contaminant
// that holds something (tracked); the expected routes and reasons are the rules of
// component_route's comment, a layer's facts before a component's.
TEST(ComponentRoute, SaysWhichWayEachComponentMovesAndWhy) {
    struct Case {
        const char* name;
        std::function<void(RouteFacts&)> change;
        Route route;
        RouteWhy why;
    };
    const Case cases[] = {
        {"curved contaminant", [](RouteFacts&) {}, Route::tracked, RouteWhy::tracked},
        {"factor independent of the concentration", [](RouteFacts& f) { f.curved = false; }, Route::parcels, RouteWhy::linear},
        {"holds and receives nothing", [](RouteFacts& f) { f.holds = false; }, Route::parcels, RouteWhy::holds_nothing},
        {"transport step replaced", [](RouteFacts& f) { f.own_transport = false; }, Route::parcels, RouteWhy::replaced},
        {"transport alone or reactions alone", [](RouteFacts& f) { f.reactive = false; }, Route::parcels, RouteWhy::mode},
        {"fewer parcels than cells", [](RouteFacts& f) { f.room = false; }, Route::parcels, RouteWhy::room},
        {"standing water", [](RouteFacts& f) { f.flows = false; }, Route::parcels, RouteWhy::standing},
        {"contaminant whose surfactant state is not steady at the start", [](RouteFacts& f) { f.surfactant_changes = true; }, Route::parcels, RouteWhy::surfactant_changes},
        {"contaminant carried by micelles in a curved way", [](RouteFacts& f) { f.micelles_curved = true; }, Route::parcels, RouteWhy::micelles_curved},
        {"curved surfactant", [](RouteFacts& f) { f.surfactant = true; }, Route::tracked, RouteWhy::tracked},
        {"degrading or grain-diffusing, curved", [](RouteFacts& f) { f.reacts = f.follows = true; }, Route::tracked, RouteWhy::tracked},
        {"degrading or grain-diffusing, nearly linear", [](RouteFacts& f) { f.reacts = true; }, Route::parcels, RouteWhy::nearly_linear},
        {"a cell's content without a root", [](RouteFacts& f) { f.roots = false; }, Route::parcels, RouteWhy::no_root},
        {"a total that does not rise", [](RouteFacts& f) { f.increasing = false; }, Route::parcels, RouteWhy::not_increasing},
        {"a start the tracking cannot hold", [](RouteFacts& f) { f.fits = false; }, Route::parcels, RouteWhy::start_too_full},
        {"standing water and no room: the layer's first fact", [](RouteFacts& f) { f.flows = f.room = false; }, Route::parcels, RouteWhy::standing},
    };
    for (const Case& k : cases) {
        RouteFacts f;
        f.curved = true;
        k.change(f);
        const RouteChoice r = component_route(f);
        EXPECT_EQ(r.route, k.route) << k.name;
        EXPECT_EQ(r.why, k.why) << k.name;
    }
}

// The route each column's contaminant takes (component_route's rules), and whether one
// left to its parcels is marked curved: its factor follows its concentration (the
// Langmuir contaminant of the header kept in parcels for lack of room; not the nearly
// linear Freundlich 0.999, whose factor moves by 0.1 % of the concentration's step, in
// the clean column; tracked over a cell total of 1e-10, whose water at c = 8.6e-11
// has the factor 1 + 1.875 c^-0.001 = 2.919, 1.5 % above the inflow's 2.875).
TEST_F(FrontColumnsTest, TakesOnlyComponentsWhoseWholePhysicsItIs) {
    struct Case {
        const char* name;
        std::function<void(Column&)> change;
        int tracked;
        int curved;  // a contaminant its parcels move whose factor follows its concentration
    };
    const Case cases[] = {
        {"Langmuir in one soil", [](Column&) {}, 1, 0},
        {"Freundlich", [](Column& c) { c.st.iso.isorp_ct(1, 1) = 2; c.st.iso.psorp_ct(2, 1, 1) = 0.6; }, 1, 0},
        {"linear: the parcels are exact", [](Column& c) { c.st.iso.isorp_ct(1, 1) = 1; }, 0, 0},
        {"a second soil", [](Column& c) { c.ls.cells.b_dens(kCells) = 1.6; }, 1, 0},
        {"another water content", [](Column& c) { c.st.col.por(3) = 0.35; }, 1, 0},
        {"linear in two soils", [](Column& c) { c.st.iso.isorp_ct(1, 1) = 1; c.ls.cells.b_dens(kCells) = 1.6; }, 0, 0},
        {"degradation", [](Column& c) { c.st.conc.bio_type(1, 4) = 1; }, 1, 0},
        {"nearly linear", [](Column& c) { c.st.iso.isorp_ct(1, 1) = 2; c.st.iso.psorp_ct(1, 1, 1) = 0.5; c.st.iso.psorp_ct(2, 1, 1) = 0.999; }, 1, 0},
        {"nearly linear, degrading", [](Column& c) { c.st.iso.isorp_ct(1, 1) = 2; c.st.iso.psorp_ct(1, 1, 1) = 0.5; c.st.iso.psorp_ct(2, 1, 1) = 0.999; c.st.conc.bio_type(1, 4) = 1; }, 0, 0},
        {"nearly linear, degrading, over a trace", [](Column& c) { c.st.iso.isorp_ct(1, 1) = 2; c.st.iso.psorp_ct(1, 1, 1) = 0.5; c.st.iso.psorp_ct(2, 1, 1) = 0.999; c.st.conc.bio_type(1, 4) = 1; for (int ix = 1; ix <= kCells; ++ix) c.st.conc.c_tot(1, ix) = 1.0e-10; }, 1, 0},
        {"nearly linear, degrading, fewer parcels than cells, over a trace", [](Column& c) { c.st.iso.isorp_ct(1, 1) = 2; c.st.iso.psorp_ct(1, 1, 1) = 0.5; c.st.iso.psorp_ct(2, 1, 1) = 0.999; c.st.conc.bio_type(1, 4) = 1; c.rs.par.mxv = kCells - 1; c.st.conc.c_tot(1, 5) = 1.0e-10; }, 0, 1},
        {"grain diffusion", [](Column& c) { c.st.soil.diff_mode = 1; }, 1, 0},
        {"transport alone", [](Column& c) { c.rs.sw.sim_mode = 0; }, 0, 0},
        {"no transport", [](Column& c) { c.rs.sw.sim_mode = 2; }, 0, 0},
        {"fewer parcels than cells", [](Column& c) { c.rs.par.mxv = kCells - 1; }, 0, 1},
        {"nothing in, nothing held", [](Column& c) { for (int it = 1; it <= c.rs.dim.nit; ++it) c.st.conc.c_inp(1, it) = 0.0; }, 0, 0},
    };
    for (const Case& k : cases) {
        Column col(shape());
        make(col, 1.0);
        k.change(col);
        FrontColumns fc;
        setup_front_columns(fc, units, col.rs, col.counts, col.st, col.ls);
        EXPECT_EQ(col.ls.ret.tracked(1), k.tracked) << k.name;
        EXPECT_EQ(col.ls.ret.curved(1), k.curved) << k.name << ": curved in parcels";
    }
}

// A surfactant (component 1) and the Langmuir contaminant of the header (component 2):
// monomers sorbing Kd c up to the cmc 0.5, micelles beyond, the sorbed layer then full at
// Kd 0.5.  Its total T(c) = 1.5 Kd min(c, 0.5) + 0.4 c has a kink at the cmc.
class SurfactantColumnsTest : public FrontColumnsTest {
protected:
    ColumnShape surf_shape() {
        ColumnShape s = shape();
        s.vret.push_back(s.vret.front());
        s.ns = 1;
        return s;
    }
    void make_surfactant(Column& col, double s_in, int type = 1, double k1 = 1.0, double k2 = 0.0) {
        make(col, 1.0);
        col.st.iso.isorp_ct(1, 1) = 3;  // the contaminant is component 2, contaminant 1
        col.st.iso.isorp_s(1, 1) = type;
        col.st.iso.psorp_s(1, 1, 1) = k1;
        col.st.iso.psorp_s(2, 1, 1) = k2;
        col.st.comp.cmc(1) = 0.5;
        const double q = type == 1 ? k1 * 0.5 : k1 * k2 * 0.5 / (k1 * 0.5 + 1.0);
        col.st.work.max_s_sorb(1, 1) = q;
        for (int it = 1; it <= col.rs.dim.nit; ++it) {
            col.st.conc.c_inp(1, it) = s_in;
            col.st.conc.m0(1, it) = s_in * kQ * col.st.tim.step(it);
            col.st.conc.c_inp(2, it) = 1.0;
            col.st.conc.m0(2, it) = kQ * col.st.tim.step(it);
        }
        // The contaminant stays where it is: its partitions entered in their cells.
        for (int ix = 1; ix <= kCells; ++ix) {
            col.ls.rel.npincell(2, ix) = 1;
            col.ls.rel.ipincell(1, 1, 2, ix) = kCells + 1 - ix;
            col.ls.rel.ipincell(2, 1, 2, ix) = 1;
        }
    }
};

TEST_F(SurfactantColumnsTest, TakesASurfactantWhoseFactorChangesButNoContaminantThatMeetsIt) {
    struct Case {
        const char* name;
        double s_in;
        int type;
        double k1, k2;
        int tracked;
    };
    const Case cases[] = {
        {"micelles beyond the cmc", 1.0, 1, 1.0, 0.0, 1},
        {"Langmuir monomers below the cmc", 0.3, 3, 2.0, 0.5, 1},
        {"linear monomers below the cmc: the parcels are exact", 0.3, 1, 1.0, 0.0, 0},
        {"no sorption: the parcels are exact", 1.0, 1, 0.0, 0.0, 0},
    };
    for (const Case& k : cases) {
        Column col(surf_shape());
        make_surfactant(col, k.s_in, k.type, k.k1, k.k2);
        FrontColumns fc;
        setup_front_columns(fc, units, col.rs, col.counts, col.st, col.ls);
        EXPECT_EQ(col.ls.ret.tracked(1), k.tracked) << k.name;
        EXPECT_EQ(col.ls.ret.tracked(2), 0) << k.name << ": the contaminant";
        EXPECT_EQ(col.ls.ret.curved(2), 1) << k.name << ": the Langmuir contaminant in parcels";
    }
}

// A steady micellar state: the surfactant at 1 (twice the cmc) in every cell and in the
// inflow, so micelles 0.5 and the sorbed layer full at 0.5 (total 1.5 * 0.5 + 0.4 = 1.15);
// the contaminant bound to the sorbed surfactant by 1 s_sorb c and into the micelles by
// 4 s_mic c, a total of 0.5 in the upper half of the column.  Its total at dissolved c is
// 1.5 c / (2c + 1) + 1.5 * 0.5 c + 0.4 (1 + 2) c = 1.5 c / (2c + 1) + 1.95 c, its mobile
// concentration 3c.
class SteadyMicellesTest : public SurfactantColumnsTest {
protected:
    void make_steady(Column& col) {
        make_surfactant(col, 1.0);
        col.st.iso.imono_ct(1, 1) = 6;
        col.st.iso.pmono_ct(1, 1, 1) = 1.0;
        col.st.iso.imic_ct(1, 1) = 6;
        col.st.iso.pmic_ct(1, 1, 1) = 4.0;
        std::vector<std::vector<double>> height(2, std::vector<double>(kCells, 1.15));
        for (int ix = 1; ix <= kCells; ++ix) {
            col.st.conc.s_tot(1, ix) = 1.15;
            col.ls.ph.s_mono(1, ix) = 0.5;
            col.ls.ph.s_mic(1, ix) = 0.5;
            col.ls.ph.s_sorb(1, 1, ix) = 0.5;
            col.st.conc.c_tot(1, ix) = ix <= kCells / 2 ? 0.5 : 0.0;
            height[1][static_cast<std::size_t>(ix - 1)] = col.st.conc.c_tot(1, ix);
        }
        col.initial_parcels(height);
    }
};

// The loaded cells' tracked state is the mobile concentration group B gives their total
// in the cell's phases, and the closed form's 3c with 3.9 c^2 + 2.45 c - 0.5 = 0.
TEST_F(SteadyMicellesTest, TracksTheContaminantWithTheCellEquilibriumsTotal) {
    Column col(surf_shape());
    make_steady(col);
    FrontColumns fc;
    setup_front_columns(fc, units, col.rs, col.counts, col.st, col.ls);
    ASSERT_EQ(col.ls.ret.tracked(2), 1);
    const FrontTrack& t = fc.track[static_cast<std::size_t>(fc.nseg)];  // component 2, its one stretch
    Real2 c_mono(1, 1);
    Real1 c_mic(1), c_sorb(1);
    double work = 0.0, c_diss = 0.0;
    int ierr = 0;
    group_b(chem_protocol(units, col.rs, 0), chem_dims(col.rs), Tolerances{1.0e-12, 1.0e-14, 200}, 0.5, work, c_diss,
            c_mono, c_mic, c_sorb, surf_phases(col.ls, 1), cell_soil(col.st, col.ls, 1), cont_sorption(col.st, 1), 1,
            false, ierr);
    ASSERT_EQ(ierr, 0);
    const double c = (-2.45 + std::sqrt(2.45 * 2.45 + 4.0 * 3.9 * 0.5)) / (2.0 * 3.9);
    EXPECT_NEAR(t.state_c(1), c_diss + c_mic(1), 1.0e-12);
    EXPECT_NEAR(t.state_c(1), 3.0 * c, 1.0e-12);
}

// The same steady state with micelles that bind the contaminant by a Langmuir isotherm
// (affinity 2, capacity 0.5): its total is no longer one the tracking's closed share of
// the micelles holds, so it stays with its parcels, marked curved.
TEST_F(SteadyMicellesTest, LeavesAContaminantTheMicellesBindCurvedToItsParcels) {
    Column col(surf_shape());
    make_steady(col);
    col.st.iso.imic_ct(1, 1) = 3;
    col.st.iso.pmic_ct(1, 1, 1) = 2.0;
    col.st.iso.pmic_ct(2, 1, 1) = 0.5;
    FrontColumns fc;
    setup_front_columns(fc, units, col.rs, col.counts, col.st, col.ls);
    EXPECT_EQ(col.ls.ret.tracked(2), 0);
    EXPECT_EQ(col.ls.ret.curved(2), 1);
    EXPECT_EQ(col.ls.ret.tracked(1), 1) << "the surfactant";
}

// Before each step the state is compared with the steady one: the step it changes (the
// surfactant inflow, or a cell's surfactant total beyond rounding), the contaminant goes
// to its parcels, marked curved (Langmuir), and they move as parcels.
TEST_F(SteadyMicellesTest, HandsTheContaminantToItsParcelsTheStepTheStateChanges) {
    struct Case {
        const char* name;
        std::function<void(Column&)> change;
        int tracked;
    };
    const Case cases[] = {
        {"steady", [](Column&) {}, 1},
        {"the surfactant inflow stops", [](Column& c) { c.st.conc.c_inp(1, 4) = 0.0; }, 0},
        {"a cell's surfactant total changes", [](Column& c) { c.st.conc.s_tot(1, 7) *= 1.0 + 1.0e-9; }, 0},
        {"a cell's surfactant total off by rounding", [](Column& c) { c.st.conc.s_tot(1, 7) *= 1.0 + 4.0e-16; }, 1},
        // Either side of the tolerance of 1e-12 (a tolerance a decade off fails one).
        {"a cell's surfactant total off by 3e-12", [](Column& c) { c.st.conc.s_tot(1, 7) *= 1.0 + 3.0e-12; }, 0},
        {"a cell's surfactant total off by 3e-13", [](Column& c) { c.st.conc.s_tot(1, 7) *= 1.0 + 3.0e-13; }, 1},
    };
    for (const Case& k : cases) {
        Column col(surf_shape());
        make_steady(col);
        FrontColumns fc;
        setup_front_columns(fc, units, col.rs, col.counts, col.st, col.ls);
        ASSERT_EQ(col.ls.ret.tracked(2), 1) << k.name;
        for (int it = 1; it <= 3; ++it) {
            hand_over_front_columns(fc, units, col.rs, col.counts, col.st, col.ls, it);
            ASSERT_TRUE(steps(fc, col, it, it)) << k.name << ", step " << it;
        }
        ASSERT_EQ(col.ls.ret.tracked(2), 1) << k.name;
        k.change(col);
        hand_over_front_columns(fc, units, col.rs, col.counts, col.st, col.ls, 4);
        EXPECT_EQ(col.ls.ret.tracked(2), k.tracked) << k.name;
        EXPECT_EQ(col.ls.ret.curved(2), 1 - k.tracked) << k.name;
        EXPECT_EQ(col.ls.ret.tracked(1), 1) << k.name << ": the surfactant";
        const double before = col.mass(2);
        int ierr = 1;
        displace(units, col.rs, col.counts, col.st, col.ls, 4, ierr);
        ASSERT_EQ(ierr, 0) << k.name;
        if (k.tracked == 1) continue;
        EXPECT_EQ(check_parcel_state(col.rs, col.counts, col.st, col.ls), "") << k.name << "\n" << col.dump(2);
        EXPECT_NEAR(col.mass(2), before + col.st.conc.massinp(2) - col.st.conc.massout(2), 1.0e-14) << k.name;
    }
}

// The surfactant front at 1: a shock at q / T(1) = 0.04 / 1.15 into clean water, at the
// outlet at 28.75.  After every step the parcels are sound, the mass balances to
// rounding, and the cell the front is in shows the clean water ahead of it as a
// partition of its own, as the reactive step reads a front entering clean water; every
// other cell holds one partition.
TEST_F(SurfactantColumnsTest, FrontCellShowsTheCleanWaterAhead) {
    Column col(surf_shape());
    make_surfactant(col, 1.0);
    FrontColumns fc;
    setup_front_columns(fc, units, col.rs, col.counts, col.st, col.ls);
    ASSERT_EQ(col.ls.ret.tracked(1), 1);
    const double speed = kQ / 1.15;
    double in = 0.0, out = 0.0;
    for (int it = 1; it <= 35; ++it) {
        ASSERT_TRUE(steps(fc, col, it, it)) << it;
        const double t0 = it - 1.0, t1 = it;
        EXPECT_NEAR(col.st.conc.massout(1), kQ * std::max(0.0, t1 - std::max(t0, 1.0 / speed)), 1.0e-14) << it;
        in += col.st.conc.massinp(1);
        out += col.st.conc.massout(1);
        ASSERT_EQ(check_parcel_state(col.rs, col.counts, col.st, col.ls), "") << "step " << it << "\n" << col.dump(1);
        EXPECT_NEAR(col.mass(1) + out, in, 1.0e-14) << "step " << it;
        const double front = speed * t1;
        // A front on a cell edge to rounding (step 23) may have entered the next cell by
        // a hair: either cell may show it.
        if (std::fabs(front - 0.1 * std::round(front / 0.1)) < 1.0e-12) continue;
        for (int ix = 1; ix <= kCells; ++ix) {
            const bool inside = front > 0.1 * (ix - 1) && front < 0.1 * ix;
            ASSERT_EQ(col.ls.rel.npincell(1, ix), inside ? 2 : 1) << "step " << it << ", cell " << ix;
            if (!inside) continue;
            // Entries run from the outlet: the first is the water ahead of the front.
            const int iv = col.ls.rel.ipincell(1, 1, 1, ix);
            EXPECT_EQ(col.st.parc.yv(iv, 1, 1), 0.0) << "step " << it;
            EXPECT_NEAR(col.st.parc.posx(iv, 2, 1), front, 1.0e-14) << "step " << it;
        }
    }
}

// The same front into water that holds the surfactant at 0.005 (total 1.5 * 0.005 +
// 0.4 * 0.005 = 0.0095, 0.8 % of the 1.15 behind the front): the water ahead of the
// front is no clean water (at or below a thousandth of the cell's largest, as
// cell_holds judges), so no cell is split; the reactive step reads the front cell as
// one water.
TEST_F(SurfactantColumnsTest, FrontIntoWaterHoldingSomeSplitsNoCell) {
    Column col(surf_shape());
    make_surfactant(col, 1.0);
    std::vector<std::vector<double>> height(2, std::vector<double>(kCells, 0.0095));
    for (int ix = 1; ix <= kCells; ++ix) {
        col.st.conc.s_tot(1, ix) = 0.0095;
        col.ls.ph.s_mono(1, ix) = 0.005;
        col.ls.ph.s_sorb(1, 1, ix) = 0.005;
        height[1][static_cast<std::size_t>(ix - 1)] = 0.0;
    }
    col.initial_parcels(height);
    FrontColumns fc;
    setup_front_columns(fc, units, col.rs, col.counts, col.st, col.ls);
    ASSERT_EQ(col.ls.ret.tracked(1), 1);
    for (int it = 1; it <= 20; ++it) {
        ASSERT_TRUE(steps(fc, col, it, it)) << it;
        for (int ix = 1; ix <= kCells; ++ix)
            ASSERT_EQ(col.ls.rel.npincell(1, ix), 1) << "step " << it << ", cell " << ix;
    }
}

// The front's cell split in two takes one parcel beyond one per cell.  With room for
// exactly that one the cell is split; with none it stays whole, and no parcel is written
// past mxv.  The front (speed 0.04 / 1.15) is in cell 2 after step 3, at 0.104.
TEST_F(SurfactantColumnsTest, SplitsTheFrontCellOnlyWhereTheParcelsHaveRoom) {
    for (int extra : {0, 1}) {
        ColumnShape sh = surf_shape();
        sh.mxv = kCells + extra;
        Column col(sh);
        make_surfactant(col, 1.0);
        FrontColumns fc;
        setup_front_columns(fc, units, col.rs, col.counts, col.st, col.ls);
        ASSERT_EQ(col.ls.ret.tracked(1), 1) << "room for " << extra;
        ASSERT_TRUE(steps(fc, col, 1, 3)) << "room for " << extra;
        EXPECT_EQ(col.st.parc.nv(1), kCells + extra) << "room for " << extra;
        EXPECT_EQ(col.ls.rel.npincell(1, 2), 1 + extra) << "room for " << extra;
        EXPECT_EQ(check_parcel_state(col.rs, col.counts, col.st, col.ls), "") << "room for " << extra;
    }
}

// The loading shock of the header against its closed form: nothing leaves before 22.5,
// step 23 carries the half step after the arrival, every later step q c0; after each step
// the parcels hold one partition per cell, their content the tracking's, and the mass
// balances to rounding.
TEST_F(FrontColumnsTest, LoadingShockLeavesAtItsJumpSpeed) {
    Column col(shape());
    make(col, 1.0);
    FrontColumns fc;
    setup_front_columns(fc, units, col.rs, col.counts, col.st, col.ls);
    ASSERT_EQ(col.ls.ret.tracked(1), 1);
    double in = 0.0, out = 0.0;
    for (int it = 1; it <= 30; ++it) {
        std::vector<double> o;
        ASSERT_TRUE(steps(fc, col, it, it, &o)) << it;
        const double t0 = it - 1.0, t1 = it;
        const double exact = kQ * std::max(0.0, t1 - std::max(t0, 22.5));  // q c0 after the arrival
        EXPECT_NEAR(o[0], exact, 1.0e-14) << "step " << it;
        in += col.st.conc.massinp(1);
        out += o[0];
        ASSERT_EQ(check_parcel_state(col.rs, col.counts, col.st, col.ls), "") << "step " << it << "\n" << col.dump(1);
        EXPECT_NEAR(col.mass(1) + out, in, 1.0e-14) << "step " << it;
    }
}

// The shock of the header through two soils, the lower or the upper half with bulk
// density 0.5 (T(1) = 0.5 / 3 + 0.4): the concentration is continuous across the face, so
// the shock crosses each half at its own jump speed, q / T(1), and reaches the outlet at
// 0.5 (0.9 + 0.5667) / 0.04 = 18.33 in either order.  Then clean water from step 21:
// every step keeps the mass to rounding, and the outflow falls and never exceeds q c0.
TEST_F(FrontColumnsTest, ShockCrossesIntoAnotherSoilAtItsJumpSpeed) {
    const double t_weak = 0.5 / 3.0 + kPor, arrival = 0.5 * (0.9 + t_weak) / kQ;
    for (const bool weak_below : {true, false}) {
        Column col(shape());
        make(col, 1.0);
        for (int ix = 1; ix <= kCells; ++ix)
            if ((ix > kCells / 2) == weak_below) col.ls.cells.b_dens(ix) = 0.5;
        for (int it = 21; it <= col.rs.dim.nit; ++it) col.st.conc.c_inp(1, it) = col.st.conc.m0(1, it) = 0.0;
        FrontColumns fc;
        setup_front_columns(fc, units, col.rs, col.counts, col.st, col.ls);
        ASSERT_EQ(col.ls.ret.tracked(1), 1);
        ASSERT_EQ(fc.nseg, 2);
        double in = 0.0, out = 0.0, last = kQ;
        for (int it = 1; it <= col.rs.dim.nit; ++it) {
            std::vector<double> o;
            ASSERT_TRUE(steps(fc, col, it, it, &o)) << it;
            const double t0 = it - 1.0, t1 = it;
            if (it <= 20) {
                EXPECT_NEAR(o[0], kQ * std::max(0.0, t1 - std::max(t0, arrival)), 1.0e-14) << "step " << it;
            } else if (it > 21) {
                EXPECT_LE(o[0], last * (1.0 + 1.0e-14)) << "step " << it;
            }
            EXPECT_LE(o[0], kQ * (1.0 + 1.0e-14)) << "step " << it;
            last = o[0];
            in += col.st.conc.massinp(1);
            out += o[0];
            ASSERT_EQ(check_parcel_state(col.rs, col.counts, col.st, col.ls), "") << "step " << it;
            EXPECT_NEAR(col.mass(1) + out, in, 1.0e-14) << "step " << it;
        }
        EXPECT_LT(last, 0.5 * kQ) << "the flush has reached the outlet";
    }
}

// A pulse (c0 = 1 for 6 steps) through three soils, bulk density 1.5, 0.3 and 1.5 over
// cells 1-3, 4-7 and 8-10, for a concave and a convex isotherm, with and without 5 % of
// every cell's content taken away after each step (as a degradation would, handed back
// stretch by stretch): every step keeps the mass to rounding, leaves the parcels sound,
// and lets out no more than q c0.
TEST_F(FrontColumnsTest, PulseThroughThreeSoilsKeepsItsMass) {
    struct Case {
        const char* name;
        int type;
        double k1, k2;
    };
    const Case cases[] = {{"Langmuir (2, 0.5)", 3, 2.0, 0.5}, {"Freundlich (0.5, 0.6)", 2, 0.5, 0.6},
                          {"Freundlich (0.5, 1.5)", 2, 0.5, 1.5}};
    for (const Case& k : cases) {
        for (const double taken : {0.0, 0.05}) {
            SCOPED_TRACE(taken > 0.0 ? "5 % taken after each step" : "nothing taken");
            Column col(shape());
            make(col, 1.0);
            col.st.iso.isorp_ct(1, 1) = k.type;
            col.st.iso.psorp_ct(1, 1, 1) = k.k1;
            col.st.iso.psorp_ct(2, 1, 1) = k.k2;
            for (int ix = 4; ix <= 7; ++ix) col.ls.cells.b_dens(ix) = 0.3;
            for (int it = 7; it <= col.rs.dim.nit; ++it) col.st.conc.c_inp(1, it) = col.st.conc.m0(1, it) = 0.0;
            // Only a reacting component's contents are handed back.
            for (int ix = 1; ix <= kCells && taken > 0.0; ++ix) col.st.conc.bio_type(1, ix) = 1;
            FrontColumns fc;
            setup_front_columns(fc, units, col.rs, col.counts, col.st, col.ls);
            ASSERT_EQ(col.ls.ret.tracked(1), 1) << k.name;
            ASSERT_EQ(fc.nseg, 3) << k.name;
            double in = 0.0, out = 0.0, removed = 0.0;
            for (int it = 1; it <= col.rs.dim.nit; ++it) {
                std::vector<double> o;
                ASSERT_TRUE(steps(fc, col, it, it, &o)) << k.name << ", step " << it;
                EXPECT_LE(o[0], kQ * (1.0 + 1.0e-14)) << k.name << ", step " << it;
                in += col.st.conc.massinp(1);
                out += o[0];
                ASSERT_EQ(check_parcel_state(col.rs, col.counts, col.st, col.ls), "") << k.name << ", step " << it;
                EXPECT_NEAR(col.mass(1) + out + removed, in, 1.0e-14) << k.name << ", step " << it;
                for (int iv = 1; iv <= kCells; ++iv) {
                    double& h = col.st.parc.yv(iv, 1, 1);
                    removed += taken * h * 0.1;
                    h -= taken * h;
                }
            }
            EXPECT_GT(out, 0.1 * (in - removed)) << k.name << ": the pulse has reached the outlet";
        }
    }
}

// A cell whose content a reaction changed is handed back to the tracking before the
// next step, so the column keeps what the reaction left: one cell halved, or every cell
// less by 1e-13 of its content (about 450 ulps: a decay of half-life 7e12 steps, still a
// change, above the rounding of the round trip through the cell total, which stays
// within 64 ulps); the mass after the next step is then what was left plus the inflow
// less the outflow (to 1e-15, the rounding of the sums; the smaller change alone is
// 5e-14).  A height that only differs in its last bit (the round trip) is no change,
// and the step is then the same to the bit as without it.  The component degrades:
// only a reacting one's contents are handed back.
TEST_F(FrontColumnsTest, HandsBackWhatTheReactionLeft) {
    Column a(shape()), b(shape());
    make(a, 1.0);
    make(b, 1.0);
    for (int ix = 1; ix <= kCells; ++ix) a.st.conc.bio_type(1, ix) = b.st.conc.bio_type(1, ix) = 1;
    FrontColumns fa, fb;
    setup_front_columns(fa, units, a.rs, a.counts, a.st, a.ls);
    setup_front_columns(fb, units, b.rs, b.counts, b.st, b.ls);
    ASSERT_TRUE(steps(fa, a, 1, 8));
    ASSERT_TRUE(steps(fb, b, 1, 8));
    // Cell 2 holds the inflow's water (parcel nix - 1).
    double& ha = a.st.parc.yv(kCells - 1, 1, 1);
    ASSERT_GT(ha, 0.0);
    ha = std::nextafter(ha, 2.0 * ha);
    ASSERT_TRUE(steps(fa, a, 9, 12));
    ASSERT_TRUE(steps(fb, b, 9, 12));
    for (int ix = 1; ix <= kCells; ++ix)
        EXPECT_EQ(a.st.parc.yv(kCells + 1 - ix, 1, 1), b.st.parc.yv(kCells + 1 - ix, 1, 1)) << "cell " << ix;

    struct Change {
        const char* what;
        double factor;
        int first, last;  // the parcels changed
    };
    for (const Change& ch : {Change{"cell 2 halved", 0.5, kCells - 1, kCells - 1},
                             Change{"every cell less by 1e-13", 1.0 - 1.0e-13, 1, kCells}}) {
        Column c(shape());
        make(c, 1.0);
        for (int ix = 1; ix <= kCells; ++ix) c.st.conc.bio_type(1, ix) = 1;
        FrontColumns fc;
        setup_front_columns(fc, units, c.rs, c.counts, c.st, c.ls);
        ASSERT_TRUE(steps(fc, c, 1, 12)) << ch.what;
        const double before = c.mass(1);
        double removed = 0.0;
        for (int iv = ch.first; iv <= ch.last; ++iv) {
            double& h = c.st.parc.yv(iv, 1, 1);
            removed += (h - ch.factor * h) * 0.1;
            h *= ch.factor;
        }
        ASSERT_GT(removed, 0.0) << ch.what;
        std::vector<double> o;
        ASSERT_TRUE(steps(fc, c, 13, 13, &o)) << ch.what;
        EXPECT_NEAR(c.mass(1), before - removed + c.st.conc.massinp(1) - o[0], 1.0e-15) << ch.what;
        EXPECT_EQ(check_parcel_state(c.rs, c.counts, c.st, c.ls), "") << ch.what;
    }
}

}  // namespace
}  // namespace torva::transport_test
