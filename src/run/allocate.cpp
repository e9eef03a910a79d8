/*
 * Sizes and allocates the run's arrays and each layer's arrays. visit_run_arrays and
 * visit_layer_arrays name every array once, with its extents, and take a visitor. ByteCounter
 * walks that list to add up bytes without touching any array, and Allocator walks the same list to
 * allocate, so a reported size and the memory actually allocated come from one source. Column
 * arrays for a given cell count have their own short allocate and release pair. A layer is
 * released by resetting its whole state.
 */
#include "run/allocate.hpp"

#include <initializer_list>

#include "chemistry/sphdif.hpp"

namespace torva {

// ncomp counts every component, fc*nc plus fs*ns; ncol takes five columns per nc entry and two per
// ns entry. For example, fc=1, nc=2, fs=1, ns=3 gives ncomp 5, ncol 10+6=16 and ncomp_btc 5.
Counts counts_of(const Dimensions& dim) {
    Counts c;
    c.ncomp = dim.fc * dim.nc + dim.fs * dim.ns;
    c.ncol = 5 * dim.fc * dim.nc + 2 * dim.fs * dim.ns;
    c.ncomp_btc = dim.fs * dim.ns + dim.fc * dim.nc;
    return c;
}

namespace {

// Takes the array and its bounds: counts the bytes, or allocates.
struct ByteCounter {
    double bytes = 0.0;  // a double cannot overflow for any extents an int can hold
    template <class A, class... Extent>
    void operator()(A& a, Extent... extents) {
        // The size is the element size times the product of the extents, with each argument turned
        // into a Dim first. For an 8-byte element with extents mxp=4, nj=2, nc=3, this adds
        // 8*24=192 bytes.
        double n = static_cast<double>(sizeof(typename A::value_type));
        for (const Dim& d : {Dim(extents)...}) n *= static_cast<double>(d.extent());
        bytes += n;
        (void)a;
    }
    // Gives every array in the group the same extents; an initializer_list holds one pointer type,
    // so all arrays in a group must share one type A.
    template <class A, class... Extent>
    void each(std::initializer_list<A*> group, Extent... extents) {
        for (A* a : group) (*this)(*a, extents...);
    }
};

// Has the same two call shapes as ByteCounter, so one visit function serves both counting and
// allocating.
struct Allocator {
    template <class A, class... Extent>
    void operator()(A& a, Extent... extents) {
        a.allocate(extents...);
    }
    template <class A, class... Extent>
    void each(std::initializer_list<A*> group, Extent... extents) {
        for (A* a : group) a->allocate(extents...);
    }
};

// Grouped by what they describe: isotherms, column and soil, components, heads, time,
// parcels, concentrations and balances, travel-time data, degradation, output, copies.
template <class Visit>
void visit_run_arrays(Visit& v, RunState& st, const RunSetup& rs, const Counts& counts) {
    const Dimensions& d = rs.dim;
    const RunParams& p = rs.par;
    const int nix = d.nix, nit = d.nit, nj = d.nj, nk = d.nk, nc = d.nc, ns = d.ns;
    const int nmod = rs.geo.nmod, ncomp = counts.ncomp, mxp = p.mxp;
    const int mxv = p.mxv, mxip = p.mxip;
    IsothermState& iso = st.iso;
    v(iso.isorp_ct, nj, nc);
    v(iso.imono_ct, ns, nc);
    v(iso.imic_ct, ns, nc);
    v(iso.isorp_s, nj, ns);
    v(iso.psorp_ct, mxp, nj, nc);
    v(iso.pmono_ct, mxp, ns, nc);
    v(iso.pmic_ct, mxp, ns, nc);
    v(iso.psorp_s, mxp, nj, ns);

    ColumnState& col = st.col;
    v.each({&col.kf, &col.por, &col.epor}, nix);
    SoilState& soil = st.soil;
    v(soil.rr, nk);
    v(soil.f_grain, nk, nix);
    v(soil.f_grli, nk, nj, nix);
    v(soil.f_eq, nj, nc);

    ComponentState& comp = st.comp;
    v.each({&comp.p_dens, &comp.l_dens, &comp.nip_lith, &comp.const_m, &comp.foc}, nj);
    v(comp.lith_cat, nj);
    v(col.sat, nix);
    v.each({&comp.daq, &comp.lkow, &comp.lkoc}, nc);
    v(comp.cmc, ns);
    v(comp.cont_cat, nc);
    v(comp.surf_cat, ns);
    v(comp.dapp, nc, nj);

    v(col.h1, nmod);
    v(col.h2, nmod);
    TimeState& tim = st.tim;
    v(tim.step, nit);
    // Indexed from 0, so tges(it - 1) at step 1 reads the run's start time.
    v(tim.tges, Dim(0, nit));
    // Indexed from 0 to mxitsub: the sub-step times are written from index 0 up to n_sub, and
    // n_sub never exceeds mxitsub. surf_sub below has the same range for the same reason.
    v(tim.tges_sub, Dim(0, p.mxitsub));
    v(col.delx, nix);

    ParcelState& parc = st.parc;
    v(parc.nv, ncomp);
    v(parc.nip, mxv, ncomp);
    v(parc.xv, mxv, mxip, ncomp);
    v(parc.xv_new, mxv, mxip);
    v(parc.yv, mxv, mxip, ncomp);
    v(parc.yv_new, mxv, mxip);
    v(parc.rellev, p.mxpic);
    v(parc.iposx, mxv, mxip, ncomp);
    v(parc.posx, mxv, mxip, ncomp);
    v(parc.ipos2x, mxv, mxip, 2);
    v(parc.pos2x, mxv, mxip, 2);
    v(parc.ifit, mxv, mxip);
    v(parc.icell, mxip);
    v(parc.ivtype, mxv);

    ConcentrationState& conc = st.conc;
    v(conc.s_tot, ns, nix);
    v(conc.c_tot, nc, nix);
    ReactionWorkState& work = st.work;
    v(work.max_s_sorb, nj, ns);
    v(work.c_diff_delta, nj);
    v(work.c_diff_old, nk, nj, nc);
    v(work.surf_sub, Dim(0, p.mxitsub));
    v(conc.m0, ncomp, nit);
    v(conc.c_inp, ncomp, nit);
    v.each({&conc.mass0, &conc.massinp, &conc.massout, &conc.tot_massinp, &conc.tot_massout}, ncomp);

    TravelTimeState& tt = st.tt;
    v.each({&tt.pdftype, &tt.lana}, nmod);
    v.each({&tt.pdfmean, &tt.pdfvar, &tt.lalpha, &tt.rlength, &tt.totrlength}, nmod);
    v(conc.c_btc, ncomp);
    v.each({&conc.half_time, &conc.bio_exp, &conc.half_conc}, nc, nix);
    v(conc.bio_type, nc, nix);
    v(work.expo, nk, p.mxterm);

    v(tim.tprof, d.nprf);
    v(tim.xbtc, d.nbtc);
    v(tim.is_relf_btc, d.nbtc, 2);
    v(tim.ipollvr_btc, d.nbtc, 2);
    v(tim.is_relf_prof, d.nprf, 2);
    v(tim.ipollvr_prof, d.nprf, 2);
    // Takes one more breakthrough slot than there are breakthrough points.
    v(tim.cbtc, counts.ncomp_btc, d.nbtc + 1, nit, 2);
    // The profile extent is nprf only when sim_mode is 5, otherwise 0, so in other modes this
    // array has no elements and counts zero bytes.
    v(tim.cprof_lay, ncomp, rs.sw.sim_mode == 5 ? d.nprf : 0, Dim(0, nmod), 2);
    v(conc.c_out, ncomp, nit);

    LayerCopyState& cp = st.copies;
    v.each({&cp.kf5, &cp.por5, &cp.epor5, &cp.sat5}, nmod);
    v(cp.f_grain5, nk, nmod);
    v(cp.f_grli5, nk, nj, nmod);
    v(cp.s_tot5, ns, nmod);
    v.each({&cp.c_tot5, &cp.half_time5, &cp.bio_exp5, &cp.half_conc5}, nc, nmod);
    v(cp.bio_type5, nc, nmod);
}

// The per-layer arrays, grouped by what they describe, for a layer of nix cells.
template <class Visit>
void visit_layer_arrays(Visit& v, LayerState& ls, const RunSetup& rs, const Counts& counts, int nix) {
    const Dimensions& d = rs.dim;
    const int nit = d.nit, nj = d.nj, nk = d.nk, nc = d.nc, ns = d.ns, ncomp = counts.ncomp;
    const int nrad = rs.par.nrad;
    LayerCells& cel = ls.cells;
    LayerRetardation& ret = ls.ret;
    LayerPhases& ph = ls.ph;
    SurfaceHistory& hist = ls.hist;
    GrainModelState& gm = ls.grain;
    v(cel.f_lith, nj, nix);
    v(cel.b_dens, nix);
    v(cel.gr_dens, nk, nj, nix);
    v(cel.soil_step, nix);
    v(ret.retard, ncomp, nix);
    v(cel.maxt, nix);
    v(ret.passt, nix, ncomp);
    v(cel.va, nix);
    v(ret.vret, nix, ncomp);
    // Indexed from 0 to nix, one more than the cell count.
    v(cel.hh, Dim(0, nix));
    v(cel.x, nix);
    v(ls.rel.npincell, ncomp, nix);
    v(ls.rel.ipincell, 2, rs.par.mxpic, ncomp, nix);
    v(ph.s_mono, ns, nix);
    v(ph.s_sorb, nj, ns, nix);
    v(ph.s_mic, ns, nix);
    v(ph.c_diss, nc, nix);
    v(ph.c_mono, nj, ns, nc, nix);
    v(ph.c_sorb, nj, nc, nix);
    v(ph.c_mic, ns, nc, nix);
    v(ph.c_diff, nk, nj, nc, nix);
    // Indexed from 0, so a step's commit and its first sub-step can read surf(it - 1) at step 1.
    v(hist.surf, Dim(0, nit), nc, nix);
    v(hist.c_equal, nit, nc, nix);
    v(hist.delsurf, nit, nc, nix);
    AnalyticDiffusionSums& ds = ls.dsums;
    // The first extent of both series sums follows from n_inf through sphdif_sum_terms.
    const int nterm = sphdif_sum_terms(rs.par.n_inf);
    v.each({&ds.sum_changed, &ds.sum_all}, nterm, nk, nj, nc, nix);
    v(ds.it_done, nc, nix);
    v(ph.c_red, nc, nix);
    v(ph.c_red_part, rs.par.mxpic, nc, nix);
    v(ph.c_red_parts, nc, nix);
    v(ph.c_ini, ncomp, nix);
    v(ph.c_totprev, nc, nix);
    v(cel.deltau, nix);
    v(ret.rf, ncomp, nix);
    v(ret.igen_nec, nc, nix);
    v(ret.even, ncomp, nix);
    v(ret.tracked, ncomp);
    v(ret.curved, ncomp);
    v.each({&cel.masse, &cel.vfl}, nix);
    v(gm.cstart, nk, nj, nc, nix);
    v(gm.msorb, nc, nix);
    v.each({&gm.s1, &gm.con1, &gm.cm}, nk, nj, nrad, nc, nix);
    v(gm.mf, nk, nj, nc, nix);
    v(ls.prof.cprof, counts.ncol, d.nprf, nix, 2);
    v(ph.m_red_tot, nc);
}

}  // namespace

double layer_array_bytes(const RunSetup& rs, const Counts& counts, int nix) {
    // The counter reads only element types and extents, so a default-constructed probe serves and
    // nothing is allocated.
    LayerState probe;
    ByteCounter count;
    visit_layer_arrays(count, probe, rs, counts, nix);
    return count.bytes;
}

void allocate_layer_arrays(LayerState& ls, const RunSetup& rs, const Counts& counts, int imod, int nix) {
    ls.imod = imod;
    Allocator alloc;
    visit_layer_arrays(alloc, ls, rs, counts, nix);
    // nix and xout are set only after every array exists.
    ls.nix = nix;
    ls.cells.xout = 0.0;
}

// Replaces the whole layer state, imod and nix included, with a default-constructed one.
void release_layer_arrays(LayerState& ls) { ls = LayerState{}; }

void allocate_column_arrays(RunState& st, const RunSetup& rs, int nix) {
    const Dimensions& d = rs.dim;
    ColumnState& col = st.col;
    SoilState& soil = st.soil;
    ConcentrationState& conc = st.conc;
    col.kf.allocate(nix);
    col.por.allocate(nix);
    col.epor.allocate(nix);
    soil.f_grain.allocate(d.nk, nix);
    soil.f_grli.allocate(d.nk, d.nj, nix);
    col.sat.allocate(nix);
    col.delx.allocate(nix);
    conc.s_tot.allocate(d.ns, nix);
    conc.c_tot.allocate(d.nc, nix);
    conc.half_time.allocate(d.nc, nix);
    conc.bio_type.allocate(d.nc, nix);
    conc.bio_exp.allocate(d.nc, nix);
    conc.half_conc.allocate(d.nc, nix);
}

void release_column_arrays(RunState& st) {
    // Frees the same thirteen arrays that allocate_column_arrays creates. They are grouped by
    // array type because each initializer list holds one pointer type.
    for (Real1* a : {&st.col.kf, &st.col.por, &st.col.epor, &st.col.sat, &st.col.delx}) a->deallocate();
    st.soil.f_grain.deallocate();
    st.soil.f_grli.deallocate();
    for (Real2* a : {&st.conc.s_tot, &st.conc.c_tot, &st.conc.half_time, &st.conc.bio_exp, &st.conc.half_conc})
        a->deallocate();
    st.conc.bio_type.deallocate();
}

// st is taken non-const because the visitor binds each array by reference; the counter itself
// never changes them.
double run_array_bytes(RunState& st, const RunSetup& rs, const Counts& counts) {
    ByteCounter count;
    visit_run_arrays(count, st, rs, counts);
    return count.bytes;
}

// Uses the same list as run_array_bytes, so the allocated sizes match the counted bytes.
void allocate_run_arrays(RunState& st, const RunSetup& rs, const Counts& counts) {
    Allocator alloc;
    visit_run_arrays(alloc, st, rs, counts);
}

}  // namespace torva
