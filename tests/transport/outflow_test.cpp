// The outflow rule on factors from closed forms of the column's isotherms (rho/theta
// 3.75): the chord factor R(c) = 1 + 3.75 q(c)/c of a water at concentration c.
#include "transport/outflow.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace torva {
namespace {

double langmuir(double c) { return 1.0 + 3.75 * (2.0 * 0.5 / (2.0 * c + 1.0)); }      // q = 2*0.5c/(2c+1)
double freundlich(double c, double n) { return 1.0 + 3.75 * 0.5 * std::pow(c, n - 1.0); }  // q = 0.5 c^n

// The secant search of the front cell's nested searches ends where bisection does, to
// the bit, for g that are smooth, steep, jump, are zero beyond the root, or are no number
// there; and within 1e-15 of the bracket's top of the root.  The roots are closed forms:
// 0.3^(1/0.6) for the Freundlich total c^0.6 (q = c^n of the column's isotherm), 0.25
// for c^10 - 0.25^10, 0.7 for a step, 0.4 where g is 0 or NaN from there on.  Rounding
// next to a root is mimicked by a sign taken from a bit of x within 1e-14 of 0.6: there
// bisection's answer depends on every midpoint it meets, which the replay must evaluate
// too.  A smooth g needs fewer values than bisection's 50: at most 32 here (26 and 18
// measured, about half of them the replay's near the root), which fails if the secant is
// never taken.
TEST(OutflowRule, RootSearchEndsWhereBisectionDoes) {
    struct Case {
        const char* name;
        double root, near;  // the root and how near the answer lies
        bool smooth;
        double (*g)(double);
    };
    const std::vector<Case> cases{
        {"Freundlich total", std::pow(0.3, 1.0 / 0.6), 2.0e-15, true, [](double x) { return std::pow(x, 0.6) - 0.3; }},
        {"steep power", 0.25, 2.0e-15, true, [](double x) { return std::pow(x, 10.0) - std::pow(0.25, 10.0); }},
        {"a step", 0.7, 2.0e-15, false, [](double x) { return x < 0.7 ? -1.0 : 2.0; }},
        {"zero from the root on", 0.4, 2.0e-15, false, [](double x) { return x < 0.4 ? x - 0.4 : 0.0; }},
        {"no number from the root on", 0.4, 2.0e-15, false, [](double x) { return x < 0.4 ? x - 0.4 : NAN; }},
        {"rounding next to the root", 0.6, 1.1e-14, false,
         [](double x) {
             if (std::fabs(x - 0.6) > 1.0e-14) return x - 0.6;
             return (std::bit_cast<std::uint64_t>(x) >> 2 & 1) != 0 ? 1.0e-16 : -1.0e-16;
         }},
    };
    for (const Case& c : cases) {
        int values = 0;
        const double x = root_rising(0.0, 1.0, [&](double v) {
            ++values;
            return c.g(v);
        });
        const double b = bisect_rising(0.0, 1.0, [&](double v) { return c.g(v) < 0.0; });
        EXPECT_NEAR(x, c.root, c.near) << c.name;
        EXPECT_EQ(x, b) << c.name;
        if (c.smooth) {
            EXPECT_LE(values, 32) << c.name;
        }
    }
}

// Given g at the top (not below 0), the search still ends where bisection does; a value
// below 0 there (rounding at a root at the top) is no bracket and is not used.
TEST(OutflowRule, RootSearchFromAValueAtTheTopEndsWhereBisectionDoes) {
    const auto power = [](double x) { return std::pow(x, 0.6) - 0.3; };
    const auto near_top = [](double x) { return x - std::nextafter(1.0, 0.0); };
    struct Case {
        const char* name;
        double (*g)(double);
        double g_hi;
    };
    const std::vector<Case> cases{
        {"Freundlich total", power, power(1.0)},
        {"root next to the top", near_top, near_top(1.0)},
        {"below 0 at the top by rounding", near_top, -1.0e-17},
    };
    for (const Case& c : cases) {
        const double x = root_rising(0.0, 1.0, c.g, c.g_hi);
        EXPECT_EQ(x, bisect_rising(0.0, 1.0, [&](double v) { return c.g(v) < 0.0; })) << c.name;
    }
}

// Where g rises through 0 more than once, the first root is the one found, wherever
// bisection of the whole bracket would land (on the cubic, at its midpoint 0.5 below 0,
// on 0.9).  Expected roots: the polynomials' own; the last two rows, where no scan point
// of (0, 1) is not below 0, end where bisection does.
TEST(OutflowRule, FirstRootIsTheFirstRiseThroughZero) {
    struct Case {
        const char* name;
        double (*g)(double);
        double root;
    };
    const std::vector<Case> cases{
        {"three roots, bisection's on the last", [](double x) { return (x - 0.3) * (x - 0.45) * (x - 0.9); }, 0.3},
        {"three roots, the first in the first eighth",
         [](double x) { return (x - 0.05) * (x - 0.6) * (x - 0.95); }, 0.05},
        {"rising back to 0 at the top", [](double x) { return (x - 0.2) * (x - 0.4) * (x - 1.0); }, 0.2},
        {"one root in the last eighth", [](double x) { return x - 0.97; }, 0.97},
        {"below 0 up to the top", [](double x) { return x - 1.0; }, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(first_root(1.0, c.g), c.root, 1.0e-14) << c.name;
        EXPECT_NEAR(first_root(1.0, c.g, c.g(1.0)), c.root, 1.0e-14) << c.name;
    }
}

TEST(OutflowRule, DecidesByTheWaterThatEntersAndTheCellHolds) {
    struct Case {
        const char* name;
        OutflowCase oc;
        Outflow want;
    };
    auto water = [](double c_own, double r_own, double c_in, double r_in, bool holds, bool evened = false) {
        OutflowCase oc;
        oc.c_own = c_own;
        oc.c_in = c_in;
        oc.own = r_own;
        oc.entering = r_in;
        oc.entering_here = r_in;
        oc.holds = holds;
        oc.evened = evened;
        return oc;
    };
    OutflowCase surf = water(1.0, langmuir(1.0), 1.0, langmuir(1.0), true);
    surf.entering = 0.5 * surf.own;  // micelles the cell lacks carry the entering water
    OutflowCase empty = water(0.0, 1.0, 1.0, langmuir(1.0), false);
    empty.empty = true;
    // A surfactant front (cmc 0.5, monomers sorbing 1 c, entering at 1) moves at its
    // chord, (1.5 * 0.5 + 0.4 * 1) / (0.4 * 1) = 2.875.  Crossing it, the cell passes on
    // the water ahead of the front: its total over that water's mobile concentration
    // (here 2.2 / 0.9127).
    OutflowCase crossing = surf;
    crossing.front = Front::crossing;
    crossing.front_factor = 2.2 / 0.9127;
    OutflowCase held = surf;
    held.front = Front::held;
    held.front_factor = 2.875;
    OutflowCase held_empty = empty;
    held_empty.front = Front::held;
    held_empty.front_factor = 2.875;
    // Behind a sharp surfactant front it cannot reach (its chord in the water behind,
    // here the half of the cell's own, is no faster than the front): its own front
    // crosses the clean part of the cell at that chord; once the cell holds it
    // throughout, the entering surfactant evens the cell out as above.
    OutflowCase behind = water(0.1, langmuir(0.1), 1.0, langmuir(1.0), false);
    behind.entering = 0.5 * behind.own;
    behind.front = Front::behind;
    OutflowCase behind_held = behind;
    behind_held.holds = true;
    // Clean water entering a Langmuir contaminant in surfactant water, whose factor
    // stays finite toward nothing: the cell is evened, its fan no sharp edge.
    OutflowCase clean_fan = water(0.5, langmuir(0.5), 0.0, langmuir(1.0e-9), true);
    clean_fan.clean_fan = true;
    const double lin = 1.0 + 3.75 * 0.5;
    const Case cases[] = {
        // Linear sorption: two concentrations, one factor up to rounding.
        {"linear", water(0.3, lin * (1.0 + 1.0e-15), 1.0, lin, true), Outflow::own},
        // Loading shock of a concave isotherm into the clean part of a cell: the chord
        // of the entering water.
        {"Langmuir into clean water", water(0.1, langmuir(0.1), 1.0, langmuir(1.0), false), Outflow::entering},
        // The same onto water the cell holds, or a cell evened out at the last step.
        {"Langmuir onto held water", water(0.5, langmuir(0.5), 1.0, langmuir(1.0), true), Outflow::even},
        {"Langmuir into an evened cell", water(0.1, langmuir(0.1), 1.0, langmuir(1.0), false, true), Outflow::even},
        // Desorption of a concave isotherm: slower water behind, a fan.
        {"Langmuir desorbing", water(1.0, langmuir(1.0), 0.5, langmuir(0.5), true), Outflow::own},
        {"Langmuir in surfactant water, clean water entering", clean_fan, Outflow::even},
        // Desorption of a convex isotherm: faster water behind, a shock.
        {"Freundlich 1.5 desorbing", water(1.0, freundlich(1.0, 1.5), 0.5, freundlich(0.5, 1.5), true),
         Outflow::even},
        // Nearly linear: the factor follows the concentration by 0.065 % of its step.
        {"Freundlich 0.999", water(0.2, freundlich(0.2, 0.999), 0.3, freundlich(0.3, 0.999), true), Outflow::own},
        // Its front in the clean part of a cell still crosses at the chord: the factor at
        // the cell's mean (0.02) would hold the entering pieces back.
        {"Freundlich 0.999 into clean water", water(0.02, freundlich(0.02, 0.999), 0.25, freundlich(0.25, 0.999), false),
         Outflow::entering},
        // The surfactant the entering water brings changes the component's factor.
        {"surfactant jump", surf, Outflow::even},
        // A cell holding nothing moves with the water that enters it.
        {"empty cell", empty, Outflow::entering},
        // A contaminant crossing a surfactant front into water without the surfactant.
        {"surfactant front crossed", crossing, Outflow::crossing},
        // One that cannot get ahead of the front moves with it, also into an empty cell.
        {"surfactant front holding", held, Outflow::held},
        {"surfactant front holding, empty cell", held_empty, Outflow::held},
        // One behind a sharp front it cannot reach.
        {"behind a sharp surfactant front, clean part", behind, Outflow::entering},
        {"behind a sharp surfactant front, held water", behind_held, Outflow::even},
    };
    for (const Case& k : cases) {
        const Outflow o = outflow_rule(k.oc);
        EXPECT_EQ(static_cast<int>(o), static_cast<int>(k.want)) << k.name;
        const double want = k.want == Outflow::entering                                ? k.oc.entering
                            : k.want == Outflow::held || k.want == Outflow::crossing ? k.oc.front_factor
                                                                                     : k.oc.own;
        EXPECT_EQ(outflow_factor(o, k.oc), want) << k.name;
    }
}

// The surfactant front's own rule on the column of the surfactant tests (theta = epor =
// 0.4, rho = 1.5): surfactant cmc 0.5, monomers sorbing 1 c, entering at 1, so its
// front's factor is (1.5 * 0.5 + 0.4) / 0.4 = 2.875; a Langmuir (2, 0.5) contaminant at
// mobile 1 behind it, bound to admicelles 0.5 c and micelles 2 c there: dissolved 1/3,
// total 1.5 (0.2 + 0.5 / 3) + 0.4 * 1 = 0.95, factor 0.95 / 0.4 = 2.375, faster than the
// front.  The waters next to the front are closed forms: total T(c) = 1.5 (q(c) + ka c)
// + 0.4 (1 + km) c, mobile (1 + km) c.  In clean water ahead the contaminant holds the
// c_a of the jump condition, c - T(c) / 1.15 = 1 - 0.95 / 1.15 (found here by
// bisection): 0.9127.  A foot of admicelles without micelles binding at full strength
// (ka 0.5) has the factor (1.5 (q(c)/c + 0.5) + 0.4) / 0.4 > 2.875 at every c: there
// the contaminant is slower than the front.
struct ClosedWater {
    double ka = 0.0, km = 0.0;  // admicelle (per mass of soil) and micelle (per water) binding
    double total(double c) const { return 1.5 * (c / (2.0 * c + 1.0) + ka * c) + 0.4 * (1.0 + km) * c; }
    double mobile(double c) const { return (1.0 + km) * c; }
    double pole() const { return HUGE_VAL; }
    double probe(double c, double& p) const {
        p = mobile(c);
        return total(c) / (0.4 * p);
    }
};

TEST(OutflowRule, SurfactantFrontHoldsOrPassesOnTheWaterAheadOfIt) {
    const ClosedWater clean, admicelles{0.5, 0.0};
    double lo = 0.0, hi = 1.0;
    for (int k = 0; k < 200; ++k) {
        const double c = 0.5 * (lo + hi);
        (c - clean.total(c) / 1.15 < 1.0 - 0.95 / 1.15 ? lo : hi) = c;
    }
    const double c_a = lo;
    ASSERT_NEAR(c_a, 0.9127, 1.0e-4);
    SurfactantFrontCase base;
    base.m_behind = 1.0;
    base.entering = 2.375;
    base.r_front = 2.875;
    base.own = 3.0;
    base.por = base.epor = 0.4;
    base.share = 0.5;
    base.below = 1.0;  // the contaminant's own front has left the cell
    base.advance = 0.1;
    base.total = 0.5 * 0.95 + 0.5 * clean.total(c_a);
    struct Case {
        const char* name;
        SurfactantFrontCase k;
        ClosedWater foot;
        Front want;
        double passed;  // crossing: the mobile concentration passed on
        double factor;  // 0: total / (epor passed)
    };
    std::vector<Case> cases;
    cases.push_back({"crossing into clean water: the jump condition", base, clean, Front::crossing, c_a, 0.0});
    cases.push_back({"a foot of admicelles at full strength, slower than the front, holds it", base, admicelles,
                     Front::held, 0.0, 2.875});
    SurfactantFrontCase slow = base;
    slow.entering = 3.0;
    cases.push_back({"no faster than the front behind it: no such front", slow, clean, Front::none, 0.0, 1.0});
    // The cell below is empty: the contaminant's own front is in the cell, the water
    // ahead holding c_a from the surfactant front up to it and clean water beyond.  With
    // what the cell has beyond the share behind at 0.95 equal to 0.5 T(0.3) (T(0.3) =
    // 0.12 + 0.45 / 1.6) that front stands at 0.5 + 0.5 T(0.3) / T(c_a) = 0.736 of the
    // cell, and in the next step it moves 0.1 * 2.875 / R_a (R_a = T(c_a) / (0.4 c_a) =
    // 2.327): 0.124 of the cell, short of the face.  The cell then passes on what its
    // slowest factor, 6, a thousand times over lets through (before: the water ahead
    // evened, 0.3, a lean foot running into the clean water below).
    SurfactantFrontCase own_front = base;
    own_front.below = 0.0;
    own_front.own = 6.0;
    own_front.total = 0.5 * 0.95 + 0.5 * clean.total(0.3);
    cases.push_back({"its own front short of the face in the next step: the cell holds it", own_front, clean,
                     Front::crossing, own_front.total / (0.4 * 6000.0), 6000.0});
    // Its own front 0.5 of its step's move short of the face: c_a for half the step.
    const double r_a = clean.total(c_a) / (0.4 * c_a), moves = 0.1 * 2.875 / r_a;
    SurfactantFrontCase reaching = own_front;
    reaching.total = 0.5 * 0.95 + (0.5 - 0.5 * moves) * clean.total(c_a);
    cases.push_back({"its own front reaches the face within the next step: c_a for the rest of it", reaching,
                     clean, Front::crossing, 0.5 * c_a, 0.0});
    // The front crosses the last 0.1 of the cell in the first half of the next step.
    SurfactantFrontCase leaving = base;
    leaving.share = 0.9;
    leaving.advance = 0.2;
    leaving.total = 0.9 * 0.95 + 0.1 * clean.total(c_a);
    cases.push_back({"the front leaves in the next step: the water behind passes on the rest", leaving, clean,
                     Front::crossing, 0.5 * c_a + 0.5 * 1.0, 0.0});
    // More than the two waters can hold: no slower than the front.
    SurfactantFrontCase full = base;
    full.own = 2.0;
    full.total = 1.2;
    cases.push_back({"more in the cell than its waters hold: the front's factor", full, clean, Front::crossing,
                     1.2 / (0.4 * 2.875), 2.875});
    for (const Case& c : cases) {
        const SurfactantFrontOutcome o = surfactant_front_rule(c.k, c.foot, clean);
        EXPECT_EQ(static_cast<int>(o.front), static_cast<int>(c.want)) << c.name;
        if (c.want == Front::crossing) {
            EXPECT_NEAR(o.passed, c.passed, 1.0e-9) << c.name;
            const double factor = c.factor > 0.0 ? c.factor : c.k.total / (0.4 * c.passed);
            EXPECT_NEAR(o.factor, factor, 1.0e-9 * factor) << c.name;
        }
        if (c.want == Front::held) {
            EXPECT_EQ(o.factor, c.factor) << c.name;
        }
    }
}

// No cell moves faster than its water: a factor below 1 passes on more than the cell's
// total would fill its water with.  Linear water (R 1.5) on both sides of a sharp front
// (factor 4) that the entering water (mobile 1, factor 1.2) overtakes; the cell below
// empty, so the contaminant's own front is inside the cell.  The jump state carries
// 1 - 1.2 / 4 = 0.7 across at 0.7 / (1 - 1.5 / 4) = 1.12; the share 0.3 behind holds
// 0.3 * 1.2 * 0.4 = 0.144, the rest lies at 1.12 (0.672 per bulk volume) from the
// front on, reaching its own front within the next step (advance 0.5).  The time the
// face passes it on gave 0.857 and 0.94 for the totals below: the cell passes on
// total / 0.4 at the factor 1, its water's.
TEST(OutflowRule, SurfactantFrontCellNeverOutrunsItsWater) {
    struct Linear {
        double probe(double c, double& p) const {
            p = c;
            return 1.5;
        }
        double mobile(double c) const { return c; }
        double pole() const { return HUGE_VAL; }
    };
    const Linear water;
    SurfactantFrontCase k;
    k.m_behind = 1.0;
    k.entering = 1.2;
    k.r_front = 4.0;
    k.own = 1.5;
    k.por = k.epor = 0.4;
    k.share = 0.3;
    k.advance = 0.5;
    k.below = 0.0;
    for (double total : {0.2112, 0.25}) {
        k.total = total;
        const SurfactantFrontOutcome o = surfactant_front_rule(k, water, water);
        EXPECT_EQ(static_cast<int>(o.front), static_cast<int>(Front::crossing)) << total;
        EXPECT_GE(o.factor, 1.0) << total;
        EXPECT_NEAR(o.passed * 0.4 * o.factor, total, 1.0e-12) << total;
    }
}

// The entering water's dissolved concentration is found below the pole of a water whose
// micelles bind by BET: its mobile concentration x + 0.1 x / (1 - x) rises without bound
// toward 1 and is negative beyond, so mobile 10 is held at the root of x^2 - 11.1 x + 10
// = 0, (11.1 - sqrt(83.21)) / 2 = 0.98902, not at 10, where no water is.
TEST(OutflowRule, EnteringWaterFoundBelowThePole) {
    struct Bet {
        double mobile(double c) const { return c + 0.1 * c / (1.0 - c); }
        double probe(double c, double& p) const {
            p = mobile(c);
            return c < 1.0 ? 2.0 : -1.0;
        }
        double pole() const { return 1.0; }
    };
    SurfactantFrontCase k;
    k.m_behind = 10.0;
    k.r_front = 4.0;
    const front_detail::EnteringTake e = front_detail::entering_take(k, Bet{});
    EXPECT_NEAR(e.c_e, (11.1 - std::sqrt(83.21)) / 2.0, 1.0e-12);
}

// A probe is water to go by below a BET binding's pole, not at it nor beyond.  Micelles
// binding by BET give the mobile concentration m(x) = x + 0.1 x / (1 - x) (pole 1), the
// soil binds 0.75 x per bulk volume, and the factor is formed as the chemistry forms it,
// 1 + 0.75 x / (0.4 m) (porosity 0.4): at the pole m is infinite and the factor 1, which
// a test of the factor alone lets pass; at 1.05, m = -1.05 and the factor is -0.875.
// Clean water is water (factor 1, nothing in it); at 0.5 the total is 0.375 + 0.4 * 0.6.
// The differential factor dT / (0.4 dm) = 1 + 0.75 / (0.4 m'(x)), m'(x) = 1 + 0.1 /
// (1 - x)^2, is 1 + 0.75 / 0.56 at 0.5 (to its forward step's 1e-6), and none where that
// step crosses the pole.
TEST(OutflowRule, ProbeIsNoWaterAtOrBeyondAPole) {
    struct Bet {
        double mobile(double c) const { return c + 0.1 * c / (1.0 - c); }
        double probe(double c, double& p) const {
            p = mobile(c);
            return c == 0.0 ? 1.0 : 1.0 + 0.75 * c / (0.4 * p);
        }
        double pole() const { return 1.0; }
    };
    struct Row {
        double c;
        bool water;
        double total;
    };
    const Row rows[] = {{0.0, true, 0.0}, {0.5, true, 0.375 + 0.4 * 0.6}, {1.0, false, 0.0}, {1.05, false, 0.0}};
    for (const Row& r : rows) {
        const WaterProbe a = probe_at(Bet{}, r.c);
        EXPECT_EQ(a.water(), r.water) << r.c;
        if (r.water) {
            EXPECT_NEAR(a.total(0.4), r.total, 1.0e-15) << r.c;
        }
    }
    EXPECT_NEAR(front_detail::differential_factor(Bet{}, 0.5).value_or(0.0), 1.0 + 0.75 / 0.56, 1.0e-5);
    EXPECT_FALSE(front_detail::differential_factor(Bet{}, 1.0 - 1.0e-7).has_value());
}

// A trace behind the front so small that its millionth is 0 (a subnormal total the
// cell equilibrium keeps): the search over the waters' concentrations still ends (it
// doubled 0 for ever before), and a water that carries nothing there leaves the trace
// held by the front (the factor 2.875 of the front above).
TEST(OutflowRule, SurfactantFrontRuleEndsOnATrace) {
    const ClosedWater clean;
    SurfactantFrontCase k;
    k.m_behind = 1.0e-320;
    k.entering = 2.375;
    k.r_front = 2.875;
    k.own = 3.0;
    k.por = k.epor = 0.4;
    k.share = 0.5;
    k.below = 0.0;
    k.advance = 0.1;
    k.total = 0.4 * k.m_behind;
    const SurfactantFrontOutcome o = surfactant_front_rule(k, clean, clean);
    EXPECT_EQ(static_cast<int>(o.front), static_cast<int>(Front::held));
    EXPECT_EQ(o.factor, 2.875);
}

// A sharp front that the water behind does not overtake (J <= 0: none of the
// contaminant behind it, or water no faster than the front), in a cell whose water ahead
// of the front still holds what crossed it before (the closed-form clean water above,
// whose factor is 1 + 3.75 / (2c + 1)): at c = 0.8 that water's factor is 2.442, faster
// than the front (2.875), and the cell passes it on; at c = 0.49 it is 2.894 and at
// c = 0.3 3.344, slower (the front sweeps it up): the cell moves at that factor,
// partitions as they are, while its own front is inside the cell, and passes it on at
// its own concentration once that front has reached the cell's face.  Where the water
// ahead is clean the contaminant stays behind the front.  (Before, a cell with slower
// water at its face, its partitions evened by an earlier crossing, moved at that
// water's factor and passed on about its mean: it starved the cell below, which let the
// held-back mass out as a step of 1.10 c0 at the outlet of a Freundlich pulse on 40
// cells, where the fine grid gives at most 0.885.)
//
// The water behind is the surfactant water of the test above (factor 1.625 + 1.25 /
// (2c + 1), never slower than the front: it takes back nothing the front sweeps up), or
// a slower one, `slow` (ka 1: total 1.5 (q(c) + c) + 0.4 c, mobile c), which takes back
// per unit of velocity c (R/2.875 - 1) = (1.5 c / (2c + 1) + 0.75 c) / 1.15.  Against
// water ahead at 0.3, which the front sweeps up at s = 0.3 (3.34375 / 2.875 - 1) =
// 0.048913, the water just behind the front holds the root of 1.5 c^2 + (2.25 - 2.3 s) c
// - 1.15 s = 0 (the jump condition), c_b = 0.02585; a cell holding f of that water and
// 1 - f of the water ahead passes on 0.3, and where the front leaves it within the step
// it passes c_b for the rest of the step.  Water the front met whose concentration
// outruns it (its differential factor below the front's) rides with the front (factors
// from the closed form above).
TEST(OutflowRule, WaterAheadOfAFrontNotOvertakenRunsOn) {
    const ClosedWater clean, surfactant{0.5, 2.0}, slow{1.0, 0.0};
    const double s = 0.3 * (1.0 + 3.75 / 1.6) / 2.875 - 0.3;
    const double c_b = (-(2.25 - 2.3 * s) + std::sqrt((2.25 - 2.3 * s) * (2.25 - 2.3 * s) + 6.9 * s)) / 3.0;
    ASSERT_NEAR(c_b, 0.02585, 1.0e-5);
    SurfactantFrontCase base;
    base.m_behind = 0.0;
    base.entering = 2.875;
    base.r_front = 2.875;
    base.own = 3.0;
    base.por = base.epor = 0.4;
    base.share = 0.5;
    base.advance = 0.1;
    base.total = 0.5 * clean.total(0.8);
    struct Case {
        const char* name;
        SurfactantFrontCase k;
        ClosedWater behind;
        Front want;
        double passed;  // crossing: the mobile concentration passed on; held: the factor
    };
    std::vector<Case> cases;
    cases.push_back({"clean water behind, the layer ahead faster than the front", base, surfactant, Front::crossing, 0.8});
    SurfactantFrontCase slower_behind = base;
    slower_behind.m_behind = 0.3;
    slower_behind.entering = 3.0;
    slower_behind.total = 0.5 * 3.0 * 0.4 * 0.3 + 0.5 * clean.total(0.8);
    cases.push_back({"slower water behind holding some: the water ahead is the rest", slower_behind, surfactant,
                     Front::crossing, 0.8});
    SurfactantFrontCase slow_ahead = base;
    slow_ahead.total = 0.5 * clean.total(0.3);
    cases.push_back({"the water ahead slower than the front, its own front inside the cell: its own factor",
                     slow_ahead, surfactant, Front::held, 3.34375});
    slow_ahead.face_holds = true;
    cases.push_back({"the water ahead slower than the front, at the face: passed on at its concentration", slow_ahead,
                     surfactant, Front::crossing, 0.3});
    SurfactantFrontCase riding = base;
    riding.total = 0.5 * clean.total(0.49);
    cases.push_back({"riding with the front, its own front inside the cell: its own factor", riding, surfactant,
                     Front::held, 1.0 + 3.75 / 1.98});
    riding.face_holds = true;
    cases.push_back({"riding with the front, its own front at the face: passed on", riding, surfactant,
                     Front::crossing, 0.49});
    SurfactantFrontCase empty = base;
    empty.total = 0.0;
    cases.push_back({"nothing ahead", empty, surfactant, Front::none, 0.0});
    SurfactantFrontCase behind_only = base;
    behind_only.share = 1.0;
    cases.push_back({"the front has filled the cell", behind_only, surfactant, Front::none, 0.0});
    // The front crosses the last 0.4 of the cell in the first half of the next step.
    SurfactantFrontCase leaving = base;
    leaving.share = 0.6;
    leaving.advance = 0.8;
    leaving.total = 0.4 * clean.total(0.8);
    cases.push_back({"the front leaves in the next step: the water behind passes on the rest", leaving, surfactant,
                     Front::crossing, 0.5 * 0.8});
    // Slower water behind: it holds what the front swept up (the water ahead alone would
    // be 0.3 + what f of that water holds, over 1 - f).
    SurfactantFrontCase swept = slow_ahead;
    swept.total = 0.5 * slow.total(c_b) + 0.5 * clean.total(0.3);
    cases.push_back({"the water behind holds what the front swept up: the water ahead is the rest", swept, slow,
                     Front::crossing, 0.3});
    // The front crosses the last half of the cell in 0.625 of the next step.
    SurfactantFrontCase swept_leaving = swept;
    swept_leaving.own = 6.0;
    swept_leaving.advance = 0.8;
    cases.push_back({"the front leaves in the next step: the water it swept up passes on the rest", swept_leaving,
                     slow, Front::crossing, 0.625 * 0.3 + 0.375 * c_b});
    // More in the cell than slower water ahead can hold beside the water behind: the
    // water ahead alone would be at 0.8, faster than the front.  The water the front met
    // here was at 0.3, slower, and swept into the water behind: nothing ahead outruns
    // the front, whose riding water ahead is at 0.5 (3.75 / 2 = 1.875); the water
    // behind is that water's jump, c_b.  Not known, the water ahead is the rest.  The
    // front crosses the last half of the cell in the first half of the next step.
    SurfactantFrontCase layer = swept;
    layer.own = 6.0;
    layer.advance = 1.0;
    layer.total = 0.5 * clean.total(0.8);
    cases.push_back({"water the front met not known: the rest ahead of it", layer, slow, Front::crossing,
                     0.5 * 0.8});
    layer.before = 0.3;
    cases.push_back({"the front leaves, the water it met swept up: nothing ahead outruns it", layer, slow,
                     Front::crossing, 0.5 * 0.5 + 0.5 * c_b});
    // Water behind that runs into the front: `runs` (ka 0.25: total 1.5 c / (2c + 1) +
    // 0.775 c, factor 1.9375 + 3.75 / (2c + 1)) is slower than the front below c = 1.5,
    // but its own characteristics (1.9375 + 3.75 / (2c + 1)^2) are faster above c = 0.5.
    // Entering at 0.75 it takes back (3.75 c / (2c + 1) - 0.9375 c) / 2.875 = 0.146739,
    // more than the water ahead at 0.4 (emitted by the front: its characteristics, 1 +
    // 3.75 / (2c + 1)^2, are faster above 0.207) sweeps up, s = (1.5 / 1.8 - 0.75) /
    // 2.875.  The water at the front is then the richer root of the jump condition,
    // 1.875 p^2 - (2.8125 - 5.75 s) p + 2.875 s = 0: p = 1.3789.  A cell holding half of
    // each passes on 0.4 (before, with the entering water behind, the rest ahead was
    // 1.081 per volume, faster than the front, and passed on at about 1.3).  The same
    // water entering at 0.3, whose characteristics the front outruns, takes back just as
    // much but is the water behind itself.
    const ClosedWater runs{0.25, 0.0};
    const double s_a = (1.5 / 1.8 - 0.75) / 2.875;
    const double q_b = 2.8125 - 5.75 * s_a;
    const double p_b = (q_b + std::sqrt(q_b * q_b - 4.0 * 1.875 * 2.875 * s_a)) / 3.75;
    ASSERT_NEAR(p_b, 1.3789, 1.0e-4);
    SurfactantFrontCase runs_in = base;
    runs_in.own = 8.0;  // the cell's mean factor, above the passing one
    runs_in.face_holds = true;
    runs_in.m_behind = 0.75;
    runs_in.entering = 1.9375 + 3.75 / 2.5;
    runs_in.total = 0.5 * runs.total(p_b) + 0.5 * clean.total(0.4);
    cases.push_back({"the water behind runs into the front: the richer water the jump joins to the water ahead",
                     runs_in, runs, Front::crossing, 0.4});
    runs_in.advance = 0.8;
    cases.push_back({"... and the front leaves in the next step: that water passes on the rest", runs_in, runs,
                     Front::crossing, 0.625 * 0.4 + 0.375 * p_b});
    SurfactantFrontCase outrun = runs_in;
    outrun.advance = 0.1;
    outrun.m_behind = 0.3;
    outrun.entering = 1.9375 + 3.75 / 1.6;
    outrun.total = 0.5 * runs.total(0.3) + 0.5 * clean.total(0.4);
    cases.push_back({"the front outruns the water behind: it is the entering water", outrun, runs, Front::crossing,
                     0.4});
    // Which way what a water takes back (or the front sweeps up) turns is the sign of a
    // derivative: the water's characteristics against the front.  Close to the turn it
    // decides between two waters far apart, so it is taken over a short step.  `runs`
    // takes back most at c = 0.5 ((2c + 1)^2 = 4 above): entering at 0.499, its
    // characteristics (1.9375 + 3.75 / 1.998^2 = 2.8769) are just slower than the front,
    // which outruns them, and the water behind is the entering water, as at 0.3.  Judged
    // over a step of 1 %, 0.499 lay past the turn and the water behind became the jump
    // water p_b, 2.8 times as rich.
    SurfactantFrontCase near_turn = outrun;
    near_turn.m_behind = 0.499;
    near_turn.entering = 1.9375 + 3.75 / 1.998;
    near_turn.total = 0.5 * runs.total(0.499) + 0.5 * clean.total(0.4);
    cases.push_back({"the front just outruns the water behind, close to its turn: the entering water", near_turn,
                     runs, Front::crossing, 0.4});
    // The same for the water ahead: the front sweeps up most from clean water at
    // (sqrt 2 - 1) / 2 = 0.20711 (1 + 3.75 / (2c + 1)^2 = 2.875), and water ahead just
    // below it, at 0.2065, is not emitted by the front: behind it lies the entering water
    // (at 0.75, it takes back more than the 0.0590 swept up), not the richer jump water.
    SurfactantFrontCase below_turn = runs_in;
    below_turn.advance = 0.1;
    below_turn.own = 10.0;  // above the passing factor, 8.07
    below_turn.total = 0.5 * runs.total(0.75) + 0.5 * clean.total(0.2065);
    cases.push_back({"water ahead just short of the turn of what the front sweeps up: not emitted", below_turn, runs,
                     Front::crossing, 0.2065});
    // Water met ahead, its own front inside the cell: its mass is slower than the front,
    // but where its differential factor 1 + 3.75 / (2c + 1)^2 lies below 2.875 (c above
    // 0.207) its concentration outruns the front, which pushes it on: at 0.3 (2.465)
    // the front's factor; at 0.1 (3.604) the front overruns it, its own factor 4.125.
    SurfactantFrontCase met = slow_ahead;
    met.face_holds = false;
    met.before = 0.3;
    cases.push_back({"the water met outruns the front in its concentration: it rides with the front", met, surfactant,
                     Front::held, 2.875});
    met.before = 0.1;
    met.total = 0.5 * clean.total(0.1);
    cases.push_back({"the water met slower than the front in its concentration too: its own factor", met, surfactant,
                     Front::held, 1.0 + 3.75 / 1.2});
    for (const Case& c : cases) {
        const SurfactantFrontOutcome o = water_ahead_rule(c.k, clean, c.behind);
        EXPECT_EQ(static_cast<int>(o.front), static_cast<int>(c.want)) << c.name;
        if (c.want == Front::crossing) {
            EXPECT_NEAR(o.passed, c.passed, 1.0e-9) << c.name;
            EXPECT_NEAR(o.factor, c.k.total / (0.4 * c.passed), 1.0e-9) << c.name;
        }
        if (c.want == Front::held) {
            EXPECT_NEAR(o.factor, c.passed, 1.0e-9) << c.name;
        }
    }
}

// A split at a tie: the cell holds exactly the slower rest ahead of the front beside the
// entering water, which takes back more than the front sweeps up from that rest.  Clean
// water ahead sweeps up S(c) = (3.75 c / (2c + 1) - 1.875 c) / 2.875, at most at 0.207:
// 0.0403 at 0.35 and less up to 0.5 (as fast as the front), so `runs` entering at 0.05,
// taking back (3.75 c / (2c + 1) - 0.9375 c) / 2.875 = 0.0430, stays the water behind,
// and the rest ahead at 0.35-0.47 is the split; the water the front met at 0.2 swept up
// 0.0559, more than that.  The split's excess over the cell's total is 0 there in exact
// arithmetic; a sign taken from rounding chose between this split and the water met's
// (19 of these 31 cells), a step's outflow apart.
TEST(OutflowRule, SplitAtTheRestAheadDoesNotHangOnRounding) {
    const ClosedWater clean, runs{0.25, 0.0};
    SurfactantFrontCase k;
    k.m_behind = 0.05;
    k.entering = runs.total(0.05) / (0.4 * 0.05);
    k.r_front = 2.875;
    k.own = 6.0;
    k.por = k.epor = 0.4;
    k.share = 0.5;
    k.advance = 0.8;  // the front leaves the cell in the next step
    k.before = 0.2;
    for (int i = 0; i <= 30; ++i) {
        const double c = 0.35 + 0.004 * i;
        k.total = 0.5 * runs.total(0.05) + 0.5 * clean.total(c);
        const front_detail::PartedWaters w = front_detail::parted_waters(k, clean, runs);
        EXPECT_NEAR(w.c_ahead, c, 1.0e-12) << c;
        EXPECT_FALSE(w.behind.swept) << c;
        EXPECT_NEAR(w.behind.total, runs.total(0.05), 1.0e-12) << c;
    }
}

// The split of a cell whose excess (f times the water behind plus 1 - f times the water
// ahead, less the cell's total, over the water ahead's concentration x) rises through 0
// three times: the split is the first rise.  Ahead, a saturating Langmuir water, total
// T(x) = 0.4 x + 0.4 x / (x + 0.01), factor 1 + 1 / (x + 0.01); the front at 2 sweeps
// up S(x) = x (1 / (x + 0.01) - 1) / 2 from it, rising to 0.405 at x = 0.09 and falling
// linearly to 0 at 0.99.  Behind, a linear water of factor 2.2 that takes back 0.1 c at
// c, so the water that takes back S holds B = 0.88 S / 0.1 = 8.8 S; the entering water
// at 3 holds 2.64, and is the water behind where B is less (S below 0.3, x outside
// 0.016-0.375).  The cell holds half the entering water and half the rest ahead at 0.9,
// slower than the front.  Where B is the water behind, the excess is 0 at T(x) + 8.8
// S(x) = 4.8 x / (x + 0.01) - 4 x = C, C = 2.64 + T(0.9): 4 x^2 - (4.76 - C) x + 0.01 C
// = 0, x = 0.02703 and 0.31407; beyond, below 0 up to the rest at 0.9.  The excess is
// positive at the first eighth of the scan (0.1125) and below 0 at 0.45, so bisection
// of the whole bracket, like the rest itself, ends at 0.9: a water ahead 33 times as
// rich as the split's.
TEST(OutflowRule, SplitIsTheFirstRiseOfItsExcess) {
    struct Water {
        double r0 = 0.0;  // 0: the saturating water ahead; else a linear factor
        double total(double c) const { return r0 > 0.0 ? 0.4 * r0 * c : 0.4 * c + 0.4 * c / (c + 0.01); }
        double mobile(double c) const { return c; }
        double pole() const { return HUGE_VAL; }
        double probe(double c, double& p) const {
            p = c;
            return r0 > 0.0 ? r0 : 1.0 + 1.0 / (c + 0.01);
        }
    };
    const Water ahead, behind{2.2};
    SurfactantFrontCase k;
    k.m_behind = 3.0;
    k.entering = 2.2;
    k.r_front = 2.0;
    k.own = 3.0;
    k.por = k.epor = 0.4;
    k.share = 0.5;
    k.advance = 0.1;
    k.total = 0.5 * behind.total(3.0) + 0.5 * ahead.total(0.9);
    const double big_c = 2.64 + ahead.total(0.9), b = 4.76 - big_c;
    const double first = (b - std::sqrt(b * b - 0.16 * big_c)) / 8.0;
    ASSERT_NEAR(first, 0.02703, 1.0e-5);
    const double swept = first * (1.0 / (first + 0.01) - 1.0) / 2.0;
    const front_detail::PartedWaters w = front_detail::parted_waters(k, ahead, behind);
    EXPECT_NEAR(w.c_ahead, first, 1.0e-12);
    EXPECT_TRUE(w.behind.swept);
    EXPECT_NEAR(w.behind.mobile, swept / 0.1, 1.0e-10);
    EXPECT_NEAR(w.behind.total, 8.8 * swept, 1.0e-10);
}

// The split's shortcut (surely_short) may call a water ahead short of the cell only
// where the excess the full solve gives is below 0.  Two linear waters, total 0.4 R c,
// the front at 2: behind R 2.2, which takes back 0.1 c; ahead R_a, from which the front
// sweeps up (R_a / 2 - 1) x.  At x = 1 the water behind's search starts at 1e-6 and
// finds its first doubling that takes back enough at 2^20 1e-6 = 1.048576; R_a is set so
// that the root lies 1e-12 below that top.  With the cell's total set to the split at x
// = 1 (clean water entering), the excess there is 0, and the bound from the doubling's
// top lies only 1e-12 of the water behind above it: x is not surely short.  A cell
// holding 1e-6 more is.
TEST(OutflowRule, SplitShortcutDecidesOnlyWhatTheFullSolveDoes) {
    struct Linear {
        double r = 1.0;
        double mobile(double c) const { return c; }
        double pole() const { return HUGE_VAL; }
        double probe(double c, double& p) const {
            p = c;
            return r;
        }
    };
    const Linear behind{2.2}, ahead{2.0 * (1.0 + 0.1 * 1.048576 * (1.0 - 1.0e-12))};
    SurfactantFrontCase k;
    k.r_front = 2.0;
    k.own = 3.0;
    k.por = k.epor = 0.4;
    k.share = 0.5;
    front_detail::EnteringTake e;
    double t_a = 0.0;
    const std::optional<front_detail::BehindWater> b = front_detail::behind_of(k, ahead, behind, 1.0, t_a, e);
    ASSERT_TRUE(b && b->swept);
    EXPECT_NEAR(b->mobile, 1.048576, 1.0e-9);
    k.total = 0.5 * b->total + 0.5 * t_a;
    front_detail::EnteringTake fresh;
    EXPECT_FALSE(front_detail::surely_short(k, ahead, behind, 1.0, 0.5, fresh));
    SurfactantFrontCase richer = k;
    richer.total = k.total * (1.0 + 1.0e-6);
    front_detail::EnteringTake again;
    EXPECT_TRUE(front_detail::surely_short(richer, ahead, behind, 1.0, 0.5, again));
}

// A front that sweeps up more from the water it met than the water behind can take back.
// Closed forms of the waters above (front factor 2.875, porosity 0.4):
// - behind, `micellar` (ka 0.1, km 0.5): it takes back total/1.15 - 1.5 c, which tops
//   where 1.5 / (2c + 1)^2 = 0.75 * 1.5 - 1.5 * 0.1, at the sonic state c_s =
//   (sqrt(1.5 / 0.975) - 1) / 2 = 0.12017, taking back G = 0.024488;
// - ahead, the clean water, which the front sweeps up at (3.75 c / (2c + 1) - 1.875 c) /
//   2.875, at most 0.0560 (c = 0.2071) and 0 at c = 0.5 (as fast as the front): it sweeps
//   up just G at the larger root of 3.75 c^2 - (1.875 - 5.75 G) c + 2.875 G = 0, c_a =
//   0.41748.
// The water just ahead of the front stands at c_a, spreading ahead up to its own front
// into the water met at `before`, at the chord (T(c_a) - T(b)) / (0.4 (c_a - b)); the
// cell's total places that front at x: f T_s + (x - f) T_a + (1 - x) T(b).  The face
// passes on b until that front reaches it within the step, c_a after.  Where the water
// met is not such (unknown, or at c_a or above), or where the cell holds more than c_a
// ahead of the sonic water behind, the rule is what it is without the water met.  Water
// met so lean that its chord is slower than the front (b = 0.01 gives 3.004) is swept up
// into the water behind, which takes it all back: it stands at the face.
// The sonic state kept for a case is the one found without a memo, and a case with
// another front speed or scale finds its own.  Expected values: sonic_state without a memo.
TEST(OutflowRule, SonicStateKeptForItsCaseOnly) {
    const ClosedWater micellar{0.1, 0.5};
    SonicMemo memo;
    SurfactantFrontCase k;
    k.por = k.epor = 0.4;
    k.sonic = &memo;
    for (const double r_front : {2.875, 3.5, 2.875}) {
        for (const double scale : {1.0, 0.5}) {
            k.r_front = r_front;
            SurfactantFrontCase plain = k;
            plain.sonic = nullptr;
            double most = 0.0, most_plain = 0.0;
            const double c = front_detail::sonic_state(k, micellar, scale, most);
            EXPECT_EQ(c, front_detail::sonic_state(plain, micellar, scale, most_plain)) << r_front << " " << scale;
            EXPECT_EQ(most, most_plain) << r_front << " " << scale;
        }
    }
}

TEST(OutflowRule, FrontSheddingAtItsSonicRateSpreadsOneStateAhead) {
    const ClosedWater clean, micellar{0.1, 0.5};
    const double c_s = (std::sqrt(1.5 / 0.975) - 1.0) / 2.0;
    const double big_g = micellar.total(c_s) / 1.15 - 1.5 * c_s;
    const double q = 1.875 - 5.75 * big_g;
    const double c_a = (q + std::sqrt(q * q - 4.0 * 3.75 * 2.875 * big_g)) / 7.5;
    ASSERT_NEAR(big_g, 0.024488, 1.0e-6);
    ASSERT_NEAR(c_a, 0.41748, 1.0e-5);
    SurfactantFrontCase k;
    k.r_front = 2.875;
    k.por = k.epor = 0.4;
    k.total = 1.0;
    double most = 0.0;
    EXPECT_NEAR(front_detail::sonic_state(k, micellar, 1.0, most), c_s, 1.0e-6);
    EXPECT_NEAR(most, big_g, 1.0e-12);
    EXPECT_NEAR(front_detail::emitted_state(k, clean, big_g, 1.0), c_a, 1.0e-12);
    EXPECT_EQ(front_detail::emitted_state(k, clean, 0.06, 1.0), 0.0);  // more than any water ahead gives

    k.m_behind = 1.5 * c_s;
    k.entering = micellar.total(c_s) / (0.4 * k.m_behind);
    k.own = 8.0;
    k.share = 0.25;
    k.advance = 0.1;
    k.face_holds = true;
    const auto cell = [&](double b, double x) {
        SurfactantFrontCase c = k;
        c.before = b;
        c.total = 0.25 * micellar.total(c_s) + (x - 0.25) * clean.total(c_a) + (1.0 - x) * clean.total(b);
        return c;
    };
    const auto moves = [&](double b) {
        return 0.1 * 2.875 * 0.4 * (c_a - b) / (clean.total(c_a) - clean.total(b));
    };
    struct Row {
        const char* name;
        SurfactantFrontCase k;
        double passed;
    };
    const double reach = 0.03 / moves(0.3);  // share of the step before that front reaches the face
    ASSERT_LT(reach, 1.0);
    const Row rows[] = {
        {"its front halfway down the cell: the water met at the face all step", cell(0.3, 0.5), 0.3},
        {"its front reaching the face within the step", cell(0.3, 0.97), reach * 0.3 + (1.0 - reach) * c_a},
        {"leaner water met, still outrun", cell(0.1, 0.5), 0.1},
    };
    for (const Row& r : rows) {
        const SurfactantFrontOutcome o = water_ahead_rule(r.k, clean, micellar);
        EXPECT_EQ(static_cast<int>(o.front), static_cast<int>(Front::crossing)) << r.name;
        // The sonic state is found to about 1e-8 of itself (its top is flat), which moves
        // the place of the front ahead by about as much.
        EXPECT_NEAR(o.passed, r.passed, 1.0e-7) << r.name;
    }
    SurfactantFrontCase rich = cell(0.3, 0.5);
    rich.total = 0.25 * micellar.total(c_s) + 0.75 * clean.total(0.45);
    // Water met so lean that the front sweeps up only 0.01 (3.004 / 2.875 - 1) = 4.5e-4 of
    // it, which the water behind takes back (G): no state runs ahead of the front, and the
    // face passes on the water met until the front reaches it.
    const SurfactantFrontOutcome lean = water_ahead_rule(cell(0.01, 0.5), clean, micellar);
    EXPECT_EQ(static_cast<int>(lean.front), static_cast<int>(Front::crossing));
    EXPECT_NEAR(lean.passed, 0.01, 1.0e-12);
    const Row others[] = {{"water met richer than c_a", cell(0.45, 0.5), 0.0},
                          {"more than c_a ahead of the sonic water", rich, 0.0}};
    for (const Row& r : others) {
        SurfactantFrontCase unknown = r.k;
        unknown.before = INFINITY;
        const SurfactantFrontOutcome o = water_ahead_rule(r.k, clean, micellar);
        const SurfactantFrontOutcome u = water_ahead_rule(unknown, clean, micellar);
        EXPECT_EQ(static_cast<int>(o.front), static_cast<int>(u.front)) << r.name;
        EXPECT_EQ(o.passed, u.passed) << r.name;
    }
}

// Water met that outruns the front only in its concentration, over a linear stretch.
// Ahead, clean water on a two-slope isotherm, total 0.4 c + 2 c up to the kink at 0.1,
// 0.4 c + 0.2 + 0.5 (c - 0.1) beyond (differential factors 6 and 2.25); behind, a
// linear binding, total 20.4 c (factor 51); the front at 3.  The water met at 0.2
// (chord factor 4.125) is slower than the front, its concentration faster: the front
// meets the kink's 0.1, from which it sweeps up 0.1 (6 / 3 - 1) = 0.1, which the water
// behind takes back at 0.1 / (51 / 3 - 1) = 0.00625 (total 0.1275); the step from 0.2
// down to 0.1 runs ahead at its chord 0.09 / 0.04 = 2.25.  With the front at f = 0.5 and
// that step at x, the cell holds 0.5 * 0.1275 + (x - 0.5) 0.24 + (1 - x) 0.33; the step
// reaches the face after (1 - x) / (0.2 * 3 / 2.25) of the next step (advance 0.2), and
// the face passes on 0.2 until then, 0.1 after.  The same in the column's first cell,
// where only the water it started with is known.
//
// Bent above the kink, 0.2 + 0.5 (c - 0.1) - a (c - 0.1)^2, the step from 0.2 down to
// 0.1 is a fan: its chord (0.09 - 0.01 a) / 0.04 lies above the differential factor at
// 0.2, (0.09 - 0.02 a) / 0.04, by d = 0.01 a / (0.09 - 0.01 a) of itself.  Within 1e-4
// (d = 3e-5) it is still a contact: the step at x = 0.9 moves 0.024 / (0.09 - 0.01 a)
// of the cell in a step.  Beyond (d = 3e-4) the face passes on the split's water ahead
// c, where half the cell's total is half of it and half the water behind that takes back
// what the front sweeps up from it, 1.275 (T(c) / 1.2 - c): 2.0625 T(c) - 1.275 c =
// 2 total, a quadratic in u = c - 0.1, 2.0625 a u^2 - 0.58125 u + (2 total - 0.3675) = 0
// (its smaller root; 0.131 where the contact passes 0.1375).
TEST(OutflowRule, WaterMetOutrunningOverALinearStretchLeavesUntilItsStepArrives) {
    struct TwoSlope {
        double s1 = 0.0, s2 = 0.0;  // sorbed per water volume: slope up to 0.1, beyond
        double a = 0.0;             // bend beyond the kink
        double total(double c) const {
            const double u = c - 0.1;
            return 0.4 * c + (c <= 0.1 ? s1 * c : s1 * 0.1 + s2 * u - a * u * u);
        }
        double mobile(double c) const { return c; }
        double pole() const { return HUGE_VAL; }
        double probe(double c, double& p) const {
            p = c;
            return total(c) / (0.4 * c);
        }
    };
    const auto bent = [](double d) { return TwoSlope{2.0, 0.5, 9.0 * d / (1.0 + d)}; };
    const TwoSlope ahead{2.0, 0.5}, behind{20.0, 20.0}, contact = bent(3.0e-5), fan = bent(3.0e-4);
    SurfactantFrontCase k;
    k.entering = 51.0;
    k.r_front = 3.0;
    k.own = 5.0;
    k.por = k.epor = 0.4;
    k.share = 0.5;
    k.advance = 0.2;
    k.face_holds = true;
    k.before = 0.2;
    const auto cell = [&](double x, const TwoSlope& w) {
        SurfactantFrontCase c = k;
        c.total = 0.5 * 0.1275 + (x - 0.5) * w.total(0.1) + (1.0 - x) * w.total(0.2);
        return c;
    };
    SurfactantFrontCase first = cell(0.9, ahead);
    first.before = INFINITY;
    first.met = 0.2;
    const double met = 0.1 * (0.09 - 0.01 * contact.a) / 0.024;
    const double twice = 2.0 * cell(0.9, fan).total - 0.3675;
    const double split = 0.1 + 2.0 * twice / (0.58125 + std::sqrt(0.58125 * 0.58125 - 8.25 * fan.a * twice));
    ASSERT_NEAR(split, 0.131, 1.0e-3);
    struct Row {
        const char* name;
        TwoSlope ahead;
        SurfactantFrontCase k;
        double passed;
    };
    const Row rows[] = {
        {"its step reaching the face within the step", ahead, cell(0.9, ahead), 0.375 * 0.2 + 0.625 * 0.1},
        {"its step further up: the water met all step", ahead, cell(0.7, ahead), 0.2},
        {"the column's first cell", ahead, first, 0.375 * 0.2 + 0.625 * 0.1},
        {"bent by 3e-5 of its chord: still a contact", contact, cell(0.9, contact), met * 0.2 + (1.0 - met) * 0.1},
        {"bent by 3e-4 of its chord: a fan, the split's water ahead", fan, cell(0.9, fan), split},
    };
    for (const Row& r : rows) {
        const SurfactantFrontOutcome o = water_ahead_rule(r.k, r.ahead, behind);
        EXPECT_EQ(static_cast<int>(o.front), static_cast<int>(Front::crossing)) << r.name;
        EXPECT_NEAR(o.passed, r.passed, 1.0e-6) << r.name;
    }
    // Behind a front the contaminant is faster than (total 0.8 c, factor 2, clean water
    // entering), the water behind takes back nothing of the 0.075 the front sweeps up
    // from the water met: the front sweeps past it, and no step from the water met down
    // to the kink stands ahead of it.  The face passes on the split's water ahead, which
    // holds the cell's total beyond the front: 0.5 T(c) = 0.19275, 0.9 c + 0.15 = 0.3855,
    // c = 0.26167 (as a contact it would pass on the water met, 0.2).
    const TwoSlope faster{0.4, 0.4};
    const SurfactantFrontOutcome past = water_ahead_rule(cell(0.9, ahead), ahead, faster);
    EXPECT_EQ(static_cast<int>(past.front), static_cast<int>(Front::crossing));
    EXPECT_NEAR(past.passed, 0.2355 / 0.9, 1.0e-6);
}

// The judgment over refinement, on a column of cells of width dx = 1/20 ... 1/640
// sampling a smooth profile c(x) = exp(-+2x) with a jump to half at x = 0.5.  The
// entering water of cell i is that of cell i - 1, its factor the closed form of the
// isotherm at its concentration.  At every resolution:
// - the jump of a curved isotherm (0.16 ... 0.25 in ln R) is materially different, and
//   that of the nearly linear one (0.1 % of its step in c) is not;
// - a smooth fan (slower water entering) is never evened out: its partitions keep their
//   equilibria and move without numerical dispersion;
// - no cell of the nearly linear isotherm is evened out.
// Where faster water enters a curved isotherm in the smooth part, a shock is forming,
// and the cells are evened out at every resolution (the upwind flux, whose smearing
// vanishes with the cells).  A bound on |ln R_in/R| alone, which would leave those cells
// their own factor once the cells are fine enough, was measured and not kept: a cell
// that keeps its own factor while slightly faster water enters piles the entering pieces
// up, so that a surfactant whose micelles form above its cmc overshoots its inflow
// (1.024 ... 1.031 under bounds of 1e-3 ... 1e-2 at 40 and 80 cells) and a contaminant
// bound at full strength behind a surfactant front runs ahead of it (2.2 c0 before the
// front at 80 cells under 1e-3); below 1e-4 the nearly linear isotherm with decay is
// evened out and leaves its linear twin.  Contaminants that meet no surfactant, grains
// or decay are tracked and do not ask this rule at all.
TEST(OutflowRule, FansAndNearlyLinearWatersAreNeverEvenedJumpsAlwaysDiffer) {
    struct Iso {
        const char* name;
        double (*r)(double);
        bool curved;
    };
    const Iso isos[] = {{"Langmuir", [](double c) { return langmuir(c); }, true},
                        {"Freundlich 0.6", [](double c) { return freundlich(c, 0.6); }, true},
                        {"Freundlich 1.5", [](double c) { return freundlich(c, 1.5); }, true},
                        {"Freundlich 0.999", [](double c) { return freundlich(c, 0.999); }, false}};
    for (const Iso& iso : isos) {
        for (double slope : {-2.0, 2.0}) {
            auto c_at = [&](double x) { return std::exp(slope * x) * (x < 0.5 ? 1.0 : 0.5); };
            for (int nix = 20; nix <= 640; nix *= 2) {
                const double dx = 1.0 / nix;
                int fans = 0, evened_fans = 0, evened_linear = 0;
                bool jump_seen = false;
                for (int i = 2; i <= nix; ++i) {
                    const double x = (i - 0.5) * dx;
                    OutflowCase oc;
                    oc.c_own = c_at(x);
                    oc.c_in = c_at(x - dx);
                    oc.own = iso.r(oc.c_own);
                    oc.entering = oc.entering_here = iso.r(oc.c_in);
                    oc.holds = true;
                    const bool even = outflow_rule(oc) == Outflow::even;
                    if (x - dx < 0.5 && x >= 0.5) {
                        jump_seen = true;
                        EXPECT_EQ(materially_different(oc), iso.curved) << iso.name << ", slope " << slope << ", " << nix;
                    } else if (oc.entering > oc.own) {
                        ++fans;
                        if (even) ++evened_fans;
                    }
                    if (!iso.curved && even) ++evened_linear;
                }
                ASSERT_TRUE(jump_seen);
                EXPECT_EQ(evened_fans, 0) << iso.name << ", slope " << slope << ", " << nix << " cells";
                EXPECT_EQ(evened_linear, 0) << iso.name << ", slope " << slope << ", " << nix << " cells";
                // Each isotherm has a fan on one of the two slopes.
                if (fans > 0) {
                    EXPECT_GE(fans, nix - 3) << iso.name << ", slope " << slope;
                }
            }
        }
    }
}

}  // namespace

// The water behind a front that takes back a swept-up flux is the first doubling from a
// millionth of the scale that takes enough, whichever doubling the cell's last search
// found.  The water here takes back t(c) = c (9 / (1 + c) - 1) / 2 at a front of factor
// 2 (its factor 1 + 9 / (1 + c)): rising to its top at c = 2 and falling to 0 at c = 8,
// so a doubling past the top takes enough too; the first is counted here from t itself.
TEST(OutflowRule, WaterBehindFindsTheFirstDoublingWhateverTheLastSearchFound) {
    struct Langmuir {
        double probe(double c, double& p) const {
            p = c;
            return 1.0 + 9.0 / (1.0 + c);
        }
    };
    SurfactantFrontCase k;
    k.r_front = 2.0;
    k.por = k.epor = 0.4;
    const double scale = 1.0;
    for (double swept : {1.0e-5, 0.3, 1.5, 1.9}) {
        int first = -1;
        double c = 1.0e-6 * scale;
        for (int i = 0; i < kDoublings && first < 0; ++i, c *= 2.0)
            if (c * (9.0 / (1.0 + c) - 1.0) / 2.0 >= swept) first = i;
        ASSERT_GE(first, 0) << swept;
        int none = -1;
        const front_detail::BehindWater fresh = front_detail::water_behind(k, Langmuir{}, swept, scale, none);
        EXPECT_EQ(none, first) << swept;
        for (int last = -1; last <= kDoublings; ++last) {
            int hint = last;
            const front_detail::BehindWater b = front_detail::water_behind(k, Langmuir{}, swept, scale, hint);
            EXPECT_EQ(b.total, fresh.total) << swept << " " << last;
            EXPECT_EQ(b.mobile, fresh.mobile) << swept << " " << last;
            EXPECT_EQ(hint, first) << swept << " " << last;
        }
    }
}

}  // namespace torva
