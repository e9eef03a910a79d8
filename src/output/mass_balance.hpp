// Mass balances of a layer: the initial masses and the first rows of the two balance
// files (written by the preparation), and after every step the balance of every
// component into the ".ba1", ".ba2" and ".dat" files.
#pragma once

#include "output/balance_phases.hpp"
#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// Which state the masses describe.
enum class MassState {
    step,   // after a time step: phases as the reactive step left them
    start,  // at the start of the layer: sorbed values as the full isotherm value, of
            // which the share f_eq is in equilibrium with the water
};

// Mass of component q (surfactants first) in the layer's column.  Water-borne phases
// are weighted with the porosity por, as in the cell totals, so that the phases of a
// cell add up to its total.  In sim_mode 0 the start-of-layer state has no phases:
// the whole total counts as dissolved.
ComponentMasses column_masses(const RunSetup& rs, const RunState& st, const LayerState& ls, int q, MassState when);

// Balance error in percent of the introduced mass `introduced` (initial plus inflow),
// the numerator `missing` being introduced minus everything accounted for, but taken
// against the layer's threshold mass `floor` (balance_floor) where less than that was
// introduced: masses far below it, whose concentrations the chemistry counts as very
// low (a trace the rounding of an isotherm infinitely steep at 0 turns into a mass many
// decades larger, both some hundred decades below any weighable mass), give errors as
// far below 1 %, not a relative error of rounding.  With floor 0 and nothing
// introduced it is 0 when nothing is missing and otherwise taken relative to the
// accounted mass `accounted` (a column holding mass nobody introduced shows -100 %);
// never a division by zero, never infinite.
double balance_error(double introduced, double missing, double accounted, double floor);

// The layer's threshold mass: what its water holds at eps_low, eps_low times flow_area
// times the sum of por*delx over its cells; 0 where eps_low is not above 0.
double balance_floor(const RunSetup& rs, const RunState& st, const LayerState& ls);

// Preparation of the layer's balances: zeroes m_red_tot, computes mass0 of every
// component, and writes the headers and initial rows of the ".ba1" and ".ba2" files.
void write_balance_headers(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls);

// Balance of every component after step it: cumulates inflow, outflow and degraded
// mass, and writes the step's rows to the ".ba1" and ".ba2" files and its record
// pairs to the ".dat" file.
void mass_balance_step(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int it);

}  // namespace torva
