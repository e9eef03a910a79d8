#include "run/layer_driver.hpp"

#include <algorithm>

#include "input/outctl.hpp"
#include "input/utility.hpp"
#include "preparation/sections.hpp"
#include "run/layer_files.hpp"
#include "run/step_rows.hpp"
#include "transport/pdi.hpp"
#include "transport/inherit.hpp"

namespace torva {

namespace {

void caption(LayerRun& lr, int imode, std::string_view text) {
    if (oc_chk(lr.rs.sw.pr_mode, imode))
        wri_para(lr.units, lr.rs.un.iout, text, static_cast<int>(text.size()));
}

bool traced(const LayerRun& lr, int imode, int it) {
    return oc_chk(lr.rs.sw.pr_mode, imode) && timrang(lr.rs.sw.pr_mode, it);
}

// Layers after the first take the previous layer's outlet series as their inflow.
void inflow_from_previous_layer(LayerRun& lr) {
    if (lr.rs.sw.sim_mode != 5 || lr.ls.imod <= 1) return;
    ConcentrationState& conc = lr.st.conc;
    for (int t = 1; t <= lr.rs.dim.nit; ++t)
        for (int c = 1; c <= lr.counts.ncomp; ++c) conc.c_inp(c, t) = conc.c_out(c, t);
}

void keep_totals(LayerRun& lr) {
    const auto src = lr.st.conc.c_tot.flat();
    auto dst = lr.ls.ph.c_totprev.flat();
    const std::size_t n = std::min(src.size(), dst.size());  // equal: both (nc, nix) of the layer
    std::copy_n(src.begin(), n, dst.begin());
}

// Before the first step: listing header, caption, masses zeroed, the start record.
void start_calculation(LayerRun& lr) {
    static const Format starting("(/,\" Starting calculation ...\",/)");
    const RunSetup& rs = lr.rs;
    if (rs.sw.checkparcels == 1) write_pdi_header(lr.units, rs.un.ipdi);
    caption(lr, 3, "Calculation");
    ConcentrationState& conc = lr.st.conc;
    conc.tot_massinp.fill(0.0);
    conc.tot_massout.fill(0.0);
    // Without a transport step nothing enters or leaves the column.
    if (rs.sw.sim_mode == 2) {
        conc.massinp.fill(0.0);
        conc.massout.fill(0.0);
    }
    lr.units.write(kConsole, starting);
    lr.units.write(rs.un.iout, starting);
}

void step_header(LayerRun& lr, int it) {
    static const Format f("(/,/,\" Time Step No. \",i5)");
    const RunSetup& rs = lr.rs;
    if (rs.sw.pr_mode(1) != 0 && timrang(rs.sw.pr_mode, it)) lr.units.write(rs.un.iout, f, {it});
    if (oc_chk(rs.sw.pr_mode, 3)) timeinfo(lr.units, rs.un.iout, it, lr.st.tim.step(it), lr.st.tim.tges(it));
}

void transport_stage(LayerRun& lr, int it, int& ierr) {
    caption(lr, 3, "Transport Step");
    // A contaminant tracked in a steady surfactant state goes to its parcels the first
    // step the state changes, before they move.
    if (lr.fronts) hand_over_front_columns(*lr.fronts, lr.units, lr.rs, lr.counts, lr.st, lr.ls, it);
    lr.stages.displace(lr.units, lr.rs, lr.counts, lr.st, lr.ls, it, ierr);
    if (ierr == 0 && lr.fronts) step_front_columns(*lr.fronts, lr.units, lr.rs, lr.counts, lr.st, lr.ls, it, ierr);
}

// Whether the table holds the subsystem's own routine: it is then called directly,
// without the indirection of the table, which counts in a loop over every cell.
template <class Fn, class Sig>
bool holds_own(const std::function<Sig>& f, Fn* own) {
    Fn* const* held = f.template target<Fn*>();
    return held != nullptr && *held == own;
}

// Per cell, in ascending order, the summation of its parcels and its reactive step;
// then the empty cells take the retardation of the cell above them.
void reactive_stage(LayerRun& lr, ReactionWorkspace& work, int it, int& ierr) {
    static const Format f_cell("(/,\" parcel-to-cell-distribution: cell no. \",i5,/)");
    static const Format f_react("(\" cell #: \",i3)");
    const RunSetup& rs = lr.rs;
    const int iout = rs.un.iout;
    caption(lr, 3, "Reactive Step");
    if (rs.sw.checkparcels == 1) write_pdi_step(lr.units, rs.un.ipdi, it);
    const bool trace3 = traced(lr, 3, it);
    const bool trace5 = traced(lr, 5, it);
    const bool own = holds_own(lr.stages.parc2cell, &torva::parc2cell) && holds_own(lr.stages.react, &torva::react);
    // Without trace and listing, the program's own summation forms every cell's totals at
    // once: a cell's reactive step reads no other cell's totals and changes no parcel.
    const bool at_once = own && !trace3 && rs.sw.checkparcels != 1;
    // The record of front cells is filled before the loop from every cell's totals:
    // where the loop sums each cell with its records, they are summed before as well
    // (the same sums, which the loop forms again).
    if (own) parc2cell_range(rs, lr.counts, lr.st, lr.ls, 1, lr.ls.nix);
    bind_reaction_stage(work, lr.st);
    if (own) {
        fill_front_waters(lr.units, rs, lr.st, lr.ls, work, it, ierr);
        if (ierr == 1) {
            unbind_reaction_stage(work);
            return;
        }
    }
    for (int ix = 1; ix <= lr.ls.nix; ++ix) {
        if (trace3) lr.units.write(iout, f_cell, {ix});
        if (!at_once) lr.stages.parc2cell(lr.units, rs, lr.counts, lr.st, lr.ls, ix, it);
        if (trace5) lr.units.write(iout, f_react, {ix});
        if (own)
            torva::react(lr.units, rs, lr.counts, lr.st, lr.ls, work, ix, it, ierr);
        else
            lr.stages.react(lr.units, rs, lr.counts, lr.st, lr.ls, work, ix, it, ierr);
        if (ierr == 1) break;
    }
    unbind_reaction_stage(work);
    if (ierr == 1) return;
    caption(lr, 3, "Post Preparation");
    const double tol_abs = rs.par.tol_abs;
    const AbsentThresholds absent{tol_abs, tol_abs};
    const int fs_ns = rs.dim.fs * rs.dim.ns;
    // A uniform soil needs no chemistry for the cells that hold nothing.
    if (lr.ls.cells.soil_steps == 0) {
        inherit_retardation(lr.st.conc.s_tot, lr.st.conc.c_tot, fs_ns, lr.counts.ncomp, lr.ls.nix, lr.ls.cells,
                            lr.ls.ret, absent);
    } else {
        const InheritChemistry chem{lr.units,  iout,       rs.sw.pr_mode, it,       ChemDims{rs.dim.nj, rs.dim.ns, rs.dim.fs, rs.par.mxp},
                                    lr.st.iso, lr.st.soil, lr.ls.ph,      lr.st.col};
        inherit_retardation(lr.st.conc.s_tot, lr.st.conc.c_tot, fs_ns, lr.counts.ncomp, lr.ls.nix, lr.ls.cells,
                            lr.ls.ret, absent, &chem);
    }
    if (rs.sw.checkretardation == 1)
        wri_retard_step(lr.units, rs.un.iret, it, lr.ls.ret.retard, lr.counts.ncomp, lr.ls.nix);
}

// The step's rows: the progress row, the step files' rows (their flag is not looked
// at: a row that cannot be written costs that row only).
void step_rows(LayerRun& lr, int it) {
    const RunSetup& rs = lr.rs;
    const TimeState& tim = lr.st.tim;
    const auto at_step = tim.cbtc.slice(1).slice(it);  // (ncomp_btc, nbtc+1)
    const double t = tim.tges(it);
    progress_row(lr.units, rs, it, t, at_step.slice(1));
    int row_err = 0;
    lr.stages.step_files(lr.units, rs, lr.counts, lr.st, it, row_err);
}

// The run has just stopped for want of parcels and goes on, muted, to count them: one
// console line says so.
void announce_count(LayerRun& lr) {
    Units& units = lr.units;
    units.mute(false);
    units.write_lines(kConsole, lr.lang, {"", " TORVA: too few parcels (mxv); the run goes on only to count what it needs."},
                      {"", " TORVA: zu wenige Pakete (mxv); der Lauf geht nur weiter, um zu zaehlen, was er braucht."});
    units.console().flush();
    units.mute(true);
}

void keep_outlet_series(LayerRun& lr, int it) {
    if (lr.rs.sw.sim_mode != 5) return;
    ConcentrationState& conc = lr.st.conc;
    const Real4& cbtc = lr.st.tim.cbtc;
    for (int c = 1; c <= lr.counts.ncomp; ++c) conc.c_out(c, it) = cbtc(c, 1, it, 1);
}

}  // namespace

void time_step(LayerRun& lr, ReactionWorkspace* work, int it, int& ierr) {
    static const Format f_post("(/,\" cell-to-parcel-re-distribution:\",/)");
    const int sim_mode = lr.rs.sw.sim_mode;
    step_header(lr, it);
    if (sim_mode != 2) {
        transport_stage(lr, it, ierr);
        if (ierr == 1) return;
    }
    if (sim_mode != 0) {
        reactive_stage(lr, *work, it, ierr);
        if (ierr == 1) return;
    }
    if (traced(lr, 6, it)) lr.units.write(lr.rs.un.iout, f_post);
    lr.stages.postpare(lr.units, lr.rs, lr.counts, lr.st, lr.ls, it, ierr);
    if (ierr == 1) return;
    step_rows(lr, it);
    keep_outlet_series(lr, it);
    keep_totals(lr);
}

void run_layer(LayerRun& lr, int& ierr) {
    ierr = 0;
    inflow_from_previous_layer(lr);
    lr.stages.iniconc(lr.rs, lr.counts, lr.st, lr.ls);
    openmodfil(lr.units, lr.rs, lr.ls.imod, lr.lang, ierr);
    if (ierr == 1) return;
    lr.stages.prepare(lr.units, lr.rs, lr.counts, lr.st, lr.ls, lr.lang, ierr);
    if (ierr == 1) return;
    keep_totals(lr);
    start_calculation(lr);
    lr.stages.snapshot_t0(lr.rs, lr.counts, lr.st, lr.ls);
    // Made once for the layer, before the loop: nothing is allocated per step.
    const ReactionWorkspacePtr work =
        lr.rs.sw.sim_mode != 0 ? lr.stages.workspace(lr.rs, lr.counts, lr.ls) : ReactionWorkspacePtr();
    // Front tracking belongs to the program's own transport step: a table that replaces
    // it moves every component itself (component_route).
    FrontColumns fronts;
    setup_front_columns(fronts, lr.units, lr.rs, lr.counts, lr.st, lr.ls,
                        holds_own(lr.stages.displace, &torva::displace));
    lr.fronts = &fronts;
    ParcelCount& count = lr.st.parc.count;
    for (int it = 1; it <= lr.rs.dim.nit; ++it) {
        const bool counting = count.stop_it != 0;
        if (counting) count.at_it = it;
        time_step(lr, work.get(), it, ierr);
        if (ierr == 1) break;
        if (!counting && count.stop_it != 0) announce_count(lr);
    }
    lr.fronts = nullptr;  // the tracking ends with the layer
    if (ierr == 1) return;
    if (work) report_grain_iterations(lr.units, lr.rs, *work);
    lr.stages.profbtc(lr.units, lr.rs, lr.counts, lr.st, lr.ls, ierr);
    closmodfil(lr.units, lr.rs);
}

ReactionWorkspacePtr make_reaction_workspace(const RunSetup& rs, const Counts& counts, const LayerState&) {
    auto work = std::make_unique<ReactionWorkspace>();
    allocate_reaction_workspace(*work, rs, counts);
    return work;
}

}  // namespace torva
