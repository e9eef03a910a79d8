// The argument bundles of the preparation, built from the state groups: each bundle's
// views point into the arrays of RunState and LayerState, so a routine writing through
// a bundle writes the state.  Scalars a routine computes into a bundle (heads, flow
// rate, column length) are copied back by the matching keep_ function.
#pragma once

#include "preparation/distr.hpp"
#include "preparation/hydraulics.hpp"
#include "preparation/layers.hpp"
#include "state/layer_state.hpp"
#include "state/run_setup.hpp"
#include "state/run_state.hpp"

namespace torva {

// The layer's column for calc_vh: kf, epor, delx and the boundary values from the run
// state, x, deltau, va, hh and xout from the layer's cells; nix is the layer's.
ColumnHydraulics column_hydraulics(RunState& st, LayerState& ls);
// The boundary values calc_vh computed (head_in, head_out, flow_rate) and xout.
void keep_column_hydraulics(const ColumnHydraulics& hy, RunState& st, LayerState& ls);

// Counts and switches of the layer copies.
LayerDims layer_dims(const RunSetup& rs);

// The per-cell parameter arrays of the run state for nix cells: the whole column as
// read (savespatpar) or the travel-time cells of one layer after their re-creation
// (set2tau).
CellParams cell_params(RunState& st, int nix);

// The per-layer copies (st.copies) and the layer lengths (st.tt.rlength).
LayerCopies layer_copies(RunState& st);

// The travel-time tables of distr2: the tables of st.tt, the layer geometry's cell
// counts, pdf_sum_min of the run parameters.
LayerPdfTables layer_pdf_tables(const RunSetup& rs, RunState& st);

// The chain of layers for distr2: boundary values and heads of st.col, the layer
// copies kf5, epor5 and sat5.
LayerChainFlow layer_chain_flow(RunState& st);
// The boundary values distr2 computed (head_in, head_out, flow_rate).
void keep_layer_chain_flow(const LayerChainFlow& flow, RunState& st);

}  // namespace torva
