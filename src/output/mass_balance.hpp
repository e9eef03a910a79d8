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
// the numerator `missing` being introduced minus everything accounted for.  Scale-free:
// 0 only when nothing was introduced and nothing is missing; with nothing introduced
// it is taken relative to the accounted mass `accounted` (so a column that holds mass
// nobody introduced shows -100 %), never a division by zero.  No tolerance enters: a
// loss at trace level shows as the same percentage as at any other level.
double balance_error(double introduced, double missing, double accounted);

// Preparation of the layer's balances: zeroes m_red_tot, computes mass0 of every
// component, and writes the headers and initial rows of the ".ba1" and ".ba2" files.
void write_balance_headers(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls);

// Balance of every component after step it: cumulates inflow, outflow and degraded
// mass, and writes the step's rows to the ".ba1" and ".ba2" files and its record
// pairs to the ".dat" file.
void mass_balance_step(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int it);

}  // namespace torva
