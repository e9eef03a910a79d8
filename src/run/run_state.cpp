/*
 * Sizes, but does not fill, every run-level array of a RunState from the run's dimensions,
 * parameters, layer count nmod and component counts. It runs after the memory check against usable
 * memory and before the second input pass, which fills these arrays. A group of arrays shares one
 * extent list through allocate_each. Arrays sized nix hold one value per cell, while the copies at
 * the end hold one value per layer (nmod).
 */
#include "run/run_state.hpp"

#include <initializer_list>

namespace torva {

namespace {
// Every array of a group gets the same extents.
template <class A, class... Extent>
void allocate_each(std::initializer_list<A*> group, Extent... extents) {
    // The explicit A at each call fixes the pointer type of the braced list, so every member of a
    // group must have that one array type.
    for (A* a : group) a->allocate(extents...);
}
}  // namespace

// In the order of the memory plan: isotherms, column and soil, components, heads, time,
// parcels, concentrations and balances, travel-time data, degradation, output, copies.
void allocate_run_arrays(RunState& st, const RunSetup& rs, const Counts& counts) {
    const Dimensions& d = rs.dim;
    const RunParams& p = rs.par;
    const int nix = d.nix, nit = d.nit, nj = d.nj, nk = d.nk, nc = d.nc, ns = d.ns;
    const int nmod = rs.geo.nmod, ncomp = counts.ncomp, mxp = p.mxp;
    const int mxv = p.mxv, mxip = p.mxip;
    IsothermState& iso = st.iso;
    iso.isorp_ct.allocate(nj, nc);
    iso.imono_ct.allocate(ns, nc);
    iso.imic_ct.allocate(ns, nc);
    iso.isorp_s.allocate(nj, ns);
    // The p-prefixed isotherm arrays repeat the shapes of the matching i-prefixed ones, with a
    // leading extent mxp.
    iso.psorp_ct.allocate(mxp, nj, nc);
    iso.pmono_ct.allocate(mxp, ns, nc);
    iso.pmic_ct.allocate(mxp, ns, nc);
    iso.psorp_s.allocate(mxp, nj, ns);

    ColumnState& col = st.col;
    allocate_each<Real1>({&col.kf, &col.por, &col.epor}, nix);
    SoilState& soil = st.soil;
    soil.rr.allocate(nk);
    soil.f_grain.allocate(nk, nix);
    soil.f_grli.allocate(nk, nj, nix);
    soil.f_eq.allocate(nj, nc);

    ComponentState& comp = st.comp;
    allocate_each<Real1>({&comp.p_dens, &comp.l_dens, &comp.nip_lith, &comp.const_m, &comp.foc}, nj);
    comp.lith_cat.allocate(nj);
    col.sat.allocate(nix);
    allocate_each<Real1>({&comp.daq, &comp.lkow, &comp.lkoc}, nc);
    comp.cmc.allocate(ns);
    comp.cont_cat.allocate(nc);
    comp.surf_cat.allocate(ns);
    comp.dapp.allocate(nc, nj);

    col.h1.allocate(nmod);
    col.h2.allocate(nmod);
    TimeState& tim = st.tim;
    tim.step.allocate(nit);
    // Dim(0, nit) adds index 0 ahead of 1..nit, so tges holds nit+1 times; tges_sub and surf_sub
    // use the same scheme with mxitsub.
    tim.tges.allocate(Dim(0, nit));
    tim.tges_sub.allocate(Dim(0, p.mxitsub));
    col.delx.allocate(nix);

    ParcelState& parc = st.parc;
    parc.nv.allocate(ncomp);
    parc.nip.allocate(mxv, ncomp);
    parc.xv.allocate(mxv, mxip, ncomp);
    // The _new parcel arrays drop the component extent that xv and yv carry.
    parc.xv_new.allocate(mxv, mxip);
    parc.yv.allocate(mxv, mxip, ncomp);
    parc.yv_new.allocate(mxv, mxip);
    parc.rellev.allocate(p.mxpic);
    parc.iposx.allocate(mxv, mxip, ncomp);
    parc.posx.allocate(mxv, mxip, ncomp);
    parc.ipos2x.allocate(mxv, mxip, 2);
    parc.pos2x.allocate(mxv, mxip, 2);
    parc.ifit.allocate(mxv, mxip);
    parc.icell.allocate(mxip);
    parc.ivtype.allocate(mxv);

    ConcentrationState& conc = st.conc;
    conc.s_tot.allocate(ns, nix);
    conc.c_tot.allocate(nc, nix);
    ReactionWorkState& work = st.work;
    work.max_s_sorb.allocate(nj, ns);
    work.c_diff_delta.allocate(nj);
    work.c_diff_old.allocate(nk, nj, nc);
    work.surf_sub.allocate(Dim(0, p.mxitsub));
    conc.m0.allocate(ncomp, nit);
    conc.c_inp.allocate(ncomp, nit);
    allocate_each<Real1>({&conc.mass0, &conc.massinp, &conc.massout, &conc.tot_massinp, &conc.tot_massout}, ncomp);

    TravelTimeState& tt = st.tt;
    allocate_each<Int1>({&tt.pdftype, &tt.lana}, nmod);
    allocate_each<Real1>({&tt.pdfmean, &tt.pdfvar, &tt.lalpha, &tt.rlength, &tt.totrlength}, nmod);
    conc.c_btc.allocate(ncomp);
    allocate_each<Real2>({&conc.half_time, &conc.bio_exp, &conc.half_conc}, nc, nix);
    conc.bio_type.allocate(nc, nix);
    work.expo.allocate(nk, p.mxterm);

    tim.tprof.allocate(d.nprf);
    tim.xbtc.allocate(d.nbtc);
    tim.is_relf_btc.allocate(d.nbtc, 2);
    tim.ipollvr_btc.allocate(d.nbtc, 2);
    tim.is_relf_prof.allocate(d.nprf, 2);
    tim.ipollvr_prof.allocate(d.nprf, 2);
    // cbtc is four-dimensional, with nbtc+1 positions in its second extent; the progress row reads
    // the outlet column cbtc(., 1, it, 1).
    tim.cbtc.allocate(counts.ncomp_btc, d.nbtc + 1, nit, 2);
    conc.c_out.allocate(ncomp, nit);

    LayerCopyState& cp = st.copies;
    // The copies mirror kf, por, epor, sat and the other cell arrays with nmod in place of nix.
    allocate_each<Real1>({&cp.kf5, &cp.por5, &cp.epor5, &cp.sat5}, nmod);
    cp.f_grain5.allocate(nk, nmod);
    cp.f_grli5.allocate(nk, nj, nmod);
    cp.s_tot5.allocate(ns, nmod);
    allocate_each<Real2>({&cp.c_tot5, &cp.half_time5, &cp.bio_exp5, &cp.half_conc5}, nc, nmod);
    cp.bio_type5.allocate(nc, nmod);
}

}  // namespace torva
