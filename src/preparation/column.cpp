// Column set-up: the first section of every layer's preparation.
#include <cmath>

#include "input/outctl.hpp"
#include "input/utility.hpp"
#include "preparation/distr.hpp"
#include "preparation/hydraulics.hpp"
#include "preparation/prep_blocks.hpp"
#include "preparation/prepare.hpp"
#include "preparation/timecheck.hpp"

namespace torva {

namespace {

// The grain model and the surface history start every layer empty.  A layer's arrays
// come zeroed from their allocation; zero() leaves their untouched pages untouched
// (a run without grain diffusion never writes the megabytes of surface history, and
// reading them would fault every page in).
void clear_grain_state(LayerState& ls) {
    ls.grain.con1.zero();
    ls.grain.s1.zero();
    ls.grain.cm.zero();
    ls.grain.mf.zero();
    ls.ph.c_diff.zero();
    ls.grain.msorb.zero();
    ls.hist.surf.zero();
    // The running sums of the grain diffusion fold that history: they start with it.
    ls.dsums.sum_changed.zero();
    ls.dsums.sum_all.zero();
    ls.dsums.it_done.zero();
}

// x, por, epor and sat as read, whatever the output control says.
void column_protocol(PrepareArgs& a, int& ierr) {
    Units& u = a.units;
    const int iout = a.rs.un.iout;
    const int nix = a.ls.nix;
    const ColumnState& col = a.st.col;
    if (a.rs.sw.sim_mode >= 3)
        wr_d1d(u, iout, "x [res. time] values [T]:", 25, a.ls.cells.x, nix, ierr);
    else
        wr_d1d(u, iout, "x values [L]:", 13, a.ls.cells.x, nix, ierr);
    if (ierr != 0) return;
    wr_d1d(u, iout, "porosity:", 9, col.por, nix, ierr);
    if (ierr != 0) return;
    wr_d1d(u, iout, "eff. porosity:", 14, col.epor, nix, ierr);
    if (ierr != 0) return;
    wr_d1d(u, iout, "saturation:", 11, col.sat, nix, ierr);
}

void hydraulics(PrepareArgs& a, int& ierr) {
    ColumnState& col = a.st.col;
    LayerCells& cel = a.ls.cells;
    ColumnHydraulics hy;
    hy.nix = a.ls.nix;
    hy.bc_case = col.bc_case;
    hy.flow_area = col.flow_area;
    hy.xout = cel.xout;
    hy.head_in = col.head_in;
    hy.head_out = col.head_out;
    hy.flow_rate = col.flow_rate;
    hy.kf = col.kf;
    hy.epor = col.epor;
    hy.delx = col.delx;
    hy.x = cel.x;
    hy.deltau = cel.deltau;
    hy.va = cel.va;
    hy.hh = cel.hh;
    calc_vh(a.units, a.rs.sw.sim_mode, hy, a.rs.un.iout, ierr);
    cel.xout = hy.xout;
    col.head_in = hy.head_in;
    col.head_out = hy.head_out;
    col.flow_rate = hy.flow_rate;
}

// A cell without flow has no finite passage time: nothing would ever cross it.
void refuse_passage(PrepareArgs& a, int ix) {
    static const Format cell(R"((" pore velocity of cell no. ",i5))");
    static const Format value(R"((" va = ",e12.5))");
    const int iout = a.rs.un.iout;
    prep_detail::block_head(a.units, iout);
    a.units.write(iout, cell, {ix});
    a.units.write_text(iout, " gives no finite, positive passage time!");
    a.units.write(iout, value, {a.ls.cells.va(ix)});
    prep_detail::block_end(a.units, iout);
}

// Passage times of an inert tracer and the shortest of them.  Parcels must cross every
// cell in a finite, positive time (an effective porosity of zero gives an infinite
// velocity), except in mode 2, where they do not move and the water may stand.
void passage_times(PrepareArgs& a, double& tmin, int& ierr) {
    LayerCells& cel = a.ls.cells;
    const bool moving = a.rs.sw.sim_mode != 2;
    tmin = static_cast<double>(1.0E30f);
    for (int i = 1; i <= a.ls.nix; ++i) {
        cel.maxt(i) = a.st.col.delx(i) / cel.va(i);
        if (moving && !(std::isfinite(cel.maxt(i)) && cel.maxt(i) > 0.0)) {
            refuse_passage(a, i);
            ierr = 1;
            return;
        }
        if (cel.maxt(i) < tmin) tmin = cel.maxt(i);
    }
}

// Elapsed times at the end of every step and the shortest step.
void elapsed_times(PrepareArgs& a) {
    TimeState& tim = a.st.tim;
    const int nit = a.rs.dim.nit;
    tim.tges(0) = 0.0;
    if (tim.tmode == 1 || tim.tmode == -1) {
        for (int t = 1; t <= nit; ++t) tim.tges(t) = tim.tges(t - 1) + tim.step(1);
        a.ctx.step_min = nit >= 1 ? tim.step(1) : a.ctx.step_min;
    } else if (tim.tmode == 2 || tim.tmode == -2) {
        a.ctx.step_min = static_cast<double>(1.0E30f);
        for (int t = 1; t <= nit; ++t) {
            tim.tges(t) = tim.tges(t - 1) + tim.step(t);
            if (tim.step(t) < a.ctx.step_min) a.ctx.step_min = tim.step(t);
        }
    }
}

void travel_time_distribution(PrepareArgs& a, int& ierr) {
    TravelTimeState& tt = a.st.tt;
    const int m = a.ls.imod;
    PdfParams p;
    p.pdftype = tt.pdftype(m);
    p.pdfmean = tt.pdfmean(m);
    p.pdfvar = tt.pdfvar(m);
    p.lalpha = tt.lalpha(m);
    p.rlength = tt.rlength(m);
    p.lana = tt.lana(m);
    distr1(a.units, a.ls.nix, mxdt, m, p, tt.pdf_arr.slice(m), a.ls.cells.deltau, a.ls.cells.va, a.rs.fn.basnam,
           a.rs.un.iout, ierr);
}

}  // namespace

void prep_column(PrepareArgs& a, int& ierr) {
    static const Format len_l(R"((/,/," column length [L] = ",e14.5))");
    static const Format len_t(R"((/,/," column length [T] = ",e14.5))");
    ierr = 0;
    Units& u = a.units;
    const int iout = a.rs.un.iout;
    const int nix = a.ls.nix;
    const int sim_mode = a.rs.sw.sim_mode;
    ColumnState& col = a.st.col;
    LayerCells& cel = a.ls.cells;
    wri_para(u, iout, "Data Preparation", 16);
    clear_grain_state(a.ls);
    cel.x(1) = 0.0;
    for (int i = 2; i <= nix; ++i) cel.x(i) = cel.x(i - 1) + col.delx(i - 1);
    column_protocol(a, ierr);
    if (ierr != 0) return;
    cel.xout = cel.x(nix) + col.delx(nix);
    u.write(iout, sim_mode < 3 || sim_mode > 5 ? len_l : len_t, {cel.xout});
    for (int i = 1; i <= nix; ++i) {
        col.por(i) *= col.sat(i);
        col.epor(i) *= col.sat(i);
    }
    const bool uniform = sim_mode == 3 || sim_mode == 4;
    if (uniform) {
        for (int i = 1; i <= nix; ++i) {
            col.por(i) = col.por(1);
            col.epor(i) = col.epor(1);
            col.kf(i) = col.kf(1);
        }
    }
    hydraulics(a, ierr);
    if (ierr != 0) return;
    if (oc_chk(a.rs.sw.pr_mode, 2)) {
        wr_d1d(u, iout, "velocities [L/T]", 16, cel.va, nix, ierr);
        if (ierr != 0) return;
    }
    double tmin = 0.0;
    passage_times(a, tmin, ierr);
    if (ierr != 0) return;
    if (a.st.tim.tmode >= 1) {
        timecheck(u, a.rs.dim.nit, a.st.tim.step, tmin, a.rs.par.tol, iout, a.lang, ierr);
        if (ierr != 0) return;
    }
    elapsed_times(a);
    if (uniform) travel_time_distribution(a, ierr);
}

}  // namespace torva
