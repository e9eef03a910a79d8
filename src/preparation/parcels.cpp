// Initial parcels of a layer: one parcel of one partition per cell and component.
#include <algorithm>

#include "input/outctl.hpp"
#include "input/utility.hpp"
#include "preparation/sections.hpp"
#include "transport/displace.hpp"

namespace torva {

namespace {

const Format& displace_head() {
    static const Format f(R"((/,/," Subroutine DISPLACE:",/))");
    return f;
}

// The block's own text names a dimension input file; the capacities are read from the
// main input file, so a last line says where (value n of __SIMULATION_PARAMETER).
void write_raise_tail(Units& units, int iout, const Format& name_line, const Format& where) {
    static const Format raise(R"((/," Please raise the according max. dimension"))");
    static const Format again(R"((" try it again."))");
    static const Format stop(R"((" TORVA will stop now."))");
    units.write(iout, raise);
    units.write(iout, name_line);
    units.write(iout, again);
    units.write(iout, where);
    units.write(iout, stop);
}

// Each initial parcel needs two boundaries.
[[gnu::cold]] void refuse_mxip(Units& units, int iout) {
    static const Format l1(R"((" No. of parcel partitions has been exceeding"))");
    static const Format l2(R"((" maxiumum dimension."))");
    static const Format name(R"((" [mxip] in the dimension input file and"))");
    static const Format where(R"((" mxip is value 2 of __SIMULATION_PARAMETER in the main input file."))");
    units.write(iout, displace_head());
    units.write(iout, l1);
    units.write(iout, l2);
    write_raise_tail(units, iout, name, where);
}

// One parcel per cell: a layer with more cells than mxv would overrun the parcel arrays.
[[gnu::cold]] void refuse_mxv(Units& units, int iout, int mxv, int nix) {
    static const Format l1(R"((" No. of parcels has been exceeding"))");
    static const Format l2(R"((" maximum dimension mxv = ",i8,"."))");
    static const Format l3(R"((" The layer needs at least mxv = ",i8,","))");
    static const Format l4(R"((" one parcel per cell."))");
    static const Format name(R"((" [mxv] in the dimension input file and"))");
    static const Format where(R"((" mxv is value 1 of __SIMULATION_PARAMETER in the main input file."))");
    units.write(iout, displace_head());
    units.write(iout, l1);
    units.write(iout, l2, {mxv});
    units.write(iout, l3, {nix});
    units.write(iout, l4);
    write_raise_tail(units, iout, name, where);
}

// Every cell registers one entry per component.
[[gnu::cold]] void refuse_mxpic(Units& units, int iout, int mxpic) {
    static const Format l1(R"((" No. of parcel partitions in cell-parcel"))");
    static const Format l2(R"((" -relationship-array has been exceeding the max."))");
    static const Format l3(R"((" dimension mxpic = ",i5,"."))");
    static const Format l4(R"((" The layer needs at least mxpic = ",i5,"."))");
    static const Format name(R"((" [mxpic] in the dimension input file and"))");
    static const Format where(R"((" mxpic is value 3 of __SIMULATION_PARAMETER in the main input file."))");
    units.write(iout, displace_head());
    units.write(iout, l1);
    units.write(iout, l2);
    units.write(iout, l3, {mxpic});
    units.write(iout, l4, {1});
    write_raise_tail(units, iout, name, where);
}

}  // namespace

void prep_parcels(PrepareArgs& a, int& ierr) {
    ierr = 0;
    const RunParams& par = a.rs.par;
    const int iout = a.rs.un.iout;
    const int nix = a.ls.nix;
    if (par.mxip < 2) {
        refuse_mxip(a.units, iout);
        ierr = 1;
        return;
    }
    // A count of the parcels goes on with the rows the layer's start needs, and counts them.
    ParcelCount& count = a.st.parc.count;
    if (count.stop_it != 0) {
        grow_parcels(a.st.parc, nix);
        count.peak = std::max(count.peak, nix);
    } else if (par.mxv < nix) {
        refuse_mxv(a.units, iout, par.mxv, nix);
        ierr = 1;
        return;
    }
    if (par.mxpic < 1) {
        refuse_mxpic(a.units, iout, par.mxpic);
        ierr = 1;
        return;
    }

    ParcelState& p = a.st.parc;
    CellParcelRelation& rel = a.ls.rel;
    const View<const double, 1> x = a.ls.cells.x;
    const View<const double, 1> delx = a.st.col.delx;
    const int nsurf = a.rs.dim.fs * a.rs.dim.ns;
    for (int i = 1; i <= a.counts.ncomp; ++i) {
        p.nv(i) = nix;
        for (int ix = 1; ix <= nix; ++ix) {
            const int iv = nix - ix + 1;
            p.nip(iv, i) = 1;
            p.posx(iv, 1, i) = x(ix) + delx(ix);
            p.iposx(iv, 1, i) = ix + 1;
            p.posx(iv, 2, i) = x(ix);
            p.iposx(iv, 2, i) = ix;
            p.xv(iv, 1, i) = delx(ix);
            p.yv(iv, 1, i) = i <= nsurf ? a.st.conc.s_tot(i, ix) : a.st.conc.c_tot(i - nsurf, ix);
            // Registered here as well: without a transport step (mode 2) nothing else
            // would, and the summation would find the cells empty.
            rel.npincell(i, ix) = 1;
            rel.ipincell(1, 1, i, ix) = iv;
            rel.ipincell(2, 1, i, ix) = 1;
        }
    }

    if (oc_chk(a.rs.sw.pr_mode, 2))
        wr_d3d(a.units, iout, "initial height of parcels in M/L^3 [total volume]", 49, p.yv, nix, 1, a.counts.ncomp, 0,
               0, 0, ierr);
}

}  // namespace torva
