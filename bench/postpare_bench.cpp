// Cost of the post-step processing per cell and step: a 100-cell column in sim_mode 1
// with one contaminant sorbed linearly, each cell covered by the given number of
// partitions (a long run with a retarded front leaves some twenty per cell), the
// balance and result records written to the null device.  One benchmark iteration is
// one step of the column; the counter gives the time per cell-step.
#include <benchmark/benchmark.h>

#include <sstream>

#include "output/postpare.hpp"
#include "run/allocate.hpp"

namespace {

using namespace torva;

constexpr int kCells = 100;

struct PostColumn {
    std::ostringstream con;
    std::istringstream in;
    Units units{con, in};
    RunSetup rs;
    Counts counts;
    RunState st;
    LayerState ls;

    explicit PostColumn(int parts) {
        Dimensions& d = rs.dim;
        d.nix = kCells;
        d.nit = 2;
        d.nj = 1;
        d.nk = 1;
        d.fs = 0;
        d.ns = 1;
        d.fc = 1;
        d.nc = 1;
        rs.geo.nmod = 1;
        RunParams& p = rs.par;
        p.mxv = kCells + 2;
        p.mxip = parts + 1;
        p.mxpic = parts;
        p.mxitsub = 1;
        p.mxterm = 1;
        p.nrad = 1;
        p.mxp = 1;
        p.tol_abs = 1.0e-12;
        rs.un.iout = 13;
        rs.un.idat = 12;
        rs.un.ibl1 = 14;
        rs.un.ibl2 = 15;
        rs.sw.sim_mode = 1;
        counts.ncomp = 1;
        counts.ncol = 5;
        counts.ncomp_btc = 1;
        allocate_run_arrays(st, rs, counts);
        allocate_layer_arrays(ls, rs, counts, 1, kCells);
        for (int u : {rs.un.iout, rs.un.idat, rs.un.ibl1, rs.un.ibl2}) units.open(u, "/dev/null", OpenMode::replace);

        // Cells in equilibrium with c_diss = 1 at kd 0.5; parcel nix - k + 1 covers cell k
        // with `parts` partitions of equal width, each registered in the cell.
        st.parc.nv(1) = kCells;
        for (int ix = 1; ix <= kCells; ++ix) {
            st.col.delx(ix) = 0.01;
            st.col.por(ix) = 0.4;
            ls.cells.b_dens(ix) = 1.6;
            ls.cells.f_lith(1, ix) = 1.0;
            ls.cells.va(ix) = 1.0;
            ls.cells.maxt(ix) = 1.0;
            ls.ret.retard(1, ix) = 3.0;
            ls.ph.c_diss(1, ix) = 1.0;
            ls.ph.c_sorb(1, 1, ix) = 0.5;
            st.conc.c_tot(1, ix) = 0.4 * 1.0 + 1.6 * 0.5;
            const int iv = kCells - ix + 1;
            st.parc.nip(iv, 1) = parts;
            ls.rel.npincell(1, ix) = parts;
            for (int ip = 1; ip <= parts; ++ip) {
                st.parc.xv(iv, ip, 1) = 0.01 / parts;
                st.parc.yv(iv, ip, 1) = st.conc.c_tot(1, ix);
                ls.rel.ipincell(1, ip, 1, ix) = iv;
                ls.rel.ipincell(2, ip, 1, ix) = ip;
            }
        }
    }
};

void BM_Postpare_100Cells(benchmark::State& state) {
    PostColumn c(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int ierr = 0;
        postpare(c.units, c.rs, c.counts, c.st, c.ls, 1, ierr);
        benchmark::DoNotOptimize(c.st.conc.c_tot(1, 1));
        if (ierr != 0) state.SkipWithError("postpare failed");
    }
    state.counters["ns_per_cell_step"] =
        benchmark::Counter(kCells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Postpare_100Cells)->ArgName("partitions")->Arg(1)->Arg(20);

}  // namespace
