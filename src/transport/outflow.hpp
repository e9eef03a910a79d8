// How a cell's outflow of one component is formed.  Every partition of a cell moves at
// the one velocity v/R of the cell, and a piece entering the next cell has its height
// scaled by the ratio of the two factors.  That moves mass right, v times the mobile
// concentration of the water at the face, only where the cell's water is in one
// equilibrium.  Where the water entering the cell, or the pieces inside it, belong to a
// materially different equilibrium (a jump of the component itself, of the surfactant
// it binds to, or of the soil), the decision below picks one of two other forms.
#pragma once

#include "state/layer_state.hpp"
#include "state/run_state.hpp"

namespace torva {

enum class Outflow {
    own,       // the cell's own factor, partitions as they are
    entering,  // the entering water's factor, partitions as they are
    even,      // the cell's own factor, partitions evened out to the cell's total after
               // the step: the cell passes on v times its mobile concentration
    held,      // the surfactant front's factor, partitions as they are: the component
               // stays behind the front it cannot get ahead of
    crossing,  // the front factor of the case, partitions evened out: the cell passes on
               // v times the mobile concentration of its water ahead of the front
};

// What a surfactant front in the cell, or at its entrance, does to a contaminant that
// overtakes it (see OutflowCase::front).
enum class Front {
    none,      // no such front, or one the rules below judge without it
    held,      // at the front's foot the contaminant cannot outrun it
    crossing,  // it crosses the front and runs ahead in the water without the surfactant
};

// Relative difference of two factors below which they are the same but for rounding
// (a linear isotherm at two concentrations).
inline constexpr double kRoundingShare = 1.0e-12;

// Relative difference of the factors of the entering water with its own surfactant and
// with the cell's, from which on the surfactant makes the waters differ.
inline constexpr double kSurfactantShare = 1.0e-3;

// Share of the relative step of the concentration from which on the relative step of the
// factor makes two waters materially different: the isotherm's curvature between them.
// Where the factor follows the concentration by less (a nearly linear isotherm, or any
// isotherm over a short enough range of concentrations) each partition keeps its
// equilibrium to within that share as it moves at the cell's speed, and the parcel
// scheme, free of numerical dispersion, is the better one.  It is a share, not a bound
// on the factor's step alone: a cell of a curved isotherm that keeps its own factor
// while slightly faster water enters piles the entering pieces up above the inflow.
// Smooth fans (slower water entering) keep their own factor whatever this gives.
inline constexpr double kCurvatureShare = 1.0e-2;

// Share of the largest height of a cell's partitions below which a partition counts as
// clean water (cell_holds), and of a cell's largest content per length below which the
// tracking shows the water at its downstream end as clean (a front that has entered it).
inline constexpr double kTraceShare = 1.0e-3;

// Share of a cell's concentration at which clean entering water's factor is judged.
inline constexpr double kCleanProbe = 1.0e-9;

// Whether factors a and b differ by more than share of the larger.
inline bool differ_by(double a, double b, double share) {
    const double d = a > b ? a - b : b - a;
    const double m = a > b ? a : b;
    return d > share * m;
}

// What decides the outflow of one component in one cell.
struct OutflowCase {
    double c_own = 0.0;     // mobile concentration of the cell's water
    double c_in = 0.0;      // mobile concentration of the entering water (its factor is
                            // taken at a trace of the cell's where it holds nothing:
                            // the speed of clean water in the soil)
    double own = 1.0;       // the cell's factor at its own state
    double entering = 1.0;  // the factor of the entering water's full state (component,
                            // surfactant) in the cell's soil
    double entering_here = 1.0;  // the entering component's factor with the surfactant
                                 // the cell itself holds (= entering without surfactant)
    bool holds = false;          // every partition of the cell holds some of it
    bool evened = false;         // the cell was evened out at the last step
    bool empty = false;          // the cell's water holds none of it: its own factor is
                                 // that of no water at all
    Front front = Front::none;   // a surfactant front entering water without that
                                 // surfactant, and the contaminant's way past it
    double front_factor = 1.0;   // held: the surfactant's factor; crossing: the factor
                                 // at which the cell's total passes on the mobile
                                 // concentration of its water ahead of the front
};

// Whether the entering water and the cell's water are in materially different
// equilibria: their factors differ beyond rounding, and either the surfactant the
// entering water brings changes its factor by kSurfactantShare, or the factor's
// relative step is more than kCurvatureShare of the concentration's (the entering water
// holds nothing, then, for a factor that depends on the concentration at all).
bool materially_different(const OutflowCase& c);

// The decision:
// - A contaminant held by a surfactant front moves with the front, partitions as they
//   are (also where it holds nothing yet): what enters behind the front stays there.
// - A cell whose water holds nothing moves with the entering water's factor.
// - A front that has entered clean water (richer water enters, partitions ahead of it
//   hold nothing) with a smaller factor beyond rounding crosses the cell at the chord
//   from nothing to itself, its own total over mobile amount: the cell takes that
//   factor (a loading front of a concave isotherm, a shock), so that the entering
//   pieces keep their height and the front crosses the cell at the shock speed.  This
//   holds even where the waters are not materially different: the factor at the cell's
//   mean would hold the front back (a nearly linear isotherm lagged its twin).
// - Entering water in the cell's own equilibrium: own.
// - Where the surfactant the entering water brings changes the component's factor
//   (kSurfactantShare), even: the entering water's equilibrium is not one the cell's
//   soil and surfactant hold.  The cell's mean surfactant is no water of the cell
//   either (below the cmc where the water behind the front holds micelles and the
//   water ahead none), so where the contaminant crosses a front into water without
//   that surfactant, the cell passes on its water ahead of the front (crossing).
// - Slower water entering (a larger factor: the water behind is slower than the water
//   ahead) spreads into a fan: own.
// - Otherwise faster water enters and a shock forms (whichever way the concentration
//   steps), and no one factor moves both waters right: the old water would leave at
//   the new water's speed, or the new at the old's, and pile up or run ahead.  The cell
//   keeps its own factor and is evened out (the upwind flux), which keeps every
//   concentration within those that entered or were there and moves fronts and fans
//   at the speed of mass conservation.  A cell evened out at the last step stays so
//   while its water differs from the entering water: the pieces that entered it were
//   scaled to its own factor.
Outflow outflow_rule(const OutflowCase& c);

// The factor the cell moves with under rule o.
inline double outflow_factor(Outflow o, const OutflowCase& c) {
    if (o == Outflow::held || o == Outflow::crossing) return c.front_factor;
    return o == Outflow::entering ? c.entering : c.own;
}

// Whether every partition of component comp in cell ix holds some of it: the smallest
// height above a thousandth of the largest.  A front that has just entered clean water
// leaves partitions at 0 (or at the round-off of a redistribution) ahead of it.
bool cell_holds(const CellParcelRelation& rel, const ParcelState& parc, int comp, int ix);

// Whether the soils of cells i and k are the same to the bit for the equilibrium of a
// component: bulk density, porosities and lithocomponent fractions.
inline bool same_soil(const LayerCells& cells, const ColumnState& col, int i, int k) {
    if (cells.b_dens(i) != cells.b_dens(k) || col.por(i) != col.por(k) || col.epor(i) != col.epor(k)) return false;
    for (int j = 1; j <= cells.f_lith.extent(1); ++j)
        if (cells.f_lith(j, i) != cells.f_lith(j, k)) return false;
    return true;
}

// Sets cells.soil_step from same_soil for cells 1..nix, and counts them in
// cells.soil_steps, once the soil of a layer is set up: the per-step passes then test
// one flag, and a uniform soil needs no chemistry for them at all.
inline void mark_soil_steps(LayerCells& cells, const ColumnState& col, int nix) {
    if (nix >= 1) cells.soil_step(1) = 0;
    cells.soil_steps = 0;
    for (int i = 2; i <= nix; ++i) {
        cells.soil_step(i) = same_soil(cells, col, i, i - 1) ? 0 : 1;
        cells.soil_steps += cells.soil_step(i);
    }
}

}  // namespace torva
