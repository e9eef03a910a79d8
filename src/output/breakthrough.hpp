// Breakthrough values of a step: the outlet value and the values at the breakthrough
// positions inside the column, kept in cbtc(q, position, it, 1) for the whole layer.
#pragma once

#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// Travel-time modes: clears the outlet entries of step it before the cell sum.
void reset_outlet(const Counts& counts, RunState& st, int it);

// Outlet value of step it from the mass that left the column: the mean concentration
// of the water that passed the outlet (0 when no water passed).
void outlet_from_outflow(const Counts& counts, RunState& st, int it);

// Travel-time modes: adds cell ix's share pdf_arr * rf * deltau to the outlet value.
void outlet_add_cell(const Counts& counts, RunState& st, const LayerState& ls, int it, int ix);

// Samples component q at every breakthrough position whose downstream point is ix:
// a cell centre (1..nix), or the outlet (nix + 1).  The value is interpolated by the
// levers between the upstream point (the centre of cell ix - 1, or the inflow with
// the step's inflow concentration when that is cell 0) and the downstream point (the
// centre of cell ix, or the outlet with the step's outlet value).  Positions with
// downstream point 0 are never sampled.  `trace`: the interpolation goes to the
// protocol.
void sample_positions(Units& units, const RunSetup& rs, RunState& st, const LayerState& ls, int it, int q, int ix,
                      bool trace);

// Every breakthrough position of every component at once, as sample_positions over
// the cells 1..nix + 1 without protocol; for a step whose cell totals and rf are all
// final.
void sample_all_positions(const RunSetup& rs, const Counts& counts, RunState& st, const LayerState& ls, int it);

}  // namespace torva
