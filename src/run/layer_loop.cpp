/*
 * Runs the layers of a run in order, each with layer arrays of its own, and in layered mode
 * (sim_mode 5) prepares the per-layer copies and travel-time distributions first.
 * prepare_layered_mode has to come before layer_loop, because column_of_layer rebuilds each
 * layer's column arrays from the copies it saves. For each layer the loop writes a start line,
 * rebuilds the column in layered mode, allocates the layer arrays, sets the heads, runs the layer,
 * then releases both sets of arrays and writes a completion line.
 */
#include "run/layer_loop.hpp"

#include "preparation/bundles.hpp"
#include "run/allocate.hpp"
#include "run/layer_driver.hpp"

namespace torva {

namespace {

// For a lang other than 1 or 2, only the blank line is written.
void layer_line(Units& units, int lang, int imod, bool started) {
    static const Format f("(a,i2,a)");
    units.write_text(kConsole, "");
    if (lang == 1)
        units.write(kConsole, f, {" Simulation of layer no. ", imod, started ? " started." : " completed."});
    else if (lang == 2)
        units.write(kConsole, f, {" Simulation von Schicht Nr. ", imod, started ? " gestartet." : " beendet."});
}

// Layered mode, before layer imod: its column arrays of ntimecells cells filled from
// the copies, and the heads of its ends with the flow rate given (case 2).
void column_of_layer(RunSetup& rs, RunState& st, int imod) {
    const int nix = rs.geo.ntimecells(imod);
    // The whole column's arrays go before layer 1; later layers find them released.
    if (imod == 1) release_column_arrays(st);
    // rs.dim.nix now holds the layer's cell count, so the layer arrays allocated next and the
    // layer run use the layer's size.
    rs.dim.nix = nix;
    allocate_column_arrays(st, rs, nix);
    CellParams layer = cell_params(st, nix);
    set2tau(layer_dims(rs), imod, layer, layer_copies(st), st.tt.deltime.slice(imod));
}

void heads_of_layer(RunState& st, int imod) {
    st.col.head_in = st.col.h1(imod);
    st.col.head_out = st.col.h2(imod);
    st.col.bc_case = 2;
}

}  // namespace

void prepare_layered_mode(Units& units, const RunSetup& rs, RunState& st, int& ierr) {
    ierr = 0;
    LayerCopies copies = layer_copies(st);
    savespatpar(layer_dims(rs), rs.geo.ixstart.view(), cell_params(st, rs.dim.nix), copies);
    LayerPdfTables tab = layer_pdf_tables(rs, st);
    LayerChainFlow flow = layer_chain_flow(st);
    int imod = 0;  // distr2's own layer counter
    distr2(units, tab, flow, imod, rs.fn.basnam, rs.un.iout, ierr);
    keep_layer_chain_flow(flow, st);
}

void layer_loop(Units& units, RunSetup& rs, const Counts& counts, RunState& st, int lang, const LayerStages& stages,
                int& failed_imod, int& ierr) {
    ierr = 0;
    failed_imod = 0;
    const int nmod = rs.geo.nmod;
    const bool layered = rs.sw.sim_mode == 5;
    ParcelCount& count = st.parc.count;
    for (int imod = 1; imod <= nmod; ++imod) {
        // While a parcel count is under way, the layer number is recorded and the step is reset to
        // 0; run_layer sets the step again each time step.
        if (count.stop_it != 0) {
            count.at_it = 0;
            count.at_imod = imod;
        }
        layer_line(units, lang, imod, true);
        if (layered) column_of_layer(rs, st, imod);
        LayerState ls;
        allocate_layer_arrays(ls, rs, counts, imod, rs.dim.nix);
        if (layered) heads_of_layer(st, imod);
        LayerRun lr{units, rs, counts, st, ls, lang, stages};
        run_layer(lr, ierr);
        // Returning here skips the releases, so a failed layer's arrays stay allocated.
        if (ierr == 1) {
            failed_imod = imod;
            return;
        }
        release_layer_arrays(ls);
        release_column_arrays(st);
        layer_line(units, lang, imod, false);
    }
}

}  // namespace torva
