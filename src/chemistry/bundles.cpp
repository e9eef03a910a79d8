/*
 * Builds the argument groups of the cell chemistry from the run setup and state: scalars are
 * copied, and array members are slices or views of the run's and layer's arrays, taken for one
 * cell, surfactant or contaminant.
 */
#include "chemistry/bundles.hpp"

namespace torva {

ChemDims chem_dims(const RunSetup& rs) { return ChemDims{rs.dim.nj, rs.dim.ns, rs.dim.fs, rs.par.mxp}; }

// The layer's cell arrays and the column arrays are read at the same index ix, so both must number
// the cells alike.
CellSoil cell_soil(const RunState& st, const LayerState& ls, int ix) {
    CellSoil cell;
    cell.f_lith = ls.cells.f_lith.slice(ix);
    cell.b_dens = ls.cells.b_dens(ix);
    cell.por = st.col.por(ix);
    cell.epor = st.col.epor(ix);
    return cell;
}

LithPores lith_pores(const RunState& st) { return LithPores{st.comp.nip_lith.view(), st.comp.p_dens.view()}; }

SurfSorption surf_sorption(const RunState& st, int s) {
    return SurfSorption{st.iso.isorp_s.slice(s), st.iso.psorp_s.slice(s)};
}

// Every isotherm slice and f_eq come from the same contaminant index c.
ContSorption cont_sorption(const RunState& st, int c) {
    const IsothermState& iso = st.iso;
    ContSorption cs;
    cs.isorp_ct = iso.isorp_ct.slice(c);
    cs.imono_ct = iso.imono_ct.slice(c);
    cs.imic_ct = iso.imic_ct.slice(c);
    cs.psorp_ct = iso.psorp_ct.slice(c);
    cs.pmono_ct = iso.pmono_ct.slice(c);
    cs.pmic_ct = iso.pmic_ct.slice(c);
    cs.f_eq = st.soil.f_eq.slice(c);
    return cs;
}

SurfPhases surf_phases(const LayerState& ls, int ix) { return SurfPhases{ls.ph.s_sorb.slice(ix), ls.ph.s_mic.slice(ix)}; }

Tolerances tolerances(const RunSetup& rs) { return Tolerances{rs.par.tol_abs, rs.par.xacc, rs.par.maxit}; }

ChemProtocol chem_protocol(Units& units, const RunSetup& rs, int it) {
    return ChemProtocol{units, rs.un.iout, rs.sw.pr_mode, it};
}

}  // namespace torva
