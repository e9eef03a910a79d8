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
    const Grid2<double>&xv = cp.xv, &yv = cp.yv, &posx = cp.posx;
    const Grid2<int>& iposx = cp.iposx;
    const int n = cp.nip(iv) + offset;
    int m = 0;  // pairs merged so far
    int j = 0;  // rebuilt partition read
    while (true) {
        j = j + 1;
        const int ip = j - m;
        int skip = 0;
        if (j <= n) {
            // Entry in the partition's cell, which the rebuild keeps within 1..nix.
            const int ix = icell(j);
            int& np = rel.np(ix);
            np = np + 1;
            if (np > mxpic) {
                blocks::entries_exceeded(cp.tr.units, cp.tr.iout, mxpic, ix, cp.it);
                ierr = 1;
                return;
            }
            rel.iv(np, ix) = iv_to;
            rel.ip(np, ix) = ip;
            if (ix == icell(j + 1)) {
                const double w1 = xv_new(j);
                const double w2 = xv_new(j + 1);
                const double w = w1 + w2;
                xv(iv_to, ip) = w;
                if (w == 0.0) {
                    blocks::zero_width_merge(cp.tr.units, cp.tr.iout, j, iv, cp.ic, cp.it);
                    ierr = 1;
                    return;
                }
                yv(iv_to, ip) = (w1 * yv_new(j) + w2 * yv_new(j + 1)) / w;
                m = m + 1;
                skip = 1;
            } else {
                xv(iv_to, ip) = xv_new(j);
                yv(iv_to, ip) = yv_new(j);
            }
        }
        iposx(iv_to, ip) = ipos2(j);
        posx(iv_to, ip) = pos2(j);
        if (j > n) break;
        j = j + skip;
    }
    cp.nip(iv_to) = n - m;
}

}  // namespace torva
