// Parcel transport: one transport step of every component, and the summation of a
// cell's partitions into its totals.
#pragma once

#include "runtime/units.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// Moves every component's parcels over time step it (length st.tim.step(it)), books the
// outflow into st.conc.massout and the inflow st.conc.m0(., it) into st.conc.massinp,
// and rebuilds the cell-parcel relation ls.rel; ierr 1 after the step's block in the
// protocol.  Works in the run's work arrays st.parc (xv_new, yv_new, ipos2x, pos2x,
// ifit, icell, ivtype); allocates nothing, except in a count of the parcels:
// a component that needs more than mxv parcels writes the block of the parcel
// capacity, starts the count (st.parc.count) and mutes `units`; the step goes on
// (ierr 0) with the parcel arrays grown, as does every step of the count that needs
// more rows, and the count keeps the most parcels a component holds.
void displace(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int it,
              int& ierr);

// The same for component ic alone (a component whose front tracking gave up this step).
void displace_component(Units& units, const RunSetup& rs, RunState& st, LayerState& ls, int ic, int it,
                        int& ierr);

// The parcels a component may hold: mxv, or while a count of the parcels goes on the
// rows the parcel arrays have grown to.
int parcel_capacity(const RunSetup& rs, const ParcelState& pa);

// Rows for at least `rows` parcels in the arrays indexed by parcel, their contents kept
// (a count of the parcels only).
void grow_parcels(ParcelState& pa, int rows);

// The lines that end the block of the parcel capacity once the count has ended: the
// parcels the run needs, or, where the count met a stop of its own, what it needed up
// to there and the bound known at the first stop.
void parcel_count_result(Units& units, int iout, const ParcelCount& count);

// Sums the partitions registered in cell ix into its totals st.conc.s_tot(., ix) and
// st.conc.c_tot(., ix); with checkparcels 1 writes the cell's rows of the parcel listing
// (unit ipdi), with output class 3 in the step range its arithmetic to the protocol.
// Cannot fail.
void parc2cell(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int ix, int it);

// The totals of cells ix_first..ix_last as parc2cell forms them, bit for bit, for a step
// whose trace of output class 3 and parcel listing are both off: the set-up once for
// the range instead of once per cell.  Cannot fail.
void parc2cell_range(const RunSetup& rs, const Counts& counts, RunState& st, const LayerState& ls, int ix_first,
                     int ix_last);

}  // namespace torva
