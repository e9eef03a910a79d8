// The result file of a layer (".dat"): a header of keyword sections, then per time
// step a "__STEP:" record with the mass balance of every component and the state
// fields that the record switches select.
#pragma once

#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// Header from "__DIMENSION_DATA" to "__SIMULATION_RESULTS", on unit idat.
void write_result_header(Units& units, const RunSetup& rs, const Counts& counts, const RunState& st,
                         const LayerState& ls);

// "__STEP:" line of step it.
void write_result_step_line(Units& units, int idat, int it);
// Mass-balance record pair of surfactant s: entered, left, in the column.
void write_result_balance_s(Units& units, int idat, int s, double inp, double out, double m_tot);
// Mass-balance record pair of contaminant c: entered, left, degraded in the step, in
// the column.
void write_result_balance_c(Units& units, int idat, int c, double inp, double out, double red, double m_tot);
// State records selected by c_print and s_print (a switch selects when it is 1), the
// cell values in single precision.
void write_result_states(Units& units, const RunSetup& rs, const LayerState& ls);

}  // namespace torva
