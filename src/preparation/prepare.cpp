// The layer preparation: its sections in their fixed order, each run only in the
// simulation modes that need it.  A section that fails has written its block; the
// preparation then returns at once with ierr 1 and leaves what was done in place.
#include "preparation/prepare.hpp"
#include "output/mass_balance.hpp"
#include "output/profbtc.hpp"
#include "output/result_file.hpp"
#include "preparation/sections.hpp"
#include "transport/outflow.hpp"

namespace torva {

namespace {

// Soil, initial states and diffusion coefficients: not in mode 0, which carries every
// component as a conservative tracer instead.
void prep_speciation(PrepareArgs& a, int& ierr) {
    prep_check_diff_mode(a, ierr);
    if (ierr != 0) return;
    prep_soil(a, ierr);
    if (ierr != 0) return;
    prep_surf_init(a, ierr);
    if (ierr != 0) return;
    prep_cont_init(a, ierr);
    if (ierr != 0) return;
    if (a.st.soil.diff_mode >= 1) prep_dapp(a, ierr);
}

}  // namespace

void prepare(Units& units, const RunSetup& rs, const Counts& counts, RunState& st, LayerState& ls, int lang,
             int& ierr) {
    PrepareContext ctx;
    PrepareArgs a{units, rs, counts, st, ls, ctx, lang};
    ierr = 0;
    const int sim_mode = rs.sw.sim_mode;

    prep_column(a, ierr);
    if (ierr != 0) return;
    if (sim_mode != 0)
        prep_speciation(a, ierr);
    else
        prep_tracer_state(a, ierr);
    if (ierr != 0) return;
    mark_soil_steps(a.ls.cells, a.st.col, a.ls.nix);

    // Every later section needs the parcels; this also refuses mxip < 2.
    prep_parcels(a, ierr);
    if (ierr != 0) return;

    if (sim_mode != 0) {
        prep_inflow(a);
        prep_cell_retardation(a, ierr);
        if (ierr != 0) return;
        prep_inheritance(a);
        if (rs.sw.checkretardation == 1) prep_retardation_protocol(a);
        prep_series_exponents(a);
    } else {
        prep_tracer(a);
    }
    write_balance_headers(units, rs, counts, st, ls);
    write_result_header(units, rs, counts, st, ls);
    prep_interpolation(a, ierr);
    if (ierr != 0) return;
    write_btc_prf_headers(units, rs, counts, st, ls);
}

}  // namespace torva
