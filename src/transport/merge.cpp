// Write-back, merge and cell-parcel relation: the rebuilt partitions of one parcel go
// back into the parcel arrays under consecutive numbers; two neighbours in one cell
// become one partition with the width-weighted height; every partition written is
// entered in its cell.
#include "transport/pass.hpp"

namespace torva {

void write_back(CompPass& cp, int iv, int iv_to, int offset, int& ierr) {
    const CompRelation& rel = cp.rel;
    const int mxpic = cp.mxpic;
    const Col1<int>&icell = cp.icell, &ipos2 = cp.ipos2;
    const Col1<double>&xv_new = cp.xv_new, &yv_new = cp.yv_new, &pos2 = cp.pos2;
    const int n = cp.nip(iv) + offset;
    // Row iv_to of the parcel arrays, taken once: partition or boundary ip lies at
    // (ip-1)*ld from the row's start.  The rebuild keeps n+1 within the mxip boundaries.
    const long ld = cp.xv.ld;
    double* const xv = &cp.xv(iv_to, 1);
    double* const yv = &cp.yv(iv_to, 1);
    double* const posx = &cp.posx(iv_to, 1);
    int* const iposx = &cp.iposx(iv_to, 1);
#ifdef TORVA_BOUNDS_CHECK
    if (n + 1 > cp.xv.n2) detail::bounds_fail(2, 1, n + 1, 1, cp.xv.n2);
#endif
    int ip = 0;    // partitions written
    long at = 0;   // (ip-1)*ld for the partition being written
    // Rebuilt partition j (with j+1 when the two are merged) becomes partition ip; its
    // downstream boundary is rebuilt boundary j.
    for (int j = 1; j <= n; ++j, at += ld) {
        ip = ip + 1;
        // Entry in the partition's cell, which the rebuild keeps within 1..nix.
        const int ix = icell(j);
        int& np = rel.np(ix);
        np = np + 1;
        if (np > mxpic) {
            blocks::entries_exceeded(cp, ix);
            ierr = 1;
            return;
        }
        int* const entry = rel.slot(np, ix);
        entry[0] = iv_to;
        entry[1] = ip;
        if (ix == icell(j + 1)) {
            const double w1 = xv_new(j);
            const double w2 = xv_new(j + 1);
            const double w = w1 + w2;
            xv[at] = w;
            if (w == 0.0 && w1 == 0.0 && w2 == 0.0) {
                // Two pieces of no width and no mass: where a trace's factor is so large
                // that its water does not move by a unit of the positions' last place (an
                // isotherm infinitely steep at 0), a piece of no width stays on a cell
                // start and the partition behind it is cut there into a second one.
                // The pair stays a partition of no width, at the pair's mean height.
                yv[at] = 0.5 * yv_new(j) + 0.5 * yv_new(j + 1);
            } else if (w == 0.0) {
                blocks::zero_width_merge(cp.tr.units, cp.tr.iout, j, iv, cp.ic, cp.it);
                ierr = 1;
                return;
            } else {
                yv[at] = (w1 * yv_new(j) + w2 * yv_new(j + 1)) / w;
            }
            iposx[at] = ipos2(j);
            posx[at] = pos2(j);
            j = j + 1;  // the pair's second partition and the boundary between are passed over
        } else {
            xv[at] = xv_new(j);
            yv[at] = yv_new(j);
            iposx[at] = ipos2(j);
            posx[at] = pos2(j);
        }
    }
    // The upstream end of the parcel.
    iposx[at] = ipos2(n + 1);
    posx[at] = pos2(n + 1);
    cp.nip(iv_to) = ip;
}

}  // namespace torva
