// Inflow: the water that entered during the step fills the stretch between the column
// inflow and the tail of the newest parcel; it becomes a new parcel carrying the step's
// inflow mass, or lengthens or extends a solute-free tail partition.
#include "transport/pass.hpp"

namespace torva {

namespace {
const Format& new_count() {
    static const Format f("(/,\" New number of parcels: \",i5)");
    return f;
}

// New parcel n+1 from the inflow (position 0, cell 1) to p in cell c.
bool new_parcel(CompPass& cp, int& nv, double p, int c, double m0, int& ierr) {
    StepTrace& tr = cp.tr;
    const int iv = nv + 1;
    if (iv > cp.mxv) {
        cp.wants_room = true;
        return false;
    }
    cp.posx(iv, 1) = p;
    cp.iposx(iv, 1) = c;
    cp.posx(iv, 2) = 0.0;
    cp.iposx(iv, 2) = 1;
    cp.xv(iv, 1) = p;
    if (p == 0.0) {
        blocks::zero_width_inflow(tr.units, tr.iout, cp.ic, cp.it);
        ierr = 1;
        return false;
    }
    const double h = m0 / p / cp.flow_area;
    cp.yv(iv, 1) = h;
    int& np = cp.rel.np(1);
    np = np + 1;
    if (np > cp.mxpic) {
        blocks::entries_exceeded(cp, 1);
        ierr = 1;
        return false;
    }
    cp.rel.iv(np, 1) = iv;
    cp.rel.ip(np, 1) = 1;
    cp.nip(iv) = 1;
    nv = iv;
    if (tr.on) {
        static const Format t1("(/,\" New partition added in 1st cell.\")");
        static const Format t2("(\" yv[iv=\",i3,\",ip=\",i3,\"] = \",e14.8)");
        tr.units.write(tr.iout, t1);
        tr.units.write(tr.iout, t2, {iv, 1, h});
    }
    return true;
}
}  // namespace

void inflow(CompPass& cp, int& nv, double m0, double& massinp, int& ierr) {
    StepTrace& tr = cp.tr;
    const int n = nv;
    if (n == 0) {
        // Every parcel left in this step: only in a layer of one cell whose step equals
        // the passage time, so the water that entered fills the cell exactly.
        if (!new_parcel(cp, nv, cp.col.xout, cp.col.nix + 1, m0, ierr)) return;
    } else {
        const int k = cp.nip(n);
        const double p = cp.posx(n, k + 1);
        const int c = cp.iposx(n, k + 1);
        const double h = cp.yv(n, k);
        if (m0 != 0.0 || h != 0.0) {  // a value that is not a number counts as non-zero
            if (!new_parcel(cp, nv, p, c, m0, ierr)) return;
        } else if (c == 1) {
            cp.xv(n, k) = cp.xv(n, k) + p;
            cp.posx(n, k + 1) = 0.0;
            static const Format t1("(/,\" Existing >zero<-partition in 1st cell\",\" lengthened.\")");
            if (tr.on) tr.units.write(tr.iout, t1);
        } else {
            // Appending needs boundary k+2 within the mxip boundaries of the parcel.
            if (k + 2 > cp.mxip) {
                blocks::partition_count(tr.units, tr.iout, cp.mxip, cp.it, cp.col.nix);
                ierr = 1;
                return;
            }
            cp.nip(n) = k + 1;
            cp.posx(n, k + 2) = 0.0;
            cp.iposx(n, k + 2) = 1;
            cp.xv(n, k + 1) = p;
            cp.yv(n, k + 1) = 0.0;
            static const Format t1("(/,\" New >zero<-partition added\",\" in 1st cell.\")");
            if (tr.on) tr.units.write(tr.iout, t1);
        }
    }
    massinp = m0;
    if (tr.on) tr.units.write(tr.iout, new_count(), {nv});
}

}  // namespace torva
