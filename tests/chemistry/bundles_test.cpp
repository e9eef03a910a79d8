// The chemistry's argument groups built from the state: the slice of the right cell,
// surfactant or contaminant, and the run's counts and tolerances.  Each element read
// holds a mark that only its own array and index carry.
#include "chemistry/bundles.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "run/allocate.hpp"

namespace torva {
namespace {

TEST(ChemistryBundles, SlicesOfTheRightCellAndComponent) {
    RunSetup rs;
    rs.dim = Dimensions{4, 3, 2, 3, 2, 1, 0, 0, 1, 1};  // nix nit nj nc ns nk nbtc nprf fc fs
    rs.par.mxp = 5;
    rs.par.tol_abs = 1e-12;
    rs.par.xacc = 1e-9;
    rs.par.maxit = 77;
    rs.un.iout = 13;
    rs.sw.pr_mode(1) = 6;
    const Counts counts{5, 19, 5};
    RunState st;
    LayerState ls;
    allocate_run_arrays(st, rs, counts);
    allocate_layer_arrays(ls, rs, counts, 1, 4);

    const ChemDims d = chem_dims(rs);
    EXPECT_EQ(d.nj, 2);
    EXPECT_EQ(d.ns, 2);
    EXPECT_EQ(d.fs, 1);
    EXPECT_EQ(d.mxp, 5);

    // cell 3: lithocomponent 2, bulk density, water-filled porosities
    ls.cells.f_lith(2, 3) = 0.25;
    ls.cells.b_dens(3) = 1600.0;
    st.col.por(3) = 0.3;
    st.col.epor(3) = 0.2;
    const CellSoil cell = cell_soil(st, ls, 3);
    EXPECT_EQ(cell.f_lith(2), 0.25);
    EXPECT_EQ(cell.b_dens, 1600.0);
    EXPECT_EQ(cell.por, 0.3);
    EXPECT_EQ(cell.epor, 0.2);

    st.comp.nip_lith(2) = 0.1;
    st.comp.p_dens(2) = 2650.0;
    const LithPores lp = lith_pores(st);
    EXPECT_EQ(lp.nip_lith(2), 0.1);
    EXPECT_EQ(lp.p_dens(2), 2650.0);

    // surfactant 2 on lithocomponent 1
    st.iso.isorp_s(1, 2) = 3;
    st.iso.psorp_s(4, 1, 2) = 0.5;
    const SurfSorption sp = surf_sorption(st, 2);
    EXPECT_EQ(sp.isorp_s(1), 3);
    EXPECT_EQ(sp.psorp_s(4, 1), 0.5);

    // contaminant 3: onto lithocomponent 2, surfactant 1's admicelle, surfactant 2's micelles
    IsothermState& iso = st.iso;
    iso.isorp_ct(2, 3) = 1;
    iso.imono_ct(1, 3) = 2;
    iso.imic_ct(2, 3) = 6;
    iso.psorp_ct(1, 2, 3) = 11.0;
    iso.pmono_ct(2, 1, 3) = 12.0;
    iso.pmic_ct(3, 2, 3) = 13.0;
    st.soil.f_eq(2, 3) = 0.75;
    const ContSorption cs = cont_sorption(st, 3);
    EXPECT_EQ(cs.isorp_ct(2), 1);
    EXPECT_EQ(cs.imono_ct(1), 2);
    EXPECT_EQ(cs.imic_ct(2), 6);
    EXPECT_EQ(cs.psorp_ct(1, 2), 11.0);
    EXPECT_EQ(cs.pmono_ct(2, 1), 12.0);
    EXPECT_EQ(cs.pmic_ct(3, 2), 13.0);
    EXPECT_EQ(cs.f_eq(2), 0.75);

    ls.ph.s_sorb(2, 1, 4) = 0.01;
    ls.ph.s_mic(2, 4) = 0.02;
    const SurfPhases sf = surf_phases(ls, 4);
    EXPECT_EQ(sf.s_sorb(2, 1), 0.01);
    EXPECT_EQ(sf.s_mic(2), 0.02);

    const Tolerances tol = tolerances(rs);
    EXPECT_EQ(tol.tol_abs, 1e-12);
    EXPECT_EQ(tol.xacc, 1e-9);
    EXPECT_EQ(tol.maxit, 77);

    std::ostringstream con;
    Units units(con);
    const ChemProtocol pc = chem_protocol(units, rs, 7);
    EXPECT_EQ(&pc.units, &units);
    EXPECT_EQ(pc.iout, 13);
    EXPECT_EQ(pc.pr_mode(1), 6);
    EXPECT_EQ(pc.it, 7);
}

}  // namespace
}  // namespace torva
