// Carrying the change of a cell's contaminant total, made by the reactive step, back
// onto the heights of the partitions registered in that cell.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "chemistry/reaclib.hpp"
#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_state.hpp"

namespace torva {

// Where the change lands and what is traced.
struct RedistTarget {
    int q = 0;             // component
    int ix = 0;            // cell
    double delx = 0.0;     // cell length
    double t_entry = 0.0;  // total before the reactive step (T0)
    double t_new = 0.0;    // total rebuilt from the phases (T1)
    int iout = 0;          // protocol unit
    bool trace = false;    // trace lines wanted
    // The caller knows that no height of the cell is below 0: a total that did not
    // change then needs no look at the partitions at all (a -0 then stays -0).
    bool heights_unsigned = false;
    double x0 = 0.0;     // start of the cell (coordinate of the partition boundaries)
    double reach = 0.0;  // distance the partitions moved in the step (0: they did not move)
    // Height of the richest water in what gave a rise back (the grains), which no
    // water passes by taking it up; 0: not known.
    double ceiling = 0.0;
};

// A change of a total within the equilibrium's round-off of the totals is none.
inline constexpr double kRedistRoundOff = kRoundOffShare;

// Whether redistribute, outside a trace and for a cell of n entries whose heights are
// at or above +0 (heights_unsigned), changes anything: false where the cell's total
// stayed within its round-off (with no entry: stayed the same).
inline bool redistribution_needed(int n, double t_entry, double t_new) {
    if (n == 0) return t_new != t_entry;
    return std::fabs(t_new - t_entry) > kRedistRoundOff * std::max(std::fabs(t_new), std::fabs(t_entry));
}

// Sets the heights of component q's partitions in cell ix so that their content
// (sum of width times height) becomes t_new * delx.  A rise that fits below a known
// ceiling goes to each partition by the share of the step its water spent in the cell
// (min((middle - x0) / reach, 1)) times its distance below the ceiling, none of them
// passing it; any other rise goes by that share alone, none above the larger of the
// cell's largest height and its new mean.  A fall scales every height.  Heights found
// below 0 afterwards are set to 0 with an ATTENTION line.  Cell 1 without a registered
// partition (the inflow has just appended solute-free water, registered by the next
// transport step) passes the change to the newest parcel's last partition when that
// covers the cell; no other cell is left without a partition.
void redistribute(Units& units, const RedistTarget& t, const CellParcelRelation& rel, ParcelState& parc);

// Takes what the water of each of component q's n partitions in cell ix lost to
// degradation in the step (lost(k), per water volume, for entry k of the cell-parcel
// relation) off its height, as theta * lost(k): the solid of the partition follows its
// water.  A height left below 0 by rounding alone becomes 0.  Returns the cell's total
// after it (the partitions' content over the cell length delx).
double take_partition_decay(const CellParcelRelation& rel, ParcelState& parc, int q, int ix, int n, double theta,
                            double delx, View<const double, 1> lost);

// Sets every height of component q's partitions in cell ix to their width-weighted mean:
// the cell's content stays, and each partition then carries the cell's total.
void even_out(const CellParcelRelation& rel, ParcelState& parc, int q, int ix);

// The front cell of a curved contaminant moved by its parcels, whose total the reactive
// step changed: a cell with clean partitions (at or below kTraceShare of its largest
// height, as cell_holds judges) ahead of the water that entered it.  Every partition of
// the cell moves at one speed and the outflow rule never evens such a cell, so the
// first partition to reach clean water would keep its entry height (less its own
// reaction) all the way down the column and leave as a spike above anything the column
// still holds.  In the physics the water behind a shock of a curved isotherm runs into
// it (a fan's characteristics are faster than the shock), so the shock's high side is
// the water behind it, ever renewed.  Sets the heights of the partitions that hold the
// contaminant upstream of the clean water furthest downstream to their width-weighted
// mean; the clean ones stay as they are, and so does the cell's content.  Nothing is
// done where every partition holds some (no front), none does, or the clean water lies
// upstream of all that holds some (a pulse's tail, where clean water enters behind).
void even_behind_front(const CellParcelRelation& rel, ParcelState& parc, int q, int ix);

}  // namespace torva
