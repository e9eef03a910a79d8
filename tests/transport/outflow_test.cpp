// The outflow rule on factors from closed forms of the column's isotherms (rho/theta
// 3.75): the chord factor R(c) = 1 + 3.75 q(c)/c of a water at concentration c.
#include "transport/outflow.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace torva {
namespace {

double langmuir(double c) { return 1.0 + 3.75 * (2.0 * 0.5 / (2.0 * c + 1.0)); }      // q = 2*0.5c/(2c+1)
double freundlich(double c, double n) { return 1.0 + 3.75 * 0.5 * std::pow(c, n - 1.0); }  // q = 0.5 c^n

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

}  // namespace
}  // namespace torva
