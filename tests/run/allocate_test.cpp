// Allocation of the run-level arrays: every array gets the extents and lower bounds
// its dimension names say, from counts chosen so that a mix-up shows.
#include "run/allocate.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace torva {
namespace {

// Bounds (lo, hi) of every dimension of an array.
template <class A>
std::vector<std::pair<long, long>> bounds(const A& a) {
    // Collects one (lo, hi) pair per dimension in the order dims() yields them, so comparing two
    // such vectors checks the number of dimensions, their order and every bound at once.
    std::vector<std::pair<long, long>> b;
    for (const Dim& d : a.dims()) b.emplace_back(d.lo, d.hi);
    return b;
}

// Extents and lower bounds of the run-level table: counts chosen pairwise distinct, so
// that a dimension taken from the wrong count or two swapped dimensions show; nprf 0
// gives empty arrays.
TEST(RunArrays, ExtentsAndLowerBounds) {
    // Each count is distinct from the others, so a wrong source shows in the bounds. For example,
    // nk 3 sizes rr and the first extent of f_grain, while nj 2 sizes p_dens and lith_cat.
    RunSetup rs;
    rs.dim.nix = 7;
    rs.dim.nit = 5;
    rs.dim.nj = 2;
    rs.dim.nk = 3;
    rs.dim.nc = 4;
    rs.dim.ns = 6;
    rs.dim.nbtc = 8;
    // Zero profiles give the extent (1, 0): upper bound below lower bound, so tprof and the first
    // dimension of ipollvr_prof hold nothing.
    rs.dim.nprf = 0;
    rs.geo.nmod = 11;
    rs.par.mxp = 12;
    rs.par.mxv = 13;
    rs.par.mxip = 14;
    rs.par.mxpic = 15;
    rs.par.mxitsub = 16;
    rs.par.mxterm = 17;
    // ncomp 10 sizes the component dimension of nip, xv, c_inp and m0. ncomp_btc also gives the
    // first extent of cbtc.
    const Counts counts{10, 32, 10};  // ncomp, ncol, ncomp_btc
    RunState st;
    allocate_run_arrays(st, rs, counts);
    using B = std::vector<std::pair<long, long>>;
    // These are shared shapes for several arrays. `none` is the empty one-dimensional extent that
    // nprf 0 should produce.
    const B nix{{1, 7}}, nmod{{1, 11}}, ncomp{{1, 10}}, none{{1, 0}};
    // Each case carries its array's name so that a failed comparison reports which array went
    // wrong.
    struct Case {
        const char* name;
        B got, want;
    };
    // Most arrays start at 1. tges, tges_sub and surf_sub start at 0, giving nit + 1 or mxitsub +
    // 1 entries. deltime and pdf_arr are fixed at 1000 by 20, whatever the counts. cbtc's second
    // extent is 9, one more than nbtc 8.
    const Case cases[] = {
        {"isorp_ct", bounds(st.iso.isorp_ct), {{1, 2}, {1, 4}}},
        {"imono_ct", bounds(st.iso.imono_ct), {{1, 6}, {1, 4}}},
        {"imic_ct", bounds(st.iso.imic_ct), {{1, 6}, {1, 4}}},
        {"isorp_s", bounds(st.iso.isorp_s), {{1, 2}, {1, 6}}},
        {"psorp_ct", bounds(st.iso.psorp_ct), {{1, 12}, {1, 2}, {1, 4}}},
        {"pmono_ct", bounds(st.iso.pmono_ct), {{1, 12}, {1, 6}, {1, 4}}},
        {"pmic_ct", bounds(st.iso.pmic_ct), {{1, 12}, {1, 6}, {1, 4}}},
        {"psorp_s", bounds(st.iso.psorp_s), {{1, 12}, {1, 2}, {1, 6}}},
        {"kf", bounds(st.col.kf), nix},
        {"sat", bounds(st.col.sat), nix},
        {"delx", bounds(st.col.delx), nix},
        {"rr", bounds(st.soil.rr), {{1, 3}}},
        {"f_grain", bounds(st.soil.f_grain), {{1, 3}, {1, 7}}},
        {"f_grli", bounds(st.soil.f_grli), {{1, 3}, {1, 2}, {1, 7}}},
        {"f_eq", bounds(st.soil.f_eq), {{1, 2}, {1, 4}}},
        {"p_dens", bounds(st.comp.p_dens), {{1, 2}}},
        {"lith_cat", bounds(st.comp.lith_cat), {{1, 2}}},
        {"lkoc", bounds(st.comp.lkoc), {{1, 4}}},
        {"cmc", bounds(st.comp.cmc), {{1, 6}}},
        {"surf_cat", bounds(st.comp.surf_cat), {{1, 6}}},
        {"dapp", bounds(st.comp.dapp), {{1, 4}, {1, 2}}},
        {"h1", bounds(st.col.h1), nmod},
        {"step", bounds(st.tim.step), {{1, 5}}},
        {"tges", bounds(st.tim.tges), {{0, 5}}},
        {"tges_sub", bounds(st.tim.tges_sub), {{0, 16}}},
        {"nip", bounds(st.parc.nip), {{1, 13}, {1, 10}}},
        {"xv", bounds(st.parc.xv), {{1, 13}, {1, 14}, {1, 10}}},
        {"yv_new", bounds(st.parc.yv_new), {{1, 13}, {1, 14}}},
        {"rellev", bounds(st.parc.rellev), {{1, 15}}},
        {"ipos2x", bounds(st.parc.ipos2x), {{1, 13}, {1, 14}, {1, 2}}},
        {"icell", bounds(st.parc.icell), {{1, 14}}},
        {"ivtype", bounds(st.parc.ivtype), {{1, 13}}},
        {"s_tot", bounds(st.conc.s_tot), {{1, 6}, {1, 7}}},
        {"c_tot", bounds(st.conc.c_tot), {{1, 4}, {1, 7}}},
        {"max_s_sorb", bounds(st.work.max_s_sorb), {{1, 2}, {1, 6}}},
        {"c_diff_old", bounds(st.work.c_diff_old), {{1, 3}, {1, 2}, {1, 4}}},
        {"surf_sub", bounds(st.work.surf_sub), {{0, 16}}},
        {"c_inp", bounds(st.conc.c_inp), {{1, 10}, {1, 5}}},
        {"m0", bounds(st.conc.m0), {{1, 10}, {1, 5}}},
        {"tot_massout", bounds(st.conc.tot_massout), ncomp},
        {"pdftype", bounds(st.tt.pdftype), nmod},
        {"totrlength", bounds(st.tt.totrlength), nmod},
        {"c_btc", bounds(st.conc.c_btc), ncomp},
        {"bio_type", bounds(st.conc.bio_type), {{1, 4}, {1, 7}}},
        {"half_conc", bounds(st.conc.half_conc), {{1, 4}, {1, 7}}},
        {"expo", bounds(st.work.expo), {{1, 3}, {1, 17}}},
        {"tprof", bounds(st.tim.tprof), none},
        {"xbtc", bounds(st.tim.xbtc), {{1, 8}}},
        {"is_relf_btc", bounds(st.tim.is_relf_btc), {{1, 8}, {1, 2}}},
        {"ipollvr_prof", bounds(st.tim.ipollvr_prof), {{1, 0}, {1, 2}}},
        {"cbtc", bounds(st.tim.cbtc), {{1, 10}, {1, 9}, {1, 5}, {1, 2}}},
        {"c_out", bounds(st.conc.c_out), {{1, 10}, {1, 5}}},
        {"f_grli5", bounds(st.copies.f_grli5), {{1, 3}, {1, 2}, {1, 11}}},
        {"s_tot5", bounds(st.copies.s_tot5), {{1, 6}, {1, 11}}},
        {"bio_type5", bounds(st.copies.bio_type5), {{1, 4}, {1, 11}}},
        {"deltime", bounds(st.tt.deltime), {{1, 1000}, {1, 20}}},
        {"pdf_arr", bounds(st.tt.pdf_arr), {{1, 1000}, {1, 20}}},
    };
    // EXPECT rather than ASSERT, so every mismatching array is reported in one run.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    // The bounds alone do not show that no storage exists; this checks that an extent with hi
    // below lo really leaves tprof empty.
    EXPECT_TRUE(st.tim.tprof.flat().empty());
    // The storage must match the product of the extents, 10 * 9 * 5 * 2 = 900, not just the
    // recorded bounds.
    EXPECT_EQ(st.tim.cbtc.size(), 10u * 9u * 5u * 2u);
}

}  // namespace
}  // namespace torva
